/*
 * Holds the editable text of one block, maps it onto the block's runs, shows it through a
 * QTextDocument and has its spelling checked. _text is what the field shows and _baseText the last
 * text handed down by update(); they differ while typed text has not come back from the document.
 * Keys, input methods and spelling replacements go through setValue, which marks the QTextDocument
 * stale and reports to the editor. The QTextDocument is brought up to date when document() is next
 * called, by one small edit if that gives the same pieces, otherwise by a whole rebuild. Offsets
 * in _text and in the QTextDocument agree, because a chip or a line break takes one character in
 * both.
 */
#include "desktop/widgets/plain_editor/plain_field.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_styles.h"
#include "services/local_error_log.h"

namespace quorvel {
namespace {

// The Unicode object replacement character: it holds a citation's place in _text, and Qt draws an
// inline object for it when its format names an object type.
constexpr QChar kObject(0xFFFC);
// Counted from the latest change, since starting the single-shot timer again puts the check off.
constexpr int kSpellingDelayMs = 350;

qint64 clampTo(qint64 value, qint64 length) { return std::clamp<qint64>(value, 0, length); }

// A plain newline would make Qt start a new text block. The line separator keeps the whole field
// in one block, which caretRect relies on, and swaps one character for one, so offsets do not
// shift.
QString documentText(const QString& text) {
  QString out = text;
  out.replace(QChar('\n'), QChar::LineSeparator);
  return out;
}

}  // namespace

// A label 40 wide in a font 15 high takes 58 by 17.
QSizeF PlainChipObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QFont font = qvariant_cast<QFont>(format.property(chipFont));
  const QFontMetricsF metrics(font);
  const QString text = format.stringProperty(label);
  // 7 of padding and 1 of margin on each side; a line and one pixel above and below.
  return {metrics.horizontalAdvance(text) + 16 + 2, metrics.height() + 2};
}

void PlainChipObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The half pixels centre the one-pixel outline on a pixel row, so it stays crisp and inside the
  // rectangle.
  const QRectF pill = rect.adjusted(1.5, 0.5, -1.5, -0.5);
  // pieces() stores an invalid colour when no highlight covers the chip, and the plain fill is
  // used then.
  const QColor highlightColour = qvariant_cast<QColor>(format.property(highlight));
  painter->setBrush(highlightColour.isValid() ? highlightColour
                                              : qvariant_cast<QColor>(format.property(fill)));
  painter->setPen(QPen(qvariant_cast<QColor>(format.property(border)), 1));
  // A pill 18 high gets a radius of 9 and fully round ends; above a height of 24 the radius stays
  // at 12.
  const double radius = std::min(12.0, pill.height() / 2);
  painter->drawRoundedRect(pill, radius, radius);
  if (format.boolProperty(selected)) {
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(qvariant_cast<QColor>(format.property(ring)), 2));
    painter->drawRoundedRect(pill.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
  }
  painter->setFont(qvariant_cast<QFont>(format.property(chipFont)));
  painter->setPen(qvariant_cast<QColor>(format.property(chipColour)));
  painter->drawText(pill, Qt::AlignCenter, format.stringProperty(label));
  painter->restore();
}

PlainField::PlainField(PlainEditor* editor, QString id, std::shared_ptr<const PlainTextblock> textblock,
                       PlainSpellChecker* checker, bool readOnly)
    : _editor(editor),
      _id(std::move(id)),
      _textblock(std::move(textblock)),
      _checker(checker),
      _readOnly(readOnly),
      _text(_textblock->text()),
      _baseText(_text) {
  _spellingTimer.setSingleShot(true);
  connect(&_spellingTimer, &QTimer::timeout, this, &PlainField::checkSpelling);
  if (_checker != nullptr)
    connect(_checker, &PlainSpellChecker::rulesRevisionChanged, this, &PlainField::rulesChanged);
  // This notes the text as waiting; the timer starts when height() first lays the field out.
  spellingStep();
}

PlainField::~PlainField() = default;

