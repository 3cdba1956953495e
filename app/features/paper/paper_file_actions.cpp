/*
 * Uploads, removes, chooses and saves a paper's files in coroutines that report to the user
 * through the pane's controller and the host. Methods that use the object after an await hold an
 * owner guard and stop when it no longer holds, because the pane may close meanwhile. Running
 * uploads live in two parallel lists, entries and ids, which must change together. Both ways of
 * saving take their content from the two byte fetches and turn what those throw into a message.
 */
#include "features/paper/paper_file_actions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/api_file.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/paper/paper_detail_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kPosterRole = QStringLiteral("poster");
// Lower case and with the dot, to match what extensionOf gives once it is lowered; "Poster.PDF" is
// accepted.
const QStringList kPosterExtensions = {
    QStringLiteral(".pdf"), QStringLiteral(".png"),  QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
    QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".svg")};

// The text from the last dot, with the dot; a dot that opens or ends the
// name marks no extension (".pdf" is a hidden file's whole name).
QString extensionOf(const QString& name) {
  // The first test also covers a name without a dot, where the position is -1. Only the last part
  // counts: "data.tar.gz" gives ".gz".
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0 || dot == name.size() - 1) return {};
  return name.mid(dot);
}

// `name` inside `folder`, or "{stem} {n}{extension}" for the first n from 2
// that no file holds yet.
QString freePath(const QDir& folder, const QString& name) {
  QString candidate = folder.filePath(name);
  if (!QFileInfo::exists(candidate)) return candidate;
  // The name is split so that the number lands before the extension: "notes.pdf" becomes "notes
  // 2.pdf", and "notes" becomes "notes 2". The path is free only at the moment of the check, so
  // the caller still has to open it without overwriting.
  const QString extension = extensionOf(name);
  const QString stem = name.left(name.size() - extension.size());
  for (int n = 2;; ++n) {
    candidate = folder.filePath(stem + u' ' + QString::number(n) + extension);
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

// Gives the error log an exception that names the path. The text is held as a std::string member,
// so the pointer from what() stays valid as long as the exception does.
class FileReadError final : public std::exception {
 public:
  explicit FileReadError(QString path) : _what(QStringLiteral("cannot read %1").arg(path).toStdString()) {}
  [[nodiscard]] const char* what() const noexcept override { return _what.c_str(); }

 private:
  std::string _what;
};

}  // namespace

// The detail controller is also the QObject parent, so it deletes this object with itself.
PaperFileActions::PaperFileActions(QuorvelApi& api, AppController& app, AppHost& host,
                                   PaperDetailController& detail)
    : QObject(&detail), _api(api), _app(app), _host(host), _detail(detail) {}

// ---- Uploads ----------------------------------------------------------------------

QCoro::Task<> PaperFileActions::upload(QStringList paths, QString role) {
  const OwnerGuard guard(this);
  AppHost::MessageOptions errorToast;
  errorToast.error = true;
  std::vector<QCoro::Task<>> sends;
  // A refused file is told to the user and skipped; the rest of the selection still goes out.
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.isFile() || !info.isReadable()) {
      logControllerError(std::make_exception_ptr(FileReadError(path)));
      _host.showMessage(QStringLiteral("%1 could not be read.").arg(name), errorToast);
      continue;
    }
    const qint64 size = info.size();
    if (size > maxUploadBytes) {
      _host.showMessage(QStringLiteral("%1 is over 48 MB, so it was not attached.").arg(name), errorToast);
      continue;
    }
    if (role == kPosterRole && !kPosterExtensions.contains(extensionOf(name).toLower())) {
      _host.showMessage(QStringLiteral("A poster has to be a PDF or an image."), errorToast);
      continue;
    }
    // Counts accepted files and is not lowered when one ends, unlike the length of _uploads.
    ++_uploadCount;
    // An id names the upload for its whole run. Its position in the list can't, since entries
    // before it may be removed first.
    const qint64 id = _nextUploadId++;
    _uploads.append({name, size, 0});
    _uploadIds.append(id);
    _detail.notify(PaperDetailController::uploadsChanged);
    // A QCoro task starts running when it is called, so the requests overlap and the entry has to
    // be in both lists by now.
    sends.push_back(sendUpload(id, path, role));
  }
  // This only collects the ends, in order; a request that finished early is simply picked up here.
  // The guard is tested after each await, before the object is used again.
  for (auto& send : sends) {
    co_await std::move(send);
    if (!guard) co_return;
  }
  // One reload serves all the files, and it also runs when every path was refused.
  co_await _detail.loadFiles(true);
}

