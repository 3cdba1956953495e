/*
 * Handles the pointer over citation chips and builds the editor's right-click menu. A tap selects
 * the one position a chip occupies, while hovering compares the chip under the pointer with
 * _hoveredChip, so the peek callback runs on entry rather than on each move. Menu entries run
 * later than they are built, so those that act on the field hold a QPointer to it and the others
 * go through guardCallback. One menu is tracked at a time: opening another schedules the former
 * for deletion.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "desktop/widgets/plain_editor/plain_context_menu.h"
#include "desktop/widgets/plain_editor/plain_fields.h"
#include "desktop/widgets/plain_editor/plain_node_attrs.h"

namespace quorvel {
namespace {

// Blank parts are dropped after trimming, so a trailing comma adds no empty id: "12, 15," gives
// "12" and "15".
QStringList citationList(const QString& text) {
  QStringList out;
  for (const QString& part : text.split(QChar(','))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) out << trimmed;
  }
  return out;
}

}  // namespace

// --- citations --------------------------------------------------------------------------------

void PlainEditor::citationTapped(PlainField* f, const PlainRun& run) {
  // run.offset counts from the start of the field's text, so the block's start turns it into a
  // document position. A chip takes one position: offset 4 in a block starting at 1 is selected as
  // 5 to 6.
  const qint64 at = f->textblock().start() + run.offset;
  setSelection(PlainSelection::text(at, at + 1));
}

// The pointer entering a citation chip offers its papers (the writing page's
// hover card); elsewhere the text cursor shows.
void PlainEditor::hoverCitation(QPointF viewportPoint) {
  const QPointF p = toContent(viewportPoint);
  PlainField* under = _fields->laidOutAt(p);
  const PlainRun* run = under ? under->citationAt(p - under->rect().topLeft()) : nullptr;
  viewport()->setCursor(run ? Qt::PointingHandCursor : Qt::IBeamCursor);
  const std::optional<qint64> chip =
      run ? std::optional(under->textblock().start() + run->offset) : std::nullopt;
  // Moves within the same chip end here. Leaving it stores nullopt first, so entering it again
  // peeks again.
  if (chip == _hoveredChip) return;
  _hoveredChip = chip;
  if (!run || !_options.onCitationPeek) return;
  const Json attrs = run->attrs();
  _options.onCitationPeek(citationList(plainTextAttr(attrs, "paperIds")),
                          citationList(plainTextAttr(attrs, "keys")), viewportPoint + viewport()->pos());
}

// --- context menu ------------------------------------------------------------------------

void PlainEditor::openContextMenu(PlainField* f, QPoint at) {
  if (_menu) _menu->deleteLater();
  QList<PlainMenuEntry> entries;
  const bool canEdit = editable();
  QPointer<PlainField> target(f);
  if (canEdit) {
    if (auto misspelling = f->misspellingAtSelection()) {
      const PlainMisspelling m = *misspelling;
      for (int i = 0; i < std::min<qsizetype>(5, m.suggestions.size()); ++i) {
        const QString suggestion = m.suggestions[i];
        entries << PlainMenuEntry{suggestion, [target, m, suggestion] {
                                    if (target) target->replaceMisspelling(m, suggestion);
                                  }};
      }
      entries << PlainMenuEntry{QStringLiteral("Ignore spelling"), [target, m] {
                                  if (target) target->acceptSpelling(m, true);
                                }};
      entries << PlainMenuEntry{QStringLiteral("Learn spelling"), [target, m] {
                                  if (target) target->acceptSpelling(m, false);
                                }};
    }
  }
  const bool selected = _selection.anchor != _selection.head;
  if (canEdit && selected)
    entries << PlainMenuEntry{QStringLiteral("Cut"), guardCallback(this, [this] { startDetached(cut()); })};
  if (selected)
    entries << PlainMenuEntry{QStringLiteral("Copy"), guardCallback(this, [this] { startDetached(copy()); })};
  if (canEdit)
    entries << PlainMenuEntry{QStringLiteral("Paste"),
                              guardCallback(this, [this] { startDetached(paste()); })};
  entries << PlainMenuEntry{QStringLiteral("Select all"), guardCallback(this, [this] { selectAll(); })};
  auto* menu = new PlainContextMenu(std::move(entries), *_menuKeys, viewport());
  menu->resize(menu->sizeHint());
  QPoint place = at;
  // Keeps the menu 4 pixels inside the right and bottom edges: 200 wide in an 800 wide viewport,
  // it starts at x 596 at most. This needs the size set by the resize above.
  place.setX(std::min(place.x(), viewport()->width() - menu->width() - 4));
  place.setY(std::min(place.y(), viewport()->height() - menu->height() - 4));
  menu->move(place);
  menu->show();
  menu->raise();
  _menu = menu;
}

PlainContextMenu* PlainEditor::contextMenuWidget() const { return _menu; }

PlainMenuKeys& PlainEditor::menuKeys() { return *_menuKeys; }

}  // namespace quorvel
