/*
 * Turns a snapshot of the project's state into the File, Edit, Cite and View menus.
 * ProjectMenuContext::of takes what the route and the page's claim can tell, other fields of the
 * context are set elsewhere, and appChromeMenus hands the result to a MenuBuilder that makes the
 * four menus in one pass. Rights, mode and connection are read while building, so a change in them
 * shows only after the menus are built again. Choosing an entry either navigates through the go
 * handler, sends a ProjectMenuCommand through the run handler, or calls a handler given for that
 * entry. The actions hold copies of what they need, because the builder is gone by the time a user
 * picks something.
 */
#include "desktop/chrome/project_menus.h"

#include "design/quorvel_theme.h"
#include "desktop/state/workspace_chrome.h"
#include "features/projects/project_permissions.h"
#include "models/library_place.h"
#include "models/paper_citation.h"

namespace quorvel {

namespace {

// The action may be empty; entry neither checks it nor disables the item, so callers pass
// `enabled` to match. The caption lands in `trailing`, which carries shortcuts in some menus and a
// style's short name in Cite.
DMenuItem entry(const QString& label, std::function<void()> action, bool enabled = true,
                const QString& caption = {}) {
  DMenuItem item;
  item.label = label;
  item.onSelected = std::move(action);
  item.enabled = enabled;
  item.trailing = caption;
  return item;
}

// `item` and `place` are separate slots of the route and are not interchangeable: a new thread
// passes "new" as the item, while new writing passes "new" as the place.
WorkspaceRoute modeRoute(const QString& projectId, WorkspaceMode mode,
                         std::optional<QString> item = std::nullopt,
                         std::optional<QString> place = std::nullopt) {
  WorkspaceRoute route;
  route.projectId = projectId;
  route.mode = mode;
  route.item = std::move(item);
  route.place = std::move(place);
  return route;
}

// Lives only for the duration of appChromeMenus. Its methods are const and each menu is built
// independently, so their order matters only for the list that is returned.
class MenuBuilder {
 public:
  MenuBuilder(const ProjectMenuContext& context, const ProjectMenuHandlers& handlers)
      : _c(context), _h(handlers), _projectId(context.route.projectId) {}

  // A project that is not loaded is passed on as an empty optional, so projectCan also decides
  // that case.
  [[nodiscard]] bool can(const char* action) const {
    return projectCan(_c.project, QString::fromLatin1(action));
  }
  [[nodiscard]] bool library() const { return _c.route.mode == WorkspaceMode::library; }

  // Copies the handler and the route into the action, since capturing `this` would dangle once the
  // builder is destroyed. A missing handler is noticed only on selection: the entry looks enabled
  // and does nothing.
  std::function<void()> go(DesktopRoute route) const {
    return [go = _h.go, route = std::move(route)] {
      if (go) go(route);
    };
  }
  std::function<void()> run(ProjectMenuCommand command) const {
    return [run = _h.run, command = std::move(command)] {
      if (run) run(command);
    };
  }
  // Starts every command with both the open folder and the open paper. Callers whose scope is
  // narrower or wider must reset the id that does not apply, or the command names a folder or
  // paper its text does not mention.
  ProjectMenuCommand command(ProjectMenuRequest request, QString text = {}) const {
    ProjectMenuCommand made;
    made.request = request;
    made.folderId = _c.openFolder;
    made.paperId = _c.openPaper;
    made.text = std::move(text);
    return made;
  }
  // An entry that needs the service: disabled offline; `marked` ones say so.
  DMenuItem online(const QString& label, ProjectMenuCommand command, bool marked) const {
    // The action is bound even while offline; the enabled flag alone marks the entry as
    // unavailable. With `marked` false the label stays the same in both states, so the entry is
    // only greyed.
    return entry(marked ? onlineOnlyLabel(label, _c.online) : label, run(std::move(command)), _c.online);
  }

  [[nodiscard]] QString addPaperFolderName() const {
    if (!_c.openFolder) return QStringLiteral("All papers");
    // The coordinator's folder name is used only if it belongs to the open folder. With folder 4
    // open and the coordinator on folder 9, its name would be the wrong one, so the generic text
    // below is returned.
    if (_c.importCoordinator && _c.importFolderId == _c.openFolder) return _c.importFolderName;
    return QStringLiteral("the open folder");
  }

