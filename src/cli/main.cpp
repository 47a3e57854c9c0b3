/*
 * Tries the GNU options first; RunProgram gets every other command line.
 */
#include "cli/dispatch.h"
#include "cli/gnu_options.h"

int main(int argc, char** argv) {
  AnswerGnuOption(argc, argv);
  RunProgram(argc, argv);
}
