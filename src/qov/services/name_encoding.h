#pragma once
// Names as a code page stores them, to know before anything is written whether a name fits.

#include <string>
#include <string_view>

enum class Encoding { Done, Unknown, Lacking };

// Converts the UTF-8 `name` into `codepage` (an iconv name such as CP866): Unknown when iconv
// does not know the code page, Lacking when a character of the name has no place in it.
Encoding EncodeName(const char* codepage, std::string_view name, std::string& encoded);

// `name` (UTF-8) as an add stores it: a to z upper-cased, and in CP866 (`codepage` nullptr or
// "CP866") the Cyrillic letters as well, by the format's rule.
std::string StoredCase(std::string_view name, const char* codepage);
