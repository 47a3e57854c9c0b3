#pragma once
// Short names the way DOS and Windows made them for long ones: "long name.text" becomes
// "LONGNA~1.TEX", the first six characters of the name without spaces and dots, "~" and the
// first number that makes it unique, and the first three of the extension (after the last dot).
// "+,;=[]" become "_". Characters, not bytes: a Cyrillic letter counts once. Upper-casing is
// left to the add.

#include <functional>
#include <string>

// Whether `name` is one already: at most 8 characters, a dot and 3 more, no space, no other dot,
// none of "+,;=[]".
bool IsShortName(const std::string& name);

// The short name for `name` (UTF-8, one part, no folder), the first whose number `taken` does
// not refuse, of at most `room` characters: in less than 12, the extension is cut, then the
// name, down to one character and "~1". "" when none of ~1 to ~999999 is free or fits.
std::string ShortName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                      size_t room = 12);
