#pragma once

#include "AppModel.h"
#include "SystemBarSnapshot.h"

// Hiding the status bar, the navigation bar and status icons of the selected
// device for its current Android user, with the earlier values saved before the
// first change (one settings entry per device and user) and written back by a
// restore. Every write is read back. An entry that cannot be read is never
// written to the device: apply refuses, and restore keeps a copy of it and
// forgets it, so that the next apply saves the current values.
class SystemBarsControl
{
public:
    explicit SystemBarsControl(AppModel &model);

    void change(bool hideStatus, bool hideNavigation, QSet<QString> hiddenIcons, bool restore);

    static QString readbackMessage();
    static QString noBackupMessage();
    static QString unreadableBackupMessage();
    // Restore on an entry that cannot be read: "{0}" the copy that keeps it.
    static QString forgottenBackupMessage();
    // The same when no copy of it can be kept: "{0}" why.
    static QString keptBackupMessage();
    static QString doneMessage();

private:
    QCoro::Task<void> operation(QString serial, bool hideStatus, bool hideNavigation, QSet<QString> hiddenIcons,
                                bool restore);
    // Writes one setting ("null" deletes it) and reads it back.
    QCoro::Task<void> put(QString serial, qint64 user, QString space, QString key, QString value);

    AppModel &m_model;
};
