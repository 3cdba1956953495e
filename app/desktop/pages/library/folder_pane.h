#pragma once

// The library page's left pane: "All papers" with the project's folder tree
// under it, the smart folders, the possible-duplicates row and the three
// shelves, the tag rail and a footer of counts. It holds no library data of
// its own: everything comes from the library controller, and the page
// redraws it whenever that controller notifies. Its own state is view state
// only: which folders are collapsed, which is being renamed, which is being
// dragged and where a drag would drop.
//
// While a folder is renamed or dragged the rows are not rebuilt (a rebuild
// would take the rename field's focus, which commits, or delete the drag's
// source); the rebuild waits until the rename or drag ends.

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/api/library_results.h"
#include "desktop/pages/library/folder_rail_menus.h"
#include "desktop/pages/library/folder_rail_rules.h"
#include "desktop/widgets/d_overlays.h"
#include "models/folder_node.h"
#include "models/library_place.h"

class QVBoxLayout;

namespace quorvel {

class AppController;
class LibraryController;
class LibraryPaperActions;
class RailRow;
struct RailRowFacts;
class TextLabel;
class ToastController;

struct FolderPaneRights {
  bool mayAdd = false;
  bool mayEdit = false;
  bool mayDelete = false;
  bool mayExport = false;
  bool operator==(const FolderPaneRights&) const = default;
};

struct FolderPaneHandlers {
  std::function<void(const LibraryScope&)> selectScope;
  std::function<void(std::optional<qint64> folderId)> openGraph;
  std::function<void(const LibraryScope&)> selectAllIn;
  std::function<void(const SmartFolder&)> editSmartFilters;
  Action openDuplicates;
  Action hideRail;
  // The page's menu host: a menu at the pointer.
  std::function<void(QPoint global, const QString& title, QList<DMenuItem> items, double width, bool check)>
      showMenu;
  // Creates a folder through the new-folder dialog (no parent: top level).
  std::function<void(std::optional<qint64> parentId)> newFolder;
  // Absent: the add-paper entries are not offered.
  std::function<void(std::optional<qint64> folderId, const QString& folderName)> addPaper;
  std::function<void(std::optional<qint64> folderId)> copyReferences;
  std::function<void(const FolderNode& folder)> copyLink;
  // Absent: the send rows say they are not available.
  std::function<void(qint64 folderId, const QString& folderName)> sendToNotion;
  std::function<void(qint64 folderId, const QString& folderName)> sendToZotero;
  std::function<void(const QString& kind, const QString& id)> toggleKeep;
  Action toggleChildPapers;
  Action librarySettings;
  Action projectSettings;
  // The citation style's short name for the copy-references entries.
  std::function<QString()> styleShort;
  // The settings controller's view of the subfolder entry.
  std::function<bool()> settingsEditable;
  std::function<bool()> settingsEnabled;
  // Confirmation and naming dialogs; tests replace them.
  std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
  std::function<QCoro::Task<std::optional<QString>>(QString current)> renameSmart;
};

class FolderPane : public QWidget {
  Q_OBJECT
 public:
  FolderPane(LibraryController& library, AppController& app, LibraryPaperActions& actions,
             ToastController& toasts, FolderPaneHandlers handlers, QWidget* parent = nullptr);
  ~FolderPane() override;

  void setRights(const FolderPaneRights& rights);
  [[nodiscard]] const FolderPaneRights& rights() const { return _rights; }
  // The notes count the page knows, or none.
  void setNotesCount(std::optional<qint64> count);
  [[nodiscard]] std::optional<qint64> notesCount() const { return _notesCount; }
  void setTagRail(QWidget* tags);
  // Redraws from the controller (deferred while renaming or dragging).
  void rebuild();

