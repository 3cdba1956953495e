#pragma once

// What chooses a library's list: the scope (a folder, a shelf or a smart
// folder), the search, the sort, the quick filters and the tag filter, and
// the list's display toggles. The sort, the toggles and the tag filter are
// kept per project on this computer and in the account's preferences. A
// change that changes the list asks for a reload (reloadWanted); the list
// does the loading.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/library_results.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/library/library_filter_tree.h"
#include "features/library/offline_library_filter.h"
#include "features/library/project_view_preferences.h"
#include "models/change_notifier.h"
#include "models/json.h"

namespace quorvel {

class AppController;
class LibraryFolders;
class ProjectSession;
class ProjectSettingsWire;
struct PapersOptions;
class QuorvelApi;

// What a page seeds the view with before its first load.
struct LibrarySeed {
  std::optional<qint64> folderId;
  std::optional<QString> shelf;
  std::optional<qint64> smartFolderId;
  std::optional<int> publishedYear;
  QString topic;
  std::optional<QString> linkedTag;
  // Absent: the view keeps its query.
  std::optional<QString> query;
};

class LibraryViewState : public ChangeNotifier {
  Q_OBJECT

 public:
  // Which part of the view changed, as told() and changesFlushed() carry it.
  enum Change : ChangeFlags {
    queryChanged = 1U << 0,          // scope, search, sort and filters: what the list holds
    listTogglesChanged = 1U << 1,    // scores and abstracts on the rows
    railTogglesChanged = 1U << 2,    // the tag rail shown, its tags folded
    detailTogglesChanged = 1U << 3,  // empty record fields hidden
  };

  static constexpr Clock::Duration queryDelay = std::chrono::milliseconds(250);

  // Reads the smart folders and the folder tree from `folders`; the services
  // and the folders outlive the view.
  LibraryViewState(QuorvelApi& api, AppController& app, ProjectSession& session,
                   const LibraryFolders& folders, QObject* parent = nullptr);
  ~LibraryViewState() override;

  void dispose();
  [[nodiscard]] bool disposed() const { return _disposed; }

  // ---- Scope
  void selectFolder(std::optional<qint64> id);
  void selectShelf(std::optional<QString> shelf);
  void selectSmartFolder(std::optional<qint64> id);
  // Folder, shelf and smart folder at once (at most one set); an unchanged
  // scope changes nothing, a changed one clears the scoped filters and reloads.
  void selectScope(std::optional<qint64> folderId, std::optional<QString> shelf,
                   std::optional<qint64> smartFolderId);
  // Writes the scope and filters, then tells the change once; it does not
  // reload, as the caller loads next.
  void seed(const LibrarySeed& seed);
  // A deleted folder stops being the scope; the shelf and the filters stay.
  // Neither notifies nor reloads: the caller loads next.
  void forgetFolder(qint64 id);
  // The shown smart folder's own sort, taken the first time it is shown.
  void seedSmartSort();

  // ---- Search, sort and filters
  // Stored at once; the reload is asked for 250 ms after the last call.
  void setQuery(const QString& text);
  void setSort(LibrarySort sort);
  void setDirection(const QString& direction);
  void setThen(std::optional<LibrarySort> sort);
  void setReadStateFilter(const QString& state);
  void setTopic(const QString& topic);
  void setMethodology(const QString& methodology);
  void setLanguage(const QString& language);
  void setHasNotes(bool hasNotes);
  void setYear(std::optional<int> year);
  void setDateFilter(std::optional<LibraryDateFilter> filter);
  // The view's own advanced filter; a smart folder's edit is not the view's.
  void setAdvancedFilter(std::optional<Json> tree);
  void toggleTag(const QString& tag);
  void setLinkedTag(std::optional<QString> tag);
  void setSelectedTags(QStringList tags);
  void clearTags();
  void clearFilters();
  // The tag filter and the linked tag follow a renamed, merged or deleted tag.
  void followTag(const QString& before, const std::optional<QString>& after);
  // The tag filter went into a new smart folder's filter.
  void dropTagFilter();

  // ---- Display toggles and the saved view
  void setShowScores(bool value);
  void setShowAbstracts(bool value);
  void setShowTagRail(bool value);
  void setTagsFolded(bool value);
  void setMetaHideEmpty(bool value);
  // Puts back the sort, toggles and tag filter saved for the project (on
  // this computer, the account's copy and queued changes over it) and tells
  // the change; it does not reload, the caller loads next.
  QCoro::Task<> restoreView();

