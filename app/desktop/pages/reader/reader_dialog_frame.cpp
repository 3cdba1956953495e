/*
 * Builds a dialog card as a column of header, scrolling body and optional footer, and paints the
 * card behind them. Only the scroll area has stretch, so it takes up the difference when the card
 * is shorter than its content. The size hint adds the parts' natural heights and limits the sum
 * once the card sits inside a window. The functions at the end give the modal route a matching
 * shadow and ask before a shared mark is removed.
 */
#include "desktop/pages/reader/reader_dialog_frame.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Used for both the painted card and the route's shadow, so their corners agree.
constexpr int kRadius = 12;
constexpr int kFrameInset = 24;

}  // namespace

// Body and footer may each be null. A given body is handed to the scroll area and a given footer
// to the layout of its wrapper, so both end up owned through this frame.
ReaderDialogFrame::ReaderDialogFrame(const QString& title, const QString& subtitle, QWidget* body,
                                     QWidget* footer, int width, QWidget* parent)
    : KitWidget(parent), _body(body), _footerRow(footer) {
  // Set first because the height calculation measures the header at the current width.
  setFixedWidth(width);
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new QWidget(this);
  auto* headerColumn = new QVBoxLayout(_header);
  headerColumn->setContentsMargins(kFrameInset, 20, kFrameInset, 16);
  headerColumn->setSpacing(4);
  _title = new TextLabel(
      title, [](const QuorvelType& t) { return t.sans(18, {.weight = 600}); }, _header);
  _title->setObjectName(QStringLiteral("reader-dialog-title"));
  _title->setAccessibleRole(QAccessible::Heading);
  _subtitle = new TextLabel(
      subtitle,
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary, .height = 1.5}); },
      _header);
  _subtitle->setObjectName(QStringLiteral("reader-dialog-subtitle"));
  // A hidden label takes no room in the layout, so an empty subtitle costs neither its line nor
  // the spacing of 4.
  _subtitle->setVisible(!subtitle.isEmpty());
  headerColumn->addWidget(_title);
  headerColumn->addWidget(_subtitle);
  column->addWidget(_header);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("reader-dialog-body"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  if (_body) {
    _body->setAutoFillBackground(false);
    _scroll->setWidget(_body);
  }
  column->addWidget(_scroll, 1);

  if (footer) {
    // The card paints the footer's background, so it follows the rounded corners.
    _footer = new QWidget(this);
    auto* footerRow = new QVBoxLayout(_footer);
    footerRow->setContentsMargins(kFrameInset, 14, kFrameInset, 14);
    footerRow->addWidget(footer);
    column->addWidget(_footer);
  } else {
    _footer = nullptr;
  }
}

int ReaderDialogFrame::windowHeight() const {
  // The frame sits on a modal route laid over its window; before it is placed
  // the screen stands in.
  const QWidget* top = window();
  if (top && top != this) return top->height();
  // Zero means no limit to sizeHint. A frame that is its own window must not be limited by its own
  // height, or its size would depend on itself.
  return 0;
}

int ReaderDialogFrame::naturalHeight() const {
  int bodyHeight = 0;
  if (_body) {
    // A body without a layout has no size hint, only the height it was given.
    bodyHeight =
        std::max({_body->sizeHint().height(), _body->minimumSizeHint().height(), _body->minimumHeight()});
  }
  const int footerHeight = _footer ? _footer->sizeHint().height() : 0;
  // The header is measured at the real width because wrapped text grows taller as the card
  // narrows.
  return _header->heightForWidth(width()) + bodyHeight + footerHeight;
}

int ReaderDialogFrame::heightForWidth(int) const { return sizeHint().height(); }

QSize ReaderDialogFrame::sizeHint() const {
  int height = naturalHeight();
  // With a natural height of 900 and a limit of 600, the hint is 600 and the body scrolls.
  if (const int windowH = windowHeight(); windowH > 0) height = std::min(height, maxHeightFor(windowH));
  return {width(), height};
}

void ReaderDialogFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // The clip must precede the fills, which are plain rectangles and would otherwise square off the
  // corners.
  painter.setClipPath(roundedPath(QRectF(rect()), kRadius));
  painter.fillRect(rect(), t.surface);
  // The bottom of a QRect is its last row, so a header 80 high at the top gets its line at y 79,
  // inside its own margin.
  painter.fillRect(QRect(0, _header->geometry().bottom(), width(), 1), t.border);
  if (_footer) {
    const QRect footer = _footer->geometry();
    painter.fillRect(footer, t.canvas);
    painter.fillRect(QRect(0, footer.top(), width(), 1), t.border);
  }
}

void showReaderDialogShadow(ModalRoute& route) {
  route.setContentShadow(QuorvelTokens::of(&route).shadows.modal, kRadius);
}

// Only asks the question; acting on the answer is left to the caller.
QCoro::Task<bool> confirmSharedMarkRemoval(QWidget* context) {
  co_return co_await confirmDialog(
      context, QStringLiteral("Remove this mark?"),
      QStringLiteral("It was shared by another member and goes from the project for everyone."),
      QStringLiteral("Remove"), true);
}

}  // namespace quorvel

#include "moc_reader_dialog_frame.cpp"
