/*
 * Shows a floating find-and-replace strip whose whole look follows from one inputs value, _in. The
 * constructor builds each row and button once, and rebuild() then sets their texts, visibility and
 * callbacks from _in. setInputs() replaces that value and runs rebuild() again. Nothing here
 * searches: presses go out through the callbacks in _in, and their outcome shows once new inputs
 * come in. The replacement text is the exception, as it lives in the strip's own field.
 */
#include "desktop/pages/writing/find_strip.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The sides get 4 more than this because paintEvent() insets the box by 4 there: content starts at
// 10, which is 6 inside the border.
constexpr int kPad = 6;

DIconButton* stepButton(const Icon& icon, const QString& tooltip, QWidget* parent) {
  auto* button = new DIconButton(icon, tooltip, {}, parent);
  button->setButtonSize(24);
  button->setIconSize(14);
  return button;
}

DButton* optionButton(const QString& label, QWidget* parent) {
  auto* button = new DButton(label, {}, parent);
  button->setVariant(DButtonVariant::ghost);
  button->setHeight(24);
  button->setFontSize(11);
  return button;
}

}  // namespace

// An error wins over the count, and the index is zero-based: index 2 of 7 matches reads "3 OF 7".
QString FindStrip::countLabel(int index, int count, bool error) {
  if (error) return QStringLiteral("INVALID REGEXP");
  if (count > 0) return QString::number(index + 1) + QStringLiteral(" OF ") + QString::number(count);
  return QStringLiteral("NO MATCHES");
}

FindStrip::FindStrip(QWidget* parent) : QWidget(parent) {
  // The strip paints its own rounded box, so the margin around it has to stay see-through for the
  // shadow.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPad + 4, kPad, kPad + 4, kPad);
  column->setSpacing(4);

  auto* first = new QWidget(this);
  first->setFixedHeight(28);
  auto* row = new QHBoxLayout(first);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // The icon is provisional and the tooltip empty because rebuild() sets both for the open or
  // folded state.
  _toggle = stepButton(icons::chevronRight, {}, first);
  row->addWidget(_toggle);
  _spacer = new QWidget(first);
  _spacer->setFixedWidth(6);
  row->addWidget(_spacer);
  _count = new TextLabel({}, {}, first);
  _count->setWrap(false);
  row->addWidget(_count);
  row->addStretch(1);
  _previous = stepButton(icons::chevronUp, QStringLiteral("Previous match (Shift+Enter)"), first);
  _next = stepButton(icons::chevronDown, QStringLiteral("Next match (Enter)"), first);
  _close = stepButton(icons::x, QStringLiteral("Stop finding (Esc)"), first);
  row->addWidget(_previous);
  row->addWidget(_next);
  row->addWidget(_close);
  column->addWidget(first);

  _optionsRow = new QWidget(this);
  auto* options = new QHBoxLayout(_optionsRow);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(2);
  _matchCase = optionButton(QStringLiteral("Match case"), _optionsRow);
  _regexp = optionButton(QStringLiteral("Regexp"), _optionsRow);
  _byWord = optionButton(QStringLiteral("By word"), _optionsRow);
  _regexp->setTooltip(patternHelp);
  options->addWidget(_matchCase);
  options->addWidget(_regexp);
  options->addWidget(_byWord);
  options->addStretch(1);
  column->addWidget(_optionsRow);

  _error = new TextLabel({}, {}, this);
  _error->setAccessibleRole(QAccessible::AlertMessage);
  column->addWidget(_error);

  _replaceRow = new QWidget(this);
  auto* replace = new QHBoxLayout(_replaceRow);
  replace->setContentsMargins(0, 0, 0, 0);
  replace->setSpacing(4);
  DTextField::Options field;
  field.hint = QStringLiteral("Replace with…");
  field.height = 28;
  field.fontSize = 12;
  field.semanticLabel = QStringLiteral("Replace with");
  _replaceField = new DTextField(field, _replaceRow);
  _replaceField->setObjectName(QStringLiteral("find-strip-replace"));
  _replaceField->setFixedWidth(180);
  // Looks up _in.replace at the moment of submitting, so rebuild() needn't bind the field again
  // when the inputs change.
  _replaceField->setOnSubmitted([this](const QString&) { runAction(_in.replace); });
  _replace = new DButton(QStringLiteral("Replace"), {}, _replaceRow);
  _replace->setTooltip(QStringLiteral("Replace this match (Enter)"));
  _replace->setVariant(DButtonVariant::secondary);
  _replace->setHeight(28);
  _replaceAll = new DButton(QStringLiteral("Replace all"), {}, _replaceRow);
  _replaceAll->setTooltip(QStringLiteral("Replace every match (Ctrl+Enter)"));
  _replaceAll->setVariant(DButtonVariant::secondary);
  _replaceAll->setHeight(28);
  replace->addWidget(_replaceField);
  replace->addWidget(_replace);
  replace->addWidget(_replaceAll);
  column->addWidget(_replaceRow);
  // Has to come last, since it uses every widget made above. It gives the strip a consistent state
  // from default inputs before the first setInputs().
  rebuild();
}

