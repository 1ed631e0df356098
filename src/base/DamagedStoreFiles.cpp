/*
 * Records damaged settings files by path and lets one be written only once a copy of it lies
 * beside it. add() makes the record and calls keep(), which copies the file, then drops the unfit
 * values, then hands over a name still to be told; each step is marked as done, so a later keep()
 * resumes where the last one stopped. The static methods look only at the store and the disk,
 * never at the records. m_lock guards the records.
 */
#include "DamagedStoreFiles.h"

#include "ADBError.h"
#include "AtomicFile.h"
#include "CompanionFormat.h"
#include "SettingsNotices.h"
#include "StoreDamage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace {

// The names copyAside() gives copies of `file`; a working file left by a copy
// cut short is none.
QRegularExpression copyNames(const QString &file)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QFileInfo(file).fileName())
                              + QStringLiteral("\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"));
}

// The copies of `file` beside it, the newest first.
QStringList copiesOf(const QString &file)
{
    const QDir folder = QFileInfo(file).dir();
    const QRegularExpression copyName = copyNames(file);
    QStringList copies;
    // The stamp has a fixed width and runs from year to second, so reversed name order puts later
    // stamps first. Hidden files count because a settings file named with a leading dot has hidden
    // copies.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::Reversed)) {
        if (copyName.match(name).hasMatch())
            copies << folder.filePath(name);
    }
    return copies;
}

// Whether the settings file `copy` holds `key` with `value`.
bool holds(const QString &copy, QSettings::Format format, const QString &key, const QVariant &value)
{
    const QSettings settings(copy, format);
    // A missing key reads as an invalid QVariant, which would equal another invalid value, so
    // contains() must hold too.
    return settings.contains(key) && settings.value(key) == value;
}

} // namespace

QString DamagedStoreFiles::copyAside(const QString &file)
{
    const QString base = file + QStringLiteral(".damaged-") + CompanionFormat::fileStamp(QDateTime::currentDateTime());
    QString copy = base;
    // A second copy within the same second gets "-2" after its stamp, a third "-3"; copyNames()
    // accepts both.
    for (int suffix = 2; QFileInfo::exists(copy); ++suffix)
        copy = base + QStringLiteral("-%1").arg(suffix);
    QFile original(file);
    if (!original.open(QIODevice::ReadOnly))
        throw ADBError::couldNotWrite(copy, original.errorString());
    const QByteArray contents = original.readAll();
    // readAll() returns what it got before a failure, so only error() tells a short read from a
    // whole file.
    if (original.error() != QFile::NoError)
        throw ADBError::couldNotWrite(copy, original.errorString());
    // No one the file keeps out may read its copy, not even while it is made.
    AtomicFile::create(copy, contents, original.permissions());
    return copy;
}

DamagedStoreFiles &DamagedStoreFiles::instance()
{
    static auto *files = new DamagedStoreFiles;
    return *files;
}

bool DamagedStoreFiles::known(const QString &file)
{
    QMutexLocker locker(&m_lock);
    return m_damages.contains(file);
}

void DamagedStoreFiles::add(QSettings &store, const QStringList &unfit)
{
    {
        // The lock ends with this block: keep() takes the same non-recursive mutex and would
        // otherwise deadlock.
        QMutexLocker locker(&m_lock);
        m_damages.insert(store.fileName(), Damage{unfit, false, false, std::nullopt, false, std::nullopt});
    }
    keep(store.fileName(), &store);
}

