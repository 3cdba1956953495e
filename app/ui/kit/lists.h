#pragma once

// The pieces of the kit's list screens: rows, the card that groups them,
// section labels, icon tiles and the empty states.

#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "ui/kit/pressable.h"

class QVBoxLayout;

namespace quorvel {

struct TListRowOptions {
  QString subtitle;            // none when empty
  QWidget* leading = nullptr;  // owned by the row
  Icon icon;
  QWidget* trailing = nullptr;  // owned by the row; drawn before the chevron
  bool chevron = false;
  // Drawn in the chevron's place; a row that leaves the app shows where it goes.
  Icon chevronIcon = icons::chevronRight;
  bool divider = false;  // a line under the row
  double minHeight = 52;
  ColourRef titleColor;     // `ink` when null
  ColourRef subtitleColor;  // `inkTertiary` when null
  int titleWeight = 400;
  int maxLines = 2;
};

class TListRow : public TPressable {
  Q_OBJECT
 public:
  static constexpr double kPaddingX = 16;
  static constexpr double kPaddingY = 10;
  TListRow(const QString& title, std::function<void()> onTap, TListRowOptions options = {},
           QWidget* parent = nullptr);
  [[nodiscard]] QString title() const { return _title; }
  [[nodiscard]] const Icon& icon() const { return _options.icon; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  // Whether the title ends in an ellipsis at the row's width.
  [[nodiscard]] bool titleElided() const;
  // Where the parts sit, in the row's coordinates (empty when absent).
  [[nodiscard]] QRectF chevronRect() const;
  [[nodiscard]] QRectF textRect() const;

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  [[nodiscard]] std::optional<double> contentHeightForWidth(double width) const override;
  void paintContent(QPainter& painter, const QRectF& box) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle titleStyle() const;
  [[nodiscard]] QuorvelTextStyle subtitleStyle() const;
  [[nodiscard]] double textWidthAt(double rowWidth) const;
  [[nodiscard]] double leftOfText() const;
  [[nodiscard]] double rightOfText() const;
  void placeParts();

  QString _title;
  TListRowOptions _options;
};

// A card of rows: `surface`, a 1-pixel border, radius 12, the rows stacked at
// full width; the first and last rows round their pressed colour to the
// card's inner corners.
class TGroup : public KitWidget {
  Q_OBJECT
 public:
  explicit TGroup(QList<QWidget*> children = {}, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  [[nodiscard]] QList<QWidget*> children() const { return _children; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void roundEnds();
  QVBoxLayout* _layout;
  QList<QWidget*> _children;
};

// A card around one child: `surface`, a 1-pixel border, radius 12, the
// child inside `padding`.
class TCard : public KitWidget {
 public:
  explicit TCard(QWidget* child, QMargins padding = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TSectionLabel : public KitWidget {
  Q_OBJECT
 public:
  explicit TSectionLabel(const QString& text, QMargins insets = QMargins(20, 18, 20, 8),
                         QWidget* trailing = nullptr, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  QString _text;
  QMargins _insets;
  QWidget* _trailing;
};

class TIconTile : public KitWidget {
  Q_OBJECT
 public:
  explicit TIconTile(const Icon& icon, double size = 36, ColourRef color = {}, QWidget* parent = nullptr);
  // Above 40: radius 12 and icon 22; else 10 and 16.
  static double radiusFor(double size) { return size > 40 ? 12 : 10; }
  static double iconSizeFor(double size) { return size > 40 ? 22 : 16; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  ColourRef _color;
};

class TextLabel;

class TEmpty : public KitWidget {
  Q_OBJECT
 public:
  TEmpty(const Icon& icon, const QString& title, const QString& message = {}, QWidget* action = nullptr,
         QWidget* parent = nullptr);
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] TextLabel* messageLabel() const { return _message; }

 private:
  TextLabel* _title;
  TextLabel* _message = nullptr;
};

// The empty state of a screen that needs a project while none is chosen.
class TNoProject : public TEmpty {
  Q_OBJECT
 public:
  explicit TNoProject(QWidget* parent = nullptr);
  static const QString kTitle;
  static const QString kMessage;
};

}  // namespace quorvel
