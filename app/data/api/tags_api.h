/*
 * Declares asynchronous calls that change the tags of one paper or a project's tags themselves.
 * The paper calls resolve to a Paper; the edits of a tag take a base version and, except for
 * deleteTag, resolve to a PaperTag.
 */
#pragma once

// Tags on papers, the service's tag suggestions, and a project's tags.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class Paper;
class PaperTag;

class TagsApi {
 public:
  explicit TagsApi(ApiClient& client) : _client(client) {}

  QCoro::Task<Paper> addToPaper(qint64 paperId, QString name);
  QCoro::Task<Paper> removeFromPaper(qint64 paperId, qint64 tagId);
  QCoro::Task<Paper> acceptSuggestion(qint64 paperId, qint64 suggestionId);
  QCoro::Task<Paper> rejectSuggestion(qint64 paperId, qint64 suggestionId);
  QCoro::Task<PaperTag> rename(qint64 tagId, QString name, qint64 baseVersion);
  QCoro::Task<PaperTag> setColor(qint64 tagId, QString color, qint64 baseVersion);
  QCoro::Task<PaperTag> merge(qint64 tagId, qint64 targetTagId, qint64 baseVersion);
  QCoro::Task<> deleteTag(qint64 tagId, qint64 baseVersion);

 private:
  // Held by reference, so the client must outlive this object.
  ApiClient& _client;
};

}  // namespace quorvel
