/*
 * Fetches a scope's bibliography export as bytes and hands it back as text, turning bytes that
 * fail a strict UTF-8 check into an ApiException.
 */
#include "features/library/library_references.h"

#include <QStringDecoder>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"

namespace quorvel {

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Assigning to a QString is what runs the conversion, so hasError() must be read after it; held
  // as auto, nothing would have been decoded yet.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QCoro::Task<QString> libraryReferencesText(QuorvelApi& api, QString projectId, CopyReferencesScope scope,
                                           QString style) {
  const std::optional<qint64> folder = scope.paperIds ? std::nullopt : scope.folderId;
  const QByteArray bytes = co_await api.library.exportBibliography(
      std::move(projectId), folder, scope.includeSubfolders, scope.paperIds, style);
  std::optional<QString> text = strictUtf8(bytes);
  if (!text) throw ApiException(QStringLiteral("The references were not readable text."));
  co_return std::move(*text);
}

}  // namespace quorvel
