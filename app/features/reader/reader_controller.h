#pragma once

// Everything the reader knows about one open paper: the paper and its PDF,
// all its marks, the project's colour labels, the active tool, pen and colour,
// the page and zoom, the text selection, the note being composed, the cited
// passage, the filters of the mark list and the undo history. The desktop
// reader page and the phone reader each make one per opened paper and
// dispose it when they go.
//
// Every mark write goes through the sync engine's annotation outbox, online
// and offline alike: the write stores a local copy first, the page updates
// from the local store at once, and a reconciliation with the service follows
// in the background. A reload that began before a write is stale once the
// write has been made and is dropped, so it can never bring back a mark the
// user just deleted. Replies, resolving, colour-label renames, exports and
// quotations go straight to the service and need a connection.
//
// The jobs that keep their own state are parts the controller owns, reached
// through its part accessors: ReaderView (the page and the zoom),
// ReaderTools (the tool, colour and pen), ReaderSelection (the text
// selection and the notes around it), ReaderPalette (the colour labels),
// ReaderMarkFilters (the mark list's filters and what they let through) and
// ReaderSyncIndicator (devices, conflicts and queued writes). The controller
// itself keeps what only it owns: loading, the marks and their writes and
// undo, the cited passage, the discussion and the exports.
//
// Every change names the parts of the state it touched (Change): listeners
// hear them at once through partsChanged(), before changed(), and once per
// event-loop turn, gathered, through changesFlushed().

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/comments/highlight_labels.h"
#include "features/reader/annotation_export_controller.h"
#include "features/reader/mark_history.h"
#include "features/reader/reader_mark_filters.h"
#include "features/reader/reader_palette.h"
#include "features/reader/reader_permissions.h"
#include "features/reader/reader_selection.h"
#include "features/reader/reader_sync_indicator.h"
#include "features/reader/reader_sync_view.h"
#include "features/reader/reader_tools.h"
#include "features/reader/reader_values.h"
#include "features/reader/reader_view.h"
#include "models/account.h"
#include "models/annotation_mark.h"
#include "models/change_notifier.h"
#include "models/paper.h"
#include "models/pdf/text_anchor.h"
#include "models/project_note.h"
#include "models/queued_write.h"

namespace quorvel {

class AppController;
class ProjectSession;
class QuorvelApi;
struct SseEvent;

// The mark as the history makes it again after an erase: its kind, page,
// colour, pen, geometry, ink, quote and context, body, tags, visibility and
// the replies of its discussion, each only when present.
Json markData(const AnnotationMark& mark);

class ReaderController : public ChangeNotifier {
  Q_OBJECT

 public:
  // Which part of the state a change touched.
  enum Change : ChangeFlags {
    documentChanged = 1U << 0,   // loading, the paper, its PDF and the error
    viewChanged = 1U << 1,       // the page, the page count and the zoom
    toolChanged = 1U << 2,       // the tool, the colour, the pen's ink and width
    marksChanged = 1U << 3,      // the marks, the colour labels and the undo history
    selectionChanged = 1U << 4,  // the text selection
    noteChanged = 1U << 5,       // the note being composed, the open note and the focused mark
    passageChanged = 1U << 6,    // the cited passage and the resume page
    filterChanged = 1U << 7,     // the mark list's filters
    devicesChanged = 1U << 8,    // the devices that sync marks
  };

  static inline const QString kNotOffline = QStringLiteral("This paper is not available offline.");
  static inline const QString kNoPdf = QStringLiteral("This paper has no PDF.");
  static inline const QString kPdfNotKept = QStringLiteral("This PDF isn\u2019t kept on this computer.");
  static inline const QString kReplyNeedsConnection = QStringLiteral("Changing a reply needs a connection.");
  // The limit of the read-state and passage requests of a load.
  static constexpr Clock::Duration resumeLimit = std::chrono::seconds(4);
  // A grouped ink stroke joins the previous one drawn less than this before.
  static constexpr Clock::Duration inkJoinWindow = std::chrono::milliseconds(2500);

  // Follows the session's project events until dispose(). Loads nothing.
  ReaderController(QuorvelApi& api, AppController& app, qint64 paperId, ProjectSession& session,
                   QObject* parent = nullptr);
  ~ReaderController() override;

