#pragma once

// Files the service sends back: a paper's PDF with its ETag, and the answer of
// a file-producing POST with its headers.

#include <QByteArray>
#include <QString>

#include <optional>

#include "data/api_response.h"

namespace quorvel {

struct PaperFileDownload {
  QByteArray bytes;
  std::optional<QString> etag;
};

struct ApiFile {
  QByteArray bytes;         // empty when there was no body
  ResponseHeaders headers;  // names in lower case, repeated values joined with ", "

  // The file name of the "content-disposition" header (the plain or the
  // extended form, percent-escapes undone), reduced to a safe base name; absent
  // without a usable one.
  [[nodiscard]] std::optional<QString> filename() const;
};

// A name from outside (the service, another member) made safe to use as a file
// name on this computer: the last path segment only, without control
// characters or characters Windows refuses, trimmed of spaces and trailing
// dots, never "." or "..", a reserved device name prefixed with "_", at most
// 200 characters (the extension kept). Absent when nothing usable is left.
std::optional<QString> safeBaseName(const QString& name);

}  // namespace quorvel
