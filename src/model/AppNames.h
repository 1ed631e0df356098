#pragma once

#include "AppModel.h"

// App names read from the installed APKs: each package's base APK is pulled into
// a private temporary folder and its label read, one package at a time, beside
// the titled operations (it does not hold busy). A device that leaves ends the
// lookup; the names read until then stay.
class AppNames
{
public:
    explicit AppNames(AppModel &model);
    ~AppNames();

    void fetch();
    // Asks a running lookup to stop; its child is ended at once.
    void cancel();

    static QString stoppedText();
    static QString disconnectedText();

private:
    // What one lookup keeps while it runs.
    struct Lookup {
        QPointer<AppModel> model;  // gone: stop without touching anything
        QString serial;
        CancelToken token;
        QString local;             // the one APK file on this computer at a time
        qsizetype accepted = 0;
    };

    QCoro::Task<void> lookup(QStringList ids, QString serial, CancelToken token);
    // Reads the name of one package; false when the lookup is to stop.
    QCoro::Task<bool> readName(Lookup &run, QString id);
    // The device path of the package's APK, or none (a failed command is
    // reported through `failed`).
    QCoro::Task<std::optional<QString>> apkPath(Lookup &run, QString id, bool &failed);
    QCoro::Task<bool> pull(Lookup &run, QString path);
    QCoro::Task<std::optional<APKMetadata>> inspect(Lookup &run);
    // Deletes the pulled APK (errors ignored) on a worker.
    QCoro::Task<void> removeLocal(Lookup &run);
    // After a failed command: whether the device still answers as ready. One
    // that does not has left, and the lookup stops.
    QCoro::Task<bool> deviceStillThere(Lookup &run);
    // Cancelled, another device selected, or this one gone.
    bool interrupted(const Lookup &run) const;
    void accept(Lookup &run, const QString &id, const APKMetadata &metadata);
    void close(const Lookup &run, qsizetype count, bool finished);
    // The lookup's device is listed and ready.
    bool deviceListed(const QString &serial) const;
    void devicesChanged();

    // The device path of the APK to read from a `pm path` output: the first base
    // APK, else the first path; none unless it is absolute and free of NUL.
    static std::optional<QString> chosenPath(const QString &output);

    AppModel &m_model;
    std::optional<CancelToken> m_task;
    QString m_serial;         // the running lookup's device
    bool m_departed = false;  // that device has left
    QMetaObject::Connection m_devicesWatch;
};
