/*
 * Builds the panel that adds papers to a project, with one page per tab over a single controller.
 * A press goes through start(), which runs the chosen action inside the controller's run(); the
 * action's bool answer decides whether the dialog closes. The controller's change notices lead
 * back to refresh(), which redraws banner, progress, error and hits and gives each button its
 * action or an empty one. Requests can outlast the panel, so the work around them holds guarded
 * pointers and tests them after a wait. showAddPaperDialog makes the controller and passes it into
 * the panel.
 */
#include "desktop/pages/imports/add_paper_dialog.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "data/api_exception.h"
#include "data/async/start_detached.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/capture/reference_recognition.h"
#include "features/imports/add_paper_controller.h"
#include "features/projects/project_controllers.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The values double as page numbers: refresh() casts the current tab to an index into the stacked
// widget. The first five must stay in the order in which buildPages() adds its pages, so manual is
// 3 and shows the fourth page. importFile must stay last, as it has no page and would shift the
// numbers of those after it.
enum class AddTab { upload, link, search, manual, drive, importFile };

struct TabEntry {
  AddTab tab;
  QString label;
  Icon icon;
  // Ends the button's object name: "link" gives add-paper-tab-link.
  QString key;
};

// Sets the order of the tab buttons. A page is found through the enum value and not through the
// place in this list, so the two orders are separate things to keep right.
const QList<TabEntry>& tabEntries() {
  static const QList<TabEntry> entries = {
      {AddTab::upload, QStringLiteral("Upload"), icons::upload, QStringLiteral("upload")},
      {AddTab::link, QStringLiteral("Link or ID"), icons::link, QStringLiteral("link")},
      {AddTab::search, QStringLiteral("Search"), icons::search, QStringLiteral("search")},
      {AddTab::manual, QStringLiteral("Manual entry"), icons::penLine, QStringLiteral("manual")},
      {AddTab::drive, QStringLiteral("Google Drive"), icons::hardDrive, QStringLiteral("drive")},
      {AddTab::importFile, QStringLiteral("Import file"), icons::fileText, QStringLiteral("import-file")},
  };
  return entries;
}

// Offline, a PDF or a reference becomes a capture kept in the encrypted
// store that uploads at the next sync, so those tabs work as ever; a search,
// a record typed by hand and the web's Google Drive import need the service.
// Every tab keeps what was typed into it, so nothing is lost on the way back.
bool worksOffline(AddTab tab) { return tab == AddTab::upload || tab == AddTab::link; }

// The text for the current tab while offline. The import file tab shares the upload text, but
// chooseTab() never makes it the current tab. The empty return after the switch is reached only by
// a value outside the enum.
QString offlineNote(AddTab tab) {
  switch (tab) {
    case AddTab::upload:
    case AddTab::link:
    case AddTab::importFile:
      return QStringLiteral(
          "You are offline. A paper added here is kept on this computer and uploads when you are back "
          "online.");
    case AddTab::search:
      return QStringLiteral(
          "Searching for papers needs a connection. Upload a PDF or paste a DOI or link to keep it until "
          "you are back online.");
    case AddTab::manual:
      return QStringLiteral(
          "Adding a paper by hand needs a connection. What you typed stays here; Add paper works again "
          "when you are back online.");
    case AddTab::drive:
      return QStringLiteral("Google Drive import runs on the web and needs a connection.");
  }
  return {};
}

TextLabel* paragraph(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(
      text, [](const QuorvelType& t) { return t.body(); }, parent);
  label->setWrap(true);
  return label;
}

// The label serves as the hint and as the name for assistive technology. More than one line sets
// the minimum to the maximum as well, so the abstract's 3 gives a box that starts at three lines
// and stays there.
DTextField* field(const QString& label, QWidget* parent, std::optional<int> lines = 1) {
  DTextField::Options options;
  options.hint = label;
  options.semanticLabel = label;
  options.maxLines = lines;
  if (lines && *lines > 1) options.minLines = lines;
  return new DTextField(options, parent);
}

