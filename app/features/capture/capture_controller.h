#pragma once

// Turns one captured item (a DOI, an arXiv identifier or a web link shared
// or typed as text, or a PDF file shared to the application) into a queued
// import: the user picks the project and optionally a folder, and saving
// queues the capture through the sync service, which sends it at once when
// the service is reachable and otherwise at the next sync. One controller
// lives as long as the phone and tablet application and follows the share
// service's shared items.

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/change_notifier.h"
#include "models/offline_scope.h"
#include "models/project.h"

namespace quorvel {

class AppController;
class ShareService;

enum class CaptureStatus { editing, saving, saved, queuedOffline, failed, rejectedNotPdf };

struct CaptureFolder {
  qint64 id = 0;
  // "Thesis / Papers / Methods".
  QString label;
  bool operator==(const CaptureFolder&) const = default;
};

class CaptureController : public ChangeNotifier {
  Q_OBJECT

 public:
  // Labels name at most this many ancestors before the folder itself.
  static constexpr int maxAncestors = 8;

  CaptureController(AppController& app, ShareService& share, QObject* parent = nullptr);

  // Starts over with this capture; completes when the file check and the
  // folder loading are over.
  QCoro::Task<> begin(PendingCapture capture, std::optional<QString> projectId = std::nullopt);
  // A capture of a reference the user will type.
  QCoro::Task<> beginManual(std::optional<QString> projectId);
  // The project the user is in, which a capture goes to by default when
  // the user may add papers there.
  void setCurrentProject(std::function<std::optional<QString>()> source) {
    _currentProject = std::move(source);
  }
  void setIdentifier(const QString& text);
  QCoro::Task<> selectProject(QString projectId);
  void toggleFolder(qint64 folderId);
  // Queues the capture; completes when the status is final for this attempt.
  QCoro::Task<> save();
  void retry();
  void dismiss();
  void dispose();

  [[nodiscard]] const std::optional<PendingCapture>& capture() const { return _capture; }
  // Grows each time a capture takes the pending one's place, so that a view
  // tells a new capture from an equal one shared again.
  [[nodiscard]] quint64 captureSerial() const { return _captureSerial; }
  [[nodiscard]] const std::optional<QString>& projectId() const { return _projectId; }
  [[nodiscard]] std::optional<qint64> folderId() const { return _folderId; }
  [[nodiscard]] const QString& identifier() const { return _identifier; }
  [[nodiscard]] CaptureStatus status() const { return _status; }
  [[nodiscard]] const std::optional<QString>& message() const { return _message; }
  [[nodiscard]] bool canSave() const;
  [[nodiscard]] std::optional<QString> gateError() const;
  [[nodiscard]] bool hasFile() const { return _capture && _capture->filePath.has_value(); }
  [[nodiscard]] std::optional<Project> project() const;
  // The projects a capture may go to: those where the user may add papers,
  // in the library's order.
  [[nodiscard]] QList<Project> targetProjects() const;
  [[nodiscard]] QList<CaptureFolder> folders() const;
  [[nodiscard]] QString sourceTitle() const;

 private:
  void notify();
  QCoro::Task<> loadFolders(QString projectId);

  AppController& _app;
  ShareService& _share;
  std::optional<PendingCapture> _capture;
  quint64 _captureSerial = 0;
  std::optional<QString> _projectId;
  std::function<std::optional<QString>()> _currentProject;
  std::optional<qint64> _folderId;
  QString _identifier;
  CaptureStatus _status = CaptureStatus::editing;
  std::optional<QString> _message;
  QHash<QString, QList<CaptureFolder>> _folders;
  bool _disposed = false;
};

// Whether the file exists and starts with the PDF signature; any failure to
// read it counts as no.
bool looksLikePdf(const QString& path);

}  // namespace quorvel
