#include "desktop/pages/ask/answer_paragraph_view.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "desktop/pages/ask/inline_citation.h"
#include "desktop/pages/ask/no_source_chip.h"

namespace quorvel {

namespace {

constexpr double kParagraphTextSize = 14;
constexpr double kParagraphLineHeight = 1.6;
constexpr double kChipMargin = 2;  // either side of a chip in a line
constexpr double kCaretGap = 2;
constexpr double kCaretWidth = 7;
constexpr double kCaretHeight = 14;

QuorvelTextStyle paragraphStyle(const QuorvelType& type) {
  return type.sans(kParagraphTextSize, {.height = kParagraphLineHeight});
}

}  // namespace

AnswerParagraphView::AnswerParagraphView(QWidget* parent) : KitWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool AnswerParagraphView::setContent(Content content, std::function<void(qint64)> pick) {
  _pick = std::move(pick);
  if (content == _content && !_items.isEmpty()) return false;
  const bool chipsChanged = content.titles != _content.titles || content.selected != _content.selected;
  const bool sameText = content.segments == _content.segments && content.caret == _content.caret;
  if (sameText && !_items.isEmpty()) {
    _content = std::move(content);
    // Same text: the chips only take their titles and the selection, and
    // repaint themselves where either changed; the words stay as drawn.
    for (const Item& item : _items) {
      if (auto* chip = qobject_cast<InlineCitation*>(item.chip)) setChip(chip);
    }
    return false;
  }
  // What the new text keeps of the old: the segments before the first that
  // differs and, when that one only grew at its end, the words it had ended.
  const AnswerParagraph& before = _content.segments;
  const AnswerParagraph& after = content.segments;
  int segment = 0;
  while (segment < before.size() && segment < after.size() && before[segment] == after[segment]) ++segment;
  int keep = 0;
  while (keep < _items.size() && !_items[keep].caret && _items[keep].segment < segment) ++keep;
  qsizetype from = 0;
  if (segment < before.size() && segment < after.size() &&
      before[segment].kind == AnswerSegment::Kind::text && after[segment].kind == AnswerSegment::Kind::text &&
      after[segment].text.startsWith(before[segment].text)) {
    // A word followed by a blank is final; the last one may still grow.
    while (keep < _items.size() && _items[keep].segment == segment && _items[keep].text.endsWith(u' ')) {
      from += _items[keep].text.size();
      ++keep;
    }
  }
  _content = std::move(content);
  if (chipsChanged) {
    for (int i = 0; i < keep; ++i) {
      if (auto* chip = qobject_cast<InlineCitation*>(_items[i].chip)) setChip(chip);
    }
  }
  rebuildItems(keep, segment, from);
  return true;
}

QString AnswerParagraphView::plainText() const {
  QString text;
  for (const AnswerSegment& segment : _content.segments) {
    switch (segment.kind) {
      case AnswerSegment::Kind::text:
        text += segment.text;
        break;
      case AnswerSegment::Kind::citation:
        text += QStringLiteral("[") + QString::number(segment.number) + QStringLiteral("]");
        break;
      case AnswerSegment::Kind::noSource:
        text += QStringLiteral("[No source]");
        break;
    }
  }
  return text;
}

QList<AnswerParagraphView::Piece> AnswerParagraphView::pieces() const {
  QList<Piece> out;
  out.reserve(_items.size());
  for (int i = 0; i < _items.size(); ++i) {
    const Item& item = _items[i];
    Piece piece{item.text, -1, item.caret, _placed.value(i)};
    if (auto* chip = qobject_cast<InlineCitation*>(item.chip)) {
      piece.marker = chip->marker();
    } else if (item.chip) {
      piece.marker = 0;
    }
    out << piece;
  }
  return out;
}

void AnswerParagraphView::setChip(InlineCitation* chip) {
  const qint64 marker = chip->marker();
  const bool known = _content.titles.contains(marker);
  chip->set(_content.selected == marker, known ? std::optional(_content.titles.value(marker)) : std::nullopt,
            known ? std::function<void()>([this, marker] {
              if (_pick) _pick(marker);
            })
                  : std::function<void()>());
}

void AnswerParagraphView::appendItems(int index, qsizetype from) {
  const AnswerSegment& segment = _content.segments[index];
  if (segment.kind == AnswerSegment::Kind::text) {
    // Words keep their trailing blanks; a line break inside a paragraph
    // stays a blank, as the paragraph flows as one run.
    QString word;
    for (const QChar c : QStringView(segment.text).mid(from)) {
      word += c.isSpace() ? QChar(u' ') : c;
      if (c.isSpace()) {
        _items << Item{word, nullptr, false, 0, index};
        word.clear();
      }
    }
    if (!word.isEmpty()) _items << Item{word, nullptr, false, 0, index};
    return;
  }
  Item item;
  item.segment = index;
  if (segment.kind == AnswerSegment::Kind::noSource) {
    item.chip = new NoSourceChip(this);
  } else {
    auto* chip = new InlineCitation(segment.number, this);
    setChip(chip);
    item.chip = chip;
  }
  item.chip->show();
  _items << item;
}

void AnswerParagraphView::rebuildItems(int keep, int segment, qsizetype from) {
  const bool placed = _placedWidth == width();
  const int heightBefore = placed ? placedHeight() : -1;
  double top = placed && keep < _placed.size() ? _placed[keep].top() : -1;
  for (int i = keep; i < _items.size(); ++i) delete _items[i].chip;
  _items.resize(keep);
  for (int i = segment; i < _content.segments.size(); ++i) appendItems(i, i == segment ? from : 0);
  if (_content.caret) _items << Item{QString(), nullptr, true, 0, -1};
  measure(keep);
  _cachedWidth = -1;
  place(keep);
  // The layout around is asked again only when the height moved, which a
  // streamed word does only when it starts a line.
  if (placedHeight() != heightBefore) updateGeometry();
  // The lines before the first new word are drawn as they were.
  if (keep < _placed.size()) top = top < 0 ? _placed[keep].top() : std::min(top, _placed[keep].top());
  if (!placed || top < 0) {
    update();
  } else {
    const int y = int(std::floor(top));
    // Down to the end of the text, not of the widget: a paragraph given more
    // height than its lines has nothing below them to draw again.
    update(QRect(0, y, width(), std::max(placedHeight(), heightBefore) - y));
  }
}

void AnswerParagraphView::measure(int from) {
  const QFontMetricsF metrics(paragraphStyle(type()).font());
  for (int i = from; i < _items.size(); ++i) {
    Item& item = _items[i];
    item.shaped = QStaticText();
    if (item.chip) {
      item.width = item.chip->sizeHint().width() + 2 * kChipMargin;
    } else if (item.caret) {
      item.width = kCaretGap + kCaretWidth;
      continue;
    } else {
      item.width = metrics.horizontalAdvance(item.text);
    }
    ++_measured;
  }
}

double AnswerParagraphView::flow(double width, QList<QRectF>& placed, int from) const {
  const double line = paragraphStyle(type()).lineHeight();
  double x = 0;
  double y = 0;
  bool lineUsed = false;
  if (from > 0) {
    // Flowing is left to right: the items before `from` stay where they were.
    const QRectF& last = placed[from - 1];
    x = last.right();
    y = last.top();
    lineUsed = true;
  }
  const auto hanging = [this](int i) {
    // A trailing blank may hang past the edge.
    const Item& item = _items[i];
    return item.chip || item.caret ? item.width : item.width - (item.text.endsWith(u' ') ? 4 : 0);
  };
  for (int i = from; i < _items.size(); ++i) {
    const Item& item = _items[i];
    // A chip takes the word written against it ("[1]." or "[1],") along:
    // the full stop never starts a line of its own.
    const bool carries = item.chip && gluedToChip(i + 1);
    // Against its word the chip keeps no margin on its right.
    const double advance = carries ? item.width - kChipMargin : item.width;
    const double fits = carries ? advance + hanging(i + 1) : hanging(i);
    if (lineUsed && x + fits > width && !gluedToChip(i)) {
      x = 0;
      y += line;
    }
    placed.append(QRectF(x, y, item.width, line));
    x += advance;
    lineUsed = true;
  }
  return lineUsed ? y + line : 0;
}

int AnswerParagraphView::placedHeight() const {
  // The caret is an item too: no items is no line.
  return _placed.isEmpty() ? 0 : int(std::ceil(_placed.last().bottom()));
}

int AnswerParagraphView::heightForWidth(int width) const {
  if (width == _placedWidth && _placed.size() == _items.size()) return placedHeight();
  if (width != _cachedWidth) {
    _cachedWidth = width;
    QList<QRectF> scratch;
    scratch.reserve(_items.size());
    _cachedHeight = int(std::ceil(flow(width, scratch, 0)));
  }
  return _cachedHeight;
}

QSize AnswerParagraphView::sizeHint() const { return {400, heightForWidth(400)}; }

bool AnswerParagraphView::gluedToChip(int i) const {
  return i > 0 && i < _items.size() && _items[i - 1].chip && !_items[i].chip && !_items[i].caret &&
         !_items[i].text.isEmpty() && !_items[i].text.front().isSpace();
}

void AnswerParagraphView::place(int from) {
  if (_placedWidth != width()) from = 0;
  from = std::min(from, int(_placed.size()));
  // A word streamed against a chip may take the chip to the next line.
  if (gluedToChip(from)) --from;
  _placed.resize(from);
  _placedWidth = width();
  flow(width(), _placed, from);
  for (int i = from; i < _items.size(); ++i) {
    const Item& item = _items[i];
    if (!item.chip) continue;
    const QRectF& rect = _placed[i];
    const QSize size = item.chip->sizeHint();
    item.chip->setGeometry(int(rect.x() + kChipMargin), int(rect.center().y() - size.height() / 2.0),
                           size.width(), size.height());
  }
}

void AnswerParagraphView::resizeEvent(QResizeEvent*) {
  if (width() != _placedWidth) place(0);
}

void AnswerParagraphView::themeChanged() {
  measure(0);
  _cachedWidth = -1;
  _placedWidth = -1;
  updateGeometry();
  place(0);
}

void AnswerParagraphView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QuorvelTextStyle style = paragraphStyle(type());
  painter.setFont(style.font());
  painter.setPen(style.colour);
  const QFontMetricsF metrics(style.font());
  const double line = style.lineHeight();
  const double baseline = (line - metrics.height()) / 2.0 + metrics.ascent();
  const QRect dirty = event->rect();
  const double top = baseline - metrics.ascent();
  for (int i = 0; i < _placed.size() && i < _items.size(); ++i) {
    const QRectF& rect = _placed[i];
    // Lines run top to bottom: nothing below the dirty area is drawn.
    if (rect.top() > dirty.bottom()) break;
    if (rect.bottom() < dirty.top()) continue;
    Item& item = _items[i];
    if (item.caret) {
      painter.fillRect(
          QRectF(rect.x() + kCaretGap, rect.center().y() - kCaretHeight / 2.0, kCaretWidth, kCaretHeight),
          tokens().ink);
    } else if (!item.chip) {
      if (item.shaped.text().isEmpty()) {
        item.shaped.setText(item.text);
        // Text from the service: never read as markup.
        item.shaped.setTextFormat(Qt::PlainText);
        item.shaped.prepare(QTransform(), style.font());
      }
      painter.drawStaticText(QPointF(rect.x(), rect.y() + top), item.shaped);
    }
  }
}

}  // namespace quorvel

#include "moc_answer_paragraph_view.cpp"
