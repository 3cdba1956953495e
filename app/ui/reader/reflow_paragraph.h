#pragma once

// One reflowed block of a phone reader page: its runs of text laid out by
// the toolkit's text engine, a tint band behind marked text, a 2-pixel strip
// under the sentence in hand, and a tap turned into the sentence under it.
// Offsets count UTF-16 units, as the text engine does. Changing only tints
// or the ringed sentence keeps the layout and repaints.

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// What a run lays over the paragraph's style: a decoration for underlined
// or struck text, the icon font for the note glyph.
struct ReflowRunStyle {
  std::optional<QFont> font;
  bool underline = false;
  bool strike = false;
  std::optional<QColor> colour;
  friend bool operator==(const ReflowRunStyle&, const ReflowRunStyle&) = default;
};

struct ReflowRun {
  QString text;
  // The page's sentence index, or -1 for text between sentences.
  int sentence = -1;
  std::optional<QColor> tint;
  bool ring = false;
  std::optional<ReflowRunStyle> style;
  friend bool operator==(const ReflowRun&, const ReflowRun&) = default;
};

size_t qHash(const ReflowRun& run, size_t seed = 0);

struct ReflowTextStyle {
  QFont font;
  QColor colour;
  // A multiple of the font's size; none for the font's own.
  std::optional<double> lineHeight;
  friend bool operator==(const ReflowTextStyle&, const ReflowTextStyle&) = default;
};

// The laid-out paragraph, without a widget.
class ReflowParagraphLayout {
 public:
  enum class Change { none, repaint, relayout };

  ReflowParagraphLayout(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring,
                        Qt::Alignment alignment = Qt::AlignLeft, double textScale = 1);

  Change setRuns(QList<ReflowRun> runs);
  Change setStyle(ReflowTextStyle style);
  Change setRingColour(QColor ring);
  Change setAlignment(Qt::Alignment alignment);
  Change setTextScale(double scale);

  // Lays out at a width; infinity or NaN for no limit. Answers the size.
  QSizeF layout(double width);
  [[nodiscard]] QSizeF size() const { return _size; }
  [[nodiscard]] double minIntrinsicWidth();
  [[nodiscard]] double maxIntrinsicWidth();
  void paint(QPainter& painter, QPointF offset) const;

  // The sentence at a point of the paragraph, or -1.
  [[nodiscard]] int sentenceAt(QPointF point) const;
  // The bands the sentence's runs cover, in the paragraph's coordinates.
  [[nodiscard]] QList<QRectF> sentenceRects(int sentence) const;
  [[nodiscard]] QString plainText() const;
  [[nodiscard]] const QList<ReflowRun>& runs() const { return _runs; }
  [[nodiscard]] int layoutCount() const { return _layouts; }

 private:
  void rebuild();
  [[nodiscard]] QList<QRectF> boxes(int run) const;
  [[nodiscard]] QRectF band(const QRectF& box) const;
  [[nodiscard]] QFont scaledFont() const;

  QList<ReflowRun> _runs;
  ReflowTextStyle _style;
  QColor _ring;
  Qt::Alignment _alignment;
  double _textScale;
  QList<int> _starts;
  std::unique_ptr<QTextLayout> _text;
  struct PlacedIcon {
    int offset = 0;
    char32_t codePoint = 0;
    QColor colour;
    double size = 0;
  };
  QList<PlacedIcon> _icons;
  double _width = -1;
  QSizeF _size;
  int _layouts = 0;
};

// The paragraph as a leaf widget: it takes its height for a width and turns
// a tap into the sentence's index.
class ReflowParagraph : public QWidget {
  Q_OBJECT

 public:
  ReflowParagraph(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring, Qt::Alignment alignment,
                  QWidget* parent = nullptr);

  void update(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring, Qt::Alignment alignment);
  void setOnSentence(std::function<void(int)> onSentence) { _onSentence = std::move(onSentence); }
  [[nodiscard]] ReflowParagraphLayout& paragraph() { return _layout; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void apply(ReflowParagraphLayout::Change change);

  mutable ReflowParagraphLayout _layout;
  std::function<void(int)> _onSentence;
  std::optional<QPointF> _pressAt;
  // Where the press was on the screen: a scroll moves the paragraph with it.
  QPointF _pressOnScreen;
};

}  // namespace quorvel
