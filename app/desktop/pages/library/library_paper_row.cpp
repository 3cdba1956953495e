/*
 * Lays out and paints one paper's row in the library list, and answers which part or tooltip lies
 * under a point. layoutPaperRow runs first: it measures the texts and stores the rectangles,
 * working downwards from the title. paintPaperRow, partAt and paperRowTooltip then read that same
 * layout, so what is drawn and what reacts to the pointer agree. A part that is absent mostly
 * keeps an invalid rectangle, which the paint steps test and which contains no point. The text
 * styles and spacing are shared by measuring and painting and have to change for both together.
 */
#include "desktop/pages/library/library_paper_row.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/library_paper_text.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/significance_pill.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/paper_state.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// Used by the layout, the paint or both. The process padding and badge sizes in particular appear
// in processButtonWidth and again in paintProcessButton; if the two differed, the label would no
// longer fit its button.
constexpr double kInset = 16;
constexpr double kTick = 16;
constexpr double kDot = 18;
constexpr double kButton = 24;
constexpr double kGap = 8;
constexpr double kChipGap = 7;
constexpr double kChipHeight = 20;
constexpr double kLabelGap = 8;
constexpr double kNote = 18;
constexpr double kStateIcon = 12;
constexpr double kStateGap = 4;
constexpr double kAvatar = 20;
constexpr double kProcessHeight = 28;
constexpr double kProcessPadding = 12;
constexpr double kBadgeGap = 6;
constexpr double kBadgePadding = 6;

// Takes the colour as an argument because the width is measured before the paint picks one.
QuorvelTextStyle processLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(12.5, {.colour = colour, .weight = 600});
}
QuorvelTextStyle processBadgeStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(11, {.colour = colour, .height = 1.3});
}

// Unread titles are heavier and so wider: marking a paper as read can bring its title from two
// lines back to one and change the row's height.
QuorvelTextStyle titleStyle(const QuorvelType& type, bool unread) {
  return type.sans(14, {.colour = type.tokens().ink, .height = 1.35, .weight = unread ? 600 : 450});
}
QuorvelTextStyle metaStyle(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkMeta, .height = 1.35});
}
QuorvelTextStyle abstractStyle(const QuorvelType& type) {
  return type.sans(13, {.colour = type.tokens().inkSecondary, .height = 1.4});
}
QuorvelTextStyle chipStyle(const QuorvelType& type, bool mono) {
  return mono ? type.mono(11, {.colour = type.tokens().inkSecondary})
              : type.sans(11.5, {.colour = type.tokens().inkSecondary, .weight = 500});
}

double chipWidth(const PaperRowChip& chip, const QuorvelType& type) {
  const double text = textWidth(chip.label, chipStyle(type, chip.kind == PaperRowChip::language));
  // The total for both sides: 16 is twice the paint's chip padding of 8, and a method chip's 18
  // covers its text inset of 17 plus 1. A text 40.3 wide gives 41 + 16 = 57; anything above 220 is
  // capped.
  const double pad = chip.kind == PaperRowChip::method ? 18 : 16;
  return std::min(220.0, std::ceil(text) + pad);
}

}  // namespace

PaperRowPart PaperRowLayout::partAt(QPointF point) const {
  // The tick has a rectangle only while selecting. Its target is 4 larger on each side than what
  // is drawn, which still ends short of the read dot.
  if (tick.isValid() && tick.adjusted(-4, -4, 4, 4).contains(point)) return PaperRowPart::tick;
  if (readDot.contains(point)) return PaperRowPart::readDot;
  // The star and the offline button have rectangles even while hidden, so the shown flags decide
  // here; a hidden one counts as the row itself.
  if (starShown && star.contains(point)) return PaperRowPart::star;
  // A disabled offline button is still answered as offline; layout.offlineEnabled tells the two
  // apart.
  if (offlineShown && offline.contains(point)) return PaperRowPart::offline;
  if (waitingForCredits && process.contains(point)) return PaperRowPart::process;
  return PaperRowPart::row;
}

