#pragma once
// Where a member goes below the output folder: its name (UTF-8) split at "\" and "/" into
// folders and a file name, as the format core splits names. Whether a name may be extracted at
// all is libqov's judgement, in its entry's flags.

#include <string>
#include <string_view>
#include <vector>

// The parts of `name` that lie below the folder: leading drive letters and separators dropped,
// and "", "." and ".." parts.
std::vector<std::string_view> KeptParts(std::string_view name);

struct OutputPath {
  std::vector<std::string> folders;
  std::string file;
};

// The folders and the file of a name that libqov finds no flaw in.
OutputPath OutputPathOf(std::string_view name);
