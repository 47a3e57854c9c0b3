#include "services/member_paths.h"

#include <cstdio>
#include <map>
#include <set>

#include "format/member_name.h"
#include "services/output_path.h"

namespace {

// Paths of one file, as libqov finds two members' names duplicates, give one key.
std::string SameFileKey(std::string_view path) {
  std::string key(path);
  for (char& c : key) c = static_cast<char>(SameFileByte(static_cast<uint8_t>(c)));
  return key;
}

std::string SlotName(unsigned slot) {
  char name[16];
  std::snprintf(name, sizeof name, "SLOT%03u", slot);
  return name;
}

class PathTable {
 public:
  // The path for `part` in the folder `parent` ("" for the top), not taken yet; taken now.
  std::string Claim(const std::string& parent, std::string_view part) {
    std::string base = parent;
    if (!base.empty()) base += '/';
    base += part;
    std::string path = base;
    for (unsigned n = 1; taken_.count(SameFileKey(path)) != 0; ++n) {
      path = base + "~" + std::to_string(n);
    }
    taken_.insert(SameFileKey(path));
    return path;
  }

  // The folder that the folder path `requested` (as the names ask for it) became.
  const std::string* FolderFor(const std::string& requested) const {
    const auto found = folders_.find(SameFileKey(requested));
    return found == folders_.end() ? nullptr : &found->second;
  }
  void SetFolder(const std::string& requested, const std::string& actual) {
    folders_[SameFileKey(requested)] = actual;
  }

 private:
  std::set<std::string> taken_;                 // keys of files and folders alike
  std::map<std::string, std::string> folders_;  // key of a requested folder path -> actual one
};

}  // namespace

std::vector<MemberPath> MemberPaths(const std::vector<NamedSlot>& members) {
  std::vector<MemberPath> paths;
  paths.reserve(members.size());
  PathTable table;
  for (const NamedSlot& member : members) {
    MemberPath result{member.slot, {}, 0};
    std::vector<std::string_view> parts = KeptParts(member.name);
    if (member.leavesFolder) result.changes |= PathMadeSafe;
    const std::string noName = SlotName(member.slot);
    if (parts.empty()) {
      parts.push_back(noName);
      result.changes |= PathNoName;
    }
    std::string requested, actual;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (i > 0) requested += '/';
      requested += parts[i];
      if (const std::string* folder = table.FolderFor(requested)) {
        actual = *folder;
      } else {
        actual = table.Claim(actual, parts[i]);
        table.SetFolder(requested, actual);
      }
    }
    result.path = table.Claim(actual, parts.back());
    if (parts.size() > 1) requested += '/';
    requested += parts.back();
    if (SameFileKey(result.path) != SameFileKey(requested)) result.changes |= PathRenamed;
    paths.push_back(std::move(result));
  }
  return paths;
}

std::vector<MemberPath> MemberPaths(const std::vector<qov_entry>& entries) {
  std::vector<NamedSlot> names;
  names.reserve(entries.size());
  for (const qov_entry& entry : entries) {
    names.push_back({entry.slot, entry.name, (entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0});
  }
  return MemberPaths(names);
}

std::vector<std::string> EnclosingFolders(std::string_view path) {
  std::vector<std::string> folders;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/') folders.emplace_back(path.substr(0, i));
  }
  return folders;
}
