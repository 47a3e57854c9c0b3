#pragma once
// Where a member goes below the output folder: the path MemberPaths gives it split into its
// folders and its file. Whether a name may be extracted at all is libqov's judgement, in its
// entry's flags.

#include <string>
#include <string_view>
#include <vector>

struct OutputPath {
  std::vector<std::string> folders;
  std::string file;
};

// The folders and the file of a member's path: its parts, separated by "/", are those of a name
// that libqov finds no flaw in, each with its "~N" when it was taken.
OutputPath OutputPathOf(std::string_view path);
