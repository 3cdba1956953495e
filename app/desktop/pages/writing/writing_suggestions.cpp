/*
 * Shows suggestions as pins beside their lines and opens one as a card with its actions.
 * SuggestionMargin::setInputs() makes the pins, then creates, updates or deletes the card, and
 * ends in relayout(), which gets line anchors from the editor and positions from placeMargin().
 * relayout() also runs when the editor's geometry or the margin's size changes. Taps, keys and
 * buttons only call the callbacks in the inputs; the open suggestion changes when new inputs
 * arrive. suggestionKind() and suggestionCardActions() decide how a kind looks and what it offers.
 */
#include "desktop/pages/writing/writing_suggestions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {
namespace {

// Distance between the left edges of pins that share a line.
constexpr double kPinStep = 28;
// Gap between the line's anchor and its first pin, also kept free at the margin's right edge.
constexpr double kPinAfterLine = 6;
constexpr double kCardMaxWidth = 296;
// Free space kept on the left and right of the card.
constexpr double kCardSide = 8;

// The kind's badge: a small bubble in the kind's colour with its icon.
class KindBadge : public KitWidget {
 public:
  KindBadge(QString kind, QWidget* parent) : KitWidget(parent), _kind(std::move(kind)) {
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SuggestionKindLook look = suggestionKind(_kind, tokens());
    // A radius of 10 is half the badge's side, so the corners that follow it are fully round.
    paintBox(painter, QRectF(rect()), suggestionBubble(10), look.colour);
    paintIcon(painter, QRectF(rect()), look.icon, 11, tokens().onAccent);
  }

 private:
  QString _kind;
};

// The clarity rewrite as a quotation with an accent rule on its left.
class RewriteQuote : public QWidget {
 public:
  RewriteQuote(const QString& text, const QuorvelType& scale, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Leaves 11 pixels on the left: 2 for the rule drawn in paintEvent() and 9 between it and the
    // text.
    row->setContentsMargins(11, 0, 0, 0);
    QLabel* label = assistantLabel(QStringLiteral("\u201C") + text + QStringLiteral("\u201D"),
                                   scale.serif(12, {.height = 1.5}), this);
    row->addWidget(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, 2, height()), QuorvelTokens::of(this).accent);
  }
};

// A citation key of a coverage gap.
class SuggestionKeyChip : public KitWidget {
 public:
  SuggestionKeyChip(QString key, QWidget* parent) : KitWidget(parent), _key(std::move(key)) {
    // Must match the size and weight used in paintEvent(); the colour does not matter for the
    // width.
    const QuorvelTextStyle style = type().mono(10, {.weight = 500});
    // The 16 is the padding of both ends and also covers the fraction that int() drops: 41.7 gives
    // 41 + 16 = 57.
    setFixedSize(QSize(int(textWidth(_key, style)) + 16, 20));
    setAccessibleName(_key);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), height() / 2.0, tokens().fill);
    paintText(painter, QRectF(rect()), _key, type().mono(10, {.colour = tokens().success, .weight = 500}),
              {Qt::AlignCenter, 1, false});
  }

 private:
  QString _key;
};

}  // namespace

// ---- looks and actions -------------------------------------------------------------------

SuggestionKindLook suggestionKind(const QString& kind, const QuorvelTokens& tokens) {
  if (kind == QLatin1String("coverage_gap"))
    return {icons::library, QStringLiteral("Coverage gap"), tokens.success};
  if (kind == QLatin1String("unsupported_claim"))
    return {icons::quote, QStringLiteral("Unsupported claim"), tokens.danger};
  if (kind == QLatin1String("consistency"))
    return {icons::arrowUpDown, QStringLiteral("Consistency"), tokens.violetStrong};
  if (kind == QLatin1String("clarity")) return {icons::sparkles, QStringLiteral("Clarity"), tokens.accent};
  // An unknown kind ends up here and still gets a pin, a badge and a title, though
  // suggestionCardActions() gives it no buttons.
  return {icons::sparkles, QStringLiteral("Suggestion"), tokens.accent};
}

// The fourth corner stays at 3 whatever the radius, which gives the bubble its pointed corner.
Radii suggestionBubble(double radius) { return {radius, radius, radius, 3}; }

