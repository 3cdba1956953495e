/*
 * Draws an answer as paragraphs of flowing words with tappable citation chips between them, and
 * builds the content shown for one cited source. AskAnswerParagraphs parses the text and keeps one
 * AskParagraphRun per paragraph; a run cuts its paragraph into pieces, measures them, flows them
 * into lines and then places its chips, in that order. When the text grows, unchanged paragraphs,
 * words and chips are kept, so only what changed or moved is measured and painted again.
 * AskSourceContent stands apart from that path and is laid out once, from the source it is given.
 */
#include "ui/ask/ask_answer_views.h"

#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "ui/kit/controls.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr double kAskChipHeight = 26;
constexpr double kAskChipGap = 5;  // before a chip, from the word it follows

QuorvelTextStyle askChipStyle(const QuorvelType& type) {
  return type.mono(12, {.colour = type.tokens().onAccent, .letterSpacing = 0, .weight = 600});
}

}  // namespace

// ---- TCitationChip

TCitationChip::TCitationChip(qint64 number, std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent), _number(number), _onTap(std::move(onTap)) {
  // Without a callback the chip is a plain label: it takes no focus and shows no hand cursor.
  setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
  if (_onTap) setCursor(Qt::PointingHandCursor);
}

QString TCitationChip::accessibleFallbackName() const {
  return QStringLiteral("Citation ") + QString::number(_number);
}

void TCitationChip::tap() {
  if (_onTap) _onTap();
}

// Swaps the callback on a living chip, so the chip keeps its place and focus. Focus policy and
// cursor are touched only when the chip turns from tappable to inert or back.
void TCitationChip::setOnTap(std::function<void()> onTap) {
  const bool was = bool(_onTap);
  _onTap = std::move(onTap);
  if (was == bool(_onTap)) return;
  setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
  if (_onTap) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void TCitationChip::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) tap();
}

QSize TCitationChip::sizeHint() const {
  const QFontMetricsF metrics(askChipStyle(QuorvelType::of(this)).font());
  // The number plus 14 for padding, but never narrower than the chip is high: a number 9 wide
  // gives 23 and is raised to 26, one 16 wide gives 30.
  const double width = std::max(kAskChipHeight, metrics.horizontalAdvance(QString::number(_number)) + 14);
  return {int(std::ceil(width)), int(kAskChipHeight)};
}

void TCitationChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelType type = QuorvelType::of(this);
  paintBox(painter, QRectF(rect()), 10, tokens().accent, QColor());
  const QuorvelTextStyle style = askChipStyle(type);
  painter.setFont(style.font());
  painter.setPen(style.colour);
  painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(_number));
  if (hasFocus()) {
    painter.setPen(QPen(tokens().focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide paints 1 to each side of its path, so the inset of 1 keeps the ring inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
  }
}

void TCitationChip::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the chip cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void TCitationChip::keyPressEvent(QKeyEvent* event) {
  if (_onTap &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// ---- AskParagraphRun

AskParagraphRun::AskParagraphRun(AnswerParagraph segments, const QSet<qint64>& cited,
                                 std::function<void(qint64)> onCite, QWidget* parent)
    : KitWidget(parent), _cited(cited), _onCite(std::move(onCite)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height depends on where the lines break, so the layout has to ask heightForWidth for it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A paragraph gaining a line paints that line, not all of its words: the
  // words that move are marked by setSegments, a new width repaints all.
  setAttribute(Qt::WA_StaticContents);
  _pieces = piecesOf(segments);
  // Chips come before measuring, because the width of a citation piece is read from its chip.
  makeChips();
  measure(true);
}

// Cuts segments into the smallest units that a line may break between: a citation is one piece,
// and text is cut after each blank. "it works " followed by citation 2 and "." gives "it ", "works
// ", the chip and ".".
QList<AskParagraphRun::Piece> AskParagraphRun::piecesOf(const AnswerParagraph& segments) {
  QList<Piece> pieces;
  for (const AnswerSegment& segment : segments) {
    if (segment.kind == AnswerSegment::Kind::citation) {
      Piece piece;
      piece.citation = true;
      piece.number = segment.number;
      pieces.append(piece);
      continue;
    }
    const bool muted = segment.kind == AnswerSegment::Kind::noSource;
    const QString text = muted ? QStringLiteral("[No source]") : segment.text;
    // Words keep their trailing blank so that the line breaks between them.
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
      if (!text.at(at).isSpace()) continue;
      // The width of -1 means not measured yet; measure(false) fills in just those.
      pieces.append({text.mid(start, at + 1 - start), muted, false, 0, nullptr, -1});
      start = at + 1;
    }
    if (start < text.size()) pieces.append({text.mid(start), muted, false, 0, nullptr, -1});
  }
  return pieces;
}

// Answers an empty function when there is no handler or the number is not among the cited ones,
// which makes the chip inert. The handler is captured by copy, so a chip's callback doesn't reach
// back into the run.
std::function<void()> AskParagraphRun::tapFor(qint64 number) const {
  if (!_onCite || !_cited.contains(number)) return {};
  return [onCite = _onCite, number] { onCite(number); };
}

// Rebuilds the chip list in reading order, creating chips only for citations that have none.
// Pieces carried over from the previous text keep theirs.
void AskParagraphRun::makeChips() {
  _chips.clear();
  for (Piece& piece : _pieces) {
    if (piece.citation && !piece.chip) {
      piece.chip = new TCitationChip(piece.number, tapFor(piece.number), this);
      // Qt doesn't show a child added to a parent that is already visible.
      if (isVisible()) piece.chip->show();
    }
    if (piece.chip) _chips.append(piece.chip);
  }
}

// Replaces the paragraph's content while reusing the leading pieces that are the same in both
// versions. When "The cat" grows to "The cat sat", "The " is kept, but "cat" became "cat " and is
// new along with "sat".
void AskParagraphRun::setSegments(const AnswerParagraph& segments) {
  QList<Piece> pieces = piecesOf(segments);
  qsizetype kept = 0;
  while (kept < _pieces.size() && kept < pieces.size() && _pieces.at(kept).sameAs(pieces.at(kept))) ++kept;
  // Chips past the common start belong to pieces about to be dropped. _chips still points at them
  // until makeChips rebuilds it, so nothing may read that list in between.
  for (qsizetype at = kept; at < _pieces.size(); ++at) delete _pieces.at(at).chip;
  // The old pieces are copied over the new ones because they carry the chip and the measured
  // width.
  for (qsizetype at = 0; at < kept; ++at) pieces[at] = _pieces.at(at);
  _pieces = std::move(pieces);
  makeChips();
  measure(false);

  // The old boxes are needed below, to repaint the places that words have left.
  const QList<QRectF> before = std::exchange(_placed, {});
  flow(std::max(1, width()), &_placed);
  placeChips();
  // Only the words that changed or moved are painted again.
  QRegion dirty;
  for (qsizetype at = 0; at < std::max(before.size(), _placed.size()); ++at) {
    // A kept word can still move, for instance when a longer neighbour pushes it to the next line,
    // so its box is compared too.
    const bool same = at < kept && at < before.size() && before.at(at) == _placed.at(at);
    if (same) continue;
    // The old box is painted to erase the word, the new one to draw it.
    if (at < before.size()) dirty += before.at(at).toAlignedRect();
    if (at < _placed.size()) dirty += _placed.at(at).toAlignedRect();
  }
  if (!dirty.isEmpty()) update(dirty);
  // The column is laid out again only when the paragraph gained a line.
  if (heightForWidth(width()) != height()) updateGeometry();
}

// Changes what the chips do, not how they look: their size depends on the number alone, so nothing
// is measured or laid out again.
void AskParagraphRun::setCitations(const QSet<qint64>& cited, const std::function<void(qint64)>& onCite) {
  _cited = cited;
  _onCite = onCite;
  for (TCitationChip* chip : _chips) chip->setOnTap(tapFor(chip->number()));
}

// The text as one string, with chips written as their number in brackets, such as "[2]".
QString AskParagraphRun::plainText() const {
  QString text;
  for (const Piece& piece : _pieces)
    text += piece.chip ? QStringLiteral("[") + QString::number(piece.chip->number()) + QStringLiteral("]")
                       : piece.text;
  return text.trimmed();
}

void AskParagraphRun::themeChanged() {
  measure(true);
  updateGeometry();
  update();
}

// Sets the line height and the widths of the pieces. With `all` false, widths already known are
// kept, which is right only while the font is the same.
void AskParagraphRun::measure(bool all) {
  const QuorvelTextStyle style = QuorvelType::of(this).reading();
  const QFontMetricsF metrics(style.font());
  // At least 30, so that a chip 26 high has 2 free above and below it.
  _lineHeight = std::max(kAskChipHeight + 4, style.lineHeight());
  for (Piece& piece : _pieces) {
    if (!all && piece.width >= 0) continue;
    piece.width =
        piece.citation ? kAskChipGap + piece.chip->sizeHint().width() : metrics.horizontalAdvance(piece.text);
  }
}

// Breaks the pieces into lines of `width` and answers the total height. With `placed` it also
// appends one box per piece, in the order of _pieces, which lets the callers match the two by
// index; with null it only measures.
double AskParagraphRun::flow(double width, QList<QRectF>* placed) const {
  // Punctuation right after a chip ("it [2].") goes with the chip, so a
  // line never starts with the stop: the chip moves down with it.
  const auto gluedAfter = [this](qsizetype at) {
    if (at + 1 >= _pieces.size() || !_pieces.at(at).citation) return 0.0;
    const Piece& next = _pieces.at(at + 1);
    if (next.citation || next.text.isEmpty()) return 0.0;
    static const QString closing = QStringLiteral(".,;:!?)]\u2026\u2019\u201d");
    return closing.contains(next.text.front()) ? next.width : 0.0;
  };
  double x = 0;
  double y = 0;
  for (qsizetype at = 0; at < _pieces.size(); ++at) {
    const Piece& piece = _pieces.at(at);
    const bool glued = at > 0 && gluedAfter(at - 1) > 0;
    // A piece wider than the line stays whole and runs over, and x > 0 spares it an empty line
    // before it. With width 100 and x at 67, a chip piece of 31 would fit at 98, but a "." of 4
    // after it makes 102, so both go down together. A glued piece never breaks here, since its
    // width was counted with the chip.
    if (x > 0 && !glued && x + piece.width + gluedAfter(at) > width) {
      x = 0;
      y += _lineHeight;
    }
    if (placed) placed->append(QRectF(x, y, piece.width, _lineHeight));
    x += piece.width;
  }
  return _pieces.isEmpty() ? 0 : y + _lineHeight;
}

int AskParagraphRun::heightForWidth(int width) const {
  return int(std::ceil(flow(std::max(1, width), nullptr)));
}

// The height is worked out for the same 480 that is given as width, so the two belong together.
QSize AskParagraphRun::sizeHint() const { return {480, heightForWidth(480)}; }

void AskParagraphRun::placeChips() {
  for (qsizetype at = 0; at < _pieces.size() && at < _placed.size(); ++at) {
    TCitationChip* chip = _pieces.at(at).chip;
    if (!chip) continue;
    const QRectF box = _placed.at(at);
    const QSize size = chip->sizeHint();
    // Past the gap that measure counted into the piece's width, and centred in the line: a chip 26
    // high in a line of 30 sits 2 down.
    chip->setGeometry(int(box.x() + kAskChipGap), int(box.y() + (box.height() - size.height()) / 2),
                      size.width(), size.height());
  }
}

void AskParagraphRun::resizeEvent(QResizeEvent* event) {
  _placed.clear();
  flow(std::max(1, width()), &_placed);
  placeChips();
  // A new width can move any word. A change of height alone moves none, and Qt then paints just
  // the area that was uncovered.
  if (event->oldSize().width() != width()) update();
}

void AskParagraphRun::paintEvent(QPaintEvent* event) {
  // The boxes are looked up by piece index, so nothing is drawn until a flow has run for the
  // current pieces. After construction that is the first resize or setSegments.
  if (_placed.size() != _pieces.size()) return;
  QPainter painter(this);
  const QuorvelTextStyle style = QuorvelType::of(this).reading();
  painter.setFont(style.font());
  const QFontMetricsF metrics(style.font());
  const QRectF dirty(event->rect());
  for (qsizetype at = 0; at < _pieces.size(); ++at) {
    const Piece& piece = _pieces.at(at);
    // Chips are child widgets and paint themselves.
    if (piece.chip) continue;
    const QRectF box = _placed.at(at);
    if (!box.intersects(dirty)) continue;
    painter.setPen(piece.muted ? tokens().inkTertiary : style.colour);
    // drawText at a point takes the baseline, not the top. In a line of 30 with a font 20 high and
    // an ascent of 15, the baseline is 5 + 15 = 20 below the line's top.
    const double baseline = box.y() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(box.x(), baseline), piece.text);
  }
}

// ---- AskAnswerParagraphs

AskAnswerParagraphs::AskAnswerParagraphs(const QString& text, QSet<qint64> cited,
                                         std::function<void(qint64)> onCite, QWidget* parent)
    : KitWidget(parent), _cited(std::move(cited)), _onCite(std::move(onCite)) {
  // A growing answer repaints its paragraph that grew, not all of them.
  setAttribute(Qt::WA_StaticContents);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(12);
  // Last, because it adds runs to the column.
  setText(text);
}

// Brings the runs in step with the new text; _runs and _paragraphs match by index before and
// after. If the second of two paragraphs grew and a third follows, the first run is untouched, the
// second gets new segments and the third is created.
void AskAnswerParagraphs::setText(const QString& text) {
  const QList<AnswerParagraph> paragraphs = answerParagraphs(text);
  qsizetype kept = 0;
  while (kept < _paragraphs.size() && kept < paragraphs.size() && _paragraphs.at(kept) == paragraphs.at(kept))
    ++kept;
  // The first paragraph that changed keeps its run: most often it is the
  // one being written, which only gained words.
  if (kept < _runs.size() && kept < paragraphs.size()) {
    // Runs after this one are deleted and built afresh, even where their text is the same as
    // before.
    _runs.at(kept)->setSegments(paragraphs.at(kept));
    ++kept;
  }
  while (_runs.size() > kept) delete _runs.takeLast();
  for (qsizetype at = kept; at < paragraphs.size(); ++at) {
    // Created without a parent; adding it to the column makes this widget its owner.
    auto* run = new AskParagraphRun(paragraphs.at(at), _cited, _onCite);
    _runs.append(run);
    _column->addWidget(run);
  }
  _paragraphs = paragraphs;
}

void AskAnswerParagraphs::setCitations(QSet<qint64> cited, std::function<void(qint64)> onCite) {
  // Kept as well as passed on, since setText hands them to the runs it creates later.
  _cited = std::move(cited);
  _onCite = std::move(onCite);
  for (AskParagraphRun* run : _runs) run->setCitations(_cited, _onCite);
}

// The chips in reading order. They belong to their runs, so the next setText may delete some of
// them; don't hold on to the list.
QList<TCitationChip*> AskAnswerParagraphs::chips() const {
  QList<TCitationChip*> all;
  for (const AskParagraphRun* run : _runs) all += run->chips();
  return all;
}

// ---- AskSourceContent

QString AskSourceContent::capsLine(qint64 number, std::optional<double> score) {
  // Number 2 with a score of 0.8234 gives "[2] SUPPORTS THIS CLAIM · MATCH 0.82"; without a score
  // the line ends after CLAIM.
  QString line = QStringLiteral("[") + QString::number(number) + QStringLiteral("] SUPPORTS THIS CLAIM");
  if (score) line += QStringLiteral(" · MATCH ") + QString::number(*score, 'f', 2);
  return line;
}

QString AskSourceContent::openLabel(std::optional<qint64> page) {
  return QStringLiteral("Open at p. ") + (page ? QString::number(*page) : QStringLiteral("?"));
}

namespace {

// The passage as a quote: a tinted box with a bar along its start edge.
class AskSourceQuote : public KitWidget {
 public:
  explicit AskSourceQuote(const QString& passage) {
    auto* column = new QVBoxLayout(this);
    // The left margin is the bar's 3 plus the 12 used on the right, so the text sits evenly in the
    // tinted part.
    column->setContentsMargins(15, 10, 12, 10);
    auto* text = new TextLabel(passage, [](const QuorvelType& t) { return t.serif(14.5, {.height = 1.6}); });
    text->setWrap(true);
    column->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().fill);
    painter.fillRect(QRectF(0, 0, 3, height()), tokens().accent);
  }
};

}  // namespace

