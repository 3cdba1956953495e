/*
 * Shows one paper's bibliographic record as a scrolling column of cards, with a navigation entry
 * per card, and lets an allowed user edit it. The paper controller holds the record: refresh()
 * reads it, builds the widgets once when a value first exists, and afterwards only pushes new
 * values into them through update(). Saves run the other way, as small JSON patches through
 * savePatch(), and the result comes back as a recordChanged notification. Without a record a
 * loading or failure panel takes the place of the cards. Building must precede updating, because
 * update() finds widgets by stored pointer, object name and position.
 */
#include "desktop/pages/paper_detail/paper_metadata_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/paper_detail/paper_authors_editor.h"
#include "desktop/pages/paper_detail/paper_metadata_parts.h"
#include "desktop/pages/paper_detail/paper_record_drafts.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/pages/paper_detail/paper_record_lists.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_text_format.h"
#include "models/record_sections.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "widgets/text_label.h"

namespace quorvel {

// A column is 230 wide plus the 16 gap that buildFields gives the grid. Adding 16 to the width
// makes up for the last column having no gap after it, so two columns need 2 * 230 + 16 = 476:
// (476 + 16) / 246 is 2, while 475 still gives 1. The fourth column starts at 968.
int recordGridColumns(double width) { return std::clamp(int(std::floor((width + 16) / 246)), 1, 4); }
// Tiles have no gap, so this is a plain division by 110: 550 gives five per row and 660 gives all
// six. The upper bound matches the number of tiles made in addStatsCard.
int statsTilesPerRow(double width) { return std::clamp(int(std::floor(width / 110)), 1, 6); }
// A width of 760 gives two rows side by side and 1140 gives three, which is as many source rows as
// there are.
int sourceRowsPerLine(double width) { return std::clamp(int(std::floor(width / 380)), 1, 3); }

// Gives a URL only for text that can be opened in a browser: strictly valid after trimming, with a
// host, and http or https. A bare identifier has no host and a file or mail address has another
// scheme, so both give nullopt. Callers must handle nullopt; updateSources still shows such text
// but its click then does nothing.
std::optional<QUrl> openableAddress(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const QUrl url(text->trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return url;
}

namespace {

// Tab width from which the side navigation replaces the one above the cards; 780 itself already
// counts as wide.
constexpr double kWideBreak = 780;
constexpr int kNavWidth = 190;
constexpr int kContentMax = 1180;

// The publication date is shown through its label rather than its raw value. Building and updating
// both read through here, so an editor's starting text and its later updates agree.
QString fieldValue(const PaperRecord& record, const RecordFieldDef& def) {
  if (def.key == u"published") return record.publishedLabel();
  return record.value(def);
}

std::optional<QString> provenanceOf(const PaperRecord& record, const QString& key) {
  return provenanceText(record.provenance(key));
}

}  // namespace

// Handles to the parts of one card that change after it is built. The widgets belong to their Qt
// parents; this struct only points at them. The id is the key for jumping and for cardFor(). A
// section of 0 or more is an index into recordSections() and makes updateCard() show the fill
// meter; -1 marks a card that is not a plain field section.
struct PaperMetadataTab::Card {
  QString id;
  MetaCardFrame* frame = nullptr;
  TextLabel* title = nullptr;
  CountPill* count = nullptr;
  TextLabel* meter = nullptr;
  ShareBar* bar = nullptr;
  TextLabel* note = nullptr;
  NavEntry* sideEntry = nullptr;
  NavEntry* topEntry = nullptr;
  QWidget* body = nullptr;
  TextLabel* empty = nullptr;  // the no-values text of a field section
  int section = -1;
};

// One cell of a field section. Exactly one of input and readOnly is set, depending on canEdit, and
// provisional exists only for the cite_key field, so users of these pointers must test them. The
// stored text is the value last read from the record, not what is being typed, and it is what the
// copy button copies.
struct PaperMetadataTab::Field {
  RecordFieldDef def;
  QWidget* cell = nullptr;
  TextLabel* label = nullptr;
  TextLabel* provisional = nullptr;
  RecordInput* input = nullptr;
  ReadOnlyValue* readOnly = nullptr;
  RecordCopyButton* copy = nullptr;
  QString stored;
};

PaperMetadataTab::PaperMetadataTab(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-metadata"));
  _root = new QVBoxLayout(this);
  _root->setContentsMargins(0, 0, 0, 0);
  _root->setSpacing(0);
  // The cards show the record and the hide-empty toggle; every other change
  // of the paper or the library leaves them as they are. The editors keep
  // their drafts through these updates.
  connect(&_in.controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    if (flags & PaperDetailController::recordChanged) refresh();
  });
  connect(&_in.library, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    if (flags & LibraryController::detailTogglesChanged) refresh();
  });
  // Loading starts after the listeners are connected, so its notification cannot be missed. The
  // refresh that follows shows at once whatever the controller holds at that moment: an already
  // loaded record, or the loading panel.
  startDetached(_in.controller.loadRecord());
  refresh();
}

