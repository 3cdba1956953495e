#pragma once

// The answer to one question of an open thread: its paragraphs as plain text
// with numbered citation chips and "NO SOURCE" chips, the text as it streams
// in with a caret and a status row with Stop, the stopped and failed notes,
// the gap note, the cited sources and the answer actions. Everything comes
// from the Ask controller; the view keeps no state of its own.
//
// Changes of the controller are taken once per turn of the event loop, and
// only paragraphs whose content changed are laid out again: a stream that
// connects again and resends the whole text rebuilds nothing it had.

#include <QList>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"
#include "models/answer_paragraphs.h"
#include "models/ask.h"
#include "models/streamed_paragraphs.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AskController;
class DButton;
class DIconButton;
class DraftPicker;

// What the host lets the answer view offer.
struct AnswerPolicy {
  bool canInsert = false;
  bool canSaveNote = false;
  bool canAskAgain = false;
  // When set, the ask-again button shows this and is disabled.
  std::optional<QString> askAgainBlocked;

  friend bool operator==(const AnswerPolicy&, const AnswerPolicy&) = default;
};

// The trailing text of the sources rule: "3 OF 12 PASSAGES CITED". A cited
// passage was read, so a read count below the cited one (the service left it
// out) is not shown: "1 PASSAGE CITED".
QString sourcesCount(qsizetype cited, qint64 retrieved);

// A numbered citation chip inside a paragraph.
class InlineCitation : public HoverTap {
  Q_OBJECT
 public:
  InlineCitation(qint64 marker, QWidget* parent = nullptr);
  // "citation-chip-3": the chip's object name.
  static QString keyFor(qint64 marker);
  // The action is taken only when the chip gains or loses one: a chip's
  // action is made for its marker, which never changes.
  void set(bool selected, const std::optional<QString>& title, std::function<void()> onTap);
  [[nodiscard]] qint64 marker() const { return _marker; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  qint64 _marker;
  // What the tool tip names, once set.
  std::optional<QString> _named;
  bool _tapSet = false;
};

// The sources list under a settled answer: one widget that lays out, paints
// and hit-tests its rows itself, so a list of hundreds of citations is one
// child to lay out rather than hundreds. Rows are 52 high, 9 apart. The list
// is one Tab stop: the arrow keys, Home and End move between rows, Enter or
// Space opens the current row, as a click opens the one under the pointer.
// Assistive technology sees the list named "Sources" and each row as a
// button named by its paper, described by its facts and match.
class CitationSourceList : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;
  static constexpr int kRowGap = 9;

  struct Row {
    AskCitation citation;
    std::optional<double> score;
  };

  CitationSourceList(QList<Row> rows, std::function<void(qint64 marker)> onOpen, QWidget* parent = nullptr);

  // The row of that marker drawn chosen; none for nullopt or a marker not listed.
  void setSelected(std::optional<qint64> marker);
  [[nodiscard]] std::optional<qint64> selected() const { return _selected; }
  [[nodiscard]] int rowCount() const { return int(_rows.size()); }
  [[nodiscard]] QRect rowRect(int index) const;
  // The row under a point of the list, or -1.
  [[nodiscard]] int rowAt(const QPoint& point) const;
  // The row the keyboard acts on.
  [[nodiscard]] int currentRow() const { return _current; }
  [[nodiscard]] qint64 markerAt(int index) const { return _rows.at(index).citation.marker(); }
  // The row's name and description for assistive technology.
  [[nodiscard]] QString rowName(int index) const;
  [[nodiscard]] QString rowDescription(int index) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Sources"); }
  [[nodiscard]] int accessibleItemCount() const override { return rowCount(); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void themeChanged() override { update(); }

 private:
  void paintRow(QPainter& painter, int index) const;
  void setCurrent(int index);
  void setHovered(int index);
  void open(int index);

  QList<Row> _rows;
  std::function<void(qint64)> _onOpen;
  std::optional<qint64> _selected;
  int _hovered = -1;
  int _current = 0;
};

// One paragraph: words flowed into lines of sans 14 at 1.6, chips centred on
// their line, an optional caret at the end.
class AnswerParagraphView : public KitWidget {
  Q_OBJECT
 public:
  struct Content {
    AnswerParagraph segments;
    // Paper titles by marker, of the citations shown.
    QHash<qint64, QString> titles;
    std::optional<qint64> selected;
    bool caret = false;
    friend bool operator==(const Content&, const Content&) = default;
  };

  // One word, chip or the caret as flowed into the paragraph's lines.
  struct Piece {
    QString text;        // a word with its trailing blank; empty for a chip or the caret
    qint64 marker = -1;  // a citation chip's number; 0 for "NO SOURCE"; -1 otherwise
    bool caret = false;
    QRectF rect;
    friend bool operator==(const Piece&, const Piece&) = default;
  };

  explicit AnswerParagraphView(QWidget* parent = nullptr);
  // Lays out again only when the content differs; answers whether it did.
  // Text that extends the text shown (a streamed paragraph growing) keeps
  // the words it had: only what was added is measured and placed.
  bool setContent(Content content, std::function<void(qint64)> pick);
  [[nodiscard]] const Content& content() const { return _content; }
  [[nodiscard]] QString plainText() const;
  // The words, chips and caret where they are drawn.
  [[nodiscard]] QList<Piece> pieces() const;
  // How many words and chips were measured since the view was made.
  [[nodiscard]] qint64 measured() const { return _measured; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Paragraph; }
  [[nodiscard]] QString accessibleFallbackName() const override { return plainText(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  struct Item {
    QString text;             // a word with its trailing blank
    QWidget* chip = nullptr;  // or a chip
    bool caret = false;       // or the caret
    double width = 0;
    int segment = -1;  // the segment it was read from; -1 for the caret
    // The word shaped once, when it is first drawn: a scroll or a new line
    // repaints every word on screen, and shaping each again is most of it.
    QStaticText shaped;
  };
  // Replaces the items from `keep` on with those of the segments from
  // `segment` on, the first of them read from character `from`.
  void rebuildItems(int keep, int segment, qsizetype from);
  void appendItems(int segment, qsizetype from);
  void setChip(InlineCitation* chip);
  void measure(int from);
  // Flows the items from `from` on into lines of that width, going on from
  // where the items before it were placed; answers the height.
  double flow(double width, QList<QRectF>& placed, int from) const;
  // Whether item `i` is a word written against the chip before it, with no
  // blank between: the two break as one.
  [[nodiscard]] bool gluedToChip(int i) const;
  void place(int from);
  [[nodiscard]] int placedHeight() const;

  Content _content;
  std::function<void(qint64)> _pick;
  QList<Item> _items;
  // The items' rectangles at `_placedWidth`, one per item.
  QList<QRectF> _placed;
  int _placedWidth = -1;
  mutable int _cachedWidth = -1;
  mutable int _cachedHeight = 0;
  qint64 _measured = 0;
};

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
  QWidget* makeEndNote(const Shown& shown);
  QWidget* makeSources(const Shown& shown);
  QWidget* makeActions(const Shown& shown);
  QWidget* makeInsertButton(const Answer& answer);
  void addVersionSteps(QHBoxLayout& end, qint64 version, qint64 versions);
  QWidget* makeAskAgain();
  QWidget* makeWritingStatus(const Shown& shown);
  QWidget* makeGapNote(const QString& text);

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
  // The sources list, which takes the selection in place.
  QPointer<CitationSourceList> _sourceList;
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
