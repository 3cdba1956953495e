/*
 * Words the capture sheet's card, toast and processing note from plain values, with no state but
 * the compiled patterns. A reference is tried as a web link first, then as a DOI, and what remains
 * is labelled as an arXiv id. That last step checks nothing, so callers must pass text already
 * recognised as a reference.
 */
#include "features/mobile_shell/capture_format.h"

#include <QRegularExpression>
#include <QUrl>

#include "features/offline/offline_format.h"

namespace quorvel {

QString captureReferenceMeta(const QString& input) {
  const QString text = input.trimmed();
  const QUrl address(text, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (address.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
      !address.host().isEmpty()) {
    static const QRegularExpression arxiv(
        QStringLiteral(R"(arxiv\.org/(?:abs|pdf)/([^\s?#]+?)(?:\.pdf)?/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doi(QStringLiteral(R"((?:dx\.)?doi\.org/(10\.\d{4,9}/\S+)$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = arxiv.match(text); match.hasMatch())
      return QStringLiteral("ARXIV ") + match.captured(1);
    if (const auto match = doi.match(text); match.hasMatch())
      return QStringLiteral("DOI ") + match.captured(1);
    QString host = address.host();
    static const QRegularExpression www(QStringLiteral("^www\\."));
    host.remove(www);
    return QStringLiteral("LINK · ") + host.toUpper();
  }
  static const QRegularExpression doiText(QStringLiteral(R"(^(?:doi\s*:\s*)?10\.)"),
                                          QRegularExpression::CaseInsensitiveOption);
  // Matches with or without the prefix: "doi: 10.1000/abc" and "10.1000/abc" both give "DOI
  // 10.1000/abc".
  if (doiText.match(text).hasMatch()) {
    static const QRegularExpression prefix(QStringLiteral(R"(^doi\s*:\s*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return QStringLiteral("DOI ") + QString(text).remove(prefix);
  }
  static const QRegularExpression arxivPrefix(QStringLiteral(R"(^arxiv\s*:?\s*)"),
                                              QRegularExpression::CaseInsensitiveOption);
  // remove() changes the string it is called on, hence the copy of the const text.
  return QStringLiteral("ARXIV ") + QString(text).remove(arxivPrefix);
}

QString capturePdfMeta(std::optional<qint64> bytes) {
  // A negative size is treated like an unknown one.
  if (!bytes || *bytes < 0) return QStringLiteral("PDF");
  if (*bytes >= 1048576) return QStringLiteral("PDF · ") + formatMegabytes(*bytes);
  // Rounds up to whole kilobytes, so one byte reads "1 KB" and 2009 bytes give 3032 / 1024, "2
  // KB".
  return QStringLiteral("PDF · ") + QString::number((*bytes + 1023) / 1024) + QStringLiteral(" KB");
}

QString captureDestination(const QString& projectName, const std::optional<QString>& folderLabel) {
  if (!folderLabel) return projectName;
  return projectName + QStringLiteral(" · ") + *folderLabel;
}

CaptureToast captureSavedToast(const QString& destination, bool queued) {
  if (queued) return {QStringLiteral("Saved for later"), QStringLiteral("Waiting to sync · ") + destination};
  return {QStringLiteral("Importing 1 paper"), destination + QStringLiteral(" — summary in about a minute.")};
}

// Offline the credits are not looked at. Online a price of 1 takes the singular "credit.", and 0
// the plural.
QString captureProcessingNote(bool online, std::optional<qint64> credits, const QString& deviceWord) {
  if (!online) {
    return QStringLiteral("No connection. The paper is saved on this ") + deviceWord +
           QStringLiteral(" and imports when you are back online.");
  }
  const QString ready = QStringLiteral(" You’ll get a notification when the summary is ready.");
  if (!credits) return QStringLiteral("Processing uses credits.") + ready;
  return QStringLiteral("Processing uses about ") + QString::number(*credits) +
         (*credits == 1 ? QStringLiteral(" credit.") : QStringLiteral(" credits.")) + ready;
}

}  // namespace quorvel
