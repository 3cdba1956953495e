#include "desktop/pages/library/library_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/library/filter_builder_dialog.h"
#include "desktop/pages/library/library_citation.h"
#include "desktop/pages/library/library_filters_popover.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/library_paper_actions.h"
#include "desktop/pages/library/library_selection.h"
#include "desktop/pages/library/library_sort_popover.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/selection_bar.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_controller.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

bool mayDo(const std::optional<Project>& project, const QString& permission) {
  if (!project) return false;
  if (project->isArchived() && permission.startsWith(QLatin1String("library."))) return false;
  if (project->isOwner()) return true;
  const QList<QString> permissions = project->permissions();
  if (permissions.isEmpty()) return project->role() == u"admin" || project->role() == u"editor";
  return permissions.contains(permission);
}

}  // namespace

LibraryPage::LibraryPage(QuorvelApi& api, AppController& app, DesktopServices& services, QString projectId,
                         LibraryPlace place, QWidget* parent)
    : QWidget(parent),
      _api(api),
      _app(app),
      _services(services),
      _projectId(std::move(projectId)),
      _place(std::move(place)) {
  std::optional<Project> project;
  for (const Project& known : app.library().projects()) {
    if (known.id() == _projectId) project = known;
  }
  _session = std::make_unique<ProjectSession>(api, app, project, _projectId);
  _library = &_session->feature<LibraryController>(
      [&] { return std::make_unique<LibraryController>(api, app, *_session); });
  _library->cursorPaging = true;
  _library->autoSelect = false;
  _selection = std::make_unique<LibrarySelection>();
  const QPointer<LibraryPage> self(this);
  const QPointer<DesktopServices> locator(&services);
  LibraryPaperActionsDeps deps{*_library,
                               *_selection,
                               *_session,
                               api,
                               services.toasts(),
                               [self]() -> QWidget* { return self.data(); },
                               [locator](const DesktopRoute& route) {
                                 if (locator) locator->navigator().go(route);
                               },
                               [locator](const QString& text) {
                                 if (locator) locator->copyText(text);
                               },
                               [self](const LibraryPaperActionsDeps::CiteRequest& request) {
                                 if (self) self->openCiteExport(request);
                               }};
  _actions = std::make_unique<LibraryPaperActions>(std::move(deps));
  _source = std::make_unique<LibraryPaperSource>(*_library);
  _model = std::make_unique<PaperListModel>(*_source, *_selection);

  // ---- Layout: the host wraps the sheet of panes.
  auto* sheet = new QWidget;
  _panes = new QHBoxLayout(sheet);
  _panes->setContentsMargins(0, 0, 0, 0);
  _panes->setSpacing(0);
  auto* column = new QWidget(sheet);
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _panes->addWidget(column, 1);

  // The list controls are a plain row under the project chrome, which
  // shows the page's search in its mode bar.
  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 8, 16, 8);
  headerRow->setSpacing(8);
  _selectToggle = new DIconButton(
      icons::squareCheck, QStringLiteral("Select papers"),
      [self] {
        if (self) self->_selection->toggleMode();
      },
      header);
  headerRow->addWidget(_selectToggle);
  auto* filters = new LibraryFiltersButton(
      *_library,
      [self](std::optional<LibraryDateFilter> filter) {
        if (self) self->_library->setDateFilter(filter);
      },
      [self] {
        if (self) self->openBuilder();
      },
      header);
  headerRow->addWidget(filters);
  headerRow->addWidget(new LibrarySortButton(*_library, header));
  _search = new DSearchField(
      QStringLiteral("Filter this folder…"),
      [self](const QString& text) {
        if (self) self->_library->setQuery(text);
      },
      header);
  _search->setAccessibleName(QStringLiteral("Filter papers"));
  _search->hide();
  headerRow->addStretch(1);
  _column->addWidget(header);

  _body = new QStackedWidget(column);
  _list = new PaperListView(*_model, _body);
  _body->addWidget(_list);
  _column->addWidget(_body, 1);

  _host = new LibraryMenuHost(sheet, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_host);

  PaperListHandlers handlers;
  handlers.open = [self](const Paper& paper) {
    if (self) self->openPaper(paper.id());
  };
  handlers.pick = [self](const Paper& paper, bool shift) {
    if (!self) return;
    if (shift) {
      QList<qint64> order;
      for (const Paper& p : self->_library->papers()) order.append(p.id());
      self->_selection->pickRange(order, paper.id(), self->_library->papers());
    } else {
      self->_selection->toggle(paper.id(), paper);
    }
  };
  handlers.toggleStar = [self](const Paper& paper) {
    if (self) auto run = self->_actions->toggleStar(paper);
  };
  handlers.toggleRead = [self](const Paper& paper) {
    if (self) auto run = self->_actions->toggleRead(paper);
  };
  // Keeping papers offline belongs to the offline scopes of the folder rail
  // and detail pane; the row's button shows once the controller offers it.
  handlers.process = [self](const Paper& paper) {
    if (self) auto run = self->_actions->process(paper, 0);
  };
  handlers.paperMenu = [self](const Paper& paper, QPoint global) {
    if (self) self->showPaperMenu(paper, global);
  };
  handlers.backgroundMenu = [self](QPoint global) {
    if (self) self->showBackgroundMenu(global);
  };
  handlers.dragIds = [self](const Paper& paper) -> QList<qint64> {
    if (!self) return {};
    const LibraryController& library = *self->_library;
    if (!mayDo(self->_session->project(), QStringLiteral("library.edit")) || library.shelf() ||
        library.smartFolderId()) {
      return {};
    }
    if (self->_selection->active() && self->_selection->contains(paper.id()))
      return self->_selection->picked();
    return {paper.id()};
  };
  _list->setHandlers(handlers);

  // ---- Shortcuts of the list: a focused text field keeps CTRL A for itself.
  auto* selectAll = new QShortcut(QKeySequence::SelectAll, this);
  selectAll->setContext(Qt::WidgetWithChildrenShortcut);
  connect(selectAll, &QShortcut::activated, this, [self] {
    if (!self) return;
    if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      line->selectAll();
      return;
    }
    auto run = self->_selection->selectEverything(*self->_library);
  });
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, [self] {
    if (self && self->_search->lineEdit()) self->_search->lineEdit()->setFocus(Qt::ShortcutFocusReason);
  });
  auto* mode = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  mode->setContext(Qt::WidgetWithChildrenShortcut);
  connect(mode, &QShortcut::activated, this, [self] {
    if (self) self->_selection->toggleMode();
  });

  connect(_library, &ChangeNotifier::changed, this, &LibraryPage::rebuild);
  connect(_selection.get(), &ChangeNotifier::changed, this, &LibraryPage::rebuild);

  // The place chooses the scope before the first load.
  if (const auto folder = _place.folderId) _library->selectFolder(*folder);
  if (_place.selecting) _selection->enter();
  _session->open();
  auto load = [](QPointer<LibraryController> library) -> QCoro::Task<> {
    if (!library) co_return;
    co_await library->restoreView();
    if (!library) co_return;
    co_await library->load();
  }(QPointer<LibraryController>(_library));
  rebuild();
}

