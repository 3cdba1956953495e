/*
 * Draws the pieces a paper summary is built from: list markers, result and critique cards, and the
 * linked notes with their page chips. The cards and chips that paint their own text measure it in
 * the size methods with the same strings and styles as in paintEvent, so the paddings in both
 * places must change together. Note cards are composed of child widgets in layouts instead and
 * paint only their frame. A press on a page chip runs the callback handed to SummaryNotes, which
 * SummaryNoteCard binds to that chip's page number.
 */
#include "desktop/pages/paper_detail/paper_summary_body.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "features/paper/paper_text_format.h"
#include "widgets/markdown_text.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Shared by heightForWidth and paintEvent of the critique card, since a line height that differed
// between them would make the text outgrow its card. With none set, the text is the fallback
// sentence, looser and muted; otherwise no colour is passed and readingFont decides.
QuorvelTextStyle critiqueText(const QuorvelType& t, bool none) {
  return t.readingFont(13, none ? 1.55 : 1.45,
                       none ? std::optional<QColor>(t.tokens().inkMeta) : std::nullopt);
}

}  // namespace

// ---- Markers

SummaryListMarker::SummaryListMarker(int number, QWidget* parent) : KitWidget(parent), _number(number) {
  setFixedSize(20, 20);
  setAccessibleName(QString::number(number));
}

// _number stays 0 in this form; paintEvent tells the two forms apart by whether _icon is set.
SummaryListMarker::SummaryListMarker(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) {
  setFixedSize(20, 20);
}

void SummaryListMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  if (_icon) {
    paintBox(painter, QRectF(rect()), 8, t.fill);
    // The icon is centred in the tile: 4 + 12 + 4 = 20, the fixed size.
    paintIcon(painter, QRectF(4, 4, 12, 12), *_icon, 12, t.inkSecondary);
    return;
  }
  // The circle is filled without an outline. The pen has to be set again before drawText, which
  // draws with the pen's colour.
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(QRectF(rect()));
  const QuorvelTextStyle style = type().mono(11, {.colour = t.inkSecondary, .height = 1.0, .weight = 500});
  painter.setFont(style.font());
  painter.setPen(style.colour);
  painter.drawText(rect(), Qt::AlignCenter, QString::number(_number));
}

// ---- Result card

SummaryResultCard::SummaryResultCard(QString value, QString label, QWidget* parent)
    : KitWidget(parent), _value(std::move(value)), _label(std::move(label)) {
  setAccessibleName(_value + QLatin1Char(' ') + _label);
}

// The width is fixed and the height follows from wrapping both texts at that width, so a long
// value or label makes a taller card.
QSize SummaryResultCard::sizeHint() const {
  const QuorvelType t = type();
  // 15 of padding on each side: the text wraps at 150 - 30 = 120.
  const double inner = kWidth - 30;
  const double value = measureText(_value, t.sans(17, {.height = 1.2, .weight = 600}), inner).height();
  const double label =
      _label.isEmpty() ? 0 : measureText(_label, t.sans(12, {.height = 1.4}), inner).height();
  // An empty label adds no height but the gap of 4 stays, so such a card is its value's height
  // plus 13 + 4 + 13 = 30.
  return {kWidth, int(std::ceil(13 + value + 4 + label + 13))};
}

void SummaryResultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  // Moving the edge in by half a pixel puts a stroke one pixel wide wholly inside the widget
  // instead of half outside it.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.border);
  const double inner = width() - 30;
  const QuorvelTextStyle valueStyle = ty.sans(17, {.height = 1.2, .weight = 600});
  const double valueHeight = measureText(_value, valueStyle, inner).height();
  paintText(painter, QRectF(15, 13, inner, valueHeight), _value, valueStyle);
  // The 30 is the padding above and below plus the gap, which leaves the label exactly the height
  // that sizeHint measured for it.
  paintText(painter, QRectF(15, 13 + valueHeight + 4, inner, height() - valueHeight - 30), _label,
            ty.sans(12, {.colour = t.inkMeta, .height = 1.4}));
}

// ---- Critique card

SummaryCritiqueCard::SummaryCritiqueCard(QString title, const Icon& icon, ColourRole colour,
                                         QList<QString> items, QWidget* parent)
    : KitWidget(parent), _title(std::move(title)), _icon(icon), _colour(colour), _items(std::move(items)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(_title);
  // The lines are painted, not held by child labels, so this description is what carries them to
  // assistive tools.
  setAccessibleDescription(lines().join(QLatin1Char('\n')));
}

