/*
 * Fills the left column of the Discover page with small painted rows, chips and switches built
 * from the controller's current state. The constructor lays out empty slots around a lasting
 * question field. refresh() then clears and refills the slots, so it has to run before options,
 * filters or sources appear. The rows are snapshots: a tap goes through a guarded callback to the
 * controller or to a handler, and the new state shows once its slot is rebuilt. The question field
 * sits outside the slots, which lets the seed rows be rebuilt on each edit without disturbing the
 * typing.
 */
#include "desktop/pages/discover/discover_seeds_pane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <array>

#include "data/async/guard_callback.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/discover/discover_chips.h"
#include "desktop/pages/discover/discover_layout.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/discover/discover_controller.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A kind that is not listed falls back to the text-file icon, so its row still draws with
// something in the icon column.
Icon seedIcon(const QString& kind) {
  if (kind == u"paper") return icons::file;
  if (kind == u"folder") return icons::folder;
  if (kind == u"draft") return icons::pencil;
  if (kind == u"reading") return icons::bookOpen;
  if (kind == u"citing") return icons::quote;
  if (kind == u"trending") return icons::trendingUp;
  if (kind == u"words") return icons::messageSquare;
  return icons::fileText;
}

// The seeds pane's geometry and type; each painted row has its own block.
struct SeedsPaneStyle {
  double disabledOpacity = 0.5;
  double focusPen = 1.5;
  double labelSize = 12;
  // A seed option: one line, or two with its second line.
  int seedHeight = 36;
  // Fits both lines: the label ends at 9 + 18 = 27, where the second line starts, and that one
  // ends at 27 + 16 = 43, leaving 5 below it.
  int seedTallHeight = 48;
  double seedRadius = 8;
  double seedIconLeft = 10;
  double seedIconTop = 11;
  double seedIcon = 15;
  double seedTextLeft = 34;
  double seedTextRight = 10;
  // Wider than the plain right margin because the check icon starts 24 from the right edge; 30
  // leaves a gap of 6 between text and icon.
  double seedTextRightSelected = 30;
  double seedLabelTop = 9;
  double seedLabelHeight = 18;
  double seedSubTop = 27;
  double seedSubHeight = 16;
  double seedLabelSize = 13;
  double seedSubSize = 11.5;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  double checkIconRight = 24;
  double checkIcon = 14;
  // A filter chip.
  double chipPadX = 10;
  int chipHeight = 26;
  // Half of the chip's height of 26, which rounds its ends fully. Change the two together.
  double chipRadius = 13;
  int chipGap = 6;
  // A source row: its check box, name and size.
  int sourceHeight = 30;
  double sourceRadius = 6;
  // Centred in the row of 30, with 8 above and 8 below the 14-high box. Its right edge is at 22,
  // so the name at 30 starts 8 after it.
  QRectF sourceCheck{8, 8, 14, 14};
  double sourceCheckRadius = 3;
  double sourceTickInset = 2;
  double sourceTick = 10;
  double sourceNameLeft = 30;
  double sourcePad = 8;
  double sourceNameGap = 2;
  double sourceSizeSlack = 2;
  double sourceNameSize = 13;
  double sourceSizeSize = 10.5;
  // The pane's column, the question block and the footer.
  QMargins columnMargins{14, 16, 14, 16};
  int columnSpacing = 8;
  QMargins questionMargins{0, 4, 0, 4};
  int questionSpacing = 8;
  int questionLines = 3;
  int sectionGap = 8;
  int footerHeight = 32;
  QMargins footerMargins{14, 0, 14, 0};
  double footerSize = 10;
  int seedSpacing = 2;
  int filterSpacing = 8;
  double resetSize = 12;
  int beforeSwitches = 2;
  int sourceSpacing = 2;
  int beforeSources = 4;
};
constexpr SeedsPaneStyle kSeedsStyle;

// The match scores a user can ask the results to clear.
constexpr std::array<int, 4> kMatchThresholds{50, 60, 75, 85};

// Returns the name of the first option with this id, or an empty string when none has it. A seed
// row given that empty string as its second line takes the one-line height.
QString nameOf(const QList<DiscoverPickOption>& options, const QString& id) {
  for (const DiscoverPickOption& option : options) {
    if (option.id() == id) return option.name();
  }
  return {};
}