// Lists a kind's buttons in display order; the card makes the first one primary. The leading flag
// marks actions that change the text, and Tab runs the first of those. The lambdas copy the
// actions and the suggestion, so they stay valid after the arguments are gone, and each tests its
// callback when pressed.
QList<SuggestionCardAction> suggestionCardActions(const WritingSuggestion& suggestion, bool canApply,
                                                  const std::optional<QString>& spendBlock,
                                                  std::optional<qint64> rephraseCost,
                                                  const SuggestionActions& actions) {
  QList<SuggestionCardAction> out;
  const QString kind = suggestion.kind();
  if (kind == QLatin1String("coverage_gap")) {
    // Not flagged as applying, so Tab does not start a draft. It is offered whether or not
    // canApply is set.
    out.append({false,
                icons::sparkles,
                QStringLiteral("Draft a bridging paragraph"),
                [actions, suggestion] {
                  if (actions.draftFromGap) actions.draftFromGap(suggestion);
                },
                {}});
  } else if (kind == QLatin1String("unsupported_claim")) {
    // Without canApply this kind has no buttons at all, not even the one that shows the paper.
    if (canApply) {
      out.append({true, icons::quote, QStringLiteral("Add citation"),
                  [actions, suggestion] {
                    if (actions.apply) actions.apply(suggestion, std::nullopt);
                  },
                  QStringLiteral("Add citation (Tab)")});
      if (const auto paperId = suggestion.paperId()) {
        const qint64 id = *paperId;
        out.append({false,
                    std::nullopt,
                    QStringLiteral("Show in paper"),
                    [actions, id] {
                      if (actions.openPaper) actions.openPaper(id, std::nullopt);
                    },
                    {}});
      }
    }
  } else if (kind == QLatin1String("consistency")) {
    if (canApply) {
      // Only the first choice gets the check icon and the "(Tab)" hint, because Tab runs the first
      // applying action. With choices A and B, Tab applies A, and B has to be pressed.
      bool first = true;
      for (const WritingSuggestion::Choice& choice : suggestion.choices()) {
        // The lambda needs its own copy, since the choice is only a reference into the list being
        // walked.
        const QString value = choice.value;
        out.append({true, first ? std::optional<Icon>(icons::check) : std::nullopt, choice.label,
                    [actions, suggestion, value] {
                      if (actions.apply) actions.apply(suggestion, value);
                    },
                    first ? choice.label + QStringLiteral(" (Tab)") : QString()});
        first = false;
      }
    }
  } else if (kind == QLatin1String("clarity")) {
    if (canApply) {
      out.append({true, icons::sparkles, QStringLiteral("Apply rewrite"),
                  [actions, suggestion] {
                    if (actions.apply) actions.apply(suggestion, std::nullopt);
                  },
                  QStringLiteral("Apply rewrite (Tab)")});
    }
    // A reason not to spend takes the place of the price. Otherwise a cost of 3 reads "Another
    // rewrite · 3 credits", and an unknown or zero cost leaves the plain text.
    QString tooltip = QStringLiteral("Another rewrite");
    if (spendBlock) {
      tooltip = *spendBlock;
    } else if (rephraseCost && *rephraseCost != 0) {
      tooltip = QStringLiteral("Another rewrite \u00B7 ") + QString::number(*rephraseCost) +
                QStringLiteral(" credits");
    }
    // Stays empty under a spend block: the button is still listed, and its tooltip carries the
    // reason.
    std::function<void()> again;
    if (!spendBlock) {
      again = [actions, suggestion] {
        if (actions.rephrase) actions.rephrase(suggestion);
      };
    }
    // Offered without canApply too, in which case it is the card's first button and so the primary
    // one.
    out.append({false, std::nullopt, QStringLiteral("Rephrase again"), again, tooltip});
  }
  return out;
}

double suggestionCardWidth(double marginWidth) {
  // A margin of 320 leaves 304 and is capped at 296, one of 200 gives 184, and one narrower than
  // 16 gives 0 rather than a negative width.
  return std::clamp(marginWidth - 2 * kCardSide, 0.0, kCardMaxWidth);
}

