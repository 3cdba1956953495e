#pragma once

// Parts of the chrome's panels: a one-line plain-text label, regular or
// bold, the small monospaced caption that heads a group of rows, and the
// panel's scrolling list.

#include <QLabel>
#include <QString>

#include "design/kit_widget.h"

namespace quorvel {

QLabel* chromeTextLabel(const QString& text, QWidget* parent, bool bold = false);

// A group's heading ("TODAY") in the muted caption style, inset like the
// text of the menu rows below it. Painted, so it follows the theme.
class ChromeCaption : public KitWidget {
  Q_OBJECT
 public:
  // A heading sits in the rows' inset with room above; a mark beside other
  // text ("you" after a name) has no padding of its own, so the line's
  // spacing alone sets the gap.
  enum class Placement { heading, mark };
  explicit ChromeCaption(const QString& text, QWidget* parent = nullptr,
                         Placement placement = Placement::heading);
  [[nodiscard]] QString text() const { return _text; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  Placement _placement;
};

// The scrolling list of a panel (notifications, people here): at most
// `maxHeight` tall and no taller than its rows, with no background of its
// own so the panel's surface shows through in either theme.
QWidget* chromePanelList(QWidget* rows, QWidget* panel, int maxHeight);

}  // namespace quorvel