// Puts the fallback sentence in place of an empty list without touching _items, so sizing and
// painting can still ask _items whether to use the muted style and leave out the dots.
QList<QString> SummaryCritiqueCard::lines() const {
  return _items.isEmpty() ? QList<QString>{QStringLiteral("The model named none.")} : _items;
}

// Adds up the same steps paintEvent takes: 15 above, the heading, 11, the lines with 10 between
// them, and 15 below.
int SummaryCritiqueCard::heightForWidth(int width) const {
  const QuorvelType t = type();
  // 16 on each side, and 15 more for the dots when there are items: at a width of 400 the text
  // gets 353, or 368 for the fallback sentence. The floor of 40 keeps the measured width positive
  // in a very narrow card.
  const double textWidth = std::max(40.0, width - 32.0 - (_items.isEmpty() ? 0 : 15));
  double height = 15 + microLabel(t).lineHeight() + 11;
  const QList<QString> all = lines();
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (i > 0) height += 10;
    height += measureText(all.at(i), critiqueText(t, _items.isEmpty()), textWidth).height();
  }
  return int(std::ceil(height + 15));
}

void SummaryCritiqueCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  // The role is a pointer to a token member, resolved here, so each paint takes the colour from
  // the current tokens.
  const QColor colour = t.*_colour;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.border);
  const QuorvelTextStyle head = microLabel(ty);
  paintIcon(painter, QRectF(16, 15 + (head.lineHeight() - 14) / 2, 14, 14), _icon, 14, colour);
  // 54 is the 38 up to the title's left edge plus 16 of padding on the right. The title is held to
  // one line because the height reserves only one.
  paintText(painter, QRectF(16 + 14 + 8, 15, width() - 54, head.lineHeight()), _title, head, {.maxLines = 1});
  double y = 15 + head.lineHeight() + 11;
  const bool none = _items.isEmpty();
  const double left = none ? 16 : 16 + 15;
  const double textWidth = std::max(40.0, width() - left - 16);
  const QuorvelTextStyle text = critiqueText(ty, none);
  for (const QString& line : lines()) {
    const double h = measureText(line, text, textWidth).height();
    if (!none) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QRectF(16, y + 7, 5, 5));
    }
    paintText(painter, QRectF(left, y, textWidth, h), line, text);
    y += h + 10;
  }
}

// ---- Linked notes

namespace {

constexpr int kNotesMaxWidth = 760;

QuorvelTextStyle pageChipStyle(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.5});
}

// One note: a bordered box around its rows.
class SummaryNoteCard : public KitWidget {
 public:
  // Everything is read from the note here and nothing is updated later; a changed note needs a new
  // card.
  SummaryNoteCard(const PaperNoteSummary& note, const std::function<void(qint64)>& onPage, QWidget* parent)
      : KitWidget(parent) {
    setObjectName(QStringLiteral("summary-note"));
    const QString title = note.title().value_or(QString()).trimmed().isEmpty()
                              ? QStringLiteral("Untitled note")
                              : *note.title();
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    const QString source = note.source();
    const unsigned codePoint = source == u"ask" ? 0xE568 : source == u"reader" ? 0xE05F : 0xE130;
    auto* icon = plainLabel(QString(), this);
    icon->setFixedSize(13, 20);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(iconPixmap(iconForCodePoint(codePoint).value_or(icons::stickyNote), 13,
                               QuorvelTokens::of(this).inkMeta, devicePixelRatioF()));
    head->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = new TextLabel(
        title, [](const QuorvelType& t) { return t.sans(13, {.height = 1.5, .weight = 600}); }, this);
    name->setObjectName(QStringLiteral("summary-note-title"));
    name->setMaxLines(1);
    head->addWidget(name, 1);
    column->addLayout(head);
    // The excerpt is taken relative to the title shown. When nothing is left of it, the label and
    // its gap are both left out.
    const QString excerpt = noteExcerptBelowTitle(note.excerpt(), title);
    if (!excerpt.isEmpty()) {
      column->addSpacing(4);
      auto* text = new TextLabel(
          excerpt, [](const QuorvelType& t) { return t.readingFont(13, 1.55, t.tokens().inkSecondary); },
          this);
      text->setObjectName(QStringLiteral("summary-note-excerpt"));
      text->setWrap(true);
      text->setMaxLines(3);
      column->addWidget(text);
    }
    column->addSpacing(8);
    auto* line = new PaperFlowRow(12, 6, false, this);
    // The age is worked out once, against the clock at construction, and does not advance while
    // the card stays up.
    auto* meta = new TextLabel(summaryNoteMeta(note, QDateTime::currentDateTime()), [](const QuorvelType& t) {
      return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.6});
    });
    meta->setObjectName(QStringLiteral("summary-note-meta"));
    line->add(meta);
    // One chip per listed page. Each handler copies the callback and its page, since the
    // constructor's reference may be gone by the time of a press.
    for (const qint64 page : note.pages())
      line->add(new SummaryPageChip(page, [onPage, page] {
        if (onPage) onPage(page);
      }));
    column->addWidget(line);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().surface, tokens().border);
  }
};

}  // namespace

