/*
 * Builds the appearance groups from the stored preferences and hands each choice to the account
 * controller. A tap runs through ChoiceButton::activate() or a segmented control into save(),
 * which counts the running change and calls refresh() before and after it. refresh() updates the
 * chip and calls rebuild() when a stored value differs from what is on screen, so the buttons
 * carry no changeable selection of their own. The hex field is the one control kept across
 * rebuilds; the others are made anew. Since a change can outlast the section, callbacks and the
 * code after a co_await check a QPointer first.
 */
#include "desktop/pages/account/settings_appearance_section.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Shown in the hex field while the stored accent is not a custom one. Equal to the shown colour of
// the Cerulean preset, so field and swatch agree.
const QString kDefaultShown = QStringLiteral("#0691C1");

// `fill`: the control takes the group's width (the tiles), else its own.
QWidget* group(const QString& title, TextLabel* description, QWidget* control, bool fill = false) {
  // Made without a parent: the layout gives the description and the control to this box, and the
  // caller's layout then takes the box.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(21, 21, 21, 21);
  column->setSpacing(0);
  column->addWidget(new TextLabel(title, accountSans(13, &QuorvelTokens::ink, 600)));
  column->addSpacing(4);
  column->addWidget(description);
  column->addSpacing(12);
  if (fill) {
    column->addWidget(control);
  } else {
    column->addWidget(control, 0, Qt::AlignLeft);
  }
  return box;
}

// A rounded tile with its own painted content.
class Tile final : public ChoiceButton {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&, const QuorvelType&, bool selected)>;
  // Only the height is fixed. The rows add their tiles with equal stretch, so the tiles share the
  // width, down to 90 each.
  Tile(QString label, bool selected, int height, Paint paint, std::function<void()> onTap)
      : ChoiceButton(std::move(label), selected, std::move(onTap)), _paint(std::move(paint)) {
    setFixedHeight(height);
    setMinimumWidth(90);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const bool lit = selected() || isHovered();
    // The half-pixel inset puts a 1 px outline on whole pixels instead of smearing it over two.
    // Selection and keyboard focus share the accent outline; the fill tells them apart, as focus
    // alone does not light it.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, lit ? t.fill : t.surface,
             selected() || focusShown() ? t.accent : t.border, selected() || focusShown() ? 1.5 : 1.0);
    _paint(painter, QRectF(rect()), type(), selected());
  }

 private:
  Paint _paint;
};

// A round accent choice. It paints the preset's shown colour, while the value to be saved sits in
// the tap callback.
class Swatch final : public ChoiceButton {
 public:
  Swatch(const AccentPreset& preset, bool selected, std::function<void()> onTap)
      : ChoiceButton(preset.name, selected, std::move(onTap)), _colour(preset.shown) {
    setFixedSize(36, 36);
    setToolTip(plainToolTip(preset.name));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (selected() || focusShown()) {
      // In the 36 px square this ring covers the outer 2 px. The circle below is inset by 2 + 1 =
      // 3, so its 2 px selected border covers pixels 2 to 4 and touches the ring without
      // overlapping it.
      painter.setPen(QPen(t.focusRing, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    painter.setPen(QPen(selected() ? t.borderHeavy : t.border, selected() ? 2 : 1));
    painter.setBrush(_colour);
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    // The check takes the ink worked out for this very colour, so it does not depend on the light
    // or dark theme.
    if (selected()) paintIcon(painter, circle, icons::check, 14, accentContrast(_colour).ink);
  }

 private:
  QColor _colour;
};

}  // namespace

QuorvelTextStyle readingFontTileTitle(const QuorvelType& type, QuorvelReadingFont face) {
  return type.readingFace(face, 13, {.colour = type.tokens().ink, .weight = 700});
}

// Cerulean is the one entry whose saved and shown values differ. rebuild() finds the default by
// the name "Cerulean", so renaming that entry means changing the test there too.
QList<AccentPreset> accentPresets() {
  return {{"Cerulean", "#0079BC", "#0691C1"},
          {"Forest", "#2F6B4F", "#2F6B4F"},
          {"Sienna", "#7A4B2A", "#7A4B2A"},
          {"Violet", "#4A3C7A", "#4A3C7A"},
          {"Ocean", "#2C5FA8", "#2C5FA8"}};
}

// The selected flag is set here for the button's whole life; another selection appears when
// rebuild() makes new buttons.
ChoiceButton::ChoiceButton(QString accessibleLabel, bool selected, std::function<void()> onTap,
                           QWidget* parent)
    : KitWidget(parent), _selected(selected), _onTap(std::move(onTap)) {
  setAccessibleName(accessibleLabel);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

QAccessible::State ChoiceButton::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  state.selected = _selected;
  return state;
}

// The action name is ignored: an accessible action counts as a press and takes the same way as
// mouse and keys.
void ChoiceButton::doAccessibleAction(const QString&) { activate(); }

void ChoiceButton::activate() {
  // The callback runs from a local copy, because a tap can lead to a rebuild that discards this
  // button; the copy keeps the captured values alive until the call returns.
  const std::function<void()> tap = _onTap;
  if (tap) tap();
}

void ChoiceButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the button, so dragging off it before letting go cancels the
  // press.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void ChoiceButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    activate();
    return;
  }
  // The arrows move within the group: the choice buttons beside this one.
  if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
    QList<ChoiceButton*> group;
    // Needs a parent widget. Its direct children come in the order they were added, which is the
    // order on screen; others, such as the hex field in the swatch row, are passed over.
    for (QObject* sibling : parentWidget()->children())
      if (auto* button = qobject_cast<ChoiceButton*>(sibling)) group << button;
    const qsizetype at = group.indexOf(this);
    const qsizetype step = key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1;
    // Wraps at both ends. With five swatches, Left on the first gives (0 - 1 + 5) % 5 = 4, the
    // last, and Right on the last gives (4 + 1 + 5) % 5 = 0. Without the added size, Left on the
    // first would give -1.
    const qsizetype next = (at + step + group.size()) % group.size();
    // Moves the focus only; nothing is chosen or saved until Space or Enter is pressed.
    group[next]->setFocus(Qt::TabFocusReason);
    return;
  }
  KitWidget::keyPressEvent(event);
}

