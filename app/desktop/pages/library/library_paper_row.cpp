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
#include "models/credit_catalogue.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "models/project_settings.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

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

QuorvelTextStyle processLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(12.5, {.colour = colour, .weight = 600});
}
QuorvelTextStyle processBadgeStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(11, {.colour = colour, .height = 1.3});
}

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
  const double pad = chip.kind == PaperRowChip::method ? 18 : 16;
  return std::min(220.0, std::ceil(text) + pad);
}

}  // namespace

PaperRowPart PaperRowLayout::partAt(QPointF point) const {
  if (tick.isValid() && tick.adjusted(-4, -4, 4, 4).contains(point)) return PaperRowPart::tick;
  if (readDot.contains(point)) return PaperRowPart::readDot;
  if (starShown && star.contains(point)) return PaperRowPart::star;
  if (offlineShown && offline.contains(point)) return PaperRowPart::offline;
  if (waitingForCredits && process.contains(point)) return PaperRowPart::process;
  return PaperRowPart::row;
}

PaperRowLayout layoutPaperRow(const Paper& paper, const PaperRowFlags& flags, double width, double top,
                              const QuorvelType& type, double padding) {
  PaperRowLayout layout;
  double x = kInset;
  const double y = top + padding;
  if (flags.selecting) {
    layout.tick = QRectF(x, y + 2, kTick, kTick);
    x += kTick + kGap;
  }
  layout.readDot = QRectF(x - 1, y, kDot, kDot);
  x += kDot + 4;
  double right = width - kInset;
  layout.star = QRectF(right - kButton, y - 3, kButton, kButton);
  right -= kButton + 2;
  layout.offline = QRectF(right - kButton, y - 3, kButton, kButton);
  right -= kButton + 4;
  if (flags.showScores) {
    const double pillWidth = 64;
    layout.pill = QRectF(right - pillWidth, y, pillWidth, 20);
    right -= pillWidth + 6;
  }
  if (flags.readerName) {
    layout.avatar = QRectF(right - kAvatar, y, kAvatar, kAvatar);
    right -= kAvatar + 6;
  }
  layout.offlineEnabled = paper.hasFile() || flags.availableOffline;
  layout.offlineShown = flags.availableOffline || flags.hovered || flags.keyboardFocused;
  layout.starShown = paper.isStarred() || flags.hovered || flags.keyboardFocused;

  const QuorvelTextStyle title = titleStyle(type, paperUnread(paper));
  const double titleWidth = std::max(40.0, right - x);
  const double oneLine = std::ceil(title.lineHeight());
  layout.titleLines = textWidth(paper.title(), title) > titleWidth ? 2 : 1;
  layout.title = QRectF(x, y, titleWidth, oneLine * layout.titleLines);
  double cursor = layout.title.bottom() + 6;

  // The label line: chips on the left, wrapping; the note marker and the
  // state words at its right end. Without chips they close the meta line
  // instead, so a row never spends a line on the state words alone.
  QList<PaperRowChip> chips;
  if (const QString language = languageChip(paper); !language.isEmpty()) {
    chips.append({PaperRowChip::language, language, std::nullopt, {}});
  }
  if (const QString area = researchAreaChip(paper); !area.isEmpty()) {
    chips.append({PaperRowChip::area, area, std::nullopt, {}});
  }
  for (const PaperTag& tag : paper.paperTags()) {
    if (!tag.name().isEmpty()) chips.append({PaperRowChip::tag, tag.name(), tag.color(), {}});
  }
  if (const QString methods = methodologyLine(paper); !methods.isEmpty()) {
    chips.append({PaperRowChip::method, methods, std::nullopt, {}});
  }
  const PaperStateKind state = paperState(paper);
  double stateWidth = 0;
  if (state != PaperStateKind::summarised) {
    stateWidth =
        std::ceil(textWidth(paperStateWords(paper).words, metaStyle(type))) + kStateIcon + kStateGap + 4;
  }
  const bool notes = paperHasNotes(paper);
  const double trailing = stateWidth + (notes ? kNote + 4 : 0);

  const double metaHeight = std::ceil(metaStyle(type).lineHeight());
  const double fullWidth = width - kInset - x;
  const bool labelLine = !chips.isEmpty();
  const double metaWidth =
      labelLine || trailing == 0 ? fullWidth : std::max(40.0, fullWidth - trailing - kGap);
  layout.meta = QRectF(x, cursor, metaWidth, metaHeight);
  const auto placeTrailing = [&](double at, double tall) {
    if (stateWidth > 0) layout.state = QRectF(width - kInset - stateWidth + 4, at, stateWidth - 4, tall);
    if (notes) {
      const double noteRight = stateWidth > 0 ? layout.state.left() - 4 : width - kInset;
      layout.note = QRectF(noteRight - kNote, at + (tall - kNote) / 2, kNote, kNote);
    }
  };
  if (!labelLine) placeTrailing(layout.meta.top(), metaHeight);
  cursor = layout.meta.bottom();

  if (flags.showAbstracts) {
    if (const auto text = paper.abstract(); text && !text->trimmed().isEmpty()) {
      const QuorvelTextStyle style = abstractStyle(type);
      const double lines = textWidth(*text, style) > fullWidth ? 2 : 1;
      layout.abstractText = QRectF(x, cursor + 8, fullWidth, std::ceil(style.lineHeight()) * lines);
      cursor = layout.abstractText.bottom();
    }
  }

  if (labelLine) {
    const double labelRight = width - kInset - trailing;
    const double lineTop = cursor + kLabelGap;
    double cx = x;
    double cy = lineTop;
    for (PaperRowChip& chip : chips) {
      const double w = std::min(chipWidth(chip, type), std::max(20.0, labelRight - x));
      if (cx > x && cx + w > labelRight) {
        cx = x;
        cy += kChipHeight + kChipGap;
      }
      chip.rect = QRectF(cx, cy, w, kChipHeight);
      cx += w + kChipGap;
    }
    layout.chips = chips;
    placeTrailing(lineTop, kChipHeight);
    cursor = cy + kChipHeight;
  }

  layout.waitingForCredits = paperWaitingForCredits(paper);
  if (layout.waitingForCredits) {
    const QColor none;
    double w = 2 * kProcessPadding + textWidth(QStringLiteral("Process"), processLabelStyle(type, none));
    if (flags.process.cost) {
      w += kBadgeGap + 2 * kBadgePadding +
           textWidth(CostBadge::label(*flags.process.cost, false), processBadgeStyle(type, none));
    }
    w = std::max(92.0, std::ceil(w));
    layout.process = QRectF(width - kInset - w, cursor + 8, w, kProcessHeight);
    cursor = layout.process.bottom();
  }
  if (state == PaperStateKind::processing) {
    const double progress = std::clamp(paper.summarizationProgress().value_or(0), 0.0, 100.0);
    if (progress > 0) layout.progress = progress / 100.0;
  }
  layout.height = std::ceil(cursor + padding - top) + 1;
  return layout;
}

