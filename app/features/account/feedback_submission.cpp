#include "features/account/feedback_submission.h"

#include "data/api/quorvel_api.h"
#include "models/feedback_draft.h"

namespace quorvel {

QCoro::Task<> submitFeedback(QuorvelApi& api, const FeedbackDraft& draft, const FeedbackContext& context) {
  return api.account.submitFeedback(draft, context);
}

}  // namespace quorvel
