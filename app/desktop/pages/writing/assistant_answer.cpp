/*
 * Builds the view of one assistant answer: a waiting line, a failure, or a header with the text,
 * its sources and an offer to draft from it. A streamed text that grew goes from setInputs to
 * showParagraphs, which passes changed paragraphs to their views; other changes go through
 * rebuild, which makes all the content again. A paragraph view holds its text as small documents
 * stacked top to bottom and fills them in advance() as far as the shared ParagraphLayoutPacer
 * grants, waiting for later frames with the rest. Destroyed views leave long finished layouts in
 * KeptLayouts, where a new view of the same text finds them.
 */
#include "desktop/pages/writing/assistant_answer.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "models/wire/ask_wire.h"
#include "widgets/display.h"

namespace quorvel {
namespace {

// One cited source: its marker, title and meta line; opens the paper when it can.
class SourceRow : public KitWidget {
 public:
  // An empty onTap leaves the row as plain text: no hand cursor, no tab stop, no button role. The
  // candidate adds only the key and the venue, so a row without one still shows its page and year.
  SourceRow(const AskCitation& citation, const std::optional<CiteCandidate>& candidate,
            std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent),
        _marker(citation.marker()),
        _title(citation.paperTitle()),
        _onTap(std::move(onTap)) {
    // Whatever is known is joined by middle dots, with venue and year as one part: key "lee21",
    // page 4, venue "JMLR" and year 2021 give "lee21 · p. 4 · JMLR 2021".
    QStringList parts;
    if (candidate && candidate->key() && !candidate->key()->isEmpty()) parts << *candidate->key();
    if (citation.isAbstract()) {
      parts << QStringLiteral("abstract");
    } else if (const auto page = citation.page()) {
      parts << QStringLiteral("p. ") + QString::number(*page);
    }
    QStringList venueYear;
    if (candidate && candidate->venue() && !candidate->venue()->isEmpty()) venueYear << *candidate->venue();
    if (const auto year = citation.year()) venueYear << QString::number(*year);
    if (!venueYear.isEmpty()) parts << venueYear.join(QLatin1Char(' '));
    _meta = parts.join(QStringLiteral(" \u00B7 "));
    // These heights belong to the fixed offsets in paintEvent: with a meta line the title takes 8
    // to 26 and the meta 28 to 42 of the 50; without one the title is centred in the whole 36.
    setFixedHeight(_meta.isEmpty() ? 36 : 50);
    setAccessibleName(_title);
    if (_onTap) {
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::TabFocus);
      setToolTip(plainToolTip(QStringLiteral("Open the paper at this passage")));
    }
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _onTap ? QAccessible::Button : QAccessible::StaticText;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString&) override {
    if (_onTap) _onTap();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType scale = type();
    const bool lit = _onTap && isHovered();
    // Half a pixel in on each side, so that a thin border falls on pixel centres and is not cut at
    // the widget's edge.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, lit ? t.surface : t.canvas,
             lit ? t.borderStrong : t.border);
    const QRectF circle(11, (height() - 18) / 2.0, 18, 18);
    paintBox(painter, circle, 9, t.fill);
    paintText(painter, circle, QString::number(_marker), scale.mono(10, {.colour = t.inkSecondary}),
              {Qt::AlignCenter, 1, false});
    // The text starts at 11 + 18 + 10 = 39 and stops 11 short of the right edge.
    const double left = circle.right() + 10;
    const QRectF titleRect(left, _meta.isEmpty() ? 0 : 8, width() - left - 11,
                           _meta.isEmpty() ? height() : 18);
    paintText(painter, titleRect, _title, scale.sans(12, {.weight = 500}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    if (!_meta.isEmpty()) {
      paintText(painter, QRectF(left, 28, width() - left - 11, 14), _meta,
                scale.mono(10, {.colour = t.inkTertiary}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The press counts on release and inside the row, so dragging off before letting go cancels
    // it.
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void interactionChanged() override { update(); }

 private:
  qint64 _marker;
  QString _title;
  QString _meta;
  std::function<void()> _onTap;
};

// The offer under a complete answer, tinted with the accent.
class DraftOffer : public QWidget {
 public:
  explicit DraftOffer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    QColor fill = t.surface;
    const QColor accent = t.accent;
    // Mixed channel by channel into an opaque colour, 92% surface and 8% accent: a surface channel
    // of 1.0 with an accent channel of 0.5 gives 0.96.
    fill = QColor::fromRgbF(fill.redF() * 0.92 + accent.redF() * 0.08,
                            fill.greenF() * 0.92 + accent.greenF() * 0.08,
                            fill.blueF() * 0.92 + accent.blueF() * 0.08);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, withAlpha(accent, 0.18));
  }
};

// Shared by the paragraph views and by the gap addText leaves between them, so that the gap stays
// one line of the text's own font.
QFont textFont(const QuorvelType& scale) { return scale.sans(13, {.height = 1.55}).font(); }

}  // namespace

// The colour is written into the label's own palette here, so a later change of the tokens does
// not reach the label until it is built again.
QLabel* assistantLabel(const QString& text, const QuorvelTextStyle& style, QWidget* parent, bool wrap) {
  QLabel* label = plainLabel(text, parent);
  label->setWordWrap(wrap);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  label->setPalette(palette);
  return label;
}

AssistantRule::AssistantRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void AssistantRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QuorvelTokens::of(this).divider);
}

AssistantFlow::AssistantFlow(double gap, QWidget* parent) : QWidget(parent), _gap(gap) {}

// The order of the calls is the order on screen, and the flow becomes the child's parent and so
// its owner.
void AssistantFlow::add(QWidget* child) {
  child->setParent(this);
  _children.append(child);
  updateGeometry();
}

// Measured at 240 or wider, so that a flow that has not been given its size yet does not ask for
// the height of a needlessly tall stack.
QSize AssistantFlow::sizeHint() const { return {240, arrange(std::max(width(), 240), false)}; }

void AssistantFlow::resizeEvent(QResizeEvent*) {
  // A new width may wrap the children onto more or fewer lines; the layout
  // above keeps the height it asked for until it hears so.
  if (arrange(width(), true) != height()) updateGeometry();
}

// Measures, and with `place` also positions, in the same walk, so the height asked for and the
// height used agree at one width. At width 240 and gap 6, children of 150 and 100 by 28: the
// second would end at 156 + 100 = 256, so it moves to y = 34 and the result is 62.
int AssistantFlow::arrange(int width, bool place) const {
  double x = 0;
  double y = 0;
  double line = 0;
  for (QWidget* child : _children) {
    const QSize size = child->sizeHint().expandedTo(child->minimumSize());
    // The test for x > 0 lets a child wider than the whole flow stand at the start of a line
    // instead of leaving an empty line above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += line + _gap;
      line = 0;
    }
    if (place) child->setGeometry(int(x), int(y), size.width(), size.height());
    x += size.width() + _gap;
    line = std::max<double>(line, size.height());
  }
  return int(y + line);
}