SettingsAppearanceSection::SettingsAppearanceSection(DesktopAccountController& account, QWidget* parent)
    : KitWidget(parent), _account(account) {
  setObjectName(QStringLiteral("settingsAppearance"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _chip = new SettingsStateChip(QStringLiteral("Saved"), SettingsChipTone::success);
  auto* groups = new QWidget;
  _groups = new QVBoxLayout(groups);
  _groups->setContentsMargins(0, 0, 0, 0);
  _groups->setSpacing(0);
  _card = new DSectionCard(QStringLiteral("Appearance"), {groups}, _chip);
  outer->addWidget(_card);

  _hex = new DTextField({.hint = QStringLiteral("#RRGGBB"),
                         .icon = icons::palette,
                         .fontSize = 13,
                         .mono = true,
                         .maxLength = 7,
                         .semanticLabel = QStringLiteral("Custom accent colour")});
  _hex->setFixedWidth(156);
  // Limits the characters and the length only, so that unfinished input such as "#06" can be
  // typed. Whether the text is a colour is decided in hexEdited().
  _hex->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9A-Fa-f]{0,7}")), _hex));
  QPointer<SettingsAppearanceSection> self(this);
  _hex->setOnChanged([self](const QString& text) {
    if (self) self->hexEdited(text);
  });
  // Comes last, as refresh() uses the chip, the hex field and the groups layout. The still empty
  // _builtKey makes this first call build the groups.
  refresh();
}

QString SettingsAppearanceSection::chipText() const { return _chip->text(); }

QString SettingsAppearanceSection::themeDescription() const {
  return _themeDescription ? _themeDescription->text() : QString();
}

QString SettingsAppearanceSection::contrastNotice() const {
  // isVisibleTo() asks whether the notice itself is hidden, so the text is also reported while the
  // section is not on screen yet.
  return _contrast && _contrast->isVisibleTo(this) ? _contrast->text() : QString();
}

// Text and tint are settled here, so another ratio needs a new notice. Exactly 4.5 counts as
// readable; 4.46 does not, though it would round to 4.5, and the warning therefore prints no
// measured ratio.
ContrastNotice::ContrastNotice(double ratio, QWidget* parent) : KitWidget(parent), _readable(ratio >= 4.5) {
  _text = new TextLabel(
      _readable
          ? QStringLiteral("Button text contrast is ") + QString::number(ratio, 'f', 1) +
                QStringLiteral(":1.")
          : QStringLiteral("This colour cannot reach 4.5:1 contrast. Choose a darker or lighter colour."),
      accountSans(12, _readable ? &QuorvelTokens::success : &QuorvelTokens::warningInk, 500));
  auto* row = new QHBoxLayout(this);
  // Room for the icon at the left, painted on the text's first line.
  row->setContentsMargins(10 + 14 + 8, 7, 12, 7);
  row->addWidget(_text);
}

QString ContrastNotice::text() const { return _text->text(); }

void ContrastNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8,
           _readable ? t.successTint : t.warningTint, _readable ? t.successBorder : t.warningBorder);
  const QRect line = _text->geometry();
  // Takes the height of one line even when the text wraps. At text scale 1 that is 12 * 1.45 =
  // 17.4, which puts the icon (17.4 - 14) / 2 = 1.7 below the top of the text.
  const double lineHeight = std::min<double>(line.height(), 12 * 1.45 * type().textScale());
  paintIcon(painter, QRectF(10, line.top() + (lineHeight - 14) / 2, 14, 14),
            _readable ? icons::check : icons::triangleAlert, 14, _readable ? t.success : t.warning);
}

