#pragma once

// The source editor of one LaTeX or Typst file: the live text of the file's
// co-editing session, which it edits, or a fixed text it never changes. The
// view (a QPlainTextEdit) does ordinary editing; the editor lays its lines
// out in 24-pixel slots with the syntax spans, find highlights and ghost
// suggestion of each laid-out line, draws the gutter, the caret's line and
// the co-editors, sends each local change to the session as one splice taken
// from the view's own change, and applies remote changes as cursor edits
// that carry the selection, never by resetting the text.
//
// The view splits lines at "\n" only, as the session's text does: a carriage
// return from a co-editor is shown as a visible mark in its line, so offsets
// in the view and in the shared text are always the same.

#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_source_view.h"
#include "features/writing/source_syntax.h"
#include "features/writing/writing_search.h"
#include "models/writing.h"
#include "services/text_splice.h"
#include "services/writing_collab_session.h"

namespace quorvel {

class WritingCollabSession;

class WritingEditor : public QWidget, public EditorSurface {
  Q_OBJECT
 public:
  struct Inputs {
    WritingFormat format;
    WritingEditorHandle* handle = nullptr;
    // The controller ends its session while the page may still show this
    // editor (a file switch, live turned off): the pointer sees that end.
    QPointer<WritingCollabSession> session;
    QString staticText;
    std::function<void()> onSave;
    std::function<void(int line)> onCursorLine;
    std::function<void()> onEdited;
    std::function<void(const CitationPosition& citation, QPointF position)> onCitationHover;
    std::function<void()> onGhostDropped;
    std::function<void()> onFind;
    std::function<void()> onReplace;
  };

  explicit WritingEditor(Inputs inputs, QWidget* parent = nullptr);
  ~WritingEditor() override;

  // The page's new inputs, replacing the old ones as a whole.
  void setInputs(Inputs inputs);

  [[nodiscard]] WritingSourceView* view() const { return _view; }
  [[nodiscard]] const QString& mirror() const { return _mirror; }
  [[nodiscard]] const LineIndex& lineIndex() const { return *_index; }
  [[nodiscard]] bool editable() const;
  [[nodiscard]] const QList<WritingMatch>& findMatches() const { return _matches; }
  [[nodiscard]] int findIndex() const { return _findIndex; }
  [[nodiscard]] bool findUnfinished() const { return _matchesUnfinished; }
  [[nodiscard]] const std::optional<GhostSuggestion>& ghost() const { return _ghost; }
  [[nodiscard]] const WritingSearch& search() const { return _search; }
  // Test seam: the time cap of a find.
  void setFindTimeCap(std::chrono::milliseconds cap) { _searchRun.setTimeCap(cap); }
  [[nodiscard]] bool findRunning() const { return _searchRun.running(); }

  // EditorSurface.
  void goToLine(int line) override;
  void revealLine(int line) override;
  bool insertAtCursor(const QString& text) override;
  bool insertBlock(const QString& text) override;
  bool insertLineAbove(const QString& text) override;
  bool replaceRange(qint64 start, qint64 end, const QString& text) override;
  void find(const QString& query, const WritingSearchOptions& options) override;
  void findStep(int delta) override;
  bool replaceMatch(const QString& replacement) override;
  int replaceAllMatches(const QString& replacement) override;
  [[nodiscard]] bool canReplace() const override { return editable(); }
  [[nodiscard]] bool supportsFindOptions() const override { return true; }
  [[nodiscard]] QString selectedText() const override;
  [[nodiscard]] QString beforeCursor(int count) const override;
  [[nodiscard]] int cursorLine() const override;
  [[nodiscard]] std::optional<QPointF> caretPoint() const override;
  [[nodiscard]] std::optional<LineAnchor> lineAnchor(int line) const override;
  bool setGhost(const std::optional<QString>& text) override;
  [[nodiscard]] bool hasGhost() const override { return _ghost.has_value(); }
  [[nodiscard]] std::optional<int> ghostLine() const override;
  [[nodiscard]] std::optional<qint64> lineCount() const override { return _index->lineCount(); }
  void focus() override;

