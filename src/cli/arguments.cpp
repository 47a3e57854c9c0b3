/*
 * Splits each argv element into words and keeps the first three, converted to code page 866, while
 * still counting the rest. Elements do not bound the count: the single argument "-a X Y" gives
 * three words.
 */
#include "cli/arguments.h"

#include "format/cp866.h"
#include "format/member_name.h"

namespace {

// The command line's own rule, not a rule of names: a word ends at any byte from 0 to 32.
bool IsWordSeparator(char c) {
  // Without the cast, bytes from 128 up would be negative where char is signed, and would split
  // words inside UTF-8 letters.
  return static_cast<unsigned char>(c) <= 32;
}

Text WordText(const char* word, size_t length, size_t capacity) {
  Text text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(word);
  // The cast holds lengths up to 255, so no larger capacity may be passed.
  text.length = static_cast<uint8_t>(Utf8ToCp866(bytes, length, text.chars, capacity));
  return text;
}

}  // namespace

Arguments TakeArguments(int argc, const char* const* argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const char* p = argv[i];
    while (*p != '\0') {
      if (IsWordSeparator(*p)) {
        ++p;
        continue;
      }
      const char* word = p;
      while (*p != '\0' && !IsWordSeparator(*p)) ++p;
      const size_t length = static_cast<size_t>(p - word);
      ++arguments.count;
      if (arguments.count == 1) arguments.option = WordText(word, length, OptionCapacity);
      if (arguments.count == 2) arguments.archiveName = WordText(word, length, NameCapacity);
      if (arguments.count == 3) arguments.memberArgument = WordText(word, length, NameCapacity);
    }
  }
  UpperCaseBytes(arguments.memberArgument.chars, arguments.memberArgument.length);
  UpperCaseBytes(arguments.archiveName.chars, arguments.archiveName.length);
  return arguments;
}
