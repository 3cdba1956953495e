#pragma once

// Marks the points where a value crosses from one thread to another through
// Qt (a queued call, a posted event, a pool job, a future's result). The Qt
// libraries of the system are not built with ThreadSanitizer, so it cannot see
// the locks inside them and would take every such hand-over for a race. The
// sending side calls happensBefore(key) after its last write and before the
// hand-over; the receiving side calls happensAfter(key) before its first read.
// Both sides name the same key, usually the address of the value handed over
// or of the object that carries it. Outside a ThreadSanitizer build they are
// empty.

#if defined(__SANITIZE_THREAD__)
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}
#endif

namespace quorvel {

#if defined(__SANITIZE_THREAD__)
inline void happensBefore(const void* key) { __tsan_release(const_cast<void*>(key)); }
inline void happensAfter(const void* key) { __tsan_acquire(const_cast<void*>(key)); }
#else
inline void happensBefore(const void*) {}
inline void happensAfter(const void*) {}
#endif

}  // namespace quorvel