// Takes the block's new node without losing typed text. _baseText decides whether the text changed
// on the document's side: with a base of "ab" and "abc" in the field, an update that still says
// "ab" leaves "abc" alone, while one that says "abx" replaces it.
void PlainField::update(std::shared_ptr<const PlainTextblock> textblock, bool readOnly) {
  // A block that did not change keeps its node object.
  const bool sameNode = textblock->sharedNode() == _textblock->sharedNode();
  const bool typeChanged = !sameNode && textblock->type() != _textblock->type();
  const bool readOnlyChanged = readOnly != _readOnly;
  _readOnly = readOnly;
  const QString& newText = textblock->text();
  _textblock = std::move(textblock);
  if (typeChanged || readOnlyChanged) {
    // Whether the field is checked at all may have changed, so the waiting text is dropped;
    // otherwise spellingStep could return early on finding the same text still waiting.
    _pendingSpelling.reset();
    spellingStep();
  }
  if (newText == _baseText) {
    // Only marks or the place changed; local text not yet sent stays.
    if (!sameNode || typeChanged) {
      // The document's answer to typed text is most often what the field
      // already shows: the document stays when its pieces look the same.
      if (!typeChanged && _document && !_documentStale && !composing() && _text == newText &&
          pieces() == _built)
        return;
      _documentStale = true;
      _estimate = -1;
    }
    return;
  }
  const QString oldBase = _baseText;
  _baseText = newText;
  _documentStale = true;
  _estimate = -1;
  if (_text == newText) return;
  if (composing()) {
    // The composition lies outside the text: when the field held no other
    // unsent change, the composition's place moves with the change.
    if (_text == oldBase) {
      // With the composition at 5 and two characters inserted at 0, it moves to 7. A change at or
      // after its place leaves it there, and one that removes the text around it puts it after the
      // inserted text.
      const PlainDiff diff = plainDiff(oldBase, newText);
      const qint64 at = _extent;
      qint64 moved = at;
      if (diff.start >= at)
        moved = at;
      else if (at <= diff.start + diff.removed)
        moved = diff.start + diff.inserted.size();
      else
        moved = at + diff.inserted.size() - diff.removed;
      _text = newText;
      _base = _extent = clampTo(moved, _text.size());
      return;
    }
    // The field held other unsent changes as well, so the composition has no sure place in the new
    // text and is dropped.
    _preedit.clear();
    _preeditCursor = 0;
  }
  _text = newText;
  _base = clampTo(_base, _text.size());
  _extent = clampTo(_extent, _text.size());
}

void PlainField::setStyle(const QuorvelTextStyle& style, std::shared_ptr<const PlainEditorStyles> styles) {
  if (!(style == _style) || styles != _styles) {
    // The default font and the line height are not part of the pieces, so editDocument could not
    // notice that they changed. Clearing _documentEditable forces a whole rebuild.
    _documentStale = true;
    _documentEditable = false;
    _estimate = -1;
  }
  _style = style;
  _styles = std::move(styles);
}

void PlainField::setDecorations(PlainFieldDecorations decorations) {
  // Remote cursors are left out of the comparison because paint draws them over the finished
  // document; a new caret place needs no rebuild.
  if (decorations.selectedAtom != _decorations.selectedAtom || decorations.ghost != _decorations.ghost ||
      decorations.highlights != _decorations.highlights) {
    _documentStale = true;
    _documentEditable = false;
  }
  _decorations = std::move(decorations);
}

// Sets the selection from outside and, unlike setValue, does not report back to the editor.
void PlainField::setSelection(qint64 base, qint64 extent) {
  base = clampTo(base, _text.size());
  extent = clampTo(extent, _text.size());
  if (base == _base && extent == _extent) return;
  // Reached only when _extent differs from the base. During a composition, a request to collapse a
  // selection onto its own base is ignored.
  if (composing() && base == extent && base == _extent) return;
  _base = base;
  _extent = extent;
}

void PlainField::setValue(const QString& text, qint64 base, qint64 extent) {
  const bool textChanged = text != _text;
  if (!textChanged && base == _base && extent == _extent) return;
  const bool focused = _editor && _editor->fieldHasFocus(this);
  // True only for a text change made with focus, so moving the caret afterwards clears it, and
  // shownMisspellings may then mark the word at the caret.
  _typing = focused && textChanged;
  _text = text;
  _base = clampTo(base, _text.size());
  _extent = clampTo(extent, _text.size());
  if (textChanged) {
    _documentStale = true;
    _estimate = -1;
    spellingStep();
  }
  // Reported last, when text, selection, flags and spelling state agree, because the editor is
  // handed the field itself.
  report();
}

void PlainField::report() {
  if (_editor) _editor->fieldChanged(this);
}

// The preedit never enters _text: it is kept aside and laid into the document's layout by
// rebuildDocument. Committed text replaces the selection, or the range the input method names.
void PlainField::inputMethod(const QString& commit, const QString& preedit, int preeditCursor,
                             int replaceFrom, int replaceLength) {
  const bool wasComposing = composing();
  _preedit = preedit;
  _preeditCursor = preeditCursor;
  _documentStale = true;
  _documentEditable = false;
  if (!commit.isEmpty() || replaceLength > 0) {
    qint64 lo = std::min(_base, _extent);
    qint64 hi = std::max(_base, _extent);
    if (replaceLength > 0) {
      // The range counts from the caret: in "nihao" with the caret at 5, a start of -2 and a
      // length of 2 replace "ao", and committing "X" gives "nihX" with the caret at 4.
      lo = clampTo(_extent + replaceFrom, _text.size());
      hi = clampTo(lo + replaceLength, _text.size());
    }
    QString next = _text;
    next.replace(lo, hi - lo, commit);
    const qint64 caret = lo + commit.size();
    setValue(next, caret, caret);
  } else if (wasComposing != composing()) {
    // The text stayed the same, but a composition began or ended, and the editor is told of that.
    // A preedit that merely changes is not reported.
    report();
  }
}

// --- keys -----------------------------------------------------------------------------

bool plainAltGrText(const QKeyEvent* event) {
  // Windows delivers AltGr as Ctrl and Alt together. When such a key carries a printable character
  // it is typing, not a shortcut; control codes and 127 do not count as text.
  const auto mods = event->modifiers();
  if (!(mods & Qt::ControlModifier) || !(mods & Qt::AltModifier)) return false;
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).unicode() > 31 && text.at(0).unicode() != 127;
}