AssistantGlyph::AssistantGlyph(const Icon& icon, double size, ColourRef colour, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size), _colour(colour) {
  // Leaves two pixels free on each side of the icon, which is painted centred at its own size.
  setFixedSize(int(size + 4), int(size + 4));
}

void AssistantGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens()));
}

// Turns answer text into rich text: "[3]" becomes a raised 3 in the accent colour, without its
// brackets, while "[a]" or "[3, 4]" does not match and stays as typed. Everything between the
// markers is escaped, so text that looks like HTML is shown and not interpreted.
QString raisedMarkers(const QString& text, const QString& accent) {
  static const QRegularExpression marker(QStringLiteral("\\[(\\d+)\\]"));
  QString out;
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = marker.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
    out +=
        QStringLiteral("<sup style=\"font-family:'IBM Plex Mono'; font-size:10pt; font-weight:600; color:") +
        accent + QStringLiteral("\">") + match.captured(1) + QStringLiteral("</sup>");
    from = match.capturedEnd();
  }
  out += text.mid(from).toHtmlEscaped();
  // Comes after the escaping, which would otherwise turn the break tags into visible text.
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

AssistantAnswer::AssistantAnswer(AssistantAnswerInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  // As a streamed answer grows at its end, what is above the new text keeps
  // its paint: the answer and the boxes it holds paint only what a resize
  // uncovers (their children repaint themselves where they move).
  setAttribute(Qt::WA_StaticContents);
  rebuild();
}

// An answer takes precedence over any streamed text; with neither, the result is empty, which
// shape() reads as waiting.
QString AssistantAnswer::displayedText() const {
  if (_inputs.answer) return _inputs.answer->text();
  return _inputs.streamingText.value_or(QString());
}

// Waiting needs the absence of an answer: an answer whose text is still empty is shown with its
// header, not with the spinner.
AssistantAnswer::Shape AssistantAnswer::shape() const {
  if (!_inputs.answer && displayedText().isEmpty()) return Shape::waiting;
  if (_inputs.answer && _inputs.answer->isFailed()) return Shape::failed;
  return Shape::shown;
}

void AssistantAnswer::setInputs(AssistantAnswerInputs inputs) {
  // Has to be read before the move below overwrites the old inputs: the short path needs both the
  // old and the new state to be without an answer.
  const bool streaming = !inputs.answer && !_inputs.answer;
  _inputs = std::move(inputs);
  // A streamed text that grew keeps everything but the text as it is.
  if (streaming && _text && shape() == Shape::shown && _built == Shape::shown && !_builtComplete) {
    showParagraphs();
    return;
  }
  // The first streamed text, the change from stream to answer and every later change of an answer
  // end here. Long paragraphs mostly come back from KeptLayouts, which keeps this affordable.
  rebuild();
}

// ---- answer paragraphs -------------------------------------------------------------------

namespace {

constexpr int kChunk = 250;  // characters parsed into a piece at a time
constexpr int kPiece = 450;  // a longer piece leaves its last line to a new one
// A frame starts its budget afresh once this long has passed since the last
// began, a little under a frame so that a timer firing early still serves.
constexpr Millis kFrameGap{12};
// Paragraphs at least this long keep their layout a while after their view
// goes (the conversation is built again on every change of its shape, and a
// finished stream is shown again as a complete answer), up to this much text.
constexpr qsizetype kKeepFrom = kChunk;
constexpr qsizetype kKeptChars = 200000;

// The start of the text's last word after `from`, else `from`: the text before
// it is final while a stream grows the paragraph. A marker holds no blank, so
// none is cut, and the rich text of pieces cut at word starts is that of the
// whole (blanks collapse within a piece as they would in the whole).
qsizetype lastWordStart(const QString& text, qsizetype from) {
  // In "one two thr" the result is 8, the start of "thr". With a blank at the end, as in "one two
  // ", it is 4: a word counts as final only once another has begun after it.
  for (qsizetype k = text.size() - 1; k > from; --k)
    if (!text[k].isSpace() && text[k - 1].isSpace()) return k;
  return from;
}

// Looks one character back, so k must be at least 1 and less than the length of the text.
bool wordStart(const QString& text, qsizetype k) { return !text[k].isSpace() && text[k - 1].isSpace(); }

// Where the chunk parsed from `from` ends: the last word start within a
// chunk's length, else the first after it (a word is never cut), at most `last`.
qsizetype chunkEnd(const QString& text, qsizetype from, qsizetype last) {
  // From 0 with `last` at 900 the limit is 250; if a word starts at 247 the chunk ends there. If
  // the text opens with a word of 400 characters and a blank, the second loop finds 401. The end
  // lies beyond `from` whenever `last` does, so the loop in advance() makes progress each time.
  const qsizetype limit = std::min(last, from + kChunk);
  if (limit == last) return last;
  for (qsizetype k = limit; k > from; --k)
    if (wordStart(text, k)) return k;
  for (qsizetype k = limit + 1; k < last; ++k)
    if (wordStart(text, k)) return k;
  return last;
}

}  // namespace

