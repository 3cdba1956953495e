#include "design/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace quorvel {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaped, line breaks kept; the tooltip's own word wrap applies.
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

}  // namespace quorvel