// Returns whether the key was used; false leaves it to the caller. A cursor on the document finds
// where a move ends, and setValue then takes its anchor and position as the new selection.
bool PlainField::key(QKeyEvent* event) {
  // Fetched first because this rebuilds a stale document, and the offsets below are valid only in
  // one that matches _text.
  QTextDocument* doc = document();
  QTextCursor cursor(doc);
  cursor.setPosition(int(_base));
  cursor.setPosition(int(_extent), QTextCursor::KeepAnchor);
  const auto mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = (mods & Qt::ControlModifier) && !plainAltGrText(event);
  const auto moveMode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  const auto moveTo = [&](QTextCursor::MoveOperation op) {
    cursor.movePosition(op, moveMode);
    setValue(_text, cursor.anchor(), cursor.position());
    return true;
  };
  const auto replace = [&](qint64 lo, qint64 hi, const QString& with) {
    // A read-only field still claims the key, so an edit is swallowed here and goes nowhere else.
    if (_readOnly) return true;
    QString next = _text;
    next.replace(lo, hi - lo, with);
    setValue(next, lo + with.size(), lo + with.size());
    return true;
  };
  switch (event->key()) {
    case Qt::Key_Left:
      // Without Shift a selection collapses to the end on the arrow's side, whether or not Ctrl is
      // held: 3 to 7 gives 3 for Left and 7 for Right.
      if (!shift && !collapsed())
        return moveTo(QTextCursor::NoMove),
               setValue(_text, std::min(_base, _extent), std::min(_base, _extent)), true;
      return moveTo(ctrl ? QTextCursor::WordLeft : QTextCursor::Left);
    case Qt::Key_Right:
      if (!shift && !collapsed())
        return setValue(_text, std::max(_base, _extent), std::max(_base, _extent)), true;
      return moveTo(ctrl ? QTextCursor::NextWord : QTextCursor::Right);
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const auto rect = caretRect(_extent);
      if (!rect) return false;
      // Aims two pixels beyond the caret's line and takes the nearest offset there: for a caret
      // from 40 to 60, Up looks at 38 and Down at 62.
      const double y = event->key() == Qt::Key_Up ? rect->top() - 2 : rect->bottom() + 2;
      const qint64 target = offsetAt({rect->center().x(), y});
      setValue(_text, shift ? _base : target, target);
      return true;
    }
    case Qt::Key_Home:
      return moveTo(ctrl ? QTextCursor::Start : QTextCursor::StartOfLine);
    case Qt::Key_End:
      return moveTo(ctrl ? QTextCursor::End : QTextCursor::EndOfLine);
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      if (!collapsed()) return replace(std::min(_base, _extent), std::max(_base, _extent), {});
      const bool back = event->key() == Qt::Key_Backspace;
      // A copy of the cursor makes the move to find the other end of what goes, so Qt decides how
      // far a character or word reaches.
      QTextCursor probe = cursor;
      probe.clearSelection();
      probe.movePosition(back ? (ctrl ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter)
                              : (ctrl ? QTextCursor::NextWord : QTextCursor::NextCharacter));
      const qint64 other = probe.position();
      // At the very start or end nothing can be removed, yet the key counts as used.
      if (other == _extent) return true;
      return replace(std::min<qint64>(other, _extent), std::max<qint64>(other, _extent), {});
    }
    default:
      break;
  }
  const QString typed = event->text();
  // Enter, Tab and Escape carry control codes and are returned unused, as are Ctrl shortcuts.
  if (ctrl || typed.isEmpty() || typed.at(0).unicode() < 32 || typed.at(0).unicode() == 127) return false;
  return replace(std::min(_base, _extent), std::max(_base, _extent), typed);
}

void PlainField::selectWordAt(qint64 offset) {
  QTextCursor cursor(document());
  cursor.setPosition(int(clampTo(offset, _text.size())));
  cursor.select(QTextCursor::WordUnderCursor);
  setValue(_text, cursor.anchor(), cursor.position());
}

// --- text and layout ------------------------------------------------------------------

QList<PlainField::Segment> PlainField::segments() const {
  // Maps _text onto the node's runs even while the two differ by an unsent edit. Runs "ab" and
  // "cd" with the text "abXcd" give 0 to 2 for the first run, 2 to 3 for the insertion in the
  // first run's style, and 3 to 5 for the second run.
  QList<Segment> out;
  const auto& runs = _textblock->runs();
  if (_text == _textblock->text()) {
    // Segments point into the block's runs, so they must not be kept once _textblock is replaced.
    for (const PlainRun& run : runs) out << Segment{run.offset, run.offset + run.text.size(), &run, true};
    return out;
  }
  const PlainDiff diff = plainDiff(_textblock->text(), _text, _extent);
  const qint64 s = diff.start;
  const qint64 e = s + diff.removed;
  const qint64 shift = diff.inserted.size() - diff.removed;
  const PlainRun* before = nullptr;
  for (const PlainRun& run : runs) {
    const qint64 end = run.offset + run.text.size();
    if (run.offset >= s) break;
    // A run cut by the change is not whole. pieces() draws a citation as a chip only while its
    // segment is whole.
    out << Segment{run.offset, std::min(end, s), &run, end <= s};
    before = &run;
  }
  if (!diff.inserted.isEmpty()) {
    // Inserted text continues the run before it. After a citation or hard break, or at the start,
    // it takes the first run reaching past the change that is no citation; with none, the run is
    // null and the base format applies.
    const PlainRun* style = before;
    if (style == nullptr || style->type() == QLatin1String("citation") || style->isHardBreak()) {
      style = nullptr;
      for (const PlainRun& run : runs) {
        if (run.offset + run.text.size() > e && run.type() != QLatin1String("citation")) {
          style = &run;
          break;
        }
      }
    }
    out << Segment{s, s + diff.inserted.size(), style, false};
  }
  for (const PlainRun& run : runs) {
    const qint64 end = run.offset + run.text.size();
    if (end <= e) continue;
    out << Segment{std::max(run.offset, e) + shift, end + shift, &run, run.offset >= e};
  }
  return out;
}

