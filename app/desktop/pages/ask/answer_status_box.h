#pragma once

// The rounded box an answer's notes are shown in: an icon, one text and what
// follows it on the right. The gap note and the writing status are made of it.

#include "design/icons.h"
#include "design/kit_widget.h"
#include "widgets/text_label.h"

namespace quorvel {

class AnswerStatusBox : public KitWidget {
  Q_OBJECT
 public:
  // A tinted box is drawn in the notice's colours, a plain one on the fill.
  AnswerStatusBox(const Icon& icon, const QString& text, StyleFn style, QWidget* trailing, bool tinted,
                  QWidget* parent = nullptr);

  [[nodiscard]] TextLabel* label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _tinted;
  TextLabel* _label = nullptr;
};

}  // namespace quorvel
