#pragma once

// One answer of the writing's conversation inside the assistant pane: a
// waiting line until text arrives, the failure alone for a failed answer,
// else a header with the scope, the streamed or final text with its "[n]"
// markers raised (anything else in brackets, "[No source]" too, stays as
// written), one row per cited source, and once complete the offer to draft
// cited prose from it or insert it. Stateless: the pane gives every input.

#include <QClipboard>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "models/ask.h"
#include "models/streamed_paragraphs.h"
#include "models/writing_assistant.h"

class QLabel;
class QTextDocument;
class QVBoxLayout;
struct QuorvelTextStyle;

namespace quorvel {

class DButton;

struct AssistantAnswerInputs {
  std::optional<Answer> answer;
  std::optional<QString> streamingText;
  QString scopeName;
  QHash<qint64, CiteCandidate> sources;
  std::optional<QString> sectionName;
  std::optional<qint64> draftCost;
  std::optional<QString> spendBlock;
  std::function<void(qint64, std::optional<qint64>)> onOpenPaper;
  std::function<void(const QString&)> onCopy;
  std::function<void()> onDraft;
  std::function<void()> onInsert;  // none: no insert button
  // A failed answer that may be fetched again: a "Try again" button, held
  // off while `retrying`.
  std::function<void()> onRetry;
  bool retrying = false;
};

// The pieces the assistant's views share: a plain-text label in a text
// style, a one-pixel divider line and a box that flows its children left to
// right and wraps them.
QLabel* assistantLabel(const QString& text, const QuorvelTextStyle& style, QWidget* parent, bool wrap = true);

class AssistantRule : public QWidget {
 public:
  explicit AssistantRule(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AssistantFlow : public QWidget {
  Q_OBJECT
 public:
  AssistantFlow(double gap, QWidget* parent = nullptr);
  void add(QWidget* child);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(width, false); }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int arrange(int width, bool place) const;
  double _gap;
  QList<QWidget*> _children;
};

// One glyph in a colour role, for the headers of the assistant's views.
class AssistantGlyph : public KitWidget {
 public:
  AssistantGlyph(const Icon& icon, double size, ColourRef colour, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  ColourRef _colour;
};

// The answer text as rich text: every piece escaped, each "[n]" a raised
// number in the accent colour.
QString raisedMarkers(const QString& text, const QString& accent);

class AssistantParagraph;

// Shares out a frame's worth of text layout between the answer paragraphs
// that have some to do, so that however much text arrives at once (a long
// answer in one frame, a reconnect's full text, a conversation built again)
// no turn of the event loop lays out much more than a frame's worth; the rest
// follows over the next frames.
class ParagraphLayoutPacer {
 public:
  static ParagraphLayoutPacer& instance();
  // Work a frame may do, in characters parsed plus characters laid out.
  static constexpr int kFrameBudget = 2000;
  // Takes `cost` from this frame's budget; false when it does not fit, unless
  // nothing was taken yet this frame (every frame makes some progress).
  bool take(int cost);
  // The work taken in the frame under way.
  [[nodiscard]] int spent() const { return _spent; }
  // Has `paragraph` go on with its layout in the next frames.
  void wait(AssistantParagraph* paragraph);

 private:
  ParagraphLayoutPacer() = default;
  void startFrame();
  void serve();
  int _spent = 0;
  Millis _frameStart{-1000};
  QList<QPointer<AssistantParagraph>> _waiting;
  std::unique_ptr<FrameClock::Subscription> _frames;
};

// One paragraph of an answer, drawn as a word-wrapped label of the same rich
// text draws it, and selectable as such a label once the answer is complete.
// It holds the paragraph as consecutive pieces, each its own document, broken
// where a line of the whole paragraph starts at the current width, so each
// piece wraps as that part of the whole would. Text that extends the shown
// text goes into the last piece only: what was shown up to the start of the
// last word stays, the rest is replaced, and a piece that grows long leaves
// its last line to a new one. Text is parsed and laid out a chunk at a time
// within the frame's budget; until all is laid out the height of the rest is
// estimated and the rest is not drawn. A new width, or a text that does not
// extend the shown one, lays the paragraph out afresh the same way.
class AssistantParagraph : public KitWidget {
 public:
  AssistantParagraph(const QFont& font, QString accent, QWidget* parent = nullptr);
  ~AssistantParagraph() override;
  // The paragraph's text, its markers as written.
  void setText(const QString& text);
  [[nodiscard]] const QString& text() const { return _text; }
  // Mouse selection, copying and the context menu of a selectable label.
  void setSelectable(bool selectable);
  [[nodiscard]] bool selectable() const { return _selectable; }

