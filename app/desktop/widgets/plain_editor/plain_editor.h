#pragma once

// The block rich-text editor of Plain documents. It never holds the document:
// its host gives the top-level blocks and takes every edit as a function over
// the editing document; the editor rebuilds its layout from the settled
// result. Every textblock is a PlainField (its own text document, laid out
// only once it comes on screen); rules, images, list markers, quotes, code
// boxes and tables are painted by the editor around them. One document
// selection spans fields and atoms.
//
// Work that needs the finished layout (sending typed text, syncing the
// selection, scrolling it into view, publishing find status) runs at the end
// of the next painted frame, each kind queued at most once, so all typing
// within one frame becomes one edit.
//
// The editor's parts: PlainFieldSet owns the fields, PlainBlockViews lays out
// and paints the blocks, and the selection model, key names, find, the
// suggestion and the image loads each have their own header. The editor's
// own work is one file a job: the document's edits (plain_editor.cpp), keys
// and pointer (_input), the selection (_selection), the view (_view),
// decorations (_decorations), clipboard (_clipboard) and the context menu
// with its spelling suggestions (_menu).

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "desktop/widgets/plain_editor/plain_field.h"
#include "desktop/widgets/plain_editor/plain_find.h"
#include "desktop/widgets/plain_editor/plain_ghost.h"
#include "desktop/widgets/plain_editor/plain_layout.h"

class QTimer;
class QVariantAnimation;

namespace quorvel {

class Clock;
class PlainBlockViews;
class PlainContextMenu;
class PlainEditor;
class PlainEditorStyles;
class PlainFieldSet;
class PlainImages;
class PlainMenuKeys;
class PlainViewSource;
class QuorvelTokens;

// What the rendering drew, for tests.
class PlainEditorTestAccess {
 public:
  static QStringList markers(PlainEditor& editor);
  // The columns of the first table's grid.
  static int gridColumns(PlainEditor& editor);
  static QList<double> blockTops(PlainEditor& editor);
  static std::optional<QColor> tableBackground(PlainEditor& editor);
  // How many times a top-level block was laid out since the editor was made.
  static int blockLayouts(const PlainEditor& editor);
};

struct PlainEditorOptions {
  bool readOnly = false;
  // Image bytes for an image node's attributes; none gives the placeholder.
  std::function<QCoro::Task<std::optional<QByteArray>>(Json)> loadImage;
  std::function<void(QStringList paperIds, QStringList keys, QPointF position)> onCitationPeek;
  std::function<void()> onEdited;
  std::function<void(const PlainSelection&)> onSelectionChanged;
  std::function<bool()> onEscape;
  std::function<void()> onFind;
  std::function<void()> onSave;
  std::function<QCoro::Task<std::optional<QString>>()> readClipboardHtml;
  // Tells the user what became of a paste that was changed or refused.
  std::function<void(const QString&)> showMessage;
  // Measures the pauses that end an undo step; the process's clock if none.
  Clock* clock = nullptr;
  // Plain text longer than this is pasted a piece per turn of the event loop.
  // A piece costs about 0.15 ms a line in the collaboration engine: 16 K
  // characters of prose lines keep a turn near 35 ms.
  qsizetype pastePieceChars = 16 * 1024;
};

// The lines of plain text (line ends are line feeds) in groups of about
// `most` characters, whole lines each, the first of at least two lines (a
// single line pastes into the caret's paragraph, more than one as
// paragraphs); one group when the text has fewer than three lines.
QList<QStringList> plainPasteGroups(const QString& text, qsizetype most);

class PlainEditor final : public QAbstractScrollArea {
  Q_OBJECT
 public:
  PlainEditor(PlainEditorHost* host, PlainEditorController* controller, PlainEditorOptions options,
              QWidget* parent = nullptr);
  ~PlainEditor() override;

  // New inputs from the page.
  void setHost(PlainEditorHost* host);
  void setController(PlainEditorController* controller);
  void setReadOnly(bool readOnly);

