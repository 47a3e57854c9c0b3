#pragma once
// The process: its id, its end, and the signals that end it.

#include <signal.h>

namespace host {

int ProcessId();
[[noreturn]] void Exit(int code);

// From now on `signal` runs `handler`, which interrupts what waits (no SA_RESTART); a signal that
// whoever started the run ignored (nohup, a background job) stays ignored.
void HandleUnlessIgnored(int signal, void (*handler)(int));
void Ignore(int signal);
// Ends the process as `signal` does by default: from a handler, once its own work is done.
void EndBySignal(int signal);

// Holds `signal` back while it lives, so that its handler never sees a change half made.
class SignalHeld {
 public:
  explicit SignalHeld(int signal);
  ~SignalHeld();
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace host
