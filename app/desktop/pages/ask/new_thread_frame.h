#pragma once

// The view of a new thread: the frame with its heading, introduction and the
// two type cards (question or comparison), shared with the comparison draft,
// and the new-question view built in it: the scope cards, the composer, four
// ready-made questions and a tip on the other places a thread starts from.
// The view keeps nothing of its own; it reads the Ask controller and changes
// it through its operations.

#include <QList>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_rail_items.h"
#include "desktop/pages/ask/ask_styles.h"

class QVBoxLayout;

namespace quorvel {

class AskController;
class SessionHost;
class ThreadComposer;

// A selectable card: an icon over a title and a meta line.
class PickCard : public HoverTap {
  Q_OBJECT
 public:
  struct Options {
    Icon icon;
    QString title;
    QString meta;
    bool selected = false;
    bool raised = false;
    std::function<void()> onTap;  // none disables the card
  };
  explicit PickCard(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] QSize sizeHint() const override { return {180, 78}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {80, 78}; }
  // Taller when the meta line needs more than one line at that width.
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  // The meta text as it is drawn at the card's width: whole on one line, or
  // broken between its " · " parts.
  [[nodiscard]] QStringList metaLines(double width) const;
  [[nodiscard]] static double textWidthIn(int cardWidth) { return cardWidth - 28.0; }
  [[nodiscard]] static QuorvelTextStyle metaStyle(const QuorvelType& type);

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  Options _options;
};

// At most 620 wide, centred and scrolled as a whole: "New thread", the
// introduction, the type cards and the sections below them.
class NewThreadFrame : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    qint64 paperCount = 0;
    ThreadType type = ThreadType::question;
    qint64 creditsEach = 2;
    std::function<void(ThreadType)> onType;
  };
  // The frame takes the sections.
  NewThreadFrame(Options options, QList<QWidget*> sections, QWidget* parent = nullptr);
  void setOptions(Options options);
  [[nodiscard]] PickCard* questionCard() const { return _question; }
  [[nodiscard]] PickCard* comparisonCard() const { return _comparison; }
  // "Ask a question of this library, … this project’s 3 papers and …".
  static QString introduction(qint64 paperCount);

 private:
  Options _options;
  class TextLabel* _intro = nullptr;
  PickCard* _question = nullptr;
  PickCard* _comparison = nullptr;
};

class NewQuestionView : public QWidget {
  Q_OBJECT
 public:
  struct Starter {
    QString kind;
    QString label;
    QString text;
  };
  static const QList<Starter>& starters();

  struct Options {
    // The composer's text, the page's, shared with the thread view.
    QTextDocument* composerText = nullptr;
    std::function<void()> onSend;
    std::optional<QString> blockedReason;
    std::function<void()> onCompare;
    std::function<void()> onOpenLibrary;
    std::function<void()> onOpenWriting;
    // The pickers; by default the modal scope dialogs. Tests give their own.
    std::function<QCoro::Task<std::optional<AskScope>>(QWidget*, QList<ScopeFolderOption>, AskScope)>
        pickFolder;
    std::function<QCoro::Task<std::optional<AskScope>>(QWidget*, QList<ScopePaperOption>, AskScope)>
        pickPaper;
  };

  NewQuestionView(AskController& ask, SessionHost& app, Options options, QWidget* parent = nullptr);

  void rebuild();
  // The steps of bringing the view up to the controller, top to bottom.
  void updateFrame(qint64 paperCount);
  void updateLibraryCard(qint64 paperCount);
  void updateFolderCard(const QList<ScopeFolderOption>& folders);
  void updatePaperCard(const QList<ScopePaperOption>& papers, qint64 paperCount);
  void updateComposer();
  void updateStarters(const QList<ScopePaperOption>& papers, const QList<ScopeFolderOption>& folders);
  [[nodiscard]] NewThreadFrame* frame() const { return _frame; }
  [[nodiscard]] ThreadComposer* composer() const { return _composer; }
  [[nodiscard]] QList<PickCard*> scopeCards() const { return _scopeCards; }
  [[nodiscard]] QList<HoverTap*> starterRows() const { return _starters; }

  QCoro::Task<> start(Starter starter);
  QCoro::Task<> pickFolder();
  QCoro::Task<> pickPaper();

 private:
  QPointer<AskController> _ask;
  SessionHost& _app;
  Options _options;
  NewThreadFrame* _frame = nullptr;
  QWidget* _scopeRow = nullptr;
  QWidget* _scopeSpinner = nullptr;
  QList<PickCard*> _scopeCards;
  ThreadComposer* _composer = nullptr;
  QList<HoverTap*> _starters;
};

}  // namespace quorvel
