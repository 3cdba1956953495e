/*
 * Shows the open writing's title, file path and presence text beside its action buttons. setInputs
 * replaces the whole input struct and refresh hands it on to the child widgets, so what the bar
 * shows is derived from that one struct; user actions leave through the callbacks in it. The two
 * menus are filled from item lists built out of the same inputs. Whenever the inputs or the width
 * change, fitPresence decides last whether the presence chip still has room for its text.
 */
#include "desktop/pages/writing/writing_bars.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "design/surface_colours.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "models/wire/writing_wire.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A title of spaces alone counts as missing; any other title comes back untrimmed. The result is
// therefore never empty, which setWriting in the switcher relies on.
QString titleOr(const QString& title) {
  return title.trimmed().isEmpty() ? QStringLiteral("Untitled writing") : title;
}

StyleFn pathStyle() {
  return [](const QuorvelType& type) { return type.mono(11.5, {.colour = type.tokens().inkTertiary}); };
}

}  // namespace

// ---- the switcher's anchor

class WritingTopBar::SwitcherButton : public KitWidget {
 public:
  SwitcherButton(WritingTopBar* bar) : KitWidget(bar), _bar(bar) {
    setObjectName(QStringLiteral("writing-switcher"));
    setFocusRingShape(8, 3, 0.22);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(WritingBarButton::kHeight));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMinimumWidth(44);
    setMaximumWidth(280);
    setToolTip(plainToolTip(QStringLiteral("Switch writing")));
  }

  // On the first call _title is still empty and titleOr never yields an empty title, so the early
  // return cannot swallow it.
  void setWriting(const QString& title, WritingFormat format) {
    if (title == _title && format == _format) return;
    _title = title;
    _format = format;
    // The title gives way only after the presence chip, and keeps 96 px.
    setMinimumWidth(std::min(sizeHint().width(), 96));
    // Needed even when the minimum stays at 96: a longer title changes only the size hint, and the
    // layout has to ask for it again.
    updateGeometry();
    update();
  }
  [[nodiscard]] const QString& title() const { return _title; }

  [[nodiscard]] QSize sizeHint() const override {
    // Left padding, icon, gap, title, gap, chevron and right padding: 55 px plus the title. A
    // title 100 px wide gives 155; one of 300 would give 355 and is held to 280. paintEvent uses
    // the same offsets, so change both together.
    const double w = 8 + 14 + 7 + textWidth(_title, titleStyle()) + 6 + 12 + 8;
    return {int(std::ceil(std::clamp(w, 44.0, 280.0))), int(WritingBarButton::kHeight)};
  }
  [[nodiscard]] QSize minimumSizeHint() const override {
    return {minimumWidth(), int(WritingBarButton::kHeight)};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Switch writing"); }
  [[nodiscard]] QString accessibleValue() const override { return _title; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.hasPopup = true;
    state.expanded = open();
    state.collapsed = !open();
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) toggle();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // The fill depends on the menu's state as well as on hovering, which is why the bar repaints
    // this button whenever the menu opens or closes.
    if (isHovered() || open()) paintBox(painter, QRectF(rect()), 7, t.fill);
    const double midY = height() / 2.0;
    paintIcon(painter, QRectF(8, midY - 7, 14, 14), writingIcon(_format), 14, t.inkSecondary);
    const double chevronX = width() - 8 - 12;
    const double textX = 8 + 14 + 7;
    // The title gets whatever lies between icon and chevron. At the smallest width of 96 the
    // chevron starts at 76, so the text runs from 29 to 70, 41 px; the max keeps the width from
    // going negative.
    paintText(painter, QRectF(textX, 0, std::max(0.0, chevronX - 6 - textX), height()), _title, titleStyle(),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintIcon(painter, QRectF(chevronX, midY - 6, 12, 12), icons::chevronDown, 12, t.inkTertiary);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // Releasing outside the button does nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isActivationKey(event)) {
      event->accept();
      toggle();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  [[nodiscard]] QuorvelTextStyle titleStyle() const {
    return type().sans(13, {.colour = tokens().ink, .weight = 600});
  }
  [[nodiscard]] bool open() const { return _bar->_switcherMenu && _bar->_switcherMenu->isOpen(); }
  // Mouse, keyboard and accessible press all end here. The items are built just before the menu is
  // toggled because refresh updates them only while the menu is open.
  void toggle() {
    _bar->_switcherMenu->setItems(WritingTopBar::switcherItems(_bar->_inputs));
    _bar->_switcherMenu->toggle(this);
    update();
  }

  WritingTopBar* _bar;
  QString _title;
  WritingFormat _format;
};

// ---- the presence chip

class WritingTopBar::PresenceChip : public KitWidget {
 public:
  explicit PresenceChip(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(40);
  }
  // Leaves the folded state alone. A longer text may no longer fit, so fitPresence has to run
  // afterwards, as refresh makes sure.
  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    setToolTip(plainToolTip(_text));
    updateGeometry();
    update();
  }
  [[nodiscard]] const QString& text() const { return _text; }
  // Folded to its dot when the bar has no room for the text: the tooltip
  // and the accessible name still say who is editing.
  void setFolded(bool folded) {
    if (folded == _folded) return;
    _folded = folded;
    // Folded, the chip is a 22 px circle with the 6 px dot from 8 to 14, exactly in its middle.
    // Without the lower minimum the layout would keep it at 40.
    setMinimumWidth(_folded ? 22 : 40);
    updateGeometry();
    update();
  }
  [[nodiscard]] bool folded() const { return _folded; }
  // The width with text, whatever the folded state: 29 px plus the text, so 129 for a text of 100
  // px. fitPresence compares against this value, and since folding does not alter it, the chip
  // cannot flip back and forth at a given bar width.
  [[nodiscard]] int fullWidth() const { return int(std::ceil(8 + 6 + 6 + textWidth(_text, style()) + 9)); }
  [[nodiscard]] QSize sizeHint() const override { return {_folded ? 22 : fullWidth(), 22}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()), height() / 2.0, t.warningTint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.warning);
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
    if (_folded) return;
    paintText(painter, QRectF(20, 0, std::max(0, width() - 29), height()), _text, style(),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().sans(11.5, {.colour = tokens().warningInk, .weight = 500});
  }
  QString _text;
  bool _folded = false;
};