QCoro::Task<> SettingsAppearanceSection::save(QCoro::Task<> action) {
  QPointer<SettingsAppearanceSection> self(this);
  // A count, not a flag: when two changes overlap, the first to end leaves 1 and the chip stays on
  // "Saving" until the second is done. QCoro tasks start when they are called, so the action may
  // already be under way here.
  ++_inFlight;
  refresh();
  try {
    co_await std::move(action);
  } catch (...) {
    // A failed change must leave the count too, or the chip would stay on "Saving". The refresh
    // brings back whatever is stored now, and the error goes on to the caller.
    if (self) {
      --self->_inFlight;
      self->refresh();
    }
    throw;
  }
  // The section may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  --_inFlight;
  refresh();
}

void SettingsAppearanceSection::hexEdited(const QString& typed) {
  // The "#" may be left out: "2f6b4f" is completed here and saved as "#2F6B4F". Unfinished text
  // ends at the next line without a message.
  const QString text = typed.startsWith(u'#') ? typed : u'#' + typed;
  if (!isAccentHex(text)) return;
  // Retyping the stored colour, in whatever case, starts no save.
  if (text.compare(_account.preferences().accent, Qt::CaseInsensitive) == 0) return;
  startDetached(save(_account.setAccent(text.toUpper())));
}

void SettingsAppearanceSection::followStoredAccent() {
  const QString stored = _account.preferences().accent;
  const QString custom = isCustomAccent(stored) ? stored.toUpper() : kDefaultShown;
  if (_hex->editorHasFocus() || _hex->text().toUpper() == custom) return;
  // After this turn, so a rebuild that comes with a focus change sees the
  // focus it ends with.
  QPointer<SettingsAppearanceSection> self(this);
  QTimer::singleShot(0, this, [self] {
    // Focus and accent are both read again, since either may have changed after the timer was set;
    // the value computed above could be out of date.
    if (!self || self->_hex->editorHasFocus()) return;
    const QString now = self->_account.preferences().accent;
    self->_hex->setText(isCustomAccent(now) ? now.toUpper() : kDefaultShown);
  });
}

void SettingsAppearanceSection::refresh() {
  const PreferencesController& stored = _account.preferences();
  // The order matters: a running change hides the unsynced state, which shows once the count is
  // back to 0.
  if (_inFlight > 0) {
    _chip->setState(QStringLiteral("Saving"), SettingsChipTone::neutral);
  } else if (stored.appearanceUnsynced) {
    _chip->setState(QStringLiteral("This computer only"), SettingsChipTone::neutral);
  } else {
    _chip->setState(QStringLiteral("Saved"), SettingsChipTone::success);
  }
  followStoredAccent();
  // Holds every stored value that rebuild() displays; a new preference shown there must be added
  // here, or its change would not appear. The chip's state is left out, so starting or ending a
  // save does not by itself replace the controls.
  const QString key = themeModeName(stored.themeMode) + stored.density.key() + stored.textSize.key() +
                      stored.readingFont.key() + stored.accent.toUpper();
  if (key != _builtKey) {
    // Set before the rebuild, so a refresh() reached from inside it does not start a second one.
    _builtKey = key;
    rebuild();
  }
}

