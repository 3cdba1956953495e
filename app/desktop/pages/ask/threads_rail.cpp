/*
 * Builds a side list of threads and comparisons and reports what the user does there through the
 * callbacks in RailActions. The data comes in by setInputs, which compares a string key of the
 * list's structure with the last one, rebuilds the layout only when that key differs, and then
 * hands each row its entry and facts. Rows are kept by key across rebuilds, while headers, notes
 * and links are made anew. A row does not change the entries itself: a new title, a view change or
 * a menu choice goes out by a callback, and the result shows when the next inputs arrive.
 */
#include "desktop/pages/ask/threads_rail.h"

#include <QTimeZone>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/ask/ask_labels.h"
#include "features/ask/ask_text.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A labelled piece of the rail (back row, more button, foot link): text in
// one line, ink while hovered.
class RailLink : public HoverTap {
 public:
  // `rest` is a pointer to a token member, not a colour: the colour is looked up at each paint, so
  // the link follows a change of the tokens.
  RailLink(const QString& label, std::optional<Icon> icon, double lineHeight, QColor QuorvelTokens::*rest,
           QWidget* parent = nullptr)
      : HoverTap(parent), _label(label), _icon(icon), _lineHeight(lineHeight), _rest(rest) {
    setSemanticLabel(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  // An equal label returns early, so the layout and assistive technology hear only of real
  // changes.
  void setLabel(const QString& label) {
    if (label == _label) return;
    _label = label;
    setSemanticLabel(label);
    updateGeometry();
    update();
  }
  [[nodiscard]] const QString& label() const { return _label; }
  // 19 is the 13 px icon and a 6 px gap, and must match the x that paintContent starts the text
  // at. The height is cut to whole pixels: a line height of 1.4 gives 12 × 1.4 + 8 = 24.8, so 24.
  [[nodiscard]] QSize sizeHint() const override {
    const double text = textWidth(_label, style(false));
    return {int(text + (_icon ? 19 : 0) + 2), int(12 * _lineHeight + 8)};
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QColor colour = hovered ? tokens().ink : tokens().*_rest;
    double x = 0;
    if (_icon) {
      paintIcon(painter, QRectF(0, (height() - 13) / 2.0, 13, 13), *_icon, 13, colour);
      x = 19;
    }
    paintText(painter, QRectF(x, 0, width() - x, height()), _label, style(hovered).withColour(colour),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, true});
  }

 private:
  [[nodiscard]] QuorvelTextStyle style(bool) const {
    return type().sans(12, {.height = _lineHeight, .weight = _icon ? 500 : 400});
  }
  QString _label;
  std::optional<Icon> _icon;
  double _lineHeight;
  QColor QuorvelTokens::*_rest;
};

// The style is a function of the type, so the label can work out its colour again. With no parent
// given, the note gets one when a layout takes it in.
TextLabel* railNote(const QString& text, QWidget* parent = nullptr) {
  auto* note = new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkTertiary, .height = 1.6});
  });
  note->setParent(parent);
  note->setWrap(true);
  note->setContentsMargins(6, 0, 6, 0);
  return note;
}

// The right inset keeps the title clear of the menu button, which takes 24 px (20 wide, 4 from the
// edge), leaving 2. heightForWidth and paintContent must both use these numbers, or a title is cut
// off or wraps differently from its measured height.
constexpr int kRowInsetLeft = 8, kRowInsetTop = 7, kRowInsetRight = 26, kRowInsetBottom = 8;

}  // namespace