namespace {

// The row's geometry beyond the shared spacing above.
struct PaperRowStyle {
  double dotGap = 4;
  double buttonGap = 2;
  double offlineGap = 4;
  // A reserved slot. The painted pill is as wide as its label needs and sits at the slot's right
  // end.
  double pillWidth = 64;
  double pillHeight = 20;
  double pillGap = 6;
  double avatarGap = 6;
  // Floor for the title and meta widths, so a very narrow row doesn't produce a zero or negative
  // width.
  double minTextWidth = 40;
  double titleGap = 6;
  double trailingGap = 4;
  double abstractGap = 8;
  double minChipWidth = 20;
  double processGap = 8;
  double minProcessWidth = 92;
};
constexpr PaperRowStyle kRowStyle;

// The language, research area, tags and methods, in that order.
QList<PaperRowChip> rowChips(const Paper& paper) {
  QList<PaperRowChip> chips;
  if (const QString language = languageChip(paper); !language.isEmpty()) {
    // The last field is the chip's rectangle, left empty until layoutRowChips places it.
    chips.append({PaperRowChip::language, language, std::nullopt, {}});
  }
  if (const QString area = researchAreaChip(paper); !area.isEmpty()) {
    chips.append({PaperRowChip::area, area, std::nullopt, {}});
  }
  for (const PaperTag& tag : paper.paperTags()) {
    // A tag without a name is skipped, as it would show as an empty box. The colour is passed on
    // as stored and resolved by the paint.
    if (!tag.name().isEmpty()) chips.append({PaperRowChip::tag, tag.name(), tag.color(), {}});
  }
  if (const QString methods = methodologyLine(paper); !methods.isEmpty()) {
    chips.append({PaperRowChip::method, methods, std::nullopt, {}});
  }
  return chips;
}

// The first line: the tick, the read dot, the title and the controls at its
// right end. Answers the title's left edge.
double layoutRowHead(PaperRowLayout& layout, const Paper& paper, const PaperRowFlags& flags, double width,
                     double y, const QuorvelType& type) {
  // x moves right past the marks while right moves left past the controls; the title gets what
  // remains. With a width of 600, no tick, a score and a reader: x ends at 16 + 18 + 4 = 38, the
  // star starts at 560, the offline button at 534, the pill at 466 and the avatar at 440. That
  // leaves right at 434 and a title 396 wide.
  double x = kInset;
  if (flags.selecting) {
    layout.tick = QRectF(x, y + 2, kTick, kTick);
    x += kTick + kGap;
  }
  layout.readDot = QRectF(x - 1, y, kDot, kDot);
  x += kDot + kRowStyle.dotGap;
  double right = width - kInset;
  // Space is set aside whether or not the button shows, so the title doesn't reflow when the
  // pointer enters the row. Starting 3 higher centres the 24 tall button on the 18 tall read dot.
  layout.star = QRectF(right - kButton, y - 3, kButton, kButton);
  right -= kButton + kRowStyle.buttonGap;
  layout.offline = QRectF(right - kButton, y - 3, kButton, kButton);
  right -= kButton + kRowStyle.offlineGap;
  if (flags.showScores) {
    layout.pill = QRectF(right - kRowStyle.pillWidth, y, kRowStyle.pillWidth, kRowStyle.pillHeight);
    right -= kRowStyle.pillWidth + kRowStyle.pillGap;
  }
  if (flags.readerName) {
    layout.avatar = QRectF(right - kAvatar, y, kAvatar, kAvatar);
    right -= kAvatar + kRowStyle.avatarGap;
  }
  // Pressable when there is a file to save, or when the paper is already available offline.
  layout.offlineEnabled = paper.hasFile() || flags.availableOffline;
  // An offline copy shows its icon at all times; otherwise the button appears only under the
  // pointer or with keyboard focus. The star follows the same rule.
  layout.offlineShown = flags.availableOffline || flags.hovered || flags.keyboardFocused;
  layout.starShown = paper.isStarred() || flags.hovered || flags.keyboardFocused;

  const QuorvelTextStyle title = titleStyle(type, paperUnread(paper));
  const double titleWidth = std::max(kRowStyle.minTextWidth, right - x);
  const double oneLine = std::ceil(title.lineHeight());
  // Measured as one unbroken line: any title wider than its space gets two lines, however long it
  // is, and the paint stops at two as well.
  layout.titleLines = textWidth(paper.title(), title) > titleWidth ? 2 : 1;
  layout.title = QRectF(x, y, titleWidth, oneLine * layout.titleLines);
  return x;
}

// Flows the chips from `top` between `x` and `right`; answers their bottom.
double layoutRowChips(QList<PaperRowChip>& chips, double x, double right, double top,
                      const QuorvelType& type) {
  double cx = x;
  double cy = top;
  for (PaperRowChip& chip : chips) {
    // A chip is never wider than the whole line. The minimum of 20 applies only when the line
    // itself is narrower than that.
    const double w = std::min(chipWidth(chip, type), std::max(kRowStyle.minChipWidth, right - x));
    // Wraps only when something already stands on the line, so a chip that is too wide by itself
    // doesn't leave an empty line above it. From x 38 to 238 with widths 90, 80 and 60: the first
    // two start at 38 and 135, the third would end at 282 and so starts a new line, 27 lower.
    if (cx > x && cx + w > right) {
      cx = x;
      cy += kChipHeight + kChipGap;
    }
    chip.rect = QRectF(cx, cy, w, kChipHeight);
    cx += w + kChipGap;
  }
  // For an empty list this would still answer one line's height; layoutPaperRow calls it only when
  // there are chips.
  return cy + kChipHeight;
}

// The "Process" button of a paper waiting for credits, at its price's width.
double processButtonWidth(const PaperRowFlags& flags, const QuorvelType& type) {
  // An unset colour will do, because colour has no effect on a text's width.
  const QColor none;
  double w = 2 * kProcessPadding + textWidth(QStringLiteral("Process"), processLabelStyle(type, none));
  // With "Process" 48 wide and a price 30 wide: 24 + 48 + 6 + 12 + 30 = 120. Without a price the
  // 72 is raised to the minimum of 92.
  if (flags.process.cost) {
    w += kBadgeGap + 2 * kBadgePadding +
         textWidth(CostBadge::label(*flags.process.cost, false), processBadgeStyle(type, none));
  }
  return std::max(kRowStyle.minProcessWidth, std::ceil(w));
}

}  // namespace