// ---- WritingTopBar

WritingTopBar::WritingTopBar(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  _switcherMenu = new DMenu({},
                            {.title = QStringLiteral("Writings in this project"),
                             .width = 300,
                             .checkable = true,
                             .alignmentOffset = QPoint(0, 6)},
                            this);
  _switcher = new SwitcherButton(this);
  _switcherMenu->setOnOpen([this] { _switcher->update(); });
  _switcherMenu->setOnClose([this] { _switcher->update(); });

  _path = new TextLabel(QString(), pathStyle(), this);
  _path->setWrap(false);
  _path->setMaxLines(1);
  // Ignored drops the path's own width from the layout's sums, so a long path cannot push the
  // buttons aside; it gets the space left over and may shrink to nothing.
  _path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _path->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _presence = new PresenceChip(this);

  auto* row = new QHBoxLayout(this);
  // The bottom margin is one pixel larger than the top one, which centres the content above the
  // one-pixel line paintEvent draws.
  row->setContentsMargins(8, 5, 10, 6);
  row->setSpacing(4);

  auto* left = new QHBoxLayout;
  left->setSpacing(10);
  left->addWidget(_switcher);
  left->addWidget(_path, 1);
  left->addWidget(_presence);
  // Takes the slack when the path is hidden, keeping the chip beside the switcher. While the path
  // is visible its stretch of 1 wins over this 0.
  left->addStretch(0);
  row->addLayout(left, 1);

  // Each call appends to the row, so the order of the calls is the order on screen.
  const auto button = [this, row] {
    auto* made = new WritingBarButton(this);
    row->addWidget(made);
    return made;
  };
  _suggestions = button();
  _history = button();
  _cite = button();
  _comment = button();

  _compile = new DButton(QString(), {}, this);
  _compile->setVariant(DButtonVariant::primary);
  _compile->setHeight(WritingBarButton::kHeight);
  _compile->setIcon(icons::refreshCw);
  row->addSpacing(4);
  row->addWidget(_compile);

  _exportMenu = new DMenu({}, {.width = 220, .alignmentOffset = QPoint(0, 6)}, this);
  _export = new DButton(QStringLiteral("Export"), {}, this);
  _export->setVariant(DButtonVariant::primary);
  _export->setHeight(WritingBarButton::kHeight);
  _export->setIcon(icons::download);
  row->addWidget(_export);

  _preview = button();
  _assistant = button();
  refresh();
}

WritingTopBar::~WritingTopBar() = default;

// Returned as plain widgets because the concrete classes are defined in this file; presenceFolded
// exists for the same reason.
QWidget* WritingTopBar::switcherButton() const { return _switcher; }
QWidget* WritingTopBar::presenceChip() const { return _presence; }
bool WritingTopBar::presenceFolded() const { return _presence->folded(); }

