#pragma once

// The phone reader's bars under the text: the tool bar with the counts of
// highlights and comments while nothing is chosen, and the sentence tray that
// colours, removes or comments on the chosen sentence; and the counts and
// labels they show.

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/comments/highlight_labels.h"
#include "models/annotation_mark.h"

namespace quorvel {

// The ink on the reader's paper-coloured surfaces (the page cards, a swatch
// and a passage on its tint), which stay light in the dark theme too.
inline const QColor kPhoneReaderPaperInk(0x24, 0x23, 0x22);

class ReaderController;
class TextLabel;
class TPressable;

// The title up to its first ":" (when one follows the first character), trimmed.
QString phoneShortTitle(const QString& title);
// Highlights, underlines and strike-throughs, in the reader's order.
QList<AnnotationMark> highlightsOf(const ReaderController& reader);
// Each shared mark with a comment counts once, and each of its replies.
int commentCountOf(const ReaderController& reader);
// "HIGHLIGHT OR COMMENT", or "METHOD HIGHLIGHT" for the colour named "Method".
QString trayLabelFor(const std::optional<HighlightLabel>& colour);

// The bar under the text while nothing is selected.
class PhoneReaderToolBar : public KitWidget {
  Q_OBJECT
 public:
  PhoneReaderToolBar(int highlights, int comments, std::function<void()> onHighlights,
                     std::function<void()> onComments, std::function<void()> onSearch,
                     QWidget* parent = nullptr);
  [[nodiscard]] QList<TPressable*> buttons() const { return _buttons; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<TPressable*> _buttons;
};

struct SentenceTrayActions {
  std::function<void(const QString& key)> pick;
  std::function<void()> close;
  std::function<void()> comment;
  // Given only when the target has an own highlight.
  std::function<void()> remove;
};

// The panel under the text while a sentence or an own highlight is chosen.
class SentenceTray : public KitWidget {
  Q_OBJECT
 public:
  SentenceTray(QList<HighlightLabel> palette, std::optional<HighlightLabel> current,
               SentenceTrayActions actions, QWidget* parent = nullptr);
  [[nodiscard]] TextLabel* label() const { return _label; }
  // The swatches, the close and comment buttons and "Remove highlight", by spoken label.
  [[nodiscard]] TPressable* button(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextLabel* _label = nullptr;
};

}  // namespace quorvel
