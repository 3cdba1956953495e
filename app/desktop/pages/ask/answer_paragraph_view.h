#pragma once

// One paragraph of an answer: its words flowed into lines by the view itself,
// the citation and "NO SOURCE" chips placed inline, and the caret that ends a
// text still being written. Text that grows at its end keeps what it had
// measured and placed.

#include <QHash>
#include <QList>
#include <QStaticText>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/answer_paragraphs.h"

namespace quorvel {

class InlineCitation;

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
}  // namespace quorvel
