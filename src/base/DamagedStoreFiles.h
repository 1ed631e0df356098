#pragma once

#include "Message.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// The damaged settings files found in this run (StoreDamage), each once, and
// their copies, kept unchanged beside them as "<file>.damaged-<yyyyMMdd-HHmmss>".
// Nothing may write such a file before its copy is kept: Qt's next write
// rewrites it from what its reader gave back. Once the copy is kept, the values
// that did not fit their keys go, since no writer rewrites them on its own: the
// next write leaves a clean file. Those a feature keeps on purpose
// (StoreDamage::keptUnfit) stay: a later run finds them again, but as long as
// a copy holds them as they are, that damage has been told. Workers writing the
// store's file through objects of their own ask too.
//
// A copy made when no window can tell of it any more (the application quits,
// the store closes) is told at the next start instead: its name goes into the
// file it was copied from, under untoldKey, with the write that follows it.
class DamagedStoreFiles
{
public:
    // The names of the copies, beside the store's file, that the next start tells.
    static constexpr const char *untoldKey = "untoldSettingsCopies";

    // Never destroyed: the store is written out at the very end of the process.
    static DamagedStoreFiles &instance();

    bool known(const QString &file);

    // Records the damage found in `store`'s file when it was opened, with the
    // keys whose values did not fit, and keeps the copy if it can.
    void add(QSettings &store, const QStringList &unfit);

    // Makes the copy of `file` when it is damaged and has none yet; true when
    // the file may be written. The copy made, the keys that did not fit are
    // dropped through `settings`, an object on the file, once there is one,
    // but for those kept on purpose.
    // A copy made is told (SettingsNotices).
    bool keep(const QString &file, QSettings *settings);

    // Whether every key of `unfit` (of `store`, whose file lost nothing else)
    // stays on purpose and a copy of its file, kept by an earlier run, holds
    // it with the value it has: nothing of it would be lost, and it was told
    // when that copy was made.
    static bool keptBefore(QSettings &store, const QStringList &unfit);

    // Whether `file` is damaged and has no copy yet.
    bool copyMissing(const QString &file);

    // From now on a copy of `file` made by keep() is told at the next start,
    // not now: keep() hands its name to the object through which `file` is
    // written next.
    void tellAtNextStart(const QString &file);
    // The same for every damaged file found so far (the application quits).
    void tellAllAtNextStart();

    // Whether `name` is the name copyAside() gives a copy of `file`.
    static bool isCopyName(const QString &file, const QString &name);

    // A copy of `store`'s file, beside it, that holds `key` with the value
    // `store` has (the newest, when several do).
    static std::optional<QString> copyHolding(QSettings &store, const QString &key);

    // Copies `file`, unchanged, beside itself as "<file>.damaged-<stamp>" and
    // returns the copy's path; ADBError with the system's reason when the copy
    // cannot be made. Every byte is on the disk before it returns.
    static QString copyAside(const QString &file);

    // Why `file` is not written while its copy cannot be made, if it is not.
    std::optional<Message> refusal(const QString &file);

private:
    struct Damage {
        QStringList unfit;
        bool kept = false;
        bool unfitDropped = false;
        std::optional<Message> refusal;
        bool toldAtNextStart = false;
        // The name of a copy to be told at the next start, until an object
        // writing the file has it.
        std::optional<QString> untold;
    };

    QMutex m_lock;
    QHash<QString, Damage> m_damages;
};
