#pragma once
// Where a member goes below the output folder: its name split at "\" and "/" into folders and
// a file name. A name that would leave the folder or that holds control characters is refused.

#include <string>
#include <string_view>
#include <vector>

struct OutputPath {
  std::vector<std::string> folders;
  std::string file;
};

// Splits `name` (UTF-8); gives nullptr, or why the name is refused (translated).
const char* SplitOutputPath(std::string_view name, OutputPath& path);
