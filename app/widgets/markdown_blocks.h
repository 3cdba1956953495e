#pragma once

// The widgets the Markdown view is built from: runs of text blocks (which draw
// their own list bullets), code blocks and block quotes. Internal to the view.

#include <QPointer>
#include <QRectF>
#include <QTextBrowser>
#include <QTextFormat>

#include <memory>

#include "design/kit_widget.h"

class QTextBlock;
class QVBoxLayout;

namespace quorvel {

class QuorvelMarkdown;

// The block property that asks for a bullet before the block's first line:
// 1 for a filled disc, 2 for a ring. Blocks without it draw none (numbered
// items and task items write their own markers as text).
inline constexpr int kMarkdownBulletProperty = QTextFormat::UserProperty + 1;
enum class MarkdownBullet { none = 0, disc = 1, ring = 2 };

// The space between a bullet and the text it marks, in pixels.
inline constexpr double kMarkdownBulletGap = 8;
// How far each level of a list is indented, in pixels.
inline constexpr double kMarkdownListIndent = 24;

// Where the bullet of a block is drawn, in document coordinates: a dot whose
// right edge stands kMarkdownBulletGap before the first line's text, centred
// on the middle of that line's x-height above its baseline. Empty for a block
// that asks for no bullet or has not been laid out.
QRectF markdownBulletRect(const QTextBlock& block);

// A run of text blocks, shrinking to its content.
class MarkdownTextView final : public QTextBrowser {
 public:
  // Takes ownership of the document.
  MarkdownTextView(QTextDocument* document, bool selectable, QuorvelMarkdown* owner);
  ~MarkdownTextView() override;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QuorvelMarkdown> _owner;
  // A copy of the document laid out at the widths asked about, so measuring
  // never disturbs the layout on screen; made on first use.
  mutable std::unique_ptr<QTextDocument> _measure;
  mutable int _measuredWidth = -1;
  mutable int _measuredHeight = 0;
};

// A code block: text in a rounded `fill` box.
class CodeBlockView final : public KitWidget {
 public:
  explicit CodeBlockView(MarkdownTextView* text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A block quote: `canvas` with a 3-pixel `highlight` bar on its left.
class QuoteBlockView final : public KitWidget {
 public:
  explicit QuoteBlockView(QWidget* parent = nullptr);
  [[nodiscard]] QVBoxLayout* column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
};

}  // namespace quorvel