// Turns an entry into the plain values a row paints and compares. An entry that is neither a
// thread nor a comparison gets only its key and pin. `now` goes into the time text, so the facts
// go stale as the day changes; updateRows deals with that.
AskRailRowFacts askRailRowFacts(const RailItem& item, const QDateTime& now) {
  AskRailRowFacts facts;
  facts.key = item.key();
  facts.pinned = item.pinned();
  if (const auto* thread = item.thread()) {
    const ConversationSummary& s = thread->summary;
    facts.kindWord = QStringLiteral("Thread");
    facts.title = s.title();
    facts.glyph = scopeGlyphOf(s.scope().kind());
    facts.scopeText = s.scopeShort();
    facts.meta = plural(s.questionCount(), QStringLiteral("turn")) + QStringLiteral(" · ") +
                 railTime(item.time(), now);
  } else if (const auto* comparison = item.comparison()) {
    const ComparisonSummary& s = comparison->summary;
    facts.kindWord = QStringLiteral("Comparison");
    facts.comparison = true;
    facts.title = s.title();
    facts.scopeText = comparisonScope(s.paperCount());
    // Only comparisons have a short form. Threads leave it empty, and shownScopeText takes that to
    // mean the full text is the only choice.
    facts.shortScopeText = plural(s.paperCount(), QStringLiteral("paper"));
    facts.outdated = s.hasOutdated();
    facts.meta = comparisonCount(*comparison) + QStringLiteral(" · ") + railTime(item.time(), now);
  }
  return facts;
}

// ---- AskRenameField -----------------------------------------------------------------------

AskRenameField::AskRenameField(const QString& initial, const QString& label, int maxLength,
                               std::function<void(std::optional<QString>)> onDone, QWidget* parent)
    : QWidget(parent), _initial(initial), _onDone(std::move(onDone)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  DTextField::Options options;
  options.height = 30;
  options.fontSize = 13;
  options.maxLength = maxLength;
  options.semanticLabel = label;
  options.hint = label;
  _field = new DTextField(options, this);
  _field->setText(initial);
  _field->setOnSubmitted([this](const QString&) { finish(true); });
  column->addWidget(_field);
  if (QLineEdit* line = _field->lineEdit()) {
    line->setObjectName(QStringLiteral("Rail rename"));
    // Keys and focus go to the inner line edit, not to this widget, so Escape and a lost focus can
    // only be seen by filtering its events.
    line->installEventFilter(this);
  }
  // The row places and shows this field after the constructor returns, so the focus waits for the
  // next turn. With `this` as context the timer is dropped if the field is deleted first.
  // Selecting all lets typing replace the old title.
  QTimer::singleShot(0, this, [this] {
    QLineEdit* line = _field->lineEdit();
    if (!line) return;
    line->setFocus(Qt::OtherFocusReason);
    line->selectAll();
  });
}

// Escape gives the rename up and is consumed, so nothing behind the field acts on it. Losing the
// focus commits, as Enter does, but the event still goes on to the line edit, which needs it.
bool AskRenameField::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    finish(false);
    return true;
  }
  if (event->type() == QEvent::FocusOut) finish(true);
  return QWidget::eventFilter(watched, event);
}

// The first ending wins. Enter commits, and the focus the field then loses calls this again;
// `_finished` keeps the callback to one run and stops a commit from following an Escape.
void AskRenameField::finish(bool commit) {
  if (_finished) return;
  _finished = true;
  const QString text = _field->text().trimmed();
  std::optional<QString> outcome;
  // An empty outcome means no new title, and it is still reported so that the owner can end the
  // rename. With the title "Notes", typing " Notes " trims to the same text and gives no outcome,
  // as do blanks alone; " Notes 2 " gives "Notes 2".
  if (commit && !text.isEmpty() && text != _initial) outcome = text;
  // After the turn: ending the rename rebuilds the row, which deletes this field.
  QTimer::singleShot(0, this, [this, outcome] {
    if (_onDone) _onDone(outcome);
  });
}

// ---- AskRailRow ---------------------------------------------------------------------------

