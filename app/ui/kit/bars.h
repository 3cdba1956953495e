#pragma once

// The page chrome of the phone and tablet kit (top bar, page title, back
// link) and the two navigation bars of the shell: the bottom bar on phones
// and the rail on tablets, whose items can carry a dot for unread or unsent
// things.

#include <QList>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "ui/kit/pressable.h"

namespace quorvel {

enum class TNavDot { unread, pending };
enum class GuideAnchorId;

struct TNavItem {
  QString label;
  Icon icon;
  std::optional<TNavDot> dot;
  // Registers the item as that welcome-guide target.
  std::optional<GuideAnchorId> guideAnchor = std::nullopt;
};

// A row 44 high: a left chevron and the label of the place it returns to,
// announced as one button "Back to <label>".
class TBackLink : public TPressable {
  Q_OBJECT
 public:
  TBackLink(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QString _label;
};

class TTopBar : public KitWidget {
  Q_OBJECT
 public:
  // A back link shows only when both the label and the action are given.
  TTopBar(const QString& backLabel, std::function<void()> onBack, const QString& title = {},
          QList<QWidget*> actions = {}, QWidget* parent = nullptr);
  [[nodiscard]] TBackLink* backLink() const { return _back; }
  [[nodiscard]] QSize sizeHint() const override { return {320, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBackLink* _back = nullptr;
};

class TPageTitle : public KitWidget {
  Q_OBJECT
 public:
  explicit TPageTitle(const QString& title, QList<QWidget*> actions = {},
                      QMargins insets = QMargins(20, 12, 20, 8), QWidget* parent = nullptr);
};

// One entry of a bar; drawn by the bar's settings.
class TNavButton : public KitWidget {
  Q_OBJECT
 public:
  struct Settings {
    QPointF dotOffset;
    bool rail = false;  // icon 21 and a selected fill; else icon 22, no pressed colour
  };
  TNavButton(TNavItem item, bool current, std::function<void()> onTap, Settings settings,
             QWidget* parent = nullptr);
  void setCurrent(bool current);
  [[nodiscard]] bool current() const { return _current; }
  [[nodiscard]] bool pressed() const { return _pressed; }
  // The background painted now: invalid for none.
  [[nodiscard]] QColor background() const;
  [[nodiscard]] QColor inkColour() const;
  [[nodiscard]] QRectF dotRect() const;
  // The label, then "unread" or "changes waiting", joined by ", ".
  [[nodiscard]] QString spokenLabel() const;

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return spokenLabel(); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setPressed(bool pressed);
  void release(QPointF at);
  TNavItem _item;
  bool _current;
  std::function<void()> _onTap;
  Settings _settings;
  bool _pressed = false;
};

class TBottomBar : public KitWidget {
  Q_OBJECT
 public:
  TBottomBar(QList<TNavItem> items, int currentIndex, std::function<void(int)> onSelect,
             QWidget* parent = nullptr);
  // The system's bottom inset (the home-indicator area) added under the row.
  void setBottomInset(int inset);
  void setCurrentIndex(int index);
  [[nodiscard]] QList<TNavButton*> buttons() const { return _buttons; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<TNavButton*> _buttons;
  int _bottomInset = 0;
};

class TRail : public KitWidget {
  Q_OBJECT
 public:
  TRail(QList<TNavItem> items, int currentIndex, std::function<void(int)> onSelect,
        QWidget* parent = nullptr);
  void setInsets(QMargins safeArea);
  void setCurrentIndex(int index);
  [[nodiscard]] QList<TNavButton*> buttons() const { return _buttons; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _mark;
  QList<TNavButton*> _buttons;
  QMargins _safeArea;
};

}  // namespace quorvel
