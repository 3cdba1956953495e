/*
 * Turns calls on writings into service requests and builds models from the answers. Paths come
 * from apiPath and the small helpers below; Fields gathers the keys, where set writes a key in any
 * case and setWhenGiven leaves it out when the value is absent. Calls with a settled answer shape
 * resolve to a model, others hand back the Json as it came. The object keeps nothing between calls
 * but its client reference, so ids, versions and quoted credits must be passed in again by the
 * caller. At the end, apiCodeOf turns a caught failure into the service's error code.
 */
#include "data/api/writing_api.h"

#include <QFileInfo>

#include "data/api/ask_api.h"
#include "data/api/endpoint_support.h"
#include "models/ask.h"
#include "models/ask_scope.h"
#include "models/json_helpers.h"
#include "models/value_reading.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// A blank audience or goal clears it on the service.
std::optional<QString> trimmedOrNull(const QString& text) {
  // Blanks inside the text stay: "  PhD  students " becomes "PhD  students", while "   " becomes
  // absent.
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Writes all three keys in any case, so a caller that passes a context replaces the whole of it: a
// context with only a document type sends null for audience and goal. The returned reference is
// the caller's own Fields, changed in place.
Fields& setContext(Fields& fields, const WritingContext& context) {
  return fields.set("document_type", context.documentType)
      .set("audience", trimmedOrNull(context.audience))
      .set("goal", trimmedOrNull(context.goal));
}

QString writingPath(const QString& writingId) { return apiPath("/writings/", writingId); }

// Shared root of the calls on one file; those that need a sub-resource append a fixed suffix such
// as "/raw" or "/versions" to it.
QString filePath(const QString& writingId, const QString& fileId) {
  return apiPath("/writings/", writingId, "/files/", fileId);
}

// The file part keeps the generic binary type: the service decides from the
// name, and the client adds no type of its own.
void addUpload(MultipartForm& form, const QString& localPath, const QString& fileName) {
  form.addFile(QStringLiteral("file"), localPath, fileName);
}

}  // namespace

// ---- writings ------------------------------------------------------------------

QCoro::Task<QList<WritingSummary>> WritingApi::list(QString projectId) {
  co_return co_await endpoint::getValues<WritingSummary>(_client,
                                                         apiPath("/projects/", projectId, "/writings"));
}

QCoro::Task<WritingDetail> WritingApi::get(QString writingId) {
  co_return co_await endpoint::getValue<WritingDetail>(_client, writingPath(writingId));
}

QCoro::Task<WritingDetail> WritingApi::create(QString projectId, WritingContext context, WritingFormat format,
                                              bool linkLibrary, QString structure, QString title) {
  Fields body;
  body.set("title", title)
      .set("format", format.name())
      .set("structure", structure)
      .set("link_library", linkLibrary);
  // The returned reference can be ignored, since body itself is changed.
  setContext(body, context);
  co_return co_await endpoint::sendValue<WritingDetail>(
      _client, verb::post, apiPath("/projects/", projectId, "/writings"), std::move(body));
}

// A partial change: with only the title "Draft 2" given, the body holds that one key. With nothing
// given, the request is still sent, with no fields.
QCoro::Task<WritingDetail> WritingApi::update(QString writingId, std::optional<QString> title,
                                              std::optional<QString> mainFileId,
                                              std::optional<WritingContext> context) {
  Fields body;
  body.setWhenGiven("title", title).setWhenGiven("main_file_id", mainFileId);
  // The context goes as a unit. Without one none of its three keys is sent, because a null
  // audience or goal would clear the stored value; with one, callers must fill in the parts they
  // want to keep.
  if (context) setContext(body, *context);
  co_return co_await endpoint::sendValue<WritingDetail>(_client, verb::patch, writingPath(writingId),
                                                        std::move(body));
}

QCoro::Task<> WritingApi::deleteWriting(QString writingId) {
  co_await endpoint::sendOnly(_client, verb::del, writingPath(writingId));
}

// There is nothing to tell beyond the path, yet an empty JSON object is sent as the body. The
// other posts without arguments do the same, while the deletes pass no body.
QCoro::Task<WritingDetail> WritingApi::restore(QString writingId) {
  co_return co_await endpoint::sendValue<WritingDetail>(
      _client, verb::post, apiPath("/writings/", writingId, "/restore"), Json::object());
}