  ChromeMenu file() const {
    ChromeMenu menu{QStringLiteral("file"), QStringLiteral("File"), {}, {}};
    auto& items = menu.items;
    const bool add = can("library.add");
    // Entries that need both rights test this value, so "library.edit" without "library.add"
    // brings none of them.
    const bool addAndEdit = add && can("library.edit");
    // Offline the dialog keeps uploads and links for the next sync.
    if (add)
      items << entry(QStringLiteral("Add paper…"),
                     run(command(ProjectMenuRequest::addPaper, addPaperFolderName())));
    // Offered only inside the library, where the command carries the open folder. In other modes
    // the section below offers the whole-library import instead.
    if (library() && addAndEdit)
      items << online(QStringLiteral("Import BibTeX or RIS…"),
                      command(ProjectMenuRequest::importBibliography), true);
    if (can("writing.create"))
      items << entry(QStringLiteral("New writing…"),
                     go(modeRoute(_projectId, WorkspaceMode::writing, std::nullopt, QStringLiteral("new"))));
    // Without a project this is false, and the "comment" right alone decides whether a note can be
    // added.
    const bool archived = _c.project && _c.project->isArchived();
    // A page that supplies its own way to start a note takes precedence; otherwise the entry
    // navigates to the note route "new".
    std::function<void()> newNote = _c.onNewNote ? _c.onNewNote : go(WorkspaceRoute::note(_projectId, "new"));
    items << entry(QStringLiteral("New note…"), newNote, can("comment") && !archived,
                   shortcutLabel("N", true));
    items << entry(QStringLiteral("New thread…"),
                   go(modeRoute(_projectId, WorkspaceMode::ask, QStringLiteral("new"))));
    // This rule and the imports after it hang on `add`, so a user without that right does not see
    // an empty section.
    if (add) {
      items << DMenuItem::rule();
      items << online(QStringLiteral("Import from Google Drive…"),
                      command(ProjectMenuRequest::importGoogleDrive), true);
      if (_c.dropboxAvailable)
        items << online(QStringLiteral("Import from Dropbox…"), command(ProjectMenuRequest::importDropbox),
                        true);
      if (addAndEdit) {
        ProjectMenuCommand zotero = command(ProjectMenuRequest::importZotero);
        // The right to spend is recorded in the command and does not hide the entry, so whoever
        // handles the command learns of it there.
        zotero.maySpend = can("credits.spend");
        items << online(QStringLiteral("Import from Zotero…"), zotero, true);
      }
      if (!library() && addAndEdit) {
        ProjectMenuCommand whole = command(ProjectMenuRequest::importLibrary);
        // A whole-library import has no target folder, so the id filled in by command() is
        // removed.
        whole.folderId.reset();
        items << online(QStringLiteral("Import library…"), whole, true);
      }
    }
    if (can("export")) {
      items << DMenuItem::rule();
      ProjectMenuCommand bibliography = command(ProjectMenuRequest::exportBibliography);
      // An open folder narrows the export only while the library is showing; in other modes the
      // folder is dropped.
      if (!library()) bibliography.folderId.reset();
      items << online(QStringLiteral("Export bibliography…"), bibliography, false);
      if (library() && (_c.openPaper || _c.openFolder)) {
        ProjectMenuCommand notion = command(ProjectMenuRequest::sendToNotion);
        // An open paper wins over an open folder. With paper 42 and folder 7 open, the text is
        // "Current paper", paperId stays 42 and folderId is cleared; with folder 7 alone, folderId
        // stays 7.
        notion.text = _c.openPaper ? QStringLiteral("Current paper")
                                   : QStringLiteral("Current folder and its subfolders");
        if (_c.openPaper) notion.folderId.reset();
        // Built with entry() and not online(), so it stays enabled offline and the run handler
        // receives the command in either state.
        items << entry(QStringLiteral("Send to Notion…"), run(notion));
      }
      ProjectMenuCommand zotero = command(ProjectMenuRequest::sendToZotero);
      // The scope goes from narrow to wide: paper, then folder, then project. Each branch sets the
      // text and the ids together, because the text is the title shown for the scope the ids
      // define. Outside the library the scope is the whole project, even when the context holds an
      // open paper.
      if (library() && _c.openPaper) {
        zotero.text = QStringLiteral("Current paper");
        zotero.folderId.reset();
      } else if (library() && _c.openFolder) {
        zotero.text = QStringLiteral("Current folder and its subfolders");
        zotero.paperId.reset();
      } else {
        zotero.text = QStringLiteral("Whole project");
        zotero.paperId.reset();
        zotero.folderId.reset();
      }
      items << online(QStringLiteral("Send to Zotero…"), zotero, false);
    }
    items << DMenuItem::rule(QStringLiteral("Export notes"));
    // For notes the command's text is the format key, not something to display, so these three
    // strings have to match what the run handler expects.
    items << online(QStringLiteral("Notes as Markdown (.md)"),
                    command(ProjectMenuRequest::exportNotes, "markdown"), false);
    items << online(QStringLiteral("Notes as Word document (.docx)"),
                    command(ProjectMenuRequest::exportNotes, "docx"), false);
    items << online(QStringLiteral("Notes as Obsidian vault (.zip)"),
                    command(ProjectMenuRequest::exportNotes, "obsidian"), false);
    items << DMenuItem::rule();
    items << entry(QStringLiteral("Project settings…"), go(modeRoute(_projectId, WorkspaceMode::settings)));
    items << entry(QStringLiteral("Account settings…"), go(AccountRoute{AccountTab::settings, std::nullopt}));
    return menu;
  }

