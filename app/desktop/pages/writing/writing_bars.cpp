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

// ---- tooltips

QString compileTooltip(WritingFormat format, bool engineAvailable,
                       const std::optional<QString>& engineMessage, bool online) {
  if (!engineAvailable)
    return engineMessage && !engineMessage->isEmpty() ? *engineMessage
                                                      : QStringLiteral("No compiler on this server");
  if (!online) return QStringLiteral("Compiling needs a connection");
  const QString verb =
      format.value() == WritingFormat::typst ? QStringLiteral("Compile") : QStringLiteral("Compile PDF");
  return verb + QStringLiteral(" (") + shortcutLabel(QStringLiteral("⏎")) + u')';
}

QString citeTooltip(bool canCite) {
  return canCite ? QStringLiteral("Cite (") + shortcutLabel(QStringLiteral("C"), true) + u')'
                 : QStringLiteral("Citing needs an editable file");
}

QString exportTooltip(bool online) {
  return online ? QStringLiteral("Export as PDF or DOCX") : QStringLiteral("Exporting needs a connection");
}

std::optional<QString> historyTooltip(bool online) {
  if (online) return std::nullopt;
  return QStringLiteral("Version history needs a connection");
}

QString checkTooltip(const std::optional<QString>& blocked, const std::optional<QString>& target,
                     qint64 price) {
  if (blocked) return *blocked;
  return QStringLiteral("Check ") + target.value_or(QStringLiteral("this file")) +
         QStringLiteral(" against the library now \u00B7 %1 CR per pass").arg(price);
}

QString suggestTooltip(const std::optional<QString>& blocked, qint64 price) {
  if (blocked) return *blocked;
  return QStringLiteral("Suggest as I type \u00B7 %1 CR per pass, accepting is free").arg(price);
}

namespace {

constexpr double kBarButtonHeight = 30;
constexpr double kBarIconSize = 14;
constexpr double kBarGap = 6;
constexpr double kBarInset = 9;
constexpr double kToolSize = 28;
constexpr double kToolCell = 30;
constexpr double kToolIconSize = 15;

QString titleOr(const QString& title) {
  return title.trimmed().isEmpty() ? QStringLiteral("Untitled writing") : title;
}

QuorvelTextStyle barLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(12.5, {.colour = colour, .weight = 500});
}

QuorvelTextStyle barBadgeStyle(const QuorvelType& type) {
  return type.mono(10, {.colour = type.tokens().onAccent, .weight = 600});
}

QSizeF badgeSize(const QuorvelType& type, int count) {
  const QuorvelTextStyle style = barBadgeStyle(type);
  return {std::max(16.0, textWidth(QString::number(count), style) + 10), 16};
}

StyleFn pathStyle() {
  return [](const QuorvelType& type) { return type.mono(11.5, {.colour = type.tokens().inkTertiary}); };
}

}  // namespace

// ---- WritingBarButton

WritingBarButton::WritingBarButton(QWidget* parent) : KitWidget(parent) {
  setFocusRingShape(8, 3, 0.22);
  setFixedHeight(int(kBarButtonHeight));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

void WritingBarButton::setLook(const Look& look) {
  if (look == _look) return;
  const bool shapeChanged = look.tool != _look.tool;
  _look = look;
  if (shapeChanged) {
    setFocusRingShape(8, _look.tool ? 2 : 3, 0.22);
    setFixedHeight(int(_look.tool ? kToolSize : kBarButtonHeight));
  }
  refresh();
  updateGeometry();
}

void WritingBarButton::setActive(bool active) {
  if (active == _look.active) return;
  _look.active = active;
  refresh();
}

void WritingBarButton::setAction(Action action) {
  const bool was = bool(_action);
  _action = std::move(action);
  if (was != bool(_action)) refresh();
}

bool WritingBarButton::isHighlighted() const { return isActionable() && (isHovered() || focusShown()); }

QColor WritingBarButton::fillTarget() const {
  const QuorvelTokens& t = tokens();
  if (_look.tool)
    return _look.active ? t.chromeSelected : (isHighlighted() ? t.fill : QColor(Qt::transparent));
  if (_look.boxed) return _look.active ? accentSubtle(t) : (isHighlighted() ? t.fill : t.surface);
  return isHighlighted() ? t.fill : QColor(Qt::transparent);
}

QColor WritingBarButton::borderTarget() const {
  const QuorvelTokens& t = tokens();
  if (!_look.boxed || _look.tool) return QColor(Qt::transparent);
  return _look.active ? withAlpha(t.accent, 0.3) : t.border;
}

QSize WritingBarButton::sizeHint() const {
  if (_look.tool) return {int(kToolCell), int(kToolSize)};
  double width = kBarInset + kBarIconSize;
  if (!_look.label.isEmpty()) width += kBarGap + textWidth(_look.label, barLabelStyle(type(), tokens().ink));
  if (_look.badge) width += kBarGap + badgeSize(type(), *_look.badge).width();
  width += kBarInset;
  if (_look.label.isEmpty() && !_look.badge) width = std::max(width, kBarButtonHeight);
  return {int(std::ceil(width)), int(kBarButtonHeight)};
}

QAccessible::State WritingBarButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  if (_look.tool || (_look.boxed && _look.badge)) {
    state.checkable = true;
    state.checked = _look.active;
  }
  return state;
}