// Takes the present time as an argument, so the result depends on nothing but its inputs. A source
// other than "ask" or "reader" counts as written by hand. The user's own note from "ask" gives
// "FROM ASK · YOU", followed by the age if timeAgo returns one.
QString summaryNoteMeta(const PaperNoteSummary& note, const QDateTime& now) {
  const QString source = note.source();
  QStringList parts{source == u"ask"      ? QStringLiteral("From Ask")
                    : source == u"reader" ? QStringLiteral("From the reader")
                                          : QStringLiteral("Written by hand")};
  // The user's own note never shows the author's name, and a blank name is dropped so that no
  // empty part stands between two dots.
  const QString author = note.isMine() ? QStringLiteral("You") : note.authorName().trimmed();
  if (!author.isEmpty()) parts << author;
  const QString when = timeAgo(note.updatedAt(), now);
  if (!when.isEmpty()) parts << when;
  return parts.join(QStringLiteral(" · ")).toUpper();
}

SummaryPageChip::SummaryPageChip(qint64 page, std::function<void()> onTap, QWidget* parent)
    : PaperTapTarget(std::move(onTap), parent), _page(page) {
  setObjectName(QStringLiteral("summary-note-page"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(plainToolTip(QStringLiteral("Open the paper at page ") + QString::number(page)));
}

// The painted "p. 7" says little when read aloud, so the tooltip's full sentence serves as the
// name.
QString SummaryPageChip::accessibleFallbackName() const { return toolTip(); }

QSize SummaryPageChip::sizeHint() const {
  const QuorvelTextStyle style = pageChipStyle(type());
  // The huge width limit keeps the text on one line. The 12 + 2 added below matches the inset of 7
  // on each side in paintEvent.
  const QSizeF text = measureText(QStringLiteral("p. ") + QString::number(_page), style, 1e6);
  return {int(std::ceil(text.width())) + 12 + 2, int(std::ceil(style.lineHeight())) + 2};
}

void SummaryPageChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Keyboard focus lights the chip just as hovering does, which shows where Tab has landed.
  const bool lit = isHovered() || hasFocus();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, lit ? t.fill : t.surface,
           lit ? t.inkFaint : t.border);
  paintText(painter, QRectF(rect()).adjusted(7, 1, -7, -1), QStringLiteral("p. ") + QString::number(_page),
            pageChipStyle(type()), {.maxLines = 1, .wrap = false});
}

// Expects at least one note, because the heading is added before the list is looked at;
// PaperSummaryTab::body() checks for that.
SummaryNotes::SummaryNotes(const QList<PaperNoteSummary>& notes, std::function<void(qint64 page)> onPage,
                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("summary-notes"));
  setAccessibleName(QStringLiteral("Notes"));
  setMaximumWidth(kNotesMaxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new TextLabel(QStringLiteral("Notes"), microLabel, this);
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  column->addSpacing(10);
  for (qsizetype i = 0; i < notes.size(); ++i) {
    if (i > 0) column->addSpacing(8);
    column->addWidget(new SummaryNoteCard(notes[i], onPage, this));
  }
}

// Searches the whole tree below, as the chips sit inside the cards' flow rows and are not direct
// children.
QList<SummaryPageChip*> SummaryNotes::chips() const { return findChildren<SummaryPageChip*>(); }

}  // namespace quorvel

#include "moc_paper_summary_body.cpp"