// Works out positions in the margin's coordinates without touching a widget. The result has one
// entry per line in the same order, empty for a pin that is not shown, because relayout() matches
// pins by index. The card gets a position only when the open pin has one.
MarginPlacement placeMargin(const QList<qint64>& lines,
                            const std::function<std::optional<LineAnchor>(int)>& anchorOf, QSizeF margin,
                            std::optional<int> openIndex, QSizeF card) {
  MarginPlacement out;
  const double width = margin.width();
  const double height = margin.height();
  QHash<qint64, int> anchoredOnLine;
  std::optional<QPointF> openAt;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const std::optional<LineAnchor> anchor = anchorOf(int(lines[i]));
    if (!anchor) {
      // The empty entry keeps the later pins at their own index.
      out.pins.append(std::nullopt);
      continue;
    }
    // Number of earlier pins on the same line. For an anchor at x = 100 the pins start at 106, 134
    // and 162.
    const int k = anchoredOnLine.value(lines[i], 0);
    anchoredOnLine[lines[i]] = k + 1;
    // Near the right edge the clamp holds pins back, so several of them may share the last place.
    // The inner max keeps the upper bound from falling below 0 in a very narrow margin, which
    // std::clamp does not allow.
    const double x = std::clamp(anchor->x + kPinAfterLine + kPinStep * k, 0.0,
                                std::max(0.0, width - (kSuggestionPinSize + kPinAfterLine)));
    const double y = anchor->top + (anchor->height - kSuggestionPinSize) / 2;
    // Dropped only when wholly above or below the margin; a pin cut by the edge stays.
    if (y + kSuggestionPinSize < 0 || y > height) {
      out.pins.append(std::nullopt);
      continue;
    }
    out.pins.append(QPointF(x, y));
    if (openIndex && *openIndex == i) openAt = QPointF(x, y);
  }
  if (openAt) {
    // For a margin of 320, a card of 296 and a pin at x = 200, the card would like to start at
    // 194, but the last place where it fits is 320 - 8 - 296 = 16. On a margin too narrow for it,
    // the left gap wins.
    const double cardWidth = std::min(card.width(), width - 2 * kCardSide);
    const double left = std::max(kCardSide, std::min(openAt->x() - 6, width - kCardSide - cardWidth));
    // The card opens towards the larger half: above a pin whose middle is in the lower half,
    // otherwise below it, with 4 pixels between them.
    const bool lowerHalf = openAt->y() + kSuggestionPinSize / 2 >= height / 2;
    const double top = lowerHalf ? openAt->y() - 4 - card.height() : openAt->y() + kSuggestionPinSize + 4;
    out.card = QPointF(left, top);
  }
  return out;
}

// ---- SuggestionPin -----------------------------------------------------------------------

SuggestionPin::SuggestionPin(WritingSuggestion suggestion, std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent), _suggestion(std::move(suggestion)), _onTap(std::move(onTap)) {
  // Larger than the bubble by kInset on each side, because the shadow, the halo and the hover size
  // are painted outside it. relayout() subtracts the same inset when it moves the pin.
  const int side = int(kSuggestionPinSize + 2 * kInset);
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  // The pin can be reached with Tab, but a click does not give it the focus.
  setFocusPolicy(Qt::TabFocus);
  setToolTip(plainToolTip(suggestionKind(_suggestion.kind(), tokens()).label));
}

void SuggestionPin::setOpen(bool open) {
  // SuggestionMargin::setInputs() calls this for each pin every time, so an unchanged state must
  // not repaint.
  if (_open == open) return;
  _open = open;
  update();
}

QString SuggestionPin::accessibleFallbackName() const {
  const QString label = suggestionKind(_suggestion.kind(), tokens()).label;
  return _open ? label : label + QStringLiteral(", show suggestion");
}

QStringList SuggestionPin::accessibleActionNames() const { return pressActionWhile(true); }

void SuggestionPin::doAccessibleAction(const QString&) {
  if (_onTap) _onTap();
}