void SettingsAppearanceSection::rebuild() {
  const PreferencesController& stored = _account.preferences();
  // The field lives on across rebuilds, so typing in it is never cut off.
  const bool hexFocused = _hex->editorHasFocus();
  // Taken out of the old accent group, which would otherwise delete it as a child. setParent()
  // also hides the field and costs it the focus, hence the focus read before this line and the
  // show() further down.
  _hex->setParent(this);
  while (QLayoutItem* item = _groups->takeAt(0)) {
    if (item->widget()) {
      item->widget()->hide();
      // Deleted later, not at once: the rebuild may be running inside a tap on a button of this
      // very group. Hiding it keeps the old group from showing beside the new one until then.
      item->widget()->deleteLater();
    }
    delete item;
  }
  // These lists point at widgets that are now due for deletion.
  _swatches.clear();
  _textSizes.clear();
  _fonts.clear();
  QPointer<SettingsAppearanceSection> self(this);
  DesktopAccountController* account = &_account;
  // Shared by all controls below. They also keep the plain account pointer, so the controller must
  // outlive them.
  auto saving = [self](QCoro::Task<> action) {
    if (self) startDetached(self->save(std::move(action)));
  };

  // Theme.
  const bool system = stored.themeMode == ThemeMode::system;
  _themeDescription = new TextLabel(
      system ? QStringLiteral("Follows your device setting and switches live when it changes.")
             : QStringLiteral("Saved to your account. Pick System to follow your device again."),
      accountSans(12, &QuorvelTokens::inkTertiary));
  auto* theme = new DSegmented<ThemeMode>(
      {{ThemeMode::light, QStringLiteral("Light"), icons::sun},
       {ThemeMode::dark, QStringLiteral("Dark"), icons::moon},
       {ThemeMode::system, QStringLiteral("System"), icons::monitor}},
      stored.themeMode, [account, saving](ThemeMode mode) { saving(account->setTheme(mode)); });
  theme->setAccessibleName(QStringLiteral("Theme"));
  _groups->addWidget(group(QStringLiteral("Theme"), _themeDescription, theme));

  // Density.
  QList<DOption<QuorvelDensity>> densities;
  for (const QuorvelDensity each : QuorvelDensity::values()) densities.append({each, each.label()});
  auto* density = new DSegmented<QuorvelDensity>(
      densities, stored.density,
      [account, saving](QuorvelDensity value) { saving(account->setDensity(value)); });
  density->setAccessibleName(QStringLiteral("Display density"));
  _groups->addWidget(
      group(QStringLiteral("Display density"),
            new TextLabel(QStringLiteral("Changes lists, folders, tags and paper detail spacing."),
                          accountSans(12, &QuorvelTokens::inkTertiary)),
            density));

  // Text: sizes over reading fonts.
  auto* text = new QWidget;
  // This group is made with fill set, so the tiles grow with the card, but only between these two
  // widths.
  text->setMinimumWidth(420);
  text->setMaximumWidth(640);
  auto* textColumn = new QVBoxLayout(text);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(11);
  auto* sizes = new QWidget;
  auto* sizeRow = new QHBoxLayout(sizes);
  sizeRow->setContentsMargins(0, 0, 0, 0);
  sizeRow->setSpacing(9);
  for (const QuorvelTextSize each : QuorvelTextSize::values()) {
    const bool chosen = each == stored.textSize;
    auto* tile = new Tile(
        QStringLiteral("UI text size ") + each.label(), chosen, 52,
        [each](QPainter& painter, const QRectF& box, const QuorvelType& t, bool selected) {
          const QString label = each.label() + QStringLiteral(" · ");
          const QuorvelTextStyle labelStyle = t.sans(
              13,
              {.colour = selected ? t.tokens().ink : t.tokens().inkTertiary, .weight = selected ? 600 : 400});
          // The sample is drawn in the size the tile stands for, while the label stays at 13 in
          // each tile.
          const QuorvelTextStyle sample =
              t.sans(each.previewSize(), {.colour = labelStyle.colour, .weight = 600});
          const QFont labelFont = labelStyle.font();
          const QFont sampleFont = sample.font();
          const QFontMetricsF labelMetrics(labelFont);
          const QFontMetricsF sampleMetrics(sampleFont);
          const double labelWidth = labelMetrics.horizontalAdvance(label);
          const double width = labelWidth + sampleMetrics.horizontalAdvance(QStringLiteral("Aa"));
          // Centres label and sample as one piece: 80 wide in a box of 120 starts 20 in. A pair
          // wider than the box starts at its left edge instead of outside it.
          const double left = box.left() + std::max(0.0, (box.width() - width) / 2);
          // One baseline for the label and the larger sample, the pair centred
          // on the tile by the sample's letters.
          const double baseline = box.top() + (box.height() + sampleMetrics.capHeight()) / 2;
          painter.setPen(labelStyle.colour);
          painter.setFont(labelFont);
          painter.drawText(QPointF(left, baseline), label);
          painter.setFont(sampleFont);
          painter.drawText(QPointF(left + labelWidth, baseline), QStringLiteral("Aa"));
        },
        [account, saving, each] { saving(account->setTextSize(each)); });
    sizeRow->addWidget(tile, 1);
    _textSizes << tile;
  }
  textColumn->addWidget(sizes);
  auto* fonts = new QWidget;
  auto* fontRow = new QHBoxLayout(fonts);
  fontRow->setContentsMargins(0, 0, 0, 0);
  fontRow->setSpacing(9);
  for (const QuorvelReadingFont each : QuorvelReadingFont::values()) {
    auto* tile = new Tile(
        QStringLiteral("Reading font ") + each.label(), each == stored.readingFont, 62,
        [each](QPainter& painter, const QRectF& box, const QuorvelType& t, bool) {
          const QuorvelTextStyle title = readingFontTileTitle(t, each);
          const QuorvelTextStyle note = t.readingFace(each, 11, {.colour = t.tokens().inkTertiary});
          // Of the 62 px height, 62 - 22 = 40 remain: 20 for the title and 20 for the note. Each
          // is held to one line, as a second would run out of its half.
          const QRectF inner = box.adjusted(11, 11, -11, -11);
          paintText(painter, inner, each.label(), title, {.maxLines = 1});
          paintText(painter, inner.adjusted(0, 20, 0, 0), each.description(), note, {.maxLines = 1});
        },
        [account, saving, each] { saving(account->setReadingFont(each)); });
    fontRow->addWidget(tile, 1);
    _fonts << tile;
  }
  textColumn->addWidget(fonts);
  _groups->addWidget(group(
      QStringLiteral("Text"),
      new TextLabel(QStringLiteral("UI size scales the app. Reading font changes summaries and notes only."),
                    accountSans(12, &QuorvelTokens::inkTertiary)),
      text, true));

  // Accent.
  const QString accent = stored.accent;
  const bool custom = isCustomAccent(accent);
  // Falls back to the theme's accent when the text gives no colour, so the contrast below has
  // something to measure.
  QColor effective = accentColour(custom ? accent.toUpper() : kDefaultShown).value_or(tokens().accent);
  bool presetMatches = false;
  auto* picker = new QWidget;
  auto* pickerColumn = new QVBoxLayout(picker);
  pickerColumn->setContentsMargins(0, 0, 0, 0);
  pickerColumn->setSpacing(10);
  auto* swatchRow = new QWidget;
  auto* swatches = new QHBoxLayout(swatchRow);
  swatches->setContentsMargins(0, 0, 0, 0);
  swatches->setSpacing(13);
  for (const AccentPreset& preset : accentPresets()) {
    // A match in either spelling decides only whether the contrast notice is hidden; which swatch
    // is selected is tested separately below. A stored "#123456" matches no preset, so the notice
    // is shown.
    if (preset.hex.compare(accent, Qt::CaseInsensitive) == 0 ||
        preset.shown.compare(accent, Qt::CaseInsensitive) == 0)
      presetMatches = true;
    // The default accent selects Cerulean in either spelling.
    const bool selected =
        preset.hex.compare(accent, Qt::CaseInsensitive) == 0 || (preset.name == u"Cerulean" && !custom);
    // A copy for the callback, since the preset list ends with this loop and the tap comes later.
    // The saved value is used, not the shown one: Cerulean stores #0079BC.
    const QString hex = preset.hex;
    auto* swatch = new Swatch(preset, selected, [account, saving, hex] { saving(account->setAccent(hex)); });
    swatches->addWidget(swatch);
    _swatches << swatch;
  }
  swatches->addSpacing(0);
  swatches->addWidget(_hex);
  _hex->show();
  swatches->addStretch(1);
  pickerColumn->addWidget(swatchRow);
  const AccentContrast contrast = accentContrast(effective);
  _contrast = new ContrastNotice(contrast.ratio);
  // The notice is made for presets too and merely hidden, so _contrast points at a live widget
  // after each rebuild.
  _contrast->setVisible(!presetMatches);
  pickerColumn->addWidget(_contrast, 0, Qt::AlignLeft);
  _groups->addWidget(
      group(QStringLiteral("Accent colour"),
            new TextLabel(
                QStringLiteral("Buttons, links, selection and focus; supporting shades are mixed in OKLCH."),
                accountSans(12, &QuorvelTokens::inkTertiary)),
            picker));
  // Gives the focus back once the field is in its new place, so typing goes on. A tab reason would
  // make a Qt line edit select all its text, and the next key would replace it.
  if (hexFocused) _hex->editor()->setFocus(Qt::OtherFocusReason);
}

}  // namespace quorvel

#include "moc_settings_appearance_section.cpp"
