/*
 * Builds one paper's detail view: header, tab row, the body of the shown tab and a painted footer,
 * stacked in a column. Changes reported by the paper and library controllers become part flags for
 * refresh(), which updates just those parts. Tab bodies come from factories fed by context(),
 * whose callbacks lead back to the pane and its _inputs. A tab click goes out through onTab, and
 * the pane changes tab when update() brings new inputs. PDF bytes are loaded by document() and
 * shared between callers. Several longer actions are coroutines that stop when awaitFor gives
 * nothing.
 */
#include "desktop/pages/paper_detail/paper_detail_pane.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_paper_text.h"
#include "desktop/pages/paper_detail/author_profile_dialog.h"
#include "desktop/pages/paper_detail/paper_header.h"
#include "desktop/pages/paper_detail/paper_metadata_tab.h"
#include "desktop/pages/paper_detail/paper_note_templates.h"
#include "desktop/pages/paper_detail/paper_notes_tab.h"
#include "desktop/pages/paper_detail/paper_regenerate_dialog.h"
#include "desktop/pages/paper_detail/paper_significance.h"
#include "desktop/pages/paper_detail/paper_summary_tab.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/pages/paper_detail/paper_tags_row.h"
#include "desktop/pages/paper_detail/paper_versions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_navigation.h"
#include "features/library/library_controller.h"
#include "features/library/library_paper_actions.h"
#include "features/notes/note_title.h"
#include "features/notes/notes_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_document.h"
#include "features/paper/paper_regeneration.h"
#include "features/paper/paper_text_format.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "models/credit_catalogue.h"
#include "models/paper_note_refs.h"
#include "models/project.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

// The record knows more than the clicked name, so an author found there by position brings
// affiliation and role along, and the record's spelling of the name wins over the one passed in.
// Without a record, or with no author at that position, the subject holds just the position and
// the name given.
AuthorProfileSubject authorSubject(const std::optional<PaperRecord>& record, int position,
                                   const QString& name) {
  if (record) {
    for (const RecordAuthor& author : record->authors()) {
      if (author.position() == position)
        return {.position = position,
                .name = author.name(),
                .affiliation = author.affiliation(),
                .role = author.role()};
    }
  }
  return {.position = position, .name = name};
}

// Shortens a count for the narrow tab row. Below 1000 the number stays whole (999); from 1000 to
// 9999 it keeps one decimal, so 1234 gives "1.2k"; from 10000 on it has none, so 12345 gives
// "12k".
QString compactCount(qint64 count) {
  if (count < 1000) return QString::number(count);
  const double thousands = double(count) / 1000.0;
  return QString::number(thousands, 'f', count < 10000 ? 1 : 0) + QLatin1Char('k');
}

