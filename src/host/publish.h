#pragma once
// New files that appear under their names only once complete, and never in place of another
// file: made unnamed (O_TMPFILE) where the system allows, else under a hidden name that is
// renamed without replacing.

#include "host/files.h"

namespace host {

// Opens a new, unnamed file in `folder` for reading and writing. EOPNOTSUPP where there are no
// unnamed files: the file system refuses them, or there is no /proc to name one through.
int OpenUnnamed(const char* folder, int& fd);

// Gives the unnamed file `fd` the name `to`; EEXIST when the name is taken.
int NameUnnamed(int fd, const char* to);

// Creates a new file in `folder`, opened with `flags` and O_CREAT | O_EXCL, under the first
// name that `nameOf(attempt)` gives for attempts 0, 1, ... that is free (at most 100 tried).
// `nameOf` gives nullptr when it cannot make a name: ENAMETOOLONG.
template <typename NameOf>
int CreateFresh(int folder, int flags, NameOf nameOf, int& fd) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const char* name = nameOf(attempt);
    if (name == nullptr) return ENAMETOOLONG;
    const int error = OpenAt(folder, name, flags | O_CREAT | O_EXCL, fd);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Renames `from` in `folder` to `to` there, never replacing: EEXIST when `to` is taken. Where
// the file system lacks RENAME_NOREPLACE, `from` gets the second name `to` by link(2), which
// refuses a taken name as well, and loses its first.
int RenameNoReplace(int folder, const char* from, const char* to);
// Renames, replacing whatever `to` named.
int Rename(int folder, const char* from, const char* to);

}  // namespace host
