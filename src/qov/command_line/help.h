#pragma once
// The texts of qov as a whole: its help, listing the subcommands, and its version.

void ShowGeneralHelp();
void ShowVersion();
