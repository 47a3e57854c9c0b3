#pragma once
// The paths under which extract writes an archive's members and export and mount show them.
// "\" and "/" both separate folders; a name that libqov finds would leave the folder loses what
// would take it out, the way bsdtar extracts such names (leading separators and a drive letter
// removed, ".." parts dropped); and no two members, and no member and a folder, share a path: a
// later one gets "~1", "~2", ... Paths are the same when libqov would call the names duplicates
// (the case of a to z aside): a later folder of the same path is the earlier one.

#include <qov.h>

#include <string>
#include <string_view>
#include <vector>

enum : unsigned {
  PathMadeSafe = 1u,  // a leading separator or drive letter was removed, or a ".." part dropped
  PathNoName = 2u,    // nothing of the name was left: it is named after its slot
  PathRenamed = 4u,   // the path was taken by an earlier member or folder: "~N" was appended
};

struct MemberPath {
  unsigned slot;
  std::string path;  // relative, parts separated by "/", never empty, no "", "." or ".." part
  unsigned changes;  // PathMadeSafe | PathNoName | PathRenamed
};

struct NamedSlot {
  unsigned slot;
  std::string_view name;  // UTF-8
  bool leavesFolder;      // its entry has QOV_ENTRY_UNSAFE_NAME
};

// The members' paths, in the order given; earlier members keep their names.
std::vector<MemberPath> MemberPaths(const std::vector<NamedSlot>& members);
// The same for an archive's entries, by their UTF-8 names.
std::vector<MemberPath> MemberPaths(const std::vector<qov_entry>& entries);

// The folders that `path` lies in, outermost first: "A/B/C" gives "A", "A/B".
std::vector<std::string> EnclosingFolders(std::string_view path);
