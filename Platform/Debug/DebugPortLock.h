// The debug port's lock, for builds in which processors print at once (PcdParallelCollection:
// the collector runs on every application processor together). The port's register sequences
// (wait for the FIFO, then a burst) do not survive interleaving, and a report must reach the
// port whole, so each send holds the lock. Other builds never use it, and then nothing of it
// is in the image.
//
// A test-and-test-and-set spin lock on one word, with PAUSE in the wait loop as the Intel SDM
// recommends for spin-wait loops (volume 3A, "PAUSE"). The holder only writes the UART while
// it holds the lock (it never waits for another processor), so a waiter always gets its turn.
#pragma once

#include "Platform/Processor.h"
#include "Platform/Uefi/UefiBaseTypes.h"

// 0: free; 1: a processor is sending.
inline UINT32 mDebugPortLock = 0;

inline void AcquireDebugPortLock(UINT32* Lock = &mDebugPortLock) {
  while (__atomic_exchange_n(Lock, 1u, __ATOMIC_ACQUIRE) != 0) {
    while (__atomic_load_n(Lock, __ATOMIC_RELAXED) != 0) {
      SpinPause();
    }
  }
}

inline void ReleaseDebugPortLock(UINT32* Lock = &mDebugPortLock) {
  __atomic_store_n(Lock, 0u, __ATOMIC_RELEASE);
}