PaperMetadataTab::~PaperMetadataTab() = default;

// Title and abstract editors are kept apart from the section fields, so both maps are searched.
// The result is null for an unknown key, before the first build, and for a reader who may not
// edit.
RecordInput* PaperMetadataTab::editorFor(const QString& key) const {
  if (auto* input = _primary.value(key)) return input;
  const auto field = _fields.value(key);
  return field ? field->input : nullptr;
}

QWidget* PaperMetadataTab::fieldFor(const QString& key) const {
  const auto field = _fields.value(key);
  return field ? field->cell : nullptr;
}

QWidget* PaperMetadataTab::cardFor(const QString& sectionId) const {
  for (const auto& card : _cardList)
    if (card->id == sectionId) return card->frame;
  return nullptr;
}

QWidget* PaperMetadataTab::listEditor(const QString& sectionId) const { return _lists.value(sectionId); }

// Empty until the first record has been built.
QString PaperMetadataTab::completenessText() const {
  return _completeness ? _completeness->text() : QString();
}

// A present value wins over the loading flags, so cards stay on screen while the record is read
// again. The widgets are built only the first time; rebuilding on each change would throw away the
// editors and the scroll position.
void PaperMetadataTab::refresh() {
  const auto& part = _in.controller.record();
  if (part.value) {
    if (!_view) build(*part.value);
    update(*part.value);
    return;
  }
  showState();
}

void PaperMetadataTab::dropState() {
  if (!_state) return;
  // Out of sight and out of the layout now; deleted later, since a press on
  // its own "Try again" may be what replaced it.
  _state->hide();
  _root->removeWidget(_state);
  _state->deleteLater();
  _state = nullptr;
}

void PaperMetadataTab::showState() {
  const auto& part = _in.controller.record();
  // Before the first request the record is neither loading nor loaded; that counts as loading, so
  // the failure panel appears only once an attempt has ended without a value.
  const bool loading = part.loading || !part.loaded;
  // A panel of the right kind is left alone, so repeated notifications do not restart it or
  // replace the retry button under the pointer.
  if (_state && _state->loading() == loading) return;
  dropState();
  if (loading) {
    _state = new PaperTabState({.icon = icons::loaderCircle,
                                .title = QStringLiteral("Loading the paper’s details…"),
                                .loading = true},
                               this);
  } else {
    auto* retry =
        new DButton(QStringLiteral("Try again"), [this] { startDetached(_in.controller.loadRecord(true)); });
    retry->setVariant(DButtonVariant::secondary);
    retry->setHeight(32);
    _state = new PaperTabState({.icon = icons::circleAlert,
                                .title = QStringLiteral("We couldn’t load this paper’s details."),
                                .action = retry},
                               this);
  }
  // The cards are hidden rather than destroyed, and update() shows them again when a value
  // returns.
  if (_view) _view->hide();
  _root->addWidget(_state, 0, Qt::AlignTop);
  _state->show();
}

// Builds the frame, header and both navigation entries of one card and appends it after the
// earlier ones, so call order is page order and navigation order. _cards, _sideNav and _topNav
// must exist already. Body may be null; otherwise it becomes a child of the frame. The returned
// pointer is owned by _cardList, so callers may adjust the card but must not delete it.
PaperMetadataTab::Card* PaperMetadataTab::addCard(const QString& id, const QString& title, char32_t icon,
                                                  QWidget* body) {
  auto card = std::make_shared<Card>();
  card->id = id;
  card->frame = new MetaCardFrame(nullptr);
  card->frame->setObjectName(QStringLiteral("metadata-card-") + id);
  card->frame->setAccessibleName(title);
  auto* column = new QVBoxLayout(card->frame);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* tile = new KitWidget(card->frame);
  tile->setFixedSize(24, 24);
  const Icon glyph = iconOr(icon, icons::fileText);
  struct Tile : KitWidget {
    Icon glyph;
    using KitWidget::KitWidget;
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      paintBox(p, QRectF(rect()), 6, tokens().fill);
      paintIcon(p, QRectF(5, 5, 14, 14), glyph, 14, tokens().inkSecondary);
    }
  };
  delete tile;
  auto* iconTile = new Tile(card->frame);
  iconTile->glyph = glyph;
  iconTile->setFixedSize(24, 24);
  setAccessibleHidden(iconTile, true);
  header->addWidget(iconTile);
  card->title = new TextLabel(
      title, [](const QuorvelType& t) { return t.sans(13.5, {.height = 1.3, .weight = 600}); }, card->frame);
  card->title->setWrap(false);
  card->title->setMaxLines(1);
  card->title->setAccessibleRole(QAccessible::Heading);
  // The header order is icon, title, count: updateCard() puts a new count pill back at index 2, so
  // anything inserted before it here changes that index too.
  header->addWidget(card->title, 0);
  card->count = new CountPill(QString(), 0, card->frame);
  card->count->hide();
  header->addWidget(card->count);
  header->addStretch(1);
  card->meter = new TextLabel(
      {}, [](const QuorvelType& t) { return t.mono(11); }, card->frame);
  card->meter->setWrap(false);
  card->meter->hide();
  header->addWidget(card->meter);
  card->bar = new ShareBar(44, card->frame);
  card->bar->hide();
  header->addWidget(card->bar, 0, Qt::AlignVCenter);
  card->note = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta}); }, card->frame);
  card->note->setWrap(false);
  card->note->hide();
  header->addWidget(card->note);
  column->addLayout(header);
  column->addSpacing(12);
  // The line sits below the top margin of 12 and the 24 high icon, 6 further down at 42, which is
  // halfway through the 12 of space added under the header.
  card->frame->_dividerY = 12 + 24 + 6;
  column->addSpacing(0);
  card->body = body;
  if (body) {
    body->setParent(card->frame);
    column->addSpacing(6);
    column->addWidget(body);
  }
  _cards->addWidget(card->frame);

  // The navigation names some sections shorter than their cards.
  const QString navLabel = card->id == u"primary"    ? QStringLiteral("Title and abstract")
                           : card->id == u"research" ? QStringLiteral("Research artifacts")
                           : card->id == u"funding"  ? QStringLiteral("Funding")
                                                     : title;
  card->sideEntry = new NavEntry(
      glyph, navLabel, [this, id] { jump(id); }, _sideNav);
  card->sideEntry->setFixedWidth(kNavWidth);
  // The side column ends in a stretch that keeps the entries at the top. Inserting at count - 1
  // places each new entry just before it: with only the stretch present the index is 0, with one
  // entry it is 1.
  static_cast<QVBoxLayout*>(_sideNav->layout())
      ->insertWidget(_sideNav->layout()->count() - 1, card->sideEntry);
  card->topEntry = new NavEntry(
      glyph, navLabel, [this, id] { jump(id); }, nullptr);
  static_cast<FlowGrid*>(_topNav)->add(card->topEntry);
  _cardList.append(card);
  return card.get();
}

