#pragma once

// The text view inside the source editor. QPlainTextEdit does the editing;
// this view lays each line out in the editor's 24-pixel slots with the spans
// the editor gives it, lays out only what an edit changed, and draws the
// caret and the co-editors on the overlay the editor puts over it.

#include <QHash>
#include <QPlainTextEdit>

#include <optional>
#include <utility>

#include "desktop/pages/writing/writing_editor_handle.h"

namespace quorvel {

class WritingEditor;

// The view inside the editor; its own undo history is off.
class WritingSourceView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit WritingSourceView(WritingEditor& editor);

  static constexpr double kLineHeight = 24;
  // A line longer than this is coloured only within kLongLineMargin code
  // units of the part on screen.
  static constexpr qsizetype kLongLine = 20000;
  static constexpr qsizetype kLongLineMargin = 32768;
  static constexpr int kGutter = 44;
  static constexpr int kTop = 14;
  static constexpr int kRight = 36;

  [[nodiscard]] const VisibleLines& visible() const { return _visible; }
  // Lays out every block again at the next paint (spans changed).
  void restyleAll();
  // Repaints the editor and its overlay between two heights of the editor,
  // across their whole width.
  void updateBand(int top, int bottom);
  // Repaints one line's slots, when it is on screen.
  void updateLine(int blockNumber);
  // Lays the block out now (its text, spans and width are current).
  void layOut(const QTextBlock& block);
  // The layer over the view with the caret and the co-editors.
  [[nodiscard]] QWidget* overlay() const { return _overlay; }
  using QPlainTextEdit::blockBoundingGeometry;
  using QPlainTextEdit::contentOffset;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  friend class WritingEditor;
  [[nodiscard]] bool laidOutByUs(const QTextBlock& block) const;
  void queueRelease(int first, int last);
  void releaseLeftLines();
  // Ends the document's marks of lines whose formats were set (layOut).
  void settleFormats();
  // The code units of a block on its lines on screen, by the lines its
  // layout holds now.
  [[nodiscard]] std::pair<qsizetype, qsizetype> onScreen(const QTextBlock& block) const;
  void layOutVisible();
  void paintCoEditors(QPainter& painter) const;

  // What layOutVisible() last looked at: the editor and the view each lay
  // out before they paint, twice a frame, and a frame whose lines, scroll,
  // text and caret line stand finds its lines as they were.
  struct Looked {
    quint64 style = 0;
    quint64 textVersion = 0;
    int firstBlock = -1;
    QPointF offset;
    QSize port;
    int cursorLine = -1;
    int blocks = 0;
    bool operator==(const Looked&) const = default;
  };
  [[nodiscard]] Looked looking() const;

  WritingEditor& _editor;
  QWidget* _overlay = nullptr;
  VisibleLines _visible;
  std::optional<Looked> _looked;
  quint64 _style = 1;
  double _layoutWidth = -1;
  // The blocks whose layouts keep their shaped glyphs (the lines on screen
  // at the last frame), by number, and the document's block count then; the
  // span of blocks to let go of theirs once the loop is idle, or -1.
  int _keptFirst = -1;
  int _keptLast = -1;
  int _keptBlocks = 0;
  int _releaseFirst = -1;
  int _releaseLast = -1;
  bool _settleQueued = false;
  // The part of each long line whose stretches are coloured, by block.
  QHash<int, std::pair<qsizetype, qsizetype>> _coloured;
};

}  // namespace quorvel
