/*
 * Applies or restores two Android settings, one for the bars and one for the status icons, as a
 * single titled operation on the selected device. The operation asks the device for its current
 * user, reads both present values and looks up the stored snapshot for that device and user. Apply
 * stores a snapshot first if there is none, then writes new values; restore writes the stored ones
 * back and drops the entry. Both go through the same write-and-verify step, which throws on a
 * mismatch and so ends the operation before any later step.
 */
#include "SystemBarsControl.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppFreezing.h"
#include "AppSettings.h"

#include <QPointer>

namespace {

const QString policyKey = QStringLiteral("policy_control");
const QString iconsKey = QStringLiteral("icon_blacklist");
const QString globalSpace = QStringLiteral("global");
const QString secureSpace = QStringLiteral("secure");

QStringList readArguments(qint64 user, const QString &space, const QString &key)
{
    return {QStringLiteral("shell"), QStringLiteral("settings"), QStringLiteral("--user"), QString::number(user),
            QStringLiteral("get"), space, key};
}

// The saved entry: none when there is no entry; an entry that cannot be decoded
// is reported as such and left exactly as it is.
struct StoredBackup {
    // Together the two fields give three states: false with no snapshot means nothing was saved,
    // true with no snapshot means an unreadable entry, and true with a snapshot means a usable
    // one. The operation treats each differently, so a decoding failure must not be folded into
    // "nothing saved".
    bool exists = false;
    std::optional<SystemBarSnapshot> snapshot;
};

StoredBackup storedBackup(const QString &key, qint64 user)
{
    QSettings &store = AppSettings::store();
    if (!store.contains(key))
        return {};
    const QVariant value = store.value(key);
    std::optional<SystemBarSnapshot> snapshot;
    // A value stored under any other type is not converted; it leaves the snapshot empty and so
    // counts as unreadable.
    if (value.typeId() == QMetaType::QByteArray)
        snapshot = SystemBarSnapshot::decoded(value.toByteArray());
    // A snapshot naming another user must not be written to this one. With user 10 asked for and
    // user 0 in the snapshot, the entry is reported as existing but unreadable.
    if (snapshot && snapshot->user != user)
        snapshot.reset();
    return {true, snapshot};
}

// Ends an entry that cannot be read, which nothing else can: only once a copy
// of the settings file holding it is kept beside the file, since it may be the
// only trace of the device's own values. Always throws: the device was not
// changed.
[[noreturn]] void forgetUnreadable(const QString &key)
{
    QString copy;
    try {
        copy = AppSettings::copyHolding(key);
    } catch (const ADBError &error) {
        // Leaves before the removal below, so the entry survives when no copy could be made; the
        // kind of the original error is passed on.
        throw ADBError(Message::composed(SystemBarsControl::keptBackupMessage(), {error.text()}), error.kind());
    }
    AppSettings::store().remove(key);
    AppSettings::save(AppSettings::store());
    throw ADBError(SystemBarsControl::forgottenBackupMessage(), {copy});
}

} // namespace

SystemBarsControl::SystemBarsControl(AppModel &model) : m_model(model)
{
}

QString SystemBarsControl::readbackMessage()
{
    return QStringLiteral("Settings readback failed; try Restore System Bars.");
}

QString SystemBarsControl::noBackupMessage()
{
    return QStringLiteral("No saved system bar settings for this device and user.");
}

QString SystemBarsControl::unreadableBackupMessage()
{
    return QStringLiteral("The saved system bar settings for this device and user cannot be read. Nothing was changed. "
                          "Use Restore System Bars to keep a copy of them and start again from the current values.");
}

QString SystemBarsControl::forgottenBackupMessage()
{
    return QStringLiteral("The saved system bar settings for this device and user cannot be read, so the device was "
                          "not changed. A copy of them is kept in {0}; here they are forgotten, and the next Apply "
                          "System Bars saves the current values as the originals.");
}

QString SystemBarsControl::keptBackupMessage()
{
    return QStringLiteral("The saved system bar settings for this device and user cannot be read, and no copy of them "
                          "could be kept, so they stay and the device was not changed. {0}");
}

QString SystemBarsControl::doneMessage()
{
    return QStringLiteral("Settings stored and read back. Visual behavior depends on Android and the manufacturer.");
}

void SystemBarsControl::change(bool hideStatus, bool hideNavigation, QSet<QString> hiddenIcons, bool restore)
{
    if (!m_model.selected() || !m_model.deviceReady())
        return;
    // The serial is copied now, so every later command goes to this device even if the selection
    // moves while the operation runs.
    const QString serial = *m_model.selected();
    m_model.perform(restore ? QStringLiteral("Restore System Bars") : QStringLiteral("Apply System Bars"),
                    [this, serial, hideStatus, hideNavigation, hiddenIcons, restore] {
                        return operation(serial, hideStatus, hideNavigation, hiddenIcons, restore);
                    });
}