// The patch is taken by value so that it lives in the coroutine's own frame while the write is
// awaited; a reference could outlive the caller's object.
QCoro::Task<> PaperMetadataTab::savePatch(Json patch) {
  // The editor awaits the controller's write; its failure is the editor's.
  co_await _in.controller.updateRecord(std::move(patch));
}

// Makes the title and abstract blocks, as editors registered in _primary or as read-only values
// named value-title and value-abstract. updateFields() later reaches them by exactly those two
// routes, so the keys and names must stay the same in both places.
QWidget* PaperMetadataTab::buildPrimary(const PaperRecord& record) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const auto addOne = [&](const QString& key, const QString& label, const QString& hint, bool multiline) {
    auto* heading = new TextLabel(label, microLabel, box);
    heading->setObjectName(QStringLiteral("label-") + key);
    heading->setToolTip(plainToolTip(provenanceOf(record, key).value_or(QString())));
    column->addWidget(heading);
    const QString value =
        key == u"title" ? record.title().value_or(QString()) : record.abstract().value_or(QString());
    if (_in.canEdit) {
      // The save callback belongs to the editor and may run when the tab is already being torn
      // down, so it holds a guarded pointer and ends without writing if the tab is gone.
      QPointer<PaperMetadataTab> self(this);
      auto* input = new RecordInput(
          value,
          [self, key](QString text) -> QCoro::Task<> {
            if (!self) co_return;
            // A save carries just the edited field, for example {"title": "New title"}, so other
            // fields are not written back with old values. Clearing the text sends an empty string
            // rather than leaving the key out.
            Json patch = Json::object();
            patch[key.toStdString()] = text.toStdString();
            co_await self->savePatch(std::move(patch));
          },
          {.label = label,
           .hint = hint,
           .multiline = multiline,
           .fontSize = 13,
           .fontWeight = multiline ? 400 : 500,
           .minHeight = multiline ? 108.0 : 34.0},
          box);
      _primary.insert(key, input);
      keepDrafts(*input, key);
      column->addWidget(input);
    } else {
      auto* ro = new ReadOnlyValue(false, true, box);
      ro->setObjectName(QStringLiteral("value-") + key);
      ro->setText(value);
      column->addWidget(ro);
    }
    column->addSpacing(8);
  };
  addOne(QStringLiteral("title"), QStringLiteral("Title"), QStringLiteral("Paper title"), false);
  addOne(QStringLiteral("abstract"), QStringLiteral("Abstract"), QStringLiteral("Add the paper’s abstract"),
         true);
  return box;
}

// The paper's id goes along with the key because a key such as title is the same for every paper.
void PaperMetadataTab::keepDrafts(RecordInput& input, const QString& key) {
  keepRecordDraft(_in.drafts, this, _in.controller.paper().id(), key, input);
}