void SuggestionPin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const SuggestionKindLook look = suggestionKind(_suggestion.kind(), t);
  const double scale = isHovered() ? 1.08 : 1.0;
  const double side = kSuggestionPinSize * scale;
  // Centres the bubble at either scale, so it grows evenly on all sides under the mouse.
  const double offset = (width() - side) / 2;
  const QRectF box(offset, offset, side, side);
  const Radii radii = suggestionBubble(12 * scale);
  QColor shadow = t.ink;
  shadow.setAlphaF(0.25);
  const double drop = _open ? 2 : 1;
  // Painted from back to front: shadow, halo of the open pin, ring in the surface colour, bubble,
  // icon. Each layer covers the middle of the one before, so changing the order would hide the
  // ring or the bubble.
  paintBox(painter, box.translated(0, drop).adjusted(-1, -1, 1, 1), radii.grown(1), withAlpha(shadow, 0.18));
  if (_open) paintBox(painter, box.adjusted(-6, -6, 6, 6), radii.grown(6), withAlpha(look.colour, 0.35));
  paintBox(painter, box.adjusted(-2, -2, 2, 2), radii.grown(2), t.surface);
  paintBox(painter, box, radii, look.colour);
  paintIcon(painter, box, look.icon, 12 * scale, t.onAccent);
}

void SuggestionPin::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void SuggestionPin::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _onTap) {
    _onTap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// ---- SuggestionCard ----------------------------------------------------------------------

SuggestionCard::SuggestionCard(SuggestionCardInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  setFocusPolicy(Qt::StrongFocus);
  rebuild();
  // Takes the focus once it is on screen, so Tab and Escape reach it.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void SuggestionCard::setInputs(SuggestionCardInputs inputs) {
  // Compared before the move below replaces the old inputs.
  const bool another = inputs.suggestion.id() != _inputs.suggestion.id();
  _inputs = std::move(inputs);
  rebuild();
  // Stepping to another suggestion brings the focus to the card, while an update of the same one
  // does not pull it away from the text.
  if (another) setFocus(Qt::OtherFocusReason);
}

QString SuggestionCard::accessibleFallbackName() const {
  return suggestionKind(_inputs.suggestion.kind(), tokens()).label + QStringLiteral(", suggestion ") +
         QString::number(_inputs.position) + QStringLiteral(" of ") + QString::number(_inputs.count);
}

// Makes the whole content anew from _inputs, so none of the header, message or buttons has to be
// kept in step with single changes.
void SuggestionCard::rebuild() {
  // Read before the deletion: the focus may sit on a button that goes away with _body, and Tab and
  // Escape work only while the card or a child of it has the focus.
  const bool hadFocus = hasFocus() || (focusWidget() && isAncestorOf(focusWidget()));
  // Takes the buttons with it as its children, so the pointers in _buttons must be cleared too. On
  // the first run there is nothing to delete.
  delete _body;
  _buttons.clear();
  // A widget holds one layout at a time; the old one has to go before the new one can be
  // installed.
  delete layout();

  _body = new QWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_body);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(14, 12, 10, 14);
  column->setSpacing(0);

  addHeader(column);
  column->addSpacing(10);
  column->addWidget(new AssistantRule(_body));
  column->addSpacing(10);
  addMessage(column);
  column->addSpacing(11);
  addActions(column);
  // Qt leaves a child hidden when it is created under a parent that is already visible.
  _body->show();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  updateGeometry();
}

