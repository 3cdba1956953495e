#pragma once

// Sheets and toasts of the phone and tablet kit. showTSheet opens content as
// a modal sheet from the bottom of the window (phones), showTFormSheet as a
// centred panel (tablets); TSheetBody and TSheetHandle give sheet content its
// frame. TToastOverlay shows a ToastController's toasts as cards at the top
// of the screen.

#include <QHash>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "ui/kit/pressable.h"

namespace quorvel {

class ToastController;
struct ToastMessage;
class TextLabel;

// The layer of one open sheet over its window: the barrier and the panel.
// It closes itself when its content calls finish, or on a dismissal where
// allowed, and then reports the value (none when dismissed) and goes.
class TSheetLayer : public KitWidget {
  Q_OBJECT
 public:
  enum class Kind { bottom, form };
  static constexpr double kBottomShare = 0.92;
  static constexpr double kFormShare = 0.86;

  TSheetLayer(QWidget* window, Kind kind, QWidget* content, bool dismissible, double width,
              std::function<void(std::optional<QVariant>)> onClosed);
  ~TSheetLayer() override;

  // The layer that holds the widget, if any.
  static TSheetLayer* of(const QWidget* widget);
  // Closes with the value.
  void finish(const QVariant& value);
  // Closes without a value when dismissal is allowed.
  void dismiss();

  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] QRect panelGeometry() const;
  [[nodiscard]] bool dismissible() const { return _dismissible; }
  // The on-screen keyboard's height: the content moves up by it.
  void setBottomViewInset(int inset);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void close(std::optional<QVariant> value);
  void place();

  QPointer<QWidget> _window;
  Kind _kind;
  QWidget* _panel;
  QPointer<QWidget> _content;
  bool _dismissible;
  double _width;
  std::function<void(std::optional<QVariant>)> _onClosed;
  AccessiblePageCover _cover;
  bool _closed = false;
  bool _barrierPressed = false;
  int _keyboardInset = 0;
  std::optional<QPointF> _dragStart;
  double _dragOffset = 0;
  QPointer<QWidget> _focusBefore;
};

// Opens the content as a modal sheet from the bottom of the host's window,
// at most 92 % of its height, over a `sheetScrim` barrier. While
// `dismissible`, a tap on the barrier, a downward drag of the sheet and
// Escape close it; otherwise only the content does (TSheetLayer::finish).
TSheetLayer* showTSheet(QWidget* host, QWidget* content, bool dismissible = true,
                        std::function<void(std::optional<QVariant>)> onClosed = {});
// Opens the content as a centred panel at most `width` wide and 86 % of the
// window's height; while `dismissible`, a tap on the barrier and Escape close
// it.
TSheetLayer* showTFormSheet(QWidget* host, QWidget* content, double width = 520,
                            std::function<void(std::optional<QVariant>)> onClosed = {},
                            bool dismissible = true);

// The drag handle: a bar 36 by 5 in `lineStrong`, centred, with a gap below.
class TSheetHandle : public KitWidget {
  Q_OBJECT
 public:
  explicit TSheetHandle(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {36, 5 + 10 + 10}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The frame of sheet content: the handle, the title line with `trailing` at
// its end, then the child, which shrinks when the sheet reaches its height
// limit; clear of the bottom inset.
class TSheetBody : public KitWidget {
  Q_OBJECT
 public:
  explicit TSheetBody(QWidget* child, const QString& title = {}, QWidget* trailing = nullptr,
                      int bottomInset = 0, QWidget* parent = nullptr);
  [[nodiscard]] QWidget* child() const { return _child; }

 private:
  QWidget* _child;
};

// One toast card: the headline (the title, else the message), the body (the
// message when there is a title), "now", and the action label.
class TToastCard : public KitWidget {
  Q_OBJECT
 public:
  TToastCard(const ToastMessage& message, std::function<void()> onDismiss, QWidget* parent = nullptr);
  [[nodiscard]] qint64 id() const { return _id; }
  [[nodiscard]] QString headline() const;
  [[nodiscard]] QString body() const;
  [[nodiscard]] bool danger() const { return _danger; }
  [[nodiscard]] TPressable* actionButton() const { return _action; }
  [[nodiscard]] QRectF cardRect() const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {380, heightForWidth(380)}; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  static constexpr int kShadowRoom = 14;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] double textLeft() const;
  [[nodiscard]] double textWidthAt(int width) const;
  qint64 _id;
  QString _title;
  QString _message;
  bool _danger;
  std::function<void()> _onDismiss;
  TPressable* _action = nullptr;
  QWidget* _mark = nullptr;
};

// The application content with the toasts above it: on phones a column
// spanning the width less 8 on each side, on tablets 380 wide at the right
// edge with 8 to spare; its top at `top`. Follows the controller: one card
// per toast, oldest at the top, 8 apart, each kept while it stays.
class TToastOverlay : public KitWidget {
  Q_OBJECT
 public:
  TToastOverlay(ToastController& controller, QWidget* child, int top = 8, QWidget* parent = nullptr);
  void setTablet(bool tablet);
  void setTop(int top);
  [[nodiscard]] QList<TToastCard*> cards() const;
  [[nodiscard]] QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void place();

  ToastController& _controller;
  QWidget* _child;
  int _top;
  bool _tablet = false;
  QList<qint64> _order;
  QHash<qint64, TToastCard*> _cards;
};

}  // namespace quorvel