AskRailRow::AskRailRow(RailItem item, QWidget* parent) : HoverTap(parent), _item(std::move(item)) {
  // The list's layout asks the row its height at the width it gives it: a
  // title wraps by that width, narrower than the size hint's by the scroll
  // bar. A fixed vertical policy would cap the row at the hint's height, the
  // height of a title that fitted on one line at the wider width.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setObjectName(_item.key());
  // An unseen point for the menu to hang from. openMenuAt moves it before each opening, and it
  // lets the mouse through so that it takes no clicks from the row.
  _menuAnchor = new QWidget(this);
  _menuAnchor->setFixedSize(1, 0);
  _menuAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Brings the row up to its entry. The entry is stored even when the facts are equal, so callbacks
// that run later pass the current one. `actions` is kept as a pointer, not copied: it must outlive
// the row's use of it.
void AskRailRow::set(RailItem item, AskRailRowFacts facts, bool selected, bool renaming,
                     const RailActions* actions) {
  _item = std::move(item);
  _actions = actions;
  const bool factsChanged = !(facts == _facts);
  // An accessible name that is still empty means the row has not been labelled yet, so the first
  // call sets it even if the title equals the default one.
  const bool titleChanged = facts.title != _facts.title || accessibleName().isEmpty();
  _facts = std::move(facts);
  // The rail hands every row its entry on every change: a row that shows
  // nothing new is not repainted, nor told to assistive technology again.
  if (titleChanged) setSemanticLabel(_facts.title);
  setSelected(selected);
  // The action reads the row's entry when it runs: set once.
  if (!enabledTap()) {
    setOnTap(guardCallback(this, [this] {
      if (!_rename && _actions && _actions->onOpenItem) _actions->onOpenItem(_item);
    }));
  }
  // Only a change of the flag makes or removes the field. Inputs that arrive during a rename call
  // set() with the same flag, and the text typed so far stays.
  if (renaming != _renaming) {
    _renaming = renaming;
    if (renaming) {
      const bool comparison = _facts.comparison;
      _rename =
          new AskRenameField(_facts.title, _facts.kindWord + QStringLiteral(" title"), comparison ? 120 : 300,
                             guardCallback(this,
                                           [this](std::optional<QString> title) {
                                             // The row stays in its rename state after this: only
                                             // a later set() with `renaming` false takes the field
                                             // away.
                                             if (_actions && _actions->onRenamed)
                                               _actions->onRenamed(_item, std::move(title));
                                           }),
                             this);
      _rename->setGeometry(rect());
      _rename->show();
    } else if (_rename) {
      _rename->hide();
      // Deleted later, not here, because this call can come from the field's own callback, which
      // is then still running.
      _rename->deleteLater();
      _rename = nullptr;
    }
    // A row being renamed has a height of its own, so the layout must ask again both when the
    // rename starts and when it ends.
    updateGeometry();
  }
  if (factsChanged) {
    updateGeometry();
    update();
  }
}

// Measures with the style and insets that paintContent draws with. With title lines of 18.2 px,
// one line gives 7 + 18.2 + 3 + 15 + 8 = 51.2, so 51, and two or more give 69. During a rename the
// height is 42: the 30 px field and its 6 px margins.
int AskRailRow::heightForWidth(int width) const {
  if (_rename) return 42;
  // The floor of 40 keeps the measured width positive when the layout asks about a very narrow
  // row: a width of 30 would otherwise give -4.
  const double textWidthAvailable = std::max(40, width - kRowInsetLeft - kRowInsetRight);
  const QuorvelTextStyle title = type().sans(13, {.height = 1.4, .weight = 500});
  const double titleHeight =
      std::min(measureText(_facts.title, title, textWidthAvailable).height(), 2 * title.lineHeight());
  return int(kRowInsetTop + titleHeight + 3 + 15 + kRowInsetBottom);
}

// The 16 px are the list's side margins, 8 on each side.
QSize AskRailRow::sizeHint() const {
  return {ThreadsRail::kWidth - 16, heightForWidth(ThreadsRail::kWidth - 16)};
}

// Picks the short scope only when there is one and the full text is wider than the room. The short
// form is not measured, so it may still be elided when painted.
QString AskRailRow::shownScopeText(double room) const {
  const QuorvelTextStyle mono = type().mono(10, {.height = 1.5});
  if (_facts.shortScopeText.isEmpty() || textWidth(_facts.scopeText, mono) <= room) return _facts.scopeText;
  return _facts.shortScopeText;
}

// Repeats the sums of paintContent to tell which text is on screen; change the two together. In a
// 240 px row with an 80 px meta text, the right end is 240 - 8 - 80 - 5 = 147, or 132 with a pin.
// Taking off the 8 px inset and 15 px for the glyph leaves 124 or 109.
QString AskRailRow::shownScopeText() const {
  const QuorvelTextStyle mono = type().mono(10, {.height = 1.5});
  double right = width() - 8 - textWidth(_facts.meta, mono) - 5;
  if (_facts.pinned) right -= 15;
  return shownScopeText(std::max(0.0, right - kRowInsetLeft - 15));
}

QRectF AskRailRow::menuButtonRect() const { return {double(width() - 4 - 20), 5, 20, 20}; }

void AskRailRow::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  // The half pixel puts a one-pixel outline on pixel centres, so it is drawn sharp and not spread
  // over two pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected()) {
    paintShadows(painter, box, Radii::all(8), t.shadows.raised);
    paintBox(painter, box, 8, t.surface, t.borderHeavy);
  } else if (hovered || _menuOpen) {
    paintBox(painter, box, 8, t.rowHover, Qt::transparent);
  }
  // The rename field covers the whole row, so only the box behind it is painted.
  if (_rename) return;
  const double left = kRowInsetLeft;
  const double textWidthAvailable = width() - kRowInsetLeft - kRowInsetRight;
  const QuorvelTextStyle title =
      type().sans(13, {.colour = selected() ? t.ink : t.inkSecondary, .height = 1.4, .weight = 500});
  const double titleHeight =
      std::min(measureText(_facts.title, title, textWidthAvailable).height(), 2 * title.lineHeight());
  paintText(painter, QRectF(left, kRowInsetTop, textWidthAvailable, titleHeight), _facts.title, title,
            {Qt::AlignLeft | Qt::AlignTop, 2, true});
  const double lineTop = kRowInsetTop + titleHeight + 3;
  const QRectF line(left, lineTop, width() - left - 8, 15);
  paintIcon(painter, QRectF(line.left(), line.center().y() - 5, 10, 10),
            _facts.comparison ? icons::gitCompare : scopeGlyphIcon(_facts.glyph), 10, t.inkMeta);
  const QuorvelTextStyle mono = type().mono(10, {.height = 1.5});
  const QuorvelTextStyle meta = _facts.outdated ? mono.withColour(t.warningInk) : mono;
  const double metaWidth = textWidth(_facts.meta, meta);
  // `right` moves left as the line fills: first the meta text, then the pin with its gap. The
  // scope gets what remains, so on a narrow row it is the scope that shortens while the meta text
  // keeps its full width.
  double right = line.right();
  paintText(painter, QRectF(right - metaWidth, line.top(), metaWidth, line.height()), _facts.meta, meta,
            {Qt::AlignRight | Qt::AlignVCenter, 1, false});
  right -= metaWidth + 5;
  if (_facts.pinned) {
    paintIcon(painter, QRectF(right - 10, line.center().y() - 5, 10, 10), icons::pin, 10, t.warningInk);
    right -= 15;
  }
  const double scopeLeft = line.left() + 15;
  const double scopeWidth = std::max(0.0, right - scopeLeft);
  paintText(painter, QRectF(scopeLeft, line.top(), scopeWidth, line.height()), shownScopeText(scopeWidth),
            mono, {Qt::AlignLeft | Qt::AlignVCenter, 1, true});
  if (menuButtonShown()) {
    const QRectF button = menuButtonRect();
    const bool over = button.contains(mapFromGlobal(QCursor::pos()));
    paintBox(painter, button.adjusted(0.5, 0.5, -0.5, -0.5), 6, over ? t.rowHover : t.surface,
             over ? t.inkFaint : t.borderHeavy);
    paintIcon(painter, QRectF(button.center().x() - 6.5, button.center().y() - 6.5, 13, 13), icons::ellipsis,
              13, t.inkSecondary);
  }
}

