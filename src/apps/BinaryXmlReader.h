#pragma once

#include "APKMetadata.h"

#include <QByteArray>

// Reads Android's compiled XML form of AndroidManifest.xml: every element start,
// in file order whatever its depth, is applied to the record. Throws
// APKParser::invalid() on any structural fault; the package ID is not checked here.
namespace BinaryXmlReader {

APKMetadata read(const QByteArray &data);

}
