#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One entry of a device folder listing, built only by parse().
struct DeviceFile {
    QString path;  // as listed: the folder, "/" and the name (begins with "/")
    qint64 size = 0;
    QDateTime modified;
    bool directory = false;     // file type 0x4000
    bool symbolicLink = false;  // file type 0xA000 (a link is never a folder)
    // The device's bytes of the path were valid UTF-8, so `path` names this very
    // entry. Otherwise the name is shown with U+FFFD and every operation on it is
    // refused (inexactMessage()): a command built from the shown text could reach
    // another file.
    bool exact = true;

    bool operator==(const DeviceFile &) const = default;

    // The last path component, trailing slashes ignored; "/" stays "/".
    QString name() const;

    // The entries of `folder` (normalised) from the listing script's standard
    // output (see AndroidPaths::listingCommand), folders first, then the natural
    // name order, equal names in listing order. Every listed path must be the
    // folder, "/" and a valid name; sizes are not negative and times finite and
    // representable. Throws ADBError with incompleteMessage() for output cut
    // short and unparsableMessage() for anything else it cannot accept; no
    // partial list; a listing the device could not finish throws its stat's
    // error as tool output. CPU-bound on big listings: callers run it on a
    // worker thread.
    static QList<DeviceFile> parse(const QByteArray &data, const QString &folder);

    // Folders first, then the natural order of names; stable.
    static void sortListing(QList<DeviceFile> &files);

    static QString incompleteMessage();
    static QString unparsableMessage();
    static QString inexactMessage();
};
Q_DECLARE_METATYPE(DeviceFile)

// The order of names people expect (the file manager's): by the user's locale,
// ignoring case, runs of digits by their value (file2 before file10). Sorting
// uses collation keys, made once per name; CPU-bound on thousands of names, so
// callers on the GUI thread run it on a worker.
namespace NaturalOrder {

// Indexes 0..names.size()-1 stably sorted by `ranks` first (when given, one per
// name, smaller first), then by the names' natural order.
QList<qsizetype> order(const QStringList &names, const QList<int> &ranks = {});

}
