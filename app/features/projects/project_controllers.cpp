/*
 * Builds the controllers behind the pages of one project and passes each the inputs it needs from
 * the session. Those returned by reference belong to the session, mostly through feature(), which
 * is given a factory for the type. Those returned as a pointer or a value are made anew at each
 * call and belong to the caller. app() and host() throw when the session was opened without them,
 * so methods that use neither still work in such a session.
 */
#include "features/projects/project_controllers.h"

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"

#include "features/ask/ask_controller.h"
#include "features/comments/paper_discussion_controller.h"
#include "features/compare/compare_controller.h"
#include "features/discover/discover_controller.h"
#include "features/graph/graph_controller.h"
#include "features/imports/add_paper_controller.h"
#include "features/imports/dropbox_import_controller.h"
#include "features/imports/integration_send_controllers.h"
#include "features/imports/library_import_controller.h"
#include "features/imports/zotero_import_controller.h"
#include "features/library/cite_export.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_references.h"
#include "features/library/library_settings_controller.h"
#include "features/notes/notes_controller.h"
#include "features/notes/notes_export.h"
#include "features/overview/analytics_controller.h"
#include "features/overview/overview_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_citation_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_regeneration.h"
#include "features/paper/paper_tag_actions.h"
#include "features/paper/paper_version_actions.h"
#include "features/people/people_controller.h"
#include "features/progress/progress_controller.h"
#include "features/projects/kept_project_settings.h"
#include "features/projects/project_settings_controller.h"
#include "features/projects/settings_text_drafts.h"
#include "features/reader/annotation_export_controller.h"
#include "features/reader/reader_controller.h"
#include "features/search/advanced_search_controller.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_view.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {

// Holds a reference to the session and builds nothing yet, so this object must not be used after
// the session is gone.
ProjectControllers::ProjectControllers(ProjectSession& session) : _session(session) {}

QuorvelApi& ProjectControllers::api() const { return _session._api; }

// The app is optional in a session, so its absence shows up as a logic_error at the first use and
// not as a null dereference. compare(), analytics(), progress() and people() do not come through
// here.
AppController& ProjectControllers::app() const {
  if (!_session._controllerApp)
    throw std::logic_error("The project's session was opened without its controllers' inputs");
  return *_session._controllerApp;
}

// Checked apart from the app, because many controllers need just one of the two: library() asks
// for the app only, while notes() and ask() ask for both.
AppHost& ProjectControllers::host() const {
  if (!_session._controllerHost)
    throw std::logic_error("The project's session was opened without its controllers' inputs");
  return *_session._controllerHost;
}

// feature() has to have the controller before it can return a reference, so the factory runs
// within this call or not at all. That is why it may capture `this`, here and in the methods
// below.
LibraryController& ProjectControllers::library() const {
  return _session.feature<LibraryController>(
      [this] { return std::make_unique<LibraryController>(api(), app(), _session); });
}

// Asks the session for the same type as library(). The sort is set inside the factory, so it
// applies only when this call is the one that builds the controller; one that exists already keeps
// the sort it has.
LibraryController& ProjectControllers::mobileLibrary() const {
  return _session.feature<LibraryController>([this] {
    auto made = std::make_unique<LibraryController>(api(), app(), _session);
    made->setSort(LibrarySort::added);
    return made;
  });
}

// Calls library() from inside its own factory, so feature() is entered a second time, for another
// type, before the first call has finished. A change to feature() has to go on allowing this
// nesting.
LibrarySettingsController& ProjectControllers::librarySettings() const {
  return _session.feature<LibrarySettingsController>(
      [this] { return std::make_unique<LibrarySettingsController>(api(), app(), _session, library()); });
}

NotesController& ProjectControllers::notes() const {
  return _session.feature<NotesController>(
      [this] { return std::make_unique<NotesController>(api(), app(), host(), _session); });
}

GraphController& ProjectControllers::graph() const {
  return _session.feature<GraphController>(
      [this] { return std::make_unique<GraphController>(api(), app(), _session); });
}

ProjectSettingsController& ProjectControllers::projectSettings() const {
  return _session.feature<ProjectSettingsController>([this] {
    // A project-field write's answer is the fresher record of this project.
    const QPointer<ProjectSession> session(&_session);
    // The callback is handed to the controller and may be called after a long wait. The QPointer
    // turns null when the session is destroyed, so a late answer is dropped instead of reaching a
    // dead object; a captured `this` or plain reference would not notice.
    auto onProject = [session](const Project& project) {
      if (session) session->setProject(project);
    };
    // The drafts are looked up with the signed-in user's id, as it is at this moment, and the
    // project id, while the kept copy goes by the project id alone. Both need the store, so
    // building this controller throws in a session without an app.
    return std::make_unique<ProjectSettingsController>(
        api(), std::move(onProject), _session.projectId(),
        SettingsTextDrafts::of(app().store(), app().signedInUserId(), _session.projectId()),
        ProjectSettingsController::Offline{KeptProjectSettings::of(app().store(), _session.projectId()),
                                           &app()});
  });
}

