/*
 * Draws one wrapping row of chips for a paper and lets editors change what they show. PaperTagsRow
 * keeps its own copy of the paper and a flat list of child widgets, which rebuild creates and
 * arrange places line by line. Removing, deciding, adding and saving each run as a detached
 * coroutine tied to its owner by a guard. New data arrives through setPaper, either directly from
 * decide or from follow once the library reports a change, and setPaper rebuilds the row. The
 * methodology editor works on a separate draft of ticks, read afresh at each opening and sent only
 * on Save.
 */
#include "desktop/pages/paper_detail/paper_tags_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_tag_actions.h"
#include "features/projects/project_controllers.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kChipGap = 5;

// Method chips and dashed buttons both measure with this style and add 6 to the rounded-up line
// height, so they come out equally tall on a line.
QuorvelTextStyle chipText(const QuorvelType& t, const QColor& colour) {
  return t.sans(11, {.colour = colour, .height = 1.3, .weight = QFont::Medium});
}

// A small icon that acts: accept or reject a suggestion.
class ChipAction : public PaperTapTarget {
 public:
  ChipAction(Icon icon, double opacity, QString label, std::function<void()> onTap, QColor colour,
             QWidget* parent)
      : PaperTapTarget(std::move(onTap), parent),
        _icon(icon),
        _opacity(opacity),
        _label(std::move(label)),
        _colour(colour) {
    // The 11-wide icon sits centred in this 16 square: (16 - 11) / 2 gives the 2.5 inset used in
    // paintEvent.
    setFixedSize(16, 16);
    setToolTip(plainToolTip(_label));
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(_opacity);
    paintIcon(painter, QRectF(2.5, 2.5, 11, 11), _icon, 11, _colour);
  }

 private:
  Icon _icon;
  double _opacity;
  QString _label;
  QColor _colour;
};

// A tag the service suggests: tinted, with a dashed outline and, for
// editors, accept and reject.
class SuggestedChip : public KitWidget {
 public:
  // decide receives true for accept and false for reject. Both actions keep a copy of it, so the
  // caller's function need not outlive this constructor.
  SuggestedChip(const TagSuggestion& suggestion, bool canEdit, std::function<void(bool)> decide,
                QWidget* parent)
      : KitWidget(parent),
        _name(suggestion.name()),
        _colour(asTagColour(suggestion.color(), suggestion.name())) {
    setObjectName(QStringLiteral("suggested-tag"));
    // Only the exact kind "existing" reads as an existing tag; a suggestion with another kind, or
    // none, is announced as new.
    setToolTip(
        plainToolTip((suggestion.kind() == QStringLiteral("existing") ? QStringLiteral("Existing project tag")
                                                                      : QStringLiteral("New tag")) +
                     QStringLiteral(" suggested from this paper")));
    setAccessibleName(_name);
    auto* row = new QHBoxLayout(this);
    // The left margin leaves room for the sparkle that paintEvent draws by hand: 8 of padding, 10
    // of icon and 4 of gap. Change it together with the icon rectangle there.
    row->setContentsMargins(8 + 10 + 4, 3, 8, 3);
    row->setSpacing(4);
    const TagTint tint = TagTint::of(tokens(), _colour);
    auto* name = new TextLabel(
        _name, [tint](const QuorvelType& t) { return chipText(t, tint.text); }, this);
    name->setWrap(false);
    name->setMaxLines(1);
    // The name takes the stretch, so the two actions keep their fixed size when the chip is
    // narrowed to the row's width.
    row->addWidget(name, 1);
    if (canEdit) {
      row->addSpacing(0);
      row->addWidget(new ChipAction(
          icons::plus, 1.0, QStringLiteral("Accept the suggested tag ") + _name, [decide] { decide(true); },
          tint.text, this));
      row->addWidget(new ChipAction(
          icons::x, 0.65, QStringLiteral("Reject the suggested tag ") + _name, [decide] { decide(false); },
          tint.text, this));
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TagTint tint = TagTint::of(tokens(), _colour);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint.background);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    QColor outline = tint.text;
    outline.setAlphaF(0.35);
    // The painter takes a colour role; draw the outline by hand in the tint.
    QPen pen(outline, 1, Qt::CustomDashLine);
    // Dash lengths count in pen widths. With a pen of width 1 this is 3 drawn and 2 left open, the
    // same rhythm as the dashed buttons.
    pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half a unit of inset keeps the 1-wide stroke inside the widget; on the bare rectangle its
    // outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    paintIcon(painter, QRectF(8, (height() - 10) / 2.0, 10, 10), icons::sparkles, 10, tint.text);
  }

