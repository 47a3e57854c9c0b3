#pragma once
// The signals that end a run, and what qov cleans up before they do.

// From here on SIGINT, SIGTERM and SIGHUP run `cleanup` (which must be async-signal-safe) before
// the process ends as the signal would have ended it. SIGPIPE keeps its default, so that
// "qov list ARCHIVE | head -1" ends quietly, as cat and ls do.
void HandleEndingSignals(void (*cleanup)());

// While `defer` is true, those signals are only noted, and interrupt what waits, so that the
// work under way can be undone first. The first one noted, or 0.
void DeferEndingSignals(bool defer);
int EndingSignal();
// Ends the run as the noted signal would have, after `cleanup`; returns when none was noted.
void EndIfSignalled();
