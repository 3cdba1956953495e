#pragma once

// An open thread: a header with its title, facts, the scope button that opens
// what the next question reads, export and the thread menu; the questions with
// their answers; and follow-ups with the composer, or a note when the thread
// cannot be continued. The view reads the Ask controller and keeps its parts
// by question, so a streamed piece of an answer only moves the list to its end
// and lets that answer's view take the text. The list jumps to the end only
// when the question count or the streamed length changed.

#include <QHash>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/ask/answer_view.h"
#include "desktop/pages/ask/ask_styles.h"
#include "desktop/widgets/d_overlays.h"

class QScrollArea;
class QVBoxLayout;
class QStackedWidget;

namespace quorvel {

class AskController;
class ChipFlow;
class DIconButton;
class SessionHost;
class TextLabel;
class ThreadComposer;

struct ThreadViewInputs {
  QList<DMenuItem> readsItems;
  QList<DMenuItem> threadMenu;
  QString threadMenuHeader;
  bool canExport = false;
  AnswerPolicy policy;
  std::optional<QString> blockedReason;
};

struct ThreadViewCallbacks {
  std::function<void()> onSend;
  std::function<void()> onExport;
  std::function<void(const Answer&, qint64)> onPick;
  std::function<void(const QString&)> onSearchOutside;
  std::function<void()> onNewThread;
  std::function<void()> onInserted;
  // The time of the Clock seam.
  std::function<QDateTime()> now;
};

// The scope name the scope button shows.
QString threadScopeName(const Conversation& thread);
// "ASKED OF ONE PAPER", "ASKED ACROSS 3 PAPERS" or "ASKED OF THE LIBRARY".
QString questionNote(const AskQuestion& question);
QString threadComposerHint(const Conversation& thread);
// "2 QUESTIONS · STARTED … · 4 CR SPENT · ADA’S THREAD".
QString threadMetaLine(const Conversation& thread, const QDateTime& now);

class ThreadScopeButton : public HoverTap {
  Q_OBJECT
 public:
  explicit ThreadScopeButton(QWidget* parent = nullptr);
  void set(const Conversation& thread, bool canContinue, std::function<void()> onOpen);
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] bool showsIndicator() const { return _indicator; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  ScopeGlyph _glyph = ScopeGlyph::library;
  QString _name;
  std::optional<QString> _count;
  bool _indicator = false;
};

class ThreadView : public QWidget {
  Q_OBJECT
 public:
  ThreadView(AskController& ask, SessionHost& app, QTextDocument* composerText, ThreadViewCallbacks callbacks,
             QWidget* parent = nullptr);

  void setInputs(ThreadViewInputs inputs);
  // Brings the view up to the controller (the page calls it on each change).
  void refresh();
  void openReadsMenu();
  [[nodiscard]] DMenu* readsMenu() const { return _readsMenu; }
  [[nodiscard]] DMenu* threadMenu() const { return _threadMenu; }
  [[nodiscard]] ThreadComposer* composer() const { return _composer; }
  // The foot of the thread: the follow-ups and the composer, or the notice.
  [[nodiscard]] QWidget* composerArea() const { return _bottom; }
  [[nodiscard]] ThreadScopeButton* scopeButton() const { return _scope; }
  [[nodiscard]] QScrollArea* list() const { return _scroll; }
  [[nodiscard]] QList<AnswerView*> answerViews() const;
  [[nodiscard]] QList<QWidget*> followUps() const;
  // The text shown in place of the thread ("Loading the thread…"), or the
  // unavailable state's title; empty while a thread shows.
  [[nodiscard]] QString placeholder() const;
  [[nodiscard]] QString notice() const;
  [[nodiscard]] int jumps() const { return _jumps; }
  [[nodiscard]] TextLabel* metaLabel() const { return _meta; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct QuestionParts {
    QWidget* bubble = nullptr;
    TextLabel* bubbleText = nullptr;
    TextLabel* bubbleMeta = nullptr;
    AnswerView* answer = nullptr;
  };
  // The thread's three bands, top to bottom.
  QWidget* buildHeader();
  QWidget* buildList();
  QWidget* buildBottom(QTextDocument* composerText);
  void follow();
  void refreshHeader(const Conversation& thread, bool canContinue);
  // The "Reads" caption gives way when the title would not fit beside it.
  void fitHeader();
  void refreshQuestions(const Conversation& thread);
  void refreshBottom(const Conversation& thread, bool canContinue);
  void showUnavailable(const QString& error);
  // Gives the page the height a grown answer needs, top down.
  void growAround(QWidget* answer);

  QPointer<AskController> _ask;
  SessionHost& _app;
  QPointer<QTextDocument> _composerText;
  ThreadViewCallbacks _callbacks;
  ThreadViewInputs _inputs;

  QStackedWidget* _states = nullptr;
  TextLabel* _loading = nullptr;
  QWidget* _unavailable = nullptr;
  QString _unavailableFor;
  QWidget* _thread = nullptr;
  TextLabel* _title = nullptr;
  TextLabel* _meta = nullptr;
  ThreadScopeButton* _scope = nullptr;
  QWidget* _readsLabel = nullptr;
  QList<QWidget*> _headerControls;
  DMenu* _readsMenu = nullptr;
  DIconButton* _export = nullptr;
  DIconButton* _options = nullptr;
  DMenu* _threadMenu = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _questions = nullptr;
  QStringList _questionOrder;
  QHash<QString, QuestionParts> _parts;
  ChipFlow* _followUps = nullptr;
  QStringList _followUpTexts;
  ThreadComposer* _composer = nullptr;
  QWidget* _bottom = nullptr;
  QWidget* _noticeBox = nullptr;
  TextLabel* _noticeText = nullptr;

  qsizetype _followedCount = 0;
  qsizetype _followedLength = 0;
  int _jumps = 0;
  // The list keeps to its end as it grows.
  bool _pinnedToEnd = false;
};

}  // namespace quorvel
