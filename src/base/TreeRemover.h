#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <chrono>

// Removes a file, a link or a whole folder tree. Names are bytes all the way (a
// pulled tree may hold names that are not UTF-8, which a trip through QString
// would change); a link is removed as a link and never followed; a folder whose
// modes forbid listing or emptying it (modes copied from a device) is opened up
// for its owner first. The removal stays on the top folder's file system: a
// folder mounted inside the tree is left as it is, with all it holds, and named
// as what stayed.
namespace TreeRemover {

// What stayed behind.
struct Report {
    static constexpr qsizetype listedLimit = 20;

    qsizetype count = 0;        // entries that could not be removed
    QList<QByteArray> listed;   // the first of them (at most listedLimit), as paths

    bool complete() const { return count == 0; }
};

// Blocks for as long as the tree takes: on the GUI thread only for what is known
// to stay tiny. Nothing at `path` is a complete removal.
Report remove(const QByteArray &path);
Report remove(const QString &path);

// remove() on a worker thread; the future finishes once it has ended.
QFuture<Report> removeLater(const QString &path);

// remove() on a thread of its own, waited for at most `limit`: true once it is
// complete in time. One that takes longer goes on while the process lives. For
// the end of the process, when no worker pool can be counted on.
bool removeWithin(const QString &path, std::chrono::milliseconds limit);

}
