#pragma once

// A task is the only handle on what its work ends in: a call whose task is
// dropped (`loadThing();`) loses the failure it may end in without a trace.
// Declaring QCoro's Task [[nodiscard]] before QCoro defines it makes the
// compiler refuse such a call, so the task is awaited, kept, or handed to
// startDetached, which logs a failure that escapes it.
//
// The attribute counts only on the first declaration the compiler sees, so
// this header is not included by hand: it heads the precompiled header of the
// layers that start tasks (cmake/QuorvelBuild.cmake, KEEP_TASKS).

namespace QCoro {
template <typename T>
class [[nodiscard]] Task;
}  // namespace QCoro
