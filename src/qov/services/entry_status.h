#pragma once
// An entry's flags as words, the same in every locale, for listings and JSON: "cut",
// "overlap", "in-directory", "unsafe-name", "bad-name", "duplicate", "huge-count",
// "lossy-name", "folder-name", "interrupted-add".

#include <string>
#include <vector>

std::vector<std::string> StatusWords(unsigned flags);

// The words joined with ",", or "ok" when there are none.
std::string StatusColumn(unsigned flags);
