#pragma once
// The command line as the program sees it: words of characters 33 to 255, anything from 0 to 32
// between them, no quoting. Linux has already split it into a vector; joining that vector with
// spaces and splitting it again gives the same words, so each element is split where it stands.

#include <cstddef>

#include "platform/text.h"

inline constexpr size_t OptionCapacity = 3;
inline constexpr size_t NameCapacity = 255;

struct Arguments {
  size_t count = 0;     // the number of words
  Text option;          // word 1, cut to 3 characters, as typed
  Text archiveName;     // word 2, cut to 255 characters, a-z upper-cased (UpperCaseBytes)
  Text memberArgument;  // word 3, likewise
};

// Takes the words of argv[1] onwards, each turned from UTF-8 into code page 866 before it is cut
// to its capacity.
Arguments TakeArguments(int argc, const char* const* argv);