// Owns the controller; the services, the session and the route belong to others and are held as
// guarded pointers, which turn null when their object goes. The callbacks given to child controls
// hold the panel the same way.
class AddPaperPanel : public KitWidget {
 public:
  AddPaperPanel(std::unique_ptr<AddPaperController> controller, DesktopServices& services,
                ProjectSession* session, AddPaperOptions options, ModalRoute& route, QSize window)
      : _controller(std::move(controller)),
        _services(&services),
        _session(session),
        _options(std::move(options)),
        _route(&route) {
    setObjectName(QStringLiteral("add-paper-dialog"));
    setAccessibleName(QStringLiteral("Add paper"));
    // Leaves 80 pixels of the window free, within 320 to 720: a window 1280 wide gives 720, one
    // 700 wide gives 620, and one 380 wide gives 320 instead of 300.
    setFixedWidth(std::max(320, std::min(720, window.width() - 80)));
    // A query that is set picks the search tab even when its text is empty.
    _tab = _options.searchQuery ? AddTab::search : AddTab::upload;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new TextLabel(
        QStringLiteral("Add paper"), [](const QuorvelType& t) { return t.sans(18, {.weight = 600}); }, this);
    title->setAccessibleRole(QAccessible::Heading);
    header->addWidget(title, 1);
    const QPointer<AddPaperPanel> self(this);
    auto* close = new DIconButton(
        icons::x, QStringLiteral("Close"),
        [self] {
          if (self) self->closeDialog();
        },
        this);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("add-paper-close"));
    header->addWidget(close);
    column->addLayout(header);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    for (const TabEntry& entry : tabEntries()) {
      auto* button = new DButton(
          entry.label,
          [self, tab = entry.tab] {
            if (self) self->chooseTab(tab);
          },
          this);
      button->setIcon(entry.icon);
      button->setObjectName(QStringLiteral("add-paper-tab-") + entry.key);
      tabs->addWidget(button);
      _tabButtons.append({entry.tab, button});
    }
    tabs->addStretch(1);
    column->addLayout(tabs);

