#pragma once

// The native call stack of this thread, as text the error log reads: one line
// per frame, "#<n> <file>:<line>:<column> in <function>", innermost first,
// with the source locations read from the program's debugging information.
// Frames without it (a build without debugging information, a system
// library) keep only their function name and address, which the log leaves
// out.

#include <QString>

namespace quorvel {

// The frames of the caller's stack, leaving out the `skip` innermost ones
// after this function's own, at most `maximum`.
QString nativeStackText(int skip = 0, int maximum = 64);

}  // namespace quorvel
