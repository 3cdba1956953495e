#pragma once

// The bytes of one paper's PDF as this device has it, for the views that
// show it without opening the reader.

#include <QByteArray>

#include <QCoroTask>

#include <optional>

#include "models/paper.h"

namespace quorvel {

class AppController;

// The stored copy, or a protected copy downloaded now and read back; none
// offline or when the paper has no PDF. A failure to download or to read
// the protected copy passes to the caller, who says the PDF could not be
// opened.
QCoro::Task<std::optional<QByteArray>> paperDocumentBytes(AppController& app, Paper paper);

}  // namespace quorvel