PaperRowLayout layoutPaperRow(const Paper& paper, const PaperRowFlags& flags, double width, double top,
                              const QuorvelType& type, double padding) {
  PaperRowLayout layout;
  // The vertical positions include top, while the horizontal ones count from the row's own left
  // edge; callers must give points in the same terms.
  const double y = top + padding;
  const double x = layoutRowHead(layout, paper, flags, width, y, type);
  double cursor = layout.title.bottom() + kRowStyle.titleGap;

  // The label line: chips on the left, wrapping; the note marker and the
  // state words at its right end. Without chips they close the meta line
  // instead, so a row never spends a line on the state words alone.
  QList<PaperRowChip> chips = rowChips(paper);
  const PaperStateKind state = paperState(paper);
  double stateWidth = 0;
  // A summarised paper shows no state words, so its width stays 0, which placeTrailing reads as
  // "no state".
  if (state != PaperStateKind::summarised) {
    stateWidth = std::ceil(textWidth(paperStateWords(paper).words, metaStyle(type))) + kStateIcon +
                 kStateGap + kRowStyle.trailingGap;
  }
  const bool notes = paperHasNotes(paper);
  // The space kept free at the right end. Words 60 wide make 60 + 12 + 4 + 4 = 80, and the note
  // marker adds 18 + 4, so 102 in all.
  const double trailing = stateWidth + (notes ? kNote + kRowStyle.trailingGap : 0);

  const double metaHeight = std::ceil(metaStyle(type).lineHeight());
  const double fullWidth = width - kInset - x;
  const bool labelLine = !chips.isEmpty();
  // The meta line gives up room only if it has to carry the trailing items itself, that is without
  // chips. With 546 available and 102 trailing it gets 546 - 102 - 8 = 436.
  const double metaWidth =
      labelLine || trailing == 0 ? fullWidth : std::max(kRowStyle.minTextWidth, fullWidth - trailing - kGap);
  layout.meta = QRectF(x, cursor, metaWidth, metaHeight);
  // Places the state words against the right inset and the note marker to their left. At a width
  // of 600 with 80 for the state, the words take 508 to 584 and the marker 486 to 504. Without
  // state words the marker moves to the inset itself, since layout.state is then empty and its
  // left edge means nothing.
  const auto placeTrailing = [&](double at, double tall) {
    const double gap = kRowStyle.trailingGap;
    if (stateWidth > 0) layout.state = QRectF(width - kInset - stateWidth + gap, at, stateWidth - gap, tall);
    if (notes) {
      const double noteRight = stateWidth > 0 ? layout.state.left() - gap : width - kInset;
      layout.note = QRectF(noteRight - kNote, at + (tall - kNote) / 2, kNote, kNote);
    }
  };
  if (!labelLine) placeTrailing(layout.meta.top(), metaHeight);
  cursor = layout.meta.bottom();

  if (flags.showAbstracts) {
    // An abstract of spaces alone counts as none: it takes no height and its rectangle stays
    // invalid, which is how the paint knows to skip it.
    if (const auto text = paper.abstract(); text && !text->trimmed().isEmpty()) {
      const QuorvelTextStyle style = abstractStyle(type);
      const double lines = textWidth(*text, style) > fullWidth ? 2 : 1;
      layout.abstractText =
          QRectF(x, cursor + kRowStyle.abstractGap, fullWidth, std::ceil(style.lineHeight()) * lines);
      cursor = layout.abstractText.bottom();
    }
  }

  if (labelLine) {
    const double lineTop = cursor + kLabelGap;
    // The right limit holds for all the chip lines, not just the first, so wrapped chips also stay
    // clear of the trailing items.
    cursor = layoutRowChips(chips, x, width - kInset - trailing, lineTop, type);
    // Copied after the flow, because layoutRowChips writes the rectangles into the local list.
    layout.chips = chips;
    // Level with the first line of chips, even when more lines follow.
    placeTrailing(lineTop, kChipHeight);
  }

  layout.waitingForCredits = paperWaitingForCredits(paper);
  if (layout.waitingForCredits) {
    const double w = processButtonWidth(flags, type);
    // On a line of its own below everything else, so a paper waiting for credits has a row 36
    // taller.
    layout.process = QRectF(width - kInset - w, cursor + kRowStyle.processGap, w, kProcessHeight);
    cursor = layout.process.bottom();
  }
  if (state == PaperStateKind::processing) {
    // A missing value counts as 0 and one outside 0 to 100 is pulled in. At 0 the optional stays
    // empty and no bar is painted; 40 becomes 0.4.
    const double progress = std::clamp(paper.summarizationProgress().value_or(0), 0.0, 100.0);
    if (progress > 0) layout.progress = progress / 100.0;
  }
  // Taking top away again leaves the row's own height; the added 1 is the divider that
  // paintRowBackground draws on the last pixel. With top 100, padding 10 and a cursor at 170.4:
  // 80.4 rounds up to 81, so 82.
  layout.height = std::ceil(cursor + padding - top) + 1;
  return layout;
}

