#pragma once

// The status row of an answer being written: what the service is doing, or
// the stream's error, and Stop.

#include <QPointer>

#include <optional>

#include "desktop/pages/ask/answer_status_box.h"
#include "models/ask.h"

namespace quorvel {

class AskController;

class AnswerWritingStatus : public AnswerStatusBox {
  Q_OBJECT
 public:
  // `streamedHere`: this view follows the answer's stream, so the stream's
  // read count and error are its own; otherwise Stop stops `answer`.
  AnswerWritingStatus(AskController& controller, bool streamedHere, std::optional<Answer> answer,
                      QWidget* parent = nullptr);
};

}  // namespace quorvel
