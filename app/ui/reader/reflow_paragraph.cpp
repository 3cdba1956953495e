/*
 * Lays out and paints a paragraph built from styled runs, and turns a tap on it into a sentence
 * index. ReflowParagraphLayout joins the runs into one QTextLayout, remembering where each run
 * starts so that boxes, bands and hit tests can map between runs and lines. Its setters report
 * none, repaint or relayout, and ReflowParagraph turns the strongest answer into widget updates.
 * Lines exist after layout() has run, so painting and hit testing depend on a layout at the right
 * width first. Size queries share the same layout object and may leave it at another width.
 */
#include "ui/reader/reflow_paragraph.h"

#include <QHashFunctions>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "design/icons.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// Lines of an unbounded paragraph are laid out this wide, then again at the
// widest line so a centred heading is centred on its own width.
constexpr double reflowUnbounded = 1e6;
// Corner radius of the band behind a run, which also clips the ring strip.
constexpr double reflowBandRadius = 3;
constexpr double reflowRingHeight = 2;
// A press that moves more than this is no tap.
constexpr double reflowTapSlop = 18;

// QFont answers -1 for the size unit it was not given, so the pixel size is tried first, then the
// point size, then 14.
double reflowFontSize(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  if (font.pointSizeF() > 0) return font.pointSizeF();
  return 14;
}

// Each styled run with text becomes one format range over the joined string. Its start comes from
// starts, so both lists must describe the same runs in the same order.
QList<QTextLayout::FormatRange> reflowFormats(const QList<ReflowRun>& runs, const QList<int>& starts,
                                              double scale) {
  QList<QTextLayout::FormatRange> formats;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (!runs[i].style || runs[i].text.isEmpty()) continue;
    const ReflowRunStyle& style = *runs[i].style;
    QTextCharFormat format;
    if (style.font) {
      QFont font = *style.font;
      // The scale is applied here because a run's own font replaces the already scaled base font.
      // Pixel sizes are whole numbers: 15 at scale 1.25 is 18.75 and becomes 19, and a tiny result
      // stays at 1.
      if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
      format.setFont(font);
    }
    if (style.underline) format.setFontUnderline(true);
    if (style.strike) format.setFontStrikeOut(true);
    if (style.colour) format.setForeground(*style.colour);
    formats.append({starts[i], int(runs[i].text.size()), format});
  }
  return formats;
}

}  // namespace

// The style's font and colour are left out of the hash. Equal runs still hash equally; runs that
// differ in those alone collide and are told apart by operator==.
size_t qHash(const ReflowRun& run, size_t seed) {
  // A missing tint hashes as 0, the same as a fully transparent black one, so has_value() is
  // hashed as well.
  const QRgb tint = run.tint ? run.tint->rgba() : 0;
  const bool styled = run.style.has_value();
  return qHashMulti(seed, run.text, run.sentence, tint, run.tint.has_value(), run.ring, styled,
                    styled && run.style->underline, styled && run.style->strike);
}

ReflowParagraphLayout::ReflowParagraphLayout(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring,
                                             Qt::Alignment alignment, double textScale)
    : _runs(std::move(runs)),
      _style(std::move(style)),
      _ring(ring),
      _alignment(alignment),
      _textScale(textScale) {
  rebuild();
}

QFont ReflowParagraphLayout::scaledFont() const {
  QFont font = _style.font;
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * _textScale))));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * _textScale);
  }
  return font;
}

// Builds the joined string, run starts, icons and formats afresh. It must run after a change to
// text, run style, paragraph style or scale, since the icons keep a copy of their colour and
// scaled size.
void ReflowParagraphLayout::rebuild() {
  _starts.clear();
  _icons.clear();
  QString plain;
  const QFont base = scaledFont();
  for (const ReflowRun& run : std::as_const(_runs)) {
    _starts.append(int(plain.size()));
    const int start = int(plain.size());
    plain += run.text;
    for (int i = 0; i < run.text.size(); ++i) {
      const char16_t unit = run.text[i].unicode();
      // Only private-use characters that have an icon are taken out of the text; others stay for
      // the font to draw.
      if (unit < 0xE000 || unit > 0xF8FF || !iconForCodePoint(unit)) continue;
      QFont font = run.style && run.style->font ? *run.style->font : base;
      if (run.style && run.style->font && font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * _textScale))));
      }
      const QColor colour = run.style && run.style->colour ? *run.style->colour : _style.colour;
      _icons.append({start + i, unit, colour, reflowFontSize(font)});
      // One UTF-16 unit replaces one, so later offsets and run starts stay true. The em space
      // holds room in the line where paint() draws the icon.
      plain[start + i] = QChar(0x2003);
    }
  }
  _text = std::make_unique<QTextLayout>(plain, base);
  QTextOption option(_alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  _text->setTextOption(option);
  _text->setFormats(reflowFormats(_runs, _starts, _textScale));
  // The new QTextLayout has no lines yet; resetting the cached width makes the next layout()
  // create them.
  _width = -1;
}