 private:
  QString _name;
  TagColour _colour;
};

// One methodology label.
class MethodChip : public KitWidget {
 public:
  // manual belongs to the paper as a whole, so the chips of one paper share the same tooltip.
  // first marks the chip that carries the flask icon for the group.
  MethodChip(const QString& label, bool first, bool manual, QWidget* parent)
      : KitWidget(parent), _first(first), _text(methodologyTitle(label)) {
    setObjectName(QStringLiteral("method-chip"));
    setAccessibleName(_text);
    setToolTip(manual ? QStringLiteral("Methodology corrected by a project member")
                      : QStringLiteral("Methodology classified from the summary"));
  }
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] bool first() const { return _first; }
  // Must add up the same offsets paintEvent uses. A first chip with text 50.3 wide needs 8 + 14 +
  // 50.3 + 8 = 80.3, which becomes 81 and then 82; the spare unit keeps rounding from cutting the
  // last letter.
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelTextStyle s = chipText(type(), tokens().inkSecondary);
    const double w = 8 + (_first ? 14 : 0) + textWidth(_text, s) + 8;
    return {static_cast<int>(std::ceil(w)) + 1, static_cast<int>(std::ceil(s.lineHeight())) + 6};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = t.inkSecondary;
    border.setAlphaF(0.10);
    painter.setPen(QPen(border, 1));
    painter.setBrush(t.fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    double x = 8;
    if (_first) {
      paintIcon(painter, QRectF(x, (height() - 10) / 2.0, 10, 10), icons::flaskConical, 10, t.inkSecondary);
      // 10 of icon and 4 of gap, matching the 14 that sizeHint reserves.
      x += 14;
    }
    paintText(painter, QRectF(x, 0, width() - x, height()), _text, chipText(type(), t.inkSecondary),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  bool _first;
  QString _text;
};

// One row of the methodology popover: a tick box and the label.
class MethodRow : public PaperTapTarget {
 public:
  // The tick is fixed for the life of the row. A change goes through toggle to the editor's draft,
  // and fillPanel then builds new rows from it.
  MethodRow(const QString& label, bool ticked, std::function<void()> toggle, QWidget* parent)
      : PaperTapTarget(std::move(toggle), parent), _label(label), _ticked(ticked) {
    setObjectName(QStringLiteral("method-row"));
    setFixedHeight(34);
  }
  [[nodiscard]] bool ticked() const { return _ticked; }
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  // The box is only painted, so assistive technology learns about the tick from this state alone.
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state = PaperTapTarget::accessibleState();
    state.checkable = true;
    state.checked = _ticked;
    return state;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus gets the same highlight as hover, which shows keyboard users the row they are on.
    if (isHovered() || hasFocus()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.rowHover);
      painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF box(10, (height() - 16) / 2.0, 16, 16);
    if (_ticked) {
      paintBox(painter, box, 6, t.accent);
      paintIcon(painter, box.adjusted(2.5, 2.5, -2.5, -2.5), icons::check, 11, t.onAccent);
    } else {
      paintBox(painter, box, 6, QColor(), t.borderHeavy);
    }
    // The text starts at 36, which is 10 of margin, 16 of box and 10 of gap. The width gives up 46
    // to leave another 10 on the right.
    paintText(painter, QRectF(36, 0, width() - 46, height()), _label, type().sans(13),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  QString _label;
  bool _ticked;
};

QString errorText(const std::exception_ptr& error) { return apiErrorMessage(error); }

}  // namespace

// ---- The dashed trigger --------------------------------------------------------

PaperDashedButton::PaperDashedButton(const QString& label, const QString& tooltip, Icon icon,
                                     std::function<void()> onTap, QWidget* parent)
    : PaperTapTarget(std::move(onTap), parent), _label(label), _tooltip(tooltip), _icon(icon) {
  // The visible label is a single short word, so the tooltip names the whole action; it also
  // serves as the accessible name.
  setToolTip(plainToolTip(_tooltip));
}

// Hover changes only the colour, never the font, so sizeHint stays the same and the row does not
// shift under the pointer.
QuorvelTextStyle PaperDashedButton::style() const {
  return chipText(type(), isHovered() ? tokens().ink : tokens().inkTertiary);
}

// 8 + 11 + 4 puts the text at 23, the offset paintEvent uses. Keep the two in step.
QSize PaperDashedButton::sizeHint() const {
  const QuorvelTextStyle s = style();
  const double w = 8 + 11 + 4 + textWidth(_label, s) + 8;
  return {static_cast<int>(std::ceil(w)) + 1, static_cast<int>(std::ceil(s.lineHeight())) + 6};
}

void PaperDashedButton::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DashedBorderPainter border{
      .colour = isHovered() ? &QuorvelTokens::inkTertiary : &QuorvelTokens::borderHeavy,
      .radius = 8,
      .strokeWidth = 1,
      .dash = 3,
      .gap = 2};
  border.paint(painter, QSizeF(size()), t);
  const QColor ink = isHovered() ? t.ink : t.inkTertiary;
  paintIcon(painter, QRectF(8, (height() - 11) / 2.0, 11, 11), _icon, 11, ink);
  paintText(painter, QRectF(23, 0, width() - 23, height()), _label, style(),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// ---- The methodology editor ----------------------------------------------------

PaperMethodologyEditor::PaperMethodologyEditor(std::function<Paper()> paper, PaperTagActions& actions,
                                               std::function<void(const QString&)> error, QWidget* parent)
    : QWidget(parent), _paper(std::move(paper)), _actions(actions), _error(std::move(error)) {
  setObjectName(QStringLiteral("methodology-editor"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The trigger calls toggle on the editor rather than on the popover, because the draft has to be
  // reset before the panel is built from it.
  _trigger = new PaperDashedButton(
      QStringLiteral("Method"), QStringLiteral("Correct methodology labels"), icons::pencil,
      [this] { toggle(); }, this);
  row->addWidget(_trigger);
  ChromePopoverOptions options;
  options.width = 256;
  options.gap = 6;
  // No padding from the popover: the panel sets its own margins, so the rules between its sections
  // can run from edge to edge.
  options.padding = QMargins();
  options.semanticLabel = QStringLiteral("Edit methodology labels");
  _popover = new ChromePopover(
      _trigger,
      [this](QWidget* panel, std::function<void()> close) { return buildPanel(panel, std::move(close)); },
      options, nullptr, this);
  // Gives draft() the paper's labels even before the first opening.
  _draft = _paper().methodologies();
}

// Runs before the base class deletes the remaining children, so the popover goes while its trigger
// and this editor's members still exist.
PaperMethodologyEditor::~PaperMethodologyEditor() { delete _popover; }

void PaperMethodologyEditor::toggle() {
  // Each opening starts from the paper's labels: cancelled ticks are gone.
  if (!_popover->isOpen()) _draft = _paper().methodologies();
  _popover->toggle();
}

// Flips one label in the draft; nothing is sent until Save. removeAll also clears duplicates, so a
// label listed twice is gone after one tap. With no panel alive, only the draft changes.
void PaperMethodologyEditor::tick(const QString& label) {
  if (_draft.contains(label))
    _draft.removeAll(label);
  else
    _draft.append(label);
  fillPanel();
}

// Builds heading, rows and footer from top to bottom. _rows and _save are guarded pointers into
// this panel and turn null when it is destroyed, which is how fillPanel knows whether there is
// something to fill.
QWidget* PaperMethodologyEditor::buildPanel(QWidget* parent, std::function<void()> close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(14, 12, 14, 12);
  head->setSpacing(4);
  head->addWidget(new TextLabel(
      QStringLiteral("Methodology"),
      [](const QuorvelType& t) {
        return t.sans(12, {.colour = t.tokens().inkSecondary, .weight = QFont::DemiBold});
      },
      panel));
  auto* hint = wrappingLabel(
      QStringLiteral("Choose every approach the paper uses."),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary, .height = 1.4}); },
      panel);
  head->addWidget(hint);
  column->addLayout(head);
  // A widget can hold only one place in a layout, so each call makes a new rule.
  const auto line = [panel] { return paperRule(panel); };
  column->addWidget(line());
  _rows = new QWidget(panel);
  auto* rows = new QVBoxLayout(_rows);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(0);
  column->addWidget(_rows);
  column->addWidget(line());
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(12, 10, 12, 10);
  foot->setSpacing(8);
  foot->addStretch(1);
  auto* cancel = new DButton(QStringLiteral("Cancel"), close, panel);
  cancel->setVariant(DButtonVariant::ghost);
  cancel->setHeight(32);
  foot->addWidget(cancel);
  _save = new DButton(
      QStringLiteral("Save"), [this] { startDetached(save()); }, panel);
  _save->setObjectName(QStringLiteral("methodology-save"));
  _save->setVariant(DButtonVariant::primary);
  _save->setHeight(32);
  foot->addWidget(_save);
  column->addLayout(foot);
  // Has to come last: fillPanel returns without doing anything until both _rows and _save are set.
  // It also replaces the Save action given above with one that depends on the draft.
  fillPanel();
  return panel;
}

void PaperMethodologyEditor::fillPanel() {
  // Also while the panel is being built, before the popover counts as open.
  if (!_rows || !_save) return;
  // The cast holds because buildPanel gives _rows a QVBoxLayout.
  auto* rows = static_cast<QVBoxLayout*>(_rows->layout());
  // takeAt hands over the layout item but leaves the widget a child of _rows, so both have to be
  // disposed of, the widget first while the item can still name it.
  while (QLayoutItem* item = rows->takeAt(0)) {
    retireView(item->widget());  // the tapped row may be among them
    delete item;
  }
  // Rows follow the vocabulary, not the draft. A label the paper has outside the vocabulary gets
  // no row, yet stays in the draft.
  for (const QString& label : methodologyVocabulary()) {
    rows->addWidget(new MethodRow(
        methodologyTitle(label), _draft.contains(label), [this, label] { tick(label); }, _rows));
  }
  // Enabled while something is ticked (even a label outside the vocabulary)
  // and no save runs.
  _save->setOnPressed(_draft.isEmpty() || _saving ? Action() : Action([this] { startDetached(save()); }));
  _save->setBusy(_saving);
}

// Sends the draft and closes the popover on success. On failure the popover stays open with the
// ticks intact, so the user can try again.
QCoro::Task<> PaperMethodologyEditor::save() {
  // _saving is set before the first suspension, so a second press cannot start a parallel request.
  if (_saving) co_return;
  const OwnerGuard guard(this);
  _saving = true;
  fillPanel();
  // Taken before the wait, so later ticks do not alter the request. The helper drops labels
  // outside the vocabulary and restores its order: a draft of benchmark, "Novel approach",
  // qualitative, survey is sent as survey, benchmark, qualitative.
  const QStringList labels = methodologyLabelsToSend(_draft);
  auto saved = co_await awaitFor(guard, _actions.setMethodologies(_paper(), labels));
  // Leaves without touching a member, since the guard is bound to this editor and the editor may
  // be gone by now.
  if (!saved) co_return;
  _saving = false;
  if (saved->ok()) {
    // The saved paper is not passed on from here; the row picks up the new labels in follow when
    // the library announces them.
    _popover->close();
  } else {
    if (_error) _error(errorText(saved->error()));
    // Brings Save back from its busy state now that _saving is false.
    fillPanel();
  }
}

// ---- The row -------------------------------------------------------------------

PaperTagsRow::PaperTagsRow(ProjectSession& session, LibraryController& library, Paper paper, Inputs inputs,
                           QWidget* parent)
    : QWidget(parent),
      _library(library),
      _actions(ProjectControllers(session).tagActions(library)),
      _paper(std::move(paper)),
      _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-tags-row"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth, and wrapped lines would get no
  // room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The row shows the paper as the library holds it: a removal, a queued
  // tag or a decided suggestion redraws it at once.
  connect(&_library, &ChangeNotifier::changed, this, &PaperTagsRow::follow);
  // Last, because it reads the paper, the inputs and the actions set up above.
  rebuild();
}