// Builds one cell per field definition of a section and registers it in _fields. Field keys must
// be unique across all sections, since a second insert under the same key would replace the first
// and its cell would no longer be updated. Read-only cells are left without text here; the
// update() that follows build() fills them.
QWidget* PaperMetadataTab::buildFields(const PaperRecord& record, int section) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new FlowGrid(recordGridColumns, 16, 14, holder);
  column->addWidget(grid);
  for (const RecordFieldDef& def : recordSections().at(section).fields) {
    auto field = std::make_shared<Field>();
    field->def = def;
    field->cell = new QWidget;
    field->cell->setObjectName(QStringLiteral("field-") + def.key);
    auto* cellColumn = new QVBoxLayout(field->cell);
    cellColumn->setContentsMargins(0, 0, 0, 0);
    cellColumn->setSpacing(5);
    auto* labelRow = new QHBoxLayout;
    field->label = new TextLabel(
        def.label,
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.3}); },
        field->cell);
    field->label->setWrap(false);
    field->label->setMaxLines(1);
    labelRow->addWidget(field->label, 1);
    if (def.key == u"cite_key") {
      field->provisional = new TextLabel(
          QStringLiteral("provisional"),
          [](const QuorvelType& t) { return t.sans(11.5, {.colour = t.tokens().inkMeta}); }, field->cell);
      field->provisional->setToolTip(plainToolTip(QStringLiteral(
          "This key follows the paper’s details until it is first used, exported or enriched, then "
          "it is fixed.")));
      labelRow->addWidget(field->provisional);
    }
    cellColumn->addLayout(labelRow);
    auto* valueHost = new QWidget(field->cell);
    auto* valueLayout = new QVBoxLayout(valueHost);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    const QString value = fieldValue(record, def);
    // Kept for the copy button, which looks the field up again at each click and so copies the
    // record's latest value, not the one from build time.
    field->stored = value;
    if (_in.canEdit) {
      QPointer<PaperMetadataTab> self(this);
      const QString key = def.key;
      field->input = new RecordInput(
          value,
          [self, key](QString text) -> QCoro::Task<> {
            if (!self) co_return;
            Json patch = Json::object();
            patch[key.toStdString()] = text.toStdString();
            co_await self->savePatch(std::move(patch));
          },
          {.label = def.label,
           .hint = def.hint,
           .mono = def.mono,
           .fontSize = def.mono ? 12.0 : 13.0,
           .fontWeight = 500,
           .minHeight = 34,
           .trailingInset = value.isEmpty() ? 0.0 : 34.0},
          valueHost);
      keepDrafts(*field->input, key);
      valueLayout->addWidget(field->input);
    } else {
      field->readOnly = new ReadOnlyValue(def.mono, false, valueHost);
      field->readOnly->setAccessibleName(def.label);
      valueLayout->addWidget(field->readOnly);
    }
    const QString key = def.key;
    const QString label = def.label;
    field->copy = new RecordCopyButton(label, false,
                                       guardCallback(this,
                                                     [this, key, label] {
                                                       const auto f = _fields.value(key);
                                                       if (f) copy(key, label, f->stored);
                                                     }),
                                       valueHost);
    // The button is not in the layout, so that it can lie on top of the value. This position is
    // provisional: eventFilter() moves it to the right edge when the host gets its size, and
    // raise() keeps it above the editor or value created before it.
    field->copy->move(0, 4);
    field->copy->raise();
    cellColumn->addWidget(valueHost);
    valueHost->installEventFilter(this);
    grid->add(field->cell, def.wide);
    _fields.insert(def.key, field);
  }
  auto* empty = mutedText({}, holder);
  empty->hide();
  column->addWidget(empty);
  _cardList.isEmpty();
  // The body carries its empty text and grid as properties, stored as QObject pointers.
  // updateCard() reads them back under these names and casts them to TextLabel and FlowGrid, so
  // names and types must match there.
  holder->setProperty("emptyLabel", QVariant::fromValue<QObject*>(empty));
  holder->setProperty("grid", QVariant::fromValue<QObject*>(grid));
  return holder;
}

// Runs once, on the first record. The order matters: buildFrame() creates the card column and side
// navigation, and the top navigation must exist before addCards(), because each card adds an entry
// to both. The closing stretch keeps short content at the top. applyWidth() is called here because
// resize events that came before the view existed had no effect.
void PaperMetadataTab::build(const PaperRecord& record) {
  dropState();
  _state = nullptr;
  QWidget* content = buildFrame();
  _cards->addWidget(buildSummaryBox(content));
  // Side by side and wrapping, as many entries of 180 as fit.
  _topNav = new FlowGrid([](double width) { return std::max(1, int(width / 184)); }, 4, 4, content);
  _topNav->setAccessibleName(QStringLiteral("Metadata sections"));
  _cards->addWidget(_topNav);

  addCards(record);
  _cards->addStretch(1);
  applyWidth();
}

