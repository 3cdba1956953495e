/*
 * Provides the widgets for drafting text from a project's papers: a panel of options, a card for a
 * finished draft and a dialog that confirms the price, with the text helpers they use. The panel
 * works from one DraftRequest: each control sends a changed copy of it through a single callback
 * and leaves the panel's own copy alone. The card and the dialog are built from an inputs struct
 * that carries both data and actions. For the dialog, draftConfirmTexts first decides the wording
 * and whether confirming is allowed, and rebuild only lays that out.
 */
#include "desktop/pages/writing/draft_parts.h"

#include "desktop/pages/writing/assistant_answer.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/tag_chip.h"
#include "features/writing/writing_texts.h"
#include "widgets/display.h"

namespace quorvel {
namespace {

// The estimate's bordered box with its shaded header strip.
class EstimateBox : public QWidget {
 public:
  explicit EstimateBox(QWidget* parent) : QWidget(parent) {}
  // Height of the shaded strip. The dialog gives its ESTIMATE label this same height, so the label
  // fills the strip and the rows start below the divider; the two must stay equal.
  static constexpr int kStrip = 30;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintBox(painter, box, 10, t.surface, t.border);
    // Painted over the box with the same corner radius at the top and square corners at the
    // bottom, so the shading follows the border above and ends in a straight edge at the divider.
    paintBox(painter, QRectF(box.left(), box.top(), box.width(), kStrip), Radii{10, 10, 0, 0}, t.fill);
    painter.fillRect(QRectF(box.left(), box.top() + kStrip, box.width(), 1), t.divider);
  }
};

// A target of the options panel: a pill, filled with the accent when chosen.
class TargetPill : public KitWidget {
 public:
  // The selected state is fixed at construction. A tap only runs the callback; the pill does not
  // change its own look.
  TargetPill(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_label);
    // Adds 11 pixels on each side of the text, so a label 40.7 wide gives a pill 62 wide. The
    // height of 26 matches the radius of 13 in paintEvent, which makes the ends half circles.
    setFixedSize(int(textWidth(_label, type().sans(12)) + 22), 26);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selected = _selected;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  // The pill offers a single action, so the name is not looked at.
  void doAccessibleAction(const QString&) override { _onTap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintBox(painter, box, 13, _selected ? t.accent : (isHovered() ? t.rowHover : t.surface),
             _selected ? t.accent : t.border);
    paintText(painter, QRectF(rect()), _label,
              type().sans(12, {.colour = _selected ? t.onAccent : t.inkSecondary}),
              {Qt::AlignCenter, 1, false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed, even if the pointer has left it. The
    // test of the position lets the user drag off the pill to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
      _onTap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  // The fill depends on isHovered(), so a change in interaction has to repaint.
  void interactionChanged() override { update(); }

 private:
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

// A folder of the options panel; the whole row toggles it.
class FolderRow : public KitWidget {
 public:
  // Copies the folder entry, because the list that addGrounding takes it from is local to that
  // method. As with the target pills, the checked state is given once and a tap only reports.
  FolderRow(const FlatFolder& entry, bool checked, bool last, std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent), _entry(entry), _checked(checked), _last(last), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(30);
    setAccessibleName(entry.folder.name());
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _checked;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return {QStringLiteral("Toggle")}; }
  void doAccessibleAction(const QString&) override { _onTap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    if (_checked || isHovered()) painter.fillRect(rect(), t.rowHover);
    if (!_last) painter.fillRect(QRect(0, height() - 1, width(), 1), t.divider);
    // Each level indents by 18. At depth 0 the box starts at 12 and ends at 26, the icon starts at
    // 34 and the name at 52. At depth 1 the box starts at 30 and ends at 44, and the name, having
    // no icon before it, also starts at 52. Names on the two levels line up; changing one of these
    // numbers breaks that.
    double x = _entry.depth * 18 + 12;
    const QRectF check(x, (height() - 14) / 2.0, 14, 14);
    paintBox(painter, check, 3, _checked ? t.accent : t.surface, _checked ? t.accent : t.borderStrong);
    if (_checked) paintIcon(painter, check, icons::check, 10, t.onAccent);
    x = check.right() + 8;
    if (_entry.depth == 0) {
      paintIcon(painter, QRectF(x, 0, 14, height()), icons::folder, 12, t.inkTertiary);
      x += 18;
    }
    const QString count = QString::number(_entry.folder.paperCount());
    const QuorvelTextStyle meta = type().mono(10, {.colour = t.inkTertiary});
    // Reserves room for the paper count before the name is drawn, so a long name cannot run into
    // it. Of the 12 extra pixels, 10 are the gap at the right edge and 2 are slack for the text.
    const double countWidth = textWidth(count, meta) + 12;
    paintText(painter, QRectF(x, 0, width() - x - countWidth, height()), _entry.folder.name(),
              type().sans(12), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    paintText(painter, QRectF(width() - countWidth, 0, countWidth - 10, height()), count, meta,
              {Qt::AlignRight | Qt::AlignVCenter, 1, false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Only Space toggles the row, as is usual for a check box; Return goes on to the base class,
    // unlike in TargetPill.
    if (event->key() == Qt::Key_Space) {
      _onTap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  void interactionChanged() override { update(); }

 private:
  FlatFolder _entry;
  bool _checked;
  bool _last;
  std::function<void()> _onTap;
};

// Works on its own copy and returns it, so the request the ids came from is unchanged. With ids 3
// and 7, toggling 7 gives 3 alone, and toggling 9 gives 3, 7, 9. Removal drops every occurrence of
// the id, and additions go to the end.
QList<qint64> toggled(QList<qint64> ids, qint64 id) {
  if (ids.contains(id)) {
    ids.removeAll(id);
  } else {
    ids.append(id);
  }
  return ids;
}

}  // namespace

// Built on the first call and kept for the life of the program, so returning a reference is sound.
// The order is the order of the pills. The ids are what a request stores, and addLength compares
// against two of them by text, so renaming an id means changing it there too.
const QList<DraftTarget>& draftTargets() {
  static const QList<DraftTarget> targets{
      {QStringLiteral("related_work"), QStringLiteral("Related Work")},
      {QStringLiteral("introduction"), QStringLiteral("Introduction")},
      {QStringLiteral("method"), QStringLiteral("Method")},
      {QStringLiteral("discussion"), QStringLiteral("Discussion")},
      {QStringLiteral("paragraph"), QStringLiteral("One paragraph")},
      {QStringLiteral("outline"), QStringLiteral("Full outline")},
  };
  return targets;
}

// An id that is not in the list, an empty one included, gets the name of the single paragraph.
QString draftTargetName(const QString& target) {
  for (const DraftTarget& entry : draftTargets()) {
    if (entry.id == target) return entry.name;
  }
  return QStringLiteral("One paragraph");
}

// Describes the sources of a request in a few words. Chosen papers win over folders and tags; with
// none of the three, the label counts the whole library. One folder is shown by name and several
// by number, with any tags after them: a folder called Methods with two tags gives its name, a
// middle dot and the tag count.
QString groundingLabel(const DraftRequest& request, const QList<FolderNode>& folders, qint64 libraryPapers) {
  if (!request.paperIds.isEmpty()) return countedNoun(request.paperIds.size(), QStringLiteral("paper"));
  const QString tags =
      request.tags.isEmpty() ? QString() : countedNoun(request.tags.size(), QStringLiteral("tag"));
  if (request.folderIds.isEmpty()) {
    return tags.isEmpty() ? countedNoun(libraryPapers, QStringLiteral("paper")) : tags;
  }
  QString folderPart = countedNoun(request.folderIds.size(), QStringLiteral("folder"));
  // Looks only through the folders passed in, not into anything below them. If the id is not
  // found, the counted text from above stays.
  if (request.folderIds.size() == 1) {
    for (const FolderNode& folder : folders) {
      if (folder.id() == request.folderIds.first()) {
        folderPart = folder.name();
        break;
      }
    }
  }
  return tags.isEmpty() ? folderPart : folderPart + QStringLiteral(" \u00B7 ") + tags;
}

// Puts a comma between groups of three digits. Working from the right keeps the remaining
// positions valid: 1234567 becomes 1234,567 and then 1,234,567. The loop stops before position 0,
// so 123 gets no leading comma, and the sign is set aside so that it is not counted as a digit.
QString groupedNumber(qint64 value) {
  const bool negative = value < 0;
  QString digits = QString::number(negative ? -value : value);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return negative ? QStringLiteral("-") + digits : digits;
}

// Sums up the choice for the panel's heading, where listed is the number of folder rows offered.
// Folders and tags are looked at before papers here, the reverse of groundingLabel. Tags alone
// still name the folders: one tag and five rows read as 0 of 5 folders, followed by the tag count.
QString groundingSummary(const DraftRequest& request, qsizetype listed) {
  if (!request.folderIds.isEmpty() || !request.tags.isEmpty()) {
    QString out = QString::number(request.folderIds.size()) + QStringLiteral(" of ") +
                  countedNoun(listed, QStringLiteral("folder"));
    if (!request.tags.isEmpty())
      out += QStringLiteral(" \u00B7 ") + countedNoun(request.tags.size(), QStringLiteral("tag"));
    return out;
  }
  if (!request.paperIds.isEmpty()) return countedNoun(request.paperIds.size(), QStringLiteral("paper"));
  return QStringLiteral("whole library");
}

// ---- DraftOptionsPanel -------------------------------------------------------------------

DraftOptionsPanel::DraftOptionsPanel(double maxHeight, DraftRequest request,
                                     std::function<void(const DraftRequest&)> onChanged,
                                     const QList<FlatFolder>& folders,
                                     const std::optional<QList<LibraryTag>>& tags, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _onChanged(std::move(onChanged)) {
  // The methods below read _request but do not store changes in it. Two changes sent from the same
  // panel therefore both start from the request it was built with, and the second does not contain
  // the first; the owner has to supply a panel with the updated request.
  setMaximumHeight(int(maxHeight));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);

  // These calls append to the same column, so their order is the order on screen.
  addTargets(column, body);
  addGrounding(column, body, folders);
  addTags(column, body, tags);
  addLength(column, body);
  addCitationStyle(column, body);
  addToggles(column, body);
  // The body is handed over once it is filled; the scroll area then owns it and fits it to the
  // width of the viewport.
  scroll->setWidget(body);
}

QuorvelTextStyle DraftOptionsPanel::capsStyle() const {
  return QuorvelType::of(this).mono(10,
                                    {.colour = QuorvelTokens::of(this).inkTertiary, .letterSpacing = 0.06});
}

void DraftOptionsPanel::addTargets(QVBoxLayout* column, QWidget* body) {
  const QuorvelTextStyle caps = capsStyle();
  column->addWidget(assistantLabel(QStringLiteral("WRITE"), caps, body, false));
  auto* targets = new AssistantFlow(6, body);
  for (const DraftTarget& target : draftTargets()) {
    // The lambda keeps its own copy of the id. Tapping sends the panel's request with the target
    // replaced.
    const QString id = target.id;
    targets->add(new TargetPill(
        target.name, target.id == _request.target, [this, id] { send(_request.copyWith({.target = id})); },
        targets));
  }
  column->addWidget(targets);
}

void DraftOptionsPanel::addGrounding(QVBoxLayout* column, QWidget* body, const QList<FlatFolder>& folders) {
  const QuorvelTextStyle caps = capsStyle();
  // Only folders at depth 0 and 1 are offered. The list is made before the heading because its
  // size goes into the summary, which therefore counts the rows shown and not every folder passed
  // in.
  QList<FlatFolder> listed;
  for (const FlatFolder& entry : folders) {
    if (entry.depth <= 1) listed.append(entry);
  }
  auto* groundedRow = new QHBoxLayout();
  groundedRow->addWidget(assistantLabel(QStringLiteral("GROUNDED IN"), caps, body, false));
  groundedRow->addStretch(1);
  groundedRow->addWidget(assistantLabel(
      groundingSummary(_request, listed.size()),
      QuorvelType::of(this).mono(10, {.colour = QuorvelTokens::of(this).accent}), body, false));
  column->addLayout(groundedRow);
  if (!listed.isEmpty()) {
    auto* list = new QWidget(body);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < listed.size(); ++i) {
      // Captured by value, as the listed folders are gone when the method returns while the row's
      // callback lives on.
      const qint64 id = listed[i].folder.id();
      rows->addWidget(new FolderRow(
          listed[i], _request.folderIds.contains(id), i + 1 == listed.size(),
          [this, id] { send(_request.copyWith({.folderIds = toggled(_request.folderIds, id)})); }, list));
    }
    column->addWidget(list);
  }
}

void DraftOptionsPanel::addTags(QVBoxLayout* column, QWidget* body,
                                const std::optional<QList<LibraryTag>>& tags) {
  auto* tagLine = new AssistantFlow(6, body);
  // Chips follow the request and not the library, so a chosen tag that the library does not list
  // still appears and can be removed. It then has no colour, as is the case for all chips while
  // tags has no value.
  for (const QString& name : _request.tags) {
    std::optional<QString> colour;
    if (tags) {
      for (const LibraryTag& tag : *tags) {
        if (tag.name() == name) {
          colour = tag.colour();
          break;
        }
      }
    }
    auto* chip = new DTagChip(name, colour, tagLine);
    chip->setOnRemove([this, name] {
      QList<QString> kept = _request.tags;
      kept.removeAll(name);
      send(_request.copyWith({.tags = kept}));
    });
    tagLine->add(chip);
  }
  auto* menu = new DMenu({}, DMenuOptions{.width = 224}, this);
  // The items are worked out here, once, from the request the panel holds; opening the menu does
  // not compute them again.
  menu->setItems(tagMenuItems(tags));
  auto* add = new DButton(QStringLiteral("Tag"), {}, tagLine);
  add->setVariant(DButtonVariant::secondary);
  add->setIcon(icons::tag);
  add->setHeight(24);
  add->setTooltip(QStringLiteral("Filter by tag"));
  QPointer<DButton> anchor(add);
  add->setOnPressed([menu, anchor] {
    if (anchor) menu->toggle(anchor);
  });
  tagLine->add(add);
  column->addWidget(tagLine);
}

// The library's tags not chosen yet, else a line that says there are none.
QList<DMenuItem> DraftOptionsPanel::tagMenuItems(const std::optional<QList<LibraryTag>>& tags) {
  // With tags a and b in the library and a already chosen, only b is offered. A missing tag list
  // and a list with nothing left to choose both lead to the same disabled line, so the menu is
  // never empty.
  QList<DMenuItem> offered;
  if (tags) {
    for (const LibraryTag& tag : *tags) {
      if (_request.tags.contains(tag.name())) continue;
      DMenuItem item;
      item.label = tag.name();
      item.trailing = QString::number(tag.count());
      // Copied because tag refers into the caller's list, and the callback runs long after this
      // method has returned.
      const QString name = tag.name();
      item.onSelected = [this, name] {
        QList<QString> more = _request.tags;
        more.append(name);
        send(_request.copyWith({.tags = more}));
      };
      offered.append(item);
    }
  }
  if (offered.isEmpty()) {
    DMenuItem none;
    none.label = QStringLiteral("No other tags in this library.");
    none.enabled = false;
    offered.append(none);
  }
  return offered;
}

void DraftOptionsPanel::addLength(QVBoxLayout* column, QWidget* body) {
  // A single paragraph and an outline have no length setting. The control stays in place with its
  // current value but is disabled, dimmed and left without a callback, so the rows of the panel do
  // not shift between targets.
  const bool sized =
      _request.target != QLatin1String("paragraph") && _request.target != QLatin1String("outline");
  auto* lengthRow = new QHBoxLayout();
  lengthRow->addWidget(assistantLabel(QStringLiteral("Length"), QuorvelType::of(this).sans(12), body, false));
  lengthRow->addStretch(1);
  auto* length = new DSegmented<QString>({{QStringLiteral("short"), QStringLiteral("Short")},
                                          {QStringLiteral("standard"), QStringLiteral("Standard")},
                                          {QStringLiteral("thorough"), QStringLiteral("Thorough")}},
                                         _request.length, {}, body);
  if (sized) {
    length->setOnChanged([this](const QString& value) { send(_request.copyWith({.length = value})); });
  } else {
    length->setEnabled(false);
    // The effect becomes the property of the control once it is set and is deleted along with it.
    auto* dim = new QGraphicsOpacityEffect(length);
    dim->setOpacity(0.5);
    length->setGraphicsEffect(dim);
  }
  lengthRow->addWidget(length);
  column->addLayout(lengthRow);
}

void DraftOptionsPanel::addCitationStyle(QVBoxLayout* column, QWidget* body) {
  auto* styleRow = new QHBoxLayout();
  styleRow->addWidget(
      assistantLabel(QStringLiteral("Citation style"), QuorvelType::of(this).sans(12), body, false));
  styleRow->addStretch(1);
  // The first string of each pair is the value stored in the request; the second is what the user
  // reads.
  auto* style = new DSegmented<QString>({{QStringLiteral("numeric"), QStringLiteral("Numeric")},
                                         {QStringLiteral("author_year"), QStringLiteral("Author\u2013year")}},
                                        _request.citationStyle, {}, body);
  style->setOnChanged([this](const QString& value) { send(_request.copyWith({.citationStyle = value})); });
  styleRow->addWidget(style);
  column->addLayout(styleRow);
}

void DraftOptionsPanel::addToggles(QVBoxLayout* column, QWidget* body) {
  // Both switches share this loop. The number in each tuple tells the callback which field to
  // change: 0 for the restriction to project papers, 1 for matching the voice.
  for (const auto& [label, value, field] :
       {std::tuple{QStringLiteral("Cite only papers in this project"), _request.citeOnlyProject, 0},
        std::tuple{QStringLiteral("Match my voice from \u00A71\u20133"), _request.matchVoice, 1}}) {
    auto* row = new QHBoxLayout();
    row->addWidget(assistantLabel(label, QuorvelType::of(this).sans(12), body, false));
    row->addStretch(1);
    // A plain copy for the lambda to capture, since capturing a structured binding directly is not
    // allowed in every version of C++.
    const int which = field;
    auto* toggle = new DToggle(
        value,
        [this, which](bool on) {
          send(which == 0 ? _request.copyWith({.citeOnlyProject = on})
                          : _request.copyWith({.matchVoice = on}));
        },
        body);
    toggle->setSemanticLabel(label);
    row->addWidget(toggle);
    column->addLayout(row);
  }
}

// All controls of the panel report through here. The function is copied to a local first, so it
// stays alive if the owner replaces the panel, and with it _onChanged, during the call.
void DraftOptionsPanel::send(const DraftRequest& request) {
  if (!_onChanged) return;
  const auto callback = _onChanged;
  callback(request);
}

void DraftOptionsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, t.surface, t.border);
}

// ---- DraftCard ---------------------------------------------------------------------------

DraftCard::DraftCard(DraftCardInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  // Refers to the member, because the constructor's parameter has already been moved from.
  const WritingDraft& draft = _inputs.draft;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(new AssistantGlyph(icons::penLine, 14, &QuorvelTokens::accent, this));
  QLabel* title = assistantLabel(QStringLiteral("Draft \u00B7 ") + draft.title(),
                                 scale.sans(13, {.weight = 600}), this, false);
  // An explicit minimum overrides the label's own, which can be as wide as its text. A long title
  // can then shrink and leave room for the word and citation counts beside it.
  title->setMinimumWidth(40);
  header->addWidget(title, 1);
  QLabel* facts = assistantLabel(headerText(), scale.mono(10, {.colour = t.inkTertiary}), this, false);
  header->addWidget(facts);
  column->addLayout(header);

  if (_inputs.afterStop)
    column->addWidget(assistantLabel(afterStopNote, scale.sans(12, {.colour = t.warningInk}), this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // A long draft scrolls inside the card instead of stretching it, which keeps the buttons of the
  // footer in view.
  scroll->setMaximumHeight(240);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  auto* paragraphs = new QVBoxLayout(body);
  paragraphs->setContentsMargins(0, 0, 0, 0);
  paragraphs->setSpacing(10);
  QList<QString> preview = draft.preview();
  // A draft without preview paragraphs shows its full text as one block, so the body is not left
  // without a text label.
  if (preview.isEmpty()) preview = {draft.text()};
  for (const QString& paragraph : preview) {
    QLabel* text = assistantLabel(paragraph, scale.serif(13, {.height = 1.55}), body);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paragraphs->addWidget(text);
  }
  const QList<WritingDraft::Grounding> grounding = draft.grounding();
  // Without sources the separating rule and the heading are left out too.
  if (!grounding.isEmpty()) {
    paragraphs->addWidget(new AssistantRule(body));
    paragraphs->addWidget(assistantLabel(
        QStringLiteral("GROUNDING"), scale.mono(10, {.colour = t.inkTertiary, .letterSpacing = 0.06}), body));
    for (const WritingDraft::Grounding& entry : grounding) {
      auto* row = new QHBoxLayout();
      row->setSpacing(8);
      QLabel* key = assistantLabel(entry.key, scale.mono(11, {.colour = t.accent}), body, false);
      // One width for all keys makes the notes start in the same column. A longer key may be cut,
      // so the tooltip carries it in full.
      key->setFixedWidth(104);
      key->setToolTip(plainToolTip(entry.key));
      row->addWidget(key, 0, Qt::AlignTop);
      row->addWidget(assistantLabel(entry.note, scale.sans(12, {.colour = t.inkSecondary}), body), 1);
      paragraphs->addLayout(row);
    }
  }
  // Takes up spare height, so a short draft stays at the top instead of spreading out.
  paragraphs->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll);

  auto* footer = new QHBoxLayout();
  footer->setSpacing(6);
  // The button exists only if the owner supplied an insert action; otherwise _insert is not
  // assigned here. The remaining buttons are made in either case.
  if (_inputs.insert) {
    _insert = new DButton(QStringLiteral("Insert into ") + _inputs.fileName, _inputs.insert, this);
    _insert->setVariant(DButtonVariant::primary);
    _insert->setHeight(28);
    footer->addWidget(_insert);
  }
  auto* regenerate =
      new DIconButton(icons::refreshCw, QStringLiteral("Regenerate"), _inputs.regenerate, this);
  footer->addWidget(regenerate);
  footer->addStretch(1);
  footer->addWidget(new DIconButton(icons::copy, QStringLiteral("Copy draft"), _inputs.copy, this));
  footer->addWidget(new DIconButton(icons::trash2, QStringLiteral("Discard draft"), _inputs.discard, this));
  column->addLayout(footer);
  setAccessibleName(QStringLiteral("Draft ") + draft.title());
}

// For 412 words and 5 citations at no charge the result is "412 w · 5 cites · free"; the last part
// appears only when the charge equals 0.
QString DraftCard::headerText() const {
  const WritingDraft& draft = _inputs.draft;
  QString text = QString::number(draft.wordCount()) + QStringLiteral(" w \u00B7 ") +
                 QString::number(draft.citeCount()) + QStringLiteral(" cites");
  if (draft.creditsCharged() == 0) text += QStringLiteral(" \u00B7 free");
  return text;
}

void DraftCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface, t.border);
}

// ---- the price confirmation --------------------------------------------------------------

DraftConfirmTexts draftConfirmTexts(const std::optional<DraftEstimate>& estimate) {
  // Turns an estimate into the dialog's texts without touching a widget. While there is no
  // estimate, it returns early with the strip and the plain button label and adds no rows or
  // notes.
  DraftConfirmTexts out;
  const bool free = estimate && estimate->freeRegenerate();
  out.strip = free ? QStringLiteral("SAME SOURCES \u00B7 FREE") : QStringLiteral("FIXED PRICE \u00B7 HELD");
  out.confirmLabel = QStringLiteral("Draft it");
  if (!estimate) return out;
  const qint64 credits = estimate->credits();
  // The order matters: rebuild mutes the first row, which covers reading the papers and always
  // shows a cost of zero.
  out.rows = {
      {QStringLiteral("Grounding \u2014 ") + countedNoun(estimate->usableCount(), QStringLiteral("paper")) +
           QStringLiteral(" read"),
       QStringLiteral("0 CR")},
      {estimate->description(), free ? QStringLiteral("free") : QString::number(credits)},
      {QStringLiteral("Balance after"), groupedNumber(estimate->balanceAfter())},
  };
  // At most one note about payment is added. Not being allowed to spend comes first, with the
  // estimate's own reason if it has one; a low balance is mentioned only when spending is allowed.
  if (!estimate->canSpend()) {
    out.notes << estimate->reason().value_or(QStringLiteral("Your credits cannot pay for this."));
  } else if (!estimate->canAfford()) {
    // With a payer named Lab, a balance of 40 and a price of 60, the note reads "Lab’s balance has
    // 40 credits; this draft needs 60." Without a name, or with an empty one, it starts with "The
    // balance".
    const auto payer = estimate->payerName();
    out.notes << (payer && !payer->isEmpty() ? *payer + QStringLiteral("\u2019s") : QStringLiteral("The")) +
                     QStringLiteral(" balance has ") + groupedNumber(estimate->balance()) +
                     QStringLiteral(" credits; this draft needs ") + QString::number(credits) +
                     QStringLiteral(".");
  }
  // Independent of the payment check, so this note can stand beside one about credits.
  if (estimate->usableCount() == 0) {
    out.notes << QStringLiteral("None of the chosen papers has indexed text to draft from yet.");
  }
  out.confirmLabel += free ? QStringLiteral(" \u00B7 free")
                           : QStringLiteral(" \u00B7 ") + groupedNumber(credits) + QStringLiteral(" cr");
  // Each condition that can fail here has added a note above, so a dialog that cannot be confirmed
  // also says why.
  out.canConfirm = estimate->canSpend() && estimate->canAfford() && estimate->usableCount() != 0;
  return out;
}

DraftConfirmDialog::DraftConfirmDialog(DraftConfirmInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  setFixedWidth(int(kWidth));
  setAccessibleName(_inputs.title);
  rebuild();
}

// Replaces the inputs as a whole and builds the contents again; this is how the dialog moves from
// waiting for a price to showing it.
void DraftConfirmDialog::setInputs(DraftConfirmInputs inputs) {
  _inputs = std::move(inputs);
  setAccessibleName(_inputs.title);
  rebuild();
}

// The old layout must go before a new one is made, because a widget accepts only one and Qt
// refuses a second. On the first call layout() is null, and deleting null does nothing. The old
// contents are deleted at once, so earlier pointers to their widgets, the previous _confirm among
// them, are no longer valid.
void DraftConfirmDialog::rebuild() {
  delete _content;
  delete layout();
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  const DraftConfirmTexts texts = draftConfirmTexts(_inputs.estimate);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(this);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addWidget(assistantLabel(_inputs.title, scale.title(), _content));
  column->addSpacing(10);
  column->addWidget(
      assistantLabel(QStringLiteral("Whole-section drafting is the one task worth confirming \u2014 it "
                                    "reads every paper you pointed it at before writing."),
                     scale.bodySecondary(), _content));
  column->addSpacing(16);

  auto* box = new EstimateBox(_content);
  auto* inBox = new QVBoxLayout(box);
  // The top margin is zero so that the first line of the layout falls on the strip EstimateBox
  // paints; the side margins keep the text off the border.
  inBox->setContentsMargins(14, 0, 14, 6);
  inBox->setSpacing(0);
  auto* strip = new QHBoxLayout();
  const QuorvelTextStyle caps = scale.mono(10, {.colour = t.inkTertiary, .letterSpacing = 0.06});
  QLabel* estimateLabel = assistantLabel(QStringLiteral("ESTIMATE"), caps, box, false);
  estimateLabel->setFixedHeight(EstimateBox::kStrip);
  strip->addWidget(estimateLabel);
  strip->addStretch(1);
  strip->addWidget(assistantLabel(texts.strip, caps, box, false));
  inBox->addLayout(strip);
  // Until the price is known, a spinner stands where the rows will be. The title, the explanation
  // and the buttons below are the same in both states.
  if (!_inputs.estimate) {
    auto* waiting = new QHBoxLayout();
    waiting->setContentsMargins(0, 12, 0, 8);
    waiting->setSpacing(8);
    waiting->addWidget(new DSpinner(14, 2, t.accent, {}, box));
    waiting->addWidget(
        assistantLabel(QStringLiteral("Working out the price\u2026"), scale.bodySecondary(), box), 1);
    inBox->addLayout(waiting);
  } else {
    for (qsizetype i = 0; i < texts.rows.size(); ++i) {
      auto* row = new QHBoxLayout();
      row->setContentsMargins(0, 9, 0, 9);
      row->addWidget(assistantLabel(texts.rows[i].first, scale.body(), box), 1);
      const bool muted = i == 0;
      row->addWidget(assistantLabel(texts.rows[i].second,
                                    scale.mono(12, {.colour = muted ? t.inkTertiary : t.ink}), box, false));
      inBox->addLayout(row);
      // Rules go between rows only: three rows get two, and the last one ends at the box's bottom
      // margin.
      if (i + 1 < texts.rows.size()) inBox->addWidget(new AssistantRule(box));
    }
  }
  column->addWidget(box);
  for (const QString& note : texts.notes) {
    column->addSpacing(14);
    QLabel* danger = assistantLabel(note, scale.sans(13, {.colour = t.danger}), _content);
    // Sets the note's own text as the name that assistive technology reads.
    danger->setAccessibleName(note);
    column->addWidget(danger);
  }
  column->addSpacing(14);
  column->addWidget(
      assistantLabel(QStringLiteral("Rejecting or editing a draft costs nothing. Each paid draft includes "
                                    "one free retry with the same writing, target, length and papers "
                                    "within an hour. The retry is used when generation starts, even if it "
                                    "later fails."),
                     scale.small().withColour(t.inkTertiary), _content));
  column->addSpacing(20);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  auto* why = new DLink(QStringLiteral("Why does this cost credits?"), _inputs.why, _content);
  actions->addWidget(why);
  actions->addStretch(1);
  auto* cancel = new DButton(QStringLiteral("Cancel"), _inputs.cancel, _content);
  cancel->setVariant(DButtonVariant::secondary);
  actions->addWidget(cancel);
  // The confirm action is passed on only if the texts allow it. Otherwise the button gets an empty
  // action, so pressing it cannot start a draft.
  _confirm = new DButton(texts.confirmLabel, texts.canConfirm ? _inputs.confirm : Action(), _content);
  _confirm->setVariant(DButtonVariant::primary);
  _confirm->setIcon(icons::penLine);
  actions->addWidget(_confirm);
  column->addLayout(actions);
  // Qt does not show a child by itself when it is created under a parent that is already visible,
  // as happens when setInputs is called on an open dialog.
  _content->show();
}

void DraftConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens().radii.dialog, tokens().surface,
           tokens().border);
}

}  // namespace quorvel

#include "moc_draft_parts.cpp"
