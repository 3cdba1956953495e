#pragma once

// The frame the application draws in place of the system title bar: the
// chrome mode of a route, the room an app bar leaves for the floating caption
// buttons, and the pieces of the frame (drag area, caption buttons, the
// 60-pixel app bar and the overlay of the caption buttons). All sizes are
// logical pixels.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"

namespace quorvel {

class DesktopPlatform;

enum class WindowChromeMode { native, overlay };
QString toString(WindowChromeMode mode);

struct WindowChromeInsets {
  double leading = 16;
  double trailing = 16;

  static constexpr double captionButtonWidth = 46;
  static constexpr double captionButtonsWidth = 3 * captionButtonWidth;
  // The sync pill and its 10-pixel gap.
  static constexpr double syncPillRoom = 150;

  static WindowChromeInsets forMode(WindowChromeMode mode, bool showsSyncPill);
  static WindowChromeInsets overlayFor(bool withSyncPill);
  friend bool operator==(const WindowChromeInsets&, const WindowChromeInsets&) = default;
};
QString toString(const WindowChromeInsets& insets);

// What the shell tells the pages below it about the frame. Widgets find the
// nearest one with `of`; it tells `changed` only when the mode, an inset or
// the platform really changed.
class WindowChrome : public QObject {
  Q_OBJECT
 public:
  explicit WindowChrome(QObject* parent = nullptr) : QObject(parent) {}

  void set(WindowChromeMode mode, WindowChromeInsets insets, DesktopPlatform* platform);
  [[nodiscard]] WindowChromeMode mode() const { return _mode; }
  [[nodiscard]] WindowChromeInsets insets() const { return _insets; }
  [[nodiscard]] DesktopPlatform* platform() const;

  // Makes this the chrome of `root` and everything below it.
  void provideTo(QWidget* root);
  [[nodiscard]] static WindowChrome* of(const QWidget* widget);

 signals:
  void changed();

 private:
  WindowChromeMode _mode = WindowChromeMode::overlay;
  WindowChromeInsets _insets;
  QPointer<DesktopPlatform> _platform;
};

// The surface that moves the window: a press starts a system move, a double
// click toggles maximised. Inert without a platform (given or found).
class WindowDragArea : public QWidget {
  Q_OBJECT
 public:
  explicit WindowDragArea(DesktopPlatform* platform = nullptr, QWidget* parent = nullptr);
  [[nodiscard]] DesktopPlatform* platform() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPointer<DesktopPlatform> _given;
};

// One caption button: a 46-pixel cell that fills red under the pointer when
// it closes, and takes no keyboard focus.
class CaptionButton : public KitWidget {
  Q_OBJECT
 public:
  enum class Kind { minimise, maximise, close };
  CaptionButton(Kind kind, std::function<void()> onPressed, QWidget* parent = nullptr);

  [[nodiscard]] Kind kind() const { return _kind; }
  // A maximise button of a maximised window offers to restore it: its name
  // and glyph say so.
  void setRestore(bool restore);
  [[nodiscard]] bool restore() const { return _restore; }
  [[nodiscard]] QString label() const;
  [[nodiscard]] QSize sizeHint() const override { return {46, 32}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return label(); }
  // No Tab stops, like the system's own (the window has its shortcuts), but
  // assistive technology may focus and press them.
  [[nodiscard]] bool accessibleFocusable() const override { return true; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(bool(_onPressed));
  }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void run();

  Kind _kind;
  std::function<void()> _onPressed;
  bool _restore = false;
  bool _pressed = false;
};

// Minimise, maximise and close, as narrow as the three cells. Close asks the
// window to close, so the WindowCloseRequest above decides what that means.
class WindowsCaptionButtons : public QWidget {
  Q_OBJECT
 public:
  explicit WindowsCaptionButtons(DesktopPlatform* platform, QWidget* parent = nullptr);
  [[nodiscard]] CaptionButton* button(CaptionButton::Kind kind) const;

 private:
  QPointer<DesktopPlatform> _platform;
  CaptionButton* _buttons[3] = {};
};

// The bar at the top of a page: 60 pixels high, in the chrome colour, its
// empty stretches moving the window, its content kept clear of the caption
// buttons by the insets of the nearest WindowChrome (16 each side without).
class DesktopAppBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;
  explicit DesktopAppBar(QWidget* content, std::optional<QColor> background = std::nullopt,
                         QWidget* parent = nullptr);
  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] WindowDragArea* dragArea() const { return _drag; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();
  void place();

  QWidget* _content;
  std::optional<QColor> _background;
  WindowDragArea* _drag;
  QPointer<WindowChrome> _chrome;
};

// The caption buttons (and the sync pill before them) floating over the
// top-right corner of a page's app bar; the gaps move the window.
class WindowControlsOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;
  WindowControlsOverlay(DesktopPlatform* platform, QWidget* syncPill, QWidget* parent = nullptr);
  [[nodiscard]] WindowsCaptionButtons* buttons() const { return _buttons; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  WindowDragArea* _drag;
  QPointer<QWidget> _pill;
  WindowsCaptionButtons* _buttons;
};

}  // namespace quorvel
