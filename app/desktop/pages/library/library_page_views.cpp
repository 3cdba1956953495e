/*
 * Brings the parts of the library page in line with the current place and with what the library
 * controller, session and selection hold: the list, header, search field, body stack and selection
 * bar. State flows one way, from those objects into the widgets, while clicks go back through
 * callbacks that call the selection, the paper actions or the page. The reader names, empty state
 * and selection bar are compared with what was last shown, so a repeated rebuild leaves them alone
 * when nothing they compare has changed. Replaced widgets go through deleteLater, since a rebuild
 * may be running inside a signal of the very widget it replaces.
 */
#include "desktop/pages/library/library_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/chrome/presence_text.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/pages/library/library_empty_state.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/selection_bar.h"
#include "desktop/pages/notes/library_note_row.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_selection.h"
#include "features/notes/notes_controller.h"
#include "features/projects/project_permissions.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// The members other than this computer's user reading a paper in the reader
// now, by paper; a member without a name is "Someone".
QHash<qint64, QString> readersByPaper(const QList<PresenceMember>& others) {
  QHash<qint64, QString> readers;
  for (const PresenceMember& member : others) {
    // A member without a view compares as an empty string and is skipped.
    if (member.view().value_or(QString()) != u"reader") continue;
    bool ok = false;
    // A missing or non-numeric paper id leaves ok false, so it can't be recorded as paper 0.
    const qint64 id = PresenceMemberWire(member.raw()).paperId().value_or(QString()).toLongLong(&ok);
    // The first member found for a paper wins. If two members read paper 12, the row gets the name
    // of the one earlier in the list.
    if (ok && !readers.contains(id)) readers.insert(id, presenceName(member));
  }
  return readers;
}

}  // namespace

void LibraryPage::rebuildList(const LibraryPlace& place) {
  const LibraryController& library = *_library;
  // An open note takes the place of the open paper, so the list is never told of both at once.
  _list->setOpenPaperId(place.noteId ? std::nullopt : place.paperNumber());
  _list->setGuidePaperId(guidePaperId());
  // The third argument is true only when neither a shelf nor a smart folder is chosen.
  _model->setNotes(notesInView(_notes->notes(), library.folderId(),
                               !library.shelf() && !library.smartFolderId(), library.paperFiltering(),
                               library.query()));
  _list->setOpenNoteId(place.noteId);
  _list->setShowScores(library.showScores());
  _list->setShowAbstracts(library.showAbstracts());
  QHash<qint64, QString> readers = readersByPaper(_session->others());
  // The names reach the list through no setter here, so a change has to request the repaint
  // itself. Comparing first avoids a repaint on each rebuild.
  if (readers != _readers) {
    _readers = std::move(readers);
    _list->viewport()->update();
  }
}

void LibraryPage::rebuildHeader(const LibraryPlace& place) {
  PaperListHeaderState header;
  header.graph = place.graph;
  header.canAdd = may(QStringLiteral("library.add"));
  header.canWriteNotes = canWriteNotes();
  _header->setState(header);
}

void LibraryPage::rebuildSearch(const LibraryPlace& place) {
  const LibraryController& library = *_library;
  const QString hint =
      library.shelf() ? QStringLiteral("Filter these papers…") : QStringLiteral("Filter this folder…");
  // The list's own field is updated in graph view too, so its hint and text are already right when
  // the list comes back.
  _search->setHint(hint);
  // The field shows the text the list is filtered by: a query the session
  // kept from an earlier visit, one the route carried in, or one cleared by
  // the controller. Typing sets the query at once, so this never fights it.
  if (_search->text() != library.query()) _search->setText(library.query());
  if (!place.graph) {
    claimChrome(hint, _search);
    return;
  }
  // In graph view the chrome's search finds papers in the graph.
  graphController();
  syncGraphQuery();
  claimChrome(QStringLiteral("Find a paper in the graph…"), _graphSearch);
}

void LibraryPage::rebuildBody(const LibraryPlace& place) {
  // In graph view the list column shows the graph's display panel.
  if (place.graph) {
    showGraphPanel();
    return;
  }
  // Leaving graph view drops the panel for good. The pointer is cleared because the object lives
  // on until the event loop deletes it, and later calls must not reach it.
  if (_graphPanel) {
    _body->removeWidget(_graphPanel);
    _graphPanel->hide();
    _graphPanel->deleteLater();
    _graphPanel = nullptr;
  }
  // The list, or why it is empty.
  if (!_library->papers().isEmpty()) {
    _body->setCurrentWidget(_list);
    return;
  }
  // This must run before the switch below: it may replace _empty, and a stacked widget can only
  // show a page it already contains.
  rebuildEmptyState();
  _body->setCurrentWidget(_empty);
}

void LibraryPage::rebuildEmptyState() {
  const LibraryEmptyState empty = libraryEmptyState(*_library, may(QStringLiteral("library.add")));
  // The three texts identify the state, so a new state must differ in at least one of them for the
  // widget to be replaced. An unchanged one is reused, even after the list was shown in between.
  const QString key = empty.title + u'\n' + empty.message + u'\n' + empty.button;
  if (_empty && key == _emptyKey) return;
  if (_empty) {
    _body->removeWidget(_empty);
    _empty->deleteLater();
  }
  _emptyKey = key;
  QWidget* action = nullptr;
  if (!empty.button.isEmpty()) {
    auto* button = new DButton(empty.button, emptyAction(empty.action));
    button->setVariant(DButtonVariant::secondary);
    action = button;
  }
  _empty = new EmptyState(empty.title, empty.message, action, empty.icon);
  _empty->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_empty, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (_empty) showBackgroundMenu(_empty->mapToGlobal(at));
  });
  _body->addWidget(_empty);
}