QCoro::Task<WritingDetail> WritingApi::duplicate(QString writingId) {
  co_return co_await endpoint::sendValue<WritingDetail>(
      _client, verb::post, apiPath("/writings/", writingId, "/duplicate"), Json::object());
}

// Either half can be saved alone: a call with just lastFileId leaves expanded_folders out of the
// body instead of sending null for it.
QCoro::Task<Json> WritingApi::saveState(QString writingId, std::optional<QString> lastFileId,
                                        std::optional<QStringList> expandedFolders) {
  co_return co_await endpoint::sendObject(_client, verb::put, apiPath("/writings/", writingId, "/state"),
                                          Fields()
                                              .setWhenGiven("last_file_id", lastFileId)
                                              .setWhenGiven("expanded_folders", expandedFolders)
                                              .json());
}

QCoro::Task<QByteArray> WritingApi::exportWriting(QString writingId, std::optional<QString> fileId,
                                                  QString format) {
  // The absent second argument and the method name are spelled out only to reach the fourth
  // parameter, which carries the fields. Without a fileId the file_id key is left out and the path
  // alone names what to export.
  co_return co_await _client.getBytes(apiPath("/writings/", writingId, "/export"), std::nullopt,
                                      QStringLiteral("GET"),
                                      Fields().set("format", format).setWhenGiven("file_id", fileId).json());
}

QCoro::Task<WritingOutline> WritingApi::outline(QString writingId) {
  co_return co_await endpoint::getValue<WritingOutline>(_client,
                                                        apiPath("/writings/", writingId, "/outline"));
}

// Goes through the project's discover path with the seed "draft", which is why it needs the
// project id in the path as well as the writing id among the fields.
QCoro::Task<QList<UncitedClaim>> WritingApi::uncitedClaims(QString projectId, QString writingId) {
  const Json answer =
      co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/discover"),
                                   Fields().set("seed", "draft").set("writing_id", writingId).json());
  // The claims sit under a key of the answer object, so the object is fetched first and the list
  // built from that key.
  co_return endpoint::buildEachUnder<UncitedClaim>(answer, "claims");
}

// The position is fixed to "end", so callers cannot choose where the text goes through this
// method.
QCoro::Task<Json> WritingApi::insert(QString writingId, QList<qint64> paperIds, QString text) {
  co_return co_await endpoint::sendObject(
      _client, verb::post, apiPath("/writings/", writingId, "/insert"),
      Fields().set("text", text).set("paper_ids", paperIds).set("position", "end").json());
}

QCoro::Task<QList<LibraryTag>> WritingApi::libraryTags(QString writingId) {
  co_return co_await endpoint::getValues<LibraryTag>(_client,
                                                     apiPath("/writings/", writingId, "/library-tags"));
}

// ---- files -------------------------------------------------------------------

QCoro::Task<WritingFileContent> WritingApi::file(QString writingId, QString fileId) {
  co_return co_await endpoint::getValue<WritingFileContent>(_client, filePath(writingId, fileId));
}

QCoro::Task<QByteArray> WritingApi::rawFile(QString writingId, QString fileId) {
  co_return co_await _client.getBytes(filePath(writingId, fileId) + QStringLiteral("/raw"));
}

// Creates an empty entry from a path and a kind; content is sent separately, through replaceFile
// or uploadFile.
QCoro::Task<WritingFileNode> WritingApi::createFile(QString writingId, QString path, WritingFileKind kind) {
  // Any kind other than folder is sent as "text".
  const char* kindName = kind == WritingFileKind::folder ? "folder" : "text";
  co_return co_await endpoint::sendValue<WritingFileNode>(
      _client, verb::post, apiPath("/writings/", writingId, "/files"),
      Fields().set("path", path).set("kind", kindName).json());
}

// The new path is the one field sent, so renaming within a folder and moving to another are the
// same request.
QCoro::Task<WritingFileNode> WritingApi::moveFile(QString writingId, QString fileId, QString newPath) {
  co_return co_await endpoint::sendValue<WritingFileNode>(_client, verb::patch, filePath(writingId, fileId),
                                                          Fields().set("path", newPath).json());
}

