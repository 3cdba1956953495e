#pragma once

// The capture sheet's texts: how a reference or a shared PDF describes itself
// on the sheet's card, where a saved capture went, the toast that says so,
// and what processing will cost.

#include <QString>

#include <optional>

namespace quorvel {

// One line for a reference that importableReference accepted: "ARXIV …",
// "DOI …" or "LINK · HOST".
QString captureReferenceMeta(const QString& text);
// "PDF", "PDF · 812 KB" or "PDF · 2.4 MB".
QString capturePdfMeta(std::optional<qint64> bytes);
QString captureDestination(const QString& projectName, const std::optional<QString>& folderLabel);

struct CaptureToast {
  QString title;
  QString message;
  friend bool operator==(const CaptureToast&, const CaptureToast&) = default;
};
CaptureToast captureSavedToast(const QString& destination, bool queued);

// The note under the choices. Online it names the credits processing takes,
// from the price catalogue (none while it is not known: then no number is
// given rather than a made-up one); offline it says the paper waits on this
// device.
QString captureProcessingNote(bool online, std::optional<qint64> credits, const QString& deviceWord);

}  // namespace quorvel
