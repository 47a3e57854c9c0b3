#pragma once
// Which code page stored names are in, guessed from their bytes alone.

#include <cstddef>
#include <cstdint>

#include "qov.h"

namespace qov_library {

// Guesses from the 12 name bytes of each of `count` names (each cut at its first NUL).
void GuessCodePage(const uint8_t* const* names, size_t count, qov_codepage_guess* guess);

}  // namespace qov_library