// Lists the writings first, then a rule and the actions the inputs permit. The can flags decide
// whether an action is listed at all; being offline or lacking a callback only disables it.
QList<DMenuItem> WritingTopBar::switcherItems(const WritingTopBarInputs& in) {
  QList<DMenuItem> items;
  const QString openId = in.writing.id();
  for (const WritingSummary& summary : in.writings) {
    const WritingFormat format = WritingFormat::parse(WritingDetailWire(summary.raw()).format());
    DMenuItem item;
    item.label = titleOr(summary.title());
    item.icon = writingIcon(format);
    item.trailing = formatPill(format);
    // A writing without an id is never checked and, below, cannot be chosen.
    item.checked = summary.hasId() && summary.id() == openId;
    if (summary.hasId() && in.openWriting) {
      const QString id = summary.id();
      // The callback and the id are captured by value: the item may stay in the menu after
      // setInputs has replaced the inputs this loop refers to.
      item.onSelected = [open = in.openWriting, id] { open(id); };
    } else {
      item.enabled = false;
    }
    items << item;
  }
  // Each of these flags adds at least one entry below, so the rule never ends the list.
  if (in.canCreate || in.canEdit || in.canExport || in.canDelete) items << DMenuItem::rule();
  const auto entry = [&items](const QString& label, bool enabled, const Action& action, bool danger = false) {
    DMenuItem item;
    item.label = label;
    item.enabled = enabled && bool(action);
    item.onSelected = action;
    item.danger = danger;
    items << item;
  };
  if (in.canCreate) {
    entry(QStringLiteral("Duplicate writing…"), in.online && !in.writing.readOnly(), in.duplicate);
    // Unlike its neighbours this entry does not depend on being online, only on its callback.
    entry(QStringLiteral("New writing…"), bool(in.newWriting), in.newWriting);
  }
  if (in.canEdit) {
    entry(QStringLiteral("Rename this writing…"), in.online, in.rename);
    entry(QStringLiteral("Edit writing details…"), in.online, in.editDetails);
  }
  if (in.canExport) entry(QStringLiteral("Download source (.zip)"), in.online, in.downloadSource);
  if (in.canDelete) entry(QStringLiteral("Delete this writing…"), in.online, in.deleteWriting, true);
  return items;
}

// The same four entries come back every time, all disabled without exportAs. Choosing the third,
// for instance, calls exportAs with "pdf" and true.
QList<DMenuItem> WritingTopBar::exportItems(const WritingTopBarInputs& in) {
  struct Entry {
    const char* label;
    const char* format;
    bool all;
  };
  static const Entry entries[] = {{"This document as PDF", "pdf", false},
                                  {"This document as DOCX", "docx", false},
                                  {"All documents as PDF", "pdf", true},
                                  {"All documents as DOCX", "docx", true}};
  QList<DMenuItem> items;
  for (const Entry& each : entries) {
    DMenuItem item;
    item.label = QString::fromUtf8(each.label);
    if (in.exportAs) {
      const QString format = QString::fromLatin1(each.format);
      const bool all = each.all;
      item.onSelected = [exportAs = in.exportAs, format, all] { exportAs(format, all); };
    } else {
      item.enabled = false;
    }
    items << item;
  }
  return items;
}

// Nothing is merged with the previous inputs: a field the caller leaves unset returns to its
// default, and a callback left out takes its action away.
void WritingTopBar::setInputs(WritingTopBarInputs inputs) {
  _inputs = std::move(inputs);
  refresh();
}

