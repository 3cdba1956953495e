#pragma once

// The small shared pieces of the Discover screens: the chips that sum up a
// candidate's state, the service's band colours, number formatting, the verb
// of a citation link, and the picker of one paper, folder or writing as a seed.

#include <QColor>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/library/chip_flow.h"
#include "models/discover.h"

class QPainter;

namespace quorvel {

class QuorvelTokens;
class QuorvelType;

enum class DiscoverChipTone { green, grey, band, plain, teal, yellow };

struct DiscoverChip {
  QString text;
  Icon icon;
  DiscoverChipTone tone = DiscoverChipTone::plain;
  friend bool operator==(const DiscoverChip&, const DiscoverChip&) = default;
};

struct DiscoverChipColours {
  QColor background;
  QColor border;
  QColor foreground;
};

// The state chip, a co-citation chip when a link is co-cited, and the source.
QList<DiscoverChip> discoverChipsFor(const Candidate& candidate);
DiscoverChipColours discoverChipColors(const QuorvelTokens& tokens, DiscoverChipTone tone);
// "#RRGGBB" or "RRGGBB" in either case; anything else is the tertiary ink.
QColor discoverHexColor(const QString& text, const QuorvelTokens& tokens);
// Commas between groups of three digits: 1000 gives 1,000, -1000 gives -1,000.
QString discoverFmt(qint64 n);
// "Cited by", "Co-cited with (3×)" or "Cites".
QString discoverLinkVerb(const DiscoverLinkRow& link);

// One chip drawn at `origin` (its top left); answers its size. The card's
// delegate and the chip widget share it.
QSizeF discoverChipSize(const DiscoverChip& chip, const QuorvelType& type);
void paintDiscoverChip(QPainter& painter, QPointF origin, const DiscoverChip& chip, const QuorvelType& type);

class DiscoverChipView : public KitWidget {
  Q_OBJECT
 public:
  explicit DiscoverChipView(DiscoverChip chip, QWidget* parent = nullptr);
  [[nodiscard]] const DiscoverChip& chip() const { return _chip; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _chip.text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DiscoverChip _chip;
};

// Chips in order, wrapping, 5 apart both ways.
class DiscoverChipsRow : public ChipFlow {
  Q_OBJECT
 public:
  explicit DiscoverChipsRow(const QList<DiscoverChip>& chips, QWidget* parent = nullptr);
};

// None without options; the only option's id without asking; otherwise the
// id of the row the user picks in a dialog, or none when they cancel.
QCoro::Task<std::optional<QString>> showDiscoverOptionPicker(QWidget* context,
                                                             QList<DiscoverPickOption> options,
                                                             QString title);

}  // namespace quorvel