QWidget* PaperMetadataTab::buildFrame() {
  _view = new QWidget(this);
  _root->addWidget(_view);
  _split = new QHBoxLayout(_view);
  _split->setContentsMargins(0, 0, 0, 0);
  _split->setSpacing(20);
  _sideNav = new QWidget(_view);
  _sideNav->setAccessibleName(QStringLiteral("Metadata sections"));
  _sideNav->setFixedWidth(kNavWidth);
  auto* sideColumn = new QVBoxLayout(_sideNav);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  sideColumn->setSpacing(2);
  // Must stay the last item of this column, as addCard() inserts in front of it.
  sideColumn->addStretch(1);
  _split->addWidget(_sideNav, 0);

  _scroll = new QScrollArea(_view);
  _scroll->setObjectName(QStringLiteral("paper-detail-body"));
  _scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport up to its own maximum, which is what makes the
  // grids inside recompute their columns; sideways scrolling is therefore turned off.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setMaximumWidth(kContentMax);
  _cards = new QVBoxLayout(content);
  _cards->setContentsMargins(0, 0, 0, 29);
  _cards->setSpacing(16);
  _scroll->setWidget(content);
  _split->addWidget(_scroll, 1);

  return content;
}

QWidget* PaperMetadataTab::buildSummaryBox(QWidget* content) {
  // Summary box: completeness and the hide-empty switch.
  auto* summary = new MetaCardFrame(content);
  summary->setObjectName(QStringLiteral("metadata-summary"));
  auto* summaryRow = new QHBoxLayout(summary);
  summaryRow->setContentsMargins(16, 14, 16, 14);
  auto* block = new QWidget(summary);
  block->setMinimumWidth(280);
  block->setMaximumWidth(520);
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(0, 0, 0, 0);
  blockColumn->setSpacing(7);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new TextLabel(
      QStringLiteral("Record completeness"),
      [](const QuorvelType& t) { return t.sans(13, {.height = 1.3, .weight = 600}); }, block));
  titleRow->addStretch(1);
  _completeness = new TextLabel(
      {}, [](const QuorvelType& t) { return t.mono(11); }, block);
  _completeness->setWrap(false);
  titleRow->addWidget(_completeness);
  blockColumn->addLayout(titleRow);
  auto* bar = new ShareBar(0, block);
  bar->setAccessibleName(QStringLiteral("Record completeness"));
  _meter = bar;
  blockColumn->addWidget(bar);
  blockColumn->addWidget(mutedText(
      _in.canEdit
          ? QStringLiteral("Click any value to edit, then Save: changes go to the project record. Extracted "
                           "values are pre-filled; empty fields are optional.")
          : QStringLiteral("Extracted values are pre-filled; empty fields are optional."),
      block));
  summaryRow->addWidget(block, 1);
  summaryRow->addSpacing(16);
  // The switch only writes the library setting. The cards change when the library reports
  // detailTogglesChanged and refresh() runs, so a change made elsewhere takes the same path as a
  // click here.
  _hideEmpty = new DToggle(
      _in.library.metaHideEmpty(), [this](bool on) { _in.library.setMetaHideEmpty(on); }, summary);
  _hideEmpty->setCompact(true);
  _hideEmpty->setSemanticLabel(QStringLiteral("Hide empty fields"));
  summaryRow->addWidget(_hideEmpty, 0, Qt::AlignTop);
  auto* hideLabel = new TextLabel(
      QStringLiteral("Hide empty fields"),
      [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkSecondary}); }, summary);
  hideLabel->setWrap(false);
  // The toggle already carries this text as its semantic label; without this a screen reader would
  // read it twice.
  setAccessibleHidden(hideLabel, true);
  summaryRow->addWidget(hideLabel, 0, Qt::AlignTop);

  return summary;
}

// Creates the cards in page order. The three list editors are stored in _lists as plain widgets
// and cast back to their own types in update(), so each key must keep its editor type.
void PaperMetadataTab::addCards(const PaperRecord& record) {
  addCard(QStringLiteral("primary"), QStringLiteral("Title and abstract"), 0xE198, buildPrimary(record));
  auto* authors = new PaperAuthorsEditor({.controller = _in.controller,
                                          .host = _in.host,
                                          .canEdit = _in.canEdit,
                                          .onOpenAuthor = _in.onOpenAuthor,
                                          .drafts = _in.drafts});
  _lists.insert(QStringLiteral("authors"), authors);
  addCard(QStringLiteral("authors"), QStringLiteral("Authors"), 0xE1A4, authors);
  // Ids and icons are matched by index with the first four entries of recordSections(). Reordering
  // either side alone would put an id and icon on another section's title and fields.
  static const char* ids[] = {"publication", "identifiers", "access", "research"};
  static const char32_t sectionIcons[] = {0xE05F, 0xE2CB, 0xE10C, 0xE0D5};
  for (int i = 0; i < 4; ++i) {
    Card* card = addCard(QString::fromLatin1(ids[i]), recordSections().at(i).title, sectionIcons[i],
                         buildFields(record, i));
    card->section = i;
    card->sideEntry->setAccessibleName(recordSections().at(i).navLabel);
  }
  addStatsCard();
  addSourcesCard();
  auto* keywords = new PaperKeywordsEditor({.canEdit = _in.canEdit,
                                            .onSave =
                                                [this](QList<QString> list) {
                                                  // The whole list is sent, not a difference, so
                                                  // removing the last keyword saves an empty array.
                                                  // This lambda is no coroutine itself: it finishes
                                                  // the patch first and then hands back the task of
                                                  // savePatch(), so nothing here refers to the list
                                                  // once the write is under way.
                                                  Json patch = Json::object();
                                                  Json values = Json::array();
                                                  for (const auto& k : list)
                                                    values.push_back(k.toStdString());
                                                  patch["keywords"] = values;
                                                  return savePatch(std::move(patch));
                                                },
                                            .drafts = _in.drafts,
                                            .paperId = _in.controller.paper().id()});
  _lists.insert(QStringLiteral("keywords"), keywords);
  addCard(QStringLiteral("keywords"), QStringLiteral("Keywords"), 0xE17F, keywords);
  auto* funding =
      new PaperFundingEditor({.controller = _in.controller, .canEdit = _in.canEdit, .drafts = _in.drafts});
  _lists.insert(QStringLiteral("funding"), funding);
  addCard(QStringLiteral("funding"), QStringLiteral("Funding sources"), 0xE052, funding);
}