// One document of the stack. The height repeats that of the document and must be set again after
// each edit, because painting, hit testing and the estimate add these heights up to find where a
// piece begins.
struct AssistantParagraph::Piece {
  std::unique_ptr<QTextDocument> doc;
  qreal height = 0;
};

// Layouts of paragraphs whose view went, for a view of the same text, font,
// colour and width to take up.
struct KeptLayouts {
  // The first four fields are the key. parsed and keptAt travel with the pieces so that a view
  // that takes them up can go on growing the text where the old one stopped.
  struct Entry {
    QString text;
    QString font;
    QString accent;
    int width = 0;
    qsizetype parsed = 0;
    int keptAt = 0;
    std::vector<AssistantParagraph::Piece> pieces;
  };
  std::deque<Entry> entries;
  // The summed length of the entries' texts; adding, taking up and evicting an entry each have to
  // adjust it.
  qsizetype chars = 0;
  static KeptLayouts& instance() {
    static auto* kept = new KeptLayouts();  // lives as long as the process
    return *kept;
  }
};

ParagraphLayoutPacer& ParagraphLayoutPacer::instance() {
  static auto* pacer = new ParagraphLayoutPacer();  // lives as long as the process
  return *pacer;
}

void ParagraphLayoutPacer::startFrame() {
  _frameStart = FrameClock::instance().now();
  _spent = 0;
}

// Grants work against the budget of the current frame. The first request of a frame passes
// whatever it costs, or a chunk dearer than the whole budget would wait for ever; later ones pass
// while the sum stays within the budget. A refusal charges nothing.
bool ParagraphLayoutPacer::take(int cost) {
  const Millis now = FrameClock::instance().now();
  // A reading earlier than the frame's start also opens a new frame; otherwise a clock set back
  // would leave the budget spent until it had caught up.
  if (now - _frameStart >= kFrameGap || now < _frameStart) startFrame();
  if (_spent > 0 && _spent + cost > kFrameBudget) return false;
  _spent += cost;
  return true;
}

// A paragraph is listed once however often it asks, which keeps its place in the queue. The frame
// subscription exists only while something waits: it is made here and dropped at the end of
// serve().
void ParagraphLayoutPacer::wait(AssistantParagraph* paragraph) {
  if (!_waiting.contains(paragraph)) _waiting.append(paragraph);
  if (!_frames) _frames = FrameClock::instance().subscribe(QCoreApplication::instance(), [this] { serve(); });
}

void ParagraphLayoutPacer::serve() {
  // In the order they began waiting: the answers above go first.
  const QList<QPointer<AssistantParagraph>> waiting = _waiting;
  // Walks a copy, since finished paragraphs are taken out of _waiting inside the loop. A paragraph
  // refused for a costly chunk does not end the round: a cheaper chunk further down may still fit
  // in what is left.
  for (const QPointer<AssistantParagraph>& paragraph : waiting) {
    if (!paragraph) continue;
    const bool done = paragraph->advance();
    // The height changes as laid out text replaces the estimate, so the parent layout has to ask
    // again.
    paragraph->updateGeometry();
    paragraph->repaintChanged();
    if (done) _waiting.removeOne(paragraph);
    if (_spent >= kFrameBudget) break;
  }
  // Paragraphs destroyed while waiting have become null pointers; left in, they would keep the
  // list from emptying and the frames coming.
  _waiting.removeIf([](const QPointer<AssistantParagraph>& paragraph) { return !paragraph; });
  if (_waiting.isEmpty()) _frames.reset();
}

