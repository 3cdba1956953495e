/*
 * Derives what the capture sheet shows from the capture controller and keeps only what belongs to
 * the sheet: the adopted serial, the card's mode, the field's text, the file size and the open
 * picker. State comes in through adopt(), at construction and again from follow() when the serial
 * has moved on, while typing goes the other way through identifierEdited(). The texts and enabled
 * states are worked out on each call, so the view has to ask again after a change. save() runs the
 * controller's save and turns its final status into a toast.
 */
#include "features/mobile_shell/capture_sheet_state.h"

#include <QFileInfo>
#include <QPointer>

#include "data/async/owner_guard.h"
#include "features/capture/capture_controller.h"
#include "features/capture/reference_recognition.h"
#include "models/project.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// A missing path or a directory gives none, and the card then says "PDF" without a size.
std::optional<qint64> captureFileSizeOnDisk(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists() || !file.isFile()) return std::nullopt;
  return file.size();
}

}  // namespace

QString folderLabel(const CaptureController& captures) {
  const std::optional<qint64> chosen = captures.folderId();
  if (!chosen) return QStringLiteral("All papers");
  for (const CaptureFolder& folder : captures.folders()) {
    if (folder.id == *chosen) return folder.label;
  }
  return QStringLiteral("All papers");
}

QString folderLeaf(const CaptureController& captures) {
  // "Methods / Surveys" gives "Surveys". split() returns at least one part, so last() has
  // something to return even for a label without a separator.
  return folderLabel(captures).split(QStringLiteral(" / ")).last();
}

// An empty reader is replaced by the one for the disk before the body runs, because adopt() may
// call it at once.
CaptureSheetState::CaptureSheetState(CaptureController& captures, AppController& app, FileSize fileSize)
    : _captures(captures),
      _app(app),
      _readSize(fileSize ? std::move(fileSize) : FileSize(captureFileSizeOnDisk)) {
  adopt();
}

void CaptureSheetState::adopt() {
  // What belonged to the previous capture is reset before the mode is chosen, so no old size or
  // open picker carries over.
  _adopted = _captures.captureSerial();
  _fieldText = _captures.identifier();
  _pick.reset();
  _fileSize.reset();
  _autofocus = false;
  const std::optional<PendingCapture>& capture = _captures.capture();
  // A file goes before any reference text.
  if (capture && capture->filePath) {
    _mode = CaptureCardMode::file;
    _fileSize = _readSize(*capture->filePath);
    return;
  }
  if (!_captures.identifier().isEmpty()) {
    _mode = CaptureCardMode::reference;
    return;
  }
  // Reached with neither a file nor an identifier. A capture whose input holds some text still
  // gets the field, but not the focus.
  _mode = CaptureCardMode::field;
  // A capture started by hand gets the keyboard at once.
  _autofocus = !capture || capture->input.trimmed().isEmpty();
}

bool CaptureSheetState::follow() {
  if (!_captures.capture() || _adopted == _captures.captureSerial()) return false;
  // True only while identifierEdited() is handing its text on. Adopting now would overwrite the
  // field under the user's hands, so the new serial is just noted.
  if (_editing) {
    _adopted = _captures.captureSerial();
    return false;
  }
  adopt();
  return true;
}

void CaptureSheetState::identifierEdited(const QString& text) {
  // Set before the call because the controller may report its change from inside setIdentifier(),
  // and the view answers such a change with follow().
  _editing = true;
  _fieldText = text;
  _captures.setIdentifier(text);
  _editing = false;
  // A replacement made by that call was remembered; its field is this one.
  if (_captures.capture()) _adopted = _captures.captureSerial();
}

CaptureCardMode CaptureSheetState::mode() const {
  // A refused file shows the field whatever mode was adopted, so that a reference can be given in
  // its place.
  if (_captures.status() == CaptureStatus::rejectedNotPdf) return CaptureCardMode::field;
  return _mode;
}

QString CaptureSheetState::title() const {
  if (!_pick) return QStringLiteral("Save to Quorvel");
  return *_pick == CapturePick::project ? QStringLiteral("Project") : QStringLiteral("Folder");
}

QString CaptureSheetState::leadingLabel() const {
  return _pick ? QStringLiteral("Back") : QStringLiteral("Cancel");
}