// Looks for this paper in the library's list first and then in the adopted paper, which covers a
// paper opened from outside the list. If neither holds it, the row keeps the copy it has.
void PaperTagsRow::follow() {
  const auto matches = [this](const Paper& each) { return each.id() == _paper.id(); };
  const QList<Paper>& papers = _library.papers();
  const auto found = std::find_if(papers.begin(), papers.end(), matches);
  std::optional<Paper> held;
  if (found != papers.end())
    held = *found;
  else if (_library.adoptedPaper() && matches(*_library.adoptedPaper()))
    held = _library.adoptedPaper();
  // The library also signals changes that do not concern this paper. Comparing the raw data avoids
  // replacing chips, perhaps under the pointer, when nothing differs.
  if (held && held->raw() != _paper.raw()) setPaper(*held);
}

// The popover's panel lives in the window's top layer; it goes with the row.
PaperTagsRow::~PaperTagsRow() { delete _tagPopover; }

// For the same paper the editor is kept, so an unsaved draft survives a redraw, such as one caused
// by a removed tag. A different paper id discards the editor together with its draft.
void PaperTagsRow::setPaper(Paper paper) {
  const bool other = paper.id() != _paper.id();
  _paper = std::move(paper);
  if (other && _methods) {
    // Each paper has its own editor and draft.
    _items.removeAll(_methods);
    // The editor was taken out of _items first; otherwise rebuild would go through the list and
    // touch a deleted widget.
    delete _methods;
    _methods = nullptr;
  }
  rebuild();
}

