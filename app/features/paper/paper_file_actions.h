#pragma once

// The files of one paper's pane: uploads with their progress, removing an
// attachment, choosing the main file, and saving files to this computer. A
// part of PaperDetailController, which shows the files it loads; failures are
// shown, never thrown, save by the two byte fetches.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/paper_files.h"

namespace quorvel {

class AppController;
class AppHost;
class PaperDetailController;
class QuorvelApi;

// One file being sent, from its acceptance to the end of its request.
struct PendingUpload {
  QString name;
  qint64 size = 0;
  double progress = 0;  // share of the request body sent, 0..1
};

class PaperFileActions : public QObject {
  Q_OBJECT

 public:
  // The largest file the service takes as an attachment; exactly this size is accepted.
  static constexpr qint64 maxUploadBytes = 48LL * 1024 * 1024;

  // All of them outlive the part, which the pane's controller owns.
  PaperFileActions(QuorvelApi& api, AppController& app, AppHost& host, PaperDetailController& detail);

  // Sends every file that can be read, is small enough and, for the poster,
  // is a PDF or an image, all at once; ends when all were answered and the
  // files were loaded again.
  QCoro::Task<> upload(QStringList paths, QString role = QStringLiteral("added"));
  QCoro::Task<> removeFile(PaperAttachment attachment);
  QCoro::Task<> setMain(PaperAttachment attachment);
  // The two byte fetches throw their failures to the caller.
  QCoro::Task<QByteArray> attachmentBytes(PaperAttachment attachment);
  QCoro::Task<QByteArray> mainFileBytes();
  // Through the host's save dialog; false when cancelled or failed.
  QCoro::Task<bool> saveAttachment(PaperAttachment attachment);
  QCoro::Task<bool> saveMain(QString suggestedName);
  // Writes the files one after another into `folder`, each under a free
  // name; gives the number written.
  QCoro::Task<int> saveAllTo(QString folder, bool includeMain);
  [[nodiscard]] const QList<PendingUpload>& uploads() const { return _uploads; }
  [[nodiscard]] int uploadCount() const { return _uploadCount; }

 private:
  QCoro::Task<> sendUpload(qint64 uploadId, QString path, QString role);
  void setUploadProgress(qint64 uploadId, qint64 sent, qint64 total);
  QCoro::Task<bool> writeFile(QString folder, QString name, std::optional<PaperAttachment> attachment);

  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  PaperDetailController& _detail;
  QList<PendingUpload> _uploads;
  QList<qint64> _uploadIds;  // beside _uploads, to find an upload's entry
  qint64 _nextUploadId = 0;
  int _uploadCount = 0;
};

}  // namespace quorvel