AskSourceContent::AskSourceContent(Source source, QWidget* parent) : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A source that is still loading but already has a title gets the full layout. The spinner
  // branch returns before the buttons are made, so _open and _highlight are assigned only in the
  // full one.
  if (source.loading && !source.title) {
    _spinner = true;
    column->addSpacing(24);
    column->addWidget(new DSpinner(18, 2), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    return;
  }
  column->addWidget(new TextLabel(capsLine(source.number, source.score), [](const QuorvelType& t) {
    return t.mono(10, {.colour = t.tokens().inkSecondary, .weight = 600});
  }));
  column->addSpacing(8);
  auto* title = new TextLabel(source.title.value_or(QString()), [](const QuorvelType& t) {
    return t.sans(15, {.height = 1.35, .weight = 600});
  });
  title->setWrap(true);
  column->addWidget(title);
  // Without a page this line is left out, while the button below still appears and reads "Open at
  // p. ?".
  if (source.page) {
    column->addSpacing(4);
    column->addWidget(new TextLabel(QStringLiteral("PAGE ") + QString::number(*source.page),
                                    [](const QuorvelType& t) { return t.meta(); }));
  }
  column->addSpacing(12);
  column->addWidget(new AskSourceQuote(source.passage.value_or(QString())));
  column->addSpacing(14);
  _open = new TButton(openLabel(source.page), source.onOpen, {.height = 44, .expand = true});
  column->addWidget(_open);
  column->addSpacing(8);
  _highlight = new TButton(QStringLiteral("Highlight it"), source.onHighlight,
                           {.variant = TButtonVariant::outline, .height = 44, .expand = true});
  column->addWidget(_highlight);
}

}  // namespace quorvel

#include "moc_ask_answer_views.cpp"