  [[nodiscard]] PlainEditorHost* host() const { return _host; }
  [[nodiscard]] const PlainLayout& layout() const { return *_layout; }
  [[nodiscard]] const QList<int>& blockIds() const { return _blockIds; }
  [[nodiscard]] const PlainSelection& selection() const { return _selection; }
  [[nodiscard]] bool spansFields() const { return _spansFields; }
  [[nodiscard]] const PlainActive& active() const { return _active; }
  [[nodiscard]] bool editable() const;
  [[nodiscard]] PlainField* field(const QString& id) const;
  [[nodiscard]] PlainField* fieldFor(qint64 position) const;
  [[nodiscard]] PlainField* focusedField() const { return _focusField; }
  [[nodiscard]] QString fieldIdOf(const PlainTextblock& textblock) const;
  [[nodiscard]] const QList<PlainMatch>& findMatches() const { return _find.matches(); }
  [[nodiscard]] int findIndex() const { return _find.index(); }
  [[nodiscard]] std::optional<QString> ghostText() const;
  [[nodiscard]] std::optional<qint64> ghostPosition() const;
  [[nodiscard]] PlainMenuKeys& menuKeys();
  [[nodiscard]] PlainContextMenu* contextMenuWidget() const;
  [[nodiscard]] int imageLoadCount() const;
  // The top-level block's rectangle in content coordinates (scroll not applied).
  [[nodiscard]] QRectF blockRect(int index) const;
  // Field rectangle in viewport coordinates; none when not laid out.
  [[nodiscard]] std::optional<QRectF> fieldViewportRect(const PlainField* field) const;
  [[nodiscard]] int laidOutFieldCount() const;
  [[nodiscard]] std::optional<int> scrollTarget() const { return _scrollTarget; }

  // The process's last copied clip, shared by every editor.
  static std::optional<PlainClip>& lastClip();

  // Controller operations.
  void focusSelection();
  bool command(const QString& name, const Json& args);
  bool chain(const Json& commands);
  [[nodiscard]] QString selectedText() const;
  [[nodiscard]] std::optional<QPointF> caretPoint() const;
  [[nodiscard]] QString beforeCursor(int count) const;
  bool insertText(const QString& text);
  bool insertHtml(const QString& html);
  bool insertBlock(const QString& html);
  void goToBlock(int number);
  void revealBlock(int number);
  [[nodiscard]] std::optional<PlainBlockAnchor> blockAnchor(int number) const;
  bool setGhost(const std::optional<QString>& text);
  [[nodiscard]] std::optional<int> ghostBlock() const;
  [[nodiscard]] std::optional<QRectF> ghostHintRect() const;
  void find(const QString& query);
  void findStep(int step);

  // Copy, cut and paste (asynchronous: the clipboard reads and writes).
  QCoro::Task<> copy();
  QCoro::Task<> cut();
  QCoro::Task<> paste();
  QCoro::Task<> pasteGroups(QList<QStringList> groups);
  void selectAll();
  void setSelection(const PlainSelection& selection);
  // The decorations one textblock shows.
  [[nodiscard]] PlainFieldDecorations decorationsFor(const PlainTextblock& textblock) const;

  // Called by the fields.
  void fieldChanged(PlainField* field);
  void fieldRepaint(PlainField* field);
  [[nodiscard]] bool fieldHasFocus(const PlainField* field) const;
  // Runs every job waiting for the end of the frame (tests call it after a paint too).
  void runFrameJobs();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;

 private:
  struct ViewSource;
  friend class PlainEditorTestAccess;

  // The document (plain_editor.cpp): edits out to the host and results back.
  void bind();
  void unbind();
  void onHostChanged();
  void reload();
  void rebuild();
  void syncFields(const QSet<int>& changedBlocks, bool all);
  // False when the field went meanwhile (a refused edit reloaded every field).
  bool setFocusField(PlainField* field);
  void invalidateBlockOf(const PlainField* field);
  std::optional<PlainChangeResult> edit(const PlainEditorHost::Change& change,
                                        bool keepFieldSelection = false);
  bool runCommand(
      const std::function<PlainChangeResult(PlainEditingDocument&, const PlainSelection&)>& change);
  // The same, answering the result, or none when the host refused the edit.
  std::optional<PlainChangeResult> runEdit(
      const std::function<PlainChangeResult(PlainEditingDocument&, const PlainSelection&)>& change);
  void tell(const QString& message) const;
  void undo(bool redo);
  void replaceSelection(const QString& character);
  void flush();
  void flushAll();
  void apply(const PlainChangeResult& result, bool keepFieldSelection, bool local);
  void spliceIds(const PlainChangeResult& result, QSet<int>& changed);
  void afterChange(bool local);
  void scheduleFlush();
  void scheduleSelection();
  void syncSelection();
  void report();
  void onExternal(const PlainChangeResult& result);
  void refreshStyles();
  void afterFrame(bool& guard, std::function<void()> job);
  // The ghost's measure after the frame, when a ghost is or was shown.
  void measureGhostAfterFrame();

  // Input (plain_editor_input.cpp).
  bool decideKey(PlainField* field, QKeyEvent* event);
  bool sendKey(QKeyEvent* event, bool withoutModifiers = false);

