// The quit run's hook into the timers' callback thread.
#pragma once

// Stops the library's callback thread at the end of the quit run. It waits for the thread
// (at most one second) only on a normal run from another thread that does not hold the
// global lock: on the callback thread itself, on the way out of a signal or while the
// global lock is held, the thread could be waiting for what this thread holds.
void TimerStopCallbackThread();

// Starts the library's callback thread (or keeps the running one) with the timers' bracket:
// every due task runs in a callback context holding the global lock. Other tools that need
// the thread (the network transport's descriptor watches) start it here, so that no second
// bracket replaces this one. False when the thread cannot be started.
bool TimerStartCallbackThread();
