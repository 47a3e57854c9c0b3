#pragma once
// Names as a code page stores them, to know before anything is written whether a name fits.

#include <string>
#include <string_view>

enum class Encoding { Done, Unknown, Lacking };

// Converts the UTF-8 `name` into `codepage` (an iconv name such as CP866): Unknown when iconv
// does not know the code page, Lacking when a character of the name has no place in it.
Encoding EncodeName(const char* codepage, std::string_view name, std::string& encoded);