// The kind with its hint, the place among the suggestions, stepping and
// closing.
void SuggestionCard::addHeader(QVBoxLayout* column) {
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  const WritingSuggestion& s = _inputs.suggestion;
  const SuggestionKindLook look = suggestionKind(s.kind(), t);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(new KindBadge(s.kind(), _body), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(1);
  titles->addWidget(assistantLabel(look.label, scale.sans(12, {.weight = 600}), _body, false));
  titles->addWidget(assistantLabel(QStringLiteral("ASSISTANT \u00B7 ") + suggestionHint(s),
                                   scale.mono(10, {.colour = t.inkTertiary}), _body, false));
  header->addLayout(titles, 1);
  header->addWidget(
      assistantLabel(QString::number(_inputs.position) + QStringLiteral("/") + QString::number(_inputs.count),
                     scale.mono(10, {.colour = t.inkTertiary}), _body, false));
  // A lone suggestion keeps both arrows, but without an action.
  const bool stepping = _inputs.count > 1;
  // Makes the action for one direction. It looks up onStep when pressed, so it uses the card's
  // inputs of that moment.
  auto step = [this](int delta) {
    return [this, delta] {
      if (_inputs.onStep) _inputs.onStep(delta);
    };
  };
  for (const auto& [icon, tip, action] :
       {std::tuple{icons::chevronUp, QStringLiteral("Previous suggestion"), stepping ? step(-1) : Action()},
        std::tuple{icons::chevronDown, QStringLiteral("Next suggestion"), stepping ? step(1) : Action()},
        std::tuple{icons::x, QStringLiteral("Close"), Action([this] {
                     if (_inputs.onClose) _inputs.onClose();
                   })}}) {
    auto* button = new DIconButton(icon, tip, action, _body);
    button->setButtonSize(24);
    button->setIconSize(13);
    header->addWidget(button, 0, Qt::AlignTop);
  }
  column->addLayout(header);
}

// What the suggestion says, with the key, the rewrite or the missing keys
// its kind carries.
void SuggestionCard::addMessage(QVBoxLayout* column) {
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  const WritingSuggestion& s = _inputs.suggestion;
  const QString message = s.message().value_or(QString());
  // The key below depends on the message: without a message it is not shown either.
  if (!message.isEmpty()) {
    column->addWidget(assistantLabel(message, scale.sans(12, {.height = 1.5}), _body));
    const auto key = s.key();
    // Shown on its own line only when the message does not already name it.
    if (s.kind() == QLatin1String("unsupported_claim") && key && !key->isEmpty() && !message.contains(*key)) {
      column->addWidget(assistantLabel(*key, scale.mono(11, {.colour = t.success}), _body, false));
    }
  }
  const QString rewrite = s.rewrite().value_or(QString());
  if (s.kind() == QLatin1String("clarity") && !rewrite.isEmpty()) {
    // Space is needed only between two blocks; without a message the quotation starts at the top.
    if (!message.isEmpty()) column->addSpacing(8);
    column->addWidget(new RewriteQuote(rewrite, scale, _body));
  }
  const QList<QString> keys = s.keys();
  if (s.kind() == QLatin1String("coverage_gap") && !keys.isEmpty()) {
    column->addSpacing(8);
    auto* chips = new AssistantFlow(5, _body);
    for (const QString& key : keys) chips->add(new SuggestionKeyChip(key, chips));
    column->addWidget(chips);
  }
}

// The kind's actions, and Resolve where the text may change.
void SuggestionCard::addActions(QVBoxLayout* column) {
  const WritingSuggestion& s = _inputs.suggestion;
  // Kept in a member because onKey() picks the Tab action from the same list the buttons are made
  // from.
  _actions =
      suggestionCardActions(s, _inputs.canApply, _inputs.spendBlock, _inputs.rephraseCost, _inputs.actions);
  auto* actionRow = new QHBoxLayout();
  actionRow->setSpacing(6);
  auto* buttons = new AssistantFlow(6, _body);
  for (qsizetype i = 0; i < _actions.size(); ++i) {
    const SuggestionCardAction& action = _actions[i];
    // While busy each button keeps its place and loses its action, so nothing can be started
    // twice.
    auto* button = new DButton(action.label, _inputs.busy ? Action() : Action(action.onPressed), buttons);
    button->setVariant(i == 0 ? DButtonVariant::primary : DButtonVariant::secondary);
    button->setHeight(26);
    if (action.icon) button->setIcon(*action.icon);
    if (!action.tooltip.isEmpty()) button->setTooltip(action.tooltip);
    // The progress shows on the first button, whichever action set the suggestion busy.
    if (i == 0 && _inputs.busy) button->setBusy(true);
    buttons->add(button);
    _buttons.append(button);
  }
  actionRow->addWidget(buttons, 1);
  if (_inputs.canApply) {
    // Not part of _actions, so Tab cannot trigger it. Escape does the same through onKey().
    auto* resolve = new DButton(QStringLiteral("Resolve"), _inputs.busy ? Action() : Action([this] {
                                  if (_inputs.actions.dismiss) _inputs.actions.dismiss(_inputs.suggestion);
                                }),
                                _body);
    resolve->setVariant(DButtonVariant::ghost);
    resolve->setHeight(26);
    resolve->setForeground(&QuorvelTokens::inkSecondary);
    resolve->setTooltip(QStringLiteral("Dismiss this suggestion without changing the text (Esc)"));
    actionRow->addWidget(resolve, 0, Qt::AlignTop);
    _buttons.append(resolve);
  }
  column->addLayout(actionRow);
}

// Returns true when the key is used up, and event() then does not pass it on.
bool SuggestionCard::onKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)) {
    // Tab falls back to moving the focus while an action runs.
    if (_inputs.busy) return false;
    // A coverage gap has no applying action, so Tab moves the focus there as usual.
    for (const SuggestionCardAction& action : _actions) {
      if (action.applies && action.onPressed) {
        // The callback may bring new inputs, and addActions() would then replace _actions while
        // the function is still running. The copy keeps it alive until it returns.
        const std::function<void()> run = action.onPressed;
        run();
        return true;
      }
    }
    return false;
  }
  if (event->key() == Qt::Key_Escape) {
    // Swallowed, so that Escape neither dismisses the suggestion during an action nor reaches a
    // widget further up.
    if (_inputs.busy) return true;
    // Where the text may change, Escape dismisses the suggestion; otherwise it only closes the
    // card and the suggestion stays.
    if (_inputs.canApply) {
      if (_inputs.actions.dismiss) _inputs.actions.dismiss(_inputs.suggestion);
    } else if (_inputs.onClose) {
      _inputs.onClose();
    }
    return true;
  }
  return false;
}

