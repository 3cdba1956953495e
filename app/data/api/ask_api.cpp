/*
 * Maps each Ask operation onto one request through the shared client, building the body or query
 * before the call suspends. The endpoint helpers decode answers that have a value type; posted
 * questions, regenerated answers and saved notes are checked here, and a malformed one fails with
 * JsonTypeError. To follow an answer, ask or regenerate gives its id, which answerEventsPath turns
 * into a stream path and answer uses to fetch it.
 */
#include "data/api/ask_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"
#include "models/json_helpers.h"
#include "models/wire/ask_wire.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// A member that must be text for the answer to mean anything.
QString requiredTextAt(const Json& answer, const char* key) {
  const auto it = answer.find(key);
  // A number is refused rather than converted, so {"answer_id": 9} throws instead of giving "9".
  if (it == answer.end() || !it->is_string()) {
    throw JsonTypeError(std::string("The service answered without a text \"") + key + "\".");
  }
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// ---- ConversationPage -----------------------------------------------------------

ConversationPage ConversationPage::fromJson(JsonPtr json) {
  const ConversationPageWire wire(std::move(json));
  ConversationPage page;
  // A missing "data" counts as an empty list, so {} reads as a page without threads.
  for (const ConversationSummaryWire& element : wire.data().value_or(QList<ConversationSummaryWire>())) {
    try {
      page.threads.append(ConversationSummary::fromJson(element.shared()));
    } catch (const JsonTypeError&) {
      // Left out: one broken thread must not hide the others.
    }
  }
  // This is the service's own count, so it can differ from threads.size(), both because of paging
  // and because of elements dropped above.
  page.total = wire.total().value_or(0);
  return page;
}

// ---- AskApi -----------------------------------------------------------------------

QCoro::Task<ConversationPage> AskApi::threads(QString projectId, std::optional<QString> query,
                                              std::optional<QString> view, qint64 page) {
  Fields fields;
  // An absent view or query does not appear in the URL. The members go out in the order they are
  // set here.
  fields.set("view", view).set("query", query).set("page", page).set("page_size", 200);
  co_return co_await endpoint::getValue<ConversationPage>(
      _client, apiPath("/projects/", projectId, "/ask/conversations"), std::move(fields).json());
}

QCoro::Task<Conversation> AskApi::thread(QString threadId) {
  co_return co_await endpoint::getValue<Conversation>(_client, apiPath("/ask/conversations/", threadId));
}

QCoro::Task<Conversation> AskApi::createThread(QString projectId, AskScope scope) {
  // The project id travels twice, in the body and in the path.
  Json body = Fields().set("project_id", projectId).set("scope", scope.toJson()).json();
  co_return co_await endpoint::sendValue<Conversation>(
      _client, verb::post, apiPath("/projects/", projectId, "/ask/conversations"), std::move(body));
}

QCoro::Task<Conversation> AskApi::updateThread(QString threadId, std::optional<bool> archived,
                                               std::optional<bool> pinned, std::optional<QString> title) {
  // Only the given members are sent, so pinning alone gives {"pinned":true} and a call without
  // changes gives {}. The parameters come in another order than the body, archived before pinned,
  // and swapping these two flags at a call still compiles.
  Json body = Fields()
                  .setWhenGiven("title", title)
                  .setWhenGiven("pinned", pinned)
                  .setWhenGiven("archived", archived)
                  .json();
  co_return co_await endpoint::sendValue<Conversation>(
      _client, verb::patch, apiPath("/ask/conversations/", threadId), std::move(body));
}

QCoro::Task<> AskApi::deleteThread(QString threadId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/ask/conversations/", threadId));
}

QCoro::Task<Conversation> AskApi::restoreThread(QString threadId) {
  // The empty object makes the POST carry {} as its body.
  co_return co_await endpoint::sendValue<Conversation>(
      _client, verb::post, apiPath("/ask/conversations/", threadId, "/restore"), Json::object());
}

QCoro::Task<Conversation> AskApi::duplicateThread(QString threadId) {
  co_return co_await endpoint::sendValue<Conversation>(
      _client, verb::post, apiPath("/ask/conversations/", threadId, "/duplicate"), Json::object());
}

QCoro::Task<QByteArray> AskApi::exportThread(QString threadId) {
  co_return co_await _client.getBytes(apiPath("/ask/conversations/", threadId, "/export"));
}

QCoro::Task<QStringList> AskApi::saveAsNotes(QString threadId, std::optional<QStringList> answerIds) {
  Json body = Fields().setWhenGiven("answer_ids", answerIds).json();
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/ask/conversations/", threadId, "/notes"), std::move(body));
  QStringList ids;
  const auto notes = answer.find("notes");
  // Neither case is an error: the answer simply names no notes.
  if (notes == answer.end() || notes->is_null()) co_return ids;
  if (!notes->is_array()) throw JsonTypeError("The service sent \"notes\" that is not a list.");
  for (const Json& note : *notes) {
    // One element of the wrong type fails the whole call, and the ids gathered so far are lost
    // with it.
    if (!note.is_object()) throw JsonTypeError("The service sent a note that is not an object.");
    const auto id = note.find("id");
    // A note without an id is skipped, so the result can be shorter than the list and positions do
    // not match. Notes with the ids 5, none and "n2" give "5" and "n2".
    if (id == note.end()) continue;
    if (auto text = jsonString(*id)) ids.append(*text);
  }
  co_return ids;
}

QCoro::Task<Conversation> AskApi::setThreadScope(QString threadId, AskScope scope) {
  // The whole scope is sent, with a null folder and an empty file list written out, unlike the
  // query that previewQuery builds.
  Json body = Fields().set("scope", scope.toJson()).json();
  co_return co_await endpoint::sendValue<Conversation>(
      _client, verb::put, apiPath("/ask/conversations/", threadId, "/scope"), std::move(body));
}

QCoro::Task<ScopeOptions> AskApi::scopeOptions(QString projectId) {
  co_return co_await endpoint::getValue<ScopeOptions>(_client,
                                                      apiPath("/projects/", projectId, "/ask/scopes"));
}

// A folder scope on folder 4 gives kind, folder_id and include_subfolders. A papers scope on files
// 3 and 7 gives kind, include_subfolders and file_ids "3,7", whose comma is percent-encoded in the
// URL.
Json AskApi::previewQuery(const AskScope& scope) {
  Fields query;
  query.set("kind", scope.kind())
      .set("folder_id", scope.folderId())
      .set("include_subfolders", scope.includeSubfolders());
  if (!scope.fileIds().isEmpty()) {
    QStringList ids;
    for (qint64 id : scope.fileIds()) ids.append(QString::number(id));
    query.set("file_ids", ids.join(QLatin1Char(',')));
  }
  return std::move(query).json();
}

QCoro::Task<ScopeSummary> AskApi::previewScope(QString projectId, AskScope scope) {
  co_return co_await endpoint::getValue<ScopeSummary>(_client, apiPath("/projects/", projectId, "/ask/scope"),
                                                      previewQuery(scope));
}

QCoro::Task<AskQuote> AskApi::quote(QString projectId) {
  co_return co_await endpoint::getValue<AskQuote>(_client, apiPath("/projects/", projectId, "/ask/quote"));
}

QCoro::Task<PostedQuestion> AskApi::ask(QString threadId, QString question,
                                        std::optional<qint64> quotedCredits) {
  // Without a quote the body holds the question alone.
  Json body = Fields().set("question", question).setWhenGiven("quoted_credits", quotedCredits).json();
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/ask/conversations/", threadId, "/questions"), std::move(body));
  // The checks run after the service has answered, so a JsonTypeError from here on does not mean
  // that the question was not stored. Repeating the call may post it twice.
  QString answerId = requiredTextAt(answer, "answer_id");
  QString conversationId = requiredTextAt(answer, "conversation_id");
  const auto posted = answer.find("question");
  if (posted == answer.end() || !posted->is_object()) {
    throw JsonTypeError("The service answered without the question it stored.");
  }
  // The thread id is the one from the answer, not the one passed in, and the two can differ. The
  // first two members are both text, so their order must match the struct.
  co_return PostedQuestion{std::move(answerId), std::move(conversationId), AskQuestion::fromJson(*posted)};
}

QCoro::Task<Answer> AskApi::answer(QString answerId) {
  co_return co_await endpoint::getValue<Answer>(_client, apiPath("/ask/answers/", answerId));
}

QCoro::Task<CitationDetail> AskApi::citation(QString answerId, qint64 number) {
  co_return co_await endpoint::getValue<CitationDetail>(
      _client, apiPath("/ask/answers/", answerId, "/citations/", number));
}

QCoro::Task<RetrievalLog> AskApi::retrieval(QString answerId) {
  co_return co_await endpoint::getValue<RetrievalLog>(_client,
                                                      apiPath("/ask/answers/", answerId, "/retrieval"));
}

QCoro::Task<QString> AskApi::regenerate(QString answerId) {
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/ask/answers/", answerId, "/regenerate"), Json::object());
  // Gives the id to follow from now on; the id passed in still names the earlier answer.
  co_return requiredTextAt(answer, "answer_id");
}

QCoro::Task<QList<Answer>> AskApi::answerVersions(QString questionId) {
  // An element that is not an object fails the whole list, whereas a page of threads drops it.
  co_return co_await endpoint::getValues<Answer>(_client, apiPath("/ask/questions/", questionId, "/answers"));
}

QString AskApi::answerEventsPath(const QString& answerId) {
  return apiPath("/ask/answers/", answerId, "/events");
}

}  // namespace quorvel
