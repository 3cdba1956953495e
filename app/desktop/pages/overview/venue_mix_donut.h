#pragma once

// The ring of the "Venue mix" card: one slice per venue type with papers,
// clockwise from the top in the service's order, a legend beside it and a
// tooltip with the paper count of the slice under the pointer. The ring is
// drawn once per slice list and colour set into a cached picture; hovering
// moves only the tooltip.

#include <QList>
#include <QPixmap>
#include <QPointF>

#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/overview/venue_slices.h"

namespace quorvel {

class ChartTooltip;

// The card's ring and legend: the band the ring sits in, the legend's column
// at its right (a swatch and a label a venue type), and the tooltip beside
// the pointer.
struct VenueMixStyle {
  double bandTop = 21;
  double legendLeft = 147;
  double legendHintWidth = 120;
  double legendRowGap = 10;
  double legendSize = 12;
  double swatch = 8;
  double swatchGap = 7;
  double tooltipSize = 12;
  QPointF tooltipOffset{12, 12};
};
inline constexpr VenueMixStyle kVenueMixStyle;

// The 122 by 122 square with the painted ring, one image for assistive technology.
class VenueRing : public KitWidget {
  Q_OBJECT
 public:
  explicit VenueRing(QWidget* parent = nullptr);

  void setSlices(const QList<VenueSlice>& slices);
  [[nodiscard]] const QList<VenueSlice>& slices() const { return _slices; }
  [[nodiscard]] std::optional<int> hovered() const { return _hovered; }
  // How often the ring itself was drawn (not blitted from its picture).
  [[nodiscard]] int ringDraws() const { return _ringDraws; }
  [[nodiscard]] ChartTooltip* tooltip() const { return _tooltip; }

  [[nodiscard]] QSize sizeHint() const override { return {int(kDonutSize), int(kDonutSize)}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return venueMixAccessibleName(_slices); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void themeChanged() override;

 private:
  void hover(std::optional<int> index, QPointF position);
  void showTooltip();
  [[nodiscard]] QList<QColor> colours() const;

  QList<VenueSlice> _slices;
  std::optional<int> _hovered;
  QPointF _hoverPosition;
  QPixmap _ring;
  QList<QColor> _ringColours;
  qreal _ringRatio = 0;
  int _ringDraws = 0;
  ChartTooltip* _tooltip;
};

// Draws the ring into a square of kDonutSize: an even-odd full ring for one
// slice, else one filled closed path per slice.
void paintVenueRing(QPainter& painter, const QList<VenueSlice>& slices, const QList<QColor>& colours);

class VenueMixDonut : public KitWidget {
  Q_OBJECT
 public:
  explicit VenueMixDonut(const QList<VenueTypeBucket>& venueTypes, QWidget* parent = nullptr);

  // Another list (a new load or scope) computes the slices again; the same
  // list object keeps them.
  void setVenueTypes(const QList<VenueTypeBucket>& venueTypes);
  [[nodiscard]] VenueRing* ring() const { return _ring; }
  [[nodiscard]] QStringList legendTexts() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<VenueTypeBucket> _venueTypes;
  bool _built = false;
  VenueRing* _ring;
};

}  // namespace quorvel