// The tip belongs to the menu button: it is set while the button shows and emptied otherwise, so
// the base class must first have taken in the new state.
void AskRailRow::interactionChanged() {
  HoverTap::interactionChanged();
  setToolTip(plainToolTip(menuButtonShown() ? _facts.kindWord + QStringLiteral(" options — or right-click")
                                            : QString()));
}

// A press on the menu button does not reach HoverTap, otherwise the same click would also open the
// row's entry.
void AskRailRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && menuButtonShown() &&
      menuButtonRect().contains(event->position())) {
    _pressOnMenuButton = true;
    openMenuFromButton();
    event->accept();
    return;
  }
  // Clears a flag left by an earlier press whose release never came here, for instance because the
  // open menu took it. Without this, the next plain click would be swallowed.
  _pressOnMenuButton = false;
  HoverTap::mousePressEvent(event);
}

void AskRailRow::mouseReleaseEvent(QMouseEvent* event) {
  // The press opened the menu: its release opens nothing.
  if (std::exchange(_pressOnMenuButton, false)) {
    event->accept();
    return;
  }
  HoverTap::mouseReleaseEvent(event);
}

void AskRailRow::contextMenuEvent(QContextMenuEvent* event) {
  if (_rename) return;
  openMenuAt(event->pos());
  event->accept();
}

