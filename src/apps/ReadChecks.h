#pragma once

#include "APKParser.h"

#include <optional>

// The binary readers of manifests and resource tables reject every fault with
// the same "invalid APK" error.
namespace ReadChecks {

template<typename T>
T need(std::optional<T> value)
{
    if (!value)
        throw APKParser::invalid();
    return *value;
}

inline void require(bool condition)
{
    if (!condition)
        throw APKParser::invalid();
}

}