// The labels stand in the same order as the values array in updateStats(), which fills the tiles
// by position; change both together.
void PaperMetadataTab::addStatsCard() {
  auto* stats = new FlowGrid(statsTilesPerRow, 0, 0, nullptr);
  stats->setObjectName(QStringLiteral("metadata-stats"));
  static const char* labels[] = {"Word count", "Page count", "Figures", "Tables", "Equations", "References"};
  for (int i = 0; i < 6; ++i)
    stats->add(new StatTile(
        QString::fromLatin1(labels[i]),
        i == 0 ? QStringLiteral("Approximate: counted in the text extracted from the PDF") : QString(),
        stats));
  Card* card = addCard(QStringLiteral("document"), QStringLiteral("Document"), 0xE0CC, stats);
  card->note->setText(QStringLiteral("From the processed PDF"));
  card->note->show();
}

// The three rows start without text or action. updateSources() finds them, the grid and the
// fallback text by object name and uses most of these lookups without a null test, so the names
// must stay in step.
void PaperMetadataTab::addSourcesCard() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  auto* rows = new FlowGrid(sourceRowsPerLine, 9, 9, holder);
  rows->setObjectName(QStringLiteral("metadata-sources"));
  auto* pdf = new LinkRow(icons::fileText, QStringLiteral("PDF"), {}, rows);
  pdf->setObjectName(QStringLiteral("source-pdf"));
  auto* doi = new LinkRow(iconOr(0xE103, icons::link), QStringLiteral("DOI"), {}, rows);
  doi->setObjectName(QStringLiteral("source-doi"));
  auto* source = new LinkRow(icons::externalLink, QStringLiteral("Source"), {}, rows);
  source->setObjectName(QStringLiteral("source-url"));
  rows->add(pdf);
  rows->add(doi);
  rows->add(source);
  column->addWidget(rows);
  auto* none = mutedText(
      QStringLiteral("The PDF, DOI and source URL are collected when the paper is processed."), holder);
  none->setObjectName(QStringLiteral("sources-none"));
  column->addWidget(none);
  addCard(QStringLiteral("sources"), QStringLiteral("Sources and files"), 0xE103, holder);
}

// Pushes a record into widgets that already exist, so build() must have run. Safe to repeat, as it
// sets values and creates little anew.
void PaperMetadataTab::update(const PaperRecord& record) {
  dropState();
  _view->show();
  const bool hideEmpty = _in.library.metaHideEmpty();
  _hideEmpty->setValue(hideEmpty);
  const RecordCompleteness done = recordCompleteness(record);
  _completeness->setText(QStringLiteral("%1 OF %2 FIELDS").arg(done.filled).arg(done.total));
  // The bar takes a share from 0 to 1 while the record gives a percentage: 40 becomes 0.4 for the
  // bar and "40%" for its accessible description.
  static_cast<ShareBar*>(_meter)->setShare(done.percent / 100.0);
  _meter->setAccessibleDescription(QString::number(done.percent) + QLatin1Char('%'));

  // Goes before the cards, because updateCard() lays the grids out again and needs the visibility
  // of the cells to be settled by then.
  updateFields(record, hideEmpty);
  for (const auto& card : _cardList) updateCard(*card, record, hideEmpty);
  updateStats(record);
  updateSources(record);
  static_cast<PaperAuthorsEditor*>(_lists.value(QStringLiteral("authors")))->setRecord(record);
  static_cast<PaperKeywordsEditor*>(_lists.value(QStringLiteral("keywords")))->setKeywords(record.keywords());
  static_cast<PaperFundingEditor*>(_lists.value(QStringLiteral("funding")))->setRecord(record);
}

