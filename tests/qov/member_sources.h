#pragma once
// The archive export and mount are read from: files of every kind of name, added one by one
// with deqov -a and restored with deqov -e, whose result is what every reader must show.

#include <cstddef>
#include <string>
#include <vector>

#include "support/scratch.h"

struct MemberSource {
  const char* added;     // the operand of deqov -a, relative to the source folder
  const char* restored;  // where deqov -e puts it: the path in every export and below a mount
  std::string bytes;
};

// The files, BIG.BIN of `bigSize` bytes and SUB/DEEP/B.T of `deepSize`; the third is BIG.BIN.
std::vector<MemberSource> MemberSources(size_t bigSize, size_t deepSize);

// Writes `sources` into `source`, adds them one by one to FILES.QOV there (its path into
// `archive`) and restores that into `restored`. Fails the test fatally where deqov fails.
void BuildAndRestore(const std::vector<MemberSource>& sources, const ScratchDir& source,
                     const ScratchDir& restored, std::string& archive);
