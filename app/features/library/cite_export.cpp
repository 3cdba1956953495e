/*
 * Drives a citation export: the chosen scope, format, style and fields become a request to the
 * service, whose answer is shown as a preview, saved as a file or put on the clipboard. The free
 * functions hold the table of formats and the wording, while the model holds the choices. A change
 * of choice notifies listeners and schedules a new preview under a higher _generation, so an
 * answer to older choices is dropped. exportFile() and copy() exclude each other through _busy
 * and, on success, end in close(), which emits finished() once.
 */
#include "features/library/cite_export.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/api_file.h"
#include "data/async/owner_guard.h"
#include "features/library/library_citation.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

const QString kNoteRaw = QStringLiteral(
    "Reference-manager formats carry raw metadata; the citation style is applied by whatever imports the "
    "file.");

// Invalid bytes become replacement characters instead of an error, so one bad byte does not cost
// the whole preview or copy.
QString lenientUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace

// True for the formats whose text is shaped by the citation style. citeIncludeRows() uses this to
// switch off the fields a reference list cannot hold.
bool CiteExportFormat::styled() const { return key == u"text" || key == u"markdown" || key == u"docx"; }

// The last return serves markdown, and also any key without a branch of its own.
QString CiteExportFormat::cardLine(const QString& styleShort) const {
  if (key == u"bibtex") return QStringLiteral("LaTeX, Overleaf and Zotero");
  if (key == u"ris") return QStringLiteral("Zotero, Mendeley, Papers, EndNote");
  if (key == u"csljson") return QStringLiteral("Pandoc and citeproc pipelines");
  if (key == u"docx") return QStringLiteral("Styled in ") + styleShort + QStringLiteral(", ready for Word");
  if (key == u"text") return QStringLiteral("Formatted references on the clipboard");
  return QStringLiteral("For notes, READMEs and static sites");
}

// Formats without a branch here, namely bibtex, ris and csljson, fall through to the note on raw
// metadata.
QString CiteExportFormat::note(const QString& styleName) const {
  if (key == u"docx")
    return QStringLiteral("The bibliography is written in ") + styleName +
           QStringLiteral(", with hanging indents.");
  if (key == u"text") {
    return QStringLiteral("References go to the clipboard formatted in ") + styleName +
           QStringLiteral(" — paste anywhere.");
  }
  if (key == u"markdown") {
    return QStringLiteral("The list in ") + styleName +
           QStringLiteral(", venues in *italics*, numbered where the style numbers them.");
  }
  return kNoteRaw;
}

// The first entry doubles as the fallback of citeExportFormat(), so the order matters. Extensions
// keep their dot: replaceExtension() appends them as they stand, and exportFile() strips it. The
// final flag marks a format that is copied instead of saved. The list is static, so references
// into it stay valid.
const QList<CiteExportFormat>& citeExportFormats() {
  static const QList<CiteExportFormat> formats = {
      {QStringLiteral("bibtex"), QStringLiteral("BibTeX"), QStringLiteral(".bib"), false},
      {QStringLiteral("ris"), QStringLiteral("RIS"), QStringLiteral(".ris"), false},
      {QStringLiteral("csljson"), QStringLiteral("CSL JSON"), QStringLiteral(".json"), false},
      {QStringLiteral("docx"), QStringLiteral("Formatted bibliography"), QStringLiteral(".docx"), false},
      {QStringLiteral("text"), QStringLiteral("Plain text"), QStringLiteral(".txt"), true},
      {QStringLiteral("markdown"), QStringLiteral("Markdown"), QStringLiteral(".md"), false},
  };
  return formats;
}

// An unknown key gives the first entry, bibtex, so callers need no check for a missing format.
const CiteExportFormat& citeExportFormat(const QString& key) {
  for (const CiteExportFormat& format : citeExportFormats()) {
    if (format.key == key) return format;
  }
  return citeExportFormats().first();
}

QString citeReferences(qint64 n) { return countedReferences(n); }