  // ---- The parts: each job that keeps its own state, reached here
  [[nodiscard]] ReaderView& viewPart() { return *_view; }
  [[nodiscard]] ReaderTools& toolsPart() { return *_tools; }
  [[nodiscard]] ReaderSelection& selectionPart() { return *_selection; }
  [[nodiscard]] ReaderMarkFilters& filtersPart() { return *_filters; }
  [[nodiscard]] ReaderPalette& palettePart() { return *_palette; }
  [[nodiscard]] ReaderSyncIndicator& syncPart() { return *_sync; }
  [[nodiscard]] const ReaderView& viewPart() const { return *_view; }
  [[nodiscard]] const ReaderTools& toolsPart() const { return *_tools; }
  [[nodiscard]] const ReaderSelection& selectionPart() const { return *_selection; }
  [[nodiscard]] const ReaderMarkFilters& filtersPart() const { return *_filters; }
  [[nodiscard]] const ReaderPalette& palettePart() const { return *_palette; }
  [[nodiscard]] const ReaderSyncIndicator& syncPart() const { return *_sync; }

  // ---- Life
  // The paper, its marks, palette, resume page and PDF; never fails: a failure
  // becomes `error`. A second call while one runs joins it.
  QCoro::Task<> load(std::optional<QString> passageId = std::nullopt);
  QCoro::Task<> refreshMarks(bool fromCache = false);
  void dispose();
  [[nodiscard]] bool disposed() const { return _disposed; }

