#pragma once

// What the phone and tablet paper screen shows about one paper besides its
// pages: the paper, its summary, the project's colour labels and folder
// names, the paper's marks with the highlights and the project's comment
// threads among them, and the comment or reply being written. One controller
// serves one paper of one open project; the screen makes a new one when
// either changes and disposes the old one.
//
// A new comment goes through the sync service's queue online and offline
// alike, so it is listed at once as a local record. The draft is cleared only
// once the comment is queued: a comment that could not be queued keeps its
// text for another try.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "features/comments/highlight_labels.h"
#include "models/annotation_mark.h"
#include "models/change_notifier.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class AppHost;
class ProjectSession;
class QuorvelApi;
struct SseEvent;

struct HighlightRow {
  AnnotationMark mark;
  QString labelName;

  // "KEY CLAIM · P. 4".
  [[nodiscard]] QString label() const;
  // The mark's body when it has a note.
  [[nodiscard]] std::optional<QString> note() const;
};

struct DiscussionRow {
  QString id;
  QString threadId;
  QString authorName;
  std::optional<QString> authorColour;
  std::optional<QDateTime> createdAt;
  QString body;
  std::optional<QString> quote;

  bool operator==(const DiscussionRow&) const = default;
};

class PaperDiscussionController : public ChangeNotifier {
  Q_OBJECT

 public:
  static inline const QString kNotOffline = QStringLiteral("This paper is not available offline.");
  static inline const QString kReplyNeedsConnection = QStringLiteral("Replying needs a connection.");

  // Follows the session's project events from now until dispose().
  PaperDiscussionController(QuorvelApi& api, AppController& app, AppHost& host, qint64 paperId,
                            ProjectSession& session, QObject* parent = nullptr);

  // The paper, then its folder names, palette, summary and marks. Never
  // fails: a failure becomes the error text.
  QCoro::Task<> load();
  QCoro::Task<> refreshMarks();
  QCoro::Task<> loadSummary();
  // Online only; also reloads the summary when asked or when processing just
  // ended.
  QCoro::Task<> refreshPaper(bool summary = false);

  void setDraft(const QString& text);
  // Replies to the row's thread, the draft prefilled with "@" and a first name.
  void startReply(const DiscussionRow& row);
  // Whether the draft was posted or queued.
  QCoro::Task<bool> send();
  void dispose();

  [[nodiscard]] qint64 paperId() const { return _paperId; }
  [[nodiscard]] const std::optional<Paper>& paper() const { return _paper; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<SummaryData>& summary() const { return _summary; }
  [[nodiscard]] const QList<AnnotationMark>& marks() const { return _marks; }
  [[nodiscard]] const QList<HighlightLabel>& palette() const { return _palette; }
  [[nodiscard]] const QHash<qint64, QString>& folderNames() const { return _folderNames; }
  [[nodiscard]] const QString& draft() const { return _draft; }
  [[nodiscard]] const std::optional<QString>& replyTarget() const { return _replyTarget; }
  [[nodiscard]] const std::optional<QString>& replyName() const { return _replyName; }
  [[nodiscard]] bool sending() const { return _sending; }
  [[nodiscard]] bool disposed() const { return _disposed; }

  [[nodiscard]] QList<HighlightRow> highlights() const;
  [[nodiscard]] QList<DiscussionRow> discussion() const;
  [[nodiscard]] const HighlightLabel& colourFor(const QString& key) const;
  [[nodiscard]] QString draftPlaceholder() const;
  [[nodiscard]] std::optional<QString> folderName() const;
  [[nodiscard]] QString location() const;
  [[nodiscard]] std::optional<QString> addedByName() const;
  [[nodiscard]] QString addedByLine() const;
  [[nodiscard]] std::optional<qint64> pageCount() const;

 private:
  void notify();
  void onEvent(const SseEvent& event);
  QCoro::Task<> loadPalette();
  QCoro::Task<> loadFolderNames();
  QCoro::Task<> loadParts();

  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  ProjectSession& _session;
  qint64 _paperId;
  std::optional<Paper> _paper;
  bool _loading = true;
  std::optional<QString> _error;
  std::optional<SummaryData> _summary;
  QList<AnnotationMark> _marks;
  QList<HighlightLabel> _palette = defaultHighlightLabels();
  QHash<qint64, QString> _folderNames;
  QString _draft;
  std::optional<QString> _replyTarget;
  std::optional<QString> _replyName;
  bool _sending = false;
  bool _disposed = false;
  QMetaObject::Connection _events;
};

}  // namespace quorvel