QString offlineButtonTooltip(const PaperRowFlags& flags) {
  // Checked first: a paper with its own offline copy can have it removed here, even if a folder or
  // project keeps it as well.
  if (flags.keptOffline) return QStringLiteral("Remove offline copy");
  if (flags.availableOffline) return QStringLiteral("Saved by an offline folder or project");
  return QStringLiteral("Make available offline");
}

QString starButtonTooltip(const Paper& paper) {
  return paper.isStarred() ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites");
}

QString readDotTooltip(const Paper& paper) {
  return paperRead(paper) ? QStringLiteral("Mark as unread") : QStringLiteral("Mark as read");
}

QString tickLabel(bool picked) {
  return picked ? QStringLiteral("Deselect paper") : QStringLiteral("Select paper");
}

QString paperRowTooltip(const Paper& paper, const PaperRowFlags& flags, const PaperRowLayout& layout,
                        QPointF point) {
  // The interactive parts come first, with the same hit areas as a click. The remaining checks are
  // for areas that partAt reports as plain row.
  switch (layout.partAt(point)) {
    case PaperRowPart::readDot:
      return readDotTooltip(paper);
    case PaperRowPart::star:
      return starButtonTooltip(paper);
    case PaperRowPart::offline:
      return offlineButtonTooltip(flags);
    case PaperRowPart::tick:
      return tickLabel(flags.picked);
    case PaperRowPart::process:
      return flags.process.tooltip;
    default:
      break;
  }
  if (flags.readerName && layout.avatar.contains(point))
    return *flags.readerName + QStringLiteral(" is reading this paper right now");
  if (layout.note.contains(point)) return QStringLiteral("Linked from a note in your library");
  // Only a paper with a summarisation error has a tooltip here; otherwise the empty string means
  // none.
  if (layout.state.contains(point)) return paper.summarizationError().value_or(QString());
  for (const PaperRowChip& chip : layout.chips) {
    if (!chip.rect.contains(point)) continue;
    if (chip.kind == PaperRowChip::area) {
      return researchAreaInferred(paper) ? QStringLiteral("Research area inferred from this paper")
                                         : QStringLiteral("OpenAlex research area");
    }
    if (chip.kind == PaperRowChip::method) {
      return paper.methodologiesManual() ? QStringLiteral("Methodology corrected by a project member")
                                         : QStringLiteral("Methodology classified from the summary");
    }
    // Language and tag chips have no tooltip. Chips don't overlap, so there is no need to look at
    // the others.
    return {};
  }
  // The full title, since the painted one may be cut after two lines.
  if (layout.title.contains(point)) return paper.title();
  return {};
}

