#pragma once

// Turns local PDFs, dropped folders and typed or pasted references into
// papers of a project, for every form of the application. It never uploads anything
// itself: every file and reference becomes a queued capture in the offline
// outbox, so an import made offline is kept in the encrypted store and
// uploads at the next sync. Around that it checks the service gates and the
// user's rights, picks the target project and folder, finds (or makes) each
// project's Inbox once, builds the folder tree of a dropped folder, prices a
// drop from the price catalogue and reports the result as toasts.
//
// Files and references that name no folder go to the folder the library
// shows, asked of the form's host when the import starts, so every road (the
// page's own button, the menu, a shortcut, a paste) files into the folder on
// screen, and into no folder outside that project's library. What only the
// form knows (the project and folder on screen, the file picker, the
// clipboard) comes through the host.

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>

#include "data/async/shared_run.h"
#include "features/capture/import_requests.h"
#include "features/capture/reference_recognition.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"

namespace quorvel {

class AppController;
class QuorvelApi;
class ToastController;

// Whether the user may add papers to the project: a project of the library
// that is neither archived nor deleted, with the right to add.
[[nodiscard]] bool canImportPdfsInto(const AppController& app, const QString& projectId);

class ImportController : public ChangeNotifier {
  Q_OBJECT

 public:
  // What only the form knows.
  struct Host {
    // The project on screen, if any.
    std::function<std::optional<QString>()> openProjectId;
    // The folder of the project its library shows now: none for all papers,
    // a smart folder, a shelf, another mode or another project.
    std::function<std::optional<qint64>(const QString& projectId)> openFolder;
    // Lets the user pick PDFs (none picked: empty); unset where the form
    // has no picker.
    std::function<QCoro::Task<QStringList>()> pickPdfs;
    // The clipboard's plain text.
    std::function<QString()> clipboardText;
  };

  static inline const QString allPapers = QStringLiteral("All papers");

  struct FileOptions {
    // Given: the files go to this project, into `folderId` (none: no folder).
    // Absent: the open project, into the library page's open folder.
    std::optional<QString> projectId;
    std::optional<qint64> folderId;
    // The bytes read earlier, by path, and their lower-case SHA-256.
    QHash<QString, QByteArray> fileSnapshots;
    QHash<QString, QString> expectedFileHashes;
    // Whether the import is still wanted; given, the captures go to the Inbox.
    std::function<bool()> canQueue;
    std::function<void(const QString& path)> onSourceChanged;
  };

  ImportController(QuorvelApi& api, AppController& app, ToastController& toasts, Host host,
                   QObject* parent = nullptr);
  ~ImportController() override;

  // Names a folder of `projectId` for the menus (the library page tells it
  // the folder it shows); does not notify. It never decides where files go.
  void setTarget(const QString& projectId, std::optional<qint64> folderId, const QString& folderName);
  [[nodiscard]] std::optional<qint64> targetFolderId() const { return _targetFolderId; }
  [[nodiscard]] const QString& targetFolderName() const { return _targetFolderName; }
  // The folder of `projectId` the library shows now (see Host::openFolder).
  [[nodiscard]] std::optional<qint64> openFolder(const QString& projectId) const;
  void setDragging(bool dragging);
  [[nodiscard]] bool dragging() const { return _dragging; }
  [[nodiscard]] const std::optional<PendingDrop>& pendingDrop() const { return _pending; }

  // Into the open project's folder on screen.
  QCoro::Task<> pickAndImport();
  // Into this folder of the open project (none: no folder), for the library
  // page's "Add paper" of a folder other than the open one.
  QCoro::Task<> pickAndImportInto(std::optional<qint64> folderId);
  // The number of files queued.
  QCoro::Task<int> importFiles(QStringList paths, FileOptions options);
  QCoro::Task<bool> importReference(QString text, std::optional<QString> projectId = std::nullopt,
                                    std::optional<qint64> folderId = std::nullopt);
  QCoro::Task<bool> importFromClipboard();

  // A new project named after the folder, with its sub-folders as folders
  // and its PDFs queued into them; the new project's id, or none when it
  // could not be made (a toast has said why).
  QCoro::Task<std::optional<QString>> createProjectFromFolder(QString path);

  // Sorts the dropped paths off the event loop (folders are walked whole),
  // then offers what can be imported as the pending drop.
  QCoro::Task<> offerDrop(QStringList paths, QString projectId, QString label);
  QCoro::Task<> confirmDrop();
  void cancelDrop();

  // The project's Inbox folder, found or made once; one lookup per project
  // runs at a time. None on any failure.
  QCoro::Task<std::optional<qint64>> inboxFolderId(QString projectId);
  void forgetInboxes() { _inboxes.clear(); }
  [[nodiscard]] std::optional<qint64> rememberedInbox(const QString& projectId) const;

  QCoro::Task<> loadCatalogue();
  [[nodiscard]] const std::optional<CreditCatalogue>& catalogue() const { return _catalogue; }
  // Credits of processing one uploaded paper in the project; none without
  // a catalogue.
  [[nodiscard]] std::optional<qint64> costPerPaper(const QString& projectId) const;

  // "Adding 1 paper · …" online, "Queued 3 papers · …" offline; empty for 0.
  static QString announcement(int count, bool online);

 private:
  struct Queueing {
    std::optional<qint64> folderId;
    QString projectId;
    bool intoInbox = false;
  };
  [[nodiscard]] std::optional<QString> openProjectId() const {
    return _host.openProjectId ? _host.openProjectId() : std::nullopt;
  }
  // True when the gates refuse importing into `projectId` (a toast says so).
  bool gateRefuses(const QString& projectId);
  QCoro::Task<> pickInto(std::optional<std::optional<qint64>> folderId);
  QCoro::Task<int> queueLoop(QStringList paths, Queueing target, FileOptions options);
  void finish(int count);

  AppController& _app;
  ToastController& _toasts;
  Host _host;
  ImportRequests _requests;
  std::optional<qint64> _targetFolderId;
  QString _targetFolderName = allPapers;
  bool _dragging = false;
  std::optional<PendingDrop> _pending;
  qint64 _dropGeneration = 0;
  QHash<QString, qint64> _inboxes;
  std::map<QString, SharedRun<std::optional<qint64>>> _inboxLookups;
  std::optional<CreditCatalogue> _catalogue;
  bool _catalogueLoading = false;
};

}  // namespace quorvel