  // Selection (plain_editor_selection.cpp).
  void showSelection(bool focus);
  // Puts the selection into its field (and the keyboard there when `focus`);
  // false when no field holds it.
  bool placeCaret(bool focus);
  void reveal(qint64 position);
  void collapse(bool toStart);
  bool arrow(PlainField* field, int key, bool extend);
  // The caret to the document's first or last text position; `extend`
  // keeps the anchor where it is.
  bool toDocumentEdge(bool end, bool extend);
  PlainField* fieldBeside(PlainField* field, std::optional<QRectF> caret, bool down);
  std::optional<qint64> positionAt(QPointF contentPoint);
  void scrollTo(int value, int durationMs);
  void selectAtom(const PlainAtomBlock& atom);
  [[nodiscard]] QPointF toContent(QPointF viewportPoint) const;

  // Rendering (plain_editor_view.cpp).
  static std::unique_ptr<PlainViewSource> makeViewSource(PlainEditor& editor);
  void ensureLayout();
  // A frame for a change of these blocks only (indexes): their stripes of
  // the viewport, or all of it when that is not enough.
  void updateBlocks(const QList<int>& blocks);
  [[nodiscard]] bool onlyBlocksChange() const;
  [[nodiscard]] QRectF columnRect() const;

  // Decorations (plain_editor_decorations.cpp).
  void ghostWhileTyping(PlainField* field);
  void ghostAfterEdit(const PlainChangeResult& result);
  bool acceptGhost();
  void dropGhost();
  void dropGhostUnlessAt(const PlainSelection& selection);
  void measureHint();
  void refind(bool move);
  void selectMatch();
  void publishFindStatus();

  // Clipboard (plain_editor_clipboard.cpp).
  // How many containers deep pasted blocks may nest at the caret.
  [[nodiscard]] int pasteNesting() const;

  // Context menu and citations (plain_editor_menu.cpp).
  void openContextMenu(PlainField* field, QPoint viewportPoint);
  void citationTapped(PlainField* field, const PlainRun& run);
  void hoverCitation(QPointF viewportPoint);

  QPointer<PlainEditorHost> _host;
  QPointer<PlainEditorController> _controller;
  PlainEditorOptions _options;
  // Made anew only when the theme's tokens change; fields share it.
  std::shared_ptr<const PlainEditorStyles> _styles;
  const QuorvelTokens* _stylesTokens = nullptr;

  // Replaced in place by each change: its textblocks of unchanged blocks,
  // which the fields hold, follow their blocks' places.
  std::unique_ptr<PlainLayout> _layout;
  QList<int> _blockIds;
  int _nextBlockId = 0;
  qint64 _seenGeneration = -1;
  std::unique_ptr<PlainFieldSet> _fields;
  QPointer<PlainField> _focusField;
  PlainSelection _selection = PlainSelection::caret(1);
  bool _spansFields = false;
  PlainActive _active;
  QPointer<PlainField> _pendingField;
  // Typing joins the undo step before it unless it goes into another block,
  // follows a click or comes after a pause.
  QString _typingField;
  // A paste in pieces is under way: the user's keys and clicks wait for it.
  bool _pasting = false;
  std::chrono::milliseconds _typedAt{0};
  bool _stepEnded = true;
  bool _flushScheduled = false;
  bool _selectionScheduled = false;
  bool _showScheduled = false;
  bool _afterScheduled = false;
  bool _findScheduled = false;
  bool _ghostScheduled = false;
  bool _reportScheduled = false;
  std::optional<PlainSelection> _lastReportedSelection;
  bool _lastReportedFocus = false;
  bool _hasReported = false;
  std::optional<qint64> _dragAnchor;
  bool _dragAcross = false;
  QPointer<PlainField> _dragField;
  std::optional<qint64> _hoveredChip;

  PlainFind _find;
  std::optional<PlainGhost> _ghost;
  std::optional<QRectF> _ghostHint;
  std::unique_ptr<PlainImages> _images;

  std::unique_ptr<PlainMenuKeys> _menuKeys;
  QPointer<PlainContextMenu> _menu;

  // The view: one entry per top-level block. The source outlives the views
  // that read through it.
  std::unique_ptr<PlainViewSource> _viewSource;
  std::unique_ptr<PlainBlockViews> _views;
  double _contentHeight = 0;
  QList<std::function<void()>> _frameJobs;
  QTimer* _frameFallback = nullptr;               // a child of the editor
  QVariantAnimation* _scrollAnimation = nullptr;  // a child of the editor
  std::optional<int> _scrollTarget;
  bool _painting = false;
  // A part of the viewport was asked to be painted since the last paint.
  bool _frameRequested = false;
};

}  // namespace quorvel
