#pragma once

// The title strip over a page, drawn by the application because the system
// title bar is hidden: the window's title centred, the in-window menus at the
// left, the sync pill and the minimise, maximise (or restore) and close
// buttons at the right. Dragging the strip moves the
// window; a double click maximises or restores it. Close asks the window to
// close, so a WindowCloseRequest above the page decides what that means.

#include <QPointer>

#include "design/kit_widget.h"

class QHBoxLayout;

namespace quorvel {

class CaptionButton;
class DesktopPlatform;
class TextLabel;

class NativeTitleStrip : public KitWidget {
  Q_OBJECT
 public:
  enum class Button { minimise, maximise, close };

  // The window controls go through the platform; without one (previews,
  // tests) they act on the window the strip sits in.
  NativeTitleStrip(DesktopPlatform* platform, const QString& title, QWidget* parent = nullptr);
  ~NativeTitleStrip() override;

  [[nodiscard]] QString title() const;
  void setTitle(const QString& title);
  // Widgets placed in the strip's row, or none; the strip takes them over.
  void setMenuBar(QWidget* menuBar);
  void setSyncPill(QWidget* syncPill);
  [[nodiscard]] DesktopPlatform* platform() const { return _platform; }
  // The window button of that kind (for tests and focus order).
  [[nodiscard]] CaptionButton* button(Button which) const;
  // Whether the maximise button currently offers to restore.
  [[nodiscard]] bool showsRestore() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::TitleBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return title(); }

  // The strip's height in logical pixels.
  static constexpr int kHeight = 32;
  // The title keeps this far from both edges.
  static constexpr int kTitleClearance = 300;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void minimise();
  void toggleMaximised();
  [[nodiscard]] bool windowMaximised() const;
  void refreshButtons();
  void placeTitle();

  QPointer<DesktopPlatform> _platform;
  KitWidget* _mark;
  TextLabel* _title;
  CaptionButton* _minimise;
  CaptionButton* _maximise;
  CaptionButton* _close;
  QPointer<QWidget> _window;
  QHBoxLayout* _row;
  QPointer<QWidget> _menuBar;
  QPointer<QWidget> _syncPill;
};

}  // namespace quorvel