  // ---- View state, also read by tests
  [[nodiscard]] const QSet<qint64>& collapsed() const { return _collapsed; }
  [[nodiscard]] std::optional<qint64> renamingId() const { return _renaming; }
  [[nodiscard]] std::optional<qint64> draggedId() const { return _dragged; }
  struct DropMarker {
    DropHint hint;
    QString key;
    friend bool operator==(const DropMarker&, const DropMarker&) = default;
  };
  [[nodiscard]] const std::optional<DropMarker>& dropMarker() const { return _marker; }
  [[nodiscard]] QList<RailRow*> rows() const;
  [[nodiscard]] RailRow* row(const QString& key) const;
  [[nodiscard]] QString footerText() const;
  // The counts at the rail's foot, under the tags.
  [[nodiscard]] QWidget* footerBox() const;
  [[nodiscard]] bool online() const;

  // ---- Row operations (the rows call these)
  void toggle(qint64 id);
  void startRename(qint64 id);
  void commitRename(qint64 id, const QString& text);
  void renameFinished();
  void dragStarted(qint64 id);
  void dragEnded();
  // Over a folder row or "All papers": the hint at the fraction, or none.
  std::optional<DropHint> hover(qint64 target, const LibraryDrag& drag, double fraction);
  void leave(const QString& key);
  void drop(qint64 target, const LibraryDrag& drag, double fraction);
  // Shelves: whether the drag is taken, and the drop.
  bool shelfAccepts(LibraryShelf shelf, const LibraryDrag& drag) const;
  void shelfHover(LibraryShelf shelf);
  void dropOnShelf(LibraryShelf shelf, const LibraryDrag& drag);

  // Opens a row's menu at the pointer through the page's menu host.
  void showRowMenu(QPoint global, const QString& title, QList<DMenuItem> items, double width);

  // ---- Menus, built afresh each time one opens
  [[nodiscard]] QList<DMenuItem> folderMenu(const FolderNode& folder);
  [[nodiscard]] QList<DMenuItem> rootMenu();
  [[nodiscard]] QList<DMenuItem> backgroundMenu();
  [[nodiscard]] QList<DMenuItem> shelfMenu(LibraryShelf shelf);
  [[nodiscard]] QList<DMenuItem> smartMenu(const SmartFolder& smart);

  // The folder actions that the rail carries out itself.
  QCoro::Task<> deleteFolder(FolderNode folder);
  QCoro::Task<> moveFolder(qint64 dragged, qint64 target, DropHint hint);
  QCoro::Task<> deleteSmart(SmartFolder smart);
  QCoro::Task<> renameSmartFolder(SmartFolder smart);
  QCoro::Task<> exportShelf(LibraryShelf shelf);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The rebuild's steps, top to bottom.
  void build();
  void buildHeader();
  void buildFolderRows();
  void buildSmartRows();
  void buildShelfRows();
  void showFooter();
  void addRow(RailRowFacts facts, Action select, std::function<QList<DMenuItem>()> menu, double menuWidth);
  void setMarker(const QString& key, DropHint hint);
  void clearMarker(const QString& key);
  void updateMarkers();
  [[nodiscard]] qint64 countFor(const FolderNode& folder) const;
  [[nodiscard]] qint64 shelfCount(LibraryShelf shelf) const;
  [[nodiscard]] QString shelfKey(LibraryShelf shelf) const;
  [[nodiscard]] RailMenuRights menuRights() const;
  void toastError(const std::exception_ptr& error);

  LibraryController& _library;
  AppController& _app;
  LibraryPaperActions& _actions;
  ToastController& _toasts;
  FolderPaneHandlers _handlers;
  FolderPaneRights _rights;
  std::optional<qint64> _notesCount;
  QSet<qint64> _collapsed;
  // The row whose chevron the next rebuild turns.
  std::optional<qint64> _toggled;
  std::optional<qint64> _renaming;
  std::optional<qint64> _dragged;
  std::optional<DropMarker> _marker;
  bool _rebuildPending = false;
  QVBoxLayout* _list = nullptr;
  QWidget* _listBody = nullptr;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _tags;
  TextLabel* _footer = nullptr;
  QList<RailRow*> _rows;
};

// Asks for a folder name and creates the folder under `parentId` (the top
// level when none); the answer is trimmed and an empty one creates nothing.
QCoro::Task<> showNewFolderDialog(QWidget* context, LibraryController& library, ToastController& toasts,
                                  std::optional<qint64> parentId);

}  // namespace quorvel
