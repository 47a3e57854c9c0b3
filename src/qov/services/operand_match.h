#pragma once
// Which members the NAME operands of a command select: a whole stored name, compared with the
// case of Latin and Cyrillic letters folded and "\" taken as "/", or a wildcard pattern (*, ?
// and [...]) matched the same way.

#include <string>
#include <string_view>
#include <vector>

// `name` with A to Z and the Cyrillic capitals (Ѐ to Я) lower-cased and every "\" made "/".
std::string FoldName(std::string_view name);

class NameSelection {
 public:
  explicit NameSelection(std::vector<std::string> operands);

  // True when there are no operands (everything is selected) or one of them selects `name`,
  // which then counts as used.
  bool Selects(std::string_view name);

  // The operands that selected nothing.
  std::vector<std::string> Unused() const;

 private:
  struct Operand {
    std::string given, folded;
    bool pattern, used;
  };
  std::vector<Operand> operands_;
};
