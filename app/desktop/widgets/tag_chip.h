#pragma once

// A tag: its name in the tag's colour, optionally a count, a remove button and
// selection. Tags store a colour name; a tag without one gets a stable colour
// derived from its text. The colour tables serve other tinted labels too.

#include <QPointer>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

enum class TagColour { blue, green, purple, orange, pink, teal, red, yellow };
QString toString(TagColour colour);
// The stored name of the colour ("blue" …).
QString tagColourName(TagColour colour);

struct TagTint {
  QColor background, border, text, count;
  static TagTint of(const QuorvelTokens& tokens, TagColour colour);
};

// The colour a stored name stands for (exact case names only), else the
// colour derived from the name when it is present and not empty, else from
// the label.
TagColour asTagColour(const std::optional<QString>& colourName, const QString& label);
// One of the first six colours, stable for the text.
TagColour tagColourFor(const QString& seed);

class DTagChip : public KitWidget {
  Q_OBJECT
 public:
  explicit DTagChip(const QString& label, const std::optional<QString>& colour = {},
                    QWidget* parent = nullptr);

  // Absent: a plain chip; present: a pill that can show selection.
  void setSelected(std::optional<bool> selected);
  void setCount(std::optional<int> count);
  void setOnTap(std::function<void()> onTap);
  void setOnRemove(std::function<void()> onRemove, const QString& removeLabel = QStringLiteral("Remove tag"));
  void setTooltip(const QString& tooltip);
  // A component after the count; the chip owns it.
  void setTrailing(QWidget* trailing);

  [[nodiscard]] TagColour colour() const { return asTagColour(_colour, _label); }
  [[nodiscard]] std::optional<int> count() const { return _count; }
  [[nodiscard]] bool isPill() const { return _selected.has_value(); }
  [[nodiscard]] double radius() const { return isPill() ? 999 : 8; }
  [[nodiscard]] QRectF removeRect() const;
  [[nodiscard]] bool removeHovered() const { return _removeHovered; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  // The count, read after the name ("maths", "9").
  [[nodiscard]] QString accessibleValue() const override {
    return _count ? QString::number(*_count) : QString();
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString& name) override;
  // The remove button, painted by the chip, is a part of its own.
  [[nodiscard]] int accessibleItemCount() const override { return _onRemove ? 1 : 0; }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  [[nodiscard]] double padH() const { return isPill() ? 9 : 8; }
  [[nodiscard]] double padV() const;
  [[nodiscard]] double contentWidth(double labelWidth) const;
  void refresh();

  QString _label;
  std::optional<QString> _colour;
  std::optional<bool> _selected;
  std::optional<int> _count;
  std::function<void()> _onTap, _onRemove;
  QString _removeLabel;
  QPointer<QWidget> _trailing;
  bool _removeHovered = false;
};

}  // namespace quorvel
