// Internal access to the quit run.
#pragma once

// Runs the quit procedures once (last registered first), releases this thread's
// callback levels of the global lock, deletes that lock and removes the patches.
// Registered as the process-exit handler; PlatformClose and the signal path call it.
void _SystemQuitCallback();
