#pragma once

// The small painted buttons of the reader's bars: a square around an icon or
// a colour dot, filled when hovered, when on or when selected, announced to
// assistive technology as a button named by its tooltip. The kit's button
// gives them their action, label, tooltip, selection and keys; they draw
// themselves in the reader's looks and leave the focus with the page when
// clicked.

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {

class ReaderButton : public DButton {
  Q_OBJECT

 public:
  enum class Look {
    tool,    // the markup toolbar's tools: accent fill while selected
    square,  // the header's buttons and toggles
    bar,     // the selection toolbar's plain squares
    tab,     // the page rail's tabs: icon and label centred, raised while selected
  };
  struct Options {
    Look look = Look::bar;
    int size = 26;
    int radius = 6;
    double iconSize = 15;
    std::optional<Icon> icon;
    // A round colour dot in place of the icon.
    std::optional<QColor> dot;
    double dotSize = 16;
    bool ringed = false;
    // A bar 16 wide and this high in place of the icon (the pen widths): in
    // the accent while selected, else in muted ink.
    double barHeight = 0;
    QString label;  // a text after the icon; widens the button
    bool toggle = false;
    bool accent = false;
  };

  ReaderButton(Options options, QString tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);

  void setOn(bool on);
  [[nodiscard]] bool on() const { return _on; }
  // Runs the action, as a click does.
  void press();

  [[nodiscard]] QSize sizeHint() const override;
  // Where the label is drawn, and in which font: a label wider than its rect
  // is clipped.
  [[nodiscard]] QRectF labelRect() const;
  [[nodiscard]] QFont labelFont() const;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return tooltip(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The left edge of the icon when it sits before a label.
  [[nodiscard]] double iconLeft() const;

  Options _options;
  bool _on = false;
};

}  // namespace quorvel