bool SuggestionCard::event(QEvent* event) {
  // Tab would move the focus before keyPressEvent sees it. A key reaches the
  // card only while it or one of its buttons holds the focus, whether the
  // window is active or not.
  if (event->type() == QEvent::KeyPress && onKey(static_cast<QKeyEvent*>(event))) return true;
  return KitWidget::event(event);
}

void SuggestionCard::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  KitWidget::mousePressEvent(event);
}

void SuggestionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Half a pixel in, so that the one-pixel border falls on whole pixels and is not blurred or cut
  // at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, 12, t.surface, hasFocus() ? t.borderStrong : t.border);
}

// ---- SuggestionMargin --------------------------------------------------------------------

SuggestionMargin::SuggestionMargin(WritingEditorHandle& editor, QWidget* parent)
    : QWidget(parent), _editor(&editor) {
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // The anchors are not stored here, so each change of the editor's geometry means asking for them
  // again.
  connect(&editor, &WritingEditorHandle::geometryChanged, this, &SuggestionMargin::relayout);
}

void SuggestionMargin::setInputs(SuggestionMarginInputs inputs) {
  _inputs = std::move(inputs);
  // Pins are kept while their suggestion stays at its place; only the
  // changed ones are made again.
  QStringList wanted;
  for (const PlacedSuggestion& placed : _inputs.placed) wanted << placed.suggestion.id();
  QStringList have;
  for (SuggestionPin* pin : _pins) have << pin->suggestion().id();
  // Ids are compared in order, so an added, removed or moved suggestion makes the whole row of
  // pins anew. With equal lists the pins stay, along with their hover and focus.
  if (wanted != have) {
    qDeleteAll(_pins);
    _pins.clear();
    for (const PlacedSuggestion& placed : _inputs.placed) {
      const QString id = placed.suggestion.id();
      // The tap handler holds the id, not the index, and reads openId when tapped: the same pin
      // opens its suggestion and, once open, closes it.
      auto* pin = new SuggestionPin(
          placed.suggestion,
          [this, id] {
            if (!_inputs.onOpen) return;
            if (_inputs.openId == id) {
              _inputs.onOpen(std::nullopt);
            } else {
              _inputs.onOpen(id);
            }
          },
          this);
      pin->setObjectName(QStringLiteral("suggestion-pin-") + id);
      pin->show();
      _pins.append(pin);
    }
  }
  std::optional<int> openIndex;
  for (qsizetype i = 0; i < _inputs.placed.size(); ++i) {
    // An openId that is not among the placed suggestions matches nothing, and the card is deleted
    // below. The index is valid for _pins because the step above gave it one pin per suggestion in
    // the same order.
    const bool open = _inputs.openId && _inputs.placed[i].suggestion.id() == *_inputs.openId;
    _pins[i]->setOpen(open);
    if (open) openIndex = int(i);
  }
  if (!openIndex) {
    delete _card;
    _card = nullptr;
  } else {
    const PlacedSuggestion& open = _inputs.placed[*openIndex];
    // Positions count from 1, so index 2 of 5 reads "3/5". The card is busy only when busyId names
    // this very suggestion.
    SuggestionCardInputs card{open.suggestion,
                              *openIndex + 1,
                              int(_inputs.placed.size()),
                              _inputs.busyId && *_inputs.busyId == open.suggestion.id(),
                              _inputs.canApply,
                              _inputs.spendBlock,
                              _inputs.rephraseCost,
                              _inputs.actions,
                              [this, suggestion = open.suggestion](int delta) {
                                if (_inputs.onStep) _inputs.onStep(suggestion, delta);
                              },
                              [this] {
                                if (_inputs.onOpen) _inputs.onOpen(std::nullopt);
                              }};
    // An existing card is filled again instead of replaced, which lets SuggestionCard::setInputs()
    // see whether the suggestion is another one and handle the focus.
    if (_card) {
      _card->setInputs(std::move(card));
    } else {
      _card = new SuggestionCard(std::move(card), this);
    }
    _card->setObjectName(QStringLiteral("suggestion-card-") + open.suggestion.id());
    _card->show();
    // Pins made after the card would otherwise lie on top of it.
    _card->raise();
  }
  // Last, since it places the pins and the card as they are now and cuts the mask to them.
  relayout();
}

