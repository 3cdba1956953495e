#pragma once

// Sends the feedback sheet's draft with the context it was written in. The
// sheet's view reaches the service through this, never through the facade.
// Both forms name the platform and read a picked image through the same two
// functions, so the phone and the desktop send the same "client" and refuse
// the same images.

#include <QCoroTask>
#include <QString>

namespace quorvel {

class QuorvelApi;
class FeedbackDraft;
struct FeedbackContext;
struct FeedbackImage;

// The "client" the feedback names: the platform the program runs on
// ("windows", "linux", ...), whichever form it shows.
QString feedbackClient();

// The system's name and version as feedback sends it: its first 100 code
// points, never a surrogate pair cut in half.
QString feedbackOsVersion();

// The picked file as an attachment. One larger than 5 MiB is refused with
// "Choose an image no larger than 5 MB." before it is read; an unreadable
// file throws FeedbackImageError with the reason.
FeedbackImage readFeedbackImageFile(const QString& path);

// The draft and the context are read when the request is made; the task
// finishes when the service has taken it and throws what the service said.
QCoro::Task<> submitFeedback(QuorvelApi& api, const FeedbackDraft& draft, const FeedbackContext& context);

}  // namespace quorvel