namespace {

// The pieces `built` becomes once `diff` is applied to its text, the inserted
// text taking `format`; none when the change cuts into a chip.
std::optional<QList<PlainField::Piece>> piecesAfter(const QList<PlainField::Piece>& built,
                                                    const PlainDiff& diff, const QTextCharFormat& format) {
  const qint64 s = diff.start;
  const qint64 e = s + diff.removed;
  const qint64 shift = diff.inserted.size() - diff.removed;
  QList<PlainField::Piece> out;
  // Joins neighbours of equal format the way pieces() does. Without that, editDocument would see a
  // difference where the text looks the same, and rebuild.
  const auto add = [&out](PlainField::Piece piece) {
    if (piece.start >= piece.end) return;
    if (!piece.chip && !out.isEmpty() && !out.last().chip && out.last().end == piece.start &&
        out.last().format == piece.format)
      out.last().end = piece.end;
    else
      out << std::move(piece);
  };
  bool insertedPlaced = diff.inserted.isEmpty();
  for (const PlainField::Piece& piece : built) {
    // Only a removal that overlaps the chip counts; typing right beside it does not cut it.
    if (piece.chip && diff.removed > 0 && piece.start < e && piece.end > s) return std::nullopt;
    if (piece.start < s) add({piece.start, std::min(piece.end, s), piece.format, piece.chip});
    // Inserting two characters at 3 into a piece from 0 to 5 gives 0 to 3, 3 to 5 and 5 to 7,
    // which add() joins into 0 to 7 when the formats are equal.
    if (!insertedPlaced && piece.end >= s) {
      add({s, s + diff.inserted.size(), format, false});
      insertedPlaced = true;
    }
    if (piece.end > e) add({std::max(piece.start, e) + shift, piece.end + shift, piece.format, piece.chip});
  }
  // Reached with text to place when there were no pieces at all, as in an empty field, or when
  // none extends to the change.
  if (!insertedPlaced) add({s, s + diff.inserted.size(), format, false});
  return out;
}

}  // namespace

// Tries to turn the built document into the wanted one with a single edit. It returns false,
// having touched nothing, whenever the result might differ from a whole rebuild.
bool PlainField::editDocument() {
  // Equal texts are turned away too: something other than the text made the document stale then,
  // and a text edit cannot mend that.
  if (!_document || !_documentEditable || composing() || _builtText == _text) return false;
  const PlainDiff diff = plainDiff(_builtText, _text, _extent);
  // A new object character needs a chip's format, which only the whole rebuild sets.
  if (diff.inserted.contains(kObject)) return false;
  QList<Piece> next = pieces();
  QTextCharFormat format;
  if (!diff.inserted.isEmpty()) {
    const auto at = std::find_if(next.cbegin(), next.cend(), [&diff](const Piece& p) {
      return p.start <= diff.start && diff.start < p.end;
    });
    if (at == next.cend() || at->chip) return false;
    format = at->format;
  }
  // The edit's outcome is worked out on paper and compared with the pieces wanted. If a format
  // elsewhere changed as well, they differ and the rebuild takes over.
  const auto predicted = piecesAfter(_built, diff, format);
  if (!predicted || *predicted != next) return false;
  // One edit, as Qt's own editor makes for a key: the document lays out again
  // only the lines from the change on, in its own way.
  QTextCursor cursor(_document.get());
  cursor.beginEditBlock();
  cursor.setPosition(int(diff.start));
  cursor.setPosition(int(diff.start + diff.removed), QTextCursor::KeepAnchor);
  if (diff.inserted.isEmpty())
    cursor.removeSelectedText();
  else
    cursor.insertText(documentText(diff.inserted), format);
  cursor.endEditBlock();
  _built = std::move(next);
  _builtText = _text;
  _documentStale = false;
  return true;
}

