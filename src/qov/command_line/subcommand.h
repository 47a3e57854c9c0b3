#pragma once
// qov's subcommands. Each lives in a file of its own that defines one Subcommand; the table in
// command_line/subcommand_table.cpp lists them, in the order the help shows them.

#include <cstddef>
#include <span>
#include <string_view>

struct Subcommand {
  const char* name;
  // Runs the subcommand on argv[0..argc), argv[0] being its name; gives the exit status.
  int (*run)(int argc, char** argv);
  const char* synopsis;  // what follows "qov NAME" in a usage line, marked with N_()
  const char* summary;   // one line for the list of subcommands, marked with N_()
  const char* details;   // the rest of its help, marked with N_()
};

std::span<const Subcommand* const> AllSubcommands();
// The subcommand of that name, or nullptr.
const Subcommand* FindSubcommand(std::string_view name);
// The subcommand that `name` is most likely a typing mistake for: one that it begins, or the
// one within two edits of it (a letter added, dropped, changed or two swapped); or nullptr.
const Subcommand* NearestSubcommand(std::string_view name);
