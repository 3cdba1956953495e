/*
 * Builds the views and strips that surround the document in the reader and hands each back as a
 * plain widget for the caller to place. The backgrounds keep a pointer to a colour member of the
 * design tokens instead of a colour, and look it up again at each paint. Texts and counts are
 * fixed when a widget is made, so the caller makes a new one when they change. What the user does
 * comes back through the callbacks, which are moved into the buttons and links.
 */
#include "desktop/pages/reader/reader_messages.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A strip that fills itself and draws a line along its bottom.
class Strip : public QWidget {
 public:
  Strip(QColor QuorvelTokens::*fill, QColor QuorvelTokens::*line, QWidget* parent)
      : QWidget(parent), _fill(fill), _line(line) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), t.*_fill);
    // Painted after the fill, over its last pixel row. The strips' layouts keep a bottom margin
    // one pixel larger than the top one, so the content stays centred above this line.
    painter.fillRect(QRect(0, height() - 1, width(), 1), t.*_line);
  }

 private:
  QColor QuorvelTokens::*_fill;
  QColor QuorvelTokens::*_line;
};

// The quote mark at the start of the passage bar.
class PassageQuoteIcon : public QWidget {
 public:
  explicit PassageQuoteIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    // The icon is decoration: a press on it goes to the strip below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintIcon(painter, rect(), icons::quote, 14, QuorvelTokens::of(this).inkTertiary);
  }
};

// A plain background in one token colour; the loading and message views lay their content out on
// top of it.
class Filled : public QWidget {
 public:
  Filled(QColor QuorvelTokens::*fill, QWidget* parent) : QWidget(parent), _fill(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QuorvelTokens::of(this).*_fill);
  }

 private:
  QColor QuorvelTokens::*_fill;
};

// A three-quarter ring that turns by itself from construction until the widget is deleted; Qt ends
// the timer together with the object.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    startTimer(40);
  }

 protected:
  void timerEvent(QTimerEvent*) override {
    // 18 degrees every 40 ms makes 20 steps a turn, so about 0.8 s for one round. The modulo keeps
    // the angle within 0 to 342.
    _angle = (_angle + 18) % 360;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QuorvelTokens::of(this).inkTertiary, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the negated start angle
    // turns the ring clockwise. The pen is 2 wide and centred on the rectangle's edge: starting at
    // 1 with a size of 18 keeps the stroke within the 20 by 20 widget.
    painter.drawArc(QRectF(1, 1, 18, 18), -_angle * 16, 270 * 16);
  }

 private:
  int _angle = 0;
};

}  // namespace

QWidget* makeReaderLoading(QWidget* parent) {
  auto* view = new Filled(&QuorvelTokens::readerBackdrop, parent);
  view->setObjectName(QStringLiteral("reader-loading"));
  auto* column = new QVBoxLayout(view);
  // Equal stretches here and at the end of the column hold the content at mid-height.
  column->addStretch(1);
  column->addWidget(new Spinner(view), 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(
      new TextLabel(
          QStringLiteral("Opening the reader\u2026"),
          [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }, view),
      0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

// Stacks an icon, the wrapped text and a row with the way back and, where it applies, the retry.
// The failure is read here once and not kept.
QWidget* makeReaderMessage(const ReaderFailure& failure, std::function<void()> back,
                           std::function<void()> retry, QWidget* parent) {
  auto* view = new Filled(&QuorvelTokens::canvas, parent);
  view->setObjectName(QStringLiteral("reader-message-view"));
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  auto* icon = new DIconButton(icons::fileX, QString(), {}, view);
  // The icon is a button without an action, so it must not take a stop in the Tab order.
  icon->setFocusPolicy(Qt::NoFocus);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* text = new TextLabel(
      failure.text, [](const QuorvelType& t) { return t.sans(14, {.height = 1.5}); }, view);
  text->setObjectName(QStringLiteral("reader-message"));
  text->setAlignment(Qt::AlignHCenter);
  text->setWrap(true);
  // A centred item of a box layout gets its one-line hint, not its height
  // for a width: the text takes its full measure, so it wraps whole.
  constexpr int textWidth = 360;
  text->setFixedWidth(textWidth);
  // The width and wrapping are set first, since the height asked for here is that of the text
  // wrapped at 360.
  text->setMinimumHeight(text->heightForWidth(textWidth));
  column->addWidget(text, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* link = new DLink(QStringLiteral("Back to the library"), std::move(back), view);
  link->setObjectName(QStringLiteral("reader-back-link"));
  row->addWidget(link);
  // Both are needed: a failure that trying again can help, and a callback to run. Otherwise the
  // link stands alone in the row.
  if (failure.retry && retry) {
    auto* again = new DButton(QStringLiteral("Try again"), std::move(retry), view);
    again->setObjectName(QStringLiteral("reader-retry"));
    again->setHeight(28);
    row->addSpacing(12);
    row->addWidget(again);
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return view;
}

QWidget* makeOfflineBanner(qsizetype queued, std::function<void()> viewQueue, QWidget* parent) {
  auto* strip = new Strip(&QuorvelTokens::warningTint, &QuorvelTokens::warningBorder, parent);
  strip->setObjectName(QStringLiteral("reader-offline-banner"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(14, 6, 14, 7);
  auto* text = new TextLabel(
      offlineBannerText(queued),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().warningInk}); }, strip);
  text->setObjectName(QStringLiteral("reader-offline-text"));
  // The stretch gives the text the spare width and keeps the button at the right edge.
  row->addWidget(text, 1);
  auto* button = new DButton(QStringLiteral("View queue"), std::move(viewQueue), strip);
  button->setHeight(26);
  button->setForeground(ColourRef(&QuorvelTokens::warningInk));
  row->addWidget(button);
  return strip;
}

QWidget* makePassageBar(const ReaderPassage& passage, std::function<void()> dismiss, QWidget* parent) {
  auto* strip = new Strip(&QuorvelTokens::fill, &QuorvelTokens::border, parent);
  strip->setObjectName(QStringLiteral("reader-passage-bar"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(14, 5, 8, 6);
  row->setSpacing(9);
  auto* mark = new PassageQuoteIcon(strip);
  mark->setObjectName(QStringLiteral("reader-passage-icon"));
  row->addWidget(mark);
  row->addWidget(new TextLabel(
      QStringLiteral("CITED PASSAGE \u00B7 P. %1").arg(passage.page()),
      [](const QuorvelType& t) { return t.mono(10, {.weight = 600}); }, strip));
  auto* quote = new TextLabel(
      QStringLiteral("\u201C") + passage.text() + QStringLiteral("\u201D"),
      [](const QuorvelType& t) { return t.serif(13, {.italic = true}); }, strip);
  // A long passage keeps to one line, so the bar's height does not depend on the quotation.
  quote->setMaxLines(1);
  row->addWidget(quote, 1);
  if (passage.missed()) {
    row->addWidget(new TextLabel(
        QStringLiteral("Not found word for word on the page"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary}); }, strip));
  }
  row->addWidget(
      new DIconButton(icons::x, QStringLiteral("Put the passage away"), std::move(dismiss), strip));
  return strip;
}

}  // namespace quorvel
