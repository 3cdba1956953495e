#pragma once

// One textblock of the block editor: its text, the user's selection and
// input-method composition in it, and the laid-out text it paints. A field is
// not a widget: the editor owns and paints every field and gives it the keys
// and pointer presses meant for it. The field keeps typing as local text and
// reports every change to the editor, which turns the difference into one
// document edit per frame; the document's text comes back through update().
//
// The text document behind a field is made and laid out only when the field
// is first painted or measured on screen; until then its height is an
// estimate from the font's average character width.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextObjectInterface>
#include <QTimer>

#include <memory>
#include <optional>

#include "design/quorvel_type.h"
#include "desktop/widgets/plain_editor/plain_layout.h"
#include "desktop/widgets/plain_editor/plain_spelling.h"

class QKeyEvent;
class QPainter;
class QTextDocument;

namespace quorvel {

class PlainEditor;
class PlainEditorStyles;

struct PlainFieldDecorations {
  struct Highlight {
    QColor color;
    qint64 from = 0;
    qint64 to = 0;
    bool operator==(const Highlight&) const = default;
  };
  struct Cursor {
    QColor colour;
    QString name;
    qint64 offset = 0;
    bool operator==(const Cursor&) const = default;
  };
  QList<Highlight> highlights;
  QList<Cursor> cursors;
  std::optional<qint64> selectedAtom;
  std::optional<QString> ghost;

  [[nodiscard]] bool sameAs(const PlainFieldDecorations& other) const {
    return highlights == other.highlights && cursors == other.cursors && selectedAtom == other.selectedAtom &&
           ghost == other.ghost;
  }
};

// Draws citation chips inside a field's laid-out text.
class PlainChipObject final : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  static constexpr int kType = QTextFormat::UserObject + 7;
  enum Property {
    label = QTextFormat::UserProperty + 1,
    selected,
    highlight,
    chipFont,
    chipColour,
    border,
    fill,
    ring
  };
  QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                  const QTextFormat& format) override;
};

// Qt reports AltGr as Ctrl+Alt: a key with both that carries a character is
// typed text (as Qt's own editors take it), never a Ctrl command.
bool plainAltGrText(const QKeyEvent* event);

class PlainField final : public QObject {
  Q_OBJECT
 public:
  PlainField(PlainEditor* editor, QString id, std::shared_ptr<const PlainTextblock> textblock,
             PlainSpellChecker* checker, bool readOnly);
  ~PlainField() override;

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const PlainTextblock& textblock() const { return *_textblock; }
  [[nodiscard]] const std::shared_ptr<const PlainTextblock>& textblockPtr() const { return _textblock; }
  [[nodiscard]] bool isCode() const { return _textblock->type() == QLatin1String("codeBlock"); }