  ChromeMenu edit() const {
    ChromeMenu menu{QStringLiteral("edit"), QStringLiteral("Edit"), {}, {}};
    auto& items = menu.items;
    // Both conditions count: the chrome must show a search and a handler must exist, so an enabled
    // entry has something to call.
    items << entry(QStringLiteral("Find in this view"), _h.findInView, _c.showsSearch && bool(_h.findInView),
                   shortcutLabel("K"));
    items << entry(QStringLiteral("Find papers not in this library"), _h.findNotInLibrary, true,
                   shortcutLabel("D", true));
    // Surrounding blanks are cut from the page's search text, so "  optics " is sent as "optics".
    // With no claimed search the text is empty and the entry still works.
    items << entry(QStringLiteral("Find across full text"),
                   run(command(ProjectMenuRequest::findAcrossFullText,
                               _c.claimedSearchText.value_or(QString()).trimmed())));
    // The page's function is called here, during the build, so its entries reflect the page at
    // this moment and not at the moment the menu opens.
    if (library() && _c.editExtras) {
      items << DMenuItem::rule();
      items << _c.editExtras();
    }
    items << DMenuItem::rule();
    items << entry(QStringLiteral("People and permissions"),
                   go(modeRoute(_projectId, WorkspaceMode::people)));
    return menu;
  }

  ChromeMenu cite() const {
    ChromeMenu menu{QStringLiteral("cite"), QStringLiteral("Cite"), {}, _h.onCiteOpen};
    auto& items = menu.items;
    items << entry(QStringLiteral("Cite in the draft"),
                   go(modeRoute(_projectId, WorkspaceMode::writing, std::nullopt, QStringLiteral("cite"))));
    items << DMenuItem::rule(QStringLiteral("Citation style"));
    for (const CitationStyle& style : citationStyles()) {
      const bool current = _c.citationStyle == style.id;
      // Starts without an action; one is added below for styles other than the current one, so
      // picking the checked style saves nothing.
      DMenuItem item = entry(style.name, {}, _c.citationStyleMayChange, style.shortName);
      item.checked = current;
      if (!current) {
        // The id is copied because `style` is a reference that ends with the loop iteration.
        item.onSelected = [save = _h.saveStyle, id = style.id] {
          if (save) save(id);
        };
      }
      items << item;
    }
    return menu;
  }

