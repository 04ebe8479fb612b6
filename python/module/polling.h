// Driving the core's timers from Python: by a call (process_events, run) or on a background
// thread that delivers the events while the script goes on.
#pragma once

namespace tqivi::python {

/// While no timer runs, moves the loop's time up to the wall clock, so that a timer started next
/// falls due one period from now. Core lock held, outside any tick.
void SyncIdleLoop();
/// Delivers every timer tick that fell due by the wall clock since the last delivery.
void ProcessEvents();
/// Delivers ticks as they fall due for seconds of wall-clock time; Ctrl-C ends it.
void Run(double seconds);

/// One background thread per process delivers the ticks; each control that asked for it counts
/// as one user and the thread stops when the last one leaves. Call with the GIL held.
void StartBackground();
/// Stops the thread when this was its last user (joining it with the GIL released), then raises
/// the exception a callback raised on it, if any. From a callback on the thread itself it only
/// asks the thread to end.
void StopBackground();
bool BackgroundRunning();
/// Ends the thread whatever its users; for the interpreter's exit.
void ShutDownBackground();

}  // namespace tqivi::python
