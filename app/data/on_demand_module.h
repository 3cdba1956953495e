#pragma once

// Modules the application loads when it first needs them: libraries that
// most starts never use stay out of the process until then (see
// data/pdf/pdf_file.h). A module sits beside the application's own library.

#include <QFunctionPointer>
#include <QString>

namespace quorvel {

// The entry `symbol` of the module `name` ("pdf" is pdf.so on Linux,
// pdf.dll on Windows), loading the module on the first call; the module stays
// loaded for the life of the process. Any thread. Throws std::runtime_error,
// naming `what` ("The PDF reader") for the user, when the module or the entry
// is missing.
QFunctionPointer resolveOnDemand(const QString& name, const char* symbol, const QString& what);

// resolveOnDemand for the module `name` in `folder`.
QFunctionPointer resolveModuleEntry(const QString& folder, const QString& name, const char* symbol,
                                    const QString& what);

// The folder of the library (or program) this code is linked into.
QString onDemandModuleFolder();

}  // namespace quorvel
