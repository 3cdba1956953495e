#pragma once

// The endpoint group of the signed-in account: profile and photo, account and
// notification preferences, security summary, access tokens, the welcome
// guide's outcome and feedback. Holds only the shared client.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "data/api_request.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;
class FeedbackDraft;
struct FeedbackContext;

class AccountApi {
 public:
  explicit AccountApi(ApiClient& client) : _client(client) {}

  QCoro::Task<Json> me();
  QCoro::Task<Json> updateProfile(Json changes);
  // Empty when the service sends no body.
  QCoro::Task<QByteArray> avatar();
  // The file is streamed from `filePath` under its last path segment; an
  // answer that is not a JSON object fails.
  QCoro::Task<Json> uploadAvatar(QString filePath);
  QCoro::Task<> deleteAvatar();
  QCoro::Task<Json> preferences();
  QCoro::Task<Json> updatePreferences(Json changes);
  QCoro::Task<Json> notificationPreferences();
  QCoro::Task<Json> updateNotificationPreferences(Json changes);
  QCoro::Task<Json> security();
  // The token objects, whether the service sends them as a bare list or under
  // "items" (or "tokens"); anything else gives none.
  QCoro::Task<QList<Json>> tokens();
  QCoro::Task<> recordWelcomeGuide(QString outcome);
  // Refused by the request gate before anything of the draft is read. The
  // draft and context are read before the call first suspends, so they need
  // not outlive the returned task.
  QCoro::Task<> submitFeedback(const FeedbackDraft& draft, const FeedbackContext& context);

  // The form that submitFeedback sends: the trimmed message, the context's
  // fields, then the error log and the screenshot when the draft has them.
  static MultipartForm feedbackForm(const FeedbackDraft& draft, const FeedbackContext& context);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
