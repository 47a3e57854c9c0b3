// The file layer as the program has it, plus one reset for the harness: a run that ends by
// FailRun leaves its open files in the registry, which the next input must not inherit.

#include "platform/block_file.cpp"

void ForgetOpenFiles() {
  for (const BlockFile*& slot : OpenFiles) slot = nullptr;
}
