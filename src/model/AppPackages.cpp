/*
 * Reads the app lists of the selected device, disables or enables apps singly or in batches, and
 * uninstalls them. The public methods check their conditions, copy the serial and hand a coroutine
 * to the model's perform. Loading comes first, since it stores the Android user that disabling and
 * enabling require and compare with the device. Those changes are judged by a fresh list of
 * disabled apps, not by the command's return alone. The model's package lists are updated only
 * while the same device is still selected.
 */
#include "AppPackages.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppFreezing.h"
#include "AppLanguage.h"
#include "BatchReport.h"
#include "InstallOptions.h"

#include <QPointer>

namespace {

constexpr double listTimeout = 30.0;
constexpr double uninstallTimeout = 120.0;

// The options go before the user: "-d" with user 10 gives "shell pm list packages -d --user 10".
// The option -s limits the list to system apps, -d to disabled ones.
QStringList listArguments(const QStringList &options, qint64 user)
{
    return QStringList{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"),
                       QStringLiteral("packages")}
        + options + QStringList{QStringLiteral("--user"), QString::number(user)};
}

StringSet toSet(const QStringList &ids)
{
    return StringSet(ids.cbegin(), ids.cend());
}

}

AppPackages::AppPackages(AppModel &model) : m_model(model)
{
}

QString AppPackages::userChangedMessage()
{
    return QStringLiteral("The Android user has changed. Refresh the app list and try again.");
}

QString AppPackages::unverifiedMessage()
{
    return QStringLiteral("Could not verify the change: the list of disabled apps could not be read.");
}

// --- The app list -------------------------------------------------------------------

void AppPackages::loadPackages()
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Read App List"), [this, serial] { return loadOperation(serial); });
}

// All reads finish before the first setter runs, so a failed command or a changed selection leaves
// the earlier lists whole instead of mixing old and new.
QCoro::Task<void> AppPackages::loadOperation(QString serial)
{
    QPointer<AppModel> self(&m_model);
    const QStringList userArguments{QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("get-current-user")};
    const QString userOutput = co_await m_model.text(userArguments, serial, std::nullopt, listTimeout);
    if (!self)
        co_return;
    // Needed before the lists, because each of them is asked for this user.
    const qint64 user = AppFreezing::userID(userOutput);
    // The argument lists are built apart: GCC 12 mishandles temporaries inside co_await.
    const QStringList allArguments = listArguments({}, user);
    const QStringList systemArguments = listArguments({QStringLiteral("-s")}, user);
    const QStringList disabledArguments = listArguments({QStringLiteral("-d")}, user);
    const QString all = co_await m_model.text(allArguments, serial, std::nullopt, listTimeout);
    if (!self)
        co_return;
    const QString system = co_await m_model.text(systemArguments, serial, std::nullopt, listTimeout);
    if (!self)
        co_return;
    const QString disabled = co_await m_model.text(disabledArguments, serial, std::nullopt, listTimeout);
    if (!self || m_model.selected() != serial)
        co_return;
    m_model.setPackages(AndroidPaths::packages(all));
    m_model.setSystemPackages(toSet(AndroidPaths::packages(system)));
    m_model.setFrozenPackages(toSet(AndroidPaths::packages(disabled)));
    // Stored together with the lists it belongs to. checkUser later compares the device's current
    // user with it.
    m_model.setPackageUserID(user);
}

// --- Disabling and enabling -----------------------------------------------------------

bool AppPackages::mayChangeApps() const
{
    // The last test demands that a list has been loaded. setFrozen and setFrozenBatch rely on this
    // check when they dereference the selection and the user ID.
    return m_model.riskAccepted() && !m_model.busy() && !m_model.riskPrompt() && m_model.selected()
        && m_model.deviceReady() && m_model.packageUserID();
}

// Throws when the device has switched users since the list was read: with a list read for user 0
// and user 10 now active, a change would act on a user who is no longer the current one.
QCoro::Task<void> AppPackages::checkUser(QString serial, qint64 expectedUser)
{
    const QStringList arguments{QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("get-current-user")};
    const QString output = co_await m_model.text(arguments, serial, std::nullopt, listTimeout);
    if (AppFreezing::userID(output) != expectedUser)
        throw ADBError(userChangedMessage());
}

// A failed read throws instead of returning an empty set, which would look as if no app were
// disabled.
QCoro::Task<StringSet> AppPackages::readDisabled(QString serial, qint64 user)
{
    const QStringList arguments = listArguments({QStringLiteral("-d")}, user);
    const QString output = co_await m_model.text(arguments, serial, std::nullopt, listTimeout);
    co_return toSet(AndroidPaths::packages(output));
}

void AppPackages::setFrozen(const QString &id, bool frozen)
{
    if (!mayChangeApps())
        return;
    // Checked before perform, so a malformed ID shows its error without starting an operation.
    try {
        AndroidPaths::package(id);
    } catch (const ADBError &error) {
        m_model.setError(error.text());
        return;
    }
    const QString serial = *m_model.selected();
    const qint64 user = *m_model.packageUserID();
    m_model.perform(frozen ? QStringLiteral("Disable App") : QStringLiteral("Enable App"),
                    [this, id, frozen, serial, user] { return executeFrozen(id, frozen, serial, user); });
}

