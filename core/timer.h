// The quit run's hook into the timers' callback thread.
#pragma once

// Stops the library's callback thread at the end of the quit run. It waits for the thread
// (at most one second) only on a normal run from another thread that does not hold the
// global lock: on the callback thread itself, on the way out of a signal or while the
// global lock is held, the thread could be waiting for what this thread holds.
void TimerStopCallbackThread();