    auto* filed = new TextLabel(
        QStringLiteral("Filed into ") + _options.folderName + QLatin1Char('.'),
        [](const QuorvelType& t) { return t.bodySecondary(); }, this);
    filed->setObjectName(QStringLiteral("add-paper-filed"));
    column->addWidget(filed);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(310);
    scroll->viewport()->setAutoFillBackground(false);
    auto* area = new QWidget(scroll);
    area->setAutoFillBackground(false);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 4, 0);
    _banner = new QWidget(area);
    new QVBoxLayout(_banner);
    _banner->layout()->setContentsMargins(0, 0, 0, 0);
    areaColumn->addWidget(_banner);
    _pages = new QStackedWidget(area);
    areaColumn->addWidget(_pages);
    areaColumn->addStretch(1);
    scroll->setWidget(area);
    // QScrollArea::setWidget turns the background fill on for the widget it is given, so it is
    // turned off again here; otherwise the area would cover the surface that paintEvent draws.
    area->setAutoFillBackground(false);
    _scroll = scroll;
    column->addWidget(scroll);
    // The progress bar and the error line do not exist yet. refresh() touches both, so nothing in
    // buildPages() may call it directly; the field callbacks set there do so on later edits.
    buildPages();

    _progress = new QProgressBar(this);
    // An empty range makes Qt show a running bar without a percentage, as the length of an action
    // is not known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->setObjectName(QStringLiteral("add-paper-progress"));
    column->addWidget(_progress);
    _error = new TextLabel(
        {}, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().danger}); }, this);
    _error->setObjectName(QStringLiteral("add-paper-error"));
    _error->setWrap(true);
    _error->setAccessibleRole(QAccessible::AlertMessage);
    column->addWidget(_error);

    connect(_controller.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
    // refreshHits() reads the quote under this same right, so a user without it sees no price
    // either way.
    if (_controller->mayProcess()) startDetached(_controller->loadCatalogue());
    // The route receives the presses that land beside the panel; eventFilter() needs them to close
    // the dialog.
    route.installEventFilter(this);
    // The buttons have no actions and the banner no text until this first call.
    refresh();
  }

  // Runs before the members are destroyed, so the controller is told to stop while it still
  // exists.
  ~AddPaperPanel() override { _controller->dispose(); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), tokens().radii.dialog, tokens().surface);
  }

  // Escape pressed in a child reaches this point when the child leaves the key unhandled. It is
  // accepted so that no parent acts on it a second time.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      closeDialog();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

  // Closes on a press outside the panel. geometry() is measured in the parent's coordinates and
  // the press in the route's, so the test holds as long as the panel is a direct child of the
  // route. The press itself is passed on, not swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _route && event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (!geometry().contains(press->position().toPoint())) closeDialog();
    }
    return KitWidget::eventFilter(watched, event);
  }

 private:
  // The flag is set before the route is asked to close, because the panel may live on for a while
  // after that. An action that ends in between sees the flag in finishAction() and does not close
  // the route again.
  void closeDialog() {
    _closed = true;
    if (_route) _route->close();
  }

  // Adds the pages in the order of AddTab. The main buttons are made with empty actions here;
  // refresh() fills them in and takes them away again as the state changes.
  void buildPages() {
    const QPointer<AddPaperPanel> self(this);
    // Upload.
    auto* upload = new QWidget(_pages);
    auto* uploadColumn = new QVBoxLayout(upload);
    uploadColumn->addWidget(
        paragraph(QStringLiteral("Choose one or more PDF files to add to this project."), upload));
    _uploadButton = new DButton(QStringLiteral("Choose PDFs…"), {}, upload);
    _uploadButton->setVariant(DButtonVariant::primary);
    _uploadButton->setObjectName(QStringLiteral("add-paper-upload"));
    uploadColumn->addWidget(_uploadButton, 0, Qt::AlignLeft);
    uploadColumn->addStretch(1);
    _pages->addWidget(upload);

    // Link or ID.
    auto* link = new QWidget(_pages);
    auto* linkColumn = new QVBoxLayout(link);
    _link = field(QStringLiteral("Paste a DOI, arXiv ID or link"), link);
    _link->setObjectName(QStringLiteral("add-paper-link"));
    // The Add button depends on whether there is text, and typing sends no controller notice, so
    // the edit itself has to trigger the refresh. The manual title below does the same. The search
    // field does not, as its button ignores the text.
    _link->setOnChanged([self](const QString&) {
      if (self) self->refresh();
    });
    linkColumn->addWidget(_link);
    _linkButton = new DButton(QStringLiteral("Add paper"), {}, link);
    _linkButton->setVariant(DButtonVariant::primary);
    _linkButton->setObjectName(QStringLiteral("add-paper-link-add"));
    linkColumn->addWidget(_linkButton, 0, Qt::AlignLeft);
    linkColumn->addStretch(1);
    _pages->addWidget(link);

    // Search.
    auto* search = new QWidget(_pages);
    auto* searchColumn = new QVBoxLayout(search);
    auto* searchRow = new QHBoxLayout;
    _query = field(QStringLiteral("Search papers"), search);
    _query->setObjectName(QStringLiteral("add-paper-query"));
    // Only fills the field in; the search waits for a press.
    if (_options.searchQuery) _query->setText(*_options.searchQuery);
    searchRow->addWidget(_query, 1);
    _searchButton = new DButton(QStringLiteral("Search"), {}, search);
    _searchButton->setVariant(DButtonVariant::secondary);
    _searchButton->setObjectName(QStringLiteral("add-paper-search"));
    searchRow->addWidget(_searchButton);
    searchColumn->addLayout(searchRow);
    _hits = new QWidget(search);
    new QVBoxLayout(_hits);
    _hits->layout()->setContentsMargins(0, 0, 0, 0);
    searchColumn->addWidget(_hits);
    searchColumn->addStretch(1);
    _pages->addWidget(search);

    // Manual entry.
    auto* manual = new QWidget(_pages);
    auto* manualColumn = new QVBoxLayout(manual);
    _manualTitle = field(QStringLiteral("Title *"), manual);
    _manualTitle->setObjectName(QStringLiteral("add-paper-manual-title"));
    _manualTitle->setOnChanged([self](const QString&) {
      if (self) self->refresh();
    });
    manualColumn->addWidget(_manualTitle);
    _manualAbstract = field(QStringLiteral("Abstract"), manual, 3);
    manualColumn->addWidget(_manualAbstract);
    auto* pair = new QHBoxLayout;
    _manualYear = field(QStringLiteral("Year"), manual);
    _manualYear->setObjectName(QStringLiteral("add-paper-manual-year"));
    // A hint for on-screen keyboards and not a check of the input: the year goes on to the
    // controller as the text that was typed.
    if (_manualYear->lineEdit()) _manualYear->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    pair->addWidget(_manualYear, 1);
    _manualDoi = field(QStringLiteral("DOI"), manual);
    pair->addWidget(_manualDoi, 2);
    manualColumn->addLayout(pair);
    _manualUrl = field(QStringLiteral("Source URL"), manual);
    manualColumn->addWidget(_manualUrl);
    _manualButton = new DButton(QStringLiteral("Add paper"), {}, manual);
    _manualButton->setVariant(DButtonVariant::primary);
    _manualButton->setObjectName(QStringLiteral("add-paper-manual-add"));
    manualColumn->addWidget(_manualButton, 0, Qt::AlignLeft);
    manualColumn->addStretch(1);
    _pages->addWidget(manual);

    // Google Drive.
    auto* drive = new QWidget(_pages);
    auto* driveColumn = new QVBoxLayout(drive);
    driveColumn->addWidget(paragraph(
        QStringLiteral(
            "Choose PDFs or a folder from Google Drive in your browser. Google’s file picker runs only on "
            "the web, so Quorvel opens this project’s Google Drive import there. You connect Google Drive "
            "there too, and can disconnect at any time."),
        drive));
    _driveButton = new DButton(QStringLiteral("Open Google Drive import"), {}, drive);
    _driveButton->setVariant(DButtonVariant::primary);
    _driveButton->setIcon(icons::externalLink);
    _driveButton->setObjectName(QStringLiteral("add-paper-drive"));
    driveColumn->addWidget(_driveButton, 0, Qt::AlignLeft);
    auto* note = new TextLabel(
        QStringLiteral("Duplicates are skipped, and the papers you import appear in this "
                       "library as they finish. Filing is free."),
        [](const QuorvelType& t) { return t.small(); }, drive);
    note->setWrap(true);
    driveColumn->addWidget(note);
    driveColumn->addStretch(1);
    _pages->addWidget(drive);
  }

  void chooseTab(AddTab tab) {
    if (tab == AddTab::importFile) {
      // Another dialog takes over: this one closes first, then the library
      // import opens with the same folder.
      if (!_session || !_services) return;
      QPointer<ProjectSession> session(_session);
      QPointer<DesktopServices> services(_services);
      // Taken before closing: the new dialog needs a parent that stays, and the route with this
      // panel is about to go.
      QPointer<QWidget> context(_route ? _route->parentWidget() : nullptr);
      const std::optional<qint64> folder = _options.folderId;
      closeDialog();
      // Queued on the services object and not on the panel, so the call still runs when the panel
      // has been deleted by then. The lambda holds no pointer to the panel; it opens nothing if
      // the session, the services or the parent widget has gone in the meantime.
      QMetaObject::invokeMethod(
          services.data(),
          [session, services, context, folder] {
            if (session && services && context)
              startDetached(showLibraryImportDialog(context, *services, *session, folder));
          },
          Qt::QueuedConnection);
      return;
    }
    _tab = tab;
    // The error belongs to an action of the tab being left. The refresh after it is needed as
    // well, since the current tab is the panel's own state and no notice tells of it.
    _controller->clearError();
    refresh();
  }

  // Runs one action through the controller; the action answers whether the
  // dialog closes after it.
  void start(std::function<QCoro::Task<bool>()> action) {
    const QPointer<AddPaperPanel> self(this);
    // run() reports only whether the work went through, so the action's own answer travels beside
    // it in this shared flag. It is shared because the panel, and this call with it, can be gone
    // before the work ends. It starts as false, so an action that throws leaves the dialog open.
    auto closes = std::make_shared<bool>(false);
    startDetached(finishAction(
        self, _controller.get(), [action, closes] { return runAction(action, closes); }, closes));
  }

  static QCoro::Task<> runAction(std::function<QCoro::Task<bool>()> action, std::shared_ptr<bool> closes) {
    *closes = co_await action();
  }

  // Static, so that it does not lean on a panel that may be deleted during the wait. The raw
  // controller pointer is used only to begin the run; after the wait the guarded pointer is tested
  // before anything else is touched.
  static QCoro::Task<> finishAction(QPointer<AddPaperPanel> self, AddPaperController* controller,
                                    std::function<QCoro::Task<>()> work, std::shared_ptr<bool> closes) {
    const bool ok = co_await controller->run(std::move(work));
    if (!self || self->_closed) co_return;
    // Both are needed: a search goes through and still answers false, so its results stay in view.
    if (ok && *closes) self->closeDialog();
  }

  // Brings the whole panel in line with the controller and the current tab. It must be safe to
  // call at any moment after construction, as both edits and controller notices lead here; it
  // reads state and starts nothing.
  void refresh() {
    AddPaperController& c = *_controller;
    const bool busy = c.busy();
    for (const auto& [tab, button] : _tabButtons) {
      button->setSelected(tab == _tab);
      button->setVariant(tab == _tab ? DButtonVariant::secondary : DButtonVariant::ghost);
    }
    // Offline the banner says what the tab can do and sits above it; with
    // uploads paused it stands in for the tab.
    QString banner;
    bool tabShown = true;
    const bool offline = !c.online();
    // Changes only the banner's icon: a cloud for a tab that has to wait, an information mark for
    // one that still works. The page stays visible in both cases.
    const bool blocked = offline && !worksOffline(_tab);
    if (offline) {
      banner = offlineNote(_tab);
    } else if (!c.uploadsOpen()) {
      banner = QStringLiteral(
          "Adding papers is paused for now. Your library is still readable; try again a little "
          "later.");
      tabShown = false;
    }
    // The banner is rebuilt only for a new text, so typing does not replace it at each key. The
    // icon needs no test of its own, since the tabs that share an offline text, upload and link,
    // share the icon too.
    if (banner != _bannerText) {
      _bannerText = banner;
      // takeAt removes the item from the layout but leaves the widget to the caller, hence the two
      // separate deletions.
      while (QLayoutItem* item = _banner->layout()->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
      }
      if (!banner.isEmpty()) {
        const Icon icon = offline ? (blocked ? icons::cloudOff : icons::info) : icons::triangleAlert;
        auto* shown = new DBanner(banner, false, icon, nullptr, _banner);
        shown->setObjectName(QStringLiteral("add-paper-banner"));
        shown->setAccessibleName(banner);
        _banner->layout()->addWidget(shown);
      }
    }
    _banner->setVisible(!banner.isEmpty());
    _pages->setVisible(tabShown);
    // Relies on the order described at AddTab: link is 1 and shows the second page added.
    _pages->setCurrentIndex(int(_tab));
    _progress->setVisible(busy);
    _error->setText(c.error().value_or(QString()));
    _error->setVisible(c.error().has_value());

    const QPointer<AddPaperPanel> self(this);
    // While an action runs the button gets an empty action, which is how one action at a time is
    // kept. Offline does not matter here, because an upload is then kept on this computer.
    _uploadButton->setOnPressed(busy ? Action() : Action([self] {
      if (self) self->start([self]() { return self->upload(); });
    }));
    const bool linkReady = !busy && !_link->text().trimmed().isEmpty();
    // The text is copied at the press, so an edit made while the request runs does not change what
    // is added.
    _linkButton->setOnPressed(linkReady ? Action([self] {
      if (self) self->start([self, text = self->_link->text()]() { return self->addLink(text); });
    })
                                        : Action());
    // Unlike a link, a search needs the connection, so being offline empties this action as well.
    _searchButton->setOnPressed(busy || offline ? Action() : Action([self] {
      if (self) self->start([self, query = self->_query->text()]() { return self->search(query); });
    }));
    // Only the title is required. A title of blanks counts as missing, but the test does not alter
    // the text that is sent.
    const bool manualReady = !busy && !offline && !_manualTitle->text().trimmed().isEmpty();
    _manualButton->setOnPressed(manualReady ? Action([self] {
      if (!self) return;
      // Filled by position, so the order has to match the members of ManualPaperFields: title,
      // abstract, year, DOI, address.
      ManualPaperFields fields{self->_manualTitle->text(), self->_manualAbstract->text(),
                               self->_manualYear->text(), self->_manualDoi->text(), self->_manualUrl->text()};
      self->start([self, fields]() { return self->addManual(fields); });
    })
                                            : Action());
    _driveButton->setOnPressed(busy || offline ? Action() : Action([self] {
      if (self) self->start([self]() { return self->openDrive(); });
    }));
    // Being offline counts as busy for the hits: the rows stay readable, but their Add buttons
    // have nothing to run.
    refreshHits(busy || offline);
  }

  // Rebuilds the rows at every refresh, so a row may hold no state that has to last; whatever it
  // shows must come from the controller.
  void refreshHits(bool busy) {
    auto* layout = static_cast<QVBoxLayout*>(_hits->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
      // deleteLater and not delete: a refresh may come while the press of a row's own Add button
      // is still being handled, and that button must live until the handler returns.
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    const QPointer<AddPaperPanel> self(this);
    // Without the right to process, the quote is not even asked for, and the tooltip below speaks
    // of adding alone. With the right but no quote yet, the tooltip says that credits are used
    // without giving a number.
    const std::optional<qint64> quote = _controller->mayProcess() ? _controller->uploadQuote() : std::nullopt;
    int index = 0;
    for (const ExternalHit& hit : _controller->results()) {
      auto* row = new QWidget(_hits);
      // Numbered by position from 0, so the name belongs to the place in the list and not to the
      // paper.
      row->setObjectName(QStringLiteral("add-paper-hit-") + QString::number(index++));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 6, 0, 6);
      auto* texts = new QVBoxLayout;
      auto* title = new TextLabel(
          hit.title, [](const QuorvelType& t) { return t.sans(13, {.weight = 500}); }, row);
      title->setWrap(true);
      texts->addWidget(title);
      if (!hit.detail().isEmpty())
        texts->addWidget(new TextLabel(
            hit.detail(), [](const QuorvelType& t) { return t.meta(); }, row));
      line->addLayout(texts, 1);
      // The hit is copied into the action, because the controller's list can be replaced by a new
      // search while the row's request is running.
      auto* add = new DButton(QStringLiteral("Add"), busy ? Action() : Action([self, hit] {
                                if (self) self->start([self, hit]() { return self->addHit(hit); });
                              }),
                              row);
      add->setVariant(DButtonVariant::secondary);
      add->setAccessibleName(QStringLiteral("Add ") + hit.title);
      // Processing is asked for only with the right to spend; the tooltip
      // says what it costs before the press.
      if (_controller->mayProcess()) {
        add->setTooltip(quote ? QStringLiteral("Adds and processes the paper: about ") +
                                    QString::number(*quote) + QStringLiteral(" credits")
                              : QStringLiteral("Adds and processes the paper (uses credits)"));
      } else {
        add->setTooltip(QStringLiteral("Adds the paper; processing can be started later"));
      }
      line->addWidget(add, 0, Qt::AlignTop);
      layout->addWidget(row);
    }
  }

  // ---- The actions; each throws on failure ------------------------------------------

  QCoro::Task<bool> upload() {
    // Held in the coroutine's own frame. After the file picker has been open, the members may be
    // read only through this pointer, as the dialog can be gone by then.
    const QPointer<AddPaperPanel> self(this);
    DesktopPlatform* platform = _services ? _services->platform() : nullptr;
    if (!platform) throw std::logic_error("Paper import is unavailable.");
    const QStringList paths = co_await platform->pickPdfs();
    // A cancelled picker gives no paths. Answering false keeps the dialog open without an error,
    // so another tab can still be chosen.
    if (!self || paths.isEmpty()) co_return false;
    auto* imports = self->_services ? self->_services->lookup<ImportCoordinator>() : nullptr;
    if (!imports) throw std::logic_error("Paper import is unavailable.");
    ImportController::FileOptions options;
    options.projectId = self->_controller->projectId();
    options.folderId = self->_controller->folderId();
    const int queued = co_await imports->importFiles(paths, std::move(options));
    // One file accepted is enough to close the dialog; with 0 it stays open.
    co_return queued >= 1;
  }

  QCoro::Task<bool> addLink(QString text) {
    // The text is checked before the import service is looked up, so input that is no reference
    // gets a message about the input.
    const std::optional<QString> reference = importableReference(text);
    if (!reference) throw ApiException(QStringLiteral("Enter a DOI, arXiv ID or web link."));
    auto* imports = _services ? _services->lookup<ImportCoordinator>() : nullptr;
    if (!imports) throw std::logic_error("Paper import is unavailable.");
    // The coordinator's answer is handed on as it is, so it decides whether the dialog closes.
    co_return co_await imports->importReference(*reference, _controller->projectId(),
                                                _controller->folderId());
  }

  QCoro::Task<bool> search(QString query) {
    co_await _controller->search(query);
    co_return false;
  }

  // An add outlives the dialog: closed while the service works, it still
  // tells the user and refreshes the library, through the services and the
  // session that stay after the dialog (its controller goes with it).
  QCoro::Task<bool> addHit(ExternalHit hit) {
    // Both pointers are copied out of the panel before the first wait. The lines after it use
    // these locals and the returned paper, never a member, because the panel may have been deleted
    // while the request ran.
    const QPointer<DesktopServices> services(_services);
    const QPointer<ProjectSession> session(_session);
    const Paper added = co_await _controller->addHit(std::move(hit));
    co_await announceAdded(services, session, added);
    co_return true;
  }

  QCoro::Task<bool> addManual(ManualPaperFields fields) {
    const QPointer<DesktopServices> services(_services);
    const QPointer<ProjectSession> session(_session);
    const std::optional<Paper> added = co_await _controller->addManual(std::move(fields));
    // No paper came back although nothing was thrown: the dialog stays open with the typed fields,
    // and no message claims that something was added.
    if (!added) co_return false;
    co_await announceAdded(services, session, *added);
    co_return true;
  }

  // Static and given all it needs, so that it can run after the panel has gone. The message comes
  // first and does not wait for the library to be read again.
  static QCoro::Task<> announceAdded(QPointer<DesktopServices> services, QPointer<ProjectSession> session,
                                     Paper added) {
    if (services) services->showMessage(QStringLiteral("Added “") + added.title() + QStringLiteral("”"));
    co_await AddPaperController::refreshLibrary(session);
  }

  QCoro::Task<bool> openDrive() {
    if (!_services || !_session) co_return false;
    co_return co_await openGoogleDriveImport(*_services, *_session, _controller->folderId());
  }

  std::unique_ptr<AddPaperController> _controller;
  QPointer<DesktopServices> _services;
  QPointer<ProjectSession> _session;
  // Cleared by Qt when the route is deleted, which is why closeDialog() tests it before use.
  AddPaperOptions _options;
  QPointer<ModalRoute> _route;
  AddTab _tab = AddTab::upload;
  // Tells finishAction() that closing has begun, even though the panel still exists.
  bool _closed = false;
  QList<std::pair<AddTab, DButton*>> _tabButtons;
  QScrollArea* _scroll;
  QWidget* _banner;
  // The text now shown, kept only so that refresh() can tell whether the banner has to be rebuilt.
  QString _bannerText;
  QStackedWidget* _pages;
  QProgressBar* _progress;
  TextLabel* _error;
  DButton* _uploadButton = nullptr;
  DTextField* _link = nullptr;
  DButton* _linkButton = nullptr;
  DTextField* _query = nullptr;
  DButton* _searchButton = nullptr;
  QWidget* _hits = nullptr;
  DTextField* _manualTitle = nullptr;
  DTextField* _manualAbstract = nullptr;
  DTextField* _manualYear = nullptr;
  DTextField* _manualDoi = nullptr;
  DTextField* _manualUrl = nullptr;
  DButton* _manualButton = nullptr;
  DButton* _driveButton = nullptr;
};

}  // namespace