void PlainField::rebuildDocument() {
  if (editDocument()) return;
  ++_wholeBuilds;
  if (!_document) {
    _document = std::make_unique<QTextDocument>();
    _document->setDocumentMargin(0);
    _document->setUndoRedoEnabled(false);
    // One handler serves the documents of all fields and is never deleted, so it outlives each of
    // them.
    static PlainChipObject* chips = new PlainChipObject();
    _document->documentLayout()->registerHandler(PlainChipObject::kType, chips);
  }
  QTextDocument& doc = *_document;
  // The width it was laid out at stays: the document is laid out once, at
  // the end of the edit block, and not again for a width it already has.
  const double width = _laidOutWidth;
  doc.clear();
  doc.setDefaultFont(_style.font());
  QTextCursor cursor(&doc);
  // One edit: the document lays out once at its end, not after each piece.
  cursor.beginEditBlock();
  QTextBlockFormat block;
  // A fixed height keeps lines equal whatever marks or chips they hold; the ghost and the height
  // estimate count in the same lineHeight().
  block.setLineHeight(_style.lineHeight(), QTextBlockFormat::FixedHeight);
  cursor.setBlockFormat(block);
  cursor.setBlockCharFormat(plainCharFormat(_style));
  _built = pieces();
  for (const Piece& piece : std::as_const(_built)) {
    cursor.insertText(
        piece.chip ? QString(kObject) : documentText(_text.mid(piece.start, piece.end - piece.start)),
        piece.format);
  }
  // Qt drops a laid-out line's glyphs once it is laid out and shapes the text
  // again each time it is drawn; a field keeps them, as it is drawn on every
  // frame while it is on screen and laid out again only when it changes.
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) b.layout()->setCacheEnabled(true);
  if (width > 0 && doc.textWidth() != width) doc.setTextWidth(width);
  cursor.endEditBlock();
  if (composing()) {
    QTextBlock first = doc.firstBlock();
    // The preedit belongs to the layout, not to the document's text, so the document must be
    // marked dirty for its lines to be laid out again with it.
    first.layout()->setPreeditArea(int(std::min<qint64>(_extent, _text.size())), _preedit);
    doc.markContentsDirty(0, doc.characterCount());
  }
  _documentStale = false;
  _laidOutWidth = width;
  _builtText = _text;
  // A document showing a preedit cannot be edited in place; the next change rebuilds it without
  // the old composition.
  _documentEditable = !composing();
}

// Turns the segments into what the document is built from: formatted stretches of text and
// one-character chips. The result is also compared with _built to tell whether the document may
// stay.
QList<PlainField::Piece> PlainField::pieces() const {
  QList<Piece> out;
  const QTextCharFormat base = plainCharFormat(_style);
  const PlainEditorStyles* styles = _styles.get();
  for (const Segment& segment : segments()) {
    const qint64 end = std::min<qint64>(segment.end, _text.size());
    if (segment.start >= end) continue;
    const PlainRun* run = segment.run;
    if (run != nullptr && run->type() == QLatin1String("citation") && segment.whole && styles != nullptr) {
      QTextCharFormat chip;
      chip.setObjectType(PlainChipObject::kType);
      chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
      chip.setProperty(PlainChipObject::label, run->label());
      chip.setProperty(PlainChipObject::selected, _decorations.selectedAtom == segment.start);
      QColor highlightColour;
      for (const auto& h : _decorations.highlights) {
        // A highlight must cover the whole chip to colour it, and the last one that does wins.
        if (h.from <= segment.start && h.to >= segment.end) highlightColour = h.color;
      }
      chip.setProperty(PlainChipObject::highlight, highlightColour);
      chip.setProperty(PlainChipObject::chipFont, styles->chip().font());
      chip.setProperty(PlainChipObject::chipColour, styles->chip().colour);
      chip.setProperty(PlainChipObject::border, styles->tokens().borderStrong);
      chip.setProperty(PlainChipObject::fill, styles->tokens().fill);
      chip.setProperty(PlainChipObject::ring, withAlpha(styles->tokens().accent, 0.3));
      out << Piece{segment.start, segment.start + 1, std::move(chip), true};
      continue;
    }
    QTextCharFormat format = base;
    if (run != nullptr && run->type() == QLatin1String("text") && styles != nullptr) {
      for (const Json& mark : run->marks) {
        const QString type = mark.is_object() && mark.contains("type") && mark["type"].is_string()
                                 ? QString::fromStdString(mark["type"].get<std::string>())
                                 : QString();
        // Marks are merged in their order, so where two set the same property the later one holds.
        format.merge(styles->mark(type, _style));
      }
    }
    if (!out.isEmpty() && !out.last().chip && out.last().end == segment.start && out.last().format == format)
      out.last().end = end;
    else
      out << Piece{segment.start, end, std::move(format), false};
  }
  return out;
}

// Several changes before the next call cost one rebuild. The field owns the document, and the
// pointer stays the same across rebuilds.
QTextDocument* PlainField::document() {
  if (!_document || _documentStale) rebuildDocument();
  return _document.get();
}

double PlainField::lineHeight() const { return _style.lineHeight(); }