// The point is the button's left edge, 24 px from the right, and 5 px below its bottom at 25. A
// row that has no width yet counts as 240 wide.
void AskRailRow::openMenuFromButton() { openMenuAt(QPoint((width() > 0 ? width() : 240) - 24, 30)); }

// Both the button and the right click end here. Nothing opens during a rename, before set() has
// given the actions, or while this row's menu is still open.
void AskRailRow::openMenuAt(QPoint point) {
  if (_rename || !_actions || (_menu && _menu->isOpen())) return;
  DMenu::Options options;
  options.title = _facts.title;
  if (_actions->menuCaptionFor) options.caption = _actions->menuCaptionFor(_item).value_or(QString());
  options.width = 256;
  options.alignmentOffset = QPoint(0, 6);
  const QList<DMenuItem> entries =
      _actions->menuEntriesFor ? _actions->menuEntriesFor(_item) : QList<DMenuItem>{};
  // With no entries there is no menu, and neither the opened nor the closed callback runs, so the
  // two stay paired.
  if (entries.isEmpty()) return;
  if (_menu) _menu->deleteLater();
  _menu = new DMenu(entries, options, this);
  _menu->setOnClose(guardCallback(this, [this] {
    if (_actions && _actions->onMenuClosed) _actions->onMenuClosed();
    _menuOpen = false;
    update();
  }));
  // The 6 px taken off here are the ones given as alignmentOffset above; change both or neither.
  _menuAnchor->move(point.x(), point.y() - 6);
  // Keeps the row tinted while its menu is open, when the pointer has left the row for the menu.
  // The close handler clears it.
  _menuOpen = true;
  update();
  _menu->open(_menuAnchor);
  if (_actions->onMenuOpened) _actions->onMenuOpened(_item);
}

void AskRailRow::closeMenu() {
  if (_menu && _menu->isOpen()) _menu->close();
}

void AskRailRow::resizeEvent(QResizeEvent* event) {
  HoverTap::resizeEvent(event);
  if (_rename) _rename->setGeometry(rect());
}

// ---- ThreadsRail --------------------------------------------------------------------------

ThreadsRail::ThreadsRail(RailActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("threads-rail"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(7);
  DTextField::Options searchOptions;
  searchOptions.hint = QStringLiteral("Search threads");
  searchOptions.semanticLabel = QStringLiteral("Search threads");
  searchOptions.icon = icons::search;
  searchOptions.height = 30;
  searchOptions.fontSize = 12;
  _search = new DTextField(searchOptions, this);
  _search->setObjectName(QStringLiteral("threads-rail-search"));
  top->addWidget(_search, 1);
  auto* newButton = new DButton(QStringLiteral("New"), [this] {
    if (_actions.onNewThread) _actions.onNewThread();
  });
  newButton->setIcon(icons::plus);
  newButton->setHeight(30);
  newButton->setTooltip(QStringLiteral("New thread"));
  newButton->setAccessibleName(QStringLiteral("New thread"));
  top->addWidget(newButton);
  column->addLayout(top);

  _scroll = new QScrollArea(this);
  // Every row is a Tab stop and the list scrolls to the one with the focus:
  // the list itself is not one more stop.
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the rows' width the same for short and long lists, so titles
  // do not wrap anew when the list outgrows its view.
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _scroll->viewport()->setAutoFillBackground(false);
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  // The list draws nothing of its own, only its rows from the top: when it
  // grows or shrinks at its foot (the foot links hidden while the list
  // reloads), the rows on screen are not painted again.
  _list->setAttribute(Qt::WA_StaticContents);
  _column = new QVBoxLayout(_list);
  _column->setContentsMargins(8, 0, 8, 0);
  _column->setSpacing(0);
  _scroll->setWidget(_list);
  column->addWidget(_scroll, 1);

  auto* bar = new KitWidget(this);
  bar->setFixedHeight(32);
  bar->setToolTip(QStringLiteral("Right-click a thread for its options"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 1, 12, 0);
  _status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkTertiary});
  });
  _status->setMaxLines(1);
  barRow->addWidget(_status, 1);
  column->addWidget(bar);
  // Comes last because it fills `_column` and may read `_search` for the note. It gives the rail
  // its contents before the first setInputs.
  rebuildStructure();
}