QCoro::Task<void> SystemBarsControl::operation(QString serial, bool hideStatus, bool hideNavigation,
                                               QSet<QString> hiddenIcons, bool restore)
{
    // The model may be destroyed during any wait, and m_model is a plain reference, so this
    // pointer is tested after each wait before the model or the settings are touched again.
    QPointer<AppModel> self(&m_model);
    // Argument lists are built before the awaits (GCC 12 and braced lists in co_await).
    QStringList userArguments;
    userArguments << QStringLiteral("shell") << QStringLiteral("am") << QStringLiteral("get-current-user");
    const QString userText = co_await m_model.text(userArguments, serial);
    if (!self)
        co_return;
    const qint64 user = AppFreezing::userID(userText);
    const QString key = SystemBars::backupKey(serial, user);
    const QStringList policyRead = readArguments(user, globalSpace, policyKey);
    const QString policy = co_await m_model.text(policyRead, serial);
    if (!self)
        co_return;
    const QStringList iconsRead = readArguments(user, secureSpace, iconsKey);
    const QString icons = co_await m_model.text(iconsRead, serial);
    if (!self)
        co_return;
    // Looked up only after both reads have succeeded, so a device that fails to answer leaves the
    // stored entry untouched.
    const StoredBackup backup = storedBackup(key, user);

    if (restore) {
        if (backup.exists && !backup.snapshot)
            forgetUnreadable(key);
        // The unreadable case has already thrown above, so an empty snapshot here can only mean
        // that there is no entry.
        if (!backup.snapshot)
            throw ADBError(noBackupMessage());
        const SystemBarSnapshot saved = *backup.snapshot;
        co_await put(serial, user, globalSpace, policyKey, saved.policy);
        if (!self)
            co_return;
        co_await put(serial, user, secureSpace, iconsKey, saved.icons);
        if (!self)
            co_return;
        // Only once both values have read back: a failed restore can be tried again.
        AppSettings::store().remove(key);
        AppSettings::save(AppSettings::store());
    } else {
        // An entry we cannot read is the only way back: never replace it.
        if (backup.exists && !backup.snapshot)
            throw ADBError(unreadableBackupMessage());
        // An existing snapshot is kept as it is. After two applies in a row the current values are
        // those of the first apply, and saving them again would lose the values from before it.
        if (!backup.exists) {
            AppSettings::store().setValue(key, SystemBarSnapshot{policy, icons, user}.encoded());
            // On disk before the first device write.
            AppSettings::save(AppSettings::store());
        }
        co_await put(serial, user, globalSpace, policyKey, SystemBars::policy(hideStatus, hideNavigation));
        if (!self)
            co_return;
        // The new list is built from the icons value read at the start of this run, not from the
        // saved snapshot.
        co_await put(serial, user, secureSpace, iconsKey, SystemBars::iconList(icons, hiddenIcons));
        if (!self)
            co_return;
    }
    m_model.setOutput(doneMessage());
}

// Throws unless the device reports exactly the value asked for. A failure on the first setting
// therefore keeps the second from being written, while the stored snapshot remains available for a
// restore.
QCoro::Task<void> SystemBarsControl::put(QString serial, qint64 user, QString space, QString key, QString value)
{
    QPointer<AppModel> self(&m_model);
    QStringList words{QStringLiteral("settings"), QStringLiteral("--user"), QString::number(user)};
    // Android's settings tool prints "null" for a setting that does not exist. A snapshot holding
    // "null" is thus restored by deleting the key, and the read below then returns "null" again
    // and matches; putting the word itself would leave a real setting with that text.
    if (value == QLatin1String("null"))
        words << QStringLiteral("delete") << space << key;
    else
        words << QStringLiteral("put") << space << key << value;
    QStringList quoted;
    for (const QString &word : std::as_const(words))
        quoted << AndroidPaths::quote(word);
    // The device's shell splits the command line again, so each word is quoted on its own and the
    // result is sent as one argument; otherwise spaces or shell characters in a value would break
    // it up.
    QStringList write;
    write << QStringLiteral("shell") << quoted.join(QLatin1Char(' '));
    co_await m_model.text(write, serial);
    // Throwing rather than returning keeps an unverified write from looking like a finished one to
    // the awaiting operation.
    if (!self)
        throw ADBError::cancelled();
    const QStringList read = readArguments(user, space, key);
    const QString readBack = co_await m_model.text(read, serial);
    if (readBack != value)
        throw ADBError(readbackMessage());
}