// Gives the real height once the field is laid out or when layOut asks for it, otherwise an
// estimate that spares building the document.
double PlainField::height(double width, bool layOut) {
  double extra = 0;
  if (layOut || laidOut()) {
    QTextDocument* doc = document();
    if (_laidOutWidth != width) {
      // Read before _everLaidOut is set below, as it tells the first layout from later ones.
      const bool first = !_everLaidOut;
      doc->setTextWidth(width);
      _laidOutWidth = width;
      _everLaidOut = true;
      // On screen for the first time: the check it was waiting for starts.
      if (first && _pendingSpelling && checksSpelling() && !_spellingTimer.isActive())
        _spellingTimer.start(kSpellingDelayMs);
    }
    double h = doc->documentLayout()->documentSize().height();
    if (_decorations.ghost && width > 0) {
      // A ghost that wraps grows the field by the lines it adds; objects
      // measure as "MMMM".
      QString text = _text;
      text.replace(kObject, QStringLiteral("MMMM"));
      const QFont font = _style.font();
      const QFontMetricsF metrics(font);
      const auto measure = [&](const QString& t) {
        QTextLayout layout(documentText(t), font);
        layout.beginLayout();
        double y = 0;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          line.setLineWidth(width);
          ++lines;
        }
        layout.endLayout();
        y = std::max(1, lines) * lineHeight();
        return y;
      };
      // Text and ghost are measured together and the text's own height taken off: if the text
      // needs two lines and both need three at a line height of 24, the field grows by 24.
      extra = std::max(0.0, measure(text + *_decorations.ghost) - measure(text));
    }
    // An empty field still takes one line.
    return std::max(h, lineHeight()) + extra;
  }
  if (_estimate < 0 || _laidOutWidth != -width) {
    const QFontMetricsF metrics(_style.font());
    // 200 characters averaging 8 wide make 1600; in a width of 600 that is three lines, or 72 at a
    // line height of 24. Without a width, one line is assumed.
    const double textWidth = metrics.averageCharWidth() * double(_text.size());
    const double lines = width > 0 ? std::max(1.0, std::ceil(textWidth / width)) : 1;
    _estimate = lines * lineHeight();
  }
  return _estimate;
}

// The caret's place within the field, for an offset in _text; none until the field is laid out.
std::optional<QRectF> PlainField::caretRect(qint64 offset) {
  if (!laidOut()) return std::nullopt;
  QTextDocument* doc = document();
  if (_laidOutWidth <= 0) doc->setTextWidth(_laidOutWidth = std::max(1.0, _rect.width()));
  QTextBlock block = doc->firstBlock();
  QTextLayout* layout = block.layout();
  int pos = int(clampTo(offset, _text.size()));
  // Layout positions count the preedit, offsets in _text do not. With a composition of three
  // characters at 4 and its cursor at 2, offset 4 becomes 6 and offset 6 becomes 9.
  if (composing() && pos >= _extent) pos += int(pos == _extent ? _preeditCursor : _preedit.size());
  QTextLine line = layout->lineForTextPosition(pos);
  if (!line.isValid()) line = layout->lineCount() > 0 ? layout->lineAt(layout->lineCount() - 1) : QTextLine();
  if (!line.isValid()) return QRectF(0, 0, 1.5, lineHeight());
  const double x = line.cursorToX(pos);
  return QRectF(x, line.y() + layout->position().y(), 1.5, line.height());
}

qint64 PlainField::offsetAt(QPointF local) {
  if (!laidOut()) return 0;
  QTextDocument* doc = document();
  if (_laidOutWidth <= 0) doc->setTextWidth(_laidOutWidth = std::max(1.0, _rect.width()));
  // The fuzzy hit takes the nearest position for a point outside the text, which lets the Up and
  // Down keys aim past a line.
  const int hit = doc->documentLayout()->hitTest(local, Qt::FuzzyHit);
  return clampTo(hit < 0 ? 0 : hit, _text.size());
}

bool PlainField::onEdgeLine(qint64 offset, bool last) {
  const auto at = caretRect(offset);
  const auto edge = caretRect(last ? _text.size() : 0);
  // Without a layout there are no other lines to move to, so the offset counts as being on the
  // edge line.
  if (!at || !edge) return true;
  // Centres are compared with half a line of slack: at a line height of 24, a caret one line away
  // differs by 24 and fails the limit of 12.
  return std::abs(at->center().y() - edge->center().y()) < at->height() / 2;
}

const PlainRun* PlainField::citationAt(QPointF local) {
  if (!laidOut()) return nullptr;
  const int hit = document()->documentLayout()->hitTest(local, Qt::ExactHit);
  if (hit < 0) return nullptr;
  // The hit may name the position before or after the chip, so both are tried, and the point is
  // then checked against the chip's two edges.
  for (qint64 candidate : {qint64(hit), qint64(hit) - 1}) {
    if (candidate < 0 || candidate >= _text.size() || _text.at(candidate) != kObject) continue;
    for (const Segment& segment : segments()) {
      if (segment.start == candidate && segment.whole && segment.run != nullptr &&
          segment.run->type() == QLatin1String("citation")) {
        const auto x = caretRect(candidate);
        const auto x2 = caretRect(candidate + 1);
        // In right-to-left text the later position lies further left, hence the smaller and larger
        // of the two.
        if (x && x2 && local.x() >= std::min(x->left(), x2->left()) &&
            local.x() <= std::max(x->left(), x2->left()))
          return segment.run;
      }
    }
  }
  return nullptr;
}

