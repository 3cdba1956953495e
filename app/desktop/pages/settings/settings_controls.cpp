/*
 * Builds, lays out and paints the settings controls, and runs the coroutines that report on
 * settings changes. The tab passes a group the selected value and a change handler; the group
 * wraps the handler into one tap action per card or pill, and a click sends that option's value
 * back through it. Setters store the state and ask for a repaint, and the paint methods then read
 * the stored flags, the shared style sizes and the current colour tokens. The same stored action
 * also decides the cursor, the hover look and the accessible disabled state, so these stay in
 * step.
 */
#include "desktop/pages/settings/settings_controls.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_controls.h"
#include "features/projects/autosaved_settings_text.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr const SettingsControlsStyle& kStyle = kSettingsControls;

// A faint accent tint (alpha 0.07), shared by the selected radio card and the hovered pill.
QColor selectedFill(const QuorvelTokens& tokens) { return withAlpha(tokens.accent, kStyle.selectedFill); }

// Draws the radio mark of a card: a filled accent disc with a small inner dot when selected, an
// outlined empty circle otherwise. It leaves its own pen and brush set on the painter, so a caller
// that draws afterwards must set them again.
void paintDot(QPainter& painter, const QPointF& topLeft, bool selected, const QuorvelTokens& tokens) {
  const QRectF box(topLeft, QSizeF(kStyle.dotSize, kStyle.dotSize));
  painter.setPen(selected ? QPen(tokens.accent, 1) : QPen(tokens.borderStrong, 1.2));
  painter.setBrush(selected ? tokens.accent : tokens.surface);
  // Half a pixel in on each side puts the centre of a one-pixel outline on pixel centres and keeps
  // it inside the box.
  painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.onAccent);
    painter.drawEllipse(box.center(), 3, 3);
  }
}

}  // namespace

QuorvelTextStyle settingsSectionLabel(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkTertiary, .height = 1.25, .weight = 600});
}

QuorvelTextStyle settingsSmallText(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkTertiary, .height = 1.45});
}

TextLabel* settingsCostTag(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkTertiary, .height = 1.5, .letterSpacing = 0.04});
  });
}

SettingsDivider::SettingsDivider(QWidget* parent) : KitWidget(parent) { setFixedHeight(1); }

void SettingsDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().divider);
}

// ---- SettingsSection --------------------------------------------------------------------------

SettingsSection::SettingsSection(const QString& title, bool danger, QWidget* trailing, QWidget* parent)
    : KitWidget(parent), _danger(danger) {
  setObjectName(QStringLiteral("settings-section"));
  setAccessibleName(title);
  auto* outer = new QVBoxLayout(this);
  // One pixel at the sides and bottom keeps children from covering the painted border. The top
  // stays 0 so that the header starts at the section's own y = 0, which paintEvent relies on to
  // place the divider.
  outer->setContentsMargins(1, 0, 1, 1);
  outer->setSpacing(0);
  auto* header = new QWidget(this);
  _header = new QHBoxLayout(header);
  _header->setContentsMargins(kStyle.headerInset);
  _title = new TextLabel(title, [danger](const QuorvelType& type) {
    QuorvelTextStyle style = settingsSectionLabel(type);
    if (danger) style.colour = type.tokens().danger;
    return style;
  });
  _title->setWrap(false);
  _title->setAccessibleRole(QAccessible::Heading);
  // The stretch gives the title the spare width, which pushes a trailing widget to the right edge.
  _header->addWidget(_title, 1);
  outer->addWidget(header);
  _column = new QVBoxLayout;
  _column->setContentsMargins(0, 1, 0, 0);
  _column->setSpacing(0);
  outer->addLayout(_column);
  // Runs last because it adds to _header, which must exist by then.
  setTrailing(trailing);
}

QString SettingsSection::title() const { return _title->text(); }

// The section owns the trailing widget: a new one deletes the one before, and null just removes
// it. Passing the current widget again must return early, or it would be deleted and then added.
void SettingsSection::setTrailing(QWidget* trailing) {
  if (_trailing == trailing) return;
  delete _trailing;
  _trailing = trailing;
  if (trailing) _header->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SettingsSection::addChild(QWidget* child) { _column->addWidget(child); }

// The body joins the section when this is called, so its place among the children follows the
// order of the addInsetBody and addChild calls. The caller fills the returned column, which
// belongs to the body widget.
QVBoxLayout* SettingsSection::addInsetBody() {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(kStyle.bodyInset);
  column->setSpacing(12);
  addChild(body);
  return column;
}

void SettingsSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(_danger ? t.dangerBorder : t.border, 1));
  painter.setBrush(t.surface);
  painter.drawRoundedRect(box, kStyle.sectionRadius, kStyle.sectionRadius);
  // The header layout's geometry is relative to the header widget, which sits at the top of the
  // section, so its bottom edge can be used here unconverted. For a header 45 pixels high,
  // bottom() is 44 and the line runs at y = 44.5, filling exactly one pixel row.
  const double y = _header->geometry().bottom() + 0.5;
  painter.setPen(QPen(_danger ? t.dangerBorder : t.divider, 1));
  painter.drawLine(QPointF(1, y), QPointF(width() - 1, y));
}