QCoro::Task<void> AppPackages::executeFrozen(QString id, bool frozen, QString serial, qint64 expectedUser)
{
    QPointer<AppModel> self(&m_model);
    // Comes before the change command, so a mismatch ends the operation with nothing altered on
    // the device.
    co_await checkUser(serial, expectedUser);
    if (!self)
        co_return;
    const QStringList change = AppFreezing::command(id, frozen, expectedUser);
    const QString output = co_await m_model.text(change, serial, std::nullopt, listTimeout);
    if (!self)
        co_return;
    // A failed read fails the change: it was never seen to take effect, and the
    // known set stays as it was.
    const StringSet disabled = co_await readDisabled(serial, expectedUser);
    if (!self)
        co_return;
    // Only publishing depends on the selection; the check below still runs for the device that was
    // changed.
    if (m_model.selected() == serial) {
        m_model.setFrozenPackages(disabled);
        m_model.setOutput(output);
    }
    // Comes after the set is published, so the list shows what the device really reported even
    // when the check fails.
    AppFreezing::verify(id, frozen, disabled, output);
}

void AppPackages::setFrozenBatch(const QStringList &ids, bool frozen)
{
    if (!mayChangeApps())
        return;
    const QString serial = *m_model.selected();
    const qint64 user = *m_model.packageUserID();
    m_model.perform(frozen ? QStringLiteral("Disable Apps") : QStringLiteral("Enable Apps"),
                    [this, ids, frozen, serial, user] { return batchOperation(ids, frozen, serial, user); });
}

// Handles the apps one after another and notes a result for each, so one failure does not stop the
// rest. A changed user, however, ends the whole batch before the first command.
QCoro::Task<void> AppPackages::batchOperation(QStringList ids, bool frozen, QString serial, qint64 expectedUser)
{
    QPointer<AppModel> self(&m_model);
    BatchReport report(frozen ? QStringLiteral("Disable apps") : QStringLiteral("Enable apps"));
    co_await checkUser(serial, expectedUser);
    if (!self)
        co_return;

    // The current set is always one really read from the device: until a read
    // succeeds it is the one the model holds, and only a read set is published.
    StringSet current = m_model.frozenPackages();
    bool read = false;
    try {
        // Read once before the loop, so a batch whose commands all fail can still publish a set
        // fresh from the device.
        current = co_await readDisabled(serial, expectedUser);
        read = true;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;

    for (const QString &id : std::as_const(ids)) {
        QStringList change;
        // An ID for which no command can be built is reported as failed, and nothing is sent for
        // it.
        try {
            change = AppFreezing::command(id, frozen, expectedUser);
        } catch (const std::exception &error) {
            report.add(id, false, BatchReport::failureMessage(error));
            continue;
        }
        QString output;
        try {
            output = co_await m_model.text(change, serial, std::nullopt, listTimeout);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            report.add(id, false, BatchReport::failureMessage(error));
            continue;
        }
        if (!self)
            co_return;
        try {
            // Read again after each change, so that an app is judged by the state right after its
            // own command. This costs one more command per app.
            current = co_await readDisabled(serial, expectedUser);
            read = true;
        } catch (const std::exception &) {
            if (!self)
                co_return;
            // Counted as failed even though the command returned, because its effect was not seen.
            // The set keeps the value of the last successful read.
            report.add(id, false, L(unverifiedMessage()));
            continue;
        }
        if (!self)
            co_return;
        // Disabling (true) needs the ID in the set, enabling (false) needs it absent. An app to be
        // disabled that is missing from the set compares false with true and fails.
        if (current.contains(id) == frozen)
            report.add(id, true, output);
        else
            report.add(id, false, output.isEmpty() ? L(QStringLiteral("The device did not reach the requested state."))
                                                   : output);
    }

    if (read && m_model.selected() == serial)
        m_model.setFrozenPackages(current);
    // The report is shown whatever device is selected now, unlike the set, which belongs to one
    // device.
    const QString text = report.text();
    m_model.setBatchReport(text);
    m_model.setOutput(text);
}

// --- Uninstalling -------------------------------------------------------------------------

void AppPackages::uninstall(const QString &id)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Uninstall App"), [this, id, serial] { return uninstallOperation(id, serial); });
}

QCoro::Task<void> AppPackages::uninstallOperation(QString id, QString serial)
{
    QPointer<AppModel> self(&m_model);
    // Throws on a malformed ID before anything is sent to the device.
    AndroidPaths::package(id);
    const QStringList arguments{QStringLiteral("uninstall"), id};
    const QString output = co_await m_model.text(arguments, serial, std::nullopt, uninstallTimeout);
    if (!self)
        co_return;
    // A normal return is not enough: the text must report success too, otherwise it becomes the
    // error.
    if (!InstallOptions::reportsSuccess(output, Qt::CaseSensitive))
        throw ADBError::toolOutput(output);
    // Another device's lists must not lose the ID.
    if (m_model.selected() != serial)
        co_return;
    m_model.setOutput(output);
    // The lists are edited in place of a reload. Removing an ID that a list does not hold changes
    // nothing, so apps that are neither system apps nor disabled need no special case.
    QStringList packages = m_model.packages();
    packages.removeAll(id);
    m_model.setPackages(packages);
    StringSet system = m_model.systemPackages();
    system.remove(id);
    m_model.setSystemPackages(system);
    StringSet frozen = m_model.frozenPackages();
    frozen.remove(id);
    m_model.setFrozenPackages(frozen);
}
