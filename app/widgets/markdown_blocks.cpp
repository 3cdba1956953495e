#include "widgets/markdown_blocks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "widgets/markdown_view.h"

namespace quorvel {

QRectF markdownBulletRect(const QTextBlock& block) {
  if (!block.isValid()) return {};
  const auto kind = MarkdownBullet(block.blockFormat().intProperty(kMarkdownBulletProperty));
  if (kind == MarkdownBullet::none) return {};
  const QTextLayout* layout = block.layout();
  if (layout == nullptr || layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineAt(0);
  const QFontMetricsF metrics(block.charFormat().font());
  const double xHeight = metrics.xHeight();
  const double diameter = std::max(4.0, std::round(xHeight * 0.6));
  const QPointF origin = layout->position();
  const double textStart = origin.x() + line.naturalTextRect().left();
  const double baseline = origin.y() + line.y() + line.ascent();
  const double centre = baseline - xHeight / 2;
  return {textStart - kMarkdownBulletGap - diameter, centre - diameter / 2, diameter, diameter};
}

// --- MarkdownTextView ----------------------------------------------------------------------------

MarkdownTextView::MarkdownTextView(QTextDocument* document, bool selectable, QuorvelMarkdown* owner)
    : _owner(owner) {
  document->setParent(this);
  setDocument(document);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     : Qt::LinksAccessibleByMouse);
  setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  document->setDocumentMargin(0);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::transparent);
  setPalette(p);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (_owner) _owner->activateLink(url.toString());
  });
}

MarkdownTextView::~MarkdownTextView() = default;

int MarkdownTextView::heightForWidth(int width) const {
  if (width != _measuredWidth) {
    if (!_measure) _measure.reset(document()->clone());
    _measure->setTextWidth(width);
    _measuredWidth = width;
    _measuredHeight = int(std::ceil(_measure->size().height()));
  }
  return _measuredHeight;
}

QSize MarkdownTextView::sizeHint() const {
  const int width = int(std::ceil(document()->idealWidth()));
  return {width, heightForWidth(std::max(width, 1))};
}

void MarkdownTextView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  const int wanted = heightForWidth(width());
  if (height() != wanted) setFixedHeight(wanted);
}

void MarkdownTextView::paintEvent(QPaintEvent* event) {
  QTextBrowser::paintEvent(event);
  // Bullets are drawn here rather than by the text layout, which puts them a
  // bare space before the text and cannot be told otherwise.
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QRectF rect = markdownBulletRect(block);
    if (rect.isEmpty()) continue;
    const QColor colour = block.charFormat().foreground().color();
    if (MarkdownBullet(block.blockFormat().intProperty(kMarkdownBulletProperty)) == MarkdownBullet::ring) {
      painter.setPen(QPen(colour, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(rect);
    }
  }
}

// --- CodeBlockView -------------------------------------------------------------------------------

CodeBlockView::CodeBlockView(MarkdownTextView* text, QWidget* parent) : KitWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(text);
  setObjectName(QStringLiteral("code-block"));
}

void CodeBlockView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBox(painter, QRectF(rect()), 8, tokens().fill);
}

// --- QuoteBlockView ------------------------------------------------------------------------------

QuoteBlockView::QuoteBlockView(QWidget* parent) : KitWidget(parent) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(3 + 12, 8, 12, 8);
  _column->setSpacing(8);
  setObjectName(QStringLiteral("block-quote"));
}

void QuoteBlockView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
  painter.fillRect(QRect(0, 0, 3, height()), tokens().highlight);
}

}  // namespace quorvel