QString WritingBarButton::accessibleFallbackName() const {
  if (!_look.accessibleLabel.isEmpty()) return _look.accessibleLabel;
  return _look.label.isEmpty() ? _look.tooltip : _look.label;
}

void WritingBarButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) press();
}

void WritingBarButton::press() {
  if (isActionable()) runAction(_action);
}

void WritingBarButton::refresh() {
  const bool enabled = isActionable();
  // A formatting tool is reached by Tab; a click leaves the keyboard with
  // the editor it formats.
  setFocusPolicy(enabled ? (_look.tool ? Qt::TabFocus : Qt::StrongFocus) : Qt::NoFocus);
  if (!enabled && hasFocus()) clearFocus();
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(plainToolTip(_look.tooltip));
  animate(_fill, fillTarget());
  animate(_border, borderTarget());
  update();
}

void WritingBarButton::interactionChanged() { refresh(); }

void WritingBarButton::themeChanged() {
  refresh();
  _fill.jumpTo(fillTarget());
  _border.jumpTo(borderTarget());
}

void WritingBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  const QuorvelTokens& t = tokens();
  if (_look.tool) {
    const QRectF square((width() - kToolSize) / 2, 0, kToolSize, kToolSize);
    paintBox(painter, square, 8, _fill.value());
    paintIcon(painter, square, _look.icon, kToolIconSize,
              _look.active || isHighlighted() ? t.accentHover : t.inkSecondary);
    return;
  }
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, _fill.value(), _border.value());

  QColor ink = t.inkSecondary;
  QColor labelInk = _look.boxed ? t.ink : t.inkSecondary;
  if (!_look.boxed && isHighlighted()) ink = labelInk = t.accentHover;
  if (_look.iconColour) ink = t.*_look.iconColour;

  const double midY = height() / 2.0;
  double x = _look.label.isEmpty() && !_look.badge ? (width() - kBarIconSize) / 2 : kBarInset;
  paintIcon(painter, QRectF(x, midY - kBarIconSize / 2, kBarIconSize, kBarIconSize), _look.icon, kBarIconSize,
            ink);
  x += kBarIconSize;
  if (!_look.label.isEmpty()) {
    x += kBarGap;
    const QuorvelTextStyle style = barLabelStyle(type(), labelInk);
    const double w = textWidth(_look.label, style);
    paintText(painter, QRectF(x, 0, w + 1, height()), _look.label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    x += w;
  }
  if (_look.badge) {
    x += kBarGap;
    const QSizeF size = badgeSize(type(), *_look.badge);
    const QRectF pill(x, midY - size.height() / 2, size.width(), size.height());
    paintBox(painter, pill, size.height() / 2, t.accent);
    paintText(painter, pill, QString::number(*_look.badge), barBadgeStyle(type()),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }
}

void WritingBarButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void WritingBarButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    press();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// ---- the switcher's anchor

class WritingTopBar::SwitcherButton : public KitWidget {
 public:
  SwitcherButton(WritingTopBar* bar) : KitWidget(bar), _bar(bar) {
    setObjectName(QStringLiteral("writing-switcher"));
    setFocusRingShape(8, 3, 0.22);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(kBarButtonHeight));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMinimumWidth(44);
    setMaximumWidth(280);
    setToolTip(plainToolTip(QStringLiteral("Switch writing")));
  }

  void setWriting(const QString& title, WritingFormat format) {
    if (title == _title && format == _format) return;
    _title = title;
    _format = format;
    // The title gives way only after the presence chip, and keeps 96 px.
    setMinimumWidth(std::min(sizeHint().width(), 96));
    updateGeometry();
    update();
  }
  [[nodiscard]] const QString& title() const { return _title; }

  [[nodiscard]] QSize sizeHint() const override {
    const double w = 8 + 14 + 7 + textWidth(_title, titleStyle()) + 6 + 12 + 8;
    return {int(std::ceil(std::clamp(w, 44.0, 280.0))), int(kBarButtonHeight)};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {minimumWidth(), int(kBarButtonHeight)}; }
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
    if (isHovered() || open()) paintBox(painter, QRectF(rect()), 7, t.fill);
    const double midY = height() / 2.0;
    paintIcon(painter, QRectF(8, midY - 7, 14, 14), writingIcon(_format), 14, t.inkSecondary);
    const double chevronX = width() - 8 - 12;
    const double textX = 8 + 14 + 7;
    paintText(painter, QRectF(textX, 0, std::max(0.0, chevronX - 6 - textX), height()), _title, titleStyle(),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintIcon(painter, QRectF(chevronX, midY - 6, 12, 12), icons::chevronDown, 12, t.inkTertiary);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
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
    setMinimumWidth(_folded ? 22 : 40);
    updateGeometry();
    update();
  }
  [[nodiscard]] bool folded() const { return _folded; }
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
  _path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _path->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _presence = new PresenceChip(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 10, 6);
  row->setSpacing(4);

  auto* left = new QHBoxLayout;
  left->setSpacing(10);
  left->addWidget(_switcher);
  left->addWidget(_path, 1);
  left->addWidget(_presence);
  left->addStretch(0);
  row->addLayout(left, 1);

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
  _compile->setHeight(kBarButtonHeight);
  _compile->setIcon(icons::refreshCw);
  row->addSpacing(4);
  row->addWidget(_compile);

  _exportMenu = new DMenu({}, {.width = 220, .alignmentOffset = QPoint(0, 6)}, this);
  _export = new DButton(QStringLiteral("Export"), {}, this);
  _export->setVariant(DButtonVariant::primary);
  _export->setHeight(kBarButtonHeight);
  _export->setIcon(icons::download);
  row->addWidget(_export);

  _preview = button();
  _assistant = button();
  refresh();
}

