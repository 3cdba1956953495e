#pragma once

// The tablet's Ask screen: the thread rail in day groups, the open thread's
// questions and answers with their citations, the composer, and on demand
// the panel of the cited source. All Ask state is the project's
// AskController's, shared with every Ask page; the screen keeps only the
// composer's text and whether the source panel is open.

#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "models/json.h"
#include "ui/ask/ask_thread_rail.h"
#include "ui/shell/mobile_screens.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class Answer;
class AppHost;
class AskAnswerParagraphs;
class AskController;
class AskQuestion;
class SessionHost;
class TIconButton;
class TTextField;
class TextLabel;

class AskScreen : public KitWidget, public ShellPageFollower {
  Q_OBJECT
 public:
  static constexpr int kCompactBelow = 900;
  static inline const QString kOfflineNotice =
      QStringLiteral("Offline — your question is kept until you reconnect.");

  // `item`: a thread id, "new", or none for the Ask tab's root.
  // `app` tells whether the application is online, which the composer follows.
  AskScreen(AskController& controller, SessionHost& app, AppHost& host, std::optional<QString> item,
            QWidget* parent = nullptr);
  ~AskScreen() override;

  QCoro::Task<> send();
  // Another thread (or "new") opened from this screen: the screen stays,
  // with its rail where it was, and the controller opens that thread.
  void pageChanged(const mobile::MobilePage& page) override;
  [[nodiscard]] bool compact() const { return width() < kCompactBelow; }
  [[nodiscard]] bool panelShown() const;
  void closePanel();

  [[nodiscard]] TTextField* composerField() const { return _field; }
  [[nodiscard]] TIconButton* sendButton() const { return _send; }
  // The parts as now laid out; the rail and panel are none when left out.
  [[nodiscard]] AskThreadRail* rail() const { return _rail && !_rail->isHidden() ? _rail.data() : nullptr; }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] QWidget* conversation() const { return _conversation; }
  [[nodiscard]] QWidget* composerBox() const { return _composer; }
  [[nodiscard]] QString titleText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> bootstrap();
  void queueRebuild();
  void rebuild();
  // Shows or hides the rail and brings it up to the threads when they changed.
  void placeRail(bool isCompact, bool shown, const QString& railKey);
  // Lays the page out again after the live paragraphs changed.
  void growPage();
  // What the rail shows, as one text: the same text, the same rail.
  [[nodiscard]] QString railSignature(bool isCompact) const;
  // What the screen shows but the streamed text, as one text.
  [[nodiscard]] QString shapeSignature() const;
  [[nodiscard]] QWidget* buildTopBar();
  [[nodiscard]] QWidget* buildConversation();
  [[nodiscard]] QWidget* buildQuestion(const AskQuestion& question);
  [[nodiscard]] QWidget* buildStreaming(const AskQuestion& question, bool live);
  [[nodiscard]] QWidget* buildAnswer(const QString& questionId, const Answer& answer);
  // The paragraphs of that question's answer: the streamed ones kept from
  // the last build, grown to `text`, when they were that question's. The
  // paragraphs of a streaming answer, and those kept, are kept again.
  [[nodiscard]] AskAnswerParagraphs* paragraphsFor(const QString& questionId, const QString& text,
                                                   QSet<qint64> cited, std::function<void(qint64)> onCite,
                                                   bool streaming);
  [[nodiscard]] QWidget* buildPanel();
  void refreshComposer();
  void selectMarker(qint64 number, const Answer& answer);

  QPointer<AskController> _controller;
  SessionHost& _app;
  AppHost& _host;
  std::optional<QString> _item;
  bool _panelOpen = false;
  bool _rebuildQueued = false;
  // Set while the screen empties the field itself: no draft of the user's.
  bool _ownEdit = false;
  std::optional<bool> _builtCompact;

  QHBoxLayout* _row = nullptr;
  QWidget* _main = nullptr;
  QVBoxLayout* _mainColumn = nullptr;
  QPointer<AskThreadRail> _rail;
  QString _railKey;
  QString _shape;
  // The paragraphs of the answer streaming now, which a delta grows in place.
  QPointer<AskAnswerParagraphs> _liveParagraphs;
  // The paragraphs on the page that were streamed, and the question they answer.
  QPointer<AskAnswerParagraphs> _keptParagraphs;
  QString _keptQuestionId;
  // Taken out of the page while it is built again, so the next build shows
  // them (the resent text after a reconnection, the settled answer) with
  // the words already measured and placed; dropped with their thread.
  std::unique_ptr<AskAnswerParagraphs> _spareParagraphs;
  QString _spareQuestionId;
  QString _spareThreadId;
  QWidget* _spareHolder = nullptr;
  // The threads' part of the rail's signature and the records it was told from.
  mutable QList<JsonPtr> _railRecords;
  mutable QString _railThreadsText;
  QPointer<QWidget> _panel;
  QPointer<QWidget> _topBar;
  QScrollArea* _scroll = nullptr;
  QPointer<QWidget> _conversation;
  // Kept across rebuilds so typing is never interrupted.
  QWidget* _composer = nullptr;
  QHBoxLayout* _composerRow = nullptr;
  QVBoxLayout* _composerColumn = nullptr;
  QWidget* _offline = nullptr;
  TTextField* _field = nullptr;
  TIconButton* _send = nullptr;
  TextLabel* _message = nullptr;
};

}  // namespace quorvel
