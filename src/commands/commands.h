#pragma once
// The three commands. Each either returns after doing its work (the run then ends with 0) or
// ends the run itself.

#include "platform/text.h"

void AddCommand(const Text& archiveName, const Text& memberArgument);
void ExtractCommand(const Text& archiveName, const Text& memberArgument);
void ListCommand(const Text& archiveName, const Text& memberArgument);