QString citeScopeSegmentLabel(const CiteExportRequest& request, CiteExportScope scope) {
  switch (scope) {
    case CiteExportScope::paper:
      return QStringLiteral("This paper");
    case CiteExportScope::selection:
      return request.selection.isEmpty()
                 ? QStringLiteral("Selected")
                 : QStringLiteral("Selected (") + QString::number(request.selection.size()) + u')';
    case CiteExportScope::folder:
      // A folder name of up to 18 characters is used as the label. A longer one becomes "This
      // folder", and the tooltip still gives it in full.
      return request.folderName && request.folderName->size() <= 18 ? *request.folderName
                                                                    : QStringLiteral("This folder");
    case CiteExportScope::project:
      break;
  }
  return QStringLiteral("Whole project");
}

// For a scope that cannot be chosen, the text says what to do first. The conditions match those of
// CiteExportModel::available().
QString citeScopeTooltip(const CiteExportRequest& request, CiteExportScope scope) {
  switch (scope) {
    case CiteExportScope::paper:
      return request.paperId ? QStringLiteral("The paper open in the library")
                             : QStringLiteral("Open a paper to export it alone");
    case CiteExportScope::selection: {
      const qsizetype n = request.selection.size();
      if (n == 0) return QStringLiteral("Select papers in the list first");
      return QString::number(n) + QStringLiteral(" selected ") +
             (n == 1 ? QStringLiteral("paper") : QStringLiteral("papers"));
    }
    case CiteExportScope::folder:
      if (!request.folderId) return QStringLiteral("Open a folder first");
      if (!request.folderName) return QStringLiteral("The open folder");
      return *request.folderName;
    case CiteExportScope::project:
      break;
  }
  return QStringLiteral("Every paper in the library");
}

// Built afresh for each format. The third value says whether the format can use the field, and the
// text after it explains a row. The keys are those the model keeps in _include. A format change
// leaves the ticks there alone, so they are back after a visit to a styled format.
QList<CiteIncludeRow> citeIncludeRows(const CiteExportFormat& format) {
  const bool styled = format.styled();
  const QString noPlace = QStringLiteral("A reference list has no place for this");
  return {
      {QStringLiteral("dois"), QStringLiteral("DOI and source URL"), true, {}, {}},
      {QStringLiteral("keywords"),
       QStringLiteral("Author keywords"),
       !styled,
       styled ? noPlace : QString(),
       {}},
      {QStringLiteral("abstracts"), QStringLiteral("Abstract"), !styled, styled ? noPlace : QString(), {}},
      {QStringLiteral("notes"),
       QStringLiteral("My notes"),
       !styled,
       styled ? noPlace : QStringLiteral("Your own notes on each paper, as an annotation field"),
       {}},
      {QStringLiteral("ascii_only"), QStringLiteral("ASCII only"), format.key == u"bibtex",
       QStringLiteral("Accented letters written as LaTeX commands, for older BibTeX setups"),
       QStringLiteral("BibTeX")},
  };
}

// Only the last extension is replaced: "refs.bib" with ".docx" gives "refs.docx", and "a.tar.gz"
// with ".bib" gives "a.tar.bib". A name without one just gains the new extension.
QString replaceExtension(const QString& name, const QString& extension) {
  static const QRegularExpression last(QStringLiteral("\\.[A-Za-z0-9]+$"));
  QString base = name;
  base.remove(last);
  return base + extension;
}

