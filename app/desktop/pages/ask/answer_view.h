#pragma once

// The answer to one question of an open thread: its paragraphs as plain text
// with numbered citation chips and "NO SOURCE" chips, the text as it streams
// in with a caret and a status row with Stop, the stopped and failed notes,
// the gap note, the cited sources and the answer actions. Everything comes
// from the Ask controller; the view keeps no state of its own.
//
// The view decides what shows and keeps its parts in step; each part is its
// own widget (answer_paragraph_view.h, answer_gap_note.h, answer_sources.h,
// answer_actions.h, answer_writing_status.h).
//
// Changes of the controller are taken once per turn of the event loop, and
// only paragraphs whose content changed are laid out again: a stream that
// connects again and resends the whole text rebuilds nothing it had.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "desktop/pages/ask/answer_actions.h"
#include "desktop/pages/ask/answer_paragraph_view.h"
#include "desktop/pages/ask/answer_sources.h"
#include "desktop/pages/ask/citation_source_list.h"
#include "desktop/pages/ask/inline_citation.h"
#include "models/answer_paragraphs.h"
#include "models/ask.h"
#include "models/streamed_paragraphs.h"

class QVBoxLayout;

namespace quorvel {

class AskController;

class AnswerView : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    // A chip or a source row was tapped.
    std::function<void(const Answer&, qint64)> onPick;
    std::function<void()> onSearchOutside;
    std::function<void()> onStartDraft;
  };

  AnswerView(AskController& controller, AskQuestion question, bool isLast, Callbacks callbacks,
             AnswerPolicy policy, QWidget* parent = nullptr);

  void setQuestion(AskQuestion question, bool isLast);
  void setPolicy(AnswerPolicy policy);
  // Rebuilds now what changed (the view otherwise waits for the next turn).
  void rebuild();

  [[nodiscard]] QList<AnswerParagraphView*> paragraphs() const { return _paragraphs; }
  // How many paragraphs were laid out again since the view was made.
  [[nodiscard]] int paragraphRebuilds() const { return _paragraphRebuilds; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 signals:
  // A rebuild moved the height the view needs at its width; sent before the
  // view is laid out again, so a host can make room first.
  void heightChanged();

 private:
  struct Shown;
  [[nodiscard]] Shown decide() const;
  void schedule();
  QList<AnswerParagraph> paragraphsOf(const QString& text);
  void rebuildParagraphs(const Shown& shown);
  void rebuildTail(const Shown& shown);
  // The parts below the text, in order: the stopped or failed note, the gap
  // note, the sources, the actions and the writing status.
  static constexpr int kTailParts = 5;
  QWidget* makeTailPart(int part, const Shown& shown);

  QPointer<AskController> _controller;
  AskQuestion _question;
  bool _isLast;
  Callbacks _callbacks;
  AnswerPolicy _policy;
  QVBoxLayout* _column = nullptr;
  QList<AnswerParagraphView*> _paragraphs;
  QWidget* _tail = nullptr;
  QVBoxLayout* _tailColumn = nullptr;
  struct TailPart {
    QString key;  // what the part shows; empty when it is not shown
    QWidget* widget = nullptr;
  };
  std::array<TailPart, kTailParts> _tailParts;
  // The sources, which take the selection in place.
  QPointer<AnswerSources> _sources;
  // The answer the parts act on, read when they are used.
  std::optional<Answer> _shownAnswer;
  bool _scheduled = false;
  int _paragraphRebuilds = 0;
  int _needed = -1;
  // The text's paragraphs as read last; the final ones are not read again.
  StreamedParagraphs _split;
  QList<AnswerParagraph> _parsed;
};

}  // namespace quorvel