  ChromeMenu view() const {
    ChromeMenu menu{QStringLiteral("view"), QStringLiteral("View"), {}, {}};
    auto& items = menu.items;
    // The rule is added along with the extras, so the menu does not begin with a divider when the
    // page has none.
    if (library() && _c.viewExtras) {
      items << _c.viewExtras();
      items << DMenuItem::rule();
    }
    const WorkspaceRoute libraryRoute = WorkspaceRoute::library(_projectId);
    items << entry(QStringLiteral("Library"), go(libraryRoute));
    items << entry(QStringLiteral("Folders and papers"), go(libraryRoute));
    items << entry(QStringLiteral("Overview"), go(WorkspaceRoute::overview(_projectId)));
    items << entry(QStringLiteral("Discover relevant papers"),
                   go(modeRoute(_projectId, WorkspaceMode::discover)));
    items << entry(QStringLiteral("Library as graph"), go(WorkspaceRoute::graph(_projectId)));
    if (library())
      items << entry(QStringLiteral("Fold folders and papers"), _h.foldFolders, true, shortcutLabel("\\"));
    items << entry(QStringLiteral("Writing mode"), go(modeRoute(_projectId, WorkspaceMode::writing)));
    items << entry(QStringLiteral("Threads"), go(modeRoute(_projectId, WorkspaceMode::ask)));
    items << DMenuItem::rule();
    std::function<void()> reader;
    // The paper id is dereferenced only when there is one. Otherwise `reader` stays empty, and the
    // entry below is disabled by the same condition.
    if (_c.openPaper) reader = go(ReaderRoute{_projectId, *_c.openPaper, {}, {}, {}});
    items << entry(QStringLiteral("Reader and annotations"), reader, _c.openPaper.has_value());
    items << entry(QStringLiteral("Project home"), go(ProjectsRoute{}));
    return menu;
  }

 private:
  // References, not copies: the context and handlers passed in must outlive the builder. The
  // actions it hands out do not depend on them.
  const ProjectMenuContext& _c;
  const ProjectMenuHandlers& _h;
  QString _projectId;
};

}  // namespace

// Fills in the route, the open paper and folder, the page's hooks and the search text. Connection,
// project, Dropbox, import, citation style and showsSearch keep their defaults, so the caller has
// to set them before building menus.
ProjectMenuContext ProjectMenuContext::of(const WorkspaceRoute& route, const ChromeClaim& claim) {
  ProjectMenuContext context;
  context.route = route;
  context.openPaper = claim.openPaperId;
  if (route.mode == WorkspaceMode::library) {
    const LibraryPlace place = LibraryPlace::parse(route.place);
    // The claim's paper has priority, and the place is consulted only without one. The place holds
    // the id as text: "17" becomes 17, while text that is not a number leaves no paper open.
    if (!context.openPaper && place.paperId) {
      bool ok = false;
      const qint64 id = place.paperId->toLongLong(&ok);
      if (ok) context.openPaper = id;
    }
    context.openFolder = place.folderId;
  }
  context.onNewNote = claim.onNewNote;
  if (claim.menuExtras) {
    context.editExtras = claim.menuExtras->editItems;
    context.viewExtras = claim.menuExtras->viewItems;
  }
  // Copies the text as it is now; typing after this point does not reach the context.
  if (claim.search && claim.search->field) context.claimedSearchText = claim.search->field->text();
  return context;
}

bool citationStyleMayChange(bool online, const std::optional<QString>& current,
                            const std::optional<bool>& settingsCanEdit,
                            const std::optional<Project>& project) {
  if (!online || !current) return false;
  // The settings' verdict is final in both directions: false refuses even an admin, and true
  // admits an editor who lacks "project.edit". The role is looked at only when there is no
  // verdict.
  if (settingsCanEdit) return *settingsCanEdit;
  if (!project) return false;
  return project->role() == u"owner" || project->role() == u"admin" || project->can("project.edit");
}

// The order of the returned list is part of the contract, since callers may pick a menu by
// position.
QList<ChromeMenu> appChromeMenus(const ProjectMenuContext& context, const ProjectMenuHandlers& handlers) {
  const MenuBuilder builder(context, handlers);
  return {builder.file(), builder.edit(), builder.cite(), builder.view()};
}

QString onlineOnlyLabel(const QString& label, bool online) {
  return online ? label : label + QStringLiteral(" (online only)");
}

}  // namespace quorvel