  // Whether the whole text is laid out at the current width.
  [[nodiscard]] bool laidOut() const;
  [[nodiscard]] int layoutWidth() const { return _width; }
  [[nodiscard]] int pieceCount() const;
  // One laid-out line: its top, its height and its text as drawn.
  struct Line {
    qreal y = 0;
    qreal height = 0;
    QString text;
    bool operator==(const Line&) const = default;
  };
  [[nodiscard]] QList<Line> lines() const;
  // The selection as plain text, as a label would copy it.
  [[nodiscard]] QString selectedText() const;
  void selectAll();

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class ParagraphLayoutPacer;
  friend struct KeptLayouts;
  struct Piece;
  // A place in the text as laid out: a piece and a position in its document.
  struct Place {
    int piece = 0;
    int at = 0;
    auto operator<=>(const Place&) const = default;
  };
  // Lays out more of the text within the frame's budget; true when done.
  bool advance();
  // Starts the layout over at `width` (none: until a width is known).
  void restart(int width);
  void useWidth(int width);
  bool adoptKept();
  QTextDocument* newPiece();
  void splitLast();
  // Has what changed painted again: text only grows at the end, so what is
  // above the piece that took it stays as painted.
  void repaintChanged();
  [[nodiscard]] qreal laidHeight() const;
  [[nodiscard]] int estimatedHeight(int width) const;
  [[nodiscard]] Place placeAt(const QPointF& point) const;
  [[nodiscard]] std::pair<Place, Place> selection() const;
  void copySelection(QClipboard::Mode mode) const;

  QFont _font;
  QString _accent;
  QString _text;
  std::vector<Piece> _pieces;
  int _width = 0;         // the width laid out at; 0 until one is known
  qsizetype _parsed = 0;  // the text before this is in the pieces for good
  int _keptAt = 0;        // and ends at this position of the last piece
  bool _tail = false;     // the rest of the text follows it in the last piece
  // The top of what changed since the last repaint was asked for; nothing
  // above it is painted again.
  qreal _changedFrom = 0;
  bool _selectable = false;
  Place _anchor;
  Place _cursor;
  bool _selecting = false;
  mutable bool _plainKnown = false;
  mutable QString _plainFor;  // the text whose plain form is `_plain`
  mutable QString _plain;
};

class AssistantAnswer : public KitWidget {
  Q_OBJECT
 public:
  explicit AssistantAnswer(AssistantAnswerInputs inputs, QWidget* parent = nullptr);
  // Updates in place: while only the streamed text changes, only the
  // paragraph it grows is set again; finished paragraphs keep their layout.
  void setInputs(AssistantAnswerInputs inputs);
  [[nodiscard]] QString displayedText() const;
  // One view a paragraph of the text, none while waiting or failed;
  // selectable once the answer is complete.
  [[nodiscard]] QList<QWidget*> paragraphs() const { return _paragraphs; }
  // How often a paragraph's text was set since the view was made.
  [[nodiscard]] int paragraphSets() const { return _paragraphSets; }
  [[nodiscard]] int sourceRows() const { return _sourceRows; }
  [[nodiscard]] DButton* draftButton() const { return _draft; }

 protected:
  void themeChanged() override { rebuild(); }

 private:
  enum class Shape { waiting, failed, shown };
  [[nodiscard]] Shape shape() const;
  void rebuild();
  void addWaiting(QVBoxLayout* column);
  void addFailure(QVBoxLayout* column);
  void addHeader(QVBoxLayout* column);
  void addText(QVBoxLayout* column);
  void addSources(QVBoxLayout* column);
  void addOffer(QVBoxLayout* column);
  // Brings the paragraph labels in step with the text.
  void showParagraphs();

  AssistantAnswerInputs _inputs;
  Shape _built = Shape::waiting;
  bool _builtComplete = false;
  QWidget* _content = nullptr;
  QWidget* _text = nullptr;
  QList<QWidget*> _paragraphs;
  bool _streamed = false;
  QStringList _shown;  // the text of each paragraph label
  StreamedParagraphs _split;
  int _paragraphSets = 0;
  DButton* _draft = nullptr;
  int _sourceRows = 0;
};

}  // namespace quorvel