QString offlineButtonTooltip(const PaperRowFlags& flags) {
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
    return {};
  }
  if (layout.title.contains(point)) return paper.title();
  return {};
}

void paintPaperRow(QPainter& painter, const QRectF& rect, const Paper& paper, const PaperRowFlags& flags,
                   const PaperRowLayout& layout, const QuorvelType& type) {
  const QuorvelTokens& t = type.tokens();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (flags.dragged) painter.setOpacity(0.5);
  QColor background = t.surface;
  if (flags.open) {
    background = QColor::fromRgbF(t.surface.redF() * 0.92 + t.accent.redF() * 0.08,
                                  t.surface.greenF() * 0.92 + t.accent.greenF() * 0.08,
                                  t.surface.blueF() * 0.92 + t.accent.blueF() * 0.08);
  } else if (flags.picked || flags.hovered) {
    background = t.rowHover;
  }
  painter.fillRect(rect, background);
  painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), t.divider);
  const QPointF origin = rect.topLeft();
  const auto at = [&](const QRectF& r) { return r.translated(origin.x(), 0); };

  if (layout.tick.isValid()) {
    if (flags.picked) {
      paintBox(painter, at(layout.tick), 4, t.accent);
      paintIcon(painter, at(layout.tick), icons::check, 12, t.onAccent);
    } else {
      paintBox(painter, at(layout.tick), 4, t.surface, t.borderHeavy);
    }
  }
  // The read dot: filled while unread, a hollow ring otherwise.
  const QRectF dot = at(layout.readDot);
  const QRectF inner(dot.center().x() - 4, dot.center().y() - 4, 8, 8);
  painter.setPen(Qt::NoPen);
  if (paperUnread(paper)) {
    painter.setBrush(t.accent);
    painter.drawEllipse(inner);
  } else {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.borderHeavy, 1.2));
    painter.drawEllipse(inner.adjusted(0.6, 0.6, -0.6, -0.6));
    painter.setPen(Qt::NoPen);
  }

  paintText(painter, at(layout.title), paper.title(), titleStyle(type, paperUnread(paper)), {.maxLines = 2});
  if (flags.readerName) {
    // The kit avatar's look: the name's stable colour pair and its initials.
    const AvatarColours colours = AvatarColours::forSeed(*flags.readerName);
    painter.setBrush(colours.background);
    painter.drawEllipse(at(layout.avatar));
    paintText(
        painter, at(layout.avatar), initialsOf(*flags.readerName),
        type.mono(DAvatar::initialsFontSize(kAvatar), {.colour = colours.ink, .height = 1.0, .weight = 600}),
        {.alignment = Qt::AlignCenter, .wrap = false});
  }
  if (flags.showScores && layout.pill.isValid()) {
    const auto tone = significanceTone(paper.significance());
    const SignificanceTint tint = tone ? SignificanceTint::of(t, *tone) : SignificanceTint{t.fill, t.inkMeta};
    const QString label = tone ? significanceLabel(*tone) : QStringLiteral("–");
    const auto style = type.sans(11, {.colour = tint.ink, .height = 1.3, .weight = 500});
    const double w = std::ceil(textWidth(label, style)) + 16;
    const QRectF pill(at(layout.pill).right() - w, at(layout.pill).top(), w, 20);
    paintBox(painter, pill, 999, tint.background);
    paintText(painter, pill, label, style, {.alignment = Qt::AlignCenter, .wrap = false});
  }
  if (layout.offlineShown) {
    painter.setOpacity((flags.dragged ? 0.5 : 1.0) * (layout.offlineEnabled ? 1.0 : 0.45));
    paintIcon(painter, at(layout.offline), icons::hardDrive, 15,
              flags.availableOffline ? t.highlight : t.inkMeta);
    painter.setOpacity(flags.dragged ? 0.5 : 1.0);
  }
  if (layout.starShown) {
    paintIcon(painter, at(layout.star), icons::star, 15, paper.isStarred() ? t.accent : t.inkMeta);
  }

  const QuorvelTextStyle meta = metaStyle(type);
  const QStringList parts = paperMetaParts(paper);
  QString metaLine;
  for (qsizetype i = 0; i < parts.size(); ++i)
    metaLine += (i ? QStringLiteral("  ·  ") : QString()) + parts.at(i);
  paintText(painter, at(layout.meta), metaLine, meta, {.wrap = false});

  if (layout.abstractText.isValid()) {
    paintText(painter, at(layout.abstractText), paper.abstract().value_or(QString()), abstractStyle(type),
              {.maxLines = 2});
  }
  for (const PaperRowChip& chip : layout.chips) {
    const QRectF r = at(chip.rect);
    switch (chip.kind) {
      case PaperRowChip::language:
        paintBox(painter, r, 6, t.fill, t.border);
        paintText(painter, r, chip.label, chipStyle(type, true),
                  {.alignment = Qt::AlignCenter, .wrap = false});
        break;
      case PaperRowChip::area:
        paintBox(painter, r, 6, t.rowHover, t.divider);
        paintText(painter, r.adjusted(8, 0, -8, 0), chip.label, chipStyle(type, false),
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        break;
      case PaperRowChip::tag: {
        const TagTint tint = TagTint::of(t, asTagColour(chip.colour, chip.label));
        paintBox(painter, r, 8, tint.background, tint.border);
        paintText(painter, r.adjusted(8, 0, -8, 0), chip.label,
                  type.sans(11.5, {.colour = tint.text, .weight = 500}),
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        break;
      }
      case PaperRowChip::method:
        paintIcon(painter, QRectF(r.left(), r.top(), 14, r.height()), icons::flaskConical, 12, t.inkMeta);
        paintText(painter, r.adjusted(17, 0, 0, 0), chip.label, meta,
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        break;
    }
  }
  if (layout.note.isValid()) paintIcon(painter, at(layout.note), icons::stickyNote, 13, t.accent);
  if (layout.state.isValid()) {
    const PaperStateWords words = paperStateWords(paper);
    const QColor colour = words.danger ? t.danger : t.inkMeta;
    const QRectF r = at(layout.state);
    paintIcon(painter, QRectF(r.left(), r.top(), kStateIcon, r.height()), words.icon, kStateIcon, colour);
    paintText(painter, r.adjusted(kStateIcon + kStateGap, 0, 0, 0), words.words,
              type.sans(12, {.colour = colour}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
  if (layout.waitingForCredits) {
    const QRectF r = at(layout.process);
    const ProcessButtonFace& face = flags.process;
    const bool live = face.pressable && !face.busy;
    paintBox(painter, r, t.radii.control, live ? t.surface : t.canvas, live ? t.borderStrong : t.border);
    if (face.busy) {
      // A quarter turn of a ring, as the kit's spinner draws at rest.
      const double d = 14;
      const QRectF ring(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(t.inkFaint, 2));
      painter.drawEllipse(ring);
      painter.setPen(QPen(t.accent, 2, Qt::SolidLine, Qt::RoundCap));
      painter.drawArc(ring, 90 * 16, -90 * 16);
    } else {
      const QColor ink = live ? t.ink : t.inkTertiary;
      QRectF label = r.adjusted(kProcessPadding, 0, -kProcessPadding, 0);
      if (face.cost) {
        const QuorvelTextStyle badgeStyle = processBadgeStyle(type, *face.cost < 1 ? t.success : ink);
        const QString badge = CostBadge::label(*face.cost, false);
        const double bw = textWidth(badge, badgeStyle) + 2 * kBadgePadding;
        const QRectF box(label.right() - bw, r.center().y() - 9, bw, 18);
        paintBox(painter, box, 4, *face.cost < 1 ? t.successTint : t.fill,
                 *face.cost < 1 ? t.successBorder : t.border);
        paintText(painter, box, badge, badgeStyle, {.alignment = Qt::AlignCenter, .wrap = false});
        label.setRight(box.left() - kBadgeGap);
      }
      paintText(painter, label, QStringLiteral("Process"), processLabelStyle(type, ink),
                {.alignment = Qt::AlignCenter, .wrap = false});
    }
  }
  if (layout.progress) {
    QColor tint = t.accent;
    tint.setAlphaF(0.5 * 0.35);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, rect.width() * *layout.progress, 2), tint);
  }
  if (flags.keyboardFocused) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(t.accent, 0.35), 2));
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
  }
  painter.restore();
}

