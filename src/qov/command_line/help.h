#pragma once
// The texts of qov as a whole: its help, listing the subcommands, and its version.

void ShowGeneralHelp();
void ShowVersion();
// "qov: 'NAME' is not a qov command", with the one it is likely a mistake for; a usage error,
// which raises the run status to 2.
void UnknownSubcommandError(const char* name);