// One seed option: icon, label and second line; selected for the current kind.
class SeedRow final : public KitWidget {
 public:
  // Selection, availability and height are fixed here and have no setters. A change in any of them
  // needs a new row, which rebuildSeeds() makes.
  SeedRow(const SeedOption& option, QString subline, bool selected, std::function<void()> onTap)
      : _label(option.label()),
        _sub(std::move(subline)),
        _icon(seedIcon(option.kind())),
        _selected(selected),
        _enabled(option.available()),
        _onTap(std::move(onTap)) {
    // An unavailable row takes no focus, so keyboard users pass over it; it stays in the column,
    // drawn faded.
    setFocusPolicy(_enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(_sub.isEmpty() ? kSeedsStyle.seedHeight : kSeedsStyle.seedTallHeight);

    setAccessibleName(_label);
    setAccessibleDescription(_sub);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _selected;
    state.disabled = !_enabled;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(_enabled); }
  // The action name is ignored because a press is all the row offers. tap() still checks that the
  // row is enabled.
  void doAccessibleAction(const QString&) override { tap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType ty = type();
    const SeedsPaneStyle& s = kSeedsStyle;
    if (!_enabled) painter.setOpacity(s.disabledOpacity);
    // The half-unit inset puts the centre of a one-wide outline on pixel centres. Without it, half
    // of the line would fall outside the widget and be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_selected) {
      paintBox(painter, box, s.seedRadius, t.fill, t.borderStrong);
    } else if (_enabled && (isHovered() || focusShown())) {
      paintBox(painter, box, s.seedRadius, t.canvas, focusShown() ? t.focusRing : QColor());
    }
    paintIcon(painter, QRectF(s.seedIconLeft, s.seedIconTop, s.seedIcon, s.seedIcon), _icon, s.seedIcon,
              _selected ? t.ink : t.inkTertiary);
    const double textLeft = s.seedTextLeft;
    // With the pane at 272 and side margins of 14, a row is 244 wide when no scroll bar takes
    // space. The text then gets 244 - 10 - 34 = 200, or 244 - 30 - 34 = 180 when selected.
    const double textRight = width() - (_selected ? s.seedTextRightSelected : s.seedTextRight);
    paintText(painter, QRectF(textLeft, s.seedLabelTop, textRight - textLeft, s.seedLabelHeight), _label,
              ty.sans(s.seedLabelSize, {.weight = _selected ? s.strongWeight : s.regularWeight}),
              {.wrap = false});
    if (!_sub.isEmpty()) {
      paintText(painter, QRectF(textLeft, s.seedSubTop, textRight - textLeft, s.seedSubHeight), _sub,
                ty.sans(s.seedSubSize, {.colour = t.inkTertiary}), {.wrap = false});
    }
    if (_selected)
      paintIcon(painter, QRectF(width() - s.checkIconRight, s.seedIconTop, s.checkIcon, s.checkIcon),
                icons::check, s.checkIcon, t.accent);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the row cancels the press, so a user can drag off it to back out.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      tap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  // The one gate for mouse, keyboard and accessibility presses, so a disabled row ignores them
  // alike. The callers do nothing with the row afterwards, since its action may lead to a rebuild
  // that replaces it.
  void tap() {
    if (_enabled) runAction(_onTap);
  }
  QString _label, _sub;
  Icon _icon;
  bool _selected, _enabled;
  std::function<void()> _onTap;
};

// One choice of a chip row; the rows behave as groups of radio buttons.
class FilterChip final : public KitWidget {
 public:
  FilterChip(QString label, bool checked, std::function<void()> onTap)
      : _label(std::move(label)), _checked(checked), _onTap(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    // Keeps the chip at its size hint, which follows the label, so a layout has no licence to
    // stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize sizeHint() const override {
    // Rounds up so that the label is not cut by a fraction: a text width of 31.2 plus 2 * 10
    // padding is 51.2, giving a chip 52 wide.
    return {int(std::ceil(textWidth(_label, style()) + 2 * kSeedsStyle.chipPadX)), kSeedsStyle.chipHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _checked;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { runAction(_onTap); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Checked wins over hovered, so pointing at the chosen chip does not change its fill.
    const QColor fill = _checked ? t.ink : isHovered() ? t.fill : t.surface;
    // The focus ring comes before the checked outline and is drawn thicker, which keeps keyboard
    // focus visible on a checked chip too.
    paintBox(painter, box, kSeedsStyle.chipRadius, fill,
             focusShown() ? t.focusRing
             : _checked   ? t.ink
                          : t.borderStrong,
             focusShown() ? kSeedsStyle.focusPen : 1);
    paintText(painter, QRectF(rect()), _label, style().withColour(_checked ? t.surface : t.inkSecondary),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      runAction(_onTap);
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  // Used for both measuring and painting. A font change made in just one of them would leave the
  // label too wide or too narrow for its chip.
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().sans(kSeedsStyle.labelSize, {.weight = kSeedsStyle.mediumWeight});
  }
  QString _label;
  bool _checked;
  std::function<void()> _onTap;
};

// One source: a check box, the name and its size.
class SourceRow final : public KitWidget {
 public:
  // The check mark shows the state passed in, and a tap does not flip it. The row reports the tap
  // and waits to be replaced by one with the new state.
  SourceRow(const SourceOption& source, bool checked, bool enabled, std::function<void()> onTap)
      : _name(source.name()),
        _size(source.size()),
        _checked(checked),
        _enabled(enabled),
        _onTap(std::move(onTap)) {
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(kSeedsStyle.sourceHeight);
    setAccessibleName(_name);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _checked;
    state.disabled = !_enabled;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(_enabled); }
  void doAccessibleAction(const QString&) override { tap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const SeedsPaneStyle& s = kSeedsStyle;
    if (!_enabled) painter.setOpacity(s.disabledOpacity);
    if (_enabled && (isHovered() || focusShown())) {
      paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.sourceRadius, t.canvas,
               focusShown() ? t.focusRing : QColor());
    }
    const QRectF check = s.sourceCheck;
    paintBox(painter, check.adjusted(0.5, 0.5, -0.5, -0.5), s.sourceCheckRadius,
             _checked ? t.accent : t.surface, _checked ? t.accent : t.borderHeavy);
    const double tick = s.sourceTickInset;
    if (_checked)
      paintIcon(painter, check.adjusted(tick, tick, -tick, -tick), icons::check, s.sourceTick, t.onAccent);
    const QuorvelType ty = type();
    // The size is measured first and the name gets what is left. In a row 244 wide with a size
    // text of 40, this is 42; the name runs from 30 to 192 and the size starts at 244 - 8 - 42 =
    // 194, after a gap of 2.
    const double sizeWidth = textWidth(_size, ty.mono(s.sourceSizeSize)) + s.sourceSizeSlack;
    paintText(painter,
              QRectF(s.sourceNameLeft, 0,
                     width() - (s.sourceNameLeft + s.sourcePad + s.sourceNameGap) - sizeWidth, height()),
              _name, ty.sans(s.sourceNameSize),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintText(painter, QRectF(width() - s.sourcePad - sizeWidth, 0, sizeWidth, height()), _size,
              ty.mono(s.sourceSizeSize), {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      tap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  // Rows are disabled while a source change is being saved, so this check keeps a second toggle
  // from starting through any of the three input paths.
  void tap() {
    if (_enabled) runAction(_onTap);
  }
  QString _name, _size;
  bool _checked, _enabled;
  std::function<void()> _onTap;
};

// Returned without a parent; the caller must add it to a layout of a widget, which then takes
// ownership. The colour is looked up from the type passed to the style function, not stored here.
TextLabel* rowLabel(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& t) {
    return t.sans(kSeedsStyle.labelSize, {.colour = t.tokens().inkSecondary});
  });
}

}  // namespace

// Chooses the most specific text for the row: the typed question in quotes, then the name of the
// picked paper, folder or draft, then the option's own second line. With no view, or no id for the
// row's kind, it falls through to that last one.
QString discoverSeedSubline(const DiscoverController& controller, const SeedOption& option,
                            const QString& words) {
  const QString kind = option.kind();
  if (kind == u"words" && !words.isEmpty()) return QStringLiteral("“") + words + QStringLiteral("”");
  if (controller.view() && (kind == u"paper" || kind == u"folder" || kind == u"draft")) {
    const DiscoverView& view = *controller.view();
    // The seed as the service resolved it; the controller's own when the
    // view carries none.
    const auto resolved = discoverResolvedSeed(view);
    const DiscoverSeed& seed = controller.seed();
    QString id;
    if (kind == u"paper") {
      // The resolved id has priority and the controller's seed fills in when it is absent. The
      // number becomes text because options are keyed by string: 42 is looked up as "42".
      const auto paper = resolved && resolved->paperId() ? resolved->paperId() : seed.paperId;
      if (paper) id = QString::number(*paper);
      // Once an id is known the lookup's answer is final. An id that is not in the list gives an
      // empty line, not the option's general text.
      if (!id.isEmpty()) return nameOf(view.papers(), id);
    } else if (kind == u"folder") {
      const auto folder = resolved && resolved->folderId() ? resolved->folderId() : seed.folderId;
      if (folder) id = QString::number(*folder);
      if (!id.isEmpty()) return nameOf(view.folders(), id);
    } else {
      const auto writing = resolved && resolved->writingId() ? resolved->writingId() : seed.writingId;
      // A draft's id is already text, so it needs no conversion before the lookup.
      if (writing) id = *writing;
      if (!id.isEmpty()) return nameOf(view.writings(), id);
    }
  }
  return option.sub();
}

// The controller is kept by reference and must outlive the pane. No slot is filled here, because
// the view may not have loaded yet; the first refresh() that finds one does it.
DiscoverSeedsPane::DiscoverSeedsPane(DiscoverController& controller, DiscoverSeedsHandlers handlers,
                                     QWidget* parent)
    : QWidget(parent), _controller(controller), _handlers(std::move(handlers)) {
  setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, so the rows fit the fixed column and no
  // sideways scrolling is needed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  const SeedsPaneStyle& s = kSeedsStyle;
  column->setContentsMargins(s.columnMargins);
  column->setSpacing(s.columnSpacing);
  column->addWidget(discoverCaps(QStringLiteral("Look for papers like")));
  _seeds = discoverSlot(content);
  column->addWidget(_seeds);

  _questionBlock = new QWidget(content);
  auto* question = new QVBoxLayout(_questionBlock);
  question->setContentsMargins(s.questionMargins);
  question->setSpacing(s.questionSpacing);
  DTextField::Options field;
  field.hint = QStringLiteral("e.g. what made very deep stacks trainable before residual connections?");
  field.maxLines = s.questionLines;
  field.minLines = s.questionLines;
  field.semanticLabel = QStringLiteral("Your question");
  _question = new DTextField(field, _questionBlock);
  const DiscoverSeed& seed = controller.seed();
  // Set before the change callback is attached, so this first text does not trigger a rebuild. A
  // seed of another kind leaves the field empty. Later refreshes do not write to the field, which
  // keeps what the user has typed.
  if (seed.seed == u"words") _question->setText(seed.q.value_or(QString()));
  // Both depend on the text: the "words" row quotes it as its second line, and the search button
  // needs it to be non-blank.
  _question->setOnChanged(guardCallback(this, [this](const QString&) {
    rebuildSeeds();
    updateSearchButton();
  }));
  // Keys go to the inner editor, which would handle Enter itself, so the shortcut has to be caught
  // before they reach it.
  if (_question->textEdit()) _question->textEdit()->installEventFilter(this);
  question->addWidget(_question);
  _searchButton =
      new DButton(QStringLiteral("Search the literature"), guardCallback(this, [this] { searchWords(); }));
  _searchButton->setVariant(DButtonVariant::primary);
  _searchButton->setIcon(icons::search);
  question->addWidget(_searchButton);
  column->addWidget(_questionBlock);

  column->addSpacing(s.sectionGap);
  _filters = discoverSlot(content);
  column->addWidget(_filters);
  column->addSpacing(s.sectionGap);
  _sources = discoverSlot(content);
  column->addWidget(_sources);
  // Takes up the spare height, keeping the sections together at the top when the window is tall.
  column->addStretch(1);
  scroll->setWidget(content);
  // The footer is added to the outer layout after this, outside the scroll area, so it stays in
  // place while the column scrolls.
  outer->addWidget(scroll, 1);

  auto* footer = new DiscoverBulkBar(this);
  footer->setFixedHeight(s.footerHeight);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(s.footerMargins);
  _footer = new TextLabel({}, [](const QuorvelType& t) {
    return t.mono(kSeedsStyle.footerSize, {.colour = t.tokens().inkTertiary});
  });
  _footer->setWrap(false);
  footerRow->addWidget(_footer);
  outer->addWidget(footer);
}

void DiscoverSeedsPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), t.canvas);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), t.fillStrong);
}