// Replaces the chips but reuses the editor and the tag trigger, because popovers hang on them. The
// order of appending is the order on screen: tags, suggestions, methodology labels, then the two
// triggers.
void PaperTagsRow::rebuild() {
  for (QWidget* item : _items) {
    if (item != _methods && item != _tagTrigger)
      retireView(item);
    else
      item->hide();
  }
  _items.clear();
  for (const PaperTag& tag : _paper.paperTags()) {
    auto* chip = new DTagChip(tag.name(), tag.color(), this);
    chip->setObjectName(QStringLiteral("paper-tag"));
    if (_inputs.canEdit) {
      // The tag is captured by value, as the loop variable is gone by the time the user taps.
      chip->setOnRemove([this, tag] { startDetached(remove(tag)); },
                        QStringLiteral("Remove the tag ") + tag.name());
    }
    _items << chip;
  }
  for (const TagSuggestion& suggestion : _paper.tagSuggestions()) {
    _items << new SuggestedChip(
        suggestion, _inputs.canEdit,
        [this, suggestion](bool accept) { startDetached(decide(suggestion, accept)); }, this);
  }
  const QList<QString> labels = _paper.methodologies();
  for (qsizetype i = 0; i < labels.size(); ++i)
    _items << new MethodChip(labels[i], i == 0, _paper.methodologiesManual(), this);
  if (_inputs.canEdit) {
    // Created once and then kept until the paper changes. The editor gets a function instead of a
    // paper, so it reads whatever _paper holds at that moment.
    if (!_methods) {
      _methods = new PaperMethodologyEditor([this] { return _paper; }, *_actions, _inputs.error, this);
    }
    _items << _methods;
    // Unlike the editor, this trigger survives a change of paper: its popover keeps no draft and
    // reads _paper when it builds its panel. The tap handler may name _tagPopover before it is
    // assigned, since it reads the member only when tapped.
    if (!_tagTrigger) {
      _tagTrigger = new PaperDashedButton(
          QStringLiteral("Tag"), QStringLiteral("Add tag"), icons::plus, [this] { _tagPopover->toggle(); },
          this);
      ChromePopoverOptions options;
      options.width = 280;
      options.gap = 6;
      options.padding = QMargins(10, 10, 10, 10);
      options.semanticLabel = QStringLiteral("Add a tag");
      _tagPopover = new ChromePopover(
          _tagTrigger,
          [this](QWidget* panel, std::function<void()> close) -> QWidget* {
            QStringList applied;
            // Tells the picker which tags the paper already has.
            for (const PaperTag& tag : _paper.paperTags()) applied << tag.name();
            return new LibraryTagPicker(
                _library.counts().tags, applied,
                [this, close](const QString& name) {
                  close();
                  startDetached(add(name));
                },
                panel);
          },
          options, nullptr, this);
    }
    _items << _tagTrigger;
  }
  // Children created after their parent became visible start hidden, and the reused triggers were
  // hidden above.
  for (QWidget* item : _items) item->show();
  // Laid out by hand, because a rebuild at an unchanged width brings no resize event.
  arrange(width(), true);
  // The number of lines may have changed, so the parent layout has to ask for the height again.
  updateGeometry();
}