namespace {

// What the paint steps share: the painter, the palette and the row's origin.
struct RowPaint {
  QPainter& painter;
  const QuorvelType& type;
  const QuorvelTokens& t;
  QPointF origin;
  // Shifts sideways only: the layout's vertical positions already include top. The row must
  // therefore be painted at the same top it was laid out with.
  [[nodiscard]] QRectF at(const QRectF& r) const { return r.translated(origin.x(), 0); }
};

// The paint's own sizes, radii and tints.
struct PaperRowPaintStyle {
  double draggedOpacity = 0.5;
  double openAccentShare = 0.08;
  double tickRadius = 4;
  double tickIcon = 12;
  double readDot = 8;
  double readRing = 1.2;
  double pillText = 11;
  double pillPadding = 16;
  double controlIcon = 15;
  double disabledOpacity = 0.45;
  double chipRadius = 6;
  double tagRadius = 8;
  double chipPadding = 8;
  double tagText = 11.5;
  double methodIconBox = 14;
  double methodIcon = 12;
  double methodTextInset = 17;
  double noteIcon = 13;
  double stateText = 12;
  double spinner = 14;
  double spinnerPen = 2;
  double badgeHeight = 18;
  double badgeRadius = 4;
  double progressHeight = 2;
  // Faint enough, at 0.175, to lie over the row's background.
  double progressAlpha = 0.5 * 0.35;
  double focusAlpha = 0.35;
  double focusPen = 2;
};
constexpr PaperRowPaintStyle kRowPaint;

void paintRowBackground(const RowPaint& p, const QRectF& rect, const PaperRowFlags& flags) {
  const QuorvelTokens& t = p.t;
  QColor background = t.surface;
  // An open row takes precedence over a picked or hovered one. The mix is 92% surface and 8%
  // accent per channel, worked out as an opaque colour: a surface of 1.0 and an accent of 0.2 give
  // 0.936.
  if (flags.open) {
    const double accent = kRowPaint.openAccentShare;
    const double surface = 1 - accent;
    background = QColor::fromRgbF(t.surface.redF() * surface + t.accent.redF() * accent,
                                  t.surface.greenF() * surface + t.accent.greenF() * accent,
                                  t.surface.blueF() * surface + t.accent.blueF() * accent);
  } else if (flags.picked || flags.hovered) {
    background = t.rowHover;
  }
  p.painter.fillRect(rect, background);
  p.painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), t.divider);
}