// Catches Enter pressed with Ctrl or Meta in the question editor. On macOS Qt reports Command as
// the control modifier and Control as meta, so either key works there. Plain Enter passes through
// and the editor handles it as usual.
bool DiscoverSeedsPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool modified =
        key->modifiers().testFlag(Qt::ControlModifier) || key->modifiers().testFlag(Qt::MetaModifier);
    if (enter && modified) {
      // Reaches the page even while a scan runs; the button does not.
      searchWords();
      // Marks the key as handled even when searchWords() declined to run, so the shortcut never
      // also types a line break.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// canAdd is stored before the view check because searchWords() reads it whether or not a view
// exists. The early return is also what protects rebuildSources() and rebuildFooter(), which use
// the view without testing it; call them only after such a check.
void DiscoverSeedsPane::refresh(bool canAdd) {
  _canAdd = canAdd;
  if (!_controller.view()) return;
  rebuildSeeds();
  // Hiding the block leaves the question's text alone, so it is still there when the user comes
  // back to the "words" seed.
  _questionBlock->setVisible(_controller.seed().seed == u"words");
  _searchButton->setVisible(canAdd);
  updateSearchButton();
  rebuildFilters();
  rebuildSources();
  rebuildFooter();
}

// Has to run after each change to the text or to the scan state. A question of spaces trims to
// nothing and counts as empty, in which case the button is given an empty action.
void DiscoverSeedsPane::updateSearchButton() {
  const bool enabled =
      !_question->text().trimmed().isEmpty() && !_controller.starting() && !_controller.scanning();
  _searchButton->setOnPressed(enabled ? Action(guardCallback(this, [this] { searchWords(); })) : Action());
}

// Shared by the button and the keyboard shortcut. It checks _canAdd itself, since hiding the
// button does not stop the shortcut. The handler gets the trimmed text.
void DiscoverSeedsPane::searchWords() {
  const QString text = _question->text().trimmed();
  if (text.isEmpty() || !_canAdd || !_handlers.onSearchWords) return;
  // The local copy keeps the callable alive through the call, even if running it destroys the pane
  // and its handlers.
  const auto handler = _handlers.onSearchWords;
  handler(text);
}

// Needs its own view check because edits to the question call it directly, possibly before a view
// has loaded. The focused row's name is read before the slot is cleared and used to restore focus
// on the new rows; in the other order there would be nothing left to read.
void DiscoverSeedsPane::rebuildSeeds() {
  if (!_controller.view()) return;
  const QString focused = discoverFocusedName(_seeds);
  QVBoxLayout* column = discoverClearSlot(_seeds);
  column->setSpacing(kSeedsStyle.seedSpacing);
  const QString current = _controller.seed().seed;
  const QString words = _question->text();
  // Each callback below captures its option by value, since the loop reference does not last until
  // the user taps.
  for (const SeedOption& option : _controller.view()->seeds()) {
    column->addWidget(new SeedRow(option, discoverSeedSubline(_controller, option, words),
                                  option.kind() == current,
                                  guardCallback(this, [this, option] { pick(option); })));
  }
  discoverRefocus(_seeds, focused);
}

// Paper, folder and draft seeds need a further choice, so they open a picker and set the seed
// afterwards; the other kinds set it at once. The check is repeated here because the view may have
// changed since the row was built.
void DiscoverSeedsPane::pick(const SeedOption& option) {
  if (!option.available() || !_controller.view()) return;
  const QString kind = option.kind();
  const DiscoverView view = *_controller.view();
  // A picker can stay open for a long time. This pointer turns null if the controller is destroyed
  // meanwhile, where a plain reference would dangle.
  QPointer<DiscoverController> controller(&_controller);
  // Takes what it needs as parameters and captures nothing. Parameters are copied into the
  // coroutine's frame, but captures would live in this local lambda, which is gone once pick()
  // returns while the picker is still open.
  auto choose = [](QPointer<DiscoverController> target, QWidget* context, QList<DiscoverPickOption> options,
                   QString title, QString seedKind) -> QCoro::Task<> {
    const std::optional<QString> id = co_await showDiscoverOptionPicker(context, std::move(options), title);
    // Closing the picker without a choice leaves the current seed as it was.
    if (!id || !target) co_return;
    DiscoverSeed seed{seedKind, {}, {}, {}, {}};
    bool ok = false;
    // Paper and folder ids are numbers, so "42" becomes 42, while text that does not parse leaves
    // the id unset instead of storing 0. A draft's id is used as text and ignores this result.
    const qint64 number = id->toLongLong(&ok);
    if (seedKind == u"paper") seed.paperId = ok ? std::optional(number) : std::nullopt;
    if (seedKind == u"folder") seed.folderId = ok ? std::optional(number) : std::nullopt;
    if (seedKind == u"draft") seed.writingId = *id;
    co_await target->setSeed(std::move(seed));
  };
  if (kind == u"paper") {
    startDetached(
        choose(controller, this, view.papers(), QStringLiteral("Look for papers like this paper"), kind));
  } else if (kind == u"folder") {
    startDetached(
        choose(controller, this, view.folders(), QStringLiteral("Look for papers like this folder"), kind));
  } else if (kind == u"draft") {
    startDetached(choose(controller, this, view.writings(), QStringLiteral("Find gaps in this draft"), kind));
  } else if (kind == u"words") {
    // Takes the question as it stands at the tap, trimmed. A blank field passes an empty string.
    startDetached(_controller.setSeed(DiscoverSeed{kind, {}, {}, {}, _question->text().trimmed()}));
  } else {
    startDetached(_controller.setSeed(DiscoverSeed{kind, {}, {}, {}, {}}));
  }
}

void DiscoverSeedsPane::setFilters(const DiscoverFilters& filters) {
  // Must be worked out before the new filters are stored; afterwards both sides would hold the
  // same value and the test could not succeed. It is true just when hideLibrary goes from on to
  // off.
  const bool showsHeld = _controller.filters().hideLibrary && !filters.hideLibrary;
  _controller.setFilters(filters);
  // The held candidates that join the results are seen at once.
  if (showsHeld) _controller.setTab(DiscoverTab::results);
}

// Each control carries the complete set of filters it leads to, copied from the current set with
// one value changed. The controls therefore have to be rebuilt after every filter change: an old
// citation chip would also bring back the date filter from when it was made.
void DiscoverSeedsPane::rebuildFilters() {
  const QString focused = discoverFocusedName(_filters);
  QVBoxLayout* column = discoverClearSlot(_filters);
  column->setSpacing(kSeedsStyle.filterSpacing);
  const DiscoverFilters filters = _controller.filters();
  auto apply = [this](DiscoverFilters next) {
    return guardCallback(this, [this, next] { setFilters(next); });
  };
  auto* title = new QHBoxLayout;
  title->addWidget(discoverCaps(QStringLiteral("Narrow it down")));
  title->addStretch(1);
  // The link appears once at least one filter counts as changed, so an untouched set offers
  // nothing to reset.
  if (filters.dirtyCount() >= 1) {
    auto* reset = new DLink(QStringLiteral("Reset"), apply(filters.loosened()));
    reset->setFontSize(kSeedsStyle.resetSize);
    title->addWidget(reset);
  }
  column->addLayout(title);

  // The checked index refers to a position in choices, and -1 leaves the row with no chip checked.
  // The local references it captures are fine because it is called only within this function.
  auto chipRow = [&](const QString& label, QList<std::pair<QString, DiscoverFilters>> choices, int checked) {
    column->addWidget(rowLabel(label));
    auto* flow = new ChipFlow(kSeedsStyle.chipGap);
    flow->setAccessibleName(label);
    for (int i = 0; i < choices.size(); ++i) {
      auto* chip = new FilterChip(choices[i].first, i == checked, apply(choices[i].second));
      // Places the chip in the flow and hands over its ownership, so clearing the slot does not
      // have to track chips one by one.
      chip->setParent(flow);
    }
    column->addWidget(flow);
  };
  QList<std::pair<QString, DiscoverFilters>> since;
  int sinceChecked = 0;
  for (DiscoverSince value : discoverSinceValues()) {
    // The size before appending is the index this value is about to get: for the third value it is
    // 2. If no value matches, the first chip stays checked.
    if (value == filters.since) sinceChecked = int(since.size());
    since.append({discoverLabel(value), filters.copyWith({.since = value})});
  }
  chipRow(QStringLiteral("Published since"), since, sinceChecked);
  QList<std::pair<QString, DiscoverFilters>> cites;
  int citesChecked = 0;
  for (DiscoverMinCites value : discoverMinCitesValues()) {
    if (value == filters.minCites) citesChecked = int(cites.size());
    cites.append({discoverLabel(value), filters.copyWith({.minCites = value})});
  }
  chipRow(QStringLiteral("Citations"), cites, citesChecked);
  QList<std::pair<QString, DiscoverFilters>> match;
  // Starts at -1, unlike the two rows above, because the threshold may be a number that has no
  // chip. A value of 70 matches none of 50, 60, 75 and 85, and nothing is shown as checked.
  int matchChecked = -1;
  for (int value : kMatchThresholds) {
    if (value == filters.threshold) matchChecked = int(match.size());
    match.append({QString::number(value), filters.copyWith({.threshold = value})});
  }
  chipRow(QStringLiteral("Match above"), match, matchChecked);

  // Both outcomes are prepared in advance and the toggle's new state picks one, so the callback
  // does not need to know which filter it changes.
  auto switchRow = [&](const QString& label, bool value, DiscoverFilters on, DiscoverFilters off) {
    auto* row = new QHBoxLayout;
    row->addWidget(rowLabel(label), 1);
    auto* toggle = new DToggle(
        value, guardCallback(this, [this, on, off](bool checked) { setFilters(checked ? on : off); }));
    toggle->setCompact(true);
    toggle->setSemanticLabel(label);
    row->addWidget(toggle);
    column->addLayout(row);
  };
  column->addSpacing(kSeedsStyle.beforeSwitches);
  switchRow(QStringLiteral("Open access only"), filters.openAccessOnly,
            filters.copyWith({.openAccessOnly = true}), filters.copyWith({.openAccessOnly = false}));
  switchRow(QStringLiteral("Hide what I already have"), filters.hideLibrary,
            filters.copyWith({.hideLibrary = true}), filters.copyWith({.hideLibrary = false}));
  discoverRefocus(_filters, focused);
}

// Relies on the caller for a view. The rows stay listed under the warning when no source is
// chosen, since they are the way to choose one.
void DiscoverSeedsPane::rebuildSources() {
  const QString focused = discoverFocusedName(_sources);
  QVBoxLayout* column = discoverClearSlot(_sources);
  column->setSpacing(kSeedsStyle.sourceSpacing);
  column->addWidget(discoverCaps(QStringLiteral("Searching")));
  column->addSpacing(kSeedsStyle.beforeSources);
  const QSet<QString> chosen = _controller.chosenSources();
  if (chosen.isEmpty()) {
    column->addWidget(new TextLabel(
        QStringLiteral("Choose at least one source to search."),
        [](const QuorvelType& t) { return t.sans(kSeedsStyle.labelSize, {.colour = t.tokens().danger}); }));
  }
  // One flag for the whole list: while a change is being saved, no other source can be toggled
  // either.
  const bool enabled = !_controller.savingSources();
  for (const SourceOption& source : _controller.view()->sources()) {
    // Copied so that the callback holds the id itself and not a reference to the loop's source.
    const QString id = source.id();
    column->addWidget(new SourceRow(source, chosen.contains(id), enabled, guardCallback(this, [this, id] {
                                      if (_handlers.onToggleSource) {
                                        // Copied for the same reason as in searchWords(): the call
                                        // may outlast the pane's own handlers.
                                        const auto handler = _handlers.onToggleSource;
                                        handler(id);
                                      }
                                    })));
  }
  discoverRefocus(_sources, focused);
}

QString DiscoverSeedsPane::footerText() const { return _footer->text(); }

// With no scan yet the first number is 0. The second adds the results and the shortlist, so 12
// results and 3 shortlisted candidates read as 15 kept; other buckets are not counted.
void DiscoverSeedsPane::rebuildFooter() {
  const auto scan = _controller.view()->scan();
  const DiscoverBuckets& buckets = _controller.buckets();
  _footer->setText(QStringLiteral("SCANNED ") + discoverFmt(scan ? scan->scanned() : 0) +
                   QStringLiteral("   ·   KEPT ") +
                   discoverFmt(buckets.results.size() + buckets.shortlisted.size()));
}

}  // namespace quorvel

#include "moc_discover_seeds_pane.cpp"