QCoro::Task<> WritingApi::deleteFile(QString writingId, QString fileId) {
  co_await endpoint::sendOnly(_client, verb::del, filePath(writingId, fileId));
}

// Sends the full content, not a difference, along with the version number the caller started from.
// Pass the version that the edited text was really based on, not simply the newest one known.
QCoro::Task<Json> WritingApi::replaceFile(QString writingId, QString fileId, QString content,
                                          qint64 baseVersion) {
  co_return co_await endpoint::sendObject(
      _client, verb::put, filePath(writingId, fileId),
      Fields().set("content", content).set("base_version", baseVersion).json());
}

QCoro::Task<WritingFileNode> WritingApi::uploadFile(QString writingId, QString localPath, QString folder,
                                                    std::optional<QString> name, bool replace) {
  MultipartForm form;
  // A given name wins as it stands, even if it is empty. Without one, "/tmp/refs.bib" is sent as
  // "refs.bib".
  addUpload(form, localPath, name.value_or(QFileInfo(localPath).fileName()));
  if (!folder.isEmpty()) form.addField(QStringLiteral("folder"), folder);
  // Form fields are text, so the flag goes as the word "true"; when it is false the field is left
  // out, not sent as "false".
  if (replace) form.addField(QStringLiteral("replace"), QStringLiteral("true"));
  Json answer = co_await endpoint::sendFormStrict(_client, apiPath("/writings/", writingId, "/files/upload"),
                                                  std::move(form));
  // The form helper returns plain Json, unlike sendValue, so the model is built here as a second
  // step.
  co_return endpoint::build<WritingFileNode>(std::move(answer));
}

// Works like uploadFile but posts to the import path, with neither a name of the caller's choice
// nor a replace flag.
QCoro::Task<WritingZipImport> WritingApi::importZip(QString writingId, QString zipPath, QString folder) {
  MultipartForm form;
  addUpload(form, zipPath, QFileInfo(zipPath).fileName());
  if (!folder.isEmpty()) form.addField(QStringLiteral("folder"), folder);
  Json answer = co_await endpoint::sendFormStrict(_client, apiPath("/writings/", writingId, "/files/import"),
                                                  std::move(form));
  co_return endpoint::build<WritingZipImport>(std::move(answer));
}

// ---- compiles ------------------------------------------------------------------

QCoro::Task<CompileStatus> WritingApi::compile(QString writingId) {
  co_return co_await endpoint::sendValue<CompileStatus>(
      _client, verb::post, apiPath("/writings/", writingId, "/compile"), Json::object());
}

QCoro::Task<std::optional<CompileStatus>> WritingApi::latestCompile(QString writingId) {
  // Uses the client directly instead of getValue, because an answer without an object is a normal
  // outcome here and must become an absent value.
  std::optional<Json> answer = co_await _client.getData(apiPath("/writings/", writingId, "/compiles/latest"));
  // The presence test has to come first, since reading an empty optional is undefined. A JSON null
  // or a list also ends here as absent.
  if (!answer || !answer->is_object()) co_return std::nullopt;
  co_return endpoint::build<CompileStatus>(std::move(*answer));
}

// Needs the id of a particular compile; the path has no "latest" form here, so callers take the id
// from a compile status first.
QCoro::Task<QByteArray> WritingApi::compilePdf(QString writingId, QString compileId) {
  co_return co_await _client.getBytes(apiPath("/writings/", writingId, "/compiles/", compileId, "/pdf"));
}

// ---- versions and checkpoints ----------------------------------------------------

QCoro::Task<QList<FileVersion>> WritingApi::versions(QString writingId, QString fileId) {
  co_return co_await endpoint::getValues<FileVersion>(
      _client, filePath(writingId, fileId) + QStringLiteral("/versions"));
}

// Asks for versions on the writing itself, without a file id, whereas versions asks under one
// file.
QCoro::Task<QList<FileVersion>> WritingApi::deletedVersions(QString writingId) {
  co_return co_await endpoint::getValues<FileVersion>(_client, apiPath("/writings/", writingId, "/versions"));
}