// Fills lines from the left and returns the total height; widgets move only when apply is true.
// With width 100 and items 40, 50 and 30 wide, all 20 high, the first two end at 40 + 5 + 50 = 95
// and the third wraps, giving 20 + 5 + 20 = 45.
int PaperTagsRow::arrange(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  QList<QWidget*> line;
  const auto place = [&] {
    if (!apply) return;
    int lx = 0;
    for (QWidget* item : line) {
      const QSize size = item->sizeHint();
      // An item wider than the row is cut to the row's width; a negative width counts as zero.
      const int w = std::min(size.width(), std::max(0, width));
      // Centres lower items on the line, so the height of the tallest one must be known before any
      // is placed. That is why a line is collected first.
      item->setGeometry(lx, y + (lineHeight - size.height()) / 2, w, size.height());
      lx += w + kChipGap;
    }
  };
  for (QWidget* item : _items) {
    const QSize size = item->sizeHint();
    // The check for a non-empty line gives an oversized item a line of its own instead of leaving
    // a blank line above it. An item that ends exactly at the width still fits.
    if (!line.isEmpty() && x + size.width() > width) {
      place();
      y += lineHeight + kChipGap;
      x = 0;
      lineHeight = 0;
      line.clear();
    }
    line << item;
    x += size.width() + kChipGap;
    lineHeight = std::max(lineHeight, size.height());
  }
  // The loop places a line only when the next one begins, so the last line is still waiting here.
  place();
  // line is empty only when there were no items at all, and the row then takes no height.
  return line.isEmpty() ? 0 : y + lineHeight;
}

