#pragma once
// DOS names on a Linux file system. A name arrives in code page 866 with "\" or "/" between its
// parts, and letters as the user typed them (the program upper-cases a-z); Linux names are UTF-8
// and case-sensitive. Each part that does not exist exactly is looked up with a-z and A-Z taken
// as the same letter, as a DOS user expects.

#include <cstddef>
#include <cstdint>

#include "format/cp866.h"
#include "platform/error_codes.h"
#include "platform/text.h"

// The longest name a file is bound to, in CP866 characters.
inline constexpr size_t NameLimit = 79;

struct HostPath {
  char bytes[NameLimit * Utf8PerCp866 + 1] = {};  // UTF-8, NUL-terminated
  size_t length = 0;
  bool directoriesFound = true;  // false when a directory part matched nothing
  bool found = false;            // ResolveCase found every part
};

// Converts a DOS name of at most NameLimit characters into a host path. A drive letter, a
// control character (1 to 31), or a "*" or "?" (outside the last part, when `wildcardsInLast`),
// gives PathNotFound; else 0.
ErrorCode ToHostPath(const uint8_t* name, size_t length, bool wildcardsInLast, HostPath& path);

// Replaces every part that does not exist exactly by the first directory entry, in byte order,
// that equals it but for the case of a-z; the last part exists as an entry of any kind, a
// dangling link too. A part with no such entry stays as given. When the caller has just seen
// the whole path fail with ENOENT, `wholeMissing` spares a lookup; a caller about to create the
// name may let `useFolderIndex` answer for the current folder. Gives true when a part was
// replaced.
bool ResolveCase(HostPath& path, bool wholeMissing = false, bool useFolderIndex = false);

// True when the names already read from the current folder show that `path` names nothing there
// in any case, so that it can be created without a lookup.
bool SurelyAbsent(const HostPath& path);

// Tells the lookup that the run has just created `path`, wherever it lies.
void NoteCreated(const HostPath& path);

// The lookup remembers the names of the current folder for the whole run. Code that changes the
// current folder (the program itself never does) makes it forget them.
void ForgetCurrentFolder();

// True when `name` matches the DOS pattern: "?" is one character, "*" any run, a trailing ".*"
// also matches a name without a dot, and letters a-z match either case.
bool MatchesPattern(const char* pattern, const char* name);

// The probe of the add command: true when the directory of `path` exists and holds no entry, of
// any kind, that matches it (its last part may hold wildcards). A match, a missing directory, a
// name longer than NameLimit and any failure give false: the caller then opens the name, and
// that open reports what is wrong. It never ends the run.
bool NoEntryMatches(const Text& path);
