#pragma once
// Folders reached from the current folder without leaving it. A member's output name comes from
// the archive, and the links that its folders hold must not take the member's bytes elsewhere.

// Opens the folder that `path` names (relative, "/" between its parts; empty for the current
// folder) as a folder for the *at system calls. No step may leave the current folder: a
// symbolic link leading out of it, an absolute symbolic link or a magic link of /proc fails
// with EXDEV. Where the kernel has no openat2(2), no symbolic link is followed at all (EXDEV
// too). Gives AT_FDCWD for the current folder, another descriptor, or -1 with errno set.
int OpenFolderBeneath(const char* path);

// Closes what OpenFolderBeneath gave.
void CloseFolder(int folder);
