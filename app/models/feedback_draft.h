#pragma once

// The feedback being written: its message, an attached screenshot and the
// local error log, plus the context sent with it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

#include "models/change_notifier.h"

namespace quorvel {

// A refused screenshot; what() and userMessage() carry the text to show.
class FeedbackImageError : public std::runtime_error {
 public:
  explicit FeedbackImageError(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  [[nodiscard]] const QString& userMessage() const { return _message; }

 private:
  QString _message;
};

// An attached image: its bytes and its file name.
struct FeedbackImage {
  static constexpr qsizetype kMaxBytes = 5 * 1024 * 1024;

  QByteArray bytes;
  QString fileName;

  // "image/png", "image/jpeg" or "image/webp", read from the first bytes (the
  // name and any declared type are not trusted). Throws FeedbackImageError for
  // any other content.
  [[nodiscard]] QString mimeType() const;
  // Throws FeedbackImageError for an empty image, one over 5 MiB and one of
  // another type, in that order of checks.
  void validate() const;

  friend bool operator==(const FeedbackImage&, const FeedbackImage&) = default;
};

// Where the user was when writing the feedback.
struct FeedbackContext {
  // The platform the program runs on, such as "windows" or "linux".
  QString client = QStringLiteral("windows");
  QString osVersion;
  QString appVersion;
  QString page;  // sent as both "page" and "page_title"
  std::optional<QString> projectId;
  std::optional<qint64> paperId;

  // "client", "os_version", "app_version", "page", "page_title", then
  // "project_id" and "paper_id" only when known, in that order.
  [[nodiscard]] QList<std::pair<QString, QString>> fields() const;

  friend bool operator==(const FeedbackContext&, const FeedbackContext&) = default;
};

class FeedbackDraft : public ChangeNotifier {
  Q_OBJECT
 public:
  using ChangeNotifier::ChangeNotifier;

  [[nodiscard]] const QString& message() const { return _message; }
  // The message as it is sent.
  [[nodiscard]] QString trimmedMessage() const { return _message.trimmed(); }
  // Always validated, so it always has a MIME type.
  [[nodiscard]] const std::optional<FeedbackImage>& image() const { return _image; }
  // The local error log's contents, sent as "native-errors.jsonl".
  [[nodiscard]] const std::optional<QByteArray>& errorLog() const { return _errorLog; }

  void setMessage(const QString& message);
  // Validates first: a refused image throws FeedbackImageError and leaves the
  // draft as it was.
  void attach(FeedbackImage image);
  void removeImage();
  void setErrorLog(std::optional<QByteArray> log);

 private:
  QString _message;
  std::optional<FeedbackImage> _image;
  std::optional<QByteArray> _errorLog;
};

}  // namespace quorvel
