#pragma once

// The requests of an annotation export and the calls that run them: a file,
// a text preview, or the export appended to a writing draft. Made anew for
// each export, by the reader for its paper and colour filter and by the
// library for its selected papers. Nothing is stored here: exports need a
// connection and fail with the request's ApiException.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"
#include "models/writing.h"

namespace quorvel {

class QuorvelApi;

class AnnotationExportController {
 public:
  AnnotationExportController(QuorvelApi& api, QString projectId,
                             std::optional<QString> colourFilter = std::nullopt,
                             std::optional<qint64> paperId = std::nullopt, QList<qint64> paperIds = {});

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const std::optional<qint64>& paperId() const { return _paperId; }
  [[nodiscard]] const QList<qint64>& paperIds() const { return _paperIds; }
  [[nodiscard]] const std::optional<QString>& colourFilter() const { return _colourFilter; }

  // {"project_id", "scope", "paper_id"?, "paper_ids"?, "folder_id"?,
  // "colour_keys"?, "format", "include"}; nothing is sent.
  [[nodiscard]] Json request(const QString& format, std::optional<qint64> folderId, const Json& include,
                             const QString& scope) const;
  QCoro::Task<Json> preview(Json request) const;
  QCoro::Task<QByteArray> file(Json request) const;
  // Previews the export as a draft and inserts its text at the end of the
  // writing; gives the number of marks appended. A failed preview inserts
  // nothing.
  QCoro::Task<qint64> appendToDraft(QString writingId, Json request) const;
  // The project's writings, the drafts an export can be appended to.
  QCoro::Task<QList<WritingSummary>> drafts() const;

 private:
  QuorvelApi* _api;
  QString _projectId;
  std::optional<QString> _colourFilter;
  std::optional<qint64> _paperId;
  QList<qint64> _paperIds;
};

}  // namespace quorvel
