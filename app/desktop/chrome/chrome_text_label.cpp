#include "desktop/chrome/chrome_text_label.h"

namespace quorvel {

QLabel* chromeTextLabel(const QString& text, QWidget* parent, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  return label;
}

}  // namespace quorvel