void LibraryPage::claimSearch(const QString& placeholder) {
  // The chrome's search pill shows the page's own field.
  ChromeClaim claim;
  ChromeSearch search;
  search.placeholder = placeholder;
  // The field itself already tells the library of every edit.
  search.field = _search->lineEdit();
  claim.search = search;
  _services.workspaceChrome().claim(this, std::move(claim));
}

LibraryPage::~LibraryPage() {
  _services.workspaceChrome().release(this);
  _actions->dispose();
  // The views go first: they hold the model, the selection and the actions,
  // which are members and would otherwise go before the child widgets.
  delete _host;
  _host = nullptr;
  _session->dispose();
}

void LibraryPage::setRail(QWidget* rail) { _panes->insertWidget(0, rail); }
void LibraryPage::setDetail(QWidget* detail) { _panes->addWidget(detail); }

void LibraryPage::openPaper(qint64 id) {
  _openPaperId = id;
  _list->setOpenPaperId(id);
  auto select = _library->selectPaper(id);
}

void LibraryPage::rebuild() {
  const LibraryController& library = *_library;
  _list->setShowScores(library.showScores());
  _list->setShowAbstracts(library.showAbstracts());
  _selectToggle->setTooltip(_selection->active() ? QStringLiteral("Leave selection mode")
                                                 : QStringLiteral("Select papers"));
  _selectToggle->setBackground(_selection->active() ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  const QString hint =
      library.shelf() ? QStringLiteral("Filter these papers…") : QStringLiteral("Filter this folder…");
  _search->setHint(hint);
  claimSearch(hint);
  // Body: the list, or why it is empty.
  QWidget* wanted = _list;
  QString title, message;
  if (library.papers().isEmpty()) {
    if (library.error()) {
      title = QStringLiteral("The library didn’t load");
      message = *library.error();
    } else if (library.loading()) {
      title = QStringLiteral("Loading papers…");
    } else if (library.query().trimmed().size() > 0 || library.paperFiltering()) {
      title = QStringLiteral("No papers match");
      message = QStringLiteral("Loosen the filter or clear the selected tags to see this folder again.");
    } else {
      title = QStringLiteral("Nothing here yet");
      message = _library->online()
                    ? QStringLiteral("Add a paper or a note to this folder, or pick another one on the left.")
                    : QStringLiteral("Nothing in this folder is kept on this computer.");
    }
    if (_empty) {
      _body->removeWidget(_empty);
      _empty->deleteLater();
    }
    QWidget* action = nullptr;
    if (library.error()) {
      const QPointer<LibraryController> guarded(_library);
      action = new DButton(QStringLiteral("Retry"), [guarded] {
        if (guarded) auto run = guarded->retry();
      });
    }
    _empty = new EmptyState(title, message, action, icons::bookOpen);
    _body->addWidget(_empty);
    wanted = _empty;
  }
  _body->setCurrentWidget(wanted);
  rebuildBar();
}

void LibraryPage::rebuildBar() {
  const bool selecting = _selection->active();
  const bool busy = _selection->selectingAll();
  if (selecting == _barSelecting && _selection->count() == _barCount && busy == _barBusy && _bar) return;
  _barSelecting = selecting;
  _barCount = _selection->count();
  _barBusy = busy;
  if (_bar) {
    _bar->hide();
    _bar->deleteLater();
    _bar = nullptr;
  }
  if (!selecting) return;
  const std::optional<Project>& project = _session->project();
  SelectionBarInput input;
  input.picked = _selection->count();
  input.total = _library->total();
  input.selectingAll = busy;
  input.styleShort = libraryCitationStyleShort(project);
  input.tags = _library->counts().tags;
  input.canEdit = mayDo(project, QStringLiteral("library.edit"));
  input.canDelete = mayDo(project, QStringLiteral("library.delete"));
  input.canExport = mayDo(project, QStringLiteral("export"));
  input.canCompare = mayDo(project, QStringLiteral("comment")) || (project && project->isOwner());
  const QList<qint64> ids = _selection->picked();
  const QPointer<LibraryPage> self(this);
  SelectionBarHandlers h;
  h.selectAllOrClear = [self, input] {
    if (!self) return;
    if (selectionAllPicked(input)) {
      self->_selection->clear();
    } else {
      auto run = self->_selection->selectEverything(*self->_library);
    }
  };
  h.move = [self, ids] {
    if (self) auto run = self->_actions->moveDialog(ids);
  };
  h.tag = [self, ids](const QString& name) {
    if (self) auto run = self->_actions->tag(ids, name);
  };
  h.markRead = [self, ids] {
    if (self) auto run = self->_actions->setRead(ids, QStringLiteral("read"));
  };
  h.markUnread = [self, ids] {
    if (self) auto run = self->_actions->setRead(ids, QStringLiteral("unread"));
  };
  h.remove = [self] {
    if (self) auto run = self->_actions->deleteDialog(self->_selection->papers(self->_library->papers()));
  };
  h.ask = [self, ids] {
    if (self) self->_actions->ask(ids);
  };
  h.copyReferences = [self, ids] {
    if (self) auto run = self->_actions->copyReferences(ids);
  };
  h.compare = [self, ids] {
    if (self) self->_actions->compare(ids);
  };
  h.cite = [self, ids] {
    if (self) self->_actions->exportPapers(ids);
  };
  h.done = [self] {
    if (self) self->_selection->leave();
  };
  _bar = new LibrarySelectionBar(input, h);
  _column->addWidget(_bar);
}

void LibraryPage::showPaperMenu(const Paper& paper, QPoint global) {
  QList<Paper> papers{paper};
  if (_selection->active() && _selection->contains(paper.id())) {
    const QList<Paper> picked = _selection->papers(_library->papers());
    if (picked.size() >= 2) papers = picked;
  }
  QList<qint64> ids;
  for (const Paper& p : papers) ids.append(p.id());
  const std::optional<Project>& project = _session->project();
  PaperMenuInput input;
  input.paper = paper;
  input.papers = papers;
  input.canEdit = mayDo(project, QStringLiteral("library.edit"));
  input.canDelete = mayDo(project, QStringLiteral("library.delete"));
  input.canExport = mayDo(project, QStringLiteral("export"));
  input.styleShort = libraryCitationStyleShort(project);
  const QPointer<LibraryPage> self(this);
  const bool single = papers.size() == 1;
  PaperMenuActions a;
  a.open = [self, paper](std::optional<QString>) {
    if (self) self->openPaper(paper.id());
  };
  a.read = [self, paper] {
    if (self) self->_services.navigator().go(ReaderRoute{self->_projectId, paper.id(), {}, {}, {}});
  };
  a.ask = [self, ids] {
    if (self) self->_actions->ask(ids);
  };
  a.cite = [self, ids, single, paper] {
    if (self) self->_actions->cite(ids, single ? std::optional<QString>(paper.title()) : std::nullopt);
  };
  a.copyReferences = [self, ids] {
    if (self) auto run = self->_actions->copyReferences(ids);
  };
  a.setRead = [self, ids](const QString& state) {
    if (self) auto run = self->_actions->setRead(ids, state);
  };
  a.move = [self, ids] {
    if (self) auto run = self->_actions->moveDialog(ids);
  };
  a.tag = [self, ids] {
    if (self) auto run = self->_actions->tagDialog(ids);
  };
  a.star = [self, paper] {
    if (self) auto run = self->_actions->toggleStar(paper);
  };
  a.archive = [self, ids](bool archived) {
    if (self) auto run = self->_actions->setArchived(ids, archived);
  };
  a.remove = [self, papers] {
    if (self) auto run = self->_actions->deleteDialog(papers);
  };
  a.restore = [self, ids] {
    if (self) auto run = self->_actions->restore(ids);
  };
  a.findSimilar = [self, paper] {
    if (self) self->_actions->findSimilar(paper.id());
  };
  const QString title =
      single ? paper.title() : QString::number(papers.size()) + QStringLiteral(" papers selected");
  _host->show(global, title, paperMenuItems(input, a), 260);
}

void LibraryPage::showBackgroundMenu(QPoint global) {
  const std::optional<Project>& project = _session->project();
  const QPointer<LibraryPage> self(this);
  BackgroundMenuActions a;
  a.selectAll = [self] {
    if (self) auto run = self->_selection->selectEverything(*self->_library);
  };
  a.toggleSelection = [self] {
    if (self) self->_selection->toggleMode();
  };
  a.exportList = [self] {
    if (self) self->exportList();
  };
  QString place = QStringLiteral("All papers");
  if (const auto id = _library->folderId()) {
    const FolderNode* folder = _library->folder(*id);
    place = folder ? folder->name() : QStringLiteral("Folder");
  }
  _host->show(global, place,
              listBackgroundMenuItems(mayDo(project, QStringLiteral("library.add")), false,
                                      _selection->active(), _library->online(), *_library, a),
              270);
}

void LibraryPage::openCiteExport(const LibraryPaperActionsDeps::CiteRequest& cite) {
  // What the request leaves out comes from the page: the selection, the
  // folder shown and the paper open.
  CiteExportRequest request;
  request.selection =
      cite.kind == LibraryPaperActionsDeps::CiteRequest::selection ? cite.ids : _selection->picked();
  if (cite.kind == LibraryPaperActionsDeps::CiteRequest::folder) {
    request.folderId = cite.folderId;
    request.folderName = cite.folderName;
  } else if (const auto folder = _library->folderId();
             folder && !_library->shelf() && !_library->smartFolderId()) {
    request.folderId = folder;
    if (const FolderNode* node = _library->folder(*folder)) request.folderName = node->name();
  }
  if (cite.kind == LibraryPaperActionsDeps::CiteRequest::paper && !cite.ids.isEmpty()) {
    request.paperId = cite.ids.first();
    request.paperTitle = cite.paperTitle;
  } else if (const auto open = _openPaperId) {
    request.paperId = open;
    for (const Paper& paper : _library->papers()) {
      if (paper.id() == *open) request.paperTitle = paper.title();
    }
  }
  request.includeSubfolders = _library->showChildPapers();
  switch (cite.kind) {
    case LibraryPaperActionsDeps::CiteRequest::selection:
      request.scope = CiteExportScope::selection;
      break;
    case LibraryPaperActionsDeps::CiteRequest::folder:
      request.scope = CiteExportScope::folder;
      break;
    case LibraryPaperActionsDeps::CiteRequest::paper:
      request.scope = CiteExportScope::paper;
      break;
    case LibraryPaperActionsDeps::CiteRequest::project:
      request.scope = CiteExportScope::project;
      break;
  }
  const QPointer<DesktopServices> locator(&_services);
  CiteExportHost host;
  host.saveFile = [locator](QString name, QByteArray bytes,
                            QStringList extensions) -> QCoro::Task<std::optional<QString>> {
    if (!locator) co_return std::nullopt;
    std::optional<QString> path = co_await locator->saveFile(name, bytes, extensions);
    co_return path;
  };
  host.copyText = [locator](const QString& text) {
    if (locator) locator->copyText(text);
  };
  auto run = showCiteExportDialog(this, _api, _api.client.clock(), _services.toasts(), _projectId,
                                  _session->project(), request, host);
}

void LibraryPage::openBuilder() {
  const SmartFolder* smart = _library->currentSmartFolder();
  std::optional<Json> tree = smart ? std::optional<Json>(smart->filter) : _library->advancedFilter();
  auto run = [](QPointer<LibraryPage> page, bool clearAllowed, std::optional<Json> start) -> QCoro::Task<> {
    if (!page) co_return;
    auto dialog = showFilterBuilderDialog(page, clearAllowed, std::move(start));
    const auto result = co_await std::move(dialog);
    if (!page || !result) co_return;
    page->_library->setAdvancedFilter(result->filter);
  }(QPointer<LibraryPage>(this), smart == nullptr, tree);
}

void LibraryPage::exportList() {
  const LibraryController& library = *_library;
  if (library.folderId() && !library.shelf() && !library.smartFolderId() && !library.paperFiltering() &&
      library.query().isEmpty()) {
    const FolderNode* folder = library.folder(*library.folderId());
    _actions->exportFolder(*library.folderId(), folder ? folder->name() : QStringLiteral("Folder"));
    return;
  }
  if (!library.folderId() && !library.shelf() && !library.smartFolderId() &&
      library.query().trimmed().isEmpty() && !library.paperFiltering()) {
    _actions->exportProject();
    return;
  }
  const QPointer<LibraryPage> self(this);
  auto run = [](QPointer<LibraryPage> page) -> QCoro::Task<> {
    if (!page) co_return;
    const std::optional<QList<qint64>> ids = co_await page->_library->loadAllPaperIds();
    if (!page || !ids || ids->isEmpty()) co_return;
    page->_actions->exportPapers(*ids);
  }(self);
}

}  // namespace quorvel