ThreadsRail::~ThreadsRail() {
  // The rows and their menus go with the widget, after the members: a menu
  // still open would tell its close to actions already destroyed.
  for (AskRailRow* row : std::as_const(_rows)) row->closeMenu();
}

// Follows the order of the inputs, not the order of the groups on screen, and leaves out entries
// that have no row.
QList<AskRailRow*> ThreadsRail::rows() const {
  QList<AskRailRow*> out;
  for (const RailItem& item : _inputs.items) {
    if (AskRailRow* row = _rows.value(item.key())) out.append(row);
  }
  return out;
}

QString ThreadsRail::note() const { return _noteLabel ? _noteLabel->text() : QString(); }

QString ThreadsRail::statusText() const { return _status->text(); }

// The one way data enters the rail. The order matters: a rebuild makes the rows and the foot, and
// only then can updateFoot and updateRows fill them. A change of title alone leaves the key as it
// was and reaches the screen through updateRows.
void ThreadsRail::setInputs(RailInputs inputs) {
  _inputs = std::move(inputs);
  // `closeMenus` is a mark, not a switch: the menus close once when its value differs from the
  // last one seen, and sending the same value again does nothing.
  if (_inputs.closeMenus != _closeMenusSeen) {
    _closeMenusSeen = _inputs.closeMenus;
    for (AskRailRow* row : std::as_const(_rows)) row->closeMenu();
  }
  _status->setText(
      QStringLiteral("QUESTIONS %1    COMPARISONS %2").arg(_inputs.threadTotal).arg(_inputs.comparisonTotal));
  const QString structure = structureKey();
  if (structure != _structure) {
    _structure = structure;
    rebuildStructure();
  }
  updateFoot();
  updateRows();
}

// Everything that changes what the list holds apart from the rows' own facts.
QString ThreadsRail::structureKey() const {
  QStringList parts;
  // Whether a search is on decides only the note of an empty list.
  const bool searching = _inputs.items.isEmpty() && !_search->text().trimmed().isEmpty();
  // Loading changes the list only when it is empty (its note); the foot is
  // hidden and shown in place, so a list that reloads under its rows (after
  // every answer) lays nothing out anew.
  const bool loadingNote = _inputs.loading && _inputs.items.isEmpty();
  parts << railViewWire(_inputs.view) << QString::number(loadingNote) << _inputs.error.value_or(QString())
        << QString::number(searching) << QString::number(_inputs.hasMore)
        << QString::number(_inputs.loadingMore) << QString::number(_inputs.loadMoreFailed);
  // Labels and keys go in by display order, so a move counts as a change: "#A, k1, k2, #B, k3"
  // becomes "#A, k1, #B, k2, k3" when k2 changes group, though the keys are the same.
  for (const RailGroup& group : groupRail(_inputs.items)) {
    parts << QStringLiteral("#") + group.label;
    for (const RailItem& item : group.items) parts << item.key();
  }
  return parts.join(QChar(0x1f));
}

