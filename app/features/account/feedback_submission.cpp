/*
 * Gathers what a feedback message needs besides its text: the platform's name, the system's
 * version and a picked image, and passes the draft on to the account service. The functions share
 * no state and can be called in any order. Image problems are thrown as FeedbackImageError with a
 * text for the user.
 */
#include "features/account/feedback_submission.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "data/api/quorvel_api.h"
#include "models/feedback_draft.h"

namespace quorvel {

namespace {

// At most `limit` code points, never a surrogate pair cut in half.
QString feedbackFirstCodePoints(const QString& text, qsizetype limit) {
  // Counts UTF-16 units while the loop counts code points: a pair adds two units but one point.
  qsizetype units = 0;
  for (qsizetype points = 0; units < text.size() && points < limit; ++points) {
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
  }
  return text.left(units);
}

}  // namespace

QString feedbackClient() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#else
  // "linux" and the like: the kernel names the platform plainly.
  return QSysInfo::kernelType();
#endif
}

QString feedbackOsVersion() { return feedbackFirstCodePoints(QSysInfo::prettyProductName(), 100); }

FeedbackImage readFeedbackImageFile(const QString& path) {
  QFile file(path);
  // Exactly the limit is still accepted. A missing file has size 0, passes here and fails when it
  // is opened.
  if (file.size() > FeedbackImage::kMaxBytes)
    throw FeedbackImageError(QStringLiteral("Choose an image no larger than 5 MB."));
  if (!file.open(QIODevice::ReadOnly))
    throw FeedbackImageError(QStringLiteral("The image could not be read: ") + file.errorString());
  return FeedbackImage{file.readAll(), QFileInfo(path).fileName()};
}

QCoro::Task<> submitFeedback(QuorvelApi& api, const FeedbackDraft& draft, const FeedbackContext& context) {
  return api.account.submitFeedback(draft, context);
}

}  // namespace quorvel
