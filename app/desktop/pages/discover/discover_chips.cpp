/*
 * Builds a candidate's chips, measures and paints them, formats the counts, colours and verbs
 * around them, and asks the user to choose one option from a list. A candidate goes through
 * discoverChipsFor into plain chip values, which a painter can draw directly or a DiscoverChipsRow
 * can turn into widgets. Both ways use the same size and paint functions, so a chip looks alike in
 * either. The picker is a coroutine that suspends only when there is a real choice to make.
 */
#include "desktop/pages/discover/discover_chips.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cctype>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_panes.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A chip's geometry and type.
struct DiscoverChipStyle {
  double radius = 12;
  double icon = 11;
  double padX = 8;
  double iconGap = 4;
  double height = 20;
  double textSize = 11;
  double textHeight = 1.3;
  int textWeight = 500;
  // The teal tone is the focus ring's colour, faint.
  double tealFillAlpha = 0.14;
  double tealBorderAlpha = 0.40;
};
constexpr DiscoverChipStyle kChipStyle;

// Written to follow "In " or "Added to ", so a paper without a folder reads "In the library".
QString folderName(const std::optional<DiscoverFolderRef>& folder) {
  return folder ? folder->name : QStringLiteral("the library");
}

// Measuring and painting both take their style from here; a size or weight changed in only one of
// them would make the text miss its box.
QuorvelTextStyle chipText(const QuorvelType& type, const QColor& colour) {
  return type.sans(kChipStyle.textSize,
                   {.colour = colour, .height = kChipStyle.textHeight, .weight = kChipStyle.textWeight});
}

}  // namespace

QList<DiscoverChip> discoverChipsFor(const Candidate& candidate) {
  QList<DiscoverChip> chips;
  const auto triage = candidate.triage();
  // The first state that holds wins: added, then in the library, then dismissed, then the plain
  // band. A dismissed candidate that is also in the library therefore shows "In …" and not
  // "Dismissed".
  if (triage && triage->isAdded()) {
    // The folder recorded with the triage comes first, then the library's own; with neither, the
    // chip reads "Added to the library".
    const auto folder = triage->folder() ? triage->folder() : candidate.inLibraryFolder();
    chips.append(
        {QStringLiteral("Added to ") + folderName(folder), icons::circleCheck, DiscoverChipTone::green});
  } else if (candidate.inLibraryPaperId()) {
    chips.append({QStringLiteral("In ") + folderName(candidate.inLibraryFolder()), icons::folder,
                  DiscoverChipTone::green});
  } else if (triage && triage->isDismissed()) {
    chips.append({QStringLiteral("Dismissed"), icons::eyeOff, DiscoverChipTone::grey});
  } else {
    chips.append({candidate.band(), {}, DiscoverChipTone::band});
  }
  for (const DiscoverLinkRow& link : candidate.links()) {
    if (link.kind() != u"co_cited") continue;
    chips.append({QString::number(link.count()) + QStringLiteral("× co-cited"), icons::gitCompare,
                  DiscoverChipTone::band});
    // One co-citation chip at most, from the first such link: counts of 3 and then 5 give "3×
    // co-cited" alone.
    break;
  }
  chips.append({candidate.sourceName(), {}, DiscoverChipTone::plain});
  return chips;
}

DiscoverChipColours discoverChipColors(const QuorvelTokens& t, DiscoverChipTone tone) {
  switch (tone) {
    case DiscoverChipTone::green:
      return {t.successTint, t.successBorder, t.success};
    case DiscoverChipTone::teal:
      return {withAlpha(t.focusRing, kChipStyle.tealFillAlpha),
              withAlpha(t.focusRing, kChipStyle.tealBorderAlpha), t.accent};
    case DiscoverChipTone::yellow:
      return {t.warningTint, t.warningBorder, t.warningInk};
    case DiscoverChipTone::grey:
      return {t.fill, t.fillStrong, t.inkTertiary};
    case DiscoverChipTone::band:
      return {t.canvas, t.fillStrong, t.inkSecondary};
    case DiscoverChipTone::plain:
      return {t.surface, t.fillStrong, t.inkTertiary};
  }
  // Reached only by a value outside the enumerators, which is drawn like plain. Leaving out a
  // default lets the compiler warn when a new tone has no case.
  return {t.surface, t.fillStrong, t.inkTertiary};
}

QColor discoverHexColor(const QString& text, const QuorvelTokens& tokens) {
  const QString digits = text.startsWith(u'#') ? text.mid(1) : text;
  if (digits.size() != 6) return tokens.inkTertiary;
  // Each character is checked because toUInt also takes a sign or surrounding spaces, so "+12345"
  // would pass as six digits. The cast to unsigned char keeps isxdigit defined for characters
  // above 0x7F, which the second test then turns down whatever the locale says.
  for (const QChar c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
      return tokens.inkTertiary;
  }
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok) return tokens.inkTertiary;
  return QColor::fromRgb(QRgb(0xFF000000u | value));
}

QString discoverFmt(qint64 n) {
  // Through unsigned arithmetic, so the lowest value has a magnitude too.
  const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
  const QString digits = QString::number(magnitude);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  // A comma goes in wherever the digits still to come are a multiple of three. For 1234567 that is
  // at i = 1 (six left) and i = 4 (three left), giving 1,234,567; the i > 0 test keeps 123456 from
  // starting with a comma.
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += digits[i];
  }
  return n < 0 ? u'-' + out : out;
}