void PaperMetadataTab::updateFields(const PaperRecord& record, bool hideEmpty) {
  for (const auto& [key, field] : _fields.asKeyValueRange()) {
    const QString value = fieldValue(record, field->def);
    field->stored = value;
    field->label->setToolTip(plainToolTip(provenanceOf(record, key).value_or(QString())));
    if (field->input) {
      field->input->setValue(value);
      field->input->setTrailingInset(value.isEmpty() ? 0 : 34);
    }
    if (field->readOnly) field->readOnly->setText(value);
    field->copy->setVisible(!value.isEmpty());
    // Reapplied from _copied, so a record change arriving shortly after a copy does not wipe the
    // confirmation early.
    field->copy->setCopied(_copied == key);
    if (field->provisional) field->provisional->setVisible(!value.isEmpty() && !record.citeKeyFixed());
    // With the switch on, a cell shows only if the record has a value for it; with the switch off
    // every cell shows.
    field->cell->setVisible(!hideEmpty || !value.isEmpty());
  }
  if (auto* input = _primary.value(QStringLiteral("title")))
    input->setValue(record.title().value_or(QString()));
  if (auto* input = _primary.value(QStringLiteral("abstract")))
    input->setValue(record.abstract().value_or(QString()));
  // These exist only when editing is not allowed, just as _primary is filled only when it is, so
  // one of the two pairs of lookups finds nothing.
  if (auto* ro = findChild<ReadOnlyValue*>(QStringLiteral("value-title")))
    ro->setText(record.title().value_or(QString()));
  if (auto* ro = findChild<ReadOnlyValue*>(QStringLiteral("value-abstract")))
    ro->setText(record.abstract().value_or(QString()));
}

// Fills the header and navigation counts of one card. A section with 3 of 8 fields filled shows "3
// / 8" in the header, "3/8" in the navigation and a bar at 0.375; a section without fields gets 0
// instead of a division by zero. List cards count their entries, and the remaining cards pass an
// empty count to the navigation.
void PaperMetadataTab::updateCard(Card& card, const PaperRecord& record, bool hideEmpty) {
  QString count;
  if (card.section >= 0) {
    const SectionFill fill = sectionFill(record, recordSections().at(card.section).fields);
    count = QStringLiteral("%1/%2").arg(fill.filled).arg(fill.total);
    card.meter->setText(QStringLiteral("%1 / %2").arg(fill.filled).arg(fill.total));
    card.meter->setAccessibleName(QStringLiteral("%1 of %2 fields filled").arg(fill.filled).arg(fill.total));
    card.meter->show();
    card.bar->setShare(fill.total > 0 ? double(fill.filled) / fill.total : 0);
    card.bar->show();
    auto* empty = static_cast<TextLabel*>(card.body->property("emptyLabel").value<QObject*>());
    auto* grid = static_cast<FlowGrid*>(card.body->property("grid").value<QObject*>());
    // The explanation replaces the grid only when hiding is on and nothing is filled, since the
    // card would otherwise be blank.
    const bool none = hideEmpty && fill.filled == 0;
    empty->setText(QStringLiteral("No values recorded — turn off “Hide empty fields” to ") +
                   (_in.canEdit ? QStringLiteral("add them") : QStringLiteral("see every field")) +
                   QLatin1Char('.'));
    empty->setVisible(none);
    grid->setVisible(!none);
    grid->relayout();
  } else if (card.id == u"authors") {
    count = QString::number(record.authors().size());
    card.title->setToolTip(plainToolTip(provenanceOf(record, QStringLiteral("authors")).value_or(QString())));
  } else if (card.id == u"keywords") {
    count = QString::number(record.keywords().size());
    card.title->setToolTip(
        plainToolTip(provenanceOf(record, QStringLiteral("keywords")).value_or(QString())));
    const bool extracted = record.keywordsSource() == QStringLiteral("extracted");
    card.note->setText(extracted ? QStringLiteral("Read from the paper’s text") : QString());
    card.note->setVisible(extracted);
  } else if (card.id == u"funding") {
    count = QString::number(record.funding().size());
    card.title->setToolTip(plainToolTip(provenanceOf(record, QStringLiteral("funding")).value_or(QString())));
  }
  if (card.id == u"authors" || card.id == u"keywords" || card.id == u"funding") {
    // The pill is replaced rather than updated. Deleting it first takes it out of the header
    // layout, so index 2, right after icon and title, is free again for the new one. The header is
    // item 0 of the frame's layout because addCard() adds it first.
    delete card.count;
    card.count = new CountPill(std::nullopt, count.toInt(), card.frame);
    static_cast<QHBoxLayout*>(card.frame->layout()->itemAt(0)->layout())->insertWidget(2, card.count);
  }
  card.sideEntry->setCount(count);
  card.topEntry->setCount(count);
}

void PaperMetadataTab::updateStats(const PaperRecord& record) {
  if (auto* stats = findChild<FlowGrid*>(QStringLiteral("metadata-stats"))) {
    const std::optional<qint64> values[] = {record.words(),  record.pages(),     record.figures(),
                                            record.tables(), record.equations(), record.references()};
    // StatTile has no meta-object of its own, so findChildren would take any
    // kit widget for one; the C++ type decides.
    QList<StatTile*> tiles;
    for (QObject* child : stats->children())
      if (auto* tile = dynamic_cast<StatTile*>(child)) tiles << tile;
    // Children are listed in the order they were created, so tile i belongs to label i of
    // addStatsCard().
    for (int i = 0; i < tiles.size() && i < 6; ++i) tiles[i]->setValue(formatCounted(values[i]));
  }
}

