#pragma once

// The pieces every card of the people page is made of: the card frame with
// its header (title, count pill, note, trailing text), a row with an optional
// rule above it, a tinted icon, a small chip, and a text in one of the
// page's styles.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "widgets/text_label.h"

class QVBoxLayout;

namespace quorvel {

struct PeopleSectionStyle {
  int radius = 12;
  int headerInsetH = 21;
  int headerInsetV = 15;
  int headerGap = 11;
  double titleSize = 12;
  int rowInsetH = 21;
  int rowInsetV = 13;
  double pillText = 10;
  int pillRadius = 8;
};
inline constexpr PeopleSectionStyle kPeopleSection;

class PeopleIcon final : public KitWidget {
  Q_OBJECT
 public:
  PeopleIcon(const Icon& icon, double size, ColourRef colour, QWidget* parent = nullptr);
  void setColour(ColourRef colour);
  void setIcon(const Icon& icon);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  ColourRef _colour;
};

// A small rounded label: quiet, danger, warning, success or accent tones.
enum class PeopleTone { quiet, danger, warning, success, accent };
class PeopleChip final : public KitWidget {
  Q_OBJECT
 public:
  PeopleChip(const QString& text, PeopleTone tone = PeopleTone::quiet, bool mono = false,
             QWidget* parent = nullptr);
  void setText(const QString& text);
  [[nodiscard]] QString text() const;
  // A glyph before the text, in the text's tone.
  void setIcon(const Icon& icon);
  [[nodiscard]] bool hasIcon() const { return !_icon.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QColor ink() const;
  TextLabel* _label;
  PeopleTone _tone;
  Icon _icon;
};

class PeopleSection final : public KitWidget {
  Q_OBJECT
 public:
  PeopleSection(const QString& title, QWidget* body, std::optional<qsizetype> count = std::nullopt,
                QWidget* leading = nullptr, const QString& note = {}, const QString& trailing = {},
                QWidget* parent = nullptr);
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] QWidget* body() const { return _body; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _title;
  QWidget* _body;
  QWidget* _header;
};

class PeopleSectionRow final : public KitWidget {
  Q_OBJECT
 public:
  PeopleSectionRow(QWidget* child, bool divided, QWidget* parent = nullptr);
  // The rule above the row, for a row that moved to or from the top.
  void setDivided(bool divided);
  // A hovered row takes the hover background and tells `onHover`, so parts
  // that show only on a hovered row (a member's leave button) follow it.
  void setHoverable(std::function<void(bool)> onHover);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void interactionChanged() override;

 private:
  bool _divided;
  bool _hoverable = false;
  bool _shownHover = false;
  std::function<void(bool)> _onHover;
};

// Takes a card's part out of view and deletes it once the event now being
// handled is done (a part may go from inside its own button's action). When
// the focus is inside it, the focus goes to `stable` first, so the scroll
// area around does not jump to wherever the focus would fall next.
void retireWidget(QWidget* going, QWidget* stable);

// Lays out now, once each, the layouts in and under the `changed` widgets
// and those above them up to `top` (not `top`'s own), the deepest first, so
// that each is laid out after all it holds.
// Left to the posted layout requests, each level asks its parent only in the
// next round of posted events, and a parent that changes at different depths
// reach in different rounds is laid out once for each of them; on a page of
// hundreds of rows each of those passes measures every row. Widgets not
// under `top` are passed over.
void layOutAtOnce(const QList<QWidget*>& changed, QWidget* top);

// The page's sans style: size, colour role and weight.
StyleFn peopleStyle(double size, ColourRef colour = {}, int weight = 400);
// A label in the page's sans style.
TextLabel* peopleText(const QString& text, double size, ColourRef colour = {}, int weight = 400);
// A label in the page's monospaced style.
TextLabel* peopleMono(const QString& text, double size, ColourRef colour = {}, int weight = 500);

}  // namespace quorvel