void FindStrip::setInputs(Inputs inputs) {
  // Compared before the move below overwrites the old error.
  const bool errorChanged = inputs.error != _in.error;
  _in = std::move(inputs);
  rebuild();
  // Announces an error only when it differs from the last one, so that updates repeating it stay
  // quiet, as does clearing it. It follows rebuild(), when the label already holds the new text.
  if (errorChanged && _in.error) {
    QAccessibleEvent announce(_error, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
  }
}

QString FindStrip::replaceText() const { return _replaceField->text(); }
void FindStrip::setReplaceText(const QString& text) { _replaceField->setText(text); }

void FindStrip::rebuild() {
  // Without a toggleReplace callback the strip is for finding only, and the replace row stays
  // hidden even if replaceShown is set.
  const bool offered = bool(_in.toggleReplace);
  const bool open = offered && _in.replaceShown;
  _toggle->setVisible(offered);
  _toggle->setIcon(open ? icons::chevronDown : icons::chevronRight);
  _toggle->setTooltip(open ? QStringLiteral("Hide replace")
                           : QStringLiteral("Replace (") + replaceShortcutLabel + QStringLiteral(")"));
  _toggle->setBackground(open ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  _toggle->setOnPressed(_in.toggleReplace);
  _spacer->setVisible(!open);

  const bool error = _in.error.has_value();
  const int count = _in.count;
  _count->setText(countLabel(_in.index, count, error));
  // The counts are captured by value, so the style function doesn't depend on locals of this call.
  // Zero matches are coloured like an error.
  _count->setStyle([count, error](const QuorvelType& type) {
    const auto& t = type.tokens();
    return type.mono(10, TextArgs{.colour = (count > 0 && !error) ? t.inkSecondary : t.danger,
                                  .letterSpacing = 0.04,
                                  .weight = 600});
  });
  // Stepping needs a second match to go to: with a count of 1 both buttons get an empty action,
  // while replacing below is still bound.
  _previous->setOnPressed(count > 1 ? _in.previous : Action());
  _next->setOnPressed(count > 1 ? _in.next : Action());
  _close->setOnPressed(_in.close ? _in.close : Action([] {}));

  _optionsRow->setVisible(bool(_in.setOptions));
  // A press doesn't change the button itself. It hands a changed copy of the current options to
  // setOptions, and the selected state follows with the next inputs. Both are read from _in at
  // press time, hence the check inside.
  const auto bindOption = [this](DButton* button, bool on, auto flip) {
    button->setSelected(on);
    button->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    button->setOnPressed([this, flip] {
      if (_in.setOptions) _in.setOptions(flip(_in.options));
    });
  };
  bindOption(_matchCase, _in.options.matchCase,
             [](WritingSearchOptions o) { return o.copyWith(!o.matchCase); });
  // std::nullopt holds the place of an option that stays as it is: with match case on, pressing
  // this turns regexp on and keeps match case.
  bindOption(_regexp, _in.options.regexp,
             [](WritingSearchOptions o) { return o.copyWith(std::nullopt, !o.regexp); });
  bindOption(_byWord, _in.options.byWord,
             [](WritingSearchOptions o) { return o.copyWith(std::nullopt, std::nullopt, !o.byWord); });

  _error->setVisible(error);
  _error->setText(_in.error.value_or(QString()));
  _error->setStyle(
      [](const QuorvelType& type) { return type.sans(11, TextArgs{.colour = type.tokens().danger}); });

  // The row is only hidden, so typed replacement text survives folding and unfolding.
  _replaceRow->setVisible(open);
  _replace->setOnPressed(count > 0 ? _in.replace : Action());
  _replaceAll->setOnPressed(count > 0 ? _in.replaceAll : Action());
  // Rows may have appeared or gone above, so the strip takes its new size from the layout.
  adjustSize();
  update();
}

void FindStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  // The inset leaves room for the shadow inside the widget: at 300 by 40 the box is 292 by 34,
  // with more space below than above. The shadow is painted first so the box covers its middle.
  const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -4);
  paintShadows(painter, box, Radii::all(tokens.radii.control), tokens.shadows.popover);
  paintBox(painter, box, tokens.radii.control, tokens.surface, tokens.border);
}

}  // namespace quorvel

#include "moc_find_strip.cpp"