// Highlights, spelling waves and the selection are handed to the layout and drawn with the text;
// the caret, the ghost and the remote cursors then go on top.
void PlainField::paint(QPainter& painter, bool focused, bool caretShown) {
  QTextDocument* doc = document();
  if (_laidOutWidth != _rect.width()) {
    doc->setTextWidth(_rect.width());
    _laidOutWidth = _rect.width();
  }
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, _style.colour);
  const auto range = [&](qint64 from, qint64 to, const QTextCharFormat& format) {
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(doc);
    selection.cursor.setPosition(int(clampTo(from, _text.size())));
    selection.cursor.setPosition(int(clampTo(to, _text.size())), QTextCursor::KeepAnchor);
    selection.format = format;
    context.selections << selection;
  };
  for (const auto& h : _decorations.highlights) {
    QTextCharFormat format;
    format.setBackground(h.color);
    range(h.from, h.to, format);
  }
  // Misspelling offsets count _text, while the document also shows the preedit during a
  // composition; the waves are left out until it ends.
  if (!composing() && _styles != nullptr) {
    for (const PlainMisspelling& m : shownMisspellings()) {
      QTextCharFormat format;
      format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      format.setUnderlineColor(_styles->tokens().danger);
      range(m.from, m.to, format);
    }
  }
  if (focused && !collapsed() && _styles != nullptr) {
    QTextCharFormat format;
    format.setBackground(_styles->selection());
    range(std::min(_base, _extent), std::max(_base, _extent), format);
  }
  doc->documentLayout()->draw(&painter, context);
  if (focused && caretShown && _styles != nullptr) {
    if (auto caret = caretRect(_extent)) {
      // Centred on the caret's position: at 10 it covers 9.25 to 10.75.
      painter.fillRect(QRectF(caret->left() - 0.75, caret->top(), 1.5, caret->height()),
                       _styles->tokens().accent);
    }
  }
  if (_styles == nullptr) return;
  // The ghost follows an invisible copy of the block's text.
  if (_decorations.ghost && !_decorations.ghost->isEmpty()) {
    QString invisible = _text;
    invisible.replace(kObject, QChar(' '));
    QTextLayout layout(documentText(invisible + *_decorations.ghost), _style.font());
    QTextCharFormat hidden;
    hidden.setForeground(Qt::transparent);
    QTextCharFormat ghost;
    ghost.setForeground(_styles->tokens().inkTertiary);
    ghost.setFontItalic(true);
    layout.setFormats(
        {QTextLayout::FormatRange{0, int(invisible.size()), hidden},
         QTextLayout::FormatRange{int(invisible.size()), int(_decorations.ghost->size()), ghost}});
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(_rect.width());
      line.setPosition({0, y + (lineHeight() - line.height()) / 2});
      y += lineHeight();
    }
    layout.endLayout();
    painter.setPen(_styles->tokens().inkTertiary);
    layout.draw(&painter, {0, 0});
  }
  const QuorvelTextStyle labelStyle =
      _styles->type().mono(11, TextArgs{.colour = _styles->tokens().onAccent, .height = 1.4, .weight = 600});
  for (const auto& remote : _decorations.cursors) {
    const auto caret = caretRect(remote.offset);
    if (!caret) continue;
    const double x = caret->left();
    const double t = caret->top();
    painter.fillRect(QRectF(x - 1, t, 2, caret->height()), remote.colour);
    const QFont font = labelStyle.font();
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(remote.name);
    const double h = metrics.height();
    QPainterPath tag;
    const QRectF box(x - 2, t - h - 2, w + 10, h + 2);
    tag.addRoundedRect(box, 6, 6);
    // Squares the rounded bottom left corner, where the name tag meets the caret line.
    tag.addRect(QRectF(box.left(), box.bottom() - 6, 6, 6));
    // The square overlaps the rounded box; winding fill counts the overlap as inside, where the
    // odd-even rule would leave a hole.
    tag.setFillRule(Qt::WindingFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(tag.simplified(), remote.colour);
    painter.restore();
    painter.setFont(font);
    painter.setPen(labelStyle.colour);
    painter.drawText(QPointF(x - 2 + 5, t - h - 2 + 1 + metrics.ascent()), remote.name);
  }
}

// --- spelling -------------------------------------------------------------------------

QList<PlainMisspelling> PlainField::shownMisspellings() const {
  if (_spelling.misspellings().isEmpty() || !checksSpelling()) return {};
  std::optional<qint64> caret;
  if (_base == _extent) caret = _extent;
  QList<PlainMisspelling> out;
  const QList<Segment> pieces = segments();
  for (const PlainMisspelling& m : _spelling.over(_text, caret)) {
    // A word that ends at the caret while typing may be unfinished, so its wave waits until the
    // caret moves or the focus leaves.
    if (_typing && caret && m.to == *caret) continue;
    bool blocked = false;
    for (const Segment& segment : pieces) {
      if (segment.end <= m.from || segment.start >= m.to || segment.run == nullptr) continue;
      // Citations and text marked as code are not judged: a misspelling that touches either is
      // left out.
      if (segment.run->type() == QLatin1String("citation") || segment.run->hasMark(QStringLiteral("code")))
        blocked = true;
    }
    if (!blocked) out << m;
  }
  return out;
}