// Builds a new bar whenever the selecting state, the count or the busy flag differs from the last
// build. Going from 3 picked papers to 4 replaces the bar; a second call with 4 returns early.
// Without a bar the early return is never taken, and the function ends after noting the new values
// unless a selection is active.
void LibraryPage::rebuildBar() {
  // The graph view shows the same papers without the selection bar.
  const bool selecting = _selection->active() && !_state->currentPlace().graph;
  const bool busy = _selection->selectingAll();
  if (selecting == _barSelecting && _selection->count() == _barCount && busy == _barBusy && _bar) return;
  _barSelecting = selecting;
  _barCount = _selection->count();
  _barBusy = busy;
  if (_bar) {
    // Hidden at once because deletion waits for the event loop, and the old bar would otherwise
    // show beside the new one.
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
  input.canEdit = projectCan(project, QStringLiteral("library.edit"));
  input.canDelete = projectCan(project, QStringLiteral("library.delete"));
  input.canExport = projectCan(project, QStringLiteral("export"));
  // Owners may compare even without the comment right. The project is tested first because the
  // session may have none.
  input.canCompare = projectCan(project, QStringLiteral("comment")) || (project && project->isOwner());
  const QList<qint64> ids = _selection->picked();
  SelectionBarHandlers h;
  // The choice between clearing and selecting everything rests on the counts copied into input
  // when the bar was built.
  h.selectAllOrClear = guardCallback(this, [this, input]() {
    if (selectionAllPicked(input)) {
      _selection->clear();
    } else {
      startDetached(_selection->selectEverything(*_library));
    }
  });
  h.move = guardCallback(this, [this, ids]() { startDetached(_actions->moveDialog(ids)); });
  h.tag = guardCallback(this, [this, ids](const QString& name) { startDetached(_actions->tag(ids, name)); });
  h.markRead =
      guardCallback(this, [this, ids]() { startDetached(_actions->setRead(ids, QStringLiteral("read"))); });
  h.markUnread =
      guardCallback(this, [this, ids]() { startDetached(_actions->setRead(ids, QStringLiteral("unread"))); });
  // Unlike its neighbours, this reads the selection when clicked, because the dialog takes whole
  // papers instead of ids.
  h.remove = guardCallback(
      this, [this]() { startDetached(_actions->deleteDialog(_selection->papers(_library->papers()))); });
  h.ask = guardCallback(this, [this, ids]() { _actions->ask(ids); });
  h.copyReferences = guardCallback(this, [this, ids]() { startDetached(_actions->copyReferences(ids)); });
  h.compare = guardCallback(this, [this, ids]() { _actions->compare(ids); });
  // Without the export right this handler stays unset, as do the two sending handlers below.
  if (input.canExport) {
    h.exportAnnotations = guardCallback(this, [this, ids]() { exportAnnotations(ids); });
  }
  h.cite = guardCallback(this, [this, ids]() { _actions->exportPapers(ids); });
  if (input.canExport) {
    // The flag picks the destination: true for Notion, false for Zotero.
    h.sendToNotion = guardCallback(this, [this, ids]() { sendPicked(ids, true); });
    h.sendToZotero = guardCallback(this, [this, ids]() { sendPicked(ids, false); });
  }
  h.done = guardCallback(this, [this]() { _selection->leave(); });
  _bar = new LibrarySelectionBar(input, h);
  _column->addWidget(_bar);
}

// Gives the empty state only while it is the page in front. It is null when the list or graph
// panel shows, even if an empty widget is still kept in the stack.
QWidget* LibraryPage::emptyState() const {
  return _body && _empty && _body->currentWidget() == _empty ? _empty : nullptr;
}

// An archived or deleted project refuses notes whatever rights the user holds, and so does having
// no session or project.
bool LibraryPage::canWriteNotes() const {
  if (!_session || !_session->project()) return false;
  const Project& project = *_session->project();
  return !project.isArchived() && !project.deletedAt() &&
         projectCan(_session->project(), QStringLiteral("comment"));
}

// Turns the action of an empty state into the callback for its button. The callbacks test their
// member when clicked, not when built, as the widget can stay up for a long time.
std::function<void()> LibraryPage::emptyAction(LibraryEmptyState::Action action) {
  switch (action) {
    case LibraryEmptyState::Action::none:
      return {};
    case LibraryEmptyState::Action::retry:
      return guardCallback(this, [this]() {
        if (_library) startDetached(_library->retry());
      });
    case LibraryEmptyState::Action::clearFilters:
      return guardCallback(this, [this]() {
        if (_session) clearFilters();
      });
    case LibraryEmptyState::Action::openBuilder:
      return guardCallback(this, [this]() {
        if (_session) openBuilder();
      });
    case LibraryEmptyState::Action::addPaper:
      // Disabled where no import coordinator was registered.
      if (_services.lookup<ImportCoordinator>() == nullptr) return {};
      return guardCallback(this, [this]() {
        if (_session) addPaper();
      });
  }
  // Reached only by a value outside the listed actions. The switch has no default, so a compiler
  // that checks enum switches can point out a newly added action.
  return {};
}

}  // namespace quorvel
