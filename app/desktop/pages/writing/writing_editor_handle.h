#pragma once

// The writing page's one handle on whichever editor shows the open file: the
// source editor of LaTeX and Typst files or the block editor of Plain
// documents. The page, the find strip, the ghost hint and the assistant talk
// only to the handle; it forwards to the attached surface and answers a
// neutral value while none is attached. The last surface to attach wins.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextBlock>

#include <optional>

#include "features/writing/writing_search.h"

namespace quorvel {

// A laid-out source line: its zero-based index, its block in the view's
// document, its top-left corner (x from the text area's left edge, y from
// the top of the editor), its visual line height and its visual line count.
struct VisibleLine {
  int index = 0;
  QTextBlock block;
  QPointF offset;
  double lineHeight = 24;
  int visualLines = 1;

  [[nodiscard]] double fullHeight() const { return lineHeight * visualLines; }
  // The caret's point for a column, relative to the line's corner.
  [[nodiscard]] QPointF caretOffset(int column) const;
  // The column under a point relative to the line's corner.
  [[nodiscard]] int columnAt(QPointF point) const;
  // The rectangles of columns [from, to), relative to the line's corner.
  [[nodiscard]] QList<QRectF> rangeRects(int from, int to) const;
  bool operator==(const VisibleLine& other) const {
    return index == other.index && offset == other.offset && visualLines == other.visualLines;
  }
};

struct VisibleLines {
  QList<VisibleLine> lines;
  int cursorLine = 0;
  bool operator==(const VisibleLines&) const = default;
};

struct CursorPosition {
  int column = 1;
  int line = 1;
  bool operator==(const CursorPosition&) const = default;
};

struct FindState {
  int count = 0;
  int index = -1;
  bool operator==(const FindState&) const = default;
};

// Where a line ends on screen: x after its last character, the height of a
// visual line and the top of the visual line in which it ends.
struct LineAnchor {
  double x = 0;
  double height = 0;
  double top = 0;
  bool operator==(const LineAnchor&) const = default;
};

// An editor the page can drive. Lines count from 1 where they are passed in;
// the block editor counts top-level blocks. The defaults are the answers of
// an editor that lacks the operation.
class EditorSurface {
 public:
  virtual ~EditorSurface() = default;

  virtual void goToLine(int line) = 0;
  virtual void revealLine(int line) = 0;
  virtual bool insertAtCursor(const QString& text) = 0;
  virtual bool insertHtml(const QString&) { return false; }
  virtual bool insertBlock(const QString& text) = 0;
  virtual bool insertLineAbove(const QString&) { return false; }
  virtual bool replaceRange(qint64, qint64, const QString&) { return false; }
  virtual void find(const QString& query, const WritingSearchOptions& options) = 0;
  virtual void findStep(int delta) = 0;
  virtual bool replaceMatch(const QString&) { return false; }
  virtual int replaceAllMatches(const QString&) { return 0; }
  [[nodiscard]] virtual bool canReplace() const { return false; }
  [[nodiscard]] virtual bool supportsFindOptions() const { return false; }
  [[nodiscard]] virtual QString selectedText() const = 0;
  [[nodiscard]] virtual QString beforeCursor(int count) const = 0;
  [[nodiscard]] virtual int cursorLine() const = 0;
  [[nodiscard]] virtual std::optional<QPointF> caretPoint() const = 0;
  [[nodiscard]] virtual std::optional<LineAnchor> lineAnchor(int line) const = 0;
  virtual bool setGhost(const std::optional<QString>& text) = 0;
  [[nodiscard]] virtual bool hasGhost() const = 0;
  [[nodiscard]] virtual std::optional<int> ghostLine() const = 0;
  [[nodiscard]] virtual std::optional<QRectF> ghostHintRect() const { return std::nullopt; }
  // The number of lines of the text the editor shows, split at line feeds
  // (a text ending in one has an empty last line); none from an editor of
  // blocks.
  [[nodiscard]] virtual std::optional<qint64> lineCount() const { return std::nullopt; }
  virtual void focus() = 0;
};

class WritingEditorHandle : public QObject {
  Q_OBJECT
 public:
  explicit WritingEditorHandle(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] EditorSurface* surface() const { return _surface; }
  void attach(EditorSurface* surface) { _surface = surface; }
  [[nodiscard]] bool isAttached(const EditorSurface* surface) const { return surface && _surface == surface; }
  // Forgets the attached surface only when it is the one given.
  void detach(const EditorSurface* surface) {
    if (isAttached(surface)) _surface = nullptr;
  }

  void goToLine(int line);
  void revealLine(int line);
  bool insertAtCursor(const QString& text);
  bool insertHtml(const QString& html);
  bool insertBlock(const QString& text);
  bool insertLineAbove(const QString& text);
  bool replaceRange(qint64 start, qint64 end, const QString& text);
  void find(const QString& query, const WritingSearchOptions& options = {});
  void findNext(bool backwards);
  bool replaceMatch(const QString& replacement);
  int replaceAllMatches(const QString& replacement);
  [[nodiscard]] bool canReplace() const;
  [[nodiscard]] bool supportsFindOptions() const;
  [[nodiscard]] QString selection() const;
  [[nodiscard]] QString beforeCursor(int count) const;
  [[nodiscard]] int cursorLine() const;
  [[nodiscard]] std::optional<QPointF> caretPoint() const;
  [[nodiscard]] std::optional<LineAnchor> lineAnchor(int line) const;
  bool setGhost(const std::optional<QString>& text);
  [[nodiscard]] bool hasGhost() const;
  [[nodiscard]] std::optional<int> ghostLine() const;
  [[nodiscard]] std::optional<QRectF> ghostHintRect() const;
  [[nodiscard]] std::optional<qint64> lineCount() const;
  void focus();

  // The notifiers. Setting a value that equals the current one notifies
  // nothing.
  [[nodiscard]] CursorPosition cursor() const { return _cursor; }
  void setCursor(CursorPosition value);
  [[nodiscard]] const std::optional<VisibleLines>& visibleLines() const { return _visibleLines; }
  void setVisibleLines(std::optional<VisibleLines> value);
  [[nodiscard]] int geometryTick() const { return _geometryTick; }
  void raiseGeometryTick();
  [[nodiscard]] const std::optional<FindState>& findState() const { return _findState; }
  void setFindState(std::optional<FindState> value);
  [[nodiscard]] const std::optional<QString>& findError() const { return _findError; }
  void setFindError(std::optional<QString> value);

 signals:
  void cursorChanged();
  void visibleLinesChanged();
  void geometryTickChanged();
  // After visibleLinesChanged or geometryTickChanged.
  void geometryChanged();
  void findStateChanged();
  void findErrorChanged();

 private:
  EditorSurface* _surface = nullptr;
  CursorPosition _cursor;
  std::optional<VisibleLines> _visibleLines;
  int _geometryTick = 0;
  std::optional<FindState> _findState;
  std::optional<QString> _findError;
};

}  // namespace quorvel
