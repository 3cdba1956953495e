#pragma once

// What an Ask answer is drawn from on the tablet: its text as paragraphs of
// the reading face with the numbered citations as chips in the line, one
// such chip, and one cited source with the ways to open it. They hold no
// state and call no controller: the Ask screen gives them what they show
// and what their taps do.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/answer_paragraphs.h"

class QVBoxLayout;

namespace quorvel {

class TButton;

// A citation number on an accent pill, 26 high.
class TCitationChip : public KitWidget {
  Q_OBJECT
 public:
  TCitationChip(qint64 number, std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] qint64 number() const { return _number; }
  [[nodiscard]] bool tappable() const { return bool(_onTap); }
  // Runs the tap handler, when there is one.
  void tap();
  // A chip written while its answer streams leads nowhere until the answer
  // settles and says what it cites.
  void setOnTap(std::function<void()> onTap);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _onTap ? QAccessible::Button : QAccessible::StaticText;
  }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(tappable()); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  qint64 _number;
  std::function<void()> _onTap;
};

// One paragraph: words of the reading face flowed into lines, citation chips
// centred on their line, "[No source]" in muted ink.
class AskParagraphRun : public KitWidget {
  Q_OBJECT
 public:
  AskParagraphRun(AnswerParagraph segments, const QSet<qint64>& cited, std::function<void(qint64)> onCite,
                  QWidget* parent = nullptr);
  [[nodiscard]] QList<TCitationChip*> chips() const { return _chips; }
  [[nodiscard]] QString plainText() const;
  // Shows other segments: the words and chips they start with keep their
  // measure and their place, so a paragraph growing at its end measures
  // and repaints only what it gained (and the lines that moved).
  void setSegments(const AnswerParagraph& segments);
  // Which numbers lead somewhere: the chips among `cited` call `onCite`.
  void setCitations(const QSet<qint64>& cited, const std::function<void(qint64)>& onCite);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Paragraph; }
  [[nodiscard]] QString accessibleFallbackName() const override { return plainText(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  struct Piece {
    QString text;                   // a word with its trailing blank
    bool muted = false;             // "[No source]"
    bool citation = false;          // or a citation
    qint64 number = 0;              // its number
    TCitationChip* chip = nullptr;  // and its chip
    double width = -1;              // not yet measured below 0
    [[nodiscard]] bool sameAs(const Piece& other) const {
      return text == other.text && muted == other.muted && citation == other.citation &&
             number == other.number;
    }
  };
  [[nodiscard]] static QList<Piece> piecesOf(const AnswerParagraph& segments);
  [[nodiscard]] std::function<void()> tapFor(qint64 number) const;
  // Gives the chips that have none their widget.
  void makeChips();
  // Measures the pieces not yet measured, or all of them.
  void measure(bool all);
  // Places the pieces at that width; answers the height.
  double flow(double width, QList<QRectF>* placed) const;
  void placeChips();

  QSet<qint64> _cited;
  std::function<void(qint64)> _onCite;
  QList<Piece> _pieces;
  QList<TCitationChip*> _chips;
  QList<QRectF> _placed;
  double _lineHeight = 24;
};

// An answer's text as paragraphs, 12 apart. A chip calls `onCite` only when
// its number is among `cited`; every other chip looks the same and does
// nothing.
class AskAnswerParagraphs : public KitWidget {
  Q_OBJECT
 public:
  AskAnswerParagraphs(const QString& text, QSet<qint64> cited, std::function<void(qint64)> onCite,
                      QWidget* parent = nullptr);
  [[nodiscard]] QList<AskParagraphRun*> runs() const { return _runs; }
  [[nodiscard]] QList<TCitationChip*> chips() const;
  // Shows another text: the paragraphs that stay as they were keep their
  // runs, and a paragraph that grew keeps its run and the words it had, so
  // a text growing at its end measures only the words it gained.
  void setText(const QString& text);
  // Which numbers lead somewhere, for every chip shown and to come.
  void setCitations(QSet<qint64> cited, std::function<void(qint64)> onCite);

 private:
  QVBoxLayout* _column;
  QSet<qint64> _cited;
  std::function<void(qint64)> _onCite;
  QList<AnswerParagraph> _paragraphs;
  QList<AskParagraphRun*> _runs;
};

// One cited source: the claim it supports with its match, the paper, the
// page, the passage, and the buttons to open the paper there or to
// highlight the passage (disabled without their action).
class AskSourceContent : public KitWidget {
  Q_OBJECT
 public:
  struct Source {
    qint64 number = 0;
    bool loading = false;
    std::optional<QString> title;
    std::optional<qint64> page;
    std::optional<double> score;
    std::optional<QString> passage;
    std::function<void()> onOpen;
    std::function<void()> onHighlight;
  };
  explicit AskSourceContent(Source source, QWidget* parent = nullptr);
  // "[2] SUPPORTS THIS CLAIM · MATCH 0.50".
  static QString capsLine(qint64 number, std::optional<double> score);
  // "Open at p. 4", or "Open at p. ?" without a page.
  static QString openLabel(std::optional<qint64> page);
  [[nodiscard]] bool showsSpinner() const { return _spinner; }
  [[nodiscard]] TButton* openButton() const { return _open; }
  [[nodiscard]] TButton* highlightButton() const { return _highlight; }

 private:
  bool _spinner = false;
  TButton* _open = nullptr;
  TButton* _highlight = nullptr;
};

}  // namespace quorvel