QCoro::Task<> PaperFileActions::sendUpload(qint64 uploadId, QString path, QString role) {
  const OwnerGuard guard(this);
  // Progress arrives on the event loop while the request runs; the pane may
  // be gone by then.
  QPointer<PaperFileActions> self(this);
  auto progress = [self, uploadId](qint64 sent, qint64 total) {
    if (self) self->setUploadProgress(uploadId, sent, total);
  };
  // The paper's id is read before the await and stays the same for the whole request.
  const qint64 paperId = _detail.paper().id();
  auto sent = co_await awaitLogged(guard, _api.paperDetail.uploadAttachment(paperId, path, progress, role));
  if (!sent) co_return;
  if (!sent->ok()) _detail.say(sent->error());
  // The position is looked up only now, because other uploads may have ended during the await and
  // shifted it. A failed upload leaves the lists as well.
  const qsizetype at = _uploadIds.indexOf(uploadId);
  if (at >= 0) {
    _uploads.removeAt(at);
    _uploadIds.removeAt(at);
  }
  _detail.notify(PaperDetailController::uploadsChanged);
}

void PaperFileActions::setUploadProgress(qint64 uploadId, qint64 sent, qint64 total) {
  // Without a known total there is no share to show, and the division below would be by zero.
  if (total <= 0) return;
  const qsizetype at = _uploadIds.indexOf(uploadId);
  // Progress for an entry that has already been removed is dropped.
  if (at < 0) return;
  // 12 MB sent of 48 MB gives 0.25; the clamp keeps the share within 0 and 1 whatever the counts
  // say.
  _uploads[at].progress = std::clamp(double(sent) / double(total), 0.0, 1.0);
  _detail.notify(PaperDetailController::uploadsChanged);
}

// ---- Removing and choosing the main file ------------------------------------------

QCoro::Task<> PaperFileActions::removeFile(PaperAttachment attachment) {
  if (!_detail.files().value) co_return;
  const OwnerGuard guard(this);
  // A copy, because the shown list is replaced before the service answers and a failure has to put
  // this one back.
  const PaperAttachments before = *_detail.files().value;
  const QString id = attachment.id();
  QList<PaperAttachment> kept;
  for (const PaperAttachment& other : before.attachments()) {
    if (other.id() != id) kept.append(other);
  }
  // The file disappears from the pane at once, ahead of the request.
  _detail.showFiles(before.withAttachments(std::move(kept)));
  const qint64 paperId = _detail.paper().id();
  auto removed = co_await awaitLogged(guard, _api.paperDetail.deleteAttachment(paperId, id));
  if (!removed) co_return;
  if (!removed->ok()) {
    _detail.showFiles(before);
    _detail.say(removed->error());
  }
  // Runs after success and failure alike, so the pane ends on the list the service holds. It is
  // detached, so this coroutine ends without waiting for it.
  startDetached(_detail.loadFiles(true));
}

QCoro::Task<> PaperFileActions::setMain(PaperAttachment attachment) {
  const OwnerGuard guard(this);
  const qint64 paperId = _detail.paper().id();
  const QString id = attachment.id();
  // Nothing shown changes until the service has accepted the choice, so a failure needs no
  // undoing.
  auto chosen = co_await awaitLogged(guard, _api.paperDetail.setMainAttachment(paperId, id));
  if (!chosen) co_return;
  if (!chosen->ok()) {
    _detail.say(chosen->error());
    co_return;
  }
  const SetMainResult result = chosen->value();
  _detail.showFiles(result.attachments);
  // The offline copy is the old main file's PDF.
  auto removed = co_await awaitLogged(guard, _app.store().removeDocument(paperId));
  if (!removed) co_return;
  if (!removed->ok()) _detail.say(removed->error());
  // Comes after the removal of the stored copy, so the refresh does not start while the old PDF is
  // still being removed. A failed removal is told, but the main file has changed by then and the
  // remaining steps still run.
  _detail.refreshPaper();
  _detail.inform(result.reprocessSuggested
                     ? QStringLiteral("Main file changed. Process it again to update the summary.")
                     : QStringLiteral("Main file changed."));
}

// ---- Bytes and saving -------------------------------------------------------------

QCoro::Task<QByteArray> PaperFileActions::attachmentBytes(PaperAttachment attachment) {
  // No guard is needed here: the ids are read before the await and no member is used after it.
  const qint64 paperId = _detail.paper().id();
  const QString id = attachment.id();
  co_return co_await _api.paperDetail.attachmentBytes(paperId, id);
}

QCoro::Task<QByteArray> PaperFileActions::mainFileBytes() {
  const qint64 paperId = _detail.paper().id();
  QByteArray bytes = co_await _api.client.downloadPaperBytes(paperId);
  // Checks the content itself, so an empty reply or some other text is not passed on as a PDF.
  if (!bytes.startsWith("%PDF-")) throw ApiException(QStringLiteral("The downloaded file is not a PDF"));
  co_return bytes;
}

