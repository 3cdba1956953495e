#pragma once

// The ask-the-library conversation of the open writing: the conversation
// with its questions, the scope of the next question (the whole library or a
// folder, with paper counts from the project's folder tree and library
// counts), posting a question, following its answer over the answer's event
// stream (each "connected" makes the next delta replace the text, so a
// reconnection never repeats text), stopping it, clearing the conversation,
// and the cited papers as citation candidates for the answer view.
//
// One belongs to each WritingAssistant. Posted answers and late stream events
// belong to the writing they were asked in: every wait is followed by a check
// that the same writing's conversation is still the one open.

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/ask.h"
#include "models/ask_scope.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/library_counts.h"
#include "models/writing_assistant.h"

namespace quorvel {

class QuorvelApi;
class SseStream;
struct SseEvent;
class WritingAssistant;

struct FlatFolder {
  int depth = 0;
  FolderNode folder;
};

// The folder tree depth-first, each root followed by its whole subtree.
QList<FlatFolder> flattenFolderTree(const QList<FolderNode>& roots);

class WritingAsk : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr qint64 maxSourceLookup = 100;
  // Said, followed by the reason, when a question cannot be asked because
  // the conversation could not be opened; the question is then not sent.
  static inline const QString notOpenedMessage =
      QStringLiteral("The conversation could not be opened, so the question was not sent: ");
  // The error of an answer whose final text could not be fetched, followed
  // by the reason.
  static inline const QString unfetchedMessage = QStringLiteral("The answer could not be loaded. ");

  // What a change touched, as changesFlushed() reports it. Every change but
  // a delta of the followed answer says "anything".
  enum Change : ChangeFlags {
    // Only the streamed text of the followed answer moved: the answer
    // followed, the conversation and everything else are as they were.
    streamedTextChange = 1u << 0,
  };

  WritingAsk(QuorvelApi& api, WritingAssistant& assistant, QObject* parent = nullptr);
  ~WritingAsk() override;

  [[nodiscard]] const std::optional<QString>& openedFor() const { return _openedFor; }
  [[nodiscard]] const std::optional<Conversation>& conversation() const { return _conversation; }
  [[nodiscard]] const std::optional<AskScope>& chosenScope() const { return _chosenScope; }
  [[nodiscard]] const QList<FlatFolder>& folders() const { return _folders; }
  [[nodiscard]] const QMap<qint64, FolderCounts>& folderCounts() const { return _folderCounts; }
  [[nodiscard]] const std::optional<qint64>& libraryTotal() const { return _libraryTotal; }
  [[nodiscard]] const std::optional<QString>& streamingAnswerId() const { return _streamingAnswerId; }
  [[nodiscard]] const std::optional<QString>& streamingQuestionId() const { return _streamingQuestionId; }
  [[nodiscard]] const QString& streamingText() const { return _streamingText; }
  [[nodiscard]] const std::optional<Answer>& streamedAnswer() const { return _streamedAnswer; }
  [[nodiscard]] bool sending() const { return _sending; }
  [[nodiscard]] bool stopping() const { return _stopping; }
  [[nodiscard]] bool clearing() const { return _clearing; }
  [[nodiscard]] const QHash<qint64, CiteCandidate>& sources() const { return _sources; }
  // Answers whose stream ended and whose final fetch failed: shown as failed
  // until retryAnswer() fetches them.
  [[nodiscard]] const QSet<QString>& unfetched() const { return _unfetched; }
  [[nodiscard]] const std::optional<QString>& retrying() const { return _retrying; }

  // The chosen scope, else the conversation's, else the whole library.
  [[nodiscard]] AskScope effectiveScope() const;
  [[nodiscard]] QString scopeName() const;
  [[nodiscard]] std::optional<qint64> scopePapers() const;
  [[nodiscard]] bool canAsk() const;
  [[nodiscard]] std::optional<qint64> price() const;

  QCoro::Task<> open();
  // None: the whole library.
  void chooseScope(std::optional<AskScope> scope);
  QCoro::Task<bool> send(QString question, QString context);
  QCoro::Task<> stop();
  // Fetches an unfetched answer again; one still being written is followed.
  QCoro::Task<> retryAnswer(QString answerId);
  QCoro::Task<> clear();
  void reset();
  void dispose();

 private:
  friend struct WritingAskProbe;

  void notify(ChangeFlags flags = kAnyChange);
  [[nodiscard]] std::optional<FolderNode> scopeFolder() const;
  QCoro::Task<> loadFolders(QString projectId);
  QCoro::Task<> reload();
  QCoro::Task<> loadSources(QList<AskQuestion> questions);
  void follow(const QString& answerId, const std::optional<QString>& questionId);
  void onStreamEvent(const SseEvent& event);
  QCoro::Task<> finish(QString answerId);
  // Puts the answer into its question (found by the answer's id or the
  // question id) in the conversation.
  void placeAnswer(const QString& answerId, const std::optional<QString>& questionId, const Answer& answer);
  void cancelStream();

  QuorvelApi& _api;
  WritingAssistant& _assistant;

  std::optional<QString> _openedFor;
  std::optional<Conversation> _conversation;
  std::optional<AskScope> _chosenScope;
  QList<FlatFolder> _folders;
  std::optional<QString> _foldersFor;
  QMap<qint64, FolderCounts> _folderCounts;
  std::optional<qint64> _libraryTotal;
  std::optional<QString> _streamingAnswerId;
  QString _streamingText;
  std::optional<Answer> _streamedAnswer;
  bool _sending = false;
  bool _stopping = false;
  bool _clearing = false;
  std::unique_ptr<SseStream> _stream;
  bool _replaceNext = true;
  std::optional<QString> _streamingQuestionId;
  QHash<qint64, CiteCandidate> _sources;
  // Why the last open failed, while it has not succeeded since.
  std::optional<QString> _openError;
  QSet<QString> _unfetched;
  std::optional<QString> _retrying;
  // Moves on at every reset: a wait begun before it belongs to a writing
  // that is no longer the open one.
  quint64 _era = 0;
  bool _disposed = false;
};

}  // namespace quorvel