QCoro::Task<> showAddPaperDialog(QWidget* context, DesktopServices& services, ProjectSession* session,
                                 QString projectId, AddPaperOptions options) {
  // The requests go through the open project's session; without one there
  // is nothing to file into.
  if (!session || session->projectId() != projectId) co_return;
  // A DialogBuilder has to be copyable and a unique_ptr is not, so the controller sits in a shared
  // box. The builder moves it out, so the box can fill one panel only.
  auto made = std::make_shared<std::unique_ptr<AddPaperController>>(
      ProjectControllers(*session).addPaper(options.folderId));
  const QPointer<DesktopServices> locator(&services);
  const QPointer<ProjectSession> open(session);
  // A missing context falls back to 1280 by 800, for which the panel takes its full 720 pixels.
  const QSize window = context && context->window() ? context->window()->size() : QSize(1280, 800);
  DialogBuilder builder = [made, locator, open, options, window](ModalRoute& route) -> QWidget* {
    // The services may go before the dialog is built, and the box is empty on a second build. The
    // route is closed in both cases, and the empty widget is there because a builder has to return
    // one.
    if (!locator || !*made) {
      route.close();
      return new QWidget;
    }
    return new AddPaperPanel(std::move(*made), *locator, open, options, route, window);
  };
  co_await showDDialog<int>(context, std::move(builder), false);
}

QCoro::Task<bool> openGoogleDriveImport(DesktopServices& services, ProjectSession& session,
                                        std::optional<qint64> folderId) {
  // This controller lives for one expression, just to form the address for the project and folder.
  // The address is kept by value, so it stays valid after the controller has gone.
  const QUrl address = ProjectControllers(session).addPaper(folderId)->driveImportAddress();
  // The message about papers appearing is shown only when the browser did open; otherwise the
  // caller gets false and the dialog stays.
  if (!services.openOrOffer(address, QStringLiteral("Could not open your browser for Google Drive.")))
    co_return false;
  services.showMessage(QStringLiteral(
      "Google Drive import opened in your browser. Papers you import appear here as they finish."));
  co_return true;
}

}  // namespace quorvel
