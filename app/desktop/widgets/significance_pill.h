#pragma once

// How significant a paper is for the project, from the service's score of 0
// to 100: High, Medium or Low, with an explanatory tooltip.

#include <optional>

#include "design/kit_widget.h"

namespace quorvel {

enum class SignificanceTone { high, medium, low };
QString toString(SignificanceTone tone);

struct SignificanceTint {
  QColor background, ink;
  static SignificanceTint of(const QuorvelTokens& tokens, SignificanceTone tone);
};

// The tone of a score: 62 and above high, 50 and above medium, else low.
std::optional<SignificanceTone> significanceTone(std::optional<double> score);
QString significanceLabel(SignificanceTone tone);
// The tooltip: the rounded score and a verdict from the unrounded one.
QString significanceTitle(std::optional<double> score);

class SignificancePill : public KitWidget {
  Q_OBJECT
 public:
  explicit SignificancePill(std::optional<double> score = {}, QWidget* parent = nullptr);
  void setScore(std::optional<double> score);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> _score;
};

}  // namespace quorvel