void WritingTopBar::refresh() {
  const WritingTopBarInputs& in = _inputs;
  const WritingFormat format = in.writing.format();
  const bool plain = format.value() == WritingFormat::plain;
  const bool typst = format.value() == WritingFormat::typst;

  _switcher->setWriting(titleOr(in.writing.title()), format);
  // An open menu is updated in place; a closed one gets its items when the switcher is next
  // pressed.
  if (_switcherMenu->isOpen()) _switcherMenu->setItems(switcherItems(in));

  const bool showPath = in.wide && in.activePath && !in.activePath->isEmpty();
  if (showPath) {
    QString shown = *in.activePath;
    // Only the shown text is spaced out: "chapters/intro.tex" reads "chapters / intro.tex", while
    // the tooltip keeps the path as it is.
    shown.replace(u'/', QStringLiteral(" / "));
    _path->setText(shown);
    _path->setToolTip(plainToolTip(*in.activePath));
  }
  _path->setVisible(showPath);
  if (in.presence) _presence->setText(*in.presence);
  _presence->setVisible(in.presence.has_value());

  // In a narrow bar the labels become empty and the buttons rely on icon and tooltip.
  const auto label = [&in](const char* text) { return in.wide ? QString::fromUtf8(text) : QString(); };

  _suggestions->setVisible(in.activeIsText);
  _suggestions->setLook(
      {.icon = icons::lightbulb,
       .label = label("Suggestions"),
       .tooltip =
           in.suggestionsShown ? QStringLiteral("Hide suggestions") : QStringLiteral("Show suggestions"),
       .accessibleLabel = QStringLiteral("Suggestions in this file: %1").arg(in.suggestionCount),
       .boxed = true,
       .active = in.suggestionsShown,
       .badge = in.suggestionCount});
  _suggestions->setAction(in.toggleSuggestions);

  _history->setLook({.icon = icons::clock,
                     .label = label("History"),
                     .tooltip = in.historyTooltip.value_or(QStringLiteral("Version history"))});
  _history->setAction(in.history);

  // Cite and Comment share one condition: they need a text file and a format other than plain.
  const bool citing = !plain && in.activeIsText;
  _cite->setVisible(citing);
  _cite->setLook({.icon = icons::quote, .label = label("Cite"), .tooltip = in.citeTooltip});
  _cite->setAction(in.cite);
  _comment->setVisible(citing);
  _comment->setLook(
      {.icon = icons::messageSquare, .label = label("Comment"), .tooltip = QStringLiteral("Comment")});
  _comment->setAction(in.comment);

  _compile->setVisible(in.showCompile);
  const QString compileLabel = typst ? QStringLiteral("Compile") : QStringLiteral("Compile PDF");
  // Whether Compile has a label is decided by its own input, not by wide.
  _compile->setLabel(in.compileLabel ? compileLabel : QString());
  _compile->setTooltip(in.compileTooltip);
  _compile->setBusy(in.compiling);
  _compile->setOnPressed(in.compile);

  _export->setVisible(in.showExport);
  _export->setTooltip(in.exportTooltip);
  _exportMenu->setItems(exportItems(in));
  // The item list alone is not enough here: without exportAs the button loses its press action
  // too, and a menu still open is closed because the button could no longer toggle it.
  if (in.exportAs) {
    _export->setOnPressed([this] { _exportMenu->toggle(_export); });
  } else {
    _export->setOnPressed({});
    _exportMenu->close();
  }

  // The callback doubles as the visibility flag, here and for the assistant: no callback, no
  // button.
  _preview->setVisible(bool(in.showPreview));
  _preview->setLook({.icon = icons::eye,
                     .label = in.wide
                                  ? (typst ? QStringLiteral("Typst preview") : QStringLiteral("PDF preview"))
                                  : QString(),
                     .tooltip = QStringLiteral("Show preview"),
                     .boxed = true});
  _preview->setAction(in.showPreview);

  _assistant->setVisible(bool(in.showAssistant));
  _assistant->setLook({.icon = icons::sparkles,
                       .label = label("Assistant"),
                       .tooltip = QStringLiteral("Show assistant"),
                       .boxed = true,
                       .iconColour = &QuorvelTokens::accent});
  _assistant->setAction(in.showAssistant);
  // Must stay last, since it adds up size hints and visibility that the lines above have just
  // changed.
  fitPresence();
}

// Adds up what everything but the chip wants and folds the chip if its full width no longer fits.
// With 42 px of margins, spacer and gaps, a switcher of 155 and buttons of 400 including spacing,
// 597 are needed; a chip of 129 makes 726, so it keeps its text at a width of 726 and folds at
// 725.
void WritingTopBar::fitPresence() {
  if (_presence->isHidden()) return;
  auto* row = static_cast<QHBoxLayout*>(layout());
  int needed = row->contentsMargins().left() + row->contentsMargins().right();
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* item = row->itemAt(i);
    if (QWidget* widget = item->widget()) {
      // isHidden reports what setVisible asked for, so the sum is also right before the bar itself
      // is on screen.
      if (!widget->isHidden()) needed += widget->sizeHint().width() + row->spacing();
    } else if (item->spacerItem()) {
      needed += item->sizeHint().width();
    }
  }
  // The left side: the switcher's title whole, the path at its least, the chip.
  needed += _switcher->sizeHint().width() + 2 * 10;
  _presence->setFolded(needed + _presence->fullWidth() > width());
}

void WritingTopBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  fitPresence();
}

void WritingTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), writingBarColor(t));
  painter.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}

}  // namespace quorvel
