#pragma once
// The files below a folder, for "qov add -r": regular files, and links to them, at any depth.
// Links to folders are not followed, so a walk always ends; FIFOs, devices and sockets are left
// out. Each comes as its path from the folder, parts separated by "/", in byte order, a
// folder's files right after its name's place.

#include <string>
#include <vector>

// Fills `files`; gives 0 or the error of the first folder that could not be read, named in
// `failed`.
int FilesBelow(const std::string& folder, std::vector<std::string>& files, std::string& failed);
