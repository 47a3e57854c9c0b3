#pragma once
// Folders reached from a folder without leaving it. An output name comes from an archive, and
// the links that its folders hold must not take a member's bytes elsewhere.

namespace host {

struct Beneath {
  bool create = false;  // folders missing on the way are made
  int linkError = 0;    // what a symbolic link on the way gives where openat2 is missing
};

// Opens the folder that `path` names (relative, "/" between its parts) beneath `root`, as an
// O_PATH descriptor for the *at calls. No step may leave `root`: a symbolic link leading out of
// it, an absolute symbolic link, a magic link of /proc or a ".." gives EXDEV. Where the kernel
// has no openat2(2), each folder is opened on its own and no symbolic link is followed at all
// (how.linkError). An empty path gives `root` itself, a new descriptor for any other; `folder`
// is left as it was on failure.
int OpenFolderBeneath(int root, const char* path, const Beneath& how, int& folder);

}  // namespace host
