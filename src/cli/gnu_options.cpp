/*
 * Answers a lone "--help" or "--version" with a fixed text and ends the run; for anything else
 * AnswerGnuOption returns without output, and the caller goes on with the same arguments. The exit
 * code tells whether the text could be written.
 */
#include "cli/gnu_options.h"

#include <cstring>

#include "platform/console.h"
#include "platform/run_end.h"

namespace {

// The exit codes listed here restate values set elsewhere, such as ArchiveFullExit for 1, so a
// change to one must be made in both places.
constexpr char HelpText[] =
    "Usage: deqov -a ARCHIVE FILE\n"
    "  or:  deqov -e ARCHIVE NAME\n"
    "  or:  deqov -e ARCHIVE '*.*'\n"
    "  or:  deqov -l ARCHIVE LISTING\n"
    "Keep files in an archive of the QOV format and get them out again, byte for byte\n"
    "as the DOS program that made such archives did.\n"
    "\n"
    "  -a ARCHIVE FILE     add FILE to ARCHIVE, which is created when it does not exist\n"
    "  -e ARCHIVE NAME     extract the first member whose name begins with NAME\n"
    "  -e ARCHIVE '*.*'    extract every member\n"
    "  -l ARCHIVE LISTING  write the members' names into the file LISTING\n"
    "      --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "Only the first three words count; the rest are ignored. Names are upper-cased\n"
    "(a to z) and looked up without regard to case; members are named in code page\n"
    "866 and cut to 12 characters. With fewer than three words deqov shows its\n"
    "usage screen, in Russian.\n"
    "\n"
    "Exit status:\n"
    "  0    done, or the first word selected no command\n"
    "  1    add: the archive is full\n"
    "  2    extract: no member matches; or file not found, with a failure report\n"
    "  255  interrupted\n"
    "  any other: the DOS error code of a failed file operation, which is also\n"
    "       reported on standard output as \"Runtime error NNN at 0000:XXXX.\"\n"
    "\n"
    "For an archiver with the conventions of Linux tools (several files at once,\n"
    "listings with sizes, a check, an output folder), see qov(1).\n"
    "Full documentation: deqov(1).\n";

// DEQOV_VERSION has to be a string literal macro, since it is joined with its neighbours at
// compile time.
constexpr char VersionText[] =
    "deqov " DEQOV_VERSION
    "\n"
    "Copyright (C) 2026 The deqov authors.\n"
    "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr int DoneExit = 0;
// As GNU programs end when their help or version text is lost.
constexpr int WriteErrorExit = 2;

[[noreturn]] void Answer(const char* text, size_t length) {
  // The write is evaluated first, and its result picks the exit code: 0 when it succeeds, 2 when
  // it fails.
  EndRun(StandardOutputWrite(text, length) ? DoneExit : WriteErrorExit);
}

}  // namespace

void AnswerGnuOption(int argc, const char* const* argv) {
  // This also guards argv[1], which is read only when exactly one argument follows the program
  // name.
  if (argc != 2) return;
  // The size less 1 leaves out the terminating NUL, which is not part of the output. Answer never
  // returns, so the second comparison is reached only when the first fails.
  if (std::strcmp(argv[1], "--help") == 0) Answer(HelpText, sizeof HelpText - 1);
  if (std::strcmp(argv[1], "--version") == 0) Answer(VersionText, sizeof VersionText - 1);
}