QCoro::Task<QString> WritingApi::versionContent(QString writingId, QString versionId) {
  const Json answer =
      co_await endpoint::getObject(_client, apiPath("/writings/", writingId, "/versions/", versionId));
  const auto content = answer.find("content");
  // A missing content key gives an empty string, not a failure, so an empty result does not prove
  // that the stored version was empty.
  co_return content == answer.end() ? QString() : textOr(*content);
}

// Posts to the same path that versions reads, with the name as the one field.
QCoro::Task<FileVersion> WritingApi::nameVersion(QString writingId, QString fileId, QString name) {
  co_return co_await endpoint::sendValue<FileVersion>(
      _client, verb::post, filePath(writingId, fileId) + QStringLiteral("/versions"),
      Fields().set("name", name).json());
}

// The version is addressed under the writing, so no file id is needed. Without a path the key is
// left out and the choice of place is left to the service.
QCoro::Task<std::optional<QString>> WritingApi::restoreVersion(QString writingId, QString versionId,
                                                               std::optional<QString> path) {
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/writings/", writingId, "/versions/", versionId, "/restore"),
      Fields().setWhenGiven("path", path).json());
  const auto id = answer.find("id");
  // The iterator may be read only after the comparison with end(). An answer without an id still
  // counts as a completed request; the caller just gets no file id to open.
  co_return id == answer.end() ? std::nullopt : textOf(*id);
}

QCoro::Task<QList<WritingCheckpoint>> WritingApi::checkpoints(QString writingId) {
  co_return co_await endpoint::getValues<WritingCheckpoint>(_client,
                                                            apiPath("/writings/", writingId, "/checkpoints"));
}

QCoro::Task<WritingCheckpoint> WritingApi::createCheckpoint(QString writingId, QString name) {
  co_return co_await endpoint::sendValue<WritingCheckpoint>(_client, verb::post,
                                                            apiPath("/writings/", writingId, "/checkpoints"),
                                                            Fields().set("name", name).json());
}

// Hands back the service's object unread, unlike createCheckpoint, which builds a
// WritingCheckpoint.
QCoro::Task<Json> WritingApi::restoreCheckpoint(QString writingId, QString checkpointId) {
  co_return co_await endpoint::sendObject(
      _client, verb::post, apiPath("/writings/", writingId, "/checkpoints/", checkpointId, "/restore"),
      Json::object());
}

// ---- live co-editing transport ------------------------------------------------------

QCoro::Task<CollaborationState> WritingApi::collaboration(QString writingId, QString fileId,
                                                          std::optional<qint64> after,
                                                          std::optional<QString> epoch) {
  Fields query;
  // The epoch decides for both keys: after 5 without an epoch gives an empty query, while an epoch
  // without after sends the epoch alone.
  if (epoch) query.setWhenGiven("after", after).set("epoch", *epoch);
  co_return co_await endpoint::getValue<CollaborationState>(
      _client, filePath(writingId, fileId) + QStringLiteral("/collaboration"), std::move(query).json());
}

// The body is passed on exactly as the caller built it, so its keys and their meaning are the
// caller's responsibility.
QCoro::Task<CollaborationResult> WritingApi::postCollaboration(QString writingId, QString fileId, Json body) {
  co_return co_await endpoint::sendValue<CollaborationResult>(
      _client, verb::post, filePath(writingId, fileId) + QStringLiteral("/collaboration"), std::move(body));
}

// ---- citations --------------------------------------------------------------------

QCoro::Task<CiteResult> WritingApi::cite(QString writingId, QList<qint64> paperIds,
                                         std::optional<QString> text, std::optional<QString> style) {
  co_return co_await endpoint::sendValue<CiteResult>(
      _client, verb::post, apiPath("/writings/", writingId, "/cite"),
      Fields().set("paper_ids", paperIds).setWhenGiven("text", text).setWhenGiven("style", style).json());
}