QCoro::Task<bool> PaperFileActions::saveAttachment(PaperAttachment attachment) {
  const OwnerGuard guard(this);
  // The name comes from the service or another member: only a plain file
  // name may reach the dialog.
  const QString name = safeBaseName(attachment.name()).value_or(QStringLiteral("File"));
  auto bytes = co_await awaitLogged(guard, attachmentBytes(attachment));
  if (!bytes) co_return false;
  if (!bytes->ok()) {
    _detail.say(bytes->error(), QStringLiteral("%1 didn\u2019t download.").arg(name));
    co_return false;
  }
  const QString extension = extensionOf(name);
  // The dialog gets the extension without its dot: "plot.png" gives "png", and a name without an
  // extension gives an empty list.
  const QStringList extensions = extension.isEmpty() ? QStringList() : QStringList{extension.mid(1)};
  const QByteArray content = bytes->value();
  const std::optional<QString> saved = co_await _host.saveFile(name, content, extensions);
  co_return saved.has_value();
}

QCoro::Task<bool> PaperFileActions::saveMain(QString suggestedName) {
  const OwnerGuard guard(this);
  // The download comes before the dialog, so a failed one never asks the user for a place.
  auto bytes = co_await awaitLogged(guard, mainFileBytes());
  if (!bytes) co_return false;
  if (!bytes->ok()) {
    _detail.say(bytes->error(), QStringLiteral("The main PDF didn\u2019t download."));
    co_return false;
  }
  const QString name = safeBaseName(suggestedName).value_or(QStringLiteral("Paper.pdf"));
  const QByteArray content = bytes->value();
  const QStringList extensions{QStringLiteral("pdf")};
  const std::optional<QString> saved = co_await _host.saveFile(name, content, extensions);
  co_return saved.has_value();
}

QCoro::Task<int> PaperFileActions::saveAllTo(QString folder, bool includeMain) {
  if (!_detail.files().value) co_return 0;
  const OwnerGuard guard(this);
  // A copy, so a reload during the writes can't change the list being walked.
  const PaperAttachments files = *_detail.files().value;
  int written = 0;
  if (includeMain && files.main()) {
    const QString name = files.main()->name().isEmpty() ? QStringLiteral("Paper.pdf") : files.main()->name();
    // An empty attachment tells writeFile to fetch the main file.
    const std::optional<PaperAttachment> none;
    const bool ok = co_await writeFile(folder, name, none);
    if (!guard) co_return written;
    // The bool adds 1 for a file written and 0 for a failed one, which does not stop the others.
    written += ok;
  }
  // Each write ends before the next begins, so two attachments called "data.csv" become "data.csv"
  // and "data 2.csv".
  for (const PaperAttachment& attachment : files.attachments()) {
    const QString name = attachment.name().isEmpty() ? QStringLiteral("File") : attachment.name();
    const std::optional<PaperAttachment> one = attachment;
    const bool ok = co_await writeFile(folder, name, one);
    if (!guard) co_return written;
    written += ok;
  }
  co_return written;
}

QCoro::Task<bool> PaperFileActions::writeFile(QString folder, QString name,
                                              std::optional<PaperAttachment> attachment) {
  const OwnerGuard guard(this);
  // Names come from the service: a name such as "../../.bashrc" must land
  // inside the chosen folder as a plain file.
  const QString safeName =
      safeBaseName(name).value_or(attachment ? QStringLiteral("File") : QStringLiteral("Paper.pdf"));
  QCoro::Task<QByteArray> fetch = attachment ? attachmentBytes(*attachment) : mainFileBytes();
  auto bytes = co_await awaitLogged(guard, std::move(fetch));
  if (!bytes) co_return false;
  const QString failed = QStringLiteral("%1 didn\u2019t download.").arg(safeName);
  if (!bytes->ok()) {
    _detail.say(bytes->error(), failed);
    co_return false;
  }
  // Chosen after the download, so files that reached the folder in the meantime are taken into
  // account.
  const QString path = freePath(QDir(folder), safeName);
  const QByteArray content = bytes->value();
  QFile file(path);
  // NewOnly: a file that appeared since the free name was picked is kept.
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  const bool opened = ok;
  // A short write, as on a full disk, counts as a failure.
  ok = ok && file.write(content) == content.size();
  // Closing flushes what QFile still buffers, so a write error may show only now; the check has to
  // follow the close.
  if (opened) {
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
  }
  if (!ok) {
    // The error text is taken before the removal, which may reset it. Only a file that this call
    // opened is removed: when the open failed, the path may hold someone else's file.
    const auto error = std::make_exception_ptr(ApiException(file.errorString()));
    // A half-written file is not a saved one.
    if (opened) file.remove();
    logControllerError(error);
    _detail.say(error, failed);
    co_return false;
  }
  co_return true;
}

}  // namespace quorvel

#include "moc_paper_file_actions.cpp"
