#include "cli/dispatch.h"

int main(int argc, char** argv) {
  RunProgram(argc, argv);
}
