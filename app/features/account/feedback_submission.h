#pragma once

// Sends the feedback sheet's draft with the context it was written in. The
// sheet's view reaches the service through this, never through the facade.

#include <QCoroTask>

namespace quorvel {

class QuorvelApi;
class FeedbackDraft;
struct FeedbackContext;

// The draft and the context are read when the request is made; the task
// finishes when the service has taken it and throws what the service said.
QCoro::Task<> submitFeedback(QuorvelApi& api, const FeedbackDraft& draft, const FeedbackContext& context);

}  // namespace quorvel