// Tint, ring and sentence play no part in line breaking, so runs that match in count, text and
// style are swapped in without a rebuild.
ReflowParagraphLayout::Change ReflowParagraphLayout::setRuns(QList<ReflowRun> runs) {
  if (runs == _runs) return Change::none;
  bool sameText = runs.size() == _runs.size();
  for (qsizetype i = 0; sameText && i < runs.size(); ++i) {
    sameText = runs[i].text == _runs[i].text && runs[i].style == _runs[i].style;
  }
  _runs = std::move(runs);
  if (sameText) return Change::repaint;
  rebuild();
  return Change::relayout;
}

ReflowParagraphLayout::Change ReflowParagraphLayout::setStyle(ReflowTextStyle style) {
  if (style == _style) return Change::none;
  _style = std::move(style);
  rebuild();
  return Change::relayout;
}

ReflowParagraphLayout::Change ReflowParagraphLayout::setRingColour(QColor ring) {
  if (ring == _ring) return Change::none;
  _ring = ring;
  return Change::repaint;
}

// Text and formats stay as they are, but lines must be placed again, so only the cached width is
// dropped.
ReflowParagraphLayout::Change ReflowParagraphLayout::setAlignment(Qt::Alignment alignment) {
  if (alignment == _alignment) return Change::none;
  _alignment = alignment;
  QTextOption option = _text->textOption();
  option.setAlignment(alignment);
  _text->setTextOption(option);
  _width = -1;
  return Change::relayout;
}

ReflowParagraphLayout::Change ReflowParagraphLayout::setTextScale(double scale) {
  if (scale == _textScale) return Change::none;
  _textScale = scale;
  rebuild();
  return Change::relayout;
}

QSizeF ReflowParagraphLayout::layout(double width) {
  const bool unbounded = !std::isfinite(width);
  // NaN never equals itself, so every non-finite width is stored as infinity to let the cache
  // match.
  const double key = unbounded ? std::numeric_limits<double>::infinity() : width;
  if (key == _width) return _size;
  ++_layouts;
  const QFont font = scaledFont();
  // 0 for the font's own line height (a plain value: GCC at -O3 takes an
  // optional's value here for uninitialised).
  const double lineHeight = _style.lineHeight ? reflowFontSize(font) * _style.lineHeight.value_or(0) : 0.0;
  // Stacks the lines at one width and returns the widest natural width and the total height. With
  // a set line height, each line is centred in its slot: a 24-pixel line in a 30-pixel slot moves
  // down 3. A taller line gets a negative shift and overlaps its neighbours.
  const auto run = [&](double lineWidth) {
    double y = 0;
    double widest = 0;
    _text->beginLayout();
    for (QTextLine line = _text->createLine(); line.isValid(); line = _text->createLine()) {
      line.setLineWidth(lineWidth);
      const double height = lineHeight > 0 ? lineHeight : line.height();
      line.setPosition(QPointF(0, y + (height - line.height()) / 2));
      y += height;
      widest = std::max(widest, line.naturalTextWidth());
    }
    _text->endLayout();
    return std::pair{widest, y};
  };
  auto [widest, height] = run(unbounded ? reflowUnbounded : width);
  if (unbounded) {
    // Rounding up keeps the second pass from wrapping a line for want of a fraction of a pixel.
    const double natural = std::ceil(widest);
    std::tie(widest, height) = run(std::max(1.0, natural));
    _size = QSizeF(natural, height);
  } else {
    _size = QSizeF(width, height);
  }
  _width = key;
  return _size;
}