AskController& ProjectControllers::ask() const {
  return _session.feature<AskController>(
      [this] { return std::make_unique<AskController>(api(), app(), host(), _session); });
}

CompareController& ProjectControllers::compare() const {
  return _session.feature<CompareController>(
      [this] { return std::make_unique<CompareController>(api(), _session); });
}

// Uses the controller's own of() in place of a factory here, so how it is built is decided in one
// place; costQuotes() and the plain discover() do the same.
OverviewController& ProjectControllers::overview() const { return OverviewController::of(_session, api()); }

AnalyticsController& ProjectControllers::analytics() const {
  return _session.feature<AnalyticsController>(
      [this] { return std::make_unique<AnalyticsController>(api(), _session.projectId()); });
}

ProgressController& ProjectControllers::progress() const {
  return _session.feature<ProgressController>(
      [this] { return std::make_unique<ProgressController>(api(), _session.projectId()); });
}

WritingController& ProjectControllers::writing() const {
  return _session.feature<WritingController>(
      [this] { return std::make_unique<WritingController>(api(), app(), _session); });
}

// Needs no inputs, yet it is asked of the session and not made by the page, so that the view's
// state belongs to the session.
WritingView& ProjectControllers::writingView() const {
  return _session.feature<WritingView>([] { return std::make_unique<WritingView>(); });
}

CostQuotes& ProjectControllers::costQuotes() const { return CostQuotes::of(_session, api()); }

DiscoverController& ProjectControllers::discover() const { return DiscoverController::of(_session, api()); }

// autoScan and initialSeed are read only inside the factory, so they count when this call builds
// the controller and are ignored when the session has one already. Capturing them by reference is
// enough, as the factory does not run after the call.
DiscoverController& ProjectControllers::discover(bool autoScan,
                                                 const std::optional<DiscoverSeed>& initialSeed) const {
  return _session.feature<DiscoverController>([&] {
    return std::make_unique<DiscoverController>(api(), _session,
                                                DiscoverController::Options{autoScan, initialSeed});
  });
}

namespace {

// Takes the pointer by value, so the coroutine has its own copy across its waits. Either the
// session or the library can go away in the meantime, and each is checked before it is used.
QCoro::Task<> reloadLibraryAfterImport(QPointer<ProjectSession> session) {
  if (!session) co_return;
  // existingFeature() looks without building, so an import does not create a library controller
  // that no page has asked for.
  const QPointer<LibraryController> library = session->existingFeature<LibraryController>();
  if (!library) co_return;
  co_await library->loadFolders();
  // Checked again because the library may have been destroyed while the folders were loading.
  if (!library) co_return;
  co_await library->loadPapers();
}

}  // namespace

// Everything is taken from the session into local references first, so neither the factory nor the
// callback needs `this`, which may be gone by the time an import ends. host() is called before
// feature(), so a session without a host throws here even before the controller is looked up.
ZoteroImportController& ProjectControllers::zoteroImport() const {
  ProjectSession& session = _session;
  QuorvelApi& facade = api();
  AppHost& toasts = host();
  return _session.feature<ZoteroImportController>([&session, &facade, &toasts] {
    const QPointer<ProjectSession> owner(&session);
    // The callback returns nothing that could be awaited, so the reload runs detached. It holds a
    // QPointer to the session, and with the project closed the reload ends at its first check.
    auto reload = [owner] { startDetached(reloadLibraryAfterImport(owner)); };
    return std::make_unique<ZoteroImportController>(facade, toasts, facade.client.clock(), std::move(reload),
                                                    session.projectId());
  });
}

// Made anew for each sending, since the scope belongs to one request; the session keeps no trace
// of it. notionSend() follows the same pattern.
std::unique_ptr<ZoteroSendController> ProjectControllers::zoteroSend(SendScope scope) const {
  return std::make_unique<ZoteroSendController>(api(), api().client.clock(), _session.projectId(),
                                                std::move(scope));
}

std::unique_ptr<NotionSendController> ProjectControllers::notionSend(SendScope scope) const {
  return std::make_unique<NotionSendController>(api(), api().client.clock(), _session.projectId(),
                                                std::move(scope));
}

LibraryImportController& ProjectControllers::libraryImport() const {
  return _session.feature<LibraryImportController>(
      [this] { return std::make_unique<LibraryImportController>(api(), app(), host(), _session); });
}

PeopleController& ProjectControllers::people() const {
  return _session.feature<PeopleController>(
      [this] { return std::make_unique<PeopleController>(api(), _session.projectId()); });
}

// The caller owns the reader and decides when it ends. Two calls give two separate controllers,
// even for the same paper id.
std::unique_ptr<ReaderController> ProjectControllers::reader(qint64 paperId) const {
  return std::make_unique<ReaderController>(api(), app(), paperId, _session);
}