 protected:
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class WritingSourceView;
  struct ExternalHook;

  void load();
  // The mirror becomes `text`. With `edits` (the changes that made it from
  // the mirror, in order) the line index follows them, and so do the find
  // matches of the one edit a keystroke makes; without them both are made
  // again from the text.
  void setMirror(QString text, const QList<TextSplice>& edits = {});
  // Whether the find matches follow these edits on their lines alone.
  [[nodiscard]] bool followsEdit(const QList<TextSplice>& edits) const;
  void onContentsChange(int position, int removed, int added);
  void onSelectionChange();
  void onExternal(const QList<QList<TextDeltaOp>>& deltas);
  void onSession();
  void bind();
  void unbind();
  void refreshReadOnly();
  // Runs after the current task, only while this editor lives.
  void later(std::function<void()> job);
  void reportCursor();
  void publishVisible();
  bool onKey(QKeyEvent* event);
  void onHover(QPoint viewportPoint);
  void dropGhost();
  bool acceptGhost();
  // One undo step of the session: the edit runs through the view.
  void asOneStep(const std::function<void()>& edit);
  void setSelectionOffsets(qint64 base, qint64 extent);
  [[nodiscard]] std::pair<qint64, qint64> selectionOffsets() const;
  // Tells the session the selection when it differs from the one last told;
  // answers the selection.
  std::pair<qint64, qint64> publishSelection();
  void refind(bool select);
  void takeMatches(const WritingSearchRun::Result& result, bool select, std::optional<qint64> rememberedStart,
                   qint64 selectionStart);
  void selectMatch();
  void setFindIndex(int index);
  void publishFind();
  void afterFrameRepaint();

  // The spans of one line: syntax, find highlights and the ghost.
  // Only the stretches meeting `window` are coloured; a heading keeps its
  // weight over the whole line, as it changes how the line wraps.
  [[nodiscard]] QList<QTextLayout::FormatRange> spansOf(int line, const QString& text,
                                                        std::pair<qsizetype, qsizetype> window) const;
  [[nodiscard]] std::optional<QString> ghostOnLine(int line, int length) const;
  // The formats of the spans, made once for each style of the view.
  struct SpanFormats {
    quint64 style = 0;
    QTextCharFormat citation;
    QTextCharFormat heading;
    QTextCharFormat comment;
    QTextCharFormat ghost;
    QColor highlight;
  };
  const SpanFormats& spanFormats() const;

  Inputs _in;
  WritingSourceView* _view = nullptr;
  QString _mirror;
  std::unique_ptr<LineIndex> _index;
  quint64 _textVersion = 0;
  bool _applying = false;
  qint64 _generation = -1;
  int _reportedLine = -1;
  std::optional<std::pair<qint64, qint64>> _sentSelection;
  std::optional<GhostSuggestion> _ghost;
  WritingSearch _search;
  QList<WritingMatch> _matches;
  int _findIndex = -1;
  // The last scan gave up before the end of the text: `_matches` holds only
  // some of the matches, so replace-all would skip the others.
  bool _matchesUnfinished = false;
  WritingSearchRun _searchRun;
  std::optional<CitationPosition> _hovered;
  // The caret's line and whether a selection showed at the last caret move.
  int _paintedCaretLine = -1;
  bool _paintedSelection = false;
  // The co-editors' carets as last painted.
  QList<RemoteCursor> _paintedCursors;
  bool _repaintQueued = false;
  bool _publishQueued = false;
  QMetaObject::Connection _sessionLink;
  QMetaObject::Connection _sessionEnd;
  QPointer<WritingCollabSession> _bound;
  mutable SpanFormats _spanFormats;
};

}  // namespace quorvel
