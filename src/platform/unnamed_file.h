#pragma once
// A new file that gets its name only once it is complete, so that no other run, and nobody after
// this one is killed, ever finds it half written under that name. Nothing is synced to the
// device: after a power loss the kernel may not have written it out. One such file at a time.

#include "platform/block_file.h"

// Opens a new, empty disk file in the folder of the bound name, for reading and writing, without
// giving it that name. Where the file system has no unnamed files, the file is made under a
// hidden temporary name, which every early end of the run removes. Failures are reported as
// CreateOrTruncate reports them.
void CreateUnnamed(BlockFile& file, CheckSite site);

// Gives the unnamed file its bound name; it stays open. When that name has meanwhile come to
// name another file, nothing is replaced: gives false, and the file stays open and unnamed.
bool GiveBoundName(BlockFile& file, CheckSite site);

// True when the bound name of `other` names the place where the unnamed file will appear.
bool NamesUnnamed(const BlockFile& other);

// Removes the hidden temporary name of an unnamed file that never got its own name, once the
// file is closed; an unnamed file leaves nothing.
void RemoveUnnamed();
