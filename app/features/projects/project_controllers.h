#pragma once

// The one recipe for each of an open project's controllers. A view asks for a
// controller through its session and gets the one the session keeps (made on
// the first request), or a new one for the things a view owns itself (a
// paper's reader, a tag row's actions); either way it is made from the same
// inputs, the service's facade, the application's state and the form's host,
// which the composition root gives the session once. The desktop and the
// phone therefore get the same controllers, and no view holds the facade.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "features/imports/dropbox_import_controller.h"
#include "features/paper/paper_tab_sources.h"
#include "features/projects/project_keywords.h"
#include "models/paper.h"
#include "models/send_scope.h"

namespace quorvel {

class AdvancedSearchController;
class AddPaperController;
class AnalyticsController;
class AnnotationExportController;
class AppController;
class AppHost;
class AskController;
class CiteExportModel;
class Clock;
class CompareController;
class CostQuotes;
class DiscoverController;
struct DiscoverSeed;
class GraphController;
class LibraryController;
class LibraryImportController;
class LibraryPaperActions;
class LibraryPaperActionsHost;
class LibrarySelection;
class LibrarySettingsController;
class NotesController;
class NotionSendController;
class OverviewController;
class PaperCitationController;
class PaperDetailController;
class PaperDiscussionController;
class PaperRegeneration;
class PaperTagActions;
class PaperVersionActions;
class PeopleController;
class ProgressController;
class ProjectSession;
class ProjectSettingsController;
class QuorvelApi;
class ReaderController;
class ToastController;
class WritingController;
class WritingView;
class ZoteroImportController;
class ZoteroSendController;
struct CiteExportHost;
struct CiteExportRequest;
struct CopyReferencesScope;
struct NotesExportFile;

class ProjectControllers {
 public:
  // Throws std::logic_error at the first request when the session was never
  // given its inputs (a composition root that forgot them).
  explicit ProjectControllers(ProjectSession& session);

  [[nodiscard]] ProjectSession& session() const { return _session; }

  // ---- Kept by the session: the same object for every caller until the
  // session is disposed.
  [[nodiscard]] LibraryController& library() const;
  // The same library, made newest first when the phone or tablet screens are
  // the first to ask for it; one already made keeps its sort.
  [[nodiscard]] LibraryController& mobileLibrary() const;
  [[nodiscard]] LibrarySettingsController& librarySettings() const;
  [[nodiscard]] NotesController& notes() const;
  [[nodiscard]] GraphController& graph() const;
  [[nodiscard]] ProjectSettingsController& projectSettings() const;
  [[nodiscard]] AskController& ask() const;
  [[nodiscard]] CompareController& compare() const;
  [[nodiscard]] OverviewController& overview() const;
  [[nodiscard]] AnalyticsController& analytics() const;
  [[nodiscard]] ProgressController& progress() const;
  [[nodiscard]] WritingController& writing() const;
  [[nodiscard]] WritingView& writingView() const;
  [[nodiscard]] CostQuotes& costQuotes() const;
  [[nodiscard]] DiscoverController& discover() const;
  // The same controller; when this call makes it, it starts on
  // `initialSeed` (else the brief) with automatic first scans as given.
  [[nodiscard]] DiscoverController& discover(bool autoScan,
                                             const std::optional<DiscoverSeed>& initialSeed) const;
  // Follows its run after the dialog closed; the run's end reloads the
  // library's folders and papers.
  [[nodiscard]] ZoteroImportController& zoteroImport() const;
  [[nodiscard]] LibraryImportController& libraryImport() const;
  [[nodiscard]] PeopleController& people() const;

  // ---- Made for the view that asks, which owns them. Those over the library
  // take the library controller the view shows (the session's own, from
  // library()).
  [[nodiscard]] std::unique_ptr<ReaderController> reader(qint64 paperId) const;
  // The phone and tablet paper screen's discussion of one paper; it follows
  // the project's events until disposed.
  [[nodiscard]] std::unique_ptr<PaperDiscussionController> paperDiscussion(qint64 paperId) const;
  [[nodiscard]] std::unique_ptr<PaperDetailController> paperDetail(LibraryController& library,
                                                                   Paper paper) const;
  [[nodiscard]] std::unique_ptr<PaperCitationController> paperCitation(qint64 paperId) const;
  [[nodiscard]] std::unique_ptr<PaperRegeneration> regeneration(LibraryController& library,
                                                                PaperDetailController& detail) const;
  [[nodiscard]] std::unique_ptr<PaperTagActions> tagActions(LibraryController& library) const;
  [[nodiscard]] PaperVersionActions versionActions(LibraryController& library) const;
  // The library's paper actions over the page's selection; `host` shows their
  // dialogs and `copyText` puts text on the clipboard (throwing when it cannot).
  [[nodiscard]] std::unique_ptr<LibraryPaperActions> paperActions(
      LibraryController& library, LibrarySelection& selection, ToastController& toasts,
      LibraryPaperActionsHost& host, std::function<void(const QString&)> copyText) const;
  [[nodiscard]] AnnotationExportController annotationExport(std::optional<QString> colourFilter,
                                                            std::optional<qint64> paperId,
                                                            QList<qint64> paperIds) const;
  [[nodiscard]] std::shared_ptr<CiteExportModel> citeExport(Clock& clock, ToastController& toasts,
                                                            CiteExportRequest request,
                                                            CiteExportHost host) const;
  // One per open send dialog.
  [[nodiscard]] std::unique_ptr<ZoteroSendController> zoteroSend(SendScope scope) const;
  [[nodiscard]] std::unique_ptr<NotionSendController> notionSend(SendScope scope) const;
  [[nodiscard]] ProjectKeywordsSource keywords() const;
  // The state of one Dropbox import dialog, and of one advanced search.
  [[nodiscard]] std::unique_ptr<DropboxImportController> dropboxImport(
      DropboxImportController::Host host) const;
  [[nodiscard]] std::unique_ptr<AdvancedSearchController> advancedSearch(QString initialQuery) const;
  // The add paper dialog's requests, filed into `folderId` (none: no folder).
  [[nodiscard]] std::unique_ptr<AddPaperController> addPaper(std::optional<qint64> folderId) const;
  [[nodiscard]] PaperTabSources paperTabSources() const;

  // ---- One-off reads and writes of the project.
  [[nodiscard]] QCoro::Task<QList<Paper>> linkablePapers() const;
  [[nodiscard]] QCoro::Task<> copyReferences(ToastController& toasts,
                                             std::function<void(const QString&)> copy,
                                             CopyReferencesScope scope) const;
  [[nodiscard]] QCoro::Task<NotesExportFile> exportNotes(QString format) const;

 private:
  [[nodiscard]] QuorvelApi& api() const;
  [[nodiscard]] AppController& app() const;
  [[nodiscard]] AppHost& host() const;

  ProjectSession& _session;
};

}  // namespace quorvel