// The tick while selecting and the read dot: filled while unread, a hollow
// ring otherwise.
void paintRowMarks(const RowPaint& p, const Paper& paper, const PaperRowFlags& flags,
                   const PaperRowLayout& layout) {
  const QuorvelTokens& t = p.t;
  QPainter& painter = p.painter;
  if (layout.tick.isValid()) {
    if (flags.picked) {
      paintBox(painter, p.at(layout.tick), kRowPaint.tickRadius, t.accent);
      paintIcon(painter, p.at(layout.tick), icons::check, kRowPaint.tickIcon, t.onAccent);
    } else {
      paintBox(painter, p.at(layout.tick), kRowPaint.tickRadius, t.surface, t.borderHeavy);
    }
  }
  const QRectF dot = p.at(layout.readDot);
  const double half = kRowPaint.readDot / 2;
  const QRectF inner(dot.center().x() - half, dot.center().y() - half, kRowPaint.readDot, kRowPaint.readDot);
  painter.setPen(Qt::NoPen);
  if (paperUnread(paper)) {
    painter.setBrush(t.accent);
    painter.drawEllipse(inner);
  } else {
    // The pen is centred on its path, so the ring is drawn half a pen further in: a path 6.8
    // across with a 1.2 pen is 8 across outside, the same as the filled dot.
    const double pen = kRowPaint.readRing / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.borderHeavy, kRowPaint.readRing));
    painter.drawEllipse(inner.adjusted(pen, pen, -pen, -pen));
    // The avatar's disc in paintRowHead sets only a brush, so a pen left on here could outline it.
    painter.setPen(Qt::NoPen);
  }
}