void SuggestionMargin::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void SuggestionMargin::relayout() {
  QList<qint64> lines;
  std::optional<int> openIndex;
  // The open index is found again here, because this also runs on its own after a scroll or resize
  // signal.
  for (qsizetype i = 0; i < _inputs.placed.size(); ++i) {
    lines.append(_inputs.placed[i].line);
    if (_inputs.openId && _inputs.placed[i].suggestion.id() == *_inputs.openId) openIndex = int(i);
  }
  QSizeF cardSize;
  if (_card) {
    const double cardWidth = suggestionCardWidth(width());
    // heightForWidth() is -1 for a layout whose height does not depend on its width; the size hint
    // stands in then. A card taller than the margin is cut to the margin's height.
    const int cardHeight =
        std::min(_card->heightForWidth(int(cardWidth)) > 0 ? _card->heightForWidth(int(cardWidth))
                                                           : _card->sizeHint().height(),
                 height());
    cardSize = QSizeF(cardWidth, cardHeight);
  }
  // Without an editor no line has an anchor, so all pins and the card are hidden.
  const WritingEditorHandle* editor = _editor.data();
  const MarginPlacement placement = placeMargin(
      lines, [editor](int line) { return editor ? editor->lineAnchor(line) : std::nullopt; }, QSizeF(size()),
      openIndex, cardSize);
  // Collects what the mask at the end leaves open to the mouse. Qt takes a null region as no mask
  // at all, which would make the whole margin block the editor, so one corner pixel is used when
  // nothing is shown.
  QRegion taken;
  for (qsizetype i = 0; i < _pins.size() && i < placement.pins.size(); ++i) {
    SuggestionPin* pin = _pins[i];
    if (!placement.pins[i]) {
      pin->hide();
      continue;
    }
    // The placement gives the bubble's corner, and the widget's own corner lies kInset further up
    // and left.
    const QPoint at = (*placement.pins[i] - QPointF(SuggestionPin::kInset, SuggestionPin::kInset)).toPoint();
    pin->move(at);
    pin->show();
    taken += QRect(at, pin->size());
  }
  if (_card) {
    // When the open pin leaves the view, the card is only hidden, and it comes back with the pin.
    // Deleting it is left to setInputs().
    if (placement.card) {
      const QRect box(placement.card->toPoint(), cardSize.toSize());
      _card->setGeometry(box);
      _card->show();
      taken += box;
    } else {
      _card->hide();
    }
  }
  // Only the pins and the card take the mouse; the editor below gets the rest.
  setMask(taken.isEmpty() ? QRegion(0, 0, 1, 1) : taken);
}

}  // namespace quorvel

#include "moc_writing_suggestions.cpp"
