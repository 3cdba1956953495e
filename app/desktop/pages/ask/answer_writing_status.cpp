/*
 * Builds the status row for an answer that is being written. The text is read from the
 * controller's state once, in the constructor, and the same streamedHere flag decides both what it
 * says and what Stop ends. With the flag set, the stream's error and passage count count; without
 * it the row has the general text.
 */
#include "desktop/pages/ask/answer_writing_status.h"

#include "data/async/start_detached.h"
#include "desktop/pages/ask/ask_styles.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"

namespace quorvel {

namespace {

DButton* stopButton(QPointer<AskController> controller, bool streamedHere, std::optional<Answer> answer) {
  auto* stop = new DButton(QStringLiteral("Stop"), [controller, streamedHere, answer] {
    // The button can outlive the controller, so the QPointer is asked at the tap. Without a stream
    // or an answer the tap does nothing.
    if (!controller) return;
    if (streamedHere) {
      startDetached(controller->stopStreaming());
    } else if (answer) {
      startDetached(controller->stopAnswer(*answer));
    }
  });
  stop->setObjectName(QStringLiteral("answer-stop"));
  stop->setVariant(DButtonVariant::secondary);
  stop->setHeight(26);
  stop->setFontSize(12);
  return stop;
}

// "Reading 12 passages · citing as it writes", or the stream's error.
QString statusText(const AskState& state, bool streamedHere) {
  // An error comes before any count. A count of 12 gives "Reading 12 passages", while 0 still
  // reads as searching.
  if (streamedHere && state.streamError) return *state.streamError;
  const qint64 n = streamedHere ? state.retrievedCount : 0;
  return n <= 0 ? QStringLiteral("Searching the papers · citing as it writes")
                : QStringLiteral("Reading ") + QString::number(n) +
                      QStringLiteral(" passages · citing as it writes");
}

}  // namespace

AnswerWritingStatus::AnswerWritingStatus(AskController& controller, bool streamedHere,
                                         std::optional<Answer> answer, QWidget* parent)
    : AnswerStatusBox(
          icons::loaderCircle, statusText(controller.state(), streamedHere),
          [](const QuorvelType& type) { return ThreadsType::micro(type); },
          stopButton(&controller, streamedHere, std::move(answer)), false, parent) {
  label()->setMaxLines(1);
  label()->setWrap(false);
  setObjectName(QStringLiteral("answer-writing-status"));
}

}  // namespace quorvel

#include "moc_answer_writing_status.cpp"
