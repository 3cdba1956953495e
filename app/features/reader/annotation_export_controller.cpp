/*
 * Builds the JSON for an annotation export and passes it to the service as a preview, a file or
 * text for a writing. Callers build the body with request() and hand it to one of the sending
 * methods, so the scope and filters are settled before anything is sent.
 */
#include "features/reader/annotation_export_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

AnnotationExportController::AnnotationExportController(QuorvelApi& api, QString projectId,
                                                       std::optional<QString> colourFilter,
                                                       std::optional<qint64> paperId, QList<qint64> paperIds)
    : _api(&api),
      _projectId(std::move(projectId)),
      _colourFilter(std::move(colourFilter)),
      _paperId(paperId),
      _paperIds(std::move(paperIds)) {}

// The scope decides which ids go along: a paper or folder id is added only if its scope is chosen
// and the id is known, while a selection sends its list even when empty.
Json AnnotationExportController::request(const QString& format, std::optional<qint64> folderId,
                                         const Json& include, const QString& scope) const {
  Json out = Json::object();
  out["project_id"] = _projectId.toStdString();
  out["scope"] = scope.toStdString();
  if (scope == u"paper" && _paperId) out["paper_id"] = *_paperId;
  if (scope == u"selection") {
    Json ids = Json::array();
    for (const qint64 id : _paperIds) ids.push_back(id);
    out["paper_ids"] = std::move(ids);
  }
  if (scope == u"folder" && folderId) out["folder_id"] = *folderId;
  if (_colourFilter) out["colour_keys"] = Json::array({_colourFilter->toStdString()});
  out["format"] = format.toStdString();
  out["include"] = include;
  return out;
}

QCoro::Task<Json> AnnotationExportController::preview(Json request) const {
  co_return co_await _api->annotations.exportPreview(std::move(request));
}

QCoro::Task<QByteArray> AnnotationExportController::file(Json request) const {
  co_return co_await _api->annotations.exportFile(std::move(request));
}

QCoro::Task<QList<WritingSummary>> AnnotationExportController::drafts() const {
  // Not a coroutine: the request runs on without this controller.
  return _api->writing.list(_projectId);
}

QCoro::Task<qint64> AnnotationExportController::appendToDraft(QString writingId, Json request) const {
  // Copies first: the controller may be a temporary of the caller.
  QuorvelApi& api = *_api;
  const std::optional<qint64> ownPaper = _paperId;
  // Overrides whatever format the caller's request held.
  request["format"] = "draft";
  const Json answer = co_await api.annotations.exportPreview(std::move(request));
  const AnnotationExportPreviewWire preview(shareJson(answer));
  const QString text = preview.text().value_or(QString());
  QList<qint64> ids;
  // The ids named by the preview come first. A list that is present but unreadable is an error,
  // while a null or absent one falls back to the controller's own paper, or to no ids.
  if (const auto listed = preview.paperIds()) {
    ids = *listed;
  } else if (const auto given = preview.json().find("paper_ids");
             given != preview.json().end() && !given->is_null()) {
    // Thrown before the insert, so the writing stays unchanged.
    throw ApiException(
        QStringLiteral("The export preview named its papers in a form this version cannot read."));
  } else if (ownPaper) {
    ids = {*ownPaper};
  }
  co_await api.writing.insert(writingId, ids, text);
  co_return preview.marks().value_or(0);
}

}  // namespace quorvel
