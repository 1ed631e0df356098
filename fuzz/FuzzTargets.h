#pragma once

#include <QByteArray>

// The entry points of the fuzz targets, shared by the libFuzzer executables and
// by the test that replays the committed corpus. Each must return normally for
// every input: a rejected input is an ADBError or "no result", never a crash.
namespace FuzzTargets {

// AndroidManifest.xml reading (compiled XML, and text when it looks like text).
void manifest(const QByteArray &data);

// Label lookup: the first 4 bytes (little-endian) are the resource ID, the rest
// is the resources.arsc table.
void label(const QByteArray &data);

// Density reading: the bytes as a resource table, and as an archive listing.
void density(const QByteArray &data);

}