// Sets text, action and visibility of the PDF, DOI and source rows. Visibility depends on whether
// the record has the value, not on whether it can be opened: an address refused by
// openableAddress() is still shown, and its click does nothing. The click handlers hold copies of
// the addresses, so they do not depend on the record passed in.
void PaperMetadataTab::updateSources(const PaperRecord& record) {
  auto* pdf = findChild<LinkRow*>(QStringLiteral("source-pdf"));
  auto* doi = findChild<LinkRow*>(QStringLiteral("source-doi"));
  auto* source = findChild<LinkRow*>(QStringLiteral("source-url"));
  const auto file = record.pdf();
  if (file) {
    // A missing and an empty file name both become "Stored PDF". The size is added only if it
    // formats to some text, so no separator is left dangling.
    QStringList parts{file->filename.value_or(QString()).isEmpty() ? QStringLiteral("Stored PDF")
                                                                   : *file->filename};
    const QString size = formatBytes(file->size);
    if (!size.isEmpty()) parts << size;
    pdf->set(parts.join(QStringLiteral(" · ")), [this] {
      if (_in.onOpenPdf) _in.onOpenPdf();
    });
  }
  pdf->setVisible(bool(file));
  const auto doiUrl = record.doiUrl();
  const auto doiAddress = openableAddress(doiUrl);
  // Prefers the bare DOI as text and falls back to its URL; the click uses the URL in either case.
  doi->set(record.doi().value_or(doiUrl.value_or(QString())), [this, doiAddress] {
    if (doiAddress) _in.host.openOrOffer(*doiAddress);
  });
  doi->setVisible(doiUrl.has_value());
  const auto sourceUrl = record.linkedSourceUrl();
  const auto sourceAddress = openableAddress(sourceUrl);
  QString shown = sourceUrl.value_or(QString());
  // Only the displayed text loses its scheme; the click still uses the full address taken above.
  shown.remove(QRegularExpression(QStringLiteral("^https?://")));
  source->set(shown, [this, sourceAddress] {
    if (sourceAddress) _in.host.openOrOffer(*sourceAddress);
  });
  source->setVisible(sourceUrl.has_value());
  findChild<TextLabel*>(QStringLiteral("sources-none"))->setVisible(!file && !doiUrl && !sourceUrl);
  // Needed after the visibility changes, so that the remaining rows close up.
  findChild<FlowGrid*>(QStringLiteral("metadata-sources"))->relayout();
}

// Watches the value hosts set up in buildFields() and keeps each copy button 4 from the right
// edge: in a host 300 wide, a button of 24 goes to x = 272. The event is passed on, so the host
// still handles its own resize.
bool PaperMetadataTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    auto* host = static_cast<QWidget*>(watched);
    if (auto* copy = host->findChild<RecordCopyButton*>(QString(), Qt::FindDirectChildrenOnly))
      copy->move(host->width() - copy->width() - 4, 4);
  }
  return QWidget::eventFilter(watched, event);
}

void PaperMetadataTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

// Shows exactly one of the two navigations. Resize events can arrive before the first record, when
// neither exists yet, hence the early return.
void PaperMetadataTab::applyWidth() {
  if (!_view) return;
  _wide = width() >= kWideBreak;
  _sideNav->setVisible(_wide);
  _topNav->setVisible(!_wide);
}

// The cards are laid out directly in the scrolled content, so a card's y is also the scroll value
// that brings it to the top. Near the end the range limits it: a card at 2400 with a maximum of
// 1900 scrolls to 1900.
void PaperMetadataTab::jump(const QString& sectionId) {
  QWidget* card = cardFor(sectionId);
  if (!card || !_scroll) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  // As far as the content can scroll, eased out over 180 ms.
  const int target = std::clamp(card->y(), bar->minimum(), bar->maximum());
  // Stops a jump still under way, so that two animations do not pull the same scroll bar; the new
  // one starts from wherever the bar is now.
  if (_jumpAnimation) _jumpAnimation->stop();
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(180);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  _jumpAnimation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Copies the text, reports it and marks the field's button for 1.4 seconds. At most one button is
// marked at a time, so the others are cleared at once. The key is remembered in _copied because
// updateFields() sets the marks again on every refresh, and the timer must clear both the key and
// the buttons.
void PaperMetadataTab::copy(const QString& key, const QString& label, const QString& text) {
  _in.host.copyText(text);
  _in.host.showMessage(QStringLiteral("Copied the ") + label);
  _copied = key;
  if (const auto field = _fields.value(key)) field->copy->setCopied(true);
  for (const auto& [other, field] : _fields.asKeyValueRange())
    if (other != key) field->copy->setCopied(false);
  _copyTimer = _in.clock.singleShot(std::chrono::milliseconds(1400), guardCallback(this, [this] {
                                      _copied.reset();
                                      for (const auto& field : std::as_const(_fields))
                                        field->copy->setCopied(false);
                                    }));
}

}  // namespace quorvel

#include "moc_paper_metadata_tab.cpp"
