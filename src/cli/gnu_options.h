#pragma once
// The two options every GNU program answers, taken only when one of them is the whole command
// line: any other command line, even "--help x", is the DOS program's.

// Writes the help or version text to standard output and ends the run with 0 when argv is
// exactly one of "--help" and "--version", or with 2 when the text could not be written;
// returns otherwise.
void AnswerGnuOption(int argc, const char* const* argv);
