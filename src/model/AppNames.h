#pragma once

#include "AppModel.h"

// App names read from the installed APKs: each package's base APK is pulled into
// a private temporary folder and its label read, one package at a time, beside
// the titled operations (it does not hold busy).
class AppNames
{
public:
    explicit AppNames(AppModel &model);
    ~AppNames();

    void fetch();
    // Asks a running lookup to stop; its child is ended at once.
    void cancel();

    static QString stoppedText();

private:
    QCoro::Task<void> lookup(QStringList ids, QString serial, CancelToken token);
    // The device path of the APK to read from a `pm path` output: the first base
    // APK, else the first path; none unless it is absolute and free of NUL.
    static std::optional<QString> chosenPath(const QString &output);

    AppModel &m_model;
    std::optional<CancelToken> m_task;
};
