#pragma once

// The significance control of the paper header and the popover that explains
// the score: its figure and band, one row per factor with weight, points and
// a bar, and what the score still lacks. The view keeps no state: the score
// lives in the paper and in the controller's significance part.

#include <QWidget>

#include <functional>
#include <optional>

#include "design/kit_widget.h"

namespace quorvel {

class ChromePopover;
class PaperDetailController;
class SignificanceFactor;
class TextLabel;

// One factor: label, "w 0.30", points, the bar and the detail.
class SignificanceFactorRow : public QWidget {
  Q_OBJECT
 public:
  SignificanceFactorRow(const SignificanceFactor& factor, QWidget* parent = nullptr);
};

// The popover's content; redraws on every notice of the controller.
class SignificanceBreakdown : public QWidget {
  Q_OBJECT
 public:
  SignificanceBreakdown(PaperDetailController& controller, std::optional<double> stored,
                        std::function<void()> close, std::function<void()> editBrief,
                        QWidget* parent = nullptr);

 private:
  void rebuild();
  // The steps of rebuild: the score at the top, the factors, the brief's link.
  QWidget* head(std::optional<double> score);
  QWidget* body();
  QWidget* foot();
  PaperDetailController& _controller;
  std::optional<double> _stored;
  std::function<void()> _close;
  std::function<void()> _editBrief;
  QWidget* _content = nullptr;
  // What the content shows of the breakdown: the controller announces every
  // part of the paper, and only a change of this one redraws (a redraw would
  // throw away where the reader had scrolled to).
  struct Shown {
    bool loading = false;
    bool failed = false;
    const void* value = nullptr;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> _shown;
};

// The popover of the score, anchored below `anchor` with its right edge on
// the anchor's. Each opening loads the breakdown again. The header's own
// control uses it, and any other control of the paper can open it too.
class PaperSignificancePopover : public QObject {
  Q_OBJECT
 public:
  PaperSignificancePopover(QWidget* anchor, PaperDetailController& controller, std::optional<double> stored,
                           std::function<void()> editBrief, QObject* parent = nullptr);

  void toggle();
  void close();
  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] ChromePopover* popover() const { return _popover; }
  [[nodiscard]] QWidget* panel() const;

 signals:
  void toggled();

 private:
  PaperDetailController& _controller;
  ChromePopover* _popover = nullptr;
};

// The header's control: tier dot, "SIG", the rounded score and an icon.
class PaperSignificanceButton : public KitWidget {
  Q_OBJECT
 public:
  PaperSignificanceButton(PaperDetailController& controller, std::optional<double> stored,
                          std::function<void()> editBrief, QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;
  [[nodiscard]] PaperSignificancePopover* popover() const { return _popover; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void activate();
  [[nodiscard]] std::optional<double> score() const;

  PaperDetailController& _controller;
  std::optional<double> _stored;
  PaperSignificancePopover* _popover = nullptr;
};

}  // namespace quorvel
