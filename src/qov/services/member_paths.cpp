#include "services/member_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "format/member_name.h"

namespace {

// Paths of one file, as libqov finds two members' names duplicates, give one key.
std::string SameFileKey(std::string_view path) {
  std::string key(path);
  for (char& c : key) c = static_cast<char>(SameFileByte(static_cast<uint8_t>(c)));
  return key;
}

bool SameFile(std::string_view a, std::string_view b) {
  return a == b || std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
           return SameFileByte(static_cast<uint8_t>(x)) == SameFileByte(static_cast<uint8_t>(y));
         });
}

std::string SlotName(unsigned slot) {
  char name[16];
  std::snprintf(name, sizeof name, "SLOT%03u", slot);
  return name;
}

// Paths taken, hashed as SameFile compares them. Open addressing over indices into one list
// of paths: a run takes a path for every member, and a short path then costs no allocation.
class TakenPaths {
 public:
  explicit TakenPaths(size_t expected) {
    size_t size = 16;
    while (size < expected * 2) size *= 2;
    table_.assign(size, Free);
    paths_.reserve(expected);
  }

  // Takes `path` unless it is taken; gives whether it was free.
  bool Take(std::string_view path) {
    if ((paths_.size() + 1) * 2 > table_.size()) Grow();
    size_t at = HashOf(path) & (table_.size() - 1);
    for (; table_[at] != Free; at = (at + 1) & (table_.size() - 1)) {
      if (SameFile(paths_[table_[at]], path)) return false;
    }
    table_[at] = static_cast<uint32_t>(paths_.size());
    paths_.emplace_back(path);
    return true;
  }

 private:
  static constexpr uint32_t Free = UINT32_MAX;

  static size_t HashOf(std::string_view path) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : path)
      hash = (hash ^ SameFileByte(static_cast<uint8_t>(c))) * 1099511628211u;
    return static_cast<size_t>(hash ^ (hash >> 32));
  }

  void Grow() {
    table_.assign(table_.size() * 2, Free);
    for (uint32_t i = 0; i < paths_.size(); ++i) {
      size_t at = HashOf(paths_[i]) & (table_.size() - 1);
      while (table_[at] != Free) at = (at + 1) & (table_.size() - 1);
      table_[at] = i;
    }
  }

  std::vector<uint32_t> table_;
  std::vector<std::string> paths_;
};

class PathTable {
 public:
  explicit PathTable(size_t members) : taken_(members) {}

  // The path for `part` in the folder `parent` ("" for the top), not taken yet; taken now.
  std::string Claim(std::string_view parent, std::string_view part) {
    std::string path(parent);
    if (!path.empty()) path += '/';
    path += part;
    const size_t base = path.size();
    for (unsigned n = 1; !taken_.Take(path); ++n) {
      path.resize(base);
      path += '~';
      path += std::to_string(n);
    }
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
  TakenPaths taken_;  // files and folders alike
  std::unordered_map<std::string, std::string>
      folders_;  // key of a requested folder path -> actual
};

}  // namespace

std::vector<MemberPath> MemberPaths(const std::vector<NamedSlot>& members) {
  std::vector<MemberPath> paths;
  paths.reserve(members.size());
  PathTable table(members.size());
  std::vector<NamePart> parts;
  for (const NamedSlot& member : members) {
    MemberPath result{member.slot, {}, 0};
    if (member.leavesFolder) result.changes |= PathMadeSafe;
    // A part takes at least one byte and its separator.
    parts.resize(member.name.size() / 2 + 1);
    const size_t count = KeptPartsOf(reinterpret_cast<const uint8_t*>(member.name.data()),
                                     member.name.size(), parts.data(), parts.size());
    const auto part = [&](size_t i) { return member.name.substr(parts[i].start, parts[i].length); };
    std::string noName;
    if (count == 0) {
      noName = SlotName(member.slot);
      result.changes |= PathNoName;
    }
    std::string requested, actual;
    for (size_t i = 0; i + 1 < count; ++i) {
      if (i > 0) requested += '/';
      requested += part(i);
      if (const std::string* folder = table.FolderFor(requested)) {
        actual = *folder;
      } else {
        actual = table.Claim(actual, part(i));
        table.SetFolder(requested, actual);
      }
    }
    const std::string_view file = count == 0 ? std::string_view(noName) : part(count - 1);
    result.path = table.Claim(actual, file);
    if (count > 1) requested += '/';
    requested += file;
    if (!SameFile(result.path, requested)) result.changes |= PathRenamed;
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
