#pragma once
// The process: its id, its end, and the signals that end it.

#include <signal.h>

namespace host {

int ProcessId();
[[noreturn]] void Exit(int code);

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1 and 2 for
// writing), so that no file the run opens gets one of them and has its output written into it.
// Gives the errno of an open that failed; `closed`, if given, gets bit N set for descriptor N
// that was closed.
int OpenClosedStandardStreams(unsigned* closed = nullptr);

// Goes on in the background: the calling process ends with `status` at once, and a child in a
// session of its own, in "/", with /dev/null as its standard streams, returns 0. Gives the
// errno when there can be no child.
int ContinueInBackground(int status);

// From now on `signal` runs `handler`, which interrupts what waits (no SA_RESTART); a signal that
// whoever started the run ignored (nohup, a background job) stays ignored.
void HandleUnlessIgnored(int signal, void (*handler)(int));
void Ignore(int signal);
// From now on `signal` does what it does by default, unless whoever started the run ignored it.
void DefaultUnlessIgnored(int signal);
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