std::unique_ptr<PaperDiscussionController> ProjectControllers::paperDiscussion(qint64 paperId) const {
  return std::make_unique<PaperDiscussionController>(api(), app(), host(), paperId, _session);
}

// The library comes from the caller and not from library(), so the page decides which controller
// the detail works with. The paper is taken by value and moved on, so the caller's own copy is not
// touched.
std::unique_ptr<PaperDetailController> ProjectControllers::paperDetail(LibraryController& library,
                                                                       Paper paper) const {
  return std::make_unique<PaperDetailController>(api(), app(), host(), library, std::move(paper), _session);
}

std::unique_ptr<PaperCitationController> ProjectControllers::paperCitation(qint64 paperId) const {
  return std::make_unique<PaperCitationController>(api(), paperId);
}

std::unique_ptr<DropboxImportController> ProjectControllers::dropboxImport(
    DropboxImportController::Host host) const {
  // `host` is the parameter here and hides the method host(), so what is moved on is the page's
  // own Host and not the session's.
  return std::make_unique<DropboxImportController>(api(), app(), _session, std::move(host));
}

std::unique_ptr<AdvancedSearchController> ProjectControllers::advancedSearch(QString initialQuery) const {
  return std::make_unique<AdvancedSearchController>(api(), _session.projectId(), std::move(initialQuery));
}

// The detail controller has to exist first, as paperDetail() makes it. Pass the library that was
// used there, so that both refer to the same controller.
std::unique_ptr<PaperRegeneration> ProjectControllers::regeneration(LibraryController& library,
                                                                    PaperDetailController& detail) const {
  return std::make_unique<PaperRegeneration>(api(), app(), host(), library, _session, detail);
}

std::unique_ptr<PaperTagActions> ProjectControllers::tagActions(LibraryController& library) const {
  return std::make_unique<PaperTagActions>(api(), library);
}

// Returned as a fresh value, which the language builds directly in the caller's variable, so the
// type need not be copyable or movable. annotationExport() and keywords() rely on the same rule.
PaperVersionActions ProjectControllers::versionActions(LibraryController& library) const {
  return PaperVersionActions(api(), library);
}

std::unique_ptr<LibraryPaperActions> ProjectControllers::paperActions(
    LibraryController& library, LibrarySelection& selection, ToastController& toasts,
    LibraryPaperActionsHost& host, std::function<void(const QString&)> copyText) const {
  // The values are matched by position, so their order must follow LibraryPaperActionsDeps.
  // `toasts` and `host` are the caller's own, and nothing here asks the session for its app or
  // host.
  return std::make_unique<LibraryPaperActions>(
      LibraryPaperActionsDeps{library, selection, _session, api(), toasts, host, std::move(copyText)});
}

AnnotationExportController ProjectControllers::annotationExport(std::optional<QString> colourFilter,
                                                                std::optional<qint64> paperId,
                                                                QList<qint64> paperIds) const {
  return AnnotationExportController(api(), _session.projectId(), std::move(colourFilter), paperId,
                                    std::move(paperIds));
}

std::shared_ptr<CiteExportModel> ProjectControllers::citeExport(Clock& clock, ToastController& toasts,
                                                                CiteExportRequest request,
                                                                CiteExportHost host) const {
  // _session.project() can be empty, as the check in exportNotes() shows, and is passed on without
  // a test. `host` is again the parameter and not the method.
  return std::make_shared<CiteExportModel>(api(), clock, toasts, _session.projectId(), _session.project(),
                                           std::move(request), std::move(host));
}

ProjectKeywordsSource ProjectControllers::keywords() const { return ProjectKeywordsSource(api()); }

std::unique_ptr<AddPaperController> ProjectControllers::addPaper(std::optional<qint64> folderId) const {
  return std::make_unique<AddPaperController>(api(), app(), &_session, _session.projectId(), folderId);
}

PaperTabSources ProjectControllers::paperTabSources() const { return paperTabSourcesOf(api()); }

QCoro::Task<QList<Paper>> ProjectControllers::linkablePapers() const {
  // The namespace is needed: inside this class the plain name finds the member, which takes no
  // arguments, and the call would not compile.
  return quorvel::linkablePapers(api(), _session.projectId());
}

QCoro::Task<> ProjectControllers::copyReferences(ToastController& toasts,
                                                 std::function<void(const QString&)> copy,
                                                 CopyReferencesScope scope) const {
  // This method is no coroutine itself. It returns the task of the function it calls, so the moved
  // arguments go straight there, and `toasts` should live until that task has ended.
  return copyLibraryReferences(api(), toasts, std::move(copy), _session.project(), _session.projectId(),
                               std::move(scope));
}

QCoro::Task<NotesExportFile> ProjectControllers::exportNotes(QString format) const {
  // The session may have no project record yet, so the name is then left empty instead of reading
  // through a null pointer, and the export goes ahead.
  const QString name = _session.project() ? _session.project()->name() : QString();
  return exportProjectNotes(api(), _session.projectId(), std::move(format), name);
}

}  // namespace quorvel