  // The document's block changed (or only its place): takes the new text
  // over, keeping an open composition; text not yet sent is replaced.
  void update(std::shared_ptr<const PlainTextblock> textblock, bool readOnly);
  void setStyle(const QuorvelTextStyle& style, std::shared_ptr<const PlainEditorStyles> styles);
  void setDecorations(PlainFieldDecorations decorations);
  [[nodiscard]] const PlainFieldDecorations& decorations() const { return _decorations; }

  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] const QString& baseText() const { return _baseText; }
  void setBaseText(const QString& text) { _baseText = text; }
  [[nodiscard]] bool dirty() const { return _text != _baseText; }
  [[nodiscard]] qint64 selectionBase() const { return _base; }
  [[nodiscard]] qint64 selectionExtent() const { return _extent; }
  [[nodiscard]] bool collapsed() const { return _base == _extent; }
  // Sets the selection without a report, clamped; kept while composing at its start.
  void setSelection(qint64 base, qint64 extent);
  // The user's change of text and selection, reported to the editor.
  void setValue(const QString& text, qint64 base, qint64 extent);

  // The input method's text being composed, kept apart from the text.
  [[nodiscard]] bool composing() const { return !_preedit.isEmpty(); }
  [[nodiscard]] const QString& preedit() const { return _preedit; }
  void inputMethod(const QString& commit, const QString& preedit, int preeditCursor, int replaceFrom,
                   int replaceLength);

  // The field's own keys (typing, deleting, moving inside the block): handled?
  bool key(QKeyEvent* event);
  void selectWordAt(qint64 offset);

  // Geometry, in the field's coordinates; the editor places the field at rect().
  [[nodiscard]] bool laidOut() const { return _laidOutWidth > 0; }
  double height(double width, bool layOut);
  [[nodiscard]] QRectF rect() const { return _rect; }
  void setRect(const QRectF& rect) { _rect = rect; }
  std::optional<QRectF> caretRect(qint64 offset);
  qint64 offsetAt(QPointF local);
  bool onEdgeLine(qint64 offset, bool last);
  // The citation run at a local point, if one is there.
  const PlainRun* citationAt(QPointF local);

  void paint(QPainter& painter, bool focused, bool caretShown);

  // Spelling.
  [[nodiscard]] const PlainSpelling& spelling() const { return _spelling; }
  [[nodiscard]] QList<PlainMisspelling> shownMisspellings() const;
  [[nodiscard]] std::optional<PlainMisspelling> misspellingAtSelection() const;
  void acceptSpelling(const PlainMisspelling& misspelling, bool ignore);
  void replaceMisspelling(const PlainMisspelling& misspelling, const QString& replacement);
  [[nodiscard]] bool checksSpelling() const { return !_readOnly && !isCode(); }
  void focusChanged(bool focused);

 private:
  QTextDocument* document();
  void rebuildDocument();
  // Brings the built document to the field's text by editing only what
  // changed, so Qt lays out again only that; false (nothing done) when the
  // edit would not give what a whole rebuild gives.
  bool editDocument();
  void spellingStep();
  void checkSpelling();
  void rulesChanged();
  void report();
  struct Segment {
    qint64 start;
    qint64 end;
    const PlainRun* run;
    bool whole;
  };
  [[nodiscard]] QList<Segment> segments() const;

 public:
  // What the document is made of: each piece of the text with the format it
  // is shown in (a citation as one chip), neighbours of one format joined.
  struct Piece {
    qint64 start;
    qint64 end;
    QTextCharFormat format;
    bool chip;
    bool operator==(const Piece&) const = default;
  };
  [[nodiscard]] QList<Piece> pieces() const;
  // How often the shown document was built whole, not edited where it changed.
  [[nodiscard]] int wholeBuilds() const { return _wholeBuilds; }

 private:
  [[nodiscard]] double lineHeight() const;
  std::optional<QString> rebaseComposition(const QString& newText);

  QPointer<PlainEditor> _editor;
  QString _id;
  std::shared_ptr<const PlainTextblock> _textblock;
  PlainSpellChecker* _checker;
  bool _readOnly;
  QuorvelTextStyle _style;
  // Shared with the editor: a field keeps the set it was laid out with.
  std::shared_ptr<const PlainEditorStyles> _styles;
  PlainFieldDecorations _decorations;

  QString _text;
  QString _baseText;
  qint64 _base = 0;
  qint64 _extent = 0;
  QString _preedit;
  int _preeditCursor = 0;
  bool _typing = false;

  std::unique_ptr<QTextDocument> _document;
  bool _documentStale = true;
  QList<Piece> _built;  // what the document was last built from
  QString _builtText;   // and the text it holds
  // False once something other than the text changed what the document
  // shows (style, decorations, a composition): only a whole rebuild then.
  bool _documentEditable = false;
  int _wholeBuilds = 0;
  double _laidOutWidth = 0;
  bool _everLaidOut = false;
  double _estimate = -1;
  QRectF _rect;

  PlainSpelling _spelling;
  std::optional<QString> _pendingSpelling;
  int _spellingGeneration = 0;
  // The next check covers the whole text (a learned word, a failed check).
  bool _spellingWhole = false;
  QTimer _spellingTimer;
};

}  // namespace quorvel