WritingTopBar::~WritingTopBar() = default;

QWidget* WritingTopBar::switcherButton() const { return _switcher; }
QWidget* WritingTopBar::presenceChip() const { return _presence; }
bool WritingTopBar::presenceFolded() const { return _presence->folded(); }

QList<DMenuItem> WritingTopBar::switcherItems(const WritingTopBarInputs& in) {
  QList<DMenuItem> items;
  const QString openId = in.writing.id();
  for (const WritingSummary& summary : in.writings) {
    const WritingFormat format = WritingFormat::parse(WritingDetailWire(summary.raw()).format());
    DMenuItem item;
    item.label = titleOr(summary.title());
    item.icon = writingIcon(format);
    item.trailing = formatPill(format);
    item.checked = summary.hasId() && summary.id() == openId;
    if (summary.hasId() && in.openWriting) {
      const QString id = summary.id();
      item.onSelected = [open = in.openWriting, id] { open(id); };
    } else {
      item.enabled = false;
    }
    items << item;
  }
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
  if (_switcherMenu->isOpen()) _switcherMenu->setItems(switcherItems(in));

  const bool showPath = in.wide && in.activePath && !in.activePath->isEmpty();
  if (showPath) {
    QString shown = *in.activePath;
    shown.replace(u'/', QStringLiteral(" / "));
    _path->setText(shown);
    _path->setToolTip(plainToolTip(*in.activePath));
  }
  _path->setVisible(showPath);
  if (in.presence) _presence->setText(*in.presence);
  _presence->setVisible(in.presence.has_value());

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
  _compile->setLabel(in.compileLabel ? compileLabel : QString());
  _compile->setTooltip(in.compileTooltip);
  _compile->setBusy(in.compiling);
  _compile->setOnPressed(in.compile);

  _export->setVisible(in.showExport);
  _export->setTooltip(in.exportTooltip);
  _exportMenu->setItems(exportItems(in));
  if (in.exportAs) {
    _export->setOnPressed([this] { _exportMenu->toggle(_export); });
  } else {
    _export->setOnPressed({});
    _exportMenu->close();
  }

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
  fitPresence();
}