// ---- SettingsToggleRow ------------------------------------------------------------------------

SettingsToggleRow::SettingsToggleRow(const QString& title, const QString& description,
                                     std::optional<QString> costTag, bool divided, QWidget* parent)
    : DPressable(parent), _divided(divided) {
  setObjectName(QStringLiteral("settings-toggle-row"));
  auto* row = new QHBoxLayout(this);
  // Only a divided row brings its own inset; an undivided one sits flush and leaves the spacing to
  // its container.
  row->setContentsMargins(divided ? QMargins(20, 14, 20, 14) : QMargins());
  row->setSpacing(12);
  _toggle = new DToggle(false, {}, this);
  _toggle->setSemanticLabel(title);
  row->addWidget(_toggle, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  titleLine->addWidget(new TextLabel(title, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
  }));
  _tag = settingsCostTag(costTag.value_or(QString()));
  _tag->setVisible(costTag.has_value());
  titleLine->addWidget(_tag);
  titleLine->addStretch(1);
  words->addLayout(titleLine);
  words->addWidget(new TextLabel(description, settingsSmallText));
  row->addLayout(words, 1);
}

// Keeps the row's copy and the switch equal. pressed() works out the next value from the copy, so
// setting the switch alone would make a click on the row report the wrong value.
void SettingsToggleRow::setValue(bool value) {
  _value = value;
  _toggle->setValue(value);
}

void SettingsToggleRow::setCostTag(const std::optional<QString>& tag) {
  _tag->setText(tag.value_or(QString()));
  _tag->setVisible(tag.has_value());
}

// The switch and the row share one handler, so a click on either reports the same kind of change.
// An empty handler also makes pressable() false and restores the arrow cursor.
void SettingsToggleRow::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  _toggle->setOnChanged(_onChanged);
  setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsToggleRow::pressed() {
  // Reports the wanted value without storing it. With _value false a click sends true, and a
  // second click sends true again until setValue(true) has been called.
  if (_onChanged) _onChanged(!_value);
}

void SettingsToggleRow::paintEvent(QPaintEvent*) {
  if (!_divided) return;
  QPainter painter(this);
  painter.setPen(QPen(tokens().divider, 1));
  // The divider runs along the top edge, parting this row from whatever stands above it.
  painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

// ---- Radio cards ------------------------------------------------------------------------------

SettingsRadioCard::SettingsRadioCard(QWidget* parent) : DPressable(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kStyle.cardRadius, 3, 0.22);
  auto* row = new QHBoxLayout(this);
  // Leaves room on the left for the painted dot, which is not a child widget: 14 inset + 16 dot +
  // 12 gap starts the words at x = 42.
  row->setContentsMargins(kStyle.cardInset.left() + kStyle.dotSize + 12, kStyle.cardInset.top(),
                          kStyle.cardInset.right(), kStyle.cardInset.bottom());
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  _title = new TextLabel({}, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
  });
  titleLine->addWidget(_title);
  _tag = settingsCostTag({});
  titleLine->addWidget(_tag);
  titleLine->addStretch(1);
  words->addLayout(titleLine);
  _description = new TextLabel({}, settingsSmallText);
  words->addWidget(_description);
  // Joining the card's layout gives the labels, created without a parent, the card as their parent
  // and owner.
  row->addLayout(words, 1);
}

// Refills the whole card, so one card can show different choices over time. An empty onTap makes
// it untappable; dimming is a separate flag that only affects the look.
void SettingsRadioCard::setChoice(const SettingsChoice& choice, bool selected, std::function<void()> onTap,
                                  bool dimmed) {
  _label = choice.label;
  _selected = selected;
  _onTap = std::move(onTap);
  _dimmed = dimmed;
  _title->setText(choice.label);
  _tag->setText(choice.costTag.value_or(QString()));
  _tag->setVisible(choice.costTag.has_value());
  _description->setText(choice.description);
  if (choice.monoDescription) {
    _description->setStyle([](const QuorvelType& type) {
      return type.mono(12, {.colour = type.tokens().inkSecondary, .height = 1.6});
    });
  }
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  // The words are child widgets: the whole card fades, not only its frame.
  if (_dimmed && !graphicsEffect()) {
    // Created only when none is set, so repeated refreshes keep the same effect. The widget owns
    // it, and setting null below deletes it.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kStyle.dimmedOpacity);
    setGraphicsEffect(fade);
  } else if (!_dimmed && graphicsEffect()) {
    setGraphicsEffect(nullptr);
  }
  update();
}

