#include "services/ending_signals.h"

#include <csignal>
#include <initializer_list>

#include "host/process.h"

namespace {

void (*Cleanup)() = nullptr;
volatile sig_atomic_t Deferring = 0;
volatile sig_atomic_t Noted = 0;

void EndBy(int number) {
  if (Cleanup != nullptr) Cleanup();
  host::EndBySignal(number);
}

extern "C" void OnEndingSignal(int number) {
  if (Deferring != 0) {
    if (Noted == 0) Noted = number;
    return;
  }
  EndBy(number);
}

}  // namespace

void HandleEndingSignals(void (*cleanup)()) {
  Cleanup = cleanup;
  // Without SA_RESTART, so that a deferred signal interrupts a wait instead of leaving it.
  for (const int number : {SIGINT, SIGTERM, SIGHUP})
    host::HandleUnlessIgnored(number, OnEndingSignal);
  // A file size limit makes the write fail with EFBIG, which is reported, instead of killing us.
  host::Ignore(SIGXFSZ);
}

void DeferEndingSignals(bool defer) {
  Deferring = defer ? 1 : 0;
}

int EndingSignal() {
  return Noted;
}

void EndIfSignalled() {
  if (Noted != 0) EndBy(Noted);
}