// Lays the list out from top to bottom. The stretch before the foot takes up spare height, which
// puts the foot at the bottom of a short list.
void ThreadsRail::rebuildStructure() {
  ++_structureBuilds;
  clearStructure();
  if (_inputs.view != RailView::active) addBackRow();
  if (_inputs.items.isEmpty()) addNote();
  addGroups(groupRail(_inputs.items));
  if (_inputs.hasMore) addMoreButton();
  _column->addStretch(1);
  addFoot();
}

// Taking an item from the layout does not delete its widget. Rows stay children of the list, and
// addGroups must run next to place them again or drop them. The other widgets are deleted later
// because a rebuild can start from a tap on one of them.
void ThreadsRail::clearStructure() {
  // Rows are kept by key; everything else in the list is made anew.
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      if (!qobject_cast<AskRailRow*>(widget)) {
        // Hidden at once: it stays until the loop deletes it.
        widget->hide();
        widget->deleteLater();
      }
    }
    delete item;
  }
  // These point at widgets now waiting to be deleted. Null tells updateFoot and note() that the
  // part is not there until it is built again.
  _back = nullptr;
  _more = nullptr;
  _noteLabel = nullptr;
  _foot = nullptr;
  _footGap = nullptr;
  _footLinks.clear();
}

void ThreadsRail::addBackRow() {
  auto* back = new RailLink(railViewTitle(_inputs.view), icons::arrowLeft, 1.4, &QuorvelTokens::inkSecondary);
  back->setObjectName(QStringLiteral("threads-rail-back"));
  back->setOnTap([this] {
    if (_actions.onSetView) _actions.onSetView(RailView::active);
  });
  _back = back;
  _column->addWidget(back);
  _column->addSpacing(15);
}

// Called only for an empty list. The first case that holds wins: with both loading and an error
// set, the loading text shows, without Retry. An error comes before the search note, so a failed
// load is not told as "nothing matches".
void ThreadsRail::addNote() {
  QString text;
  if (_inputs.loading) {
    text = QStringLiteral("Loading threads…");
  } else if (_inputs.error) {
    text = *_inputs.error;
  } else if (!_search->text().trimmed().isEmpty()) {
    text = QStringLiteral("Nothing matches that.");
  } else if (_inputs.view == RailView::archived) {
    text = QStringLiteral("Nothing is archived.");
  } else if (_inputs.view == RailView::deleted) {
    text = QStringLiteral("No thread was deleted in the last 30 days.");
  } else {
    text = QStringLiteral("No threads yet. Ask something, or compare papers, to start one.");
  }
  _noteLabel = railNote(text);
  // The same precedence as in the text above: the danger colour and Retry go only with a note that
  // really shows the error.
  if (_inputs.error && !_inputs.loading) {
    _noteLabel->setStyle([](const QuorvelType& type) {
      return type.sans(12, {.colour = type.tokens().danger, .height = 1.6});
    });
    _column->addWidget(_noteLabel);
    _column->addSpacing(6);
    auto* retry = new RailLink(QStringLiteral("Retry"), std::nullopt, 1.25, &QuorvelTokens::accent);
    retry->setObjectName(QStringLiteral("threads-rail-retry"));
    retry->setOnTap([this] {
      if (_actions.onRetry) _actions.onRetry();
    });
    _column->addWidget(retry);
  } else {
    _column->addWidget(_noteLabel);
  }
}

