#pragma once
// Runs on one archive take turns: any number of readers at once, or the one run that writes.

#include "platform/block_file.h"

enum class LockKind { Shared, Exclusive };

// Waits until the open file is locked for `kind`; the lock lasts until the file is closed. Where
// the file system keeps no locks, the run goes on without one. A disk file's length is measured
// again once the lock is held, since a run that held it before may have grown the file.
void LockFile(BlockFile& file, LockKind kind, CheckSite site);