QAccessible::State SettingsRadioCard::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  state.disabled = !_onTap;
  return state;
}

void SettingsRadioCard::pressed() {
  if (_onTap) runAction(_onTap);
}

void SettingsRadioCard::interactionChanged() { update(); }

void SettingsRadioCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  QColor border = t.border;
  // Selection wins over hover, and a card without an action shows no hover border.
  if (_selected) {
    border = t.accent;
  } else if (isHovered() && _onTap) {
    border = t.borderHeavy;
  }
  painter.setPen(QPen(border, 1));
  painter.setBrush(_selected ? selectedFill(t) : t.surface);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kStyle.cardRadius,
                          kStyle.cardRadius);
  // With the current insets the dot's box starts at (14, 13); the extra pixel lowers it slightly
  // against the title line.
  paintDot(painter, QPointF(kStyle.cardInset.left(), kStyle.cardInset.top() + 1), _selected, t);
}

SettingsRadioCards::SettingsRadioCards(QList<SettingsChoice> choices, const QString& groupName,
                                       QWidget* parent)
    : KitWidget(parent) {
  setAccessibleName(groupName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kStyle.cardGap);
  // The column layout must be installed first, because setChoices adds the cards through layout().
  // With no handler set yet, the cards start dimmed and untappable until setState is called.
  setChoices(std::move(choices));
}

void SettingsRadioCards::setChoices(QList<SettingsChoice> choices) {
  _choices = std::move(choices);
  // Cards are reused by position: going from two choices to three creates one card, and refresh()
  // refills all three. _choices is replaced before the loop because the next card's index is
  // looked up in the new list.
  while (_cards.size() < _choices.size()) {
    auto* card = new SettingsRadioCard(this);
    card->setObjectName(QStringLiteral("settings-card-") + _choices.at(_cards.size()).value);
    layout()->addWidget(card);
    _cards.append(card);
  }
  refresh();
}

void SettingsRadioCards::setState(const QString& selected, std::function<void(const QString&)> onChanged) {
  _selected = selected;
  _onChanged = std::move(onChanged);
  refresh();
}

// Pushes the stored choices, selection and handler into the cards. Both setters end here, so they
// can be called in either order.
void SettingsRadioCards::refresh() {
  for (int i = 0; i < _choices.size(); ++i) {
    const SettingsChoice& choice = _choices.at(i);
    std::function<void()> tap;
    if (_onChanged && !choice.disabled) {
      // The tap holds its own copies of the handler and value, so it does not depend on the
      // group's members, which a later setState or setChoices may replace.
      auto changed = _onChanged;
      const QString value = choice.value;
      tap = [changed, value] { changed(value); };
    }
    _cards.at(i)->setChoice(choice, choice.value == _selected, std::move(tap),
                            !_onChanged || choice.disabled);
  }
}

// ---- Pills ------------------------------------------------------------------------------------

SettingsPill::SettingsPill(SettingsPillOption option, bool regularWeight, QWidget* parent)
    : DPressable(parent), _option(std::move(option)), _regularWeight(regularWeight) {
  setObjectName(QStringLiteral("settings-pill-") + _option.value);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kStyle.pillRadius, 3, 0.22);
  setFixedHeight(kStyle.pillHeight);
}

QSize SettingsPill::sizeHint() const {
  // The size and weight must match those in paintEvent, or the label would be measured differently
  // from how it is drawn. A text width of 40.3 rounds up to 41, and the two 12-pixel insets make
  // the pill 65 wide.
  const QuorvelTextStyle style = type().sans(12, {.weight = _regularWeight ? 400 : 500});
  return {int(std::ceil(textWidth(_option.label, style))) + 2 * kStyle.pillInset, kStyle.pillHeight};
}

void SettingsPill::setState(bool selected, std::function<void()> onTap) {
  _selected = selected;
  _onTap = std::move(onTap);
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  update();
}

QAccessible::State SettingsPill::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  state.disabled = !_onTap;
  return state;
}

void SettingsPill::pressed() {
  if (_onTap) runAction(_onTap);
}

void SettingsPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before any drawing so that it fades frame and label alike. The pill paints its own text,
  // so it needs no graphics effect as the radio card does.
  if (!_onTap) painter.setOpacity(kStyle.dimmedOpacity);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_selected) {
    painter.setPen(QPen(t.accent, 1));
    painter.setBrush(t.accent);
  } else {
    painter.setPen(QPen(t.borderStrong, 1));
    painter.setBrush(isHovered() && _onTap ? selectedFill(t) : t.surface);
  }
  painter.drawRoundedRect(box, kStyle.pillRadius, kStyle.pillRadius);
  QuorvelTextStyle style = type().sans(
      12, {.colour = _selected ? t.onAccent : t.inkSecondary, .weight = _regularWeight ? 400 : 500});
  paintText(painter, box, _option.label, style, {.alignment = Qt::AlignCenter, .wrap = false});
}

SettingsPills::SettingsPills(QList<SettingsPillOption> options, const QString& groupName, bool regularWeight,
                             QWidget* parent)
    : KitWidget(parent), _options(std::move(options)) {
  setAccessibleName(groupName);
  // One pill per option in the same order, since setState pairs the two lists by index. The pills
  // are in no layout; place() positions them.
  for (const SettingsPillOption& option : _options)
    _pills.append(new SettingsPill(option, regularWeight, this));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Neither argument is kept: each call sets all pills again, so the caller passes both the
// selection and the handler every time.
void SettingsPills::setState(const QString& selected, std::function<void(const QString&)> onChanged) {
  for (int i = 0; i < _options.size(); ++i) {
    std::function<void()> tap;
    if (onChanged) {
      const QString value = _options.at(i).value;
      tap = [onChanged, value] { onChanged(value); };
    }
    _pills.at(i)->setState(_options.at(i).value == selected, std::move(tap));
  }
}

// One pass serves both measuring and placing, so the reported height always fits the actual rows.
// For pills 90, 80 and 60 wide in a width of 200, the first two end at 177; the third would end at
// 244, so it wraps to y = 39 and the height is 71. Without pills the result is still one row.
int SettingsPills::place(int width, bool apply) const {
  int x = 0;
  int y = 0;
  for (SettingsPill* pill : _pills) {
    const QSize size = pill->sizeHint();
    // The x > 0 test keeps a pill wider than the whole row on the row it is on, instead of leaving
    // an empty row above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += kStyle.pillHeight + kStyle.pillGap;
    }
    if (apply) pill->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + kStyle.pillGap;
  }
  return y + kStyle.pillHeight;
}

int SettingsPills::heightForWidth(int width) const { return place(width, false); }

// The preferred size is all pills on a single row; narrower widths are answered by heightForWidth.
QSize SettingsPills::sizeHint() const {
  int w = 0;
  for (SettingsPill* pill : _pills) w += pill->sizeHint().width() + kStyle.pillGap;
  return {w, kStyle.pillHeight};
}

void SettingsPills::resizeEvent(QResizeEvent*) {
  place(width(), true);
  // Reserves the height of the wrapped rows so the parent's layout cannot squeeze them. It depends
  // only on the width, so the relayout it may cause settles once the width stays the same.
  setMinimumHeight(heightForWidth(width()));
}

// ---- runSettingsChange ------------------------------------------------------------------------

QCoro::Task<> runSettingsChange(QPointer<QWidget> view, QCoro::Task<> change) {
  const Outcome<> outcome = co_await capture(std::move(change));
  // The view is checked after the wait because the page may have been closed meanwhile; a failure
  // is then dropped silently.
  if (outcome.ok() || !view) co_return;
  if (DesktopServices* services = DesktopServices::of(view))
    services->toasts().error(apiErrorMessage(outcome.error()));
}

}  // namespace quorvel

namespace quorvel {

QCoro::Task<> recoverSettingsText(QPointer<AutosavedSettingsText> field, QPointer<DesktopServices> services,
                                  QString what) {
  // Both pointers are guarded and taken by value, so the coroutine keeps its own copies while
  // suspended. The field is needed only to start the recovery, the services only afterwards, so
  // each is checked just before its use.
  if (!field) co_return;
  const bool recovered = co_await field->recover();
  // No message appears when nothing was recovered or the services went away during the wait.
  if (!recovered || !services) co_return;
  services->toasts().show(QStringLiteral("Recovered ") + what +
                          QStringLiteral(" typed on this computer that Quorvel had not saved. It is saved "
                                         "once Quorvel takes it."));
}

}  // namespace quorvel

#include "moc_settings_controls.cpp"