// Measures on a separate QTextLayout, so the lines and cached width used for painting are
// untouched. A line width of 0 forces a break at every chance.
double ReflowParagraphLayout::minIntrinsicWidth() {
  QTextLayout probe(_text->text(), scaledFont());
  probe.setTextOption(_text->textOption());
  probe.setFormats(_text->formats());
  probe.beginLayout();
  for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) line.setLineWidth(0);
  probe.endLayout();
  return probe.minimumWidth();
}

double ReflowParagraphLayout::maxIntrinsicWidth() {
  QTextLayout probe(_text->text(), scaledFont());
  probe.setTextOption(_text->textOption());
  probe.setFormats(_text->formats());
  probe.beginLayout();
  for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine())
    line.setLineWidth(reflowUnbounded);
  probe.endLayout();
  return probe.maximumWidth();
}

QList<QRectF> ReflowParagraphLayout::boxes(int run) const {
  QList<QRectF> out;
  const int start = _starts.value(run);
  const int end = start + int(_runs.value(run).text.size());
  for (int i = 0; i < _text->lineCount(); ++i) {
    const QTextLine line = _text->lineAt(i);
    const int from = std::max(start, line.textStart());
    const int to = std::min(end, line.textStart() + line.textLength());
    if (from >= to) continue;
    const double x1 = line.cursorToX(from);
    const double x2 = line.cursorToX(to);
    // In right-to-left text the end can lie left of the start, hence min and abs.
    out.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()));
  }
  return out;
}

// Band height follows the paragraph's font, not the line height: a 16-pixel font at scale 1 gives
// 16 * 1.3 + 2 = 22.8, centred on the line.
QRectF ReflowParagraphLayout::band(const QRectF& box) const {
  const double half = (reflowFontSize(_style.font) * _textScale * 1.3 + 2) / 2;
  return QRectF(box.left(), box.center().y() - half, box.width(), 2 * half);
}

// Bands go down first so that the text and then the icons lie over them. Call layout() beforehand,
// as this draws the lines that exist.
void ReflowParagraphLayout::paint(QPainter& painter, QPointF offset) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (qsizetype i = 0; i < _runs.size(); ++i) {
    const ReflowRun& run = _runs[i];
    if (!run.tint && !run.ring) continue;
    for (const QRectF& box : boxes(int(i))) {
      const QRectF shape = band(box).translated(offset);
      QPainterPath rounded;
      rounded.addRoundedRect(shape, reflowBandRadius, reflowBandRadius);
      if (run.tint) painter.fillPath(rounded, *run.tint);
      if (run.ring) {
        // The strip follows the band's rounded ends.
        painter.save();
        painter.setClipPath(rounded);
        painter.fillRect(
            QRectF(shape.left(), shape.bottom() - reflowRingHeight, shape.width(), reflowRingHeight), _ring);
        painter.restore();
      }
    }
  }
  painter.restore();
  painter.setPen(_style.colour);
  _text->draw(&painter, offset);
  for (const PlacedIcon& placed : _icons) {
    const QTextLine line = _text->lineForTextPosition(placed.offset);
    if (!line.isValid()) continue;
    const double x1 = line.cursorToX(placed.offset);
    const double x2 = line.cursorToX(placed.offset + 1);
    const QRectF cell(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    if (const std::optional<Icon> icon = iconForCodePoint(placed.codePoint)) {
      paintIcon(painter, cell.translated(offset), *icon, placed.size, placed.colour);
    }
  }
}