std::optional<PlainMisspelling> PlainField::misspellingAtSelection() const {
  const qint64 lo = std::min(_base, _extent);
  const qint64 hi = std::max(_base, _extent);
  for (const PlainMisspelling& m : shownMisspellings()) {
    // The whole selection must lie within the word, its ends included: for a word from 4 to 9, a
    // caret at 9 still finds it.
    if (m.from <= lo && m.to >= hi) return m;
  }
  return std::nullopt;
}

void PlainField::acceptSpelling(const PlainMisspelling& misspelling, bool ignore) {
  // The misspelling may come from an earlier, longer text; one that reaches past the present end
  // is ignored.
  if (misspelling.to > _text.size() || _checker == nullptr) return;
  const QString word = _text.mid(misspelling.from, misspelling.to - misspelling.from);
  startDetached(ignore ? _checker->ignore(word) : _checker->learn(word));
}

void PlainField::replaceMisspelling(const PlainMisspelling& misspelling, const QString& replacement) {
  if (_readOnly || misspelling.to > _text.size()) return;
  QString next = _text;
  next.replace(misspelling.from, misspelling.to - misspelling.from, replacement);
  const qint64 caret = misspelling.from + replacement.size();
  setValue(next, caret, caret);
}

void PlainField::focusChanged(bool focused) {
  if (!focused && _typing) {
    // The word last typed can show its wave once the field is left.
    _typing = false;
  }
}

void PlainField::spellingStep() {
  if (!checksSpelling() || _checker == nullptr) {
    _spellingTimer.stop();
    _pendingSpelling.reset();
    // An answer still on its way carries the older number and is thrown away when it arrives.
    ++_spellingGeneration;
    _spelling = PlainSpelling();
    _spellingWhole = true;
    return;
  }
  // The same text is already waiting, so the timer is not restarted and the check is not put off.
  if (_pendingSpelling && *_pendingSpelling == _text) return;
  if (!_pendingSpelling && _text == _spelling.text()) return;
  _pendingSpelling = _text;
  // A field that has never been on screen waits: checking a long document's
  // every block at once would hold the event loop (the checker runs on it).
  if (_everLaidOut) _spellingTimer.start(kSpellingDelayMs);
}

void PlainField::rulesChanged() {
  if (!checksSpelling()) return;
  // Set directly, not through spellingStep, which would return early because the text itself did
  // not change.
  _pendingSpelling = _text;
  _spellingWhole = true;  // a learned word may be anywhere in the text
  // No delay here, as there is no typing to wait out.
  if (_everLaidOut) _spellingTimer.start(0);
}

void PlainField::checkSpelling() {
  if (composing()) {
    // The text is unsettled during a composition, so the check comes back after another delay.
    _spellingTimer.start(kSpellingDelayMs);
    return;
  }
  if (_checker == nullptr) return;
  const int generation = ++_spellingGeneration;
  const QString text = _text;
  // After a whole check only the words an edit touched go to the checker:
  // a long paragraph checked whole after every pause in typing held the
  // event loop for as long as the checker took over all of it.
  PlainSpellingRange region = _spellingWhole ? PlainSpellingRange{0, text.size(), {}}
                                             : plainSpellingRange(_spelling, text, std::nullopt);
  // Cleared before the answer is known; a failed check sets it again below.
  _spellingWhole = false;
  QPointer<PlainField> self(this);
  // What the coroutine needs comes in as parameters, which are copied into its frame. Captures
  // would live in the lambda, which is gone once this method returns while the check is still
  // waiting.
  auto run = [](QPointer<PlainField> owner, PlainSpellChecker* checker, QString checked,
                PlainSpellingRange range, int ticket) -> QCoro::Task<> {
    auto answer = co_await checker->check(checked.mid(range.from, range.to - range.from));
    // The field may have been destroyed, a later check begun or checking turned off during the
    // wait; the answer is dropped in each case.
    if (!owner || owner->_spellingGeneration != ticket || !owner->checksSpelling()) co_return;
    // Text typed during the wait is still waiting for its own check and must stay pending.
    if (owner->_pendingSpelling && *owner->_pendingSpelling == checked) owner->_pendingSpelling.reset();
    if (!answer) {
      owner->_spellingWhole = true;  // what was left unchecked waits for the next check
      co_return;
    }
    QList<PlainMisspelling> found = std::move(range.kept);
    // The checker saw only a part of the text, so its positions count from the part's start: with
    // a start of 20, a word at 3 to 7 lies at 23 to 27.
    for (const PlainMisspelling& m : std::as_const(*answer))
      found << PlainMisspelling{m.from + range.from, m.suggestions, m.to + range.from};
    std::sort(found.begin(), found.end(),
              [](const PlainMisspelling& a, const PlainMisspelling& b) { return a.from < b.from; });
    // Stored with the text that was checked, not the present one, so that shownMisspellings can
    // carry the results over to text edited since.
    owner->_spelling = PlainSpelling(checked, std::move(found));
    if (owner->_editor) owner->_editor->fieldRepaint(owner);
  };
  startDetached(run(self, _checker, text, std::move(region), generation));
}

}  // namespace quorvel

#include "moc_plain_field.cpp"
