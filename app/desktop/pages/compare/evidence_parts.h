#pragma once

// What the evidence table's sources share: its measures, the text styles its
// painted parts take from the theme in force, and a link drawn without a
// widget of its own (a paper link, a cell's evidence line and page link).

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRectF>
#include <QString>

#include "design/colour_ref.h"
#include "design/quorvel_type.h"

class QPainter;
class QWidget;

namespace quorvel {

// The table's geometry and type.
struct EvidenceTableStyle {
  // A paper link and the arrow after its last line.
  double linkIcon = 11;
  double linkIconGap = 4;
  double linkLineHeight = 1.35;
  double linkUnderlineRise = 2.5;
  int linkMinWidth = 40;
  int linkWeight = 500;
  double paperLinkSize = 13;
  double toggleSize = 11;
  double openLinkSize = 12;
  // A cell: the field's frame reaches framePad around it, and the rest of
  // cellPad keeps the frames of neighbouring cells apart.
  int cellPad = 12;
  int cellSpacing = 6;
  double framePad = 8;
  double frameRadius = 8;
  double editedFillAlpha = 0.05;
  double editedBorderAlpha = 0.25;
  int fieldMinLines = 3;
  int fieldSlack = 2;
  int fieldHintWidth = 200;
  int fieldMinWidth = 60;
  double metaSpacing = 0.04;
  // The evidence panel under a cell, with its rule at the left.
  QMargins panelMargins{10, 2, 0, 2};
  int panelSpacing = 6;
  double quoteSize = 12;
  double quoteHeight = 1.45;
  double panelRuleWidth = 2;
  double panelRuleInset = 2;
  // The toolbar above the table.
  int toolbarButtonHeight = 32;
  int exportGap = 8;
  int maxColumns = 12;
  // The head row and the paper column.
  double headSize = 12;
  int headWeight = 600;
  // A head's label inside its cell, level with the cells' text below it.
  QMargins headMargins{12, 10, 12, 10};
  QMargins paperMargins{12, 12, 12, 12};
  int paperSpacing = 4;
  // The width assumed before the scroll area has one of its own.
  double fallbackWidth = 900;
};
inline constexpr EvidenceTableStyle kTableStyle;

// ---- links ---------------------------------------------------------------------------------

// The label, and " · Source unavailable" after it when it does not open.
[[nodiscard]] QString linkShownText(const QString& label, bool tappable);
// The accent (or `colour`) when it opens, else muted.
[[nodiscard]] QuorvelTextStyle linkStyle(const QuorvelType& type, bool tappable, const ColourRef& colour,
                                         int weight, double size);
// The height of the shown text wrapped in `width`, beside the arrow's room.
[[nodiscard]] int linkHeight(const QString& shown, const QuorvelTextStyle& style, bool tappable, int width);
// The text, the arrow after its last line when it opens, and the underline
// of every line while hovered.
void paintLink(QPainter& painter, const QRectF& rect, const QString& shown, const QuorvelTextStyle& style,
               bool tappable, bool hovered);

// ---- looks ---------------------------------------------------------------------------------

// The fonts and text styles of the painted table in the theme in force,
// taken once for a layout or a paint of the whole table.
struct EvidenceLook {
  // The field's text, as its editor shows it: the widget's font and text colour.
  QFont fieldFont;
  QColor fieldText;
  int fieldLineSpacing = 0;
  // The body's fill, the head row's, the rules, the frames and the panel's rule.
  QColor surface;
  QColor headFill;
  QColor divider;
  QColor focusFrame;
  QColor editedFill;
  QColor editedFrame;
  QColor hoverFrame;
  QColor panelRule;
  QuorvelTextStyle head;
  QuorvelTextStyle paper;
  QuorvelTextStyle paperInert;
  QuorvelTextStyle meta;  // the year and NOT REPORTED
  QuorvelTextStyle toggle;
  QuorvelTextStyle quote;
  QuorvelTextStyle open;
  QuorvelTextStyle openInert;

  [[nodiscard]] static EvidenceLook of(const QWidget* widget);
};

}  // namespace quorvel
