#pragma once

// The TeX renderer of the application's Markdown views: formulas typeset by
// MathJax in the background (MathTypesetter) and drawn from their SVG in the
// text's font size and colour. A formula is typeset once per source and mode;
// its pictures are kept per size, colour and pixel ratio.

#include <QCache>
#include <QHash>
#include <QImage>

#include <memory>

#include "widgets/markdown_view.h"

namespace quorvel {

class MathTypesetter;

class MathTexRenderer final : public TexRenderer {
  Q_OBJECT
 public:
  explicit MathTexRenderer(std::shared_ptr<MathTypesetter> typesetter);
  ~MathTexRenderer() override;

  // Absent while the formula is being typeset (it is asked for then) and
  // when it cannot be typeset; a picture once it is.
  [[nodiscard]] std::optional<QImage> render(const QString& tex, bool display, const QFont& font,
                                             const QColor& colour) override;

  // Draws one MathJax SVG: its "ex" sizes are taken in the font's x-height and
  // "currentColor" is the colour. Absent when the SVG does not draw.
  static std::optional<QImage> draw(const QString& svg, const QFont& font, const QColor& colour,
                                    qreal pixelRatio);

 private:
  enum class State { typesetting, failed, ready };
  struct Formula {
    State state = State::typesetting;
    QString svg;
  };

  QCoro::Task<> typeset(QString key, QString tex, bool display);

  std::shared_ptr<MathTypesetter> _typesetter;
  QHash<QString, Formula> _formulas;
  QCache<QString, QImage> _pictures;
};

// Makes MathJax the renderer of every Markdown view that sets none, over the
// typesetting bundle in the assets folder.
void installMathTypesetting(const QString& assetsDirectory);
// The renderer installMathTypesetting made, for views that typeset formulas
// outside Markdown; none before it ran.
std::shared_ptr<TexRenderer> installedMathTypesetting();

}  // namespace quorvel
