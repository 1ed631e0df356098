#pragma once

#include "ByteReader.h"

#include <QString>
#include <optional>

// One string of a compiled string pool (the pools of binary XML and of the
// resource table share the layout): where its text lies, validated, but not
// yet decoded, so that a table of tens of thousands of strings costs nothing
// until one of them is asked for.
struct PoolString {
    qint64 offset = 0;  // first byte of the text
    qint64 length = 0;  // bytes for UTF-8, code units for UTF-16
    bool utf8 = false;

    bool isEmpty() const { return length == 0; }
    QString decode(const ByteReader &reader) const;
};

namespace StringPool {

enum class Terminator { Required, NotRead };

// The string whose length prefix starts at `start`, inside a chunk ending at
// `end`, or none when its lengths or text do not fit (or, when required, its
// terminator is not zero).
std::optional<PoolString> locate(const ByteReader &reader, qint64 start, qint64 end, bool utf8, Terminator terminator);

}
