/*
 * Maps account operations to HTTP requests on the shared client, each a coroutine that awaits its
 * answer. Plain reads and patches pass straight through the endpoint helpers, while the token list
 * accepts several answer shapes and feedback consults the request gate before building its form.
 * The client is held by reference and must outlive the work started here.
 */
#include "data/api/account_api.h"

#include "data/api/endpoint_support.h"
#include "models/feedback_draft.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::Fields;

namespace {

// One constant keeps the gate check and the request itself on the same path.
const QString feedbackPath = QStringLiteral("/feedback");

}  // namespace

QCoro::Task<Json> AccountApi::me() {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/users/me"));
}

// Taken by value, so the coroutine frame owns the changes and the caller's object may go away
// during the request.
QCoro::Task<Json> AccountApi::updateProfile(Json changes) {
  co_return co_await endpoint::sendObject(_client, verb::patch, QStringLiteral("/users/me"),
                                          std::move(changes));
}

QCoro::Task<QByteArray> AccountApi::avatar() {
  co_return co_await _client.getBytes(QStringLiteral("/users/me/avatar"));
}

QCoro::Task<Json> AccountApi::uploadAvatar(QString filePath) {
  MultipartForm form;
  endpoint::addFilePart(form, QStringLiteral("file"), filePath);
  // The strict sender rejects an empty answer, which updatePreferences() would read as an empty
  // object.
  co_return co_await endpoint::sendFormStrict(_client, QStringLiteral("/users/me/avatar"), std::move(form));
}

QCoro::Task<> AccountApi::deleteAvatar() {
  co_await endpoint::sendOnly(_client, verb::del, QStringLiteral("/users/me/avatar"));
}

QCoro::Task<Json> AccountApi::preferences() {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/me/preferences"));
}

QCoro::Task<Json> AccountApi::updatePreferences(Json changes) {
  co_return co_await endpoint::sendObject(_client, verb::patch, QStringLiteral("/me/preferences"),
                                          std::move(changes));
}

QCoro::Task<Json> AccountApi::notificationPreferences() {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/me/notification-preferences"));
}

QCoro::Task<Json> AccountApi::updateNotificationPreferences(Json changes) {
  co_return co_await endpoint::sendObject(_client, verb::patch,
                                          QStringLiteral("/me/notification-preferences"), std::move(changes));
}

QCoro::Task<Json> AccountApi::security() {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/me/security"));
}

QCoro::Task<QList<Json>> AccountApi::tokens() {
  const std::optional<Json> body = co_await _client.getData(QStringLiteral("/me/tokens"));
  QList<Json> out;
  if (!body) co_return out;
  if (body->is_array()) {
    for (const Json& element : *body) {
      if (element.is_object()) out.append(element);
    }
    co_return out;
  }
  // Text, numbers and null stop here, before any key is looked up.
  if (!body->is_object()) co_return out;
  const auto items = body->find("items");
  // A null "items" counts as missing, so {"items": null, "tokens": [...]} is read from "tokens".
  // An empty list under "items" still wins, and "tokens" is then ignored.
  const bool hasItems = items != body->end() && !items->is_null();
  co_return endpoint::objectsUnder(*body, hasItems ? "items" : "tokens");
}

QCoro::Task<> AccountApi::recordWelcomeGuide(QString outcome) {
  co_await endpoint::sendOnly(_client, verb::post, QStringLiteral("/me/welcome-guide"),
                              Fields().set("outcome", outcome));
}

MultipartForm AccountApi::feedbackForm(const FeedbackDraft& draft, const FeedbackContext& context) {
  MultipartForm form;
  form.addField(QStringLiteral("message"), draft.trimmedMessage());
  for (const auto& [name, value] : context.fields()) form.addField(name, value);
  if (const auto& log = draft.errorLog()) {
    form.addBytes(QStringLiteral("error_log"), *log, QStringLiteral("native-errors.jsonl"),
                  QStringLiteral("application/x-ndjson"));
  }
  if (const auto& image = draft.image()) {
    form.addBytes(QStringLiteral("screenshot"), image->bytes, image->fileName, image->mimeType());
  }
  return form;
}

QCoro::Task<> AccountApi::submitFeedback(const FeedbackDraft& draft, const FeedbackContext& context) {
  // Both happen before the first suspension, while the caller's draft and
  // context are certainly alive.
  _client.ensureAllowed(feedbackPath);
  // A refusal throws out of ensureAllowed, so neither the request nor the form gets built.
  ApiRequest request = endpoint::makeRequest(verb::post, feedbackPath, std::nullopt, nullptr, {});
  request.form = feedbackForm(draft, context);
  // The request owns the form by now. Neither reference parameter may be used after this await,
  // since the caller may have destroyed both.
  co_await _client.execute(std::move(request));
}

}  // namespace quorvel
