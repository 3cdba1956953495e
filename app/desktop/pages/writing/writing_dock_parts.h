#pragma once

// The small pieces the writing assistant's pane is built from: its filled
// bands, the question bubble, the pills of its chip row and starters, the
// composer's box, and the helpers that lay them out.

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/quorvel_type.h"

class QHBoxLayout;
class QLabel;
class QLayout;

namespace quorvel {

class AssistantFlow;

namespace dockmetrics {
// The gap between the items of the conversation.
constexpr int kItemGap = 18;
// The chip row under the prompt: its chips and small words, and the gap
// between them; the starters above the prompt are a little taller.
constexpr int kChipHeight = 24;
constexpr int kChipGap = 6;
constexpr int kStarterHeight = 26;
}  // namespace dockmetrics

// Takes every item out of the layout, deleting its widgets and inner layouts.
void clearDockLayout(QLayout* layout);

// A filled block in a colour role with a line on one edge: the header and
// the composer.
class DockBand : public QWidget {
 public:
  DockBand(bool lineBelow, QWidget* parent) : QWidget(parent), _lineBelow(lineBelow) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _lineBelow;
};

// A question, right-aligned, in a bubble with a small lower-right corner.
class QuestionBubble : public QWidget {
 public:
  QuestionBubble(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* _label;
};

// A small pill: a draft chip, the scope chip or a starter.
class DockPill : public KitWidget {
 public:
  DockPill(QString label, Icon leading, Icon trailing, double height, std::function<void()> onTap,
           const QString& tooltip, QWidget* parent);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  void setExpanded(bool expanded);
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString&) override { tap(); }
  [[nodiscard]] const QString& label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  // After the event: what a pill runs builds the composer again, this pill
  // with it.
  void tap();
  QString _label;
  Icon _leading;
  Icon _trailing;
  double _height;
  std::function<void()> _onTap;
  bool _expanded = false;
};

// The composer's box: an accent glow in draft intent, a plain border in ask.
class ComposerBox : public QWidget {
 public:
  explicit ComposerBox(QWidget* parent) : QWidget(parent) {}
  void setDrafting(bool drafting);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _drafting = true;
};

// A small word of the chip row ("Write", "from", "Ask") in a group with the
// chip it introduces, so that the two wrap together and no "from" is left at
// the end of a line without its chip.
std::pair<QWidget*, QHBoxLayout*> chipLead(AssistantFlow* flow, const QString& text,
                                           const QuorvelTextStyle& style);

// The price on a send button, "~12 CR" or "2 CR".
QLabel* priceLabel(const QString& text, QWidget* context);

}  // namespace quorvel
