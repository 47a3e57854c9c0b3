#include "platform/dos_path.h"

#include <cstring>

#include "format/member_name.h"
#include "host/files.h"

namespace {

uint8_t UpperCaseChar(char c) {
  return UpperCaseLetter(static_cast<uint8_t>(c));
}

bool SameButCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  }
  return true;
}

bool Exists(const char* path) {
  struct stat info;
  return host::MeasurePath(path, info) == 0;
}

// The last part of a name exists when its directory holds the entry, wherever a link points.
bool EntryExists(const char* path) {
  struct stat info;
  return host::MeasureLink(path, info) == 0;
}

// The names in a folder, read straight from the kernel into a buffer of its own: no memory is
// taken from the heap, and a folder of 150 short names comes in one transfer.
struct FolderNames {
  int folder;
  size_t held;
  size_t next;
  alignas(8) char records[8192];
};

// Opens the folder `path` names, or the current one for an empty path.
bool OpenFolderNames(const char* path, FolderNames& names) {
  names.held = 0;
  names.next = 0;
  return host::OpenFolder(path[0] == '\0' ? "." : path, names.folder) == 0;
}

// The next name, or null at the end or on an error. The record of each entry: an 8-byte inode
// number, an 8-byte position, its own 2-byte length, a type byte, the NUL-terminated name.
const char* NextName(FolderNames& names) {
  if (names.next >= names.held) {
    size_t got = 0;
    if (host::ReadFolder(names.folder, names.records, sizeof names.records, got) != 0 || got == 0) {
      return nullptr;
    }
    names.held = got;
    names.next = 0;
  }
  const char* record = names.records + names.next;
  uint16_t length;
  std::memcpy(&length, record + 16, sizeof length);
  names.next += length;
  return record + 19;
}

// Finds the first entry (in byte order) of `directory` that satisfies `accept`; copies it into
// `found` (capacity `capacity`) and gives true.
template <typename Accept>
bool FirstEntry(const char* directory, Accept accept, char* found, size_t capacity) {
  FolderNames names;
  if (!OpenFolderNames(directory, names)) return false;
  bool any = false;
  while (const char* name = NextName(names)) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!accept(name)) continue;
    if (std::strlen(name) >= capacity) continue;
    if (!any || std::strcmp(name, found) < 0) std::strcpy(found, name);
    any = true;
  }
  host::Close(names.folder);
  return any;
}

// The names of the current folder, folded to upper case and hashed into a bit set, read once
// per run. A name whose bit is clear has no entry there in any case, so it needs no lookup; an
// extraction of many members then reads the folder once instead of once per member. The run's
// own creations are added as they are made.
constexpr uint32_t FolderIndexBits = 1u << 16;
uint64_t FolderIndex[FolderIndexBits / 64];
enum class IndexState { Unread, Read, Unreadable } FolderIndexState = IndexState::Unread;

uint32_t FoldedHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash = (hash ^ UpperCaseChar(name[i])) * 16777619u;
  }
  return (hash ^ (hash >> 16)) % FolderIndexBits;
}

void MarkInIndex(const char* name, size_t length) {
  const uint32_t bit = FoldedHash(name, length);
  FolderIndex[bit / 64] |= uint64_t{1} << (bit % 64);
}

// False only when the current folder surely holds no entry equal to `name` but for case.
bool MayBeInCurrentFolder(const char* name, size_t length) {
  if (FolderIndexState == IndexState::Unread) {
    FolderIndexState = IndexState::Unreadable;
    FolderNames names;
    if (OpenFolderNames("", names)) {
      while (const char* name = NextName(names)) MarkInIndex(name, std::strlen(name));
      host::Close(names.folder);
      FolderIndexState = IndexState::Read;
    }
  }
  if (FolderIndexState != IndexState::Read) return true;
  const uint32_t bit = FoldedHash(name, length);
  return (FolderIndex[bit / 64] >> (bit % 64)) & 1;
}

bool IsSinglePart(const HostPath& path) {
  return std::memchr(path.bytes, '/', path.length) == nullptr;
}

}  // namespace

bool SurelyAbsent(const HostPath& path) {
  return FolderIndexState == IndexState::Read && IsSinglePart(path) &&
         !MayBeInCurrentFolder(path.bytes, path.length);
}

void NoteCreated(const HostPath& path) {
  // The last part is marked whatever the folder part: "./X" lands in the current folder too, and
  // a bit set for another folder only sends a name the slow way.
  size_t last = path.length;
  while (last > 0 && path.bytes[last - 1] != '/') --last;
  MarkInIndex(path.bytes + last, path.length - last);
}

void ForgetCurrentFolder() {
  for (uint64_t& word : FolderIndex) word = 0;
  FolderIndexState = IndexState::Unread;
}

