#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The screen densities for which an APK carries resources.
namespace ResourceDensityParser {

// The densities of every type configuration of a resources.arsc table (its own
// chunks and those of its packages), ascending, without repeats. Throws
// APKParser::invalid() on any structural fault.
QList<qint64> parse(const QByteArray &table);

// The densities named by the qualifiers of the folders under "res/" in an
// archive listing (one entry name per line), ascending, without repeats.
QList<qint64> fromPaths(const QString &listing);

}
