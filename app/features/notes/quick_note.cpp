/*
 * Turns quick notes into POST writes for the app's send queue and answers the queued write's id.
 * Two forms of the request exist: queueQuickNote sends a derived title and the text as given,
 * while saveQuickNote trims the text, stops on a blank one and sends quickNoteBody with a null
 * title. The paper's title is a separate lookup that neither of them waits for.
 */
#include "features/notes/quick_note.h"

#include "data/api/quorvel_api.h"
#include "data/api_paths.h"
#include "data/async/owner_guard.h"
#include "features/notes/note_title.h"
#include "models/paper.h"
#include "models/project_note.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

QCoro::Task<std::optional<QString>> quickNotePaperTitle(QuorvelApi& api, qint64 paperId) {
  // capture() turns a thrown failure into an outcome, so it can be logged here and not reach the
  // caller.
  Outcome<Paper> paper = co_await capture(api.library.paper(paperId));
  if (!paper.ok()) {
    logControllerError(paper.error());
    co_return std::nullopt;
  }
  co_return paper.value().title();
}

QCoro::Task<QString> queueQuickNote(AppController& app, QString projectId, QString text,
                                    std::optional<qint64> paperId) {
  const QString title = deriveNoteTitle(text);
  Json body = Json::object();
  body["title"] = title.toStdString();
  body["body_md"] = text.toStdString();
  // Without a paper the key is left out here, whereas quickNoteBody sends it as null.
  if (paperId) body["file_id"] = *paperId;
  co_return co_await app.queueApiWrite(
      QStringLiteral("Note · ") + title, QStringLiteral("POST"),
      QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/notes"), projectId, body);
}

Json quickNoteBody(const QString& trimmedText, std::optional<qint64> paperId) {
  Json body = Json::object();
  body["title"] = nullptr;
  body["body_md"] = trimmedText.toStdString();
  if (paperId)
    body["file_id"] = *paperId;
  else
    body["file_id"] = nullptr;
  body["visibility"] = "private";
  body["is_pinned"] = false;
  body["citations"] = Json::array();
  body["tags"] = Json::array();
  return body;
}

QCoro::Task<std::optional<QString>> saveQuickNote(AppController& app, QString projectId, QString text,
                                                  std::optional<qint64> paperId) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  // The derived title serves the queue's label alone, as the body leaves the title null. The
  // paper's id goes in twice: inside the body for the service, and as an argument that the queued
  // write keeps as its own paperId.
  const QString id = co_await app.queueApiWrite(
      QStringLiteral("Note · ") + titleFromBody(trimmed), QStringLiteral("POST"),
      QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/notes"), projectId,
      quickNoteBody(trimmed, paperId), std::nullopt, paperId);
  co_return id;
}

}  // namespace quorvel
