#pragma once

// The one floating panel of the desktop chrome: a trigger the caller gives,
// and a panel built afresh at each opening, anchored to the trigger in the
// window's top layer. The keyboard focus moves into the panel after it shows
// and goes back where it was when it closes. Arrow keys move the focus inside
// the panel, Escape and a press outside panel and trigger close it.
// ChromeMenuRow is the one-line actionable row of such panels.

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "design/icons.h"
#include "design/kit_widget.h"

namespace quorvel {

class ChromePopover;
class TextLabel;

// An outside handle that opens and closes one popover.
class ChromePopoverController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void open();
  void close();
  [[nodiscard]] ChromePopover* attached() const { return _popover; }

 private:
  friend class ChromePopover;
  QPointer<ChromePopover> _popover;
};

struct ChromePopoverOptions {
  double width = 280;
  bool alignEnd = false;
  bool openAbove = false;
  double gap = 8;
  QMargins padding = QMargins(6, 6, 6, 6);
  QString semanticLabel;
};

class ChromePopover : public QObject {
  Q_OBJECT
 public:
  static constexpr double kMaxHeight = 640;
  static constexpr double kWindowMargin = 8;
  // Builds the panel's content under `parent`; `close` closes the popover.
  using PanelBuilder = std::function<QWidget*(QWidget* parent, std::function<void()> close)>;

  ChromePopover(QWidget* trigger, PanelBuilder panel, ChromePopoverOptions options,
                ChromePopoverController* controller = nullptr, QObject* parent = nullptr);
  ~ChromePopover() override;

  void setController(ChromePopoverController* controller);
  [[nodiscard]] bool isOpen() const { return bool(_panel); }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] QWidget* trigger() const { return _trigger; }
  void open();
  void close();
  void toggle();

  // The panel's largest height for a trigger at `triggerTop` (window
  // coordinates) of `triggerHeight` in a window `windowHeight` high: the
  // room on its side less the gap and an 8-pixel margin, within 0 to 640.
  static double maxHeight(double triggerTop, double triggerHeight, double windowHeight, double gap,
                          bool openAbove);
  // Where the panel goes for a trigger rectangle in window coordinates.
  static QRect placement(const QRect& trigger, const QSize& window, double width, double height, double gap,
                         bool alignEnd, bool openAbove);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> _trigger;
  PanelBuilder _build;
  ChromePopoverOptions _options;
  QPointer<ChromePopoverController> _controller;
  // The frame draws the raised surface and its shadow; the panel inside it
  // holds the content and is what callers and assistive tools see.
  QPointer<QWidget> _frame;
  QPointer<QWidget> _panel;
  QPointer<QWidget> _content;
  QPointer<QWidget> _returnFocus;
};

// The title row several panels put on top: an optional leading view, the
// title on one line taking the remaining width, an optional trailing view,
// and a rule below.
class ChromePopoverHeader : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 36;
  explicit ChromePopoverHeader(const QString& title, QWidget* leading = nullptr, QWidget* trailing = nullptr,
                               QWidget* parent = nullptr);
  [[nodiscard]] QString title() const;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  [[nodiscard]] QString accessibleFallbackName() const override { return title(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextLabel* _title;
};

// The size of a menu row: its icon box, the space after it, the side padding
// and the height (all rows of one panel use the same).
struct ChromeMenuRowMetrics {
  double iconSize = 15;
  double iconGap = 10;
  double horizontalPadding = 10;
  double height = 34;
};

class ChromeMenuRow : public KitWidget {
  Q_OBJECT
 public:
  // A row with a second line (a notification's project and time) is taller.
  static constexpr int kTwoLineHeight = 48;
  ChromeMenuRow(const QString& label, const Icon& icon, std::function<void()> onTap,
                QWidget* parent = nullptr);

  void setSelected(bool selected);
  void setMetrics(ChromeMenuRowMetrics metrics);
  [[nodiscard]] const ChromeMenuRowMetrics& metrics() const { return _metrics; }
  void setTrailing(const QString& trailing);
  void setShowsArrow(bool showsArrow);
  void setEmphasis(bool emphasis);
  // A second line under the label in the small monospaced meta style; the
  // row grows to two lines while it has one.
  void setSubtitle(const QString& subtitle);
  [[nodiscard]] QString subtitle() const { return _subtitle; }
  [[nodiscard]] bool isSelected() const { return _selected; }
  [[nodiscard]] bool enabledRow() const { return bool(_onTap); }
  // Hovered or focused.
  [[nodiscard]] bool highlighted() const { return isHovered() || hasFocus(); }

  [[nodiscard]] QSize sizeHint() const override {
    return {200, _subtitle.isEmpty() ? static_cast<int>(_metrics.height) : kTwoLineHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(enabledRow()); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void run();

  QString _label;
  Icon _icon;
  std::function<void()> _onTap;
  QString _trailing;
  QString _subtitle;
  bool _selected = false;
  bool _showsArrow = false;
  bool _emphasis = false;
  ChromeMenuRowMetrics _metrics;
};

}  // namespace quorvel
