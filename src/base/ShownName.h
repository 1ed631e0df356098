#pragma once

#include <QString>

// How a name that came from a device (a file name, a path) is shown. Its bidi
// controls (U+202A–U+202E embeddings and overrides, U+2066–U+2069 isolates) are
// shown as "<U+202E>" markers instead of acting: a file "\u202Egnp.exe" must not
// read "exe.png". The name as it is stays what commands use.
namespace ShownName {

// `name` with each bidi control replaced by its visible marker.
QString visible(const QString &name);

// visible(`name`) for use inside one of our sentences: wrapped in U+2068 … U+2069
// when it holds right-to-left text, so it cannot reorder the words around it.
// A name of left-to-right and neutral characters only reads the same either way
// and stays as it is, so it copies and compares cleanly.
QString isolated(const QString &name);

}
