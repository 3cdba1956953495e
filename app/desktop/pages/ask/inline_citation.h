#pragma once

// The numbered citation chip inside an answer's paragraph, and the face it
// shares with the "NO SOURCE" chip beside it.

#include <QString>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"

namespace quorvel {

// What the chips inside a paragraph are drawn with.
namespace AnswerChip {
inline constexpr double kHeight = 16;
// Mono 10, weight 600, in one line.
QuorvelTextStyle text(const QuorvelType& type, const QColor& colour);
}  // namespace AnswerChip

// A numbered citation chip inside a paragraph.
class InlineCitation : public HoverTap {
  Q_OBJECT
 public:
  InlineCitation(qint64 marker, QWidget* parent = nullptr);
  // "citation-chip-3": the chip's object name.
  static QString keyFor(qint64 marker);
  // The action is taken only when the chip gains or loses one: a chip's
  // action is made for its marker, which never changes.
  void set(bool selected, const std::optional<QString>& title, std::function<void()> onTap);
  [[nodiscard]] qint64 marker() const { return _marker; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  qint64 _marker;
  // What the tool tip names, once set.
  std::optional<QString> _named;
  bool _tapSet = false;
};

}  // namespace quorvel