// The starting scope is read from _request, as the parameter has been moved from by then. This
// needs _request to be declared before _chosen in the class.
CiteExportModel::CiteExportModel(QuorvelApi& api, Clock& clock, ToastController& toasts, QString projectId,
                                 std::optional<Project> project, CiteExportRequest request,
                                 CiteExportHost host, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _clock(clock),
      _toasts(toasts),
      _projectId(std::move(projectId)),
      _project(std::move(project)),
      _request(std::move(request)),
      _host(std::move(host)),
      _chosen(_request.scope) {
  const auto settings = _project ? ProjectWire(_project->raw()).settings() : std::nullopt;
  const QString stored = settings ? settings->exportFormat().value_or(QString()) : QString();
  _format = QStringLiteral("bibtex");
  // A stored format counts only if it is in the table; otherwise bibtex stays.
  for (const CiteExportFormat& format : citeExportFormats()) {
    if (format.key == stored) _format = stored;
  }
  // The style asked for by the caller wins when its id is known, and the library's style is used
  // otherwise.
  _style = _request.initialStyle && citationStyleById(*_request.initialStyle)
               ? *_request.initialStyle
               : libraryCitationStyle(_project);
  const auto include = settings ? settings->exportInclude() : std::nullopt;
  // The defaults apply both when there are no settings and when a single value is missing: DOIs
  // on, the rest off. ASCII only is not read from the settings and starts off each time.
  _include[QStringLiteral("dois")] = include ? include->dois().value_or(true) : true;
  _include[QStringLiteral("keywords")] = include ? include->keywords().value_or(false) : false;
  _include[QStringLiteral("abstracts")] = include ? include->abstracts().value_or(false) : false;
  _include[QStringLiteral("notes")] = include ? include->notes().value_or(false) : false;
  _include[QStringLiteral("ascii_only")] = false;
  // The first preview skips the delay, which serves to gather up later changes.
  schedulePreview(true);
}

CiteExportModel::~CiteExportModel() = default;

bool CiteExportModel::available(CiteExportScope scope) const {
  switch (scope) {
    case CiteExportScope::paper:
      return _request.paperId.has_value();
    case CiteExportScope::selection:
      return !_request.selection.isEmpty();
    case CiteExportScope::folder:
      return _request.folderId.has_value();
    case CiteExportScope::project:
      return true;
  }
  return false;
}

// The fallback is worked out on each read and _chosen is left as it was. The rest of the model
// should ask here and not read _chosen: wireScope() dereferences the paper and folder ids on the
// strength of this check.
CiteExportScope CiteExportModel::scope() const {
  return available(_chosen) ? _chosen : CiteExportScope::project;
}

// The request decides first, then the project's settings, and the default is true. A missing
// setting does not equal false, so only an explicit false leaves subfolders out.
bool CiteExportModel::includeSubfolders() const {
  if (_request.includeSubfolders) return *_request.includeSubfolders;
  const auto settings = _project ? ProjectWire(_project->raw()).settings() : std::nullopt;
  return !(settings && settings->showChildPapers() == false);
}

// One paper and a selection travel in the same form, a list of paper ids. The dumped text of this
// object also serves as the key that ties a reported count to its scope.
Json CiteExportModel::wireScope() const {
  switch (scope()) {
    case CiteExportScope::paper:
      return Json{{"kind", "papers"}, {"paper_ids", Json::array({*_request.paperId})}};
    case CiteExportScope::selection: {
      Json ids = Json::array();
      for (qint64 id : _request.selection) ids.push_back(id);
      return Json{{"kind", "papers"}, {"paper_ids", ids}};
    }
    case CiteExportScope::folder:
      return Json{
          {"kind", "folder"}, {"folder_id", *_request.folderId}, {"include_subfolders", includeSubfolders()}};
    case CiteExportScope::project:
      break;
  }
  return Json{{"kind", "project"}};
}

std::optional<qint64> CiteExportModel::count() const {
  switch (scope()) {
    case CiteExportScope::paper:
      return 1;
    case CiteExportScope::selection:
      return _request.selection.size();
    default:
      break;
  }
  // The size of a folder or project is known only from the service. The number is used only while
  // the scope still matches the one it was reported for, so a folder's count is not shown for the
  // whole project after a switch.
  if (_reportedCount && _countScope == QString::fromStdString(wireScope().dump())) return _reportedCount;
  return std::nullopt;
}

QString CiteExportModel::projectName() const {
  return _project ? _project->name() : QStringLiteral("Project");
}

QString CiteExportModel::scopeLabel() const {
  switch (scope()) {
    case CiteExportScope::paper:
      return _request.paperTitle ? QStringLiteral("“") + *_request.paperTitle + QStringLiteral("”")
                                 : QStringLiteral("This paper");
    case CiteExportScope::selection: {
      const qsizetype n = _request.selection.size();
      return QString::number(n) + QStringLiteral(" selected ") +
             (n == 1 ? QStringLiteral("paper") : QStringLiteral("papers"));
    }
    case CiteExportScope::folder:
      return _request.folderName.value_or(QStringLiteral("This folder"));
    case CiteExportScope::project:
      break;
  }
  return projectName();
}

QString CiteExportModel::subtitle() const {
  QStringList parts;
  // An unknown count is left out of the line, not shown as zero.
  if (const auto n = count()) parts << citeReferences(*n);
  parts << scopeLabel() << citationStyleById(_style)->name;
  return parts.join(QStringLiteral(" · "));
}

QString CiteExportModel::previewBody() const {
  // The failure comes before everything else, since text and count may still be those of an
  // earlier preview.
  if (_previewFailed) return QStringLiteral("The preview didn’t load. The download still works.");
  if (count() == 0) return QStringLiteral("Nothing to export here yet: there are no papers in this scope.");
  QString text = _previewText.value_or(QString());
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  // With 10 references reported, the text ends in "… 7 more"; with 3 or fewer, nothing is added.
  // The line is held back during a load because the number may belong to the previous choices.
  if (!_previewLoading && _reportedCount && *_reportedCount > 3) {
    text += QStringLiteral("\n\n… ") + QString::number(*_reportedCount - 3) + QStringLiteral(" more");
  }
  return text;
}

std::optional<QString> CiteExportModel::filePill() const {
  const CiteExportFormat& info = citeExportFormat(_format);
  if (info.clipboard) return QStringLiteral("clipboard");
  if (!_previewName) return std::nullopt;
  // The name comes from the preview's answer, and a Word export is previewed as text, so the
  // extension has to be set to that of the chosen format.
  return replaceExtension(*_previewName, info.extension);
}

QString CiteExportModel::primaryLabel() const {
  const auto n = count();
  if (citeExportFormat(_format).clipboard) {
    return n ? QStringLiteral("Copy ") + citeReferences(*n) : QStringLiteral("Copy references");
  }
  return n ? QStringLiteral("Export ") + QString::number(*n) : QStringLiteral("Export");
}

// An unknown count is not equal to 0, so the actions stay available before the first preview
// answers and after it fails. Only a known count of zero disables them.
bool CiteExportModel::actionsEnabled() const { return !_busy && count() != 0; }

void CiteExportModel::choose(CiteExportScope scope) {
  if (!available(scope)) return;
  _chosen = scope;
  notifyListeners();
  schedulePreview();
}

void CiteExportModel::chooseFormat(const QString& key) {
  _format = citeExportFormat(key).key;
  notifyListeners();
  schedulePreview();
}

// The key goes to the service unchanged, so it should be one that citeIncludeRows() lists.
void CiteExportModel::setInclude(const QString& key, bool on) {
  _include[key] = on;
  notifyListeners();
  schedulePreview();
}

void CiteExportModel::pickStyle(const QString& id) {
  // An unknown id is refused because copy() and subtitle() look up _style and use the result
  // without a null check.
  if (id == _style || citationStyleById(id) == nullptr) return;
  _style = id;
  notifyListeners();
  schedulePreview();
  if (_host.saveStyle) {
    // The save runs detached, so it can outlast this model. Everything it needs is passed as a
    // parameter: parameters are copied into the coroutine's frame, while captures would die with
    // the temporary lambda. The toasts may be gone by the time it fails, hence the QPointer. A
    // failed save leaves the new style in place here.
    startDetached([](QPointer<ToastController> toasts, std::function<QCoro::Task<>(QString)> run,
                     QString style) -> QCoro::Task<> {
      try {
        co_await run(style);
      } catch (...) {
        if (toasts) {
          toasts->error(QStringLiteral("The project’s style didn’t change. ") +
                        apiErrorMessage(std::current_exception()));
        }
      }
    }(QPointer<ToastController>(&_toasts), _host.saveStyle, id));
  }
}

void CiteExportModel::schedulePreview(bool immediately) {
  // Dropping the waiting timer makes a burst of changes send one request, for the last of them.
  // Raising the generation does the same for a request already under way, whose answer will no
  // longer match.
  _previewTimer.reset();
  ++_generation;
  _previewLoading = true;
  const qint64 generation = _generation;
  if (immediately) {
    startDetached(loadPreview(generation));
    return;
  }
  // The timer's callback may come after the model is gone, so it holds a QPointer and not a bare
  // this.
  const QPointer<CiteExportModel> self(this);
  _previewTimer = _clock.singleShot(previewDelay, [self, generation] {
    if (self) startDetached(self->loadPreview(generation));
  });
}

QCoro::Task<> CiteExportModel::loadPreview(qint64 generation) {
  const OwnerGuard guard(this, _generation);
  // Taken before the wait: the count in the answer belongs to the scope that was sent, not to one
  // chosen meanwhile.
  const QString scopeKey = QString::fromStdString(wireScope().dump());
  // A Word file has no text to show: it is previewed as plain text.
  const QString format = _format == u"docx" ? QStringLiteral("text") : _format;
  Json include = Json::object();
  for (auto it = _include.cbegin(); it != _include.cend(); ++it) include[it.key().toStdString()] = it.value();
  const Json scope = wireScope();
  // The flag after the included fields is true for a preview; exportFile() and copy() pass false.
  auto request = _api.library.exportCitations(_projectId, format, include, true, scope, _style);
  auto outcome = co_await awaitFor(guard, std::move(request));
  // The outcome is tested before any member is read. An answer from an older generation returns
  // with _previewLoading still set, and the newer load clears it.
  if (!outcome || _closed || generation != _generation) co_return;
  _previewLoading = false;
  if (outcome->ok()) {
    _previewFailed = false;
    _previewText = lenientUtf8(outcome->value().bytes);
    _previewName = outcome->value().filename;
    _reportedCount = outcome->value().exportCount;
    _countScope = _reportedCount ? std::optional<QString>(scopeKey) : std::nullopt;
  } else {
    // The earlier text, name and count are kept; previewBody() shows the failure message in place
    // of the text until a load succeeds.
    _previewFailed = true;
  }
  notifyListeners();
}

// A selection has no name of its own and takes the project's, as does a paper without a title. A
// folder called "Methods" gives "Methods bibliography".
QString CiteExportModel::fallbackName() const {
  std::optional<QString> base;
  switch (scope()) {
    case CiteExportScope::paper:
      base = _request.paperTitle;
      break;
    case CiteExportScope::folder:
      base = _request.folderName;
      break;
    case CiteExportScope::project:
      base = _project ? std::optional<QString>(_project->name()) : std::nullopt;
      break;
    case CiteExportScope::selection:
      break;
  }
  return base.value_or(projectName()) + QStringLiteral(" bibliography");
}

QCoro::Task<> CiteExportModel::exportFile() {
  if (!actionsEnabled()) co_return;
  const OwnerGuard guard(this);
  const CiteExportFormat info = citeExportFormat(_format);
  // Blocks a second export or a copy through actionsEnabled() until the save is given up or fails;
  // on success the model closes instead.
  _busy = true;
  notifyListeners();
  Json include = Json::object();
  for (auto it = _include.cbegin(); it != _include.cend(); ++it) include[it.key().toStdString()] = it.value();
  const Json scope = wireScope();
  // Remembered before the wait, for the toast, in case the answer carries no count.
  const std::optional<qint64> known = count();
  auto outcome = co_await awaitFor(
      guard, _api.library.exportCitations(_projectId, info.key, include, false, scope, _style));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _busy = false;
    notifyListeners();
    _toasts.error(QStringLiteral("That export didn’t finish. ") + apiErrorMessage(outcome->error()));
    co_return;
  }
  // ".bib" becomes "bib", the form passed to the save callback; the names built below add the dot
  // themselves.
  const QString extension = info.extension.mid(1);
  // Names from the service's header or from a title never reach the disk as
  // they stand: no folders, no reserved names.
  QString name = outcome->value().filename.value_or(QString());
  if (name.isEmpty()) name = fallbackName() + u'.' + extension;
  // When no usable name is left, the file is called "bibliography" with the format's extension.
  name = safeBaseName(name).value_or(QStringLiteral("bibliography.") + extension);
  const std::optional<qint64> n = outcome->value().exportCount ? outcome->value().exportCount : known;
  // Saving can take as long as the user needs to pick a place, and the toast controller may be
  // gone by then.
  const QPointer<ToastController> toasts(&_toasts);
  // The save goes on when the dialog closes meanwhile; only the toast is skipped.
  std::optional<QString> path;
  if (_host.saveFile) {
    QByteArray bytes = outcome->value().bytes;
    QStringList extensions;
    extensions << extension;
    auto saving = _host.saveFile(name, std::move(bytes), std::move(extensions));
    path = co_await std::move(saving);
  }
  if (!guard.alive() || _closed) co_return;
  // No path means that nothing was saved, or that the host has no saveFile. The model stays open
  // without a toast, ready for another try.
  if (!path) {
    _busy = false;
    notifyListeners();
    co_return;
  }
  if (toasts) {
    toasts->show(n ? citeReferences(*n) + QStringLiteral(" exported as ") + info.label
                   : QStringLiteral("Exported as ") + info.label);
  }
  close();
}

