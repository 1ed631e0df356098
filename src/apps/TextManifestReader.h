#pragma once

#include "APKMetadata.h"

#include <QByteArray>

// Reads a plain-text AndroidManifest.xml: every element start is applied with
// its attributes keyed by their bare names (the part after the last ":").
// Throws APKParser::invalid() when the XML is not well formed or names no
// package; the package ID is not checked here.
namespace TextManifestReader {

APKMetadata read(const QByteArray &data);

}