bool CaptureSheetState::saveEnabled() const { return !_pick && _captures.canSave(); }

QString CaptureSheetState::cardTitle() const { return _captures.sourceTitle(); }

QString CaptureSheetState::cardMeta() const {
  switch (mode()) {
    case CaptureCardMode::file:
      return capturePdfMeta(_fileSize);
    case CaptureCardMode::reference:
      return captureReferenceMeta(_captures.identifier());
    case CaptureCardMode::field:
      break;
  }
  // Typed text may be anything, and captureReferenceMeta() would label even a stray word as an
  // arXiv id. It is therefore recognised first, and the hint stands until it is.
  const std::optional<QString> reference = importableReference(_captures.identifier());
  if (!reference) return QStringLiteral("PASTE A DOI, ARXIV ID OR LINK");
  return captureReferenceMeta(*reference);
}

std::optional<QString> CaptureSheetState::rejectedNote() const {
  if (_captures.status() != CaptureStatus::rejectedNotPdf) return std::nullopt;
  return _captures.sourceTitle() +
         QStringLiteral(" isn’t a PDF file, so it wasn’t queued. Paste its DOI or link instead.");
}

std::optional<QString> CaptureSheetState::failedNote() const {
  if (_captures.status() != CaptureStatus::failed) return std::nullopt;
  return _captures.message().value_or(QStringLiteral("That paper couldn’t be saved."));
}

std::optional<QString> CaptureSheetState::gateNote() const { return _captures.gateError(); }

QString CaptureSheetState::projectValue() const {
  if (const std::optional<Project> project = _captures.project()) return project->name();
  return QStringLiteral("Choose a project");
}

bool CaptureSheetState::projectChoiceEnabled() const { return !_app.library().projects().isEmpty(); }

bool CaptureSheetState::folderChoiceEnabled() const { return _captures.project().has_value(); }

QString CaptureSheetState::buttonLabel() const {
  // The order decides which obstacle is named: a closed gate, then a failed attempt, then a
  // missing project or reference.
  if (_captures.gateError()) return QStringLiteral("Adding papers is unavailable");
  const CaptureStatus status = _captures.status();
  if (status == CaptureStatus::failed) return QStringLiteral("Try again");
  // A running save is excepted so that the button keeps its "Save" wording instead of asking for
  // input.
  if (!_captures.canSave() && status != CaptureStatus::saving) {
    return _captures.projectId() ? QStringLiteral("Add a DOI, arXiv ID or link")
                                 : QStringLiteral("Choose a project");
  }
  if (_app.online()) return QStringLiteral("Save to ") + folderLeaf(_captures);
  return QStringLiteral("Save for later");
}

bool CaptureSheetState::buttonEnabled() const {
  if (_captures.gateError()) return false;
  // A failed capture keeps the button on even when canSave() is false, since save() retries it.
  return _captures.canSave() || _captures.status() == CaptureStatus::failed;
}

bool CaptureSheetState::buttonBusy() const { return _captures.status() == CaptureStatus::saving; }

QCoro::Task<std::optional<CaptureToast>> CaptureSheetState::save() {
  // The retry has to come first, because canSave() is then asked about the state it leaves.
  if (_captures.status() == CaptureStatus::failed) _captures.retry();
  if (!_captures.canSave()) co_return std::nullopt;
  const std::optional<Project> project = _captures.project();
  const QString name = project ? project->name() : QStringLiteral("your project");
  // With no folder chosen the toast names the project alone, not "All papers".
  const std::optional<QString> folder =
      _captures.folderId() ? std::optional<QString>(folderLabel(_captures)) : std::nullopt;
  // Composed before the wait, so the toast names the place chosen at the press even if the choice
  // changes or the sheet closes meanwhile.
  const QString destination = captureDestination(name, folder);
  // The controller outlives the sheet; the sheet's own liveness is the
  // view's to check once this ends.
  const QPointer<CaptureController> captures(&_captures);
  // From here on only locals are used and no member of the sheet is read.
  co_await _captures.save();
  if (!captures) co_return std::nullopt;
  const CaptureStatus status = captures->status();
  if (status != CaptureStatus::saved && status != CaptureStatus::queuedOffline) co_return std::nullopt;
  co_return captureSavedToast(destination, status == CaptureStatus::queuedOffline);
}

}  // namespace quorvel