namespace {

// The tags row's "Add tag" goes through the library page's actions (their
// toasts and undo) when the page gave them, else straight to the library.
QCoro::Task<> tagThrough(QPointer<LibraryPaperActions> actions, QPointer<LibraryController> library,
                         QList<qint64> ids, QString name) {
  // Both targets are QPointers and the other arguments are held by value, because a coroutine's
  // parameters live in its own frame: nothing here depends on the tags row or the pane still being
  // there. With both targets gone the tag is dropped without a message.
  if (actions) {
    co_await actions->tag(std::move(ids), std::move(name));
  } else if (library) {
    co_await library->tagPapers(std::move(ids), std::move(name));
  }
}

constexpr int kPaneInset = 26;
constexpr int kFooterHeight = 32;
constexpr double kFigureGap = 17;

// The one-line footer of figures: label in the muted colour, value in the
// main text colour, "ADDED …" on the right.
class PaperFooter : public KitWidget {
 public:
  explicit PaperFooter(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(kFooterHeight);
    setAccessibleName(QStringLiteral("Paper figures"));
  }
  void set(QList<std::pair<QString, QString>> figures, QString added) {
    _figures = std::move(figures);
    _added = std::move(added);
    // The figures are painted, not made of child labels, so assistive tools would find no text.
    // The same figures are therefore joined into one description, in the order in which they are
    // drawn.
    QStringList spoken;
    for (const auto& [label, value] : _figures) spoken << label + QLatin1Char(' ') + value;
    if (!_added.isEmpty()) spoken << _added;
    setAccessibleDescription(spoken.join(QStringLiteral(", ")));
    update();
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = tokens();
    painter.fillRect(rect(), t.canvas);
    painter.fillRect(QRectF(0, 0, width(), 1), t.border);
    const auto muted = mutedStyle();
    const auto main = muted.withColour(t.ink);
    const QRectF added = addedRect();
    // The figures take what the date leaves and shrink to fit it.
    const double left = std::max(0.0, added.left() - kPaneInset - (_added.isEmpty() ? 0.0 : kFigureGap));
    // Measure the figures and scale them down to fit (never up).
    double natural = 0;
    for (const auto& [label, value] : _figures)
      natural += textWidth(label + QLatin1Char(' '), muted) + textWidth(value, main) + kFigureGap;
    // The loop added a gap after the last figure too, and this takes it off again. With no figures
    // the result would be -17, hence the floor at 0.
    natural = std::max(0.0, natural - kFigureGap);
    // Figures 500 wide in a space of 400 are drawn at 0.8; figures 300 wide stay at 1. The check
    // for natural > 0 keeps the division away from zero.
    const double scale = natural > left && natural > 0 ? left / natural : 1.0;
    painter.save();
    // The origin moves to the vertical middle before scaling, and the text boxes are laid around y
    // = 0, so shrunken figures stay centred in the footer and do not drift upwards.
    painter.translate(kPaneInset, height() / 2.0);
    painter.scale(scale, scale);
    double x = 0;
    const double lineHeight = muted.lineHeight();
    for (const auto& [label, value] : _figures) {
      const QString head = label + QLatin1Char(' ');
      const double headWidth = textWidth(head, muted);
      paintText(painter, QRectF(x, -lineHeight / 2, headWidth + 1, lineHeight), head, muted, {.wrap = false});
      x += headWidth;
      const double valueWidth = textWidth(value, main);
      paintText(painter, QRectF(x, -lineHeight / 2, valueWidth + 1, lineHeight), value, main,
                {.wrap = false});
      x += valueWidth + kFigureGap;
    }
    painter.restore();
    if (!_added.isEmpty())
      paintText(painter, added, _added, muted,
                {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 public:
  // Where "ADDED …" goes: its whole width at the right, elided only when the
  // pane is narrower than the date itself.
  [[nodiscard]] QRectF addedRect() const {
    // A pane 600 wide has 600 - 52 = 548 inside its insets. A date 100 wide then starts at 26 +
    // 548 - 100 = 474, which leaves the figures 474 - 26 - 17 = 431. Without a date the rectangle
    // has no width and sits at the right inset, so the figures get the whole inner width.
    const double inner = std::max(0.0, width() - 2.0 * kPaneInset);
    if (_added.isEmpty()) return {kPaneInset + inner, 0, 0, double(height())};
    const double natural = std::min(inner, addedNaturalWidth());
    return {kPaneInset + inner - natural, 0, natural, double(height())};
  }
  [[nodiscard]] double addedNaturalWidth() const { return textWidth(_added, mutedStyle()) + 1; }

 private:
  [[nodiscard]] QuorvelTextStyle mutedStyle() const {
    return type().sans(12, {.colour = tokens().inkMeta, .height = 1.25});
  }

  QList<std::pair<QString, QString>> _figures;
  QString _added;
};

// The body of a tab that has no factory yet.
QWidget* unavailableTab(PaperTab tab, QWidget* parent) {
  return new PaperTabState({.icon = icons::info,
                            .title = paperTabLabel(tab) + QStringLiteral(" is not available yet"),
                            .message = QStringLiteral("This part of the paper view is still being built.")},
                           parent);
}

}  // namespace

PaperDetailPane::PaperDetailPane(AppController& app, DesktopServices& services, LibraryController& library,
                                 ProjectSession& session, PaperDetailInputs inputs, QWidget* parent)
    : QWidget(parent),
      _app(app),
      _services(services),
      _library(library),
      _session(session),
      _inputs(std::move(inputs)),
      _controller(ProjectControllers(session).paperDetail(library, _inputs.paper)) {
  // The controller above was built from _inputs.paper and not from the inputs parameter, which has
  // been moved from by then. The same holds for this body: read _inputs here, not inputs.
  setObjectName(QStringLiteral("paper-detail"));
  setAccessibleName(_inputs.paper.title());
  setAutoFillBackground(false);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  _header = makeHeader();
  _column->addWidget(_header);

  _tabs = makeTabRow();
  _column->addWidget(_tabs);

  _bodyHost = new QWidget(this);
  _bodyLayout = new QVBoxLayout(_bodyHost);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _bodyLayout->setSpacing(0);
  _column->addWidget(_bodyHost, 1);

  _footer = new PaperFooter(this);
  _column->addWidget(_footer);

  // Factories must be in place before refresh(allParts) at the end builds the first body, or that
  // body would be the placeholder of unavailableTab.
  installTabFactories();
  connect(_controller.get(), &ChangeNotifier::changesFlushed, this, &PaperDetailPane::onControllerChanges);
  connect(&_library, &ChangeNotifier::changesFlushed, this, &PaperDetailPane::onLibraryChanges);
  // Asked for after the signals are connected, so that the changes it brings reach
  // onControllerChanges and the badges.
  _controller->loadCounts();
  // The notes tab's count holds the notes made here and not yet sent.
  static_cast<void>(notes());
  // The summary footer prices Regenerate from the first frame, before the
  // dialog that would otherwise load the quote is ever opened.
  if (_app.online()) startDetached(regeneration().loadQuote());
  refresh(allParts);
}

// Builds the header once; later changes reach it through setPaper in refreshHeader. The callbacks
// look up _inputs when they run, not when they are made, so handlers replaced by update() take
// effect without a new header. The actions pointer is different: it is copied here and stays as it
// was at this moment.
QWidget* PaperDetailPane::makeHeader() {
  return new PaperHeader(
      _inputs.paper,
      {.services = _services,
       .session = _session,
       .library = _library,
       .actions = _inputs.actions,
       .link = link(),
       .onClose = guardCallback(this,
                                [this] {
                                  if (_inputs.onClose) _inputs.onClose();
                                }),
       .onMetadata = guardCallback(this,
                                   [this] {
                                     if (_inputs.onTab) _inputs.onTab(PaperTab::metadata);
                                   }),
       .onRead = guardCallback(this, [this](std::optional<int> page) { read(page); }),
       .onAuthor = guardCallback(
           this, [this](int position, const QString& name) { startDetached(openAuthor(position, name)); }),
       .significance = guardCallback(this,
                                     [this](QWidget* host) -> QWidget* {
                                       return new PaperSignificanceButton(
                                           *_controller, storedSignificance(),
                                           guardCallback(this, [this] { openProjectSettings(); }), host);
                                     }),
       .versions = guardCallback(this,
                                 [this](const Paper& paper) -> QWidget* {
                                   return new PaperVersions(
                                       paper, {.session = _session,
                                               .library = _library,
                                               .toasts = _services.toasts(),
                                               .canEdit = can(QStringLiteral("library.edit")),
                                               .onOpenPaper = guardCallback(this, [this](qint64 id) {
                                                 if (_inputs.onOpenPaper)
                                                   _inputs.onOpenPaper(QString::number(id));
                                               })});
                                 }),
       .tags = guardCallback(
           this,
           [this](const Paper& paper) -> PaperTagsRow* {
             PaperTagsRow::Inputs in;
             // Permission is read when the header asks for a tags row, so a row already made keeps
             // the answer it was given.
             in.canEdit = can(QStringLiteral("library.edit"));
             // The tag callback carries its own QPointers in place of the pane, as tagging may
             // still be running after the pane has closed.
             in.tag = [actions = QPointer<LibraryPaperActions>(_inputs.actions),
                       lib = QPointer<LibraryController>(&_library)](QList<qint64> ids, QString name) {
               return tagThrough(actions, lib, std::move(ids), std::move(name));
             };
             in.error = guardCallback(this, [this](const QString& text) { _services.toasts().error(text); });
             return new PaperTagsRow(_session, _library, paper, std::move(in));
           })},
      this);
}

// Starts with an empty tab list, which refreshBadges fills during the first refresh. A click only
// reports the wanted tab through onTab. The wrapper widget returned here exists for the side
// insets; tabRow() finds the real tab control inside it, so the row must hold just one such
// control.
QWidget* PaperDetailPane::makeTabRow() {
  auto* tabs = new UnderlineTabs<PaperTab>({}, effectiveTab(), [this](PaperTab tab) {
    if (_inputs.onTab) _inputs.onTab(tab);
  });
  tabs->setParent(this);
  tabs->setAccessibleName(QStringLiteral("Paper tabs"));
  auto* row = new QWidget(this);
  auto* tabRow = new QHBoxLayout(row);
  tabRow->setContentsMargins(kPaneInset, 0, kPaneInset, 0);
  tabRow->addWidget(tabs);
  return row;
}

// The tabs this pane makes itself; the others come from setTabFactory.
void PaperDetailPane::installTabFactories() {
  // The drafts passed to this tab belong to the pane, so unsaved edits outlive the tab widget when
  // the user switches tabs and comes back. They are cleared in update() when another paper
  // arrives.
  _factories.insert(int(PaperTab::metadata), [this](const PaperTabContext& c, QWidget* host) -> QWidget* {
    return new PaperMetadataTab(
        {.controller = c.controller,
         .library = c.library,
         .host = _services,
         .clock = _services.clock(),
         .canEdit = c.can(QStringLiteral("library.edit")),
         .onOpenAuthor = guardCallback(this,
                                       [this](const RecordAuthor& author) {
                                         startDetached(openAuthor(int(author.position()), author.name()));
                                       }),
         .onOpenPdf = [show = c.showTab] { show(PaperTab::original); },
         .drafts = &_recordDrafts},
        host);
  });
  _factories.insert(int(PaperTab::summary), [this](const PaperTabContext& c, QWidget* host) -> QWidget* {
    return new PaperSummaryTab({.library = c.library,
                                .controller = c.controller,
                                .app = c.app,
                                .pdfFailed = c.documentFailed,
                                .onRetryPdf =
                                    [retry = c.retryDocument, show = c.showTab] {
                                      // The failed load is dropped before the original tab is
                                      // asked for, so the tab's request starts a new read and is
                                      // not answered from the old run.
                                      retry();
                                      show(PaperTab::original);
                                    },
                                .processPrice = [this]() -> std::optional<qint64> {
                                  const auto& catalogue =
                                      ProjectControllers(_session).costQuotes().catalogue();
                                  // No price until the catalogue has been loaded; the tab gets
                                  // nullopt then, and not a price of 0.
                                  if (!catalogue) return std::nullopt;
                                  return catalogue->paper();
                                },
                                .onProcess =
                                    [this] {
                                      // With the library page's actions the request takes the
                                      // longer way through processAsked, which shows the price and
                                      // has them confirm it. A pane without them asks its
                                      // controller directly.
                                      if (_inputs.actions)
                                        startDetached(processAsked());
                                      else
                                        startDetached(_controller->process());
                                    },
                                .regeneration = &regeneration(),
                                .onRegenerate = [this] { startDetached(regenerateAsked()); },
                                .quotes = &ProjectControllers(_session).costQuotes(),
                                .onOpenPage = [read = c.read](qint64 page) { read(int(page)); }},
                               host);
  });
  _factories.insert(int(PaperTab::notes),
                    [this](const PaperTabContext&, QWidget* host) -> QWidget* { return makeNotesTab(host); });
}

PaperDetailPane::~PaperDetailPane() {
  // The bodies (and any waiting to be deleted) hold references to the
  // controller: they go first.
  delete _bodyHost;
  // Left to ~QWidget, the children would be deleted after this class's members, the controller
  // among them, had already gone. _body was a child of _bodyHost and went with it, so both
  // pointers are cleared.
  _bodyHost = nullptr;
  _body = nullptr;
  _controller->dispose();
}

// The static cast rests on makeHeader returning a PaperHeader; a different header widget there
// would have to change this too.
PaperHeader* PaperDetailPane::header() const { return static_cast<PaperHeader*>(_header); }

UnderlineTabsBase* PaperDetailPane::tabRow() const { return _tabs->findChild<UnderlineTabsBase*>(); }

void PaperDetailPane::update(PaperDetailInputs inputs) {
  // Compared before the move below, which overwrites the old paper. The same paper arriving again
  // with fresh values goes to the controller and leaves the typed drafts alone.
  const bool samePaper = inputs.paper.id() == _inputs.paper.id();
  _inputs = std::move(inputs);
  if (samePaper) _controller->update(_inputs.paper);
  // The drafts were typed for the paper shown before.
  if (!samePaper) _recordDrafts.clear();
  setAccessibleName(_inputs.paper.title());
  refresh(allParts);
}

// Clearing _bodyTab makes rebuildBody treat the body on show as out of date, so it is replaced by
// one from the new factory. For another tab the refresh finds nothing to do, and the factory waits
// until that tab is opened.
void PaperDetailPane::setTabFactory(PaperTab tab, PaperTabFactory factory) {
  _factories.insert(int(tab), std::move(factory));
  if (_bodyTab == tab) _bodyTab.reset();
  refresh(bodyPart);
}

// A route can name the original tab for a paper that has no file. The summary is shown in its
// place, but _inputs.tab keeps the request, so the original appears once an update brings a paper
// with a file.
PaperTab PaperDetailPane::effectiveTab() const {
  if (_inputs.tab == PaperTab::original && !_inputs.paper.hasFile()) return PaperTab::summary;
  return _inputs.tab;
}

// No stored score stays nullopt, so the button can tell an unscored paper from one scored 0.
std::optional<double> PaperDetailPane::storedSignificance() const {
  const auto stored = PaperWire(_inputs.paper.raw()).significance();
  if (!stored) return std::nullopt;
  return double(*stored);
}

void PaperDetailPane::openProjectSettings() {
  _services.navigator().go(
      WorkspaceRoute{_library.projectId(), WorkspaceMode::settings, std::nullopt, std::nullopt});
}

QCoro::Task<> PaperDetailPane::openAuthor(int position, QString name) {
  // The name is taken by value, as a reference could end while the dialog is open. Position picks
  // the author from the record when there is one, and the name serves as the fallback.
  const AuthorProfileSubject author = authorSubject(_controller->record().value, position, name);
  // The link callback holds the services and not the pane, since it needs nothing else from here.
  DesktopServices* services = &_services;
  auto showing = showAuthorProfile(this, author, can(QStringLiteral("library.add")), *_controller,
                                   &ProjectControllers(_session).costQuotes(),
                                   [services](const QUrl& address) { services->openOrOffer(address); });
  co_await std::move(showing);
}

bool PaperDetailPane::can(const QString& permission) const {
  // The one rule of the whole application: an archived project offers no
  // library edit, and a record without a permission list falls back on the
  // role, so editors are not locked out.
  return projectCan(_session.project(), permission);
}

PaperDetailPane::TabBadge PaperDetailPane::badge(PaperTab tab) const {
  const auto& c = *_controller;
  switch (tab) {
    case PaperTab::notes: {
      // The service's list and the waiting notes can be added up because waitingNotes leaves out
      // notes already listed: 3 listed and 1 waiting give 4. A list not loaded yet counts as 0,
      // and a total of 0 shows no badge.
      const qsizetype n = (c.notes().value ? c.notes().value->size() : 0) + waitingNotes().size();
      return n > 0 ? TabBadge{int(n), {}} : TabBadge{};
    }
    case PaperTab::citations: {
      // Read from the paper itself, so this badge needs no loading by the controller. It is a text
      // and not a count because large numbers are shortened, 1234 to "1.2k".
      const auto count = PaperWire(_inputs.paper.raw()).citationsCount();
      return count && *count >= 1 ? TabBadge{std::nullopt, compactCount(*count)} : TabBadge{};
    }
    case PaperTab::files: {
      if (!c.files().value) return {};
      const auto& files = *c.files().value;
      // The main file is kept apart from the attachments and counts as one more: a PDF with 2
      // attachments gives 3.
      const qsizetype n = files.attachments().size() + (files.main() ? 1 : 0);
      return n > 0 ? TabBadge{int(n), {}} : TabBadge{};
    }
    case PaperTab::exhibits: {
      const qint64 n = mediaCount(c.media().value.value_or(QList<PaperMedia>()), c.exhibits().value);
      return n >= 1 ? TabBadge{int(n), {}} : TabBadge{};
    }
    case PaperTab::references: {
      const qsizetype n = c.references().value ? c.references().value->size() : 0;
      return n >= 1 ? TabBadge{int(n), {}} : TabBadge{};
    }
    default:
      return {};
  }
}

// Checks the rectangle that paintEvent itself uses against the full width of the text. They differ
// only when the pane is too narrow and the date is elided.
bool PaperDetailPane::footerShowsAddedWhole() const {
  const auto* footer = static_cast<const PaperFooter*>(_footer);
  return footer->addedRect().width() >= footer->addedNaturalWidth();
}

QList<std::pair<QString, QString>> PaperDetailPane::footerFigures() const {
  const auto& c = *_controller;
  const auto& record = c.record().value;
  // The paper's own page count comes first, and the record fills in when it is missing. What
  // neither knows stays nullopt and goes to footerStats like that.
  std::optional<qint64> pages = _inputs.paper.pageCount();
  if (!pages && record) pages = record->pages();
  std::optional<qint64> references;
  // A loaded reference list wins over the number in the record even when it is empty, so the
  // footer then agrees with the references badge. The record's number serves until the list has
  // come.
  if (c.references().value)
    references = c.references().value->size();
  else if (record)
    references = record->references();
  const std::optional<qint64> words = record ? record->words() : std::nullopt;
  QList<std::pair<QString, QString>> figures;
  for (const auto& stat :
       footerStats(PaperWire(_inputs.paper.raw()).citationsCount(), pages, references, words))
    figures.append(std::make_pair(stat.label, stat.value));
  return figures;
}

QString PaperDetailPane::addedText() const {
  const auto added = _inputs.paper.addedAt();
  if (!added) return {};
  // Turned into local time before formatting, because the day can differ: 23:30 UTC on 1 May is
  // already 2 May in a zone two hours ahead.
  return QStringLiteral("ADDED ") + shortDate(added->toLocalTime()).toUpper();
}

void PaperDetailPane::refreshBadges() {
  // The cast holds because makeTabRow puts an UnderlineTabs<PaperTab> in the row, and tabRow()
  // returns its base type.
  auto* row = static_cast<UnderlineTabs<PaperTab>*>(tabRow());
  QList<UnderlineTab<PaperTab>> tabs;
  for (PaperTab tab : kPaperTabs) {
    const TabBadge b = badge(tab);
    UnderlineTab<PaperTab> entry{.value = tab, .label = paperTabLabel(tab)};
    entry.count = b.count;
    if (!b.text.isEmpty()) entry.badge = b.text;
    // The original tab stays in the row without a file but cannot be chosen, the same condition
    // under which effectiveTab falls back to the summary.
    entry.enabled = tab != PaperTab::original || _inputs.paper.hasFile();
    tabs.append(entry);
  }
  row->setTabs(tabs);
  // Set after the tabs, so that the value names an entry of the new list. This line also moves the
  // underline when update() brings another tab.
  row->setValue(effectiveTab());
}

void PaperDetailPane::refreshFooter() {
  static_cast<PaperFooter*>(_footer)->set(footerFigures(), addedText());
}

QString PaperDetailPane::link() const {
  // The route's tab, even where the pane falls back to the summary.
  return paperLink(_app.config().webBaseUrl(), _session.projectId(), _inputs.paper.id(),
                   paperTabKey(_inputs.tab));
}

void PaperDetailPane::refresh(quint32 parts) {
  // Calls made while a refresh is running, for example by a signal a new tab sets off, add their
  // flags here and return. The outer call's loop picks them up, so a body is not rebuilt inside
  // its own rebuild. The flags are cleared before they are applied, not after: a part asked for
  // again during the pass stays pending and gets another one. The rollback resets _refreshing on
  // leaving, even through an exception.
  _pendingParts |= parts;
  if (_refreshing) return;
  const QScopedValueRollback<bool> refreshing(_refreshing, true);
  while (_pendingParts != 0) applyRefresh(std::exchange(_pendingParts, 0));
}

void PaperDetailPane::applyRefresh(quint32 parts) {
  if (parts & headerPart) refreshHeader();
  if (parts & badgesPart) refreshBadges();
  if (parts & footerPart) refreshFooter();
  if (parts & bodyPart) rebuildBody();
}

void PaperDetailPane::onControllerChanges(quint32 flags) {
  using C = PaperDetailController;
  quint32 parts = 0;
  // The tab row counts files, figures and tables, references and notes; the
  // footer shows the record's figures and the reference count. Every other
  // change is the business of the tab that shows it.
  if (flags &
      (C::filesChanged | C::exhibitsChanged | C::mediaChanged | C::referencesChanged | C::notesChanged))
    parts |= badgesPart;
  if (flags & (C::recordChanged | C::referencesChanged)) parts |= footerPart;
  // With no flag of interest parts is 0, and refresh then does nothing.
  refresh(parts);
}

void PaperDetailPane::onLibraryChanges(quint32 flags) {
  // The header names the paper's folder and shows the score while the
  // library shows scores; it keeps its widgets when neither moved.
  if (flags & (LibraryController::foldersChanged | LibraryController::listTogglesChanged))
    refresh(headerPart);
}

void PaperDetailPane::refreshHeader() { header()->setPaper(_inputs.paper, link()); }

void PaperDetailPane::rebuildBody() {
  const PaperTab tab = effectiveTab();
  // Refreshes for the same tab keep the body, and with it the scroll position and whatever the tab
  // holds. Code that needs a new body for the same tab must reset _bodyTab first, as
  // setTabFactory, retryDocument and a failed load do.
  if (_body && _bodyTab == tab) return;
  // Later: a retry inside the old body may be what asked for the new one.
  if (_body) {
    _body->hide();
    // The old body leaves the layout but remains a child of _bodyHost, so if the pane closes
    // before the event loop gets to the deferred delete, the destructor still takes it down ahead
    // of the controller.
    _bodyLayout->removeWidget(_body);
    _body->deleteLater();
  }
  _body = nullptr;
  // Set before the factory runs. A factory whose document load fails straight away has _bodyTab
  // reset by loadDocument and a body refresh queued; setting the tab afterwards would undo that
  // reset, and the queued pass would keep the old body.
  _bodyTab = tab;

  // value() gives an empty function for a tab without an entry, which the branches below turn into
  // the placeholder.
  const auto factory = _factories.value(int(tab));
  const PaneSpacing spacing = paneSpacing(QuorvelTokens::of(this).density);
  // The original tab gets the whole body area, without insets or an outer scroll area.
  if (tab == PaperTab::original) {
    _body = factory ? factory(context(), _bodyHost) : unavailableTab(tab, _bodyHost);
  } else if (tab == PaperTab::metadata) {
    // The metadata tab scrolls by itself.
    auto* inset = new QWidget(_bodyHost);
    auto* layout = new QVBoxLayout(inset);
    layout->setContentsMargins(spacing.horizontal, spacing.top, spacing.horizontal, 0);
    layout->addWidget(factory ? factory(context(), inset) : unavailableTab(tab, inset));
    _body = inset;
  } else {
    auto* scroll = new QScrollArea(_bodyHost);
    scroll->setObjectName(QStringLiteral("paper-detail-body"));
    scroll->setAccessibleName(paperTabLabel(tab));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* inset = new QWidget;
    auto* layout = new QVBoxLayout(inset);
    layout->setContentsMargins(spacing.horizontal, spacing.top, spacing.horizontal, 29);
    layout->addWidget(factory ? factory(context(), inset) : unavailableTab(tab, inset));
    // Takes up the spare height, so a short tab stays at the top and is not stretched down the
    // pane.
    layout->addStretch(1);
    scroll->setWidget(inset);
    _body = scroll;
  }
  _bodyLayout->addWidget(_body);
}

// Gathers what a tab factory may use. The page and the search text are copies from the moment the
// body is built, while most callbacks read _inputs or the pane's state when they are called.
// findPaper is null when the pane has no handler at that time, so a tab can tell that searching is
// not on offer.
PaperTabContext PaperDetailPane::context() {
  QPointer<PaperDetailPane> self(this);
  return PaperTabContext{
      .app = _app,
      .session = _session,
      .library = _library,
      .controller = *_controller,
      .page = _inputs.page,
      .find = _inputs.find,
      .can = guardCallback(this, [this](const QString& permission) { return can(permission); }),
      .showTab = guardCallback(this,
                               [this](PaperTab tab) {
                                 if (_inputs.onTab) _inputs.onTab(tab);
                               }),
      .openOriginalAt = guardCallback(this,
                                      [this](int page) {
                                        if (_inputs.onOpenOriginalAt) _inputs.onOpenOriginalAt(page);
                                      }),
      .openPaper = guardCallback(this,
                                 [this](const QString& id) {
                                   if (_inputs.onOpenPaper) _inputs.onOpenPaper(id);
                                 }),
      .findPaper = _inputs.onFindPaper
                       ? std::function<void(const QString&)>(guardCallback(this,
                                                                           [this](const QString& title) {
                                                                             if (_inputs.onFindPaper)
                                                                               _inputs.onFindPaper(title);
                                                                           }))
                       : nullptr,
      .read = guardCallback(this, [this](std::optional<int> page) { read(page); }),
      .document = [self]() -> QCoro::Task<QByteArray> {
        // A pane that has gone answers with no bytes, which the original tab's hook already takes
        // to mean that there is no PDF to show.
        if (!self) co_return QByteArray();
        co_return co_await self->document();
      },
      .documentFailed = guardCallback(this, [this] { return _documentFailed; }),
      .retryDocument = guardCallback(this, [this] { retryDocument(); }),
      .forgetDocument = guardCallback(this, [this] { forgetDocument(); }),
  };
}

QCoro::Task<QByteArray> PaperDetailPane::document() {
  const qint64 paperId = _inputs.paper.id();
  // The first caller for a paper starts the read; later ones share its run, whether it is still
  // going or already done. A finished run keeps answering from memory until forgetDocument drops
  // it or another paper's document is asked for.
  if (_document && _documentPaperId == paperId) {
    // Waits on a copy, since _document may be reset or replaced before the bytes arrive.
    const SharedRun<QByteArray> run = *_document;
    co_return co_await run.result();
  }
  _documentPaperId = paperId;
  _documentFailed = false;
  ++_documentLoads;
  ++_documentGeneration;
  // A read that fails before it first waits rebuilds the pane, which may
  // forget the run again: this caller keeps its own.
  const SharedRun<QByteArray> run;
  // Stored before the load is started, so a request made while loadDocument is in its first step
  // finds this run and does not begin a second read.
  _document = run;
  startDetached(loadDocument(paperId, run));
  co_return co_await run.result();
}

QCoro::Task<> PaperDetailPane::loadDocument(qint64 paperId, SharedRun<QByteArray> run) {
  const OwnerGuard guard(this, _documentGeneration);
  auto read = co_await awaitFor(guard, paperDocumentBytes(_app, _inputs.paper));
  if (!read) {
    // The run must be finished on this path too, or callers waiting in document() would get no
    // answer. Only the run, a parameter of this coroutine, is used here, and no member of the
    // pane.
    run.finish({});
    co_return;
  }
  QByteArray bytes;
  const bool failed = !read->ok();
  // A read that succeeds without bytes leaves them empty and is not a failure: the callers learn
  // that there is no PDF, and _documentFailed stays false.
  if (read->ok() && read->value()) bytes = *read->value();
  run.finish(bytes);
  // _documentPaperId names the paper last asked for. A late failure for an earlier paper still
  // finishes its own run, but must not mark the paper now shown as failed.
  if (failed && paperId == _documentPaperId) {
    _documentFailed = true;
    // The tab is unchanged, so without this reset rebuildBody would keep the old body. The failed
    // run stays in _document, so a request from the rebuilt body gets its empty answer and does
    // not start another read and another rebuild.
    _bodyTab.reset();
    refresh(bodyPart);
  }
}

void PaperDetailPane::retryDocument() {
  // Forgetting alone would leave the present body standing; the reset and refresh below build a
  // new one, whose request then finds no run and starts a fresh read.
  forgetDocument();
  _bodyTab.reset();
  refresh(bodyPart);
}

void PaperDetailPane::forgetDocument() {
  _document.reset();
  _documentFailed = false;
  // Marks a load still under way as belonging to the past, as its guard was made with the earlier
  // generation. Callers that wait on it hold their own copy of the run.
  ++_documentGeneration;
}

NotesController& PaperDetailPane::notes() {
  // The project's notes controller is looked up on first use and then kept, so the signal is
  // connected once. Use this method and not _notes directly wherever the controller is needed: the
  // constructor calls it for the sake of that connection.
  if (!_notes) {
    _notes = &ProjectControllers(_session).notes();
    // A note made here and not yet sent counts on the tab row.
    connect(_notes, &ChangeNotifier::changed, this, [this] { refresh(badgesPart); });
  }
  return *_notes;
}

QList<PaperNoteSummary> PaperDetailPane::waitingNotes() const {
  // A note made for the paper on this computer is not on the service's list
  // yet: it leads the cards, marked as waiting, until the sync sends it.
  QList<PaperNoteSummary> waiting;
  // Does not fetch the controller itself, as this method is const; before the first notes() call
  // there are simply no waiting notes.
  if (!_notes) return waiting;
  QSet<QString> listed;
  if (const auto& known = _controller->notes().value)
    for (const PaperNoteSummary& note : *known) listed.insert(linkedNoteId(note));
  const qint64 paperId = _inputs.paper.id();
  for (const ProjectNote& note : _notes->notes()) {
    // A note counts as waiting when its id has the local prefix, it is linked to this paper and
    // the service's list does not hold it. The last test prevents a note from being shown and
    // counted twice.
    if (note.id().startsWith(QLatin1String("local-")) && note.fileId() == paperId &&
        !listed.contains(note.id()))
      waiting.append(linkedNoteOf(note));
  }
  return waiting;
}

PaperNotesTabInputs PaperDetailPane::notesInputs() {
  const auto& linked = _controller->notes();
  PaperNotesTabInputs in;
  // A list that is still loading appears as empty; notesLoading on the next line lets the tab tell
  // that from a paper without notes.
  in.linkedNotes = linked.value.value_or(QList<PaperNoteSummary>());
  in.notesLoading = linked.loading;
  // Must come before waitingNotes, which returns an empty list as long as _notes is not set.
  static_cast<void>(notes());
  const QList<PaperNoteSummary> waiting = waitingNotes();
  // The ids go in separately as well, since the waiting notes are merged into the same list below
  // and the tab could not otherwise tell which cards to mark.
  for (const PaperNoteSummary& note : waiting) in.waiting.insert(linkedNoteId(note));
  in.linkedNotes = waiting + in.linkedNotes;
  in.folderLabel = guardCallback(this, [this](const PaperNoteSummary& note) {
    const auto folder = linkedNoteFolder(note);
    // A note without a folder and a note whose folder the library does not list both get the same
    // label.
    std::optional<QString> name;
    if (folder) name = folderNameIn(_library.folders(), *folder);
    return name.value_or(QStringLiteral("All papers"));
  });
  in.onOpenNote = guardCallback(this, [this](const QString& id) {
    if (_inputs.onOpenNote && !id.isEmpty()) _inputs.onOpenNote(id);
  });
  in.canWrite = can(QStringLiteral("comment"));
  in.templates = notes().templates();
  in.busy = _creatingNote;
  in.onNewLinkedNote = guardCallback(this, [this] { startDetached(startNote(std::nullopt)); });
  in.onUseTemplate =
      guardCallback(this, [this](const NoteTemplate& chosen) { startDetached(startNote(chosen)); });
  in.onManageTemplates = guardCallback(this, [this] {
    const auto opened = guardCallback(this, [this](const ProjectNote& note) {
      if (_inputs.onOpenNote) _inputs.onOpenNote(note.id());
    });
    startDetached(showNoteTemplatesDialog(this, notes(), _library.folderId(), opened, _inputs.paper.id(),
                                          _inputs.paper.title()));
  });
  return in;
}

QWidget* PaperDetailPane::makeNotesTab(QWidget* host) {
  auto* tab = new PaperNotesTab(notesInputs(), host);
  const QPointer<PaperNotesTab> shown(tab);
  _notesTab = tab;
  // Inside this method the name hides PaperDetailPane::refresh. It replaces the inputs of the
  // existing tab, so the cards follow changes without a new body. The connections below use the
  // tab as their context object and end with it.
  const auto refresh = [this, shown] {
    if (shown) shown->setInputs(notesInputs());
  };
  // The cards follow the paper's linked notes and the project's notes made
  // here; the controller's other changes leave them as they are.
  connect(_controller.get(), &ChangeNotifier::changesFlushed, tab, [refresh](quint32 flags) {
    if (flags & PaperDetailController::notesChanged) refresh();
  });
  connect(&notes(), &ChangeNotifier::changed, tab, refresh);
  auto load = _controller->loadNotes();
  // The templates load quietly once the tab is made: the menu is there to
  // start notes, and a failure to list them is only logged.
  if (can(QStringLiteral("comment"))) {
    // Runs from the event loop, after this body has been built, and is dropped if the tab is
    // deleted before then because the tab is the timer's context.
    QTimer::singleShot(0, tab, guardCallback(this, [this] { startDetached(notes().loadTemplates(true)); }));
  }
  return tab;
}

QCoro::Task<> PaperDetailPane::startNote(std::optional<NoteTemplate> chosen) {
  // The tab's buttons are off while a note is made; a second ask waits for nothing.
  if (_creatingNote) co_return;
  const OwnerGuard guard(this);
  NotesController& controller = notes();
  // Set before the first wait, so a second click finds it and returns at the top. The inputs are
  // sent again right away because busy travels in them.
  _creatingNote = true;
  if (_notesTab) _notesTab->setInputs(notesInputs());
  // New notes go in the folder the library shows.
  const std::optional<qint64> folderId = _library.folderId();
  // Folder and paper id are read before the wait, so the note is linked to the paper that was
  // shown when the user asked, even if the pane has moved on by the time it is made.
  const qint64 paperId = _inputs.paper.id();
  QCoro::Task<std::optional<ProjectNote>> making =
      chosen ? controller.useTemplate(*chosen, folderId, paperId)
             : controller.createNote(folderId, paperId, noteTitleFor(_inputs.paper.title()));
  const auto made = co_await awaitFor(guard, std::move(making));
  // Leaves before any member is touched again.
  if (!made) co_return;
  // Cleared before the result is looked at, so the buttons come back after a failure as well.
  _creatingNote = false;
  if (_notesTab) _notesTab->setInputs(notesInputs());
  // The controller has shown why no note came back.
  if (!made->ok() || !made->value()) co_return;
  if (_inputs.onOpenNote) _inputs.onOpenNote(made->value()->id());
}

PaperRegeneration& PaperDetailPane::regeneration() {
  // Made on first use and bound to this pane's controller. The constructor asks for it when
  // online; otherwise the summary tab does so when it is built. Later calls share the one object,
  // and so the loaded quote.
  if (!_regeneration) _regeneration = ProjectControllers(_session).regeneration(_library, *_controller);
  return *_regeneration;
}

QCoro::Task<> PaperDetailPane::regenerateAsked() {
  const OwnerGuard guard(this);
  const QString projectId = _session.projectId();
  DesktopNavigator* navigator = &_services.navigator();
  // The callback copies the project id and the navigator pointer, so it does not reach back into
  // the pane or the session when it is used from the dialog.
  const std::function<void()> managePresets = [navigator, projectId] {
    WorkspaceRoute route;
    route.projectId = projectId;
    route.mode = WorkspaceMode::settings;
    route.place = QStringLiteral("processing");
    navigator->go(route);
  };
  auto chosen = co_await awaitFor(guard, confirmRegenerate(this, regeneration(), managePresets));
  // Three ways to end without a run: no result from awaitFor, a dialog that failed, and a dialog
  // closed without a preset. The order matters, as each test relies on the one before it.
  if (!chosen || !chosen->ok() || !chosen->value()) co_return;
  const SummaryPreset preset = *chosen->value();
  auto started = co_await awaitFor(guard, regeneration().regenerate(preset));
}

QCoro::Task<> PaperDetailPane::processAsked() {
  // As the list's process button: the price first, then the library's
  // confirmation, balance check and request.
  const OwnerGuard guard(this);
  CostQuotes& quotes = ProjectControllers(_session).costQuotes();
  auto loaded = co_await awaitFor(guard, quotes.load());
  if (!loaded) co_return;
  // The loading may have ended without a price, so the catalogue is checked by itself. Going on
  // would mean asking for a confirmation without an amount.
  if (!quotes.catalogue()) {
    _services.toasts().error(QStringLiteral("The processing price could not be loaded. Try again."));
    co_return;
  }
  const qint64 price = quotes.catalogue()->paper();
  // Taken after the wait, from _inputs as they are now. The pointer may have become null while the
  // price was loading, even though the summary tab checked it before starting.
  const QPointer<LibraryPaperActions> actions(_inputs.actions);
  if (!actions) co_return;
  // A copy, because update() can replace _inputs.paper while the request is still running.
  const Paper paper = _inputs.paper;
  auto processed = co_await awaitFor(guard, actions->process(paper, price));
  if (!processed) co_return;
  // Follows once the request has returned, whatever its outcome, so the pane's controller learns
  // the state of the queue.
  startDetached(_controller->loadQueue(true));
}

void PaperDetailPane::read(std::optional<int> page) {
  _services.navigator().go(
      ReaderRoute{.projectId = _session.projectId(), .paperId = _inputs.paper.id(), .page = page});
}

void PaperDetailPane::contextMenuEvent(QContextMenuEvent* event) {
  // Text editors keep their own menus.
  if (qobject_cast<QLineEdit*>(childAt(event->pos())) || qobject_cast<QTextEdit*>(childAt(event->pos()))) {
    QWidget::contextMenuEvent(event);
    return;
  }
  event->accept();
  QList<DMenuItem> items = header()->menuItems();
  // The library page's one menu host opens it at the pointer; a pane on its
  // own anchors it to itself.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    // The nearest menu host among the ancestors wins. The items are moved into it, so the method
    // must return here and not go on to the pane's own menu.
    if (auto* host = qobject_cast<LibraryMenuHost*>(up)) {
      host->show(event->globalPos(), _inputs.paper.title(), std::move(items), 240);
      return;
    }
  }
  // Made at the first right-click and kept as a member, because the menu has to outlive this
  // handler. Later clicks reuse it with fresh items.
  if (!_contextMenu) _contextMenu = std::make_unique<DMenu>();
  _contextMenu->setItems(std::move(items));
  _contextMenu->open(this);
}

}  // namespace quorvel

#include "moc_paper_detail_pane.cpp"
