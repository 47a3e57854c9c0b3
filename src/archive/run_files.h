#pragma once
// The run's three files and its two buffers: global records that live for the whole run and
// start zeroed, as a fresh process has them. The commands work on them; the copies and the
// file layer are given the ones they work on.

#include <cstdint>

#include "format/slot_layout.h"
#include "platform/block_file.h"
#include "platform/text_file.h"

inline constexpr uint16_t BlockSize = 2048;

// Both copies move member bytes through it. Slot 0, read first, and the slot of a new archive's
// first member pass through its first 22 bytes before any copy starts.
alignas(4096) extern uint8_t BlockBuffer[BlockSize];

// The slots of the Directory as the walks read them (archive/directory_window.h); the copies
// never touch it, so a slot stays there while its member is restored.
extern uint8_t DirectoryBuffer[DirectorySize];

extern BlockFile ArchiveFile;
extern BlockFile MemberFile;
extern TextFile ListingFile;
