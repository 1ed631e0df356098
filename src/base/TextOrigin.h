#pragma once

// Where a text shown to the user comes from. Our own English texts and templates
// are translated when shown (L()); outside text (a tool's or the device's output,
// names, paths) is shown as it is and never looked up in the translation table.
enum class TextOrigin { Ours, Outside };