QCoro::Task<QList<CiteCandidate>> WritingApi::citeSearch(QString writingId, std::optional<QString> query,
                                                         QList<qint64> paperIds, qint64 limit) {
  Fields fields;
  // The trimmed copy serves only for the test. Presence is checked before the optional is read, so
  // an absent query is skipped without touching it.
  if (query && !query->trimmed().isEmpty()) fields.set("q", *query);
  if (!paperIds.isEmpty()) fields.set("paper_ids", paperIds);
  // The limit is sent in any case: a call with all defaults carries just a limit of 12, the
  // default set in the header.
  fields.set("limit", limit);
  co_return co_await endpoint::getValues<CiteCandidate>(
      _client, apiPath("/writings/", writingId, "/cite-search"), std::move(fields).json());
}

// ---- assistant ----------------------------------------------------------------------

QCoro::Task<AssistantQuote> WritingApi::assistantQuote(QString writingId) {
  co_return co_await endpoint::getValue<AssistantQuote>(_client,
                                                        apiPath("/writings/", writingId, "/assistant/quote"));
}

QCoro::Task<QList<WritingSuggestion>> WritingApi::suggestions(QString writingId, QString fileId) {
  // Fetched through the client directly because the answer may come in more than one shape, sorted
  // out below.
  std::optional<Json> answer = co_await _client.getData(apiPath("/writings/", writingId, "/suggestions"),
                                                        Fields().set("file_id", fileId).json());
  QList<Json> items;
  // Accepts a bare list or an object with the list under "items". An absent answer, or one of
  // another shape, falls through both branches and yields an empty list instead of a failure.
  if (answer && answer->is_array()) {
    for (const Json& element : *answer) {
      // Elements that are not objects are skipped, so a list of two objects and a number gives two
      // suggestions.
      if (element.is_object()) items.append(element);
    }
  } else if (answer && answer->is_object()) {
    items = endpoint::objectsUnder(*answer, "items");
  }
  co_return endpoint::buildEach<WritingSuggestion>(std::move(items));
}

// The content comes from the caller, so the request can cover text that has not been saved. The
// two optional values are left out when absent.
QCoro::Task<SuggestPass> WritingApi::suggest(QString writingId, std::optional<QString> beforeCursor,
                                             QString content, QString fileId, qint64 line,
                                             std::optional<qint64> quotedCredits) {
  Fields body;
  body.set("file_id", fileId)
      .set("line", line)
      .set("content", content)
      .setWhenGiven("before_cursor", beforeCursor)
      .setWhenGiven("quoted_credits", quotedCredits);
  co_return co_await endpoint::sendValue<SuggestPass>(
      _client, verb::post, apiPath("/writings/", writingId, "/suggest"), std::move(body).json(), nullptr,
      endpoint::writtenWhileAsked());
}

// Takes the same request options as suggest and draft. The credits are optional here, and without
// them no quoted_credits key is sent.
QCoro::Task<RewriteResult> WritingApi::rewrite(QString writingId, std::optional<qint64> quotedCredits,
                                               QString suggestionId, QString text) {
  Fields body;
  body.set("text", text).set("suggestion_id", suggestionId).setWhenGiven("quoted_credits", quotedCredits);
  co_return co_await endpoint::sendValue<RewriteResult>(
      _client, verb::post, apiPath("/writings/", writingId, "/rewrite"), std::move(body).json(), nullptr,
      endpoint::writtenWhileAsked());
}

// Addressed by the suggestion id alone, outside the writing's path; applySuggestion works the same
// way.
QCoro::Task<Json> WritingApi::dismissSuggestion(QString suggestionId) {
  co_return co_await endpoint::sendObject(
      _client, verb::post, apiPath("/writing-suggestions/", suggestionId, "/dismiss"), Json::object());
}

QCoro::Task<ApplyResult> WritingApi::applySuggestion(QString suggestionId, std::optional<QString> choice) {
  co_return co_await endpoint::sendValue<ApplyResult>(
      _client, verb::post, apiPath("/writing-suggestions/", suggestionId, "/apply"),
      Fields().set("choice", choice).json());
}

// Sends the request without credits. Passing the same DraftRequest on to draft, with the credits
// the user agreed to, keeps the estimate and the order about the same thing.
QCoro::Task<DraftEstimate> WritingApi::estimateDraft(QString writingId, DraftRequest request) {
  co_return co_await endpoint::sendValue<DraftEstimate>(
      _client, verb::post, apiPath("/writings/", writingId, "/drafts/estimate"), request.toJson());
}