int ReflowParagraphLayout::sentenceAt(QPointF point) const {
  if (_runs.isEmpty() || _text->lineCount() == 0) return -1;
  int lineIndex = _text->lineCount() - 1;
  for (int i = 0; i < _text->lineCount(); ++i) {
    // The first line whose bottom is below the point wins. A point above the text takes the first
    // line, one between two lines the lower, and one below the text the last.
    if (point.y() < _text->lineAt(i).rect().bottom()) {
      lineIndex = i;
      break;
    }
  }
  const QTextLine line = _text->lineAt(lineIndex);
  int offset = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
  // Past a line's end the caret belongs to that line's last character.
  const int lineEnd = line.textStart() + line.textLength();
  if (offset >= lineEnd && offset > line.textStart()) offset -= 1;
  const int total = int(_text->text().size());
  const int caret = std::clamp(offset, 0, std::max(0, total - 1));
  int index = -1;
  for (qsizetype i = 0; i < _starts.size(); ++i) {
    // The last run starting at or before the caret wins, so an empty run yields to the one after
    // it that shares its start.
    if (_starts[i] <= caret) index = int(i);
  }
  if (index < 0) return -1;
  const ReflowRun& run = _runs[index];
  if (run.sentence >= 0) return run.sentence;
  // Between sentences: the nearer half of the gap decides, and a paragraph
  // that begins with a gap gives its first sentence.
  const int previous = index > 0 ? _runs[index - 1].sentence : -1;
  const int next = index + 1 < _runs.size() ? _runs[index + 1].sentence : -1;
  // For a two-character gap starting at 6, caret 6 gives the previous sentence and caret 7 the
  // next, as 1 >= 2 / 2.0.
  if (next >= 0 && (caret - _starts[index] >= run.text.size() / 2.0 || previous == -1)) return next;
  return previous;
}

QList<QRectF> ReflowParagraphLayout::sentenceRects(int sentence) const {
  QList<QRectF> out;
  for (qsizetype i = 0; i < _runs.size(); ++i) {
    if (_runs[i].sentence != sentence) continue;
    for (const QRectF& box : boxes(int(i))) out.append(band(box));
  }
  return out;
}

QString ReflowParagraphLayout::plainText() const { return _text->text(); }

ReflowParagraph::ReflowParagraph(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring,
                                 Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _layout(std::move(runs), std::move(style), ring, alignment) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(_layout.plainText());
}

void ReflowParagraph::update(QList<ReflowRun> runs, ReflowTextStyle style, QColor ring,
                             Qt::Alignment alignment) {
  using Change = ReflowParagraphLayout::Change;
  Change change = _layout.setRuns(std::move(runs));
  // Change is declared from weakest to strongest, so the maximum is the work that covers all four
  // setters.
  const auto worst = [&change](Change next) { change = std::max(change, next); };
  worst(_layout.setStyle(std::move(style)));
  worst(_layout.setRingColour(ring));
  worst(_layout.setAlignment(alignment));
  apply(change);
}

void ReflowParagraph::apply(ReflowParagraphLayout::Change change) {
  if (change == ReflowParagraphLayout::Change::none) return;
  if (change == ReflowParagraphLayout::Change::relayout) {
    setAccessibleName(_layout.plainText());
    updateGeometry();
  }
  // Qualified because this class's own update() hides QWidget's.
  QWidget::update();
}

// Parent layouts may ask about widths the widget never gets. Each question lays the shared text
// out again, which is why painting and tapping call layout(width()) first.
int ReflowParagraph::heightForWidth(int width) const {
  return int(std::ceil(_layout.layout(width).height()));
}

QSize ReflowParagraph::sizeHint() const {
  // A widget without a width yet reports its unbounded size.
  const QSizeF natural = _layout.layout(width() > 0 ? width() : std::numeric_limits<double>::infinity());
  return QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
}

void ReflowParagraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _layout.layout(width());
  _layout.paint(painter, QPointF(0, 0));
}

void ReflowParagraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layout.layout(width());
}

void ReflowParagraph::mousePressEvent(QMouseEvent* event) {
  if (!_onSentence) return QWidget::mousePressEvent(event);
  _pressAt = event->position();
  _pressOnScreen = event->globalPosition();
  // Accepting the press makes this widget receive the matching release.
  event->accept();
}

void ReflowParagraph::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt || !_onSentence) return QWidget::mouseReleaseEvent(event);
  // Taking the press out before the distance checks means a rejected drag cannot leave it behind
  // for a later release.
  const QPointF from = *std::exchange(_pressAt, std::nullopt);
  if (QLineF(from, event->position()).length() > reflowTapSlop) return;
  // A drag that scrolled the page carried the paragraph along under the
  // finger: it stayed put on the paragraph but moved on the screen.
  if (QLineF(_pressOnScreen, event->globalPosition()).length() > reflowTapSlop) return;
  _layout.layout(width());
  const int sentence = _layout.sentenceAt(event->position());
  if (sentence >= 0) _onSentence(sentence);
}

}  // namespace quorvel

#include "moc_reflow_paragraph.cpp"