// Starts without a width. Text may be set at once, but nothing is laid out until heightForWidth or
// resizeEvent brings a width.
AssistantParagraph::AssistantParagraph(const QFont& font, QString accent, QWidget* parent)
    : KitWidget(parent), _font(font), _accent(std::move(accent)) {
  setFont(font);
  // A paragraph that grows taller keeps what it painted above the new text.
  setAttribute(Qt::WA_StaticContents);
  QSizePolicy sizing(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sizing.setHeightForWidth(true);
  setSizePolicy(sizing);
  _tail = true;  // nothing to lay out yet
}

AssistantParagraph::~AssistantParagraph() {
  // Only finished layouts are handed over, which lets adoptKept mark the text as complete without
  // looking at it.
  if (!laidOut() || _text.size() < kKeepFrom || _pieces.empty()) return;
  KeptLayouts& kept = KeptLayouts::instance();
  kept.entries.push_back({_text, _font.key(), _accent, _width, _parsed, _keptAt, std::move(_pieces)});
  kept.chars += _text.size();
  // The oldest go first: 190000 characters kept and 15000 added make 205000, so entries leave from
  // the front until the sum is at most 200000. A single text above the limit evicts itself as
  // well.
  while (kept.chars > kKeptChars && !kept.entries.empty()) {
    kept.chars -= kept.entries.front().text.size();
    kept.entries.pop_front();
  }
}

// Moves a matching entry out instead of sharing it, so two views never hold the same documents; a
// second view of an equal text lays it out itself.
bool AssistantParagraph::adoptKept() {
  KeptLayouts& kept = KeptLayouts::instance();
  const QString fontKey = _font.key();
  for (auto it = kept.entries.begin(); it != kept.entries.end(); ++it) {
    // Each of the four changes the result: the width and the font decide the line breaks, and the
    // accent is written into the markers' rich text. The long comparison of the texts comes last.
    if (it->width != _width || it->accent != _accent || it->font != fontKey || it->text != _text) continue;
    _pieces = std::move(it->pieces);
    _parsed = it->parsed;
    _keptAt = it->keptAt;
    _tail = true;
    // Has to come before the erase, which destroys the entry whose text is measured.
    kept.chars -= it->text.size();
    kept.entries.erase(it);
    return true;
  }
  return false;
}

// Compares the new text with the part parsed for good and not with all of the old one. After "one
// two thr" eight characters are final, so "one two three" and "one two x" both continue from
// there, while "one too" starts over.
void AssistantParagraph::setText(const QString& text) {
  if (text == _text) return;
  // A text that keeps what is in the pieces for good only replaces the tail.
  const bool extends = !_pieces.empty() && text.startsWith(QStringView(_text).left(_parsed));
  _text = text;
  if (extends) {
    // Only marks the last words as missing; advance() then removes the old ones and puts in what
    // follows the final part.
    _tail = false;
  } else {
    restart(_width);
  }
  // Without a width there is no point in queueing: useWidth starts the layout when one arrives.
  if (!advance() && _width > 0) ParagraphLayoutPacer::instance().wait(this);
  updateGeometry();
  repaintChanged();
}

// Repaints from the top of the highest piece touched since the last call down to the bottom edge,
// then resets the mark; infinity stands for no change. Rounding down takes in the pixel row shared
// with the piece above.
void AssistantParagraph::repaintChanged() {
  const qreal none = std::numeric_limits<qreal>::infinity();
  const qreal from = std::exchange(_changedFrom, none);
  if (from == none) return;
  const int top = std::max(0, int(std::floor(from)));
  if (top < height()) update(0, top, width(), height() - top);
}

void AssistantParagraph::setSelectable(bool selectable) {
  _selectable = selectable;
  setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
  // The copy and select-all keys arrive only with the focus, which a click gives and the Tab key
  // passes by.
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  // paintEvent draws a selection without asking whether the text is selectable, so it has to be
  // cleared here.
  if (!selectable) _anchor = _cursor = {};
  update();
}

int AssistantParagraph::pieceCount() const { return int(_pieces.size()); }

// _tail says that the last, still replaceable words are in the pieces too, so that nothing of the
// text is missing.
bool AssistantParagraph::laidOut() const { return _width > 0 && _tail; }

// Drops the layout and everything that refers to it. The selection has to go as well, since its
// places are indexes into the pieces. An empty text counts as finished at once.
void AssistantParagraph::restart(int width) {
  _pieces.clear();
  _changedFrom = 0;
  _width = width;
  _parsed = 0;
  _keptAt = 0;
  _tail = _text.isEmpty();
  _anchor = _cursor = {};
  _selecting = false;
}

// Line breaks and the cuts between pieces both depend on the width, so a new one starts the layout
// from nothing; the same width again costs nothing.
void AssistantParagraph::useWidth(int width) {
  if (width <= 0 || width == _width) return;
  restart(width);
  if (!advance()) ParagraphLayoutPacer::instance().wait(this);
}

QTextDocument* AssistantParagraph::newPiece() {
  // As a word-wrapped label sets up its document: a word longer than the
  // width stands out of it rather than being broken.
  auto doc = std::make_unique<QTextDocument>();
  // The tail is removed and inserted again at each delta, and an undo history would store every
  // round.
  doc->setUndoRedoEnabled(false);
  // The default margin would show as a gap at each seam between two pieces.
  doc->setDocumentMargin(0);
  doc->setDefaultFont(_font);
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  doc->setDefaultTextOption(option);
  doc->setTextWidth(_width);
  // The height stays 0 until the caller has filled the document and measured it.
  _pieces.push_back({std::move(doc), 0});
  // Stays valid when _pieces grows: the vector moves the owning pointers, not the documents.
  return _pieces.back().doc.get();
}

// Lays out as much as the pacer grants and returns whether the whole text is in. The first _parsed
// characters are in the pieces for good; in the last piece they end at _keptAt, and what follows
// is the tail. For 600 characters whose last word starts at 590, chunks might end at 247, 495 and
// 590, and then 590 to 600 goes in as the tail.
bool AssistantParagraph::advance() {
  // False here means that no width is known, not that the budget ran out, so setText checks the
  // width before it waits.
  if (_width <= 0) return false;
  if (_pieces.empty() && _parsed == 0 && !_text.isEmpty() && adoptKept()) {
    _changedFrom = 0;
    return true;
  }
  const qsizetype last = lastWordStart(_text, _parsed);
  ParagraphLayoutPacer& pacer = ParagraphLayoutPacer::instance();
  while (!_tail) {
    // Once all final text is in, one more round adds the last word; it stays replaceable because a
    // stream may still lengthen it.
    const bool tail = _parsed >= last;
    const qsizetype end = tail ? _text.size() : chunkEnd(_text, _parsed, last);
    // Parsing the chunk, laying out the piece it joins and, when that grows
    // too long, the piece again without its last line.
    const int length = int(end - _parsed);
    // A last piece counting 200 characters and a chunk of 240 make 440 and cost 240 + 440 = 680.
    // With 300 in the piece it is 540, above kPiece, so the second layout after a split is charged
    // too: 240 + 540 + 540 = 1320. A refusal leaves everything as it was, and the next call
    // resumes at _parsed.
    const int joined = (_pieces.empty() ? 0 : _pieces.back().doc->characterCount()) + length;
    if (!pacer.take(length + joined + (joined > kPiece ? joined : 0))) return false;
    // Taken before the edit: the top of the last piece, above which nothing moves.
    _changedFrom = std::min(_changedFrom, laidHeight() - (_pieces.empty() ? 0 : _pieces.back().height));
    QTextDocument* doc = _pieces.empty() ? newPiece() : _pieces.back().doc.get();
    QTextCursor cursor(doc);
    // One edit block, so that the document lays itself out once for the removal and the insertion
    // together.
    cursor.beginEditBlock();
    // Whatever stands after _keptAt is an old tail. It must go first, because the chunk starts at
    // _parsed and holds those words again.
    cursor.setPosition(_keptAt);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertFragment(
        QTextDocumentFragment::fromHtml(raisedMarkers(_text.mid(_parsed, length), _accent)));
    cursor.endEditBlock();
    if (tail) {
      _tail = true;
    } else {
      // Only a final chunk moves the two marks, and they must move together; the tail leaves them
      // where they are so that the next text can write over it.
      _parsed = end;
      _keptAt = cursor.position();
    }
    _pieces.back().height = doc->size().height();
    splitLast();
  }
  return true;
}

// Keeps the last piece short, so that a delta lays out a few lines and not the whole paragraph.
// Cutting at the start of a line leaves the breaks above as they were, which makes the seam
// invisible.
void AssistantParagraph::splitLast() {
  QTextDocument* doc = _pieces.back().doc.get();
  if (doc->characterCount() <= kPiece || doc->blockCount() != 1) return;
  // The start of the piece's last line that is final: before the replaceable
  // tail, and not after a line break, whose piece would end in an empty line.
  const QTextBlock block = doc->firstBlock();
  const QTextLayout* layout = block.layout();
  const QString text = block.text();
  int at = 0;
  for (int k = layout->lineCount() - 1; k > 0; --k) {
    const int start = layout->lineAt(k).textStart();
    if (start <= _keptAt && text[start - 1] != QChar::LineSeparator) {
      at = start;
      break;
    }
  }
  // No line will do, so the piece stays long and is tried again after the next chunk.
  if (at <= 0) return;
  QTextCursor cursor(doc);
  cursor.setPosition(at);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  const QTextDocumentFragment moved(cursor);
  cursor.removeSelectedText();
  _pieces.back().height = doc->size().height();
  QTextDocument* next = newPiece();
  QTextCursor(next).insertFragment(moved);
  _pieces.back().height = next->size().height();
  // _keptAt counts within the last piece, which is now the new one: 480 with a cut at 440 becomes
  // 40.
  _keptAt -= at;
}

qreal AssistantParagraph::laidHeight() const {
  qreal height = 0;
  for (const Piece& piece : _pieces) height += piece.height;
  return height;
}

// Exact at the current width once everything is laid out, and otherwise the laid out height plus a
// guess for the rest. At a different width the laid out height does not apply, so the whole text
// is guessed.
int AssistantParagraph::estimatedHeight(int width) const {
  if (width <= 0) return 0;
  if (width == _width && laidOut()) return int(std::ceil(laidHeight()));
  // A paragraph of one piece is measured at the width asked.
  if (laidOut() && _pieces.size() == 1) {
    // Measured on a clone, so that the document on screen keeps its width and line breaks.
    const std::unique_ptr<QTextDocument> copy(_pieces.front().doc->clone());
    copy->setTextWidth(width);
    return int(std::ceil(copy->size().height()));
  }
  const qsizetype laid = _tail ? _text.size() : _parsed;
  const qreal shown = width == _width ? laidHeight() : 0;
  const qsizetype rest = width == _width ? _text.size() - laid : _text.size();
  // The height a character takes in what is laid out, else in the font.
  qreal perChar = 0;
  if (_width > 0 && laid >= kChunk) {
    // Scales with the widths: 500 characters laid out 100 high at width 400 take 0.2 each, and 0.4
    // each at width 200, so a text of 1000 is put at 400.
    perChar = laidHeight() / qreal(laid) * qreal(_width) / qreal(width);
  } else {
    const QFontMetricsF metrics(_font);
    // Takes the area of an average character over the width: 7 wide on lines of 20 at width 350
    // gives 0.4 a character.
    perChar = metrics.averageCharWidth() * metrics.lineSpacing() / qreal(width);
  }
  return int(std::ceil(shown + perChar * qreal(rest)));
}

// Layouts may ask before the first resize. Work begun here is not lost if the resize then brings
// the same width, as useWidth returns at once.
int AssistantParagraph::heightForWidth(int width) const {
  // The first width asked is laid out at until the view has its own.
  if (_width <= 0) const_cast<AssistantParagraph*>(this)->useWidth(width);
  return estimatedHeight(width);
}

QSize AssistantParagraph::sizeHint() const {
  const int width = _width > 0 ? _width : (this->width() > 0 ? this->width() : 240);
  return {width, estimatedHeight(width)};
}

void AssistantParagraph::resizeEvent(QResizeEvent*) {
  // A change of height alone, as when the text grows, needs no new layout, and repaintChanged sees
  // to the paint.
  if (width() == _width) return;
  useWidth(width());
  updateGeometry();
  // Static contents paint only what a resize uncovers; a new width wraps
  // every line afresh.
  update();
}

// The lines as laid out so far, in the view's own coordinates: the top of the piece, the block
// within it and the line within the block are added up.
QList<AssistantParagraph::Line> AssistantParagraph::lines() const {
  QList<Line> out;
  qreal top = 0;
  for (const Piece& piece : _pieces) {
    for (QTextBlock block = piece.doc->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* layout = block.layout();
      const qreal y = top + piece.doc->documentLayout()->blockBoundingRect(block).top();
      const QString text = block.text();
      for (int k = 0; k < layout->lineCount(); ++k) {
        const QTextLine line = layout->lineAt(k);
        out.append({y + line.y(), line.height(), text.mid(line.textStart(), line.textLength())});
      }
    }
    top += piece.height;
  }
  return out;
}

QString AssistantParagraph::accessibleFallbackName() const {
  // Kept for each text, as the name may be asked for repeatedly. The flag tells a plain text not
  // yet made from one that is empty.
  if (!_plainKnown || _plainFor != _text) {
    // Laid out, the pieces hold it; else (for a few frames) it is parsed whole.
    QString plain;
    if (laidOut()) {
      // Joined with nothing between, because pieces are cut inside the running text.
      for (const Piece& piece : _pieces) plain += piece.doc->toPlainText();
    } else {
      plain = QTextDocumentFragment::fromHtml(raisedMarkers(_text, _accent)).toPlainText();
    }
    _plain = plain;
    _plainFor = _text;
    _plainKnown = true;
  }
  return _plain;
}

// In text order whichever way the mouse was dragged. Callers test from < to, which is false when
// nothing is selected.
std::pair<AssistantParagraph::Place, AssistantParagraph::Place> AssistantParagraph::selection() const {
  return _anchor < _cursor ? std::pair{_anchor, _cursor} : std::pair{_cursor, _anchor};
}

AssistantParagraph::Place AssistantParagraph::placeAt(const QPointF& point) const {
  qreal top = 0;
  for (int i = 0; i < int(_pieces.size()); ++i) {
    const Piece& piece = _pieces[size_t(i)];
    // The last piece also takes points below it, so a drag past the end still finds a place in the
    // text.
    if (point.y() < top + piece.height || i + 1 == int(_pieces.size())) {
      const int at = piece.doc->documentLayout()->hitTest(point - QPointF(0, top), Qt::FuzzyHit);
      return {i, std::max(0, at)};
    }
    top += piece.height;
  }
  return {};
}

QString AssistantParagraph::selectedText() const {
  const auto [from, to] = selection();
  QString out;
  // From place 30 in piece 1 to place 12 in piece 3, this takes piece 1 from 30 on, all of piece 2
  // and the first 12 characters of piece 3.
  for (int i = from.piece; from < to && i <= to.piece && i < int(_pieces.size()); ++i) {
    QTextDocument* doc = _pieces[size_t(i)].doc.get();
    QTextCursor cursor(doc);
    // The last cursor position is one less than characterCount, which counts the closing
    // separator. The bound also holds for a place set before the text changed.
    cursor.setPosition(std::min(i == from.piece ? from.at : 0, doc->characterCount() - 1));
    cursor.setPosition(std::min(i == to.piece ? to.at : doc->characterCount() - 1, doc->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    out += QTextDocumentFragment(cursor).toPlainText();
  }
  return out;
}

void AssistantParagraph::selectAll() {
  if (_pieces.empty()) return;
  _anchor = {};
  _cursor = {int(_pieces.size()) - 1, _pieces.back().doc->characterCount() - 1};
  update();
}

void AssistantParagraph::copySelection(QClipboard::Mode mode) const {
  const QString text = selectedText();
  // An empty selection leaves the clipboard's contents alone.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text, mode);
}

void AssistantParagraph::mousePressEvent(QMouseEvent* event) {
  if (!_selectable) return KitWidget::mousePressEvent(event);
  // Another button leaves the selection as it is, so the menu a right click opens can still copy
  // it.
  if (event->button() != Qt::LeftButton) return;
  _anchor = _cursor = placeAt(event->position());
  _selecting = true;
  update();
}

void AssistantParagraph::mouseMoveEvent(QMouseEvent* event) {
  if (!_selecting || !(event->buttons() & Qt::LeftButton)) return KitWidget::mouseMoveEvent(event);
  _cursor = placeAt(event->position());
  update();
}

void AssistantParagraph::mouseReleaseEvent(QMouseEvent* event) {
  if (!_selecting) return KitWidget::mouseReleaseEvent(event);
  _selecting = false;
  // Where the platform has a separate selection clipboard, as X11 does for the middle button, the
  // selected text goes there without a copy command.
  if (QGuiApplication::clipboard()->supportsSelection()) copySelection(QClipboard::Selection);
}

void AssistantParagraph::mouseDoubleClickEvent(QMouseEvent* event) {
  // Without pieces there is no document to look for a word in, and the index below would be out of
  // range.
  if (!_selectable || event->button() != Qt::LeftButton || _pieces.empty())
    return KitWidget::mouseDoubleClickEvent(event);
  const Place place = placeAt(event->position());
  QTextCursor cursor(_pieces[size_t(place.piece)].doc.get());
  cursor.setPosition(place.at);
  cursor.select(QTextCursor::WordUnderCursor);
  _anchor = {place.piece, cursor.anchor()};
  _cursor = {place.piece, cursor.position()};
  // Keeps a small movement before the button comes up from dragging the end of the word along.
  _selecting = false;
  update();
}

void AssistantParagraph::keyPressEvent(QKeyEvent* event) {
  if (_selectable && event->matches(QKeySequence::Copy)) {
    copySelection(QClipboard::Clipboard);
    return;
  }
  if (_selectable && event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void AssistantParagraph::contextMenuEvent(QContextMenuEvent* event) {
  if (!_selectable) return KitWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Copy"));
  connect(copy, &QAction::triggered, this, [this] { copySelection(QClipboard::Clipboard); });
  copy->setShortcut(QKeySequence::Copy);
  const auto [from, to] = selection();
  copy->setEnabled(from < to);
  QAction* all = menu.addAction(QStringLiteral("Select All"));
  connect(all, &QAction::triggered, this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

void AssistantParagraph::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const auto [from, to] = selection();
  qreal top = 0;
  for (int i = 0; i < int(_pieces.size()); ++i) {
    const Piece& piece = _pieces[size_t(i)];
    const QRectF area(0, top, width(), piece.height);
    // Pieces outside the exposed area are skipped but still counted into `top`, so a long answer
    // that grows at its end paints little.
    if (area.intersects(QRectF(event->rect()))) {
      QAbstractTextDocumentLayout::PaintContext context;
      context.palette = palette();
      // The document layout draws with the Text role, while a label's colour is in WindowText.
      context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
      // The clip is wanted in the piece's coordinates: an exposed area starting at 300 in a piece
      // that begins at 280 starts at 20.
      context.clip = QRectF(event->rect()).translated(0, -top);
      if (from < to && i >= from.piece && i <= to.piece) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = QTextCursor(piece.doc.get());
        selected.cursor.setPosition(i == from.piece ? from.at : 0);
        selected.cursor.setPosition(i == to.piece ? to.at : piece.doc->characterCount() - 1,
                                    QTextCursor::KeepAnchor);
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections << selected;
      }
      painter.save();
      painter.translate(0, top);
      piece.doc->documentLayout()->draw(&painter, context);
      painter.restore();
    }
    top += piece.height;
  }
}

// Brings the views in line with the split text. _paragraphs and _shown run in step, one entry for
// each view; surplus ones leave from the end, so the views above keep their place and their
// layout.
void AssistantAnswer::showParagraphs() {
  const QStringList& pieces = _split.read(displayedText());
  // In the #rrggbb form that the style in raisedMarkers takes.
  const QString accent = tokens().accent.name();
  while (_paragraphs.size() > pieces.size()) {
    delete _paragraphs.takeLast();
    _shown.removeLast();
  }
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i == _paragraphs.size()) {
      auto* view = new AssistantParagraph(textFont(type()), accent, _text);
      // A view made while the answer streams cannot be selected; the rebuild that follows the
      // finished answer makes selectable ones.
      view->setSelectable(!_streamed);
      _text->layout()->addWidget(view);
      _paragraphs << view;
      _shown << QString();
    }
    // The paragraphs the split kept are the text they show; the rest are
    // compared (a new view shows nothing, and no paragraph is empty).
    if (i < _split.kept() || _shown[i] == pieces[i]) continue;
    _shown[i] = pieces[i];
    static_cast<AssistantParagraph*>(_paragraphs[i])->setText(pieces[i]);
    ++_paragraphSets;
  }
}

void AssistantAnswer::rebuild() {
  // Comes first for two reasons: the paragraph views hand their layouts to KeptLayouts as they are
  // destroyed, before the new ones look there, and the pointers reset below would otherwise refer
  // to deleted widgets.
  delete _content;
  // A widget holds one layout, so the old one must go before the new one is installed.
  delete layout();
  _text = nullptr;
  _paragraphs.clear();
  _shown.clear();
  // A split that remembered the old text would report paragraphs as kept, and showParagraphs would
  // leave the new views empty.
  _split = {};
  _streamed = !_inputs.answer;
  _draft = nullptr;
  _sourceRows = 0;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(this);
  _content->setAttribute(Qt::WA_StaticContents);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _built = shape();
  // Set before the parts are added, since the header reads it for its copy button; setInputs later
  // compares it with new inputs.
  _builtComplete = _inputs.answer && !_inputs.answer->isWriting();

  if (_built == Shape::waiting) {
    addWaiting(column);
  } else if (_built == Shape::failed) {
    addFailure(column);
  } else {
    addHeader(column);
    column->addSpacing(14);
    addText(column);
    addSources(column);
    if (_builtComplete) addOffer(column);
  }
  // A child made after its parent is on screen stays hidden until it is shown.
  _content->show();
}

void AssistantAnswer::addWaiting(QVBoxLayout* column) {
  const QuorvelTokens& t = tokens();
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addWidget(new DSpinner(14, 2, t.accent, {}, _content));
  row->addWidget(assistantLabel(QStringLiteral("Reading the papers\u2026"),
                                type().sans(13, {.colour = t.inkTertiary}), _content),
                 1);
  column->addLayout(row);
}

void AssistantAnswer::addFailure(QVBoxLayout* column) {
  const QuorvelTokens& t = tokens();
  // The answer can be read without a check because shape() gives failed only when there is one.
  const QString error = _inputs.answer->error().value_or(QString());
  QLabel* failed =
      assistantLabel(error.isEmpty() ? QStringLiteral("This answer could not be written.") : error,
                     type().sans(13, {.colour = t.danger}), _content);
  failed->setAccessibleName(failed->text());
  column->addWidget(failed);
  if (!_inputs.onRetry) return;
  // The answer itself may be fine: only fetching it failed.
  column->addSpacing(8);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  // While a retry runs the button gets an empty action, so pressing it again starts no second
  // fetch.
  auto* retry = new DButton(QStringLiteral("Try again"),
                            _inputs.retrying ? Action() : Action(_inputs.onRetry), _content);
  retry->setVariant(DButtonVariant::secondary);
  retry->setHeight(28);
  retry->setTooltip(QStringLiteral("Fetch this answer again"));
  row->addWidget(retry);
  row->addStretch(1);
  column->addLayout(row);
}

// The scope the answer drew on, and once complete the copy button.
void AssistantAnswer::addHeader(QVBoxLayout* column) {
  QString header = QStringLiteral("Answer \u00B7 ") + _inputs.scopeName;
  // Three papers give "Answer · Drafts, 3 papers" for a scope named Drafts, and one gives "1
  // paper"; a stream, or a count of 0, leaves the number out.
  const qint64 papers = _inputs.answer ? _inputs.answer->scopePaperCount() : 0;
  if (papers >= 1) {
    header += QStringLiteral(", ") + QString::number(papers) +
              (papers == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
  }
  auto* head = new QHBoxLayout();
  head->setSpacing(6);
  head->addWidget(new AssistantGlyph(icons::sparkles, 13, &QuorvelTokens::accent, _content));
  head->addWidget(assistantLabel(header, type().sans(12, {.weight = 600}), _content, false), 1);
  if (_builtComplete) {
    auto* copy = new DIconButton(
        icons::copy, QStringLiteral("Copy answer"),
        [this] {
          if (_inputs.onCopy) _inputs.onCopy(displayedText());
        },
        _content);
    copy->setButtonSize(24);
    copy->setIconSize(13);
    head->addWidget(copy);
  }
  column->addLayout(head);
}

void AssistantAnswer::addText(QVBoxLayout* column) {
  // The paragraphs one label each, a blank line apart, so that a delta lays
  // out only the paragraph it grows.
  _text = new QWidget(_content);
  _text->setAttribute(Qt::WA_StaticContents);
  auto* paragraphs = new QVBoxLayout(_text);
  paragraphs->setContentsMargins(0, 0, 0, 0);
  paragraphs->setSpacing(QFontMetrics(textFont(type())).lineSpacing());
  // Needs _text and its layout in place, as the new views are added to both.
  showParagraphs();
  column->addWidget(_text);
}

// One row a cited source, once for each marker.
void AssistantAnswer::addSources(QVBoxLayout* column) {
  const QList<AskCitation> citations = _inputs.answer ? _inputs.answer->citations() : QList<AskCitation>();
  if (!citations.isEmpty()) {
    column->addSpacing(14);
    QSet<qint64> shown;
    for (const AskCitation& citation : citations) {
      // The first citation of a marker wins: markers 1, 2, 1 make two rows.
      if (shown.contains(citation.marker())) continue;
      shown.insert(citation.marker());
      const CitationWire wire(citation.raw());
      const std::optional<qint64> paperId = wire.paperId();
      std::optional<CiteCandidate> candidate;
      if (paperId) {
        if (const auto found = _inputs.sources.constFind(*paperId); found != _inputs.sources.cend())
          candidate = *found;
      }
      std::function<void()> onTap;
      // A citation that does not say whether it can be opened counts as openable, but without a
      // paper id there is nothing to open and the row stays plain text.
      if (paperId && wire.openable().value_or(true)) {
        // The id and page are copied into the callback, which outlives this loop; the handler
        // itself is looked up at the press.
        const qint64 id = *paperId;
        const std::optional<qint64> page = citation.page();
        onTap = [this, id, page] {
          if (_inputs.onOpenPaper) _inputs.onOpenPaper(id, page);
        };
      }
      if (_sourceRows > 0) column->addSpacing(6);
      column->addWidget(new SourceRow(citation, candidate, onTap, _content));
      ++_sourceRows;
    }
  }
}

// The offer to draft cited prose from the answer or to insert it.
void AssistantAnswer::addOffer(QVBoxLayout* column) {
  column->addSpacing(14);
  auto* offer = new DraftOffer(_content);
  auto* inOffer = new QVBoxLayout(offer);
  inOffer->setContentsMargins(12, 10, 12, 10);
  inOffer->setSpacing(8);
  QLabel* line = plainLabel({}, offer);
  // Rich text for the bold section name, which is why that name has to be escaped below.
  line->setTextFormat(Qt::RichText);
  line->setWordWrap(true);
  line->setFont(type().sans(12).font());
  QString sentence = QStringLiteral("Turn this answer into cited prose");
  if (_inputs.sectionName) {
    sentence += QStringLiteral(" for <b>") + _inputs.sectionName->toHtmlEscaped() + QStringLiteral("</b>.");
  } else {
    sentence += QStringLiteral(" at the cursor.");
  }
  line->setText(sentence);
  inOffer->addWidget(line);
  // In a narrow pane the second button goes under the first rather than
  // both being cut.
  auto* buttons = new AssistantFlow(6, offer);
  // spendBlock does two things: its presence takes the action from the button, and its text
  // becomes the tooltip that says why.
  _draft = new DButton(QStringLiteral("Draft a paragraph"),
                       _inputs.spendBlock ? Action() : Action(_inputs.onDraft), buttons);
  _draft->setVariant(DButtonVariant::primary);
  _draft->setIcon(icons::sparkles);
  _draft->setHeight(28);
  // A cost of 12 reads "~12 CR"; without a cost the button carries no badge.
  if (_inputs.draftCost) {
    QLabel* badge =
        assistantLabel(QStringLiteral("~") + QString::number(*_inputs.draftCost) + QStringLiteral(" CR"),
                       type().mono(10, {.colour = tokens().onAccent}), _draft, false);
    _draft->setTrailing(badge);
  }
  _draft->setTooltip(
      _inputs.spendBlock.value_or(QStringLiteral("Draft a cited paragraph from this answer\u2019s papers")));
  buttons->add(_draft);
  if (_inputs.onInsert) {
    auto* insert = new DButton(QStringLiteral("Insert answer"), _inputs.onInsert, buttons);
    insert->setVariant(DButtonVariant::secondary);
    insert->setIcon(icons::textCursor);
    insert->setHeight(28);
    buttons->add(insert);
  }
  inOffer->addWidget(buttons);
  column->addWidget(offer);
}

}  // namespace quorvel

#include "moc_assistant_answer.cpp"