bool DamagedStoreFiles::keep(const QString &file, QSettings *settings)
{
    std::optional<QString> copy;
    {
        QMutexLocker locker(&m_lock);
        const auto damage = m_damages.find(file);
        // A kept copy alone is not enough: a call without `settings` leaves the unfit values or an
        // untold name for a later call that has an object.
        if (damage == m_damages.end() || (damage->kept && damage->unfitDropped && !damage->untold))
            return true;
        if (!damage->kept) {
            // Gone: nothing is left to write over. What did not fit stays, for a
            // later run to find and keep.
            if (!QFileInfo::exists(file)) {
                // Keeps the removal below from running; `kept` is still set, so writes go ahead.
                damage->unfitDropped = true;
            } else {
                try {
                    const QString made = copyAside(file);
                    // With `copy` left empty, no notice goes out in this run.
                    if (damage->toldAtNextStart)
                        damage->untold = QFileInfo(made).fileName();
                    else
                        copy = made;
                } catch (const ADBError &error) {
                    // `kept` stays false, so the next keep() tries again; refusal() gives this
                    // reason until a copy succeeds.
                    damage->refusal = Message::composed(
                        QStringLiteral("Changes to the settings are not saved until a copy of the damaged settings file can be kept. {0}"),
                        {error.text()});
                    return false;
                }
            }
            damage->kept = true;
            damage->refusal.reset();
        }
        if (settings && !damage->unfitDropped) {
            for (const QString &key : std::as_const(damage->unfit)) {
                // The value is checked again, so a key that has been given a fitting value since
                // it was recorded is not removed.
                if (!StoreDamage::keptUnfit(key) && !StoreDamage::fits(key, settings->value(key)))
                    settings->remove(key);
            }
            damage->unfitDropped = true;
        }
        // After the values that did not fit have gone: the name itself is a
        // value of the file, written with the rest.
        if (settings && damage->untold) {
            const QString key = QLatin1String(untoldKey);
            const QVariant stored = settings->value(key);
            QStringList names = StoreDamage::fits(key, stored) ? stored.toStringList() : QStringList();
            // Names already waiting stay in the list, and the new one joins them once.
            if (!names.contains(*damage->untold))
                names << *damage->untold;
            settings->setValue(key, names);
            damage->untold.reset();
        }
    }
    // Told outside the lock: whoever takes the notice may write the store.
    if (copy)
        SettingsNotices::instance()->add(
            Message::filled(QStringLiteral("The settings file was damaged; a copy was kept: {0}"), {*copy}));
    return true;
}

bool DamagedStoreFiles::keptBefore(QSettings &store, const QStringList &unfit)
{
    // all_of() is true for an empty list, so emptiness is tested first.
    if (unfit.isEmpty() || !std::all_of(unfit.cbegin(), unfit.cend(), StoreDamage::keptUnfit))
        return false;
    QStringList missing = unfit;
    for (const QString &copy : copiesOf(store.fileName())) {
        // Several copies may cover the keys together: if the newest holds one of two and an older
        // copy the other, `missing` shrinks from 2 to 1 to 0 and the answer is true.
        missing.removeIf([&](const QString &key) { return holds(copy, store.format(), key, store.value(key)); });
        if (missing.isEmpty())
            return true;
    }
    return false;
}

bool DamagedStoreFiles::isCopyName(const QString &file, const QString &name)
{
    return copyNames(file).match(name).hasMatch();
}

std::optional<QString> DamagedStoreFiles::copyHolding(QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    for (const QString &copy : copiesOf(store.fileName())) {
        if (holds(copy, store.format(), key, value))
            return copy;
    }
    return std::nullopt;
}

bool DamagedStoreFiles::copyMissing(const QString &file)
{
    QMutexLocker locker(&m_lock);
    const auto damage = m_damages.constFind(file);
    return damage != m_damages.cend() && !damage->kept;
}

void DamagedStoreFiles::tellAtNextStart(const QString &file)
{
    QMutexLocker locker(&m_lock);
    // Read only when a copy is made, so this changes nothing for a copy already kept.
    if (const auto damage = m_damages.find(file); damage != m_damages.end())
        damage->toldAtNextStart = true;
}

void DamagedStoreFiles::tellAllAtNextStart()
{
    QMutexLocker locker(&m_lock);
    // A file recorded after this call starts with the flag false again.
    for (Damage &damage : m_damages)
        damage.toldAtNextStart = true;
}

std::optional<Message> DamagedStoreFiles::refusal(const QString &file)
{
    QMutexLocker locker(&m_lock);
    const auto damage = m_damages.constFind(file);
    return damage == m_damages.cend() ? std::nullopt : damage->refusal;
}
