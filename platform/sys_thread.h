// Host threads: identities and the binary semaphore under the library's locks.
#pragma once
#include <cstdint>

// A non-zero identity of the calling thread, unique among live threads.
uintptr_t SysThreadId();

struct SysSemaphore;

// A binary semaphore (maximum 1); null when it cannot be made.
SysSemaphore* SysSemaphoreCreate(bool available);
void SysSemaphoreDelete(SysSemaphore* semaphore);
// Waits at most the timeout (milliseconds; 0x7FFFFFFF or more waits without limit).
// Returns true when taken, false when the time ran out.
bool SysSemaphoreWait(SysSemaphore* semaphore, uint32_t timeoutMilliseconds);
void SysSemaphoreSignal(SysSemaphore* semaphore);
