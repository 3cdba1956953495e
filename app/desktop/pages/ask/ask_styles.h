#pragma once

// What every Ask and comparison view is drawn with: the two extra text
// styles, the hover-aware tap target that custom rows, chips and small
// buttons are made of, the numbered citation dot, the captioned divider and
// the glyphs of the three scope kinds. The colours of the citation marker and
// the notice are named here once, from the token set's roles.

#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "desktop/widgets/d_pressable.h"

namespace quorvel {

namespace ThreadsType {
// Sans 12, weight 600, height 1.25, secondary ink: captions and group labels.
QuorvelTextStyle micro(const QuorvelType& type);
// Mono 11, height 1.4; upper-case meta lines pass a spacing of 0.04 em.
QuorvelTextStyle monoMeta(const QuorvelType& type, std::optional<QColor> colour = std::nullopt,
                          double letterSpacingEm = 0);
}  // namespace ThreadsType

// The citation marker's colours and the notice's, by role.
struct AskColours {
  QColor markerText, markerFill, markerBorder;
  QColor noticeText, noticeFill, noticeBorder;
  static AskColours of(const QuorvelTokens& tokens);
};

enum class ScopeGlyph { library, folder, paper };
ScopeGlyph scopeGlyphOf(const QString& kind);
Icon scopeGlyphIcon(ScopeGlyph glyph);

// A custom clickable part: enabled exactly while it has an action; painted
// hovered only while hovered and enabled; a click anywhere inside runs the
// action; the hand cursor only when enabled. Assistive technology sees one
// node: a button named by the semantic label while enabled, plain otherwise,
// selected when flagged.
class HoverTap : public DPressable {
  Q_OBJECT
 public:
  explicit HoverTap(QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap);
  void setSemanticLabel(const QString& label);
  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return _selected; }
  [[nodiscard]] bool enabledTap() const { return static_cast<bool>(_onTap); }
  // Hovered and enabled: the look the content draws.
  [[nodiscard]] bool hoveredLook() const { return isHovered() && enabledTap(); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(enabledTap()); }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override { return enabledTap(); }
  void interactionChanged() override;
  void paintEvent(QPaintEvent* event) override;
  // Draws the content in the widget's rectangle.
  virtual void paintContent(QPainter& painter, bool hovered) {
    Q_UNUSED(painter)
    Q_UNUSED(hovered)
  }

 private:
  std::function<void()> _onTap;
  QString _label;
  bool _selected = false;
};

// A 20 px round dot with a citation number.
class MarkerDot : public KitWidget {
  Q_OBJECT
 public:
  explicit MarkerDot(qint64 number, QWidget* parent = nullptr);
  static void paint(QPainter& painter, const QRectF& rect, qint64 number, const QuorvelTokens& tokens,
                    const QuorvelType& type);
  [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QString::number(_number); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 _number;
};

// A caption, a rule that takes the free width and an optional trailing meta.
class MicroRule : public KitWidget {
  Q_OBJECT
 public:
  explicit MicroRule(const QString& label, std::optional<QString> trailing = std::nullopt,
                     QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] const std::optional<QString>& trailing() const { return _trailing; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  std::optional<QString> _trailing;
};

}  // namespace quorvel
