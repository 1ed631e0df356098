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

// Copies `file`, unchanged, beside itself under a name of its own, and returns
// that name. Every byte is on the disk before anything may write over the file;
// a copy that could not be made throws ADBError with the system's reason.
QString copyAside(const QString &file)
{
    const QString base = file + QStringLiteral(".damaged-") + CompanionFormat::fileStamp(QDateTime::currentDateTime());
    QString copy = base;
    for (int suffix = 2; QFileInfo::exists(copy); ++suffix)
        copy = base + QStringLiteral("-%1").arg(suffix);
    QFile original(file);
    if (!original.open(QIODevice::ReadOnly))
        throw ADBError::couldNotWrite(copy, original.errorString());
    const QByteArray contents = original.readAll();
    if (original.error() != QFile::NoError)
        throw ADBError::couldNotWrite(copy, original.errorString());
    // No one the file keeps out may read its copy, not even while it is made.
    AtomicFile::create(copy, contents, original.permissions());
    return copy;
}

} // namespace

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
        QMutexLocker locker(&m_lock);
        m_damages.insert(store.fileName(), Damage{unfit, false, false, std::nullopt});
    }
    keep(store.fileName(), &store);
}

bool DamagedStoreFiles::keep(const QString &file, QSettings *settings)
{
    std::optional<QString> copy;
    {
        QMutexLocker locker(&m_lock);
        const auto damage = m_damages.find(file);
        if (damage == m_damages.end() || (damage->kept && damage->unfitDropped))
            return true;
        if (!damage->kept) {
            // Gone: nothing is left to write over. What did not fit stays, for a
            // later run to find and keep.
            if (!QFileInfo::exists(file)) {
                damage->unfitDropped = true;
            } else {
                try {
                    copy = copyAside(file);
                } catch (const ADBError &error) {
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
                if (!StoreDamage::keptUnfit(key) && !StoreDamage::fits(key, settings->value(key)))
                    settings->remove(key);
            }
            damage->unfitDropped = true;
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
    if (unfit.isEmpty() || !std::all_of(unfit.cbegin(), unfit.cend(), StoreDamage::keptUnfit))
        return false;
    const QFileInfo file(store.fileName());
    // The copies copyAside() names; a working file left by a copy cut short is none.
    const QRegularExpression copyName(QStringLiteral("^") + QRegularExpression::escape(file.fileName())
                                      + QStringLiteral("\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"));
    QStringList missing = unfit;
    for (const QString &name : file.dir().entryList(QDir::Files | QDir::Hidden)) {
        if (!copyName.match(name).hasMatch())
            continue;
        const QSettings copy(file.dir().filePath(name), store.format());
        missing.removeIf([&](const QString &key) { return copy.contains(key) && copy.value(key) == store.value(key); });
        if (missing.isEmpty())
            return true;
    }
    return false;
}

bool DamagedStoreFiles::copyMissing(const QString &file)
{
    QMutexLocker locker(&m_lock);
    const auto damage = m_damages.constFind(file);
    return damage != m_damages.cend() && !damage->kept;
}

std::optional<Message> DamagedStoreFiles::refusal(const QString &file)
{
    QMutexLocker locker(&m_lock);
    const auto damage = m_damages.constFind(file);
    return damage == m_damages.cend() ? std::nullopt : damage->refusal;
}