  // ---- State
  [[nodiscard]] qint64 paperId() const { return _paperId; }
  [[nodiscard]] const QString& projectId() const;
  [[nodiscard]] const std::optional<Paper>& paper() const { return _paper; }
  [[nodiscard]] const std::optional<QString>& documentPath() const { return _documentPath; }
  [[nodiscard]] const std::optional<QByteArray>& pdfBytes() const { return _pdfBytes; }
  [[nodiscard]] bool noPdf() const { return _noPdf; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const QList<AnnotationMark>& marks() const { return _marks; }
  [[nodiscard]] const std::optional<qint64>& resumePage() const { return _resumePage; }
  [[nodiscard]] const std::optional<ReaderPassage>& passage() const { return _passage; }

  // ---- The cited passage
  void setPassageRects(QList<Json> rects);
  void dismissPassage();

  // ---- Queries
  [[nodiscard]] bool isOwner() const;
  [[nodiscard]] ReaderPermissions rights() const;
  [[nodiscard]] bool isMine(const AnnotationMark& mark) const;
  // The application's online state, for what needs the service at once.
  [[nodiscard]] bool online() const;

  // ---- Mark writes (each through the outbox)
  // Fails with std::invalid_argument for a kind other than the three text
  // kinds or an unknown visibility; no rects writes nothing.
  QCoro::Task<> addTextMark(QString kind, qint64 page, QString quote, QString prefix, QString suffix,
                            QList<Json> rects, std::optional<QString> body = std::nullopt,
                            std::optional<QString> colourKey = std::nullopt,
                            QString visibility = QStringLiteral("private"));
  // False when there was no selection.
  QCoro::Task<bool> markSelection(QString kind, std::optional<QString> colourKey = std::nullopt);
  // `rect` is {"page", "x", "y", "w", "h"}; gives the new client id.
  QCoro::Task<QString> addArea(qint64 page, Json rect);
  QCoro::Task<> saveNote(QString body, std::optional<QString> colourKey = std::nullopt,
                         QString visibility = QStringLiteral("private"));
  // `points` are [x, y] pairs. A grouped stroke on the page of the previous
  // grouped stroke, less than 2.5 s after it, joins its ink mark.
  QCoro::Task<> addInk(qint64 page, QList<QPointF> points, bool group = false,
                       QString shape = QStringLiteral("path"));
  QCoro::Task<> updateNote(AnnotationMark mark, std::optional<QString> body = std::nullopt,
                           std::optional<QString> colourKey = std::nullopt,
                           std::optional<QList<QString>> tags = std::nullopt,
                           std::optional<QString> visibility = std::nullopt);
  QCoro::Task<> setVisibility(AnnotationMark mark, QString visibility);
  QCoro::Task<> erase(AnnotationMark mark);
  // One stroke of an own ink mark of several strokes, else the whole mark. A
  // refused change of the drawing fails with the refusal; an index the
  // drawing does not have erases nothing and fails with std::out_of_range.
  QCoro::Task<> eraseStroke(AnnotationMark mark, qsizetype index);

  // ---- Discussion (straight to the service)
  QCoro::Task<> reply(AnnotationMark mark, QString text);
  QCoro::Task<> resolve(AnnotationMark mark, bool resolved);
  QCoro::Task<> editReply(QString replyId, QString text);
  QCoro::Task<> deleteReply(QString replyId);

  // ---- History
  QCoro::Task<> undo();
  QCoro::Task<> redo();
  [[nodiscard]] bool canUndo() const;
  [[nodiscard]] bool canRedo() const;
  [[nodiscard]] MarkHistory& history();

  // ---- Reading progress
  // Sends one report of this visit as the paper's read state. The request
  // does not need this controller once made, so the report of a closing
  // page still goes out after the page and its controller are gone. A
  // failure is logged and passes on.
  [[nodiscard]] QCoro::Task<> reportProgress(Json progress) const;

  // ---- Exports and quoting
  [[nodiscard]] AnnotationExportController annotationExport() const;
  QCoro::Task<Json> quoteInDraft(QString writingId, QString text, qint64 page);
  // The project's writings, to choose where a quote goes.
  [[nodiscard]] QCoro::Task<QList<WritingSummary>> drafts() const;
  QCoro::Task<ProjectNote> addToNote(QString text, qint64 page);

 signals:
  // The parts one change touched, told synchronously, before changed(), so a
  // view that follows the reader within the same turn updates only those.
  void partsChanged(quint32 flags);

 private:
  // The parts tell their changes through the controller, so listeners hear
  // every change, whichever part made it, in one order.
  friend class ReaderSyncIndicator;
  friend class ReaderMarkFilters;
  friend class ReaderView;
  friend class ReaderTools;
  friend class ReaderSelection;
  friend class ReaderPalette;

  struct LastInk {
    std::chrono::milliseconds at;
    QString clientId;
    qint64 page = 1;
  };

  void notify(ChangeFlags flags);
  void onEvent(const SseEvent& event);
  QCoro::Task<> loadOnce(std::optional<QString> passageId);
  QCoro::Task<> loadSteps(std::optional<QString> passageId);
  QCoro::Task<> loadResume(std::optional<QString> passageId);

  // Mark writes (reader_mark_writes.cpp).
  void beginWrite();
  QCoro::Task<> afterWrite();
  QCoro::Task<QString> queueMark(Json data);
  QCoro::Task<QString> makeMark(Json data);
  QCoro::Task<bool> updateById(QString clientId, Json changes);
  QCoro::Task<> removeById(QString id);
  QCoro::Task<> deleteMark(AnnotationMark mark);
  QCoro::Task<> queueUpdate(AnnotationMark mark, Json changes);
  // False when the outbox refused the change; the refusal in `refusal`.
  QCoro::Task<bool> changeInk(AnnotationMark mark, Json newInk, Json oldInk,
                              std::exception_ptr* refusal = nullptr);
  QCoro::Task<> inkStroke(Json stroke, qint64 page, QString colourKey, int widthKey,
                          std::chrono::milliseconds at, bool group);
  QCoro::Task<> changeReply(bool remove, QString replyId, QString text);
  // The outbox row of the mark's write just made that was tried online and
  // not taken (refused by the service, or its answer lost); absent offline.
  QCoro::Task<std::optional<QueuedWrite>> untakenWrite(QString clientKey, QString annotationId);
  [[nodiscard]] std::optional<AnnotationMark> markByClientId(const QString& id) const;

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  qint64 _paperId;

  std::optional<Paper> _paper;
  std::optional<QString> _documentPath;
  std::optional<QByteArray> _pdfBytes;
  bool _noPdf = false;
  bool _loading = true;
  std::optional<QString> _error;
  QList<AnnotationMark> _marks;
  std::optional<qint64> _resumePage;
  std::optional<ReaderPassage> _passage;

  std::unique_ptr<MarkHistory> _history;
  std::optional<LastInk> _lastInk;
  // The strokes run one after another: each waits for the one before.
  SharedRun<> _inkQueue;
  // The load running, joined by a second call.
  std::optional<SharedRun<>> _loadRun;
  // Grows with every mark write: a reload that began before it is stale.
  qint64 _writes = 0;
  // Ids erased here, kept out of any reload answer that still lists them.
  QSet<QString> _erased;
  QMetaObject::Connection _events;
  bool _disposed = false;
  // Children of the controller, made in its constructor.
  ReaderSyncIndicator* _sync = nullptr;
  ReaderMarkFilters* _filters = nullptr;
  ReaderView* _view = nullptr;
  ReaderTools* _tools = nullptr;
  ReaderSelection* _selection = nullptr;
  ReaderPalette* _palette = nullptr;
};

}  // namespace quorvel
