#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the application through its normal quit path when it is sent SIGTERM,
// SIGINT or SIGHUP, so the orderly shut-down (QCoreApplication::aboutToQuit)
// runs instead of the signal's default end. The handler only writes a byte to
// a pipe; the GUI thread reads it and calls QCoreApplication::quit(). Make one
// after the application object, on the GUI thread; the previous handlers come
// back when it goes away.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe could not be made; the signals then keep their
    // default effect.
    bool installed() const { return m_notifier != nullptr; }

private:
    static void handle(int number);
    void receive();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