QString discoverLinkVerb(const DiscoverLinkRow& link) {
  const QString kind = link.kind();
  if (kind == u"cited_by") return QStringLiteral("Cited by");
  if (kind == u"co_cited") {
    // A count the service left out reads as one: no multiplier.
    const qint64 count = link.count();
    return count >= 2 ? QStringLiteral("Co-cited with (%1×)").arg(count) : QStringLiteral("Co-cited with");
  }
  // Any kind other than the two above, an unknown one included, reads as "Cites".
  return QStringLiteral("Cites");
}

// The colour passed for measuring has no effect on the width. Text 40.3 wide gives 16 + 40.3,
// rounded up to 57, or 72 with an icon and its gap (15 more).
QSizeF discoverChipSize(const DiscoverChip& chip, const QuorvelType& type) {
  const double text = textWidth(chip.text, chipText(type, Qt::black));
  const double icon = chip.icon.isNull() ? 0 : kChipStyle.icon + kChipStyle.iconGap;
  return {std::ceil(kChipStyle.padX * 2 + icon + text), kChipStyle.height};
}

void paintDiscoverChip(QPainter& painter, QPointF origin, const DiscoverChip& chip, const QuorvelType& type) {
  const DiscoverChipColours colours = discoverChipColors(type.tokens(), chip.tone);
  const QSizeF size = discoverChipSize(chip, type);
  const QRectF box(origin, size);
  // The half-pixel inset keeps a one-pixel border, centred on the outline, inside the chip's box.
  paintBox(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), kChipStyle.radius, colours.background,
           colours.border);
  double x = box.left() + kChipStyle.padX;
  if (!chip.icon.isNull()) {
    paintIcon(painter, QRectF(x, box.center().y() - kChipStyle.icon / 2, kChipStyle.icon, kChipStyle.icon),
              chip.icon, kChipStyle.icon, colours.foreground);
    x += kChipStyle.icon + kChipStyle.iconGap;
  }
  // The extra pixel of width gives the text some slack, so a rounding difference between measuring
  // and painting does not cut its end.
  paintText(painter, QRectF(x, box.top(), box.right() - x - kChipStyle.padX + 1, box.height()), chip.text,
            chipText(type, colours.foreground),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

DiscoverChipView::DiscoverChipView(DiscoverChip chip, QWidget* parent)
    : KitWidget(parent), _chip(std::move(chip)) {
  // The chip may not grow past its hint, so spare width in a row does not stretch it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The size is already whole, so toSize loses nothing.
QSize DiscoverChipView::sizeHint() const { return discoverChipSize(_chip, type()).toSize(); }

void DiscoverChipView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintDiscoverChip(painter, QPointF(0, 0), _chip, type());
}

DiscoverChipsRow::DiscoverChipsRow(const QList<DiscoverChip>& chips, QWidget* parent) : ChipFlow(5, parent) {
  // The row is each chip's parent and deletes it with itself.
  for (const DiscoverChip& chip : chips) new DiscoverChipView(chip, this);
}

namespace {

QWidget* optionRow(const DiscoverPickOption& option, std::function<void()> onTap) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new TextLabel(option.name(), [](const QuorvelType& t) { return t.sans(13.5); }));
  if (!option.detail().isEmpty()) {
    column->addWidget(new TextLabel(option.detail(), [](const QuorvelType& t) {
      return t.sans(12, {.colour = t.tokens().inkTertiary});
    }));
  }
  auto* row = new SelectableRow(content, false, std::move(onTap));
  // The name alone is announced for the row; the detail line is not part of it.
  row->setAccessibleName(option.name());
  return row;
}

}  // namespace

QCoro::Task<std::optional<QString>> showDiscoverOptionPicker(QWidget* context,
                                                             QList<DiscoverPickOption> options,
                                                             QString title) {
  if (options.isEmpty()) co_return std::nullopt;
  if (options.size() == 1) co_return options.first().id();
  // Options and title are captured by value, so the builder does not depend on this coroutine's
  // own copies.
  DialogBuilder builder = [options, title](ModalRoute& route) -> QWidget* {
    // The pointer clears itself when the route is destroyed, so a tap that arrives later does
    // nothing.
    QPointer<ModalRoute> target(&route);
    auto* list = new DListBox;
    for (const DiscoverPickOption& option : options) {
      // Copied for the callback, which runs long after the loop's reference is gone.
      const QString id = option.id();
      list->addRow(optionRow(option, [target, id] {
        if (target) target->closeWith(id);
      }));
    }
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    cancel->setVariant(DButtonVariant::secondary);
    cancel->setHeight(34);
    cancel->setFontSize(13);
    return new DDialog(title, list, {cancel}, 420);
  };
  const std::optional<QVariant> picked = co_await showDDialogRoute(context, std::move(builder));
  // Only a string counts as a pick; a dialog closed without a value, as Cancel does, ends as none.
  if (!picked || !picked->isValid() || picked->typeId() != QMetaType::QString) co_return std::nullopt;
  co_return picked->toString();
}

}  // namespace quorvel

#include "moc_discover_chips.cpp"
