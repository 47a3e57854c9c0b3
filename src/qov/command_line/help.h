#pragma once
// The texts of qov as a whole: its help, listing the subcommands, and its version.

void ShowGeneralHelp();
void ShowVersion();
// "qov: 'NAME' is not a qov command", with the one it is likely a mistake for, and the end of
// the run with 2.
[[noreturn]] void UnknownSubcommandError(const char* name);