ErrorCode ToHostPath(const uint8_t* name, size_t length, bool wildcardsInLast, HostPath& path) {
  if (length > NameLimit) length = NameLimit;
  if (StartsWithDriveLetter(name, length)) return PathNotFound;
  size_t lastPart = 0;
  for (size_t i = 0; i < length; ++i) {
    if (IsPathSeparator(name[i])) lastPart = i + 1;
  }
  // No DOS name holds a control character; "*" and "?" are patterns, allowed only where the
  // caller looks names up by pattern.
  if ((NameFlawsOf(name, length) & ControlByte) != 0) return PathNotFound;
  if ((NameFlawsOf(name, wildcardsInLast ? lastPart : length) & WildcardByte) != 0) {
    return PathNotFound;
  }
  path.length = 0;
  path.directoriesFound = true;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = IsPathSeparator(name[i]) ? '/' : name[i];
    path.length += Cp866ToUtf8(c, reinterpret_cast<uint8_t*>(path.bytes + path.length));
  }
  path.bytes[path.length] = '\0';
  return 0;
}

bool ResolveCase(HostPath& path, bool wholeMissing, bool useFolderIndex) {
  char* bytes = path.bytes;
  bool replaced = false;
  path.found = false;
  const bool indexed = useFolderIndex && IsSinglePart(path);
  size_t start = 0;
  while (start < path.length) {
    size_t end = start;
    while (end < path.length && bytes[end] != '/') ++end;
    const size_t partLength = end - start;
    const bool last = end == path.length;
    if (partLength > 0) {
      const char saved = bytes[end];
      bytes[end] = '\0';
      // The last part of a path that just failed with ENOENT is missing, unless a directory
      // before it was replaced.
      bool found = !(last && wholeMissing && !replaced) && (last ? EntryExists : Exists)(bytes);
      if (!found) {
        // Look the part up in its directory, whose path is everything before it.
        char part[NameLimit * Utf8PerCp866 + 1];
        std::memcpy(part, bytes + start, partLength + 1);
        const char keep = bytes[start];
        bytes[start] = '\0';
        char match[256];
        auto sameButCase = [&](const char* entry) {
          return std::strlen(entry) == partLength && SameButCase(entry, part, partLength);
        };
        if (!indexed || MayBeInCurrentFolder(part, partLength)) {
          found = FirstEntry(bytes, sameButCase, match, sizeof match);
        }
        bytes[start] = keep;
        if (found && std::memcmp(bytes + start, match, partLength) != 0) {
          std::memcpy(bytes + start, match, partLength);
          replaced = true;
        }
      }
      bytes[end] = saved;
      if (!found) {
        if (!last) path.directoriesFound = false;
        return replaced;
      }
    }
    start = end + 1;
  }
  path.found = true;
  return replaced;
}

bool MatchesPattern(const char* pattern, const char* name) {
  // One backtrack point, at the last "*", keeps this linear in each of the two lengths.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' &&
               (*pattern == '?' || UpperCaseChar(*pattern) == UpperCaseChar(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // "NAME.*" also matches NAME with no dot at all.
  return *pattern == '\0' || (pattern[0] == '.' && pattern[1] == '*' && pattern[2] == '\0');
}

bool NoEntryMatches(const Text& path) {
  const size_t length = LengthBeforeNul(path.chars, path.length);
  if (length > NameLimit) return false;
  HostPath typed;
  if (ToHostPath(path.chars, length, true, typed) != 0) return false;
  const bool wildcards = std::strpbrk(typed.bytes, "*?") != nullptr;
  struct stat info;
  bool wholeMissing = false;
  if (!wildcards) {
    const int error = host::MeasurePath(typed.bytes, info);
    if (error != ENOENT && error != ENOTDIR) return false;
    wholeMissing = error == ENOENT;
  }
  // The add command creates the archive when nothing matches: the index serves both.
  ResolveCase(typed, wholeMissing, true);
  if (!typed.directoriesFound) return false;

  // Split into the directory and the last part.
  size_t split = typed.length;
  while (split > 0 && typed.bytes[split - 1] != '/') --split;
  char last[sizeof typed.bytes];
  std::strcpy(last, typed.bytes + split);
  char directory[sizeof typed.bytes];
  std::memcpy(directory, typed.bytes, split);
  directory[split] = '\0';

  if (split > 0 && (host::MeasurePath(directory, info) != 0 || !S_ISDIR(info.st_mode)))
    return false;
  if (last[0] == '\0') return false;
  // Without wildcards, ResolveCase has already looked the name up in every case.
  if (!wildcards) return !typed.found;
  char match[256];
  auto matches = [&](const char* entry) { return MatchesPattern(last, entry); };
  return !FirstEntry(directory, matches, match, sizeof match);
}