void WritingTopBar::fitPresence() {
  if (_presence->isHidden()) return;
  auto* row = static_cast<QHBoxLayout*>(layout());
  int needed = row->contentsMargins().left() + row->contentsMargins().right();
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* item = row->itemAt(i);
    if (QWidget* widget = item->widget()) {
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

// ---- the status bar's parts

namespace {

QuorvelTextStyle captionStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(10.5, {.colour = colour, .letterSpacing = 0.04, .weight = 500});
}

// A caption's label and value, painted from `x` on the vertical middle.
double paintCaption(QPainter& painter, double x, double height, const QuorvelType& type, const QString& label,
                    const QString& value) {
  const QuorvelTokens& t = type.tokens();
  const QuorvelTextStyle labelStyle = captionStyle(type, t.inkTertiary);
  const QuorvelTextStyle valueStyle = captionStyle(type, t.ink);
  const double lw = textWidth(label, labelStyle);
  paintText(painter, QRectF(x, 0, lw + 1, height), label, labelStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  const double vw = textWidth(value, valueStyle);
  paintText(painter, QRectF(x + lw, 0, vw + 1, height), value, valueStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  return lw + vw;
}

double captionWidth(const QuorvelType& type, const QString& label, const QString& value) {
  const QuorvelTokens& t = type.tokens();
  return textWidth(label, captionStyle(type, t.inkTertiary)) + textWidth(value, captionStyle(type, t.ink));
}

}  // namespace

// "WORDS 12,345": a label in the tertiary ink and its value in the primary ink.
class WritingStatusBar::Caption : public KitWidget {
 public:
  explicit Caption(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setTexts(const QString& label, const QString& value) {
    if (label == _label && value == _value) return;
    _label = label;
    _value = value;
    updateGeometry();
    update();
  }
  [[nodiscard]] QString text() const { return _label + _value; }
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(captionWidth(type(), _label, _value))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintCaption(painter, 0, height(), type(), _label, _value);
  }

 private:
  QString _label, _value;
};

class WritingStatusBar::SuggestSwitch : public KitWidget {
 public:
  explicit SuggestSwitch(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingShape(4, 2, 0.22);
  }
  void set(bool compact, bool on, Action toggle, const QString& tooltip) {
    _compact = compact;
    _on = on;
    _toggle = std::move(toggle);
    setToolTip(plainToolTip(tooltip));
    setFocusPolicy(_toggle ? Qt::StrongFocus : Qt::NoFocus);
    if (!_toggle && hasFocus()) clearFocus();
    setCursor(_toggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
  }
  [[nodiscard]] QString label() const {
    return _compact ? QStringLiteral("LIVE ") : QStringLiteral("SUGGEST AS I TYPE ");
  }
  [[nodiscard]] QString text() const {
    return label() + (_on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(captionWidth(type(), text(), QString()))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Suggest as I type");
  }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _on;
    state.disabled = !_toggle;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return _toggle ? QStringList{QAccessibleActionInterface::toggleAction()} : QStringList();
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::toggleAction()) press();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(_toggle ? 1.0 : 0.6);
    // "ON" reads as a value; "OFF" stays in the label's ink.
    if (_on)
      paintCaption(painter, 0, height(), type(), label(), QStringLiteral("ON"));
    else
      paintCaption(painter, 0, height(), type(), text(), QString());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (_toggle && isActivationKey(event)) {
      event->accept();
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    if (_toggle) runAction(_toggle);
  }
  bool _compact = false;
  bool _on = false;
  Action _toggle;
};

class WritingStatusBar::CheckButton : public KitWidget {
 public:
  explicit CheckButton(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingShape(4, 2, 0.22);
  }
  void set(bool compact, bool checking, std::optional<qint64> price, Action check, const QString& tooltip) {
    _compact = compact;
    _price = price;
    _check = std::move(check);
    setToolTip(plainToolTip(tooltip));
    if (checking != _checking) {
      _checking = checking;
      if (_checking) {
        _spin = FrameClock::instance().subscribe(this, [this] { update(); });
      } else {
        _spin.reset();
      }
    }
    const bool live = reacts();
    setFocusPolicy(live ? Qt::StrongFocus : Qt::NoFocus);
    if (!live && hasFocus()) clearFocus();
    setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
  }
  [[nodiscard]] bool reacts() const { return _check && !_checking; }
  [[nodiscard]] QString label() const {
    if (_checking) return QStringLiteral("CHECKING…");
    return _compact ? QStringLiteral("CHECK") : QStringLiteral("CHECK SECTION");
  }
  [[nodiscard]] QString value() const {
    if (_checking || _compact || !_price || *_price <= 0) return {};
    return QStringLiteral(" %1 CR").arg(*_price);
  }
  [[nodiscard]] QString text() const { return label() + value(); }
  [[nodiscard]] QSize sizeHint() const override {
    const double spinner = _checking ? 10 + 5 : 0;
    return {int(std::ceil(spinner + captionWidth(type(), label(), value()))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.disabled = !reacts();
    state.busy = _checking;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(reacts()); }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) press();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reacts() ? 1.0 : 0.6);
    double x = 0;
    if (_checking) {
      paintSpinner(painter, QRectF(0, height() / 2.0 - 5, 10, 10), 1.5, tokens().inkTertiary, Qt::transparent,
                   FrameClock::instance().now());
      x = 15;
    }
    paintCaption(painter, x, height(), type(), label(), value());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (reacts() && isActivationKey(event)) {
      event->accept();
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    if (reacts()) runAction(_check);
  }
  bool _compact = false;
  bool _checking = false;
  std::optional<qint64> _price;
  Action _check;
  std::unique_ptr<FrameClock::Subscription> _spin;
};

// The build note folded to an icon: hovering shows the note and its detail.
class WritingStatusBar::NoteIcon : public KitWidget {
 public:
  static constexpr int side = 14;
  explicit NoteIcon(QWidget* parent) : KitWidget(parent) {
    setFixedSize(side + 2, barHeight);
    setFocusPolicy(Qt::NoFocus);
  }
  void setNote(const QString& note, const QString& detail) {
    _note = note;
    setToolTip(
        plainToolTip(detail.isEmpty() || detail == note ? note : note + QStringLiteral("\n") + detail));
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _note; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(1, (height() - side) / 2.0, side, side), icons::info, side,
              tokens().inkTertiary);
  }

 private:
  QString _note;
};

// ---- WritingStatusBar

WritingStatusBar::WritingStatusBar(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _words = new Caption(this);
  _cited = new Caption(this);
  _line = new Caption(this);
  _switch = new SuggestSwitch(this);
  _check = new CheckButton(this);
  _note = new TextLabel(
      QString(), [](const QuorvelType& type) { return captionStyle(type, type.tokens().inkTertiary); }, this);
  _note->setWrap(false);
  _note->setMaxLines(1);
  _note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The note gives way when the row is short: it is cut down to its
  // ellipsis, so that the counts and the switch keep their texts.
  _note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  auto* row = new QHBoxLayout(this);
  _row = row;
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(16);
  row->addWidget(_words);
  row->addWidget(_cited);
  row->addWidget(_line);
  row->addStretch(1);
  row->addWidget(_switch);
  row->addWidget(_check);
  row->addWidget(_note);
  _noteIcon = new NoteIcon(this);
  _noteIcon->setObjectName(QStringLiteral("writing-build-note-icon"));
  row->addWidget(_noteIcon);
  refresh();
}

WritingStatusBar::~WritingStatusBar() = default;

QWidget* WritingStatusBar::buildNoteIcon() const { return _noteIcon; }

void WritingStatusBar::setInputs(WritingStatusBarInputs inputs) {
  _inputs = std::move(inputs);
  followCaret(_inputs.caret);
  refresh();
}

void WritingStatusBar::followCaret(WritingEditorHandle* handle) {
  if (_caret == handle && (handle == nullptr || _caretConnection)) return;
  disconnect(_caretConnection);
  _caretConnection = {};
  _caret = handle;
  if (handle)
    _caretConnection = connect(handle, &WritingEditorHandle::cursorChanged, this, [this] { showCaret(); });
}

QString WritingStatusBar::wordsText() const { return _words->text(); }
QString WritingStatusBar::citedText() const { return _cited->text(); }
QString WritingStatusBar::caretText() const { return _line->text(); }
QString WritingStatusBar::caretTooltip() const { return _line->toolTip(); }
QString WritingStatusBar::switchText() const { return _switch->text(); }
QString WritingStatusBar::checkText() const { return _check->text(); }
QWidget* WritingStatusBar::suggestSwitch() const { return _switch; }
QWidget* WritingStatusBar::checkButton() const { return _check; }

void WritingStatusBar::showCaret() {
  const CursorPosition at = _caret ? _caret->cursor() : CursorPosition{};
  _line->setTexts(QStringLiteral("LN "), QStringLiteral("%1:%2").arg(at.line).arg(at.column));
  _line->setToolTip(plainToolTip(QStringLiteral("Line %1, column %2").arg(at.line).arg(at.column)));
}

void WritingStatusBar::refresh() {
  const WritingStatusBarInputs& in = _inputs;
  _words->setTexts(QStringLiteral("WORDS "),
                   QLocale(QLocale::English, QLocale::UnitedStates).toString(in.words));
  _cited->setTexts(QStringLiteral("CITED "), QString::number(in.cited));
  showCaret();
  // A compact bar sits under an editor a third of the window wide, where the
  // wide gaps would push the captions into each other.
  const int margin = in.compact ? 10 : 12;
  _row->setContentsMargins(margin, 0, margin, 0);
  _row->setSpacing(in.compact ? 10 : 16);
  _note->setText(in.buildNote);
  _note->setToolTip(plainToolTip(in.buildTooltip));
  _noteIcon->setNote(in.buildNote, in.buildTooltip);
  fit();
}

void WritingStatusBar::fit() {
  if (_fitting) return;
  _fitting = true;
  const WritingStatusBarInputs& in = _inputs;
  const QMargins margins = _row->contentsMargins();
  const int spacing = _row->spacing();
  const int room = width() - margins.left() - margins.right();
  const bool hasNote = !in.buildNote.isEmpty();
  const auto rowWidth = [&](bool shortLabels, bool noteIcon) {
    _switch->set(shortLabels, in.suggestOn, in.toggleSuggest, in.suggestTooltip);
    _check->set(shortLabels, in.checking, in.price, in.check, in.checkTooltip);
    int total = _words->sizeHint().width() + _cited->sizeHint().width() + _line->sizeHint().width() +
                _switch->sizeHint().width() + _check->sizeHint().width() + 4 * spacing;
    if (hasNote) total += spacing + (noteIcon ? _noteIcon->width() : _note->sizeHint().width());
    return total;
  };
  // The note is cut only when even the icon does not fit; the counts and
  // the caret never give way.
  bool noteIcon = false;
  _short = in.compact || rowWidth(false, false) > room;
  if (_short && rowWidth(true, false) > room) noteIcon = true;
  rowWidth(_short, noteIcon);
  _note->setVisible(hasNote && !noteIcon);
  _noteIcon->setVisible(hasNote && noteIcon);
  _fitting = false;
}

void WritingStatusBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  fit();
}

void WritingStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), t.fill);
  painter.fillRect(QRect(0, 0, width(), 1), t.border);
}

}  // namespace quorvel

#include "moc_writing_bars.cpp"
