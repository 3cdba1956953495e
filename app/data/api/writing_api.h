#pragma once

// The endpoint group of writings: the writings of a project and their details,
// file trees and files, uploads, compiles, versions and checkpoints, citations,
// the writing assistant, the Ask conversation inside a writing and the
// transport of live co-editing. Holds only the shared client; calls may
// overlap freely.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

#include "models/json.h"
#include "models/writing.h"

namespace quorvel {

class ApiClient;
class AskScope;
class ApplyResult;
class AssistantQuote;
class CiteCandidate;
class CiteResult;
class CollaborationResult;
class CollaborationState;
class CompileStatus;
class Conversation;
class DraftEstimate;
class FileVersion;
class LibraryTag;
class RewriteResult;
class SuggestPass;
class UncitedClaim;
class WritingCheckpoint;
class WritingDraft;
class WritingOutline;
class WritingSuggestion;
struct DraftRequest;

class WritingApi {
 public:
  explicit WritingApi(ApiClient& client) : _client(client) {}

  // ---- writings
  QCoro::Task<QList<WritingSummary>> list(QString projectId);
  QCoro::Task<WritingDetail> get(QString writingId);
  // Sends every key, an audience or goal left blank as null.
  QCoro::Task<WritingDetail> create(QString projectId, WritingContext context, WritingFormat format,
                                    bool linkLibrary, QString structure, QString title);
  QCoro::Task<WritingDetail> update(QString writingId, std::optional<QString> title = std::nullopt,
                                    std::optional<QString> mainFileId = std::nullopt,
                                    std::optional<WritingContext> context = std::nullopt);
  QCoro::Task<> deleteWriting(QString writingId);
  QCoro::Task<WritingDetail> restore(QString writingId);
  QCoro::Task<WritingDetail> duplicate(QString writingId);
  QCoro::Task<Json> saveState(QString writingId, std::optional<QString> lastFileId = std::nullopt,
                              std::optional<QStringList> expandedFolders = std::nullopt);
  QCoro::Task<QByteArray> exportWriting(QString writingId, std::optional<QString> fileId, QString format);
  QCoro::Task<WritingOutline> outline(QString writingId);
  QCoro::Task<QList<UncitedClaim>> uncitedClaims(QString projectId, QString writingId);
  // The answer's "cited" list tells which papers were cited.
  QCoro::Task<Json> insert(QString writingId, QList<qint64> paperIds, QString text);
  QCoro::Task<QList<LibraryTag>> libraryTags(QString writingId);

  // ---- files
  QCoro::Task<WritingFileContent> file(QString writingId, QString fileId);
  QCoro::Task<QByteArray> rawFile(QString writingId, QString fileId);
  QCoro::Task<WritingFileNode> createFile(QString writingId, QString path, WritingFileKind kind);
  QCoro::Task<WritingFileNode> moveFile(QString writingId, QString fileId, QString newPath);
  QCoro::Task<> deleteFile(QString writingId, QString fileId);
  QCoro::Task<Json> replaceFile(QString writingId, QString fileId, QString content, qint64 baseVersion);
  // The file goes under `name`, or the last component of its path; an empty
  // folder is not sent.
  QCoro::Task<WritingFileNode> uploadFile(QString writingId, QString localPath, QString folder,
                                          std::optional<QString> name = std::nullopt, bool replace = false);
  QCoro::Task<WritingZipImport> importZip(QString writingId, QString zipPath, QString folder);

  // ---- compiles
  QCoro::Task<CompileStatus> compile(QString writingId);
  // Absent when the service has no compile to show (no object in the answer).
  QCoro::Task<std::optional<CompileStatus>> latestCompile(QString writingId);
  QCoro::Task<QByteArray> compilePdf(QString writingId, QString compileId);

  // ---- versions and checkpoints
  QCoro::Task<QList<FileVersion>> versions(QString writingId, QString fileId);
  QCoro::Task<QList<FileVersion>> deletedVersions(QString writingId);
  QCoro::Task<QString> versionContent(QString writingId, QString versionId);
  QCoro::Task<FileVersion> nameVersion(QString writingId, QString fileId, QString name);
  // The id of the restored file, when the service names one.
  QCoro::Task<std::optional<QString>> restoreVersion(QString writingId, QString versionId,
                                                     std::optional<QString> path = std::nullopt);
  QCoro::Task<QList<WritingCheckpoint>> checkpoints(QString writingId);
  QCoro::Task<WritingCheckpoint> createCheckpoint(QString writingId, QString name);
  QCoro::Task<Json> restoreCheckpoint(QString writingId, QString checkpointId);

  // ---- live co-editing transport
  // "after" means nothing without an epoch, so neither is sent without one.
  QCoro::Task<CollaborationState> collaboration(QString writingId, QString fileId,
                                                std::optional<qint64> after = std::nullopt,
                                                std::optional<QString> epoch = std::nullopt);
  QCoro::Task<CollaborationResult> postCollaboration(QString writingId, QString fileId, Json body);

  // ---- citations
  QCoro::Task<CiteResult> cite(QString writingId, QList<qint64> paperIds,
                               std::optional<QString> text = std::nullopt,
                               std::optional<QString> style = std::nullopt);
  // A query that is only blanks is not sent; any other is sent as typed.
  QCoro::Task<QList<CiteCandidate>> citeSearch(QString writingId, std::optional<QString> query = std::nullopt,
                                               QList<qint64> paperIds = {}, qint64 limit = 12);

  // ---- assistant
  QCoro::Task<AssistantQuote> assistantQuote(QString writingId);
  QCoro::Task<QList<WritingSuggestion>> suggestions(QString writingId, QString fileId);
  QCoro::Task<SuggestPass> suggest(QString writingId, std::optional<QString> beforeCursor, QString content,
                                   QString fileId, qint64 line,
                                   std::optional<qint64> quotedCredits = std::nullopt);
  QCoro::Task<RewriteResult> rewrite(QString writingId, std::optional<qint64> quotedCredits,
                                     QString suggestionId, QString text);
  QCoro::Task<Json> dismissSuggestion(QString suggestionId);
  QCoro::Task<ApplyResult> applySuggestion(QString suggestionId,
                                           std::optional<QString> choice = std::nullopt);
  QCoro::Task<DraftEstimate> estimateDraft(QString writingId, DraftRequest request);
  QCoro::Task<WritingDraft> draft(QString writingId, DraftRequest request, qint64 quotedCredits);

  // ---- Ask inside a writing
  // Absent when the writing has no conversation yet (no JSON value).
  QCoro::Task<std::optional<Conversation>> openAsk(QString writingId);
  // The answer's "answer_id" names the answer to follow.
  QCoro::Task<Json> ask(QString writingId, std::optional<QString> context, QString question,
                        std::optional<qint64> quotedCredits, AskScope scope);
  QCoro::Task<Json> answer(QString answerId);
  QCoro::Task<Json> stopAnswer(QString answerId);
  // The path of an answer's event stream, for the event-stream client.
  [[nodiscard]] static QString answerEventsPath(const QString& answerId);

 private:
  ApiClient& _client;
};

// The service's error code of a failure ("error"."code" of the response body),
// as text; absent when there is none or the failure is not a service failure.
std::optional<QString> apiCodeOf(const std::exception_ptr& error);

}  // namespace quorvel