QCoro::Task<> CiteExportModel::copy() {
  if (!actionsEnabled()) co_return;
  const OwnerGuard guard(this);
  // Anything other than markdown is copied as plain text, so a raw format such as bibtex gives
  // formatted references here.
  const QString format = _format == u"markdown" ? QStringLiteral("markdown") : QStringLiteral("text");
  _busy = true;
  notifyListeners();
  Json include = Json::object();
  for (auto it = _include.cbegin(); it != _include.cend(); ++it) include[it.key().toStdString()] = it.value();
  const Json scope = wireScope();
  const std::optional<qint64> known = count();
  const QString shortName = citationStyleById(_style)->shortName;
  // Copied into a local, like the style's name, because the answer is put on the clipboard even if
  // the model has gone by then. Only after that is the guard asked whether members may be touched.
  const auto copyText = _host.copyText;
  auto request = _api.library.exportCitations(_projectId, format, include, false, scope, _style);
  std::optional<qint64> n;
  try {
    const ExportedBibliography answer = co_await std::move(request);
    if (copyText) copyText(lenientUtf8(answer.bytes));
    n = answer.exportCount ? answer.exportCount : known;
  } catch (...) {
    // A failure that arrives after the model is gone ends silently, since _busy and _toasts can no
    // longer be reached.
    if (!guard.alive()) co_return;
    _busy = false;
    notifyListeners();
    _toasts.error(QStringLiteral("Those references didn’t copy. ") +
                  apiErrorMessage(std::current_exception()));
    co_return;
  }
  // If the dialog was closed meanwhile, the text is already on the clipboard and only the toast is
  // skipped.
  if (!guard.alive() || _closed) co_return;
  _toasts.show(n ? citeReferences(*n) + QStringLiteral(" copied in ") + shortName
                 : QStringLiteral("References copied in ") + shortName);
  close();
}

// Repeated calls do nothing, so finished() is emitted once. The waiting timer is dropped and the
// generation raised so that no late preview changes a closed model. The signal comes last, so no
// member is used here after a listener has acted on it.
void CiteExportModel::close() {
  if (_closed) return;
  _closed = true;
  _previewTimer.reset();
  ++_generation;
  emit finished();
}

}  // namespace quorvel

#include "moc_cite_export.cpp"
