#pragma once

// The Google Drive hand-off: a Drive import runs in the web application, so
// the desktop only opens its address in the browser. No request is sent.

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

class AppConfig;

class DriveApi {
 public:
  DriveApi() = delete;

  // The project's library page in the web application, told that Drive is
  // connected and, when given, which library folder receives the files.
  [[nodiscard]] static QUrl importUri(const AppConfig& config, const QString& projectId,
                                      std::optional<qint64> folderId = std::nullopt);
};

}  // namespace quorvel
