#pragma once

// The note under an answer the papers could not support, with the way out
// to a search outside the library.

#include <functional>

#include "desktop/pages/ask/answer_status_box.h"

namespace quorvel {

class AnswerGapNote : public AnswerStatusBox {
  Q_OBJECT
 public:
  AnswerGapNote(const QString& text, std::function<void()> onSearchOutside, QWidget* parent = nullptr);
};

}  // namespace quorvel