// The title and what sits at its right: the reader's avatar, the score pill,
// the offline button and the star.
void paintRowHead(const RowPaint& p, const Paper& paper, const PaperRowFlags& flags,
                  const PaperRowLayout& layout) {
  const QuorvelTokens& t = p.t;
  QPainter& painter = p.painter;
  paintText(painter, p.at(layout.title), paper.title(), titleStyle(p.type, paperUnread(paper)),
            {.maxLines = 2});
  if (flags.readerName) {
    // The kit avatar's look: the name's stable colour pair and its initials.
    const AvatarColours colours = AvatarColours::forSeed(*flags.readerName);
    painter.setBrush(colours.background);
    painter.drawEllipse(p.at(layout.avatar));
    paintText(painter, p.at(layout.avatar), initialsOf(*flags.readerName),
              p.type.mono(DAvatar::initialsFontSize(kAvatar),
                          {.colour = colours.ink, .height = 1.0, .weight = 600}),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }
  if (flags.showScores && layout.pill.isValid()) {
    // A paper without a significance still gets a pill, a neutral one with a dash, so the column
    // has no holes.
    const auto tone = significanceTone(paper.significance());
    const SignificanceTint tint = tone ? SignificanceTint::of(t, *tone) : SignificanceTint{t.fill, t.inkMeta};
    const QString label = tone ? significanceLabel(*tone) : QStringLiteral("–");
    const auto style = p.type.sans(kRowPaint.pillText, {.colour = tint.ink, .height = 1.3, .weight = 500});
    const double w = std::ceil(textWidth(label, style)) + kRowPaint.pillPadding;
    // Aligned to the slot's right: a label 30 wide makes a pill of 46, from 484 to 530 in a slot
    // of 466 to 530.
    const QRectF pill(p.at(layout.pill).right() - w, p.at(layout.pill).top(), w, layout.pill.height());
    paintBox(painter, pill, 999, tint.background);
    paintText(painter, pill, label, style, {.alignment = Qt::AlignCenter, .wrap = false});
  }
  const double opacity = flags.dragged ? kRowPaint.draggedOpacity : 1.0;
  if (layout.offlineShown) {
    // setOpacity replaces the current value instead of multiplying it, so the row's own opacity
    // has to be worked in: a disabled button on a dragged row gets 0.5 × 0.45 = 0.225. The line
    // after the icon puts the row's value back for the star and the steps that follow.
    painter.setOpacity(opacity * (layout.offlineEnabled ? 1.0 : kRowPaint.disabledOpacity));
    paintIcon(painter, p.at(layout.offline), icons::hardDrive, kRowPaint.controlIcon,
              flags.availableOffline ? t.highlight : t.inkMeta);
    painter.setOpacity(opacity);
  }
  if (layout.starShown) {
    paintIcon(painter, p.at(layout.star), icons::star, kRowPaint.controlIcon,
              paper.isStarred() ? t.accent : t.inkMeta);
  }
}

void paintRowChip(const RowPaint& p, const PaperRowChip& chip) {
  const QuorvelTokens& t = p.t;
  QPainter& painter = p.painter;
  const QRectF r = p.at(chip.rect);
  const double pad = kRowPaint.chipPadding;
  const auto left = Qt::AlignLeft | Qt::AlignVCenter;
  // Texts are kept on one line, since a chip has a fixed height. Language, area and tag chips have
  // a box; a method is just an icon and text, with the text starting 3 after the icon's 14 wide
  // box.
  switch (chip.kind) {
    case PaperRowChip::language:
      paintBox(painter, r, kRowPaint.chipRadius, t.fill, t.border);
      paintText(painter, r, chip.label, chipStyle(p.type, true),
                {.alignment = Qt::AlignCenter, .wrap = false});
      break;
    case PaperRowChip::area:
      paintBox(painter, r, kRowPaint.chipRadius, t.rowHover, t.divider);
      paintText(painter, r.adjusted(pad, 0, -pad, 0), chip.label, chipStyle(p.type, false),
                {.alignment = left, .wrap = false});
      break;
    case PaperRowChip::tag: {
      const TagTint tint = TagTint::of(t, asTagColour(chip.colour, chip.label));
      paintBox(painter, r, kRowPaint.tagRadius, tint.background, tint.border);
      paintText(painter, r.adjusted(pad, 0, -pad, 0), chip.label,
                p.type.sans(kRowPaint.tagText, {.colour = tint.text, .weight = 500}),
                {.alignment = left, .wrap = false});
      break;
    }
    case PaperRowChip::method:
      paintIcon(painter, QRectF(r.left(), r.top(), kRowPaint.methodIconBox, r.height()), icons::flaskConical,
                kRowPaint.methodIcon, t.inkMeta);
      paintText(painter, r.adjusted(kRowPaint.methodTextInset, 0, 0, 0), chip.label, metaStyle(p.type),
                {.alignment = left, .wrap = false});
      break;
  }
}

// The meta line, the abstract, the chips, the note marker and the state words.
void paintRowBody(const RowPaint& p, const Paper& paper, const PaperRowLayout& layout) {
  const QuorvelTokens& t = p.t;
  QPainter& painter = p.painter;
  const QStringList parts = paperMetaParts(paper);
  QString metaLine;
  for (qsizetype i = 0; i < parts.size(); ++i)
    metaLine += (i ? QStringLiteral("  ·  ") : QString()) + parts.at(i);
  paintText(painter, p.at(layout.meta), metaLine, metaStyle(p.type), {.wrap = false});

  if (layout.abstractText.isValid()) {
    paintText(painter, p.at(layout.abstractText), paper.abstract().value_or(QString()), abstractStyle(p.type),
              {.maxLines = 2});
  }
  for (const PaperRowChip& chip : layout.chips) paintRowChip(p, chip);
  if (layout.note.isValid())
    paintIcon(painter, p.at(layout.note), icons::stickyNote, kRowPaint.noteIcon, t.accent);
  if (layout.state.isValid()) {
    // Read again from the paper rather than kept in the layout, so the paper has to be in the
    // state it was laid out in, or the words may not fit.
    const PaperStateWords words = paperStateWords(paper);
    const QColor colour = words.danger ? t.danger : t.inkMeta;
    const QRectF r = p.at(layout.state);
    paintIcon(painter, QRectF(r.left(), r.top(), kStateIcon, r.height()), words.icon, kStateIcon, colour);
    paintText(painter, r.adjusted(kStateIcon + kStateGap, 0, 0, 0), words.words,
              p.type.sans(kRowPaint.stateText, {.colour = colour}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

// The "Process" button: a spinner while pressed, else the label and the price.
void paintProcessButton(const RowPaint& p, const ProcessPaperButtonFace& face, const PaperRowLayout& layout) {
  const QuorvelTokens& t = p.t;
  QPainter& painter = p.painter;
  const QRectF r = p.at(layout.process);
  // Whether the button can be pressed changes its colours only; the layout gives it the same size
  // either way.
  const bool live = face.canPress();
  paintBox(painter, r, t.radii.control, live ? t.surface : t.canvas, live ? t.borderStrong : t.border);
  if (face.busy) {
    // A quarter turn of a ring, as the kit's spinner draws at rest.
    const double d = kRowPaint.spinner;
    const QRectF ring(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.inkFaint, kRowPaint.spinnerPen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(t.accent, kRowPaint.spinnerPen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree from three o'clock, and a negative span runs
    // clockwise: this one goes from twelve o'clock to three.
    painter.drawArc(ring, 90 * 16, -90 * 16);
    // No label or price while busy, but the button keeps its width, as processButtonWidth doesn't
    // look at busy.
    return;
  }
  const QColor ink = live ? t.ink : t.inkTertiary;
  QRectF label = r.adjusted(kProcessPadding, 0, -kProcessPadding, 0);
  if (face.cost) {
    // A cost below 1 counts as free and gets the success colours.
    const bool free = *face.cost < 1;
    const QuorvelTextStyle badgeStyle = processBadgeStyle(p.type, free ? t.success : ink);
    const QString badge = CostBadge::label(*face.cost, false);
    const double bw = textWidth(badge, badgeStyle) + 2 * kBadgePadding;
    const double bh = kRowPaint.badgeHeight;
    const QRectF box(label.right() - bw, r.center().y() - bh / 2, bw, bh);
    paintBox(painter, box, kRowPaint.badgeRadius, free ? t.successTint : t.fill,
             free ? t.successBorder : t.border);
    paintText(painter, box, badge, badgeStyle, {.alignment = Qt::AlignCenter, .wrap = false});
    // The label is centred in what the price leaves. In a button from 464 to 584 with a price 30
    // wide, the badge takes 530 to 572 and the label 476 to 524, the 48 that were measured.
    label.setRight(box.left() - kBadgeGap);
  }
  paintText(painter, label, QStringLiteral("Process"), processLabelStyle(p.type, ink),
            {.alignment = Qt::AlignCenter, .wrap = false});
}

}  // namespace

// Expects the layout made from the same paper, flags and type, at this rectangle's width and top.
// The order matters: the background covers the whole rectangle, so it comes first, and the
// progress bar and focus frame go over the content.
void paintPaperRow(QPainter& painter, const QRectF& rect, const Paper& paper, const PaperRowFlags& flags,
                   const PaperRowLayout& layout, const QuorvelType& type) {
  const QuorvelTokens& t = type.tokens();
  // The steps change pen, brush, opacity and render hint freely; the restore at the end keeps that
  // from reaching the next row.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (flags.dragged) painter.setOpacity(kRowPaint.draggedOpacity);
  const RowPaint p{painter, type, t, rect.topLeft()};
  paintRowBackground(p, rect, flags);
  paintRowMarks(p, paper, flags, layout);
  paintRowHead(p, paper, flags, layout);
  paintRowBody(p, paper, layout);
  if (layout.waitingForCredits) paintProcessButton(p, flags.process, layout);
  if (layout.progress) {
    QColor tint = t.accent;
    tint.setAlphaF(kRowPaint.progressAlpha);
    const double h = kRowPaint.progressHeight;
    // Covers the bottom 2 pixels, the divider among them, from the left edge: at 0.4 a row 600
    // wide gets a bar of 240.
    painter.fillRect(QRectF(rect.left(), rect.bottom() - h, rect.width() * *layout.progress, h), tint);
  }
  if (flags.keyboardFocused) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(t.accent, kRowPaint.focusAlpha), kRowPaint.focusPen));
    // Inset by half the 2 wide pen, so the frame stays inside the row and isn't cut off or drawn
    // over its neighbours.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
  }
  painter.restore();
}

}  // namespace quorvel