  // ---- State
  [[nodiscard]] std::optional<qint64> folderId() const { return _folderId; }
  [[nodiscard]] std::optional<qint64> smartFolderId() const { return _smartFolderId; }
  [[nodiscard]] const std::optional<QString>& shelf() const { return _shelf; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] LibrarySort sort() const { return _sort; }
  [[nodiscard]] QString directionInForce() const;
  [[nodiscard]] std::optional<LibrarySort> then() const { return _then; }
  [[nodiscard]] const QString& readState() const { return _readState; }
  [[nodiscard]] const QString& topic() const { return _topic; }
  [[nodiscard]] const QString& methodology() const { return _methodology; }
  [[nodiscard]] const QString& language() const { return _language; }
  [[nodiscard]] bool hasNotes() const { return _hasNotes; }
  [[nodiscard]] const std::optional<Json>& advancedFilter() const { return _advancedFilter; }
  [[nodiscard]] std::optional<int> publishedYear() const { return _publishedYear; }
  // The quick date filter as set, without the published-year shortcut.
  [[nodiscard]] const std::optional<LibraryDateFilter>& dateFilter() const { return _dateFilter; }
  [[nodiscard]] const std::optional<QString>& linkedTag() const { return _linkedTag; }
  [[nodiscard]] QStringList selectedTags() const;
  // "any" when the project matches any selected tag, else "all".
  [[nodiscard]] QString tagMode() const;
  [[nodiscard]] std::optional<LibraryDateFilter> effectiveDate() const;
  // The shown smart folder's filter, else the view's advanced filter.
  [[nodiscard]] std::optional<Json> activeFilter() const;
  [[nodiscard]] const SmartFolder* currentSmartFolder() const;
  // Any paper filter; filtering() also counts a non-blank query.
  [[nodiscard]] bool paperFiltering() const;
  [[nodiscard]] bool filtering() const;
  // The whole library, unfiltered: its total is the library's paper count.
  [[nodiscard]] bool showsWholeLibrary() const;
  // "All papers" without a folder, the folder's name, or "Folder" for an id
  // that is not in the tree.
  [[nodiscard]] QString folderName() const;
  // The shelf's, smart folder's or folder's name, else "All papers".
  [[nodiscard]] QString placeName() const;
  // A folder's view includes the papers of its subfolders (the project's
  // setting; on unless it says false).
  [[nodiscard]] bool showChildPapers() const;
  [[nodiscard]] bool showScores() const { return _showScores; }
  [[nodiscard]] bool showAbstracts() const { return _showAbstracts; }
  [[nodiscard]] bool showTagRail() const { return _showTagRail; }
  [[nodiscard]] bool tagsFolded() const { return _tagsFolded; }
  [[nodiscard]] bool metaHideEmpty() const { return _metaHideEmpty; }

  // The service's query for the view: scope, search, sort and filters.
  [[nodiscard]] PapersOptions papersOptions() const;
  // The same view over the cached papers.
  [[nodiscard]] OfflineView offlineView() const;
  // The quick filters and the advanced filter as one tree.
  [[nodiscard]] Json saveableFilter() const;
  [[nodiscard]] Json sortJson() const;
  // The sort was taken from the shown smart folder, so the folder keeps the
  // list's sort when it changes.
  [[nodiscard]] bool sortFollowsSmartFolder() const;

 signals:
  // Each change, at once, with its flags (the library maps them onto its own).
  void told(quint32 flags);
  // The list no longer shows the view: load it again.
  void reloadWanted();
  // The sort changed (after the change itself was told).
  void sortEdited();

 private:
  // Tells the change at once (told, changed) and by its flags once per turn.
  void tell(ChangeFlags flags);
  [[nodiscard]] std::optional<ProjectSettingsWire> settings() const;
  void scopeChanged(bool seedSort);
  void filtersChanged();
  void sortChanged();
  void clearScopedFilters();
  [[nodiscard]] QString viewKey() const { return QStringLiteral("library_view:") + _projectId; }
  [[nodiscard]] Json savedView() const;
  void applySavedView(const Json& view);
  // Stores the view on this computer and, once restored, in the account.
  void saveView();
  QCoro::Task<> saveLocalView(SharedRun<> previous, SharedRun<> step, QString text);

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  const LibraryFolders& _folders;
  Clock& _clock;
  const QString _projectId;

  std::optional<qint64> _folderId;
  std::optional<qint64> _smartFolderId;
  std::optional<QString> _shelf;
  QString _query;
  LibrarySort _sort = LibrarySort::relevance;
  std::optional<QString> _direction;
  std::optional<LibrarySort> _then;
  std::optional<QString> _thenDirection;
  std::optional<int> _publishedYear;
  QString _readState = QStringLiteral("all");
  QString _topic;
  QString _methodology;
  QString _language;
  bool _hasNotes = false;
  std::optional<LibraryDateFilter> _dateFilter;
  std::optional<Json> _advancedFilter;
  QStringList _tagFilter;
  std::optional<QString> _linkedTag;
  std::optional<qint64> _seededSmartFolderId;
  bool _showScores = true;
  bool _showAbstracts = true;
  bool _showTagRail = true;
  bool _tagsFolded = false;
  bool _metaHideEmpty = false;
  std::unique_ptr<ProjectViewPreferences> _viewPreferences;
  SharedRun<> _viewSaveChain;
  std::unique_ptr<TimerHandle> _queryTimer;
  bool _disposed = false;
};

}  // namespace quorvel
