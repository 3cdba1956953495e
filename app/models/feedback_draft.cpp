/*
 * Recognises a screenshot's format by its leading bytes, lists the context as name and value
 * pairs, and changes the draft. The setters store the new value before they notify, so a listener
 * that reads the draft sees the new state. An image reaches the draft through attach(), which
 * validates it first.
 */
#include "models/feedback_draft.h"

namespace quorvel {
namespace {

// The size check comes first because sliced() requires the range to lie within the bytes; input
// that is too short simply does not match.
bool startsWithBytes(const QByteArray& bytes, qsizetype offset, QByteArrayView prefix) {
  return bytes.size() >= offset + prefix.size() &&
         QByteArrayView(bytes).sliced(offset, prefix.size()) == prefix;
}

}  // namespace

QString FeedbackImage::mimeType() const {
  // These arrays have no terminating zero, so their length has to be passed along with sizeof.
  static constexpr char png[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  static constexpr char jpeg[] = {'\xff', '\xd8', '\xff'};
  if (startsWithBytes(bytes, 0, QByteArrayView(png, sizeof png))) return QStringLiteral("image/png");
  if (startsWithBytes(bytes, 0, QByteArrayView(jpeg, sizeof jpeg))) return QStringLiteral("image/jpeg");
  // A WebP file is a RIFF container: bytes 4 to 7 hold a length that varies from file to file and
  // is skipped, and the format's name fills bytes 8 to 11.
  if (bytes.size() >= 12 && startsWithBytes(bytes, 0, "RIFF") && startsWithBytes(bytes, 8, "WEBP")) {
    return QStringLiteral("image/webp");
  }
  throw FeedbackImageError(QStringLiteral("Choose a PNG, JPEG or WebP image."));
}

void FeedbackImage::validate() const {
  if (bytes.isEmpty()) throw FeedbackImageError(QStringLiteral("The screenshot is empty."));
  if (bytes.size() > kMaxBytes)
    throw FeedbackImageError(QStringLiteral("Choose an image no larger than 5 MB."));
  (void)mimeType();  // not a task: throws for a format it does not know
}

QList<std::pair<QString, QString>> FeedbackContext::fields() const {
  QList<std::pair<QString, QString>> out = {
      {QStringLiteral("client"), client},          {QStringLiteral("os_version"), osVersion},
      {QStringLiteral("app_version"), appVersion}, {QStringLiteral("page"), page},
      {QStringLiteral("page_title"), page},
  };
  if (projectId) out.append({QStringLiteral("project_id"), *projectId});
  if (paperId) out.append({QStringLiteral("paper_id"), QString::number(*paperId)});
  return out;
}

void FeedbackDraft::setMessage(const QString& message) {
  // Setting the same text again stays silent, so a listener that writes the text back does not set
  // off another round.
  if (message == _message) return;
  _message = message;
  notifyListeners();
}

void FeedbackDraft::attach(FeedbackImage image) {
  // Has to come before the move: if it throws, the previous image is still in place and nobody has
  // been notified.
  image.validate();
  _image = std::move(image);
  notifyListeners();
}

void FeedbackDraft::removeImage() {
  if (!_image) return;
  _image.reset();
  notifyListeners();
}

void FeedbackDraft::setErrorLog(std::optional<QByteArray> log) {
  // There is no comparison with the old log here, so setting an equal one notifies again.
  _errorLog = std::move(log);
  notifyListeners();
}

}  // namespace quorvel

#include "moc_feedback_draft.cpp"