int PaperTagsRow::heightForWidth(int width) const { return arrange(width, false); }

// Before the first layout there is no width to wrap at, so 480 stands in for it.
QSize PaperTagsRow::sizeHint() const {
  const int w = width() > 0 ? width() : 480;
  return {w, heightForWidth(w)};
}

void PaperTagsRow::resizeEvent(QResizeEvent*) { arrange(width(), true); }

// The suggestion is passed by value so it lives in the coroutine frame; the chip that started this
// may be replaced during the wait. On failure the row is left alone and the suggestion remains.
QCoro::Task<> PaperTagsRow::decide(TagSuggestion suggestion, bool accept) {
  const OwnerGuard guard(this);
  auto decided = co_await awaitFor(guard, _actions->decide(_paper, suggestion, accept));
  if (!decided) co_return;
  if (!decided->ok()) {
    if (_inputs.error) _inputs.error(errorText(decided->error()));
    co_return;
  }
  // Shows the returned paper at once instead of waiting for the library's signal.
  setPaper(decided->value());
}

// Reports only a failure. On success the library's change signal brings the shorter tag list
// through follow.
QCoro::Task<> PaperTagsRow::remove(PaperTag tag) {
  const OwnerGuard guard(this);
  auto removed = co_await awaitFor(guard, _library.removeTag(_paper, tag));
  if (!removed) co_return;
  if (!removed->ok() && _inputs.error) _inputs.error(errorText(removed->error()));
}

// Does nothing when no tag callback was given.
QCoro::Task<> PaperTagsRow::add(QString name) {
  if (!_inputs.tag) co_return;
  const OwnerGuard guard(this);
  const QList<qint64> ids{_paper.id()};
  // Surrounding spaces are trimmed before the name is handed over. No outcome is looked at here,
  // so reporting a failure is up to the callback.
  co_await awaitFor(guard, _inputs.tag(ids, name.trimmed()));
}

}  // namespace quorvel

#include "moc_paper_tags_row.cpp"
