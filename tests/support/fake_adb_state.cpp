// State of the stand-in adb that lives across calls: named sets of package IDs,
// kept as files beside the scenario, and pull answers that copy a local file.
//
// rule keys:
//   "addTo":      set name; the call's last argument joins the set
//   "removeFrom": set name; the call's last argument leaves the set
//   "printSet":   set name; writes "package:<id>\n" for every member, ascending
//   "copyFile":   path of a local file copied to the call's last argument (the
//                 local path of a pull); a failed copy fails the call
// A set's file holds one ID per line: "<scenario>.set.<name>".
#include "fake_adb_state.h"

#include <QFile>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString setPath(const QString &scenarioPath, const QString &name)
{
    return scenarioPath + QStringLiteral(".set.") + name;
}

// Reads, changes and writes one set under an exclusive lock, so stand-ins running
// at the same time never lose a change.
template<typename Change>
QStringList withSet(const QString &scenarioPath, const QString &name, Change change)
{
    const QByteArray path = QFile::encodeName(setPath(scenarioPath, name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return {};
    ::flock(fd, LOCK_EX);
    QByteArray contents;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        contents.append(buffer, got);
    QStringList members = QString::fromUtf8(contents).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (change(members)) {
        members.sort();
        members.removeDuplicates();
        const QByteArray written = members.isEmpty() ? QByteArray() : (members.join(QLatin1Char('\n')) + '\n').toUtf8();
        ::lseek(fd, 0, SEEK_SET);
        [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
        [[maybe_unused]] const ssize_t done = ::write(fd, written.constData(), size_t(written.size()));
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return members;
}

}

bool fakeAdbState(const QJsonObject &rule, const QStringList &arguments, const QString &scenarioPath, QByteArray &out)
{
    const QString last = arguments.isEmpty() ? QString() : arguments.last();
    if (const QString name = rule.value(QStringLiteral("addTo")).toString(); !name.isEmpty())
        withSet(scenarioPath, name, [&](QStringList &members) { members << last; return true; });
    if (const QString name = rule.value(QStringLiteral("removeFrom")).toString(); !name.isEmpty())
        withSet(scenarioPath, name, [&](QStringList &members) { return members.removeAll(last) > 0; });
    if (const QString name = rule.value(QStringLiteral("printSet")).toString(); !name.isEmpty()) {
        for (const QString &id : withSet(scenarioPath, name, [](QStringList &members) {
                 members.sort();
                 return false;
             }))
            out += "package:" + id.toUtf8() + '\n';
    }
    if (const QString source = rule.value(QStringLiteral("copyFile")).toString(); !source.isEmpty()) {
        QFile::remove(last);
        if (!QFile::copy(source, last))
            return false;
    }
    return true;
}