// The credits are required here, unlike in suggest and rewrite, and are merged into the body by
// toJson.
QCoro::Task<WritingDraft> WritingApi::draft(QString writingId, DraftRequest request, qint64 quotedCredits) {
  co_return co_await endpoint::sendValue<WritingDraft>(
      _client, verb::post, apiPath("/writings/", writingId, "/drafts"), request.toJson(quotedCredits),
      nullptr, endpoint::writtenWhileAsked());
}

// ---- Ask inside a writing ---------------------------------------------------------------

QCoro::Task<std::optional<Conversation>> WritingApi::openAsk(QString writingId) {
  std::optional<Json> answer = co_await _client.getData(apiPath("/writings/", writingId, "/ask"));
  // Only an absent value means no conversation. Other shapes go on to jsonMap and fromJson,
  // whereas latestCompile drops anything that is not an object.
  if (!answer) co_return std::nullopt;
  co_return Conversation::fromJson(jsonMap(*answer));
}

// Starts an answer and returns the service's object unread. Its id then serves answer, stopAnswer
// and answerEventsPath, none of which need the writing id.
QCoro::Task<Json> WritingApi::ask(QString writingId, std::optional<QString> context, QString question,
                                  std::optional<qint64> quotedCredits, AskScope scope) {
  Fields body;
  body.set("question", question)
      .set("scope", scope.toJson())
      .setWhenGiven("context", context)
      .setWhenGiven("quoted_credits", quotedCredits);
  co_return co_await endpoint::sendObject(_client, verb::post, apiPath("/writings/", writingId, "/ask"),
                                          std::move(body).json());
}

QCoro::Task<Json> WritingApi::answer(QString answerId) {
  co_return co_await endpoint::getObject(_client, apiPath("/ask/answers/", answerId));
}

QCoro::Task<Json> WritingApi::stopAnswer(QString answerId) {
  co_return co_await endpoint::sendObject(_client, verb::post, apiPath("/ask/answers/", answerId, "/stop"),
                                          Json::object());
}

// Delegates to AskApi so that both share one definition of the path.
QString WritingApi::answerEventsPath(const QString& answerId) { return AskApi::answerEventsPath(answerId); }

// ---- error codes ----------------------------------------------------------------------

namespace {

// Walks from "error" to "code" and gives up with an absent value at the first step that is missing
// or of the wrong kind. {"error":{"code":"busy"}} gives "busy", the number 409 as code gives
// "409", and a body that is a list or has a null code gives nothing.
std::optional<QString> codeIn(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto error = body.find("error");
  if (error == body.end() || !error->is_object()) return std::nullopt;
  const auto code = error->find("code");
  if (code == error->end() || code->is_null()) return std::nullopt;
  if (code->is_string()) return QString::fromStdString(code->get<std::string>());
  if (code->is_number_integer()) return QString::number(code->get<std::int64_t>());
  if (code->is_number_unsigned()) return QString::number(code->get<std::uint64_t>());
  // What is left, such as a boolean or a nested object, is returned as JSON text instead of being
  // dropped.
  return jsonString(*code);
}

// Bodies that are not JSON are turned away before json() is called, so an answer in plain text
// simply has no code.
std::optional<QString> codeIn(const ResponseBody& body) {
  if (!body.isJson()) return std::nullopt;
  return codeIn(body.json());
}

}  // namespace

// Opens the stored exception by throwing it again and catching it by type, the standard way to
// look inside an exception_ptr. The code is returned by value, so it stays valid after the
// exception is gone.
std::optional<QString> apiCodeOf(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so this test must stay ahead of the try block.
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& exception) {
    return codeIn(exception.body());
  } catch (const RequestFailure& failure) {
    // A wrapped ApiException takes precedence over the failure's own response: if it has no code,
    // the result is absent and the response is not consulted.
    if (const ApiException* inner = failure.apiException()) return codeIn(inner->body());
    if (failure.response()) return codeIn(failure.response()->body);
    return std::nullopt;
  } catch (...) {
    // Failures of other types are swallowed here on purpose of the contract: the caller asked for
    // a code, and such a failure has none.
    return std::nullopt;
  }
}

}  // namespace quorvel
