#pragma once

// The suggestion margin the writing page lays over its editor: a coloured pin
// at the end of each line that carries a suggestion and, for the one the user
// opened, a card beside its pin with the suggestion and its actions. Pins and
// card move with the editor's text: every geometry change of the editor
// handle places them again from the editor's line anchors, without building
// anything anew. The margin keeps no state of its own: the open suggestion
// is the page's, the busy id the assistant's, and every action leaves
// through SuggestionActions.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "features/writing/margin_suggestions.h"

class QVBoxLayout;

namespace quorvel {

class DButton;
class QuorvelTokens;
class WritingEditorHandle;
struct LineAnchor;

struct SuggestionKindLook {
  Icon icon;
  QString label;
  QColor colour;
};
// The icon, label and colour of a suggestion kind; unknown kinds look like
// "Suggestion".
SuggestionKindLook suggestionKind(const QString& kind, const QuorvelTokens& tokens);
// Rounded corners of the radius, except the lower-left one, which is 3.
Radii suggestionBubble(double radius);

struct SuggestionActions {
  std::function<void(const WritingSuggestion&, std::optional<QString>)> apply;
  std::function<void(const WritingSuggestion&)> dismiss;
  std::function<void(const WritingSuggestion&)> rephrase;
  std::function<void(qint64, std::optional<qint64>)> openPaper;
  std::function<void(const WritingSuggestion&)> draftFromGap;
};

struct SuggestionCardAction {
  bool applies = false;
  std::optional<Icon> icon;
  QString label;
  std::function<void()> onPressed;  // none: shown disabled
  QString tooltip;
};
// The actions a card offers for the suggestion, in order; the first that
// applies is what Tab runs.
QList<SuggestionCardAction> suggestionCardActions(const WritingSuggestion& suggestion, bool canApply,
                                                  const std::optional<QString>& spendBlock,
                                                  std::optional<qint64> rephraseCost,
                                                  const SuggestionActions& actions);

// Where the margin puts its pins and its card, from the editor's anchors.
struct MarginPlacement {
  QList<std::optional<QPointF>> pins;  // the top-left of each pin's 24 x 24 box; none: not painted
  std::optional<QPointF> card;         // the card's top-left; none: not shown
};
inline constexpr double kSuggestionPinSize = 24;
MarginPlacement placeMargin(const QList<qint64>& lines,
                            const std::function<std::optional<LineAnchor>(int)>& anchorOf, QSizeF margin,
                            std::optional<int> openIndex, QSizeF card);
// The card's width in a margin of that width.
double suggestionCardWidth(double marginWidth);

class SuggestionPin : public KitWidget {
  Q_OBJECT
 public:
  // The pin's widget is larger than its box, for the rings and the shadow.
  static constexpr double kInset = 8;

  SuggestionPin(WritingSuggestion suggestion, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOpen(bool open);
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const WritingSuggestion& suggestion() const { return _suggestion; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  WritingSuggestion _suggestion;
  std::function<void()> _onTap;
  bool _open = false;
};

struct SuggestionCardInputs {
  WritingSuggestion suggestion;
  int position = 1;
  int count = 1;
  bool busy = false;
  bool canApply = false;
  std::optional<QString> spendBlock;
  std::optional<qint64> rephraseCost;
  SuggestionActions actions;
  std::function<void(int)> onStep;
  std::function<void()> onClose;
};

class SuggestionCard : public KitWidget {
  Q_OBJECT
 public:
  explicit SuggestionCard(SuggestionCardInputs inputs, QWidget* parent = nullptr);
  // Shows another suggestion or state in place and takes the focus again
  // when the suggestion changed.
  void setInputs(SuggestionCardInputs inputs);
  [[nodiscard]] const SuggestionCardInputs& inputs() const { return _inputs; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QList<DButton*> actionButtons() const { return _buttons; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void themeChanged() override { rebuild(); }

 private:
  void rebuild();
  void addHeader(QVBoxLayout* column);
  void addMessage(QVBoxLayout* column);
  void addActions(QVBoxLayout* column);
  // Tab and Escape of the focused card; true when the key was taken.
  bool onKey(QKeyEvent* event);

  SuggestionCardInputs _inputs;
  QList<SuggestionCardAction> _actions;
  QList<DButton*> _buttons;
  QWidget* _body = nullptr;
};

struct SuggestionMarginInputs {
  QList<PlacedSuggestion> placed;
  std::optional<QString> openId;
  std::optional<QString> busyId;
  bool canApply = false;
  std::optional<QString> spendBlock;
  std::optional<qint64> rephraseCost;
  SuggestionActions actions;
  std::function<void(std::optional<QString>)> onOpen;
  std::function<void(const WritingSuggestion&, int)> onStep;
};

class SuggestionMargin : public QWidget {
  Q_OBJECT
 public:
  // The page sets the margin over its editor, the same size; only pins and
  // the card take the mouse.
  explicit SuggestionMargin(WritingEditorHandle& editor, QWidget* parent = nullptr);
  void setInputs(SuggestionMarginInputs inputs);

  [[nodiscard]] QList<SuggestionPin*> pins() const { return _pins; }
  [[nodiscard]] SuggestionCard* card() const { return _card; }
  // Places pins and card from the editor's anchors; runs on every geometry
  // change of the editor.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<WritingEditorHandle> _editor;
  SuggestionMarginInputs _inputs;
  QList<SuggestionPin*> _pins;
  SuggestionCard* _card = nullptr;
};

}  // namespace quorvel
