/*
 * Shows text either as written or as markup that follows the theme. Tooltips that look like HTML
 * are escaped, and labels are set to plain text. For themed markup, a child object of the label
 * watches its events and rebuilds the text from the tokens in force.
 */
#include "design/plain_text.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>

#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"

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

namespace {

// Rebuilds its label's markup on every theme change the label receives. One
// per label: a second call replaces the builder.
class ThemedRichText final : public QObject {
 public:
  // The label is the parent and deletes this object with itself, so _label stays valid. What the
  // builder captures must last as long.
  ThemedRichText(QLabel* label, std::function<QString(const QuorvelTokens&)> html)
      : QObject(label), _label(label), _html(std::move(html)) {
    setObjectName(QStringLiteral("themedRichText"));
    label->installEventFilter(this);
  }
  void setBuilder(std::function<QString(const QuorvelTokens&)> html) { _html = std::move(html); }
  void build() const { _label->setText(_html(QuorvelTokens::of(_label))); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _label && event->type() == ThemeChangeEvent::eventType()) build();
    return QObject::eventFilter(watched, event);
  }

 private:
  QLabel* _label;
  std::function<QString(const QuorvelTokens&)> _html;
};

}  // namespace

void setThemedRichText(QLabel* label, std::function<QString(const QuorvelTokens& tokens)> html) {
  if (!label) return;
  // Found by object name, so the name must match the one set in the constructor; reusing the
  // object avoids a second event filter.
  auto* themed = dynamic_cast<ThemedRichText*>(
      label->findChild<QObject*>(QStringLiteral("themedRichText"), Qt::FindDirectChildrenOnly));
  if (themed) {
    themed->setBuilder(std::move(html));
  } else {
    themed = new ThemedRichText(label, std::move(html));
  }
  themed->build();
}

}  // namespace quorvel
