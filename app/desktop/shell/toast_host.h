#pragma once

// The toasts of the whole desktop, as a column of cards near the top right
// corner of the window, oldest at the top, above everything else. A card is
// kept per toast id, so a card stays as it is while others come and go; a
// click on a card dismisses its toast, its link runs the action first.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "design/kit_widget.h"
#include "state/toasts.h"

class QVBoxLayout;

namespace quorvel {

class DLink;
class TextLabel;

class ToastCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 340;
  ToastCard(const ToastMessage& toast, std::function<void()> dismiss, QWidget* parent = nullptr);

  [[nodiscard]] qint64 toastId() const { return _id; }
  [[nodiscard]] QString headline() const;
  [[nodiscard]] TextLabel* messageLine() const { return _message; }
  [[nodiscard]] DLink* actionLink() const { return _link; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Notification; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qint64 _id;
  bool _danger;
  std::function<void()> _dismiss;
  TextLabel* _headline;
  TextLabel* _message = nullptr;
  DLink* _link = nullptr;
};

// Marks a bar whose status and buttons the toasts must not cover (a note's
// top bar and toolbar): while it is shown near the top of the window, under
// the column's corner, the column starts below it. It ends with the widget.
void keepClearOfToasts(QWidget* widget);

class ToastHost : public QWidget {
  Q_OBJECT
 public:
  explicit ToastHost(ToastController& toasts, QWidget* parent = nullptr);

  // The cards on screen, oldest first.
  [[nodiscard]] QList<ToastCard*> cards() const;
  // Puts the column in the top right corner of the parent, below the bars
  // that keep clear of it.
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  QPointer<ToastController> _toasts;
  QVBoxLayout* _column;
  QHash<qint64, ToastCard*> _cards;
};

}  // namespace quorvel
