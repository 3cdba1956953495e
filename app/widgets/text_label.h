#pragma once

// A run of text in a kit style: the style is a function of the type scale, so
// its font and colour follow the theme in force; it wraps, elides after its
// line limit, and answers its height for a width.

#include <functional>

#include "design/kit_widget.h"
#include "design/paint.h"

namespace quorvel {

using StyleFn = std::function<QuorvelTextStyle(const QuorvelType&)>;

class TextLabel : public KitWidget {
  Q_OBJECT
 public:
  explicit TextLabel(const QString& text = {}, StyleFn style = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  [[nodiscard]] QString text() const { return _text; }
  // Absent: the `body` style.
  void setStyle(StyleFn style);
  void setOptions(const TextOptions& options);
  [[nodiscard]] const TextOptions& options() const { return _options; }
  void setAlignment(Qt::Alignment alignment);
  void setMaxLines(int lines);
  void setWrap(bool wrap);

  [[nodiscard]] QuorvelTextStyle resolvedStyle() const;
  // The text as drawn (upper-cased for caps labels).
  [[nodiscard]] virtual QString shownText() const { return _text; }
  [[nodiscard]] bool isElided() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override;
  [[nodiscard]] int heightForWidth(int width) const override;

  // Static text unless told otherwise (a heading over a section).
  void setAccessibleRole(QAccessible::Role role) { _role = role; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return _role; }
  [[nodiscard]] QString accessibleFallbackName() const override { return shownText(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  StyleFn _style;
  TextOptions _options;
  QAccessible::Role _role = QAccessible::StaticText;
};

}  // namespace quorvel
