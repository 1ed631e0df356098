/*
 * Copies each libFuzzer input into a QByteArray and runs the manifest target on it.
 */
#include "FuzzTargets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzTargets::manifest(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