// Puts the kept rows back in their new order, makes rows for new keys and drops those whose entry
// is gone. A single group has no header, since there is nothing to tell it from.
void ThreadsRail::addGroups(const QList<RailGroup>& groups) {
  QSet<QString> kept;
  for (int g = 0; g < groups.size(); ++g) {
    if (g > 0) _column->addSpacing(15);
    if (groups.size() >= 2) {
      auto* header = new MicroRule(groups[g].label);
      header->setContentsMargins(4, 0, 0, 0);
      _column->addWidget(header);
      _column->addSpacing(9);
    }
    for (const RailItem& item : groups[g].items) {
      const QString key = item.key();
      AskRailRow* row = _rows.value(key);
      if (!row) {
        // The row has no facts yet; updateRows gives them in the same setInputs call.
        row = new AskRailRow(item, _list);
        _rows.insert(key, row);
      }
      kept.insert(key);
      _column->addWidget(row);
      _column->addSpacing(1);
    }
  }
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (!kept.contains(it.key())) {
      // A dropped row is no longer in the layout but still a child of the list, so until it is
      // deleted it would stay on screen over the others.
      it.value()->hide();
      it.value()->deleteLater();
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadsRail::addMoreButton() {
  _column->addSpacing(15);
  auto* more = new RailLink(askMoreThreadsLabel(_inputs.loadingMore, _inputs.loadMoreFailed), std::nullopt,
                            1.4, &QuorvelTokens::inkSecondary);
  more->setObjectName(QStringLiteral("threads-rail-more"));
  // While more entries load, the button has no action, so a second tap cannot ask twice. Both load
  // flags are part of the structure key, so the button is made again, with its action, when the
  // load ends.
  if (!_inputs.loadingMore) {
    more->setOnTap([this] {
      if (_actions.onLoadMore) _actions.onLoadMore();
    });
  }
  _more = more;
  _column->addWidget(more, 0, Qt::AlignLeft);
}

void ThreadsRail::addFoot() {
  if (_inputs.view == RailView::active) {
    auto* foot = new QWidget;
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(4, 12, 0, 12);
    footRow->setSpacing(12);
    auto* archived =
        new RailLink(QStringLiteral("ARCHIVED"), std::nullopt, 1.25, &QuorvelTokens::inkTertiary);
    archived->setObjectName(QStringLiteral("threads-rail-archived"));
    archived->setOnTap([this] {
      if (_actions.onSetView) _actions.onSetView(RailView::archived);
    });
    auto* deleted =
        new RailLink(QStringLiteral("RECENTLY DELETED"), std::nullopt, 1.25, &QuorvelTokens::inkTertiary);
    deleted->setObjectName(QStringLiteral("threads-rail-deleted"));
    deleted->setToolTip(QStringLiteral("Threads deleted in the last 30 days"));
    deleted->setOnTap([this] {
      if (_actions.onSetView) _actions.onSetView(RailView::deleted);
    });
    footRow->addWidget(archived);
    footRow->addWidget(deleted);
    footRow->addStretch(1);
    _footLinks = {archived, deleted};
    _foot = foot;
    _column->addWidget(foot);
    _footGap = new QWidget;
    _footGap->setFixedHeight(8);
    _column->addWidget(_footGap);
  } else {
    _column->addSpacing(8);
  }
}

// Only the active view has a foot; in the others `_foot` is null. Of the foot and the gap, one is
// visible at a time.
void ThreadsRail::updateFoot() {
  if (!_foot) return;
  // While the list loads, only the gap.
  _foot->setVisible(!_inputs.loading);
  _footGap->setVisible(_inputs.loading);
}

void ThreadsRail::updateRows() {
  const QDateTime now = _inputs.now.isValid() ? _inputs.now : QDateTime::currentDateTime();
  // A row's facts follow its entry and the day it is told against: a search
  // keystroke or a streamed answer elsewhere reads no record again.
  // The day is the one the times are told in (the system's zone), whatever
  // zone `now` is given in.
  const QDate today = now.toTimeZone(QTimeZone::systemTimeZone()).date();
  const bool sameDay = _factsDay == today;
  _factsDay = today;
  for (const RailItem& item : _inputs.items) {
    const QString& key = item.key();
    AskRailRow* row = _rows.value(key);
    if (!row) continue;
    // Old facts are used again only if the day is the same, the entry is unchanged and the row
    // already has some. A new row fails the last test, and the first update after midnight fails
    // the first for every row.
    AskRailRowFacts facts =
        sameDay && row->item().sameEntry(item) && row->factsSet() ? row->facts() : askRailRowFacts(item, now);
    row->set(item, std::move(facts), _inputs.currentKey == key, _inputs.renamingKey == key, &_actions);
    // Shown after set(), so a new row does not appear before it has its title and height.
    if (row->isHidden()) row->show();
  }
}

}  // namespace quorvel

#include "moc_threads_rail.cpp"