ProcessButtonFace processButtonFace(const Paper& paper, bool online, const std::optional<Project>& project,
                                    const std::optional<CreditCatalogue>& catalogue, bool busy) {
  ProcessButtonFace face;
  const bool maySpend = project && project->can(QStringLiteral("credits.spend"));
  const bool archived = project && project->isArchived();
  QString payer = QStringLiteral("the owner");
  if (project && project->raw()) {
    if (auto owner = jsonString(jsonMember(*project->raw(), "owner_name")); owner && !owner->isEmpty())
      payer = *owner;
  }
  if (catalogue) {
    const ProjectSettingsValues settings = ProjectSettingsValues::fromJson(
        project && project->raw() ? jsonMember(*project->raw(), "settings") : Json());
    face.cost =
        catalogue->quoteForPaper(paper, QuoteSettings{settings.summaryDepth(), settings.resolveReferences()});
  }
  face.busy = busy;
  face.pressable = online && maySpend && !archived;
  if (!online) {
    face.tooltip =
        QStringLiteral("Processing needs a connection. Saved papers and library edits still work offline.");
  } else if (archived) {
    face.tooltip = QStringLiteral("Archived projects are read-only.");
  } else if (maySpend && !face.cost) {
    face.tooltip = QStringLiteral("The price is loading. Click to retry if it is unavailable.");
  } else if (!maySpend) {
    face.tooltip = QStringLiteral("Only members allowed to spend ") + payer +
                   QStringLiteral("’s credits can run this. Ask ") + payer + QStringLiteral(" for access.");
  }
  return face;
}

}  // namespace quorvel
