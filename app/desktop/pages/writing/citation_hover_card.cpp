/*
 * Fills the card once, in the constructor, from the inputs it is handed: a waiting line, the
 * papers found, or a note on an unknown key with optional replacement rows. The inputs stay in the
 * card, and its links, rows and close button call back through them, testing each callback first,
 * so an unset one does nothing. From construction to destruction the card also filters the whole
 * application's events, which is how it learns of a press outside itself.
 */
#include "desktop/pages/writing/citation_hover_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "models/json_helpers.h"

namespace quorvel {

namespace {

constexpr int kPadding = 14;
constexpr int kPaperGap = 12;
constexpr int kRowHeight = 28;

// The style's colour is copied into the palette when the label is made, whereas Rule below looks
// its colour up at each paint. The accessible name is the text given here, so a caller that sets
// other text later must set the name as well.
QLabel* cardLabel(const QString& text, const QuorvelTextStyle& style, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  label->setPalette(palette);
  label->setAccessibleName(text);
  return label;
}

// A one-pixel rule across the card.
class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QuorvelTokens::of(this).divider);
  }
};

}  // namespace

// ---- CitationFixRow ----------------------------------------------------------------

CitationFixRow::CitationFixRow(QString key, std::function<void()> action, QWidget* parent)
    : DPressable(parent), _key(std::move(key)), _action(std::move(action)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kRowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width left for a row inside the card: 288 - 2 * 14 = 260.
QSize CitationFixRow::sizeHint() const { return {CitationHoverCard::kWidth - 2 * kPadding, kRowHeight}; }

void CitationFixRow::pressed() {
  if (_action) _action();
}

void CitationFixRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  if (isHovered() || focusShown()) paintBox(painter, QRectF(rect()), t.radii.control - 2, t.rowHover);
  const QRectF iconRect(6, 0, 16, height());
  paintIcon(painter, iconRect, icons::refreshCw, 13, t.inkTertiary);
  const QuorvelTextStyle style = type().mono(12, {.colour = t.accent});
  // On a QRectF right() is x plus width, here 6 + 16 = 22, so the key starts at 28 and ends 6
  // short of the row's right edge. A row 260 wide gives it 226.
  const QRectF textRect(iconRect.right() + 6, 0, width() - iconRect.right() - 12, height());
  paintText(painter, textRect, _key, style, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
}

// ---- CitationHoverCard ----------------------------------------------------------------

CitationHoverCard::CitationHoverCard(CitationHoverCardInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  setFixedWidth(kWidth);
  setAccessibleName(QStringLiteral("Citation ") + _inputs.key);
  build();
  qApp->installEventFilter(this);
}

// Ends the filtering set up in the constructor before the inputs that eventFilter reads are
// destroyed.
CitationHoverCard::~CitationHoverCard() { qApp->removeEventFilter(this); }

void CitationHoverCard::build() {
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  auto* column = new QVBoxLayout(this);
  // Top and right are cut to 10 and 8 so that the close button sits nearer the corner. The body
  // layout adds 4 and 6 back, which leaves its text 14 from both edges; the fix rows add the same
  // 6 on the right.
  column->setContentsMargins(kPadding, kPadding - 4, kPadding - 6, kPadding);
  column->setSpacing(6);

  auto* head = new QHBoxLayout();
  head->setSpacing(4);
  auto* body = new QVBoxLayout();
  body->setContentsMargins(0, 4, 6, 0);
  body->setSpacing(4);
  auto* close = new DIconButton(
      icons::x, QStringLiteral("Close citation card"),
      [this] {
        if (_inputs.onClose) _inputs.onClose();
      },
      this);
  close->setButtonSize(24);
  close->setIconSize(13);
  head->addLayout(body, 1);
  head->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(head);

  // Loading wins over everything else: papers or near keys passed along with it are not shown.
  if (_inputs.loading) {
    body->addWidget(cardLabel(QStringLiteral("Looking up citation\u2026"), scale.bodySecondary(), this));
    return;
  }
  if (!_inputs.papers.isEmpty()) {
    for (qsizetype i = 0; i < _inputs.papers.size(); ++i) {
      const CiteCandidate& paper = _inputs.papers[i];
      // The layout puts its own spacing of 4 between two papers anyway, so only the remaining 8 is
      // added to reach 12.
      if (i > 0) body->addSpacing(kPaperGap - body->spacing());
      body->addWidget(cardLabel(paper.title(), scale.body().withWeight(600), this));
      const QString meta = paper.meta();
      if (!meta.isEmpty()) {
        QLabel* line = cardLabel(meta, scale.mono(11), this);
        line->setWordWrap(false);
        body->addWidget(line);
      }
      // Read here so the link's handler holds a plain number and not the loop's reference. An id
      // that cannot be read as an integer reaches onOpen as 0.
      const qint64 paperId = jsonInt(paper.raw()->value("paper_id", Json())).value_or(0);
      auto* open = new DLink(
          QStringLiteral("Open in library"),
          [this, paperId] {
            if (_inputs.onOpen) _inputs.onOpen(paperId);
          },
          this);
      open->setFontSize(12);
      body->addWidget(open, 0, Qt::AlignLeft);
    }
    return;
  }
  body->addWidget(cardLabel(QStringLiteral("NOT IN THE LINKED LIBRARY"),
                            scale.mono(10.5, {.colour = t.inkTertiary, .letterSpacing = 0.06}), this));
  // The key comes from the source: escaped before it joins the sentence.
  QLabel* sentence = cardLabel({}, scale.bodySecondary(), this);
  sentence->setTextFormat(Qt::RichText);
  sentence->setText(QStringLiteral("No project paper uses <span style=\"font-family:'IBM Plex Mono'\">") +
                    _inputs.key.toHtmlEscaped() +
                    QStringLiteral("</span>. It may be an entry from a separate bibliography."));
  // The label was made with empty text, so its name is still empty. It gets the sentence without
  // markup and with the key unescaped, since a name is not parsed as rich text: "a<b" stays "a<b"
  // here but is "a&lt;b" in the text above.
  sentence->setAccessibleName(QStringLiteral("No project paper uses ") + _inputs.key +
                              QStringLiteral(". It may be an entry from a separate bibliography."));
  body->addWidget(sentence);
  // Without the right to fix, or with no near key, the card ends at the note, and neither the
  // divider nor the heading appears.
  if (!_inputs.canFix || _inputs.closest.isEmpty()) return;
  column->addSpacing(4);
  column->addWidget(new Rule(this));
  auto* fixes = new QVBoxLayout();
  fixes->setContentsMargins(0, 2, 6, 0);
  fixes->setSpacing(2);
  fixes->addWidget(cardLabel(QStringLiteral("Did you mean"), scale.small().withWeight(600), this));
  for (const CiteCandidate& candidate : _inputs.closest) {
    // The handler keeps its own copy of the candidate, so onFix gets the whole record and not just
    // the key shown. A candidate without a key still gets a row, with empty text, that can be
    // pressed.
    fixes->addWidget(new CitationFixRow(
        candidate.key().value_or(QString()),
        [this, candidate] {
          if (_inputs.onFix) _inputs.onFix(candidate);
        },
        this));
  }
  column->addLayout(fixes);
}

void CitationHoverCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  paintBox(painter, QRectF(rect()), t.radii.card, t.surface, t.border);
}

// Sees events bound for any object of the application, so positions are compared in global
// coordinates. A press inside the card, its close button included, is left to the widget under it.
// The result comes from the base class in every case, so an outside press that closes the card
// still goes on to its own target. One press can pass through here several times, for the window
// and then for widgets in it; _closeQueued turns these into a single call.
bool CitationHoverCard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const QRect card(mapToGlobal(QPoint(0, 0)), size());
    if (!card.contains(press->globalPosition().toPoint()) && _inputs.onClose && !_closeQueued) {
      // Told once, after the press is handled, so the card may go at once.
      _closeQueued = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Cleared before the call, so a card whose owner keeps it open can report the next
            // outside press too.
            _closeQueued = false;
            if (_inputs.onClose) _inputs.onClose();
          },
          Qt::QueuedConnection);
    }
  }
  return KitWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_citation_hover_card.cpp"
