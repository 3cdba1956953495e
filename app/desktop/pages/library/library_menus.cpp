/*
 * Turns permission flags, paper state and the controller's current values into ordered row lists,
 * with row() and section() as the building blocks. The paper and Edit menus get their effects only
 * from callbacks passed in. The background and View menus also bind rows straight to the
 * LibraryController: ticks and labels are read while the list is built, and the setters run later,
 * when a row is selected. A missing right usually drops a row, while a missing precondition such
 * as an empty list or selection greys it. menuOutline() flattens a finished list into text.
 */
#include "desktop/pages/library/library_menus.h"

#include "data/async/guard_callback.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/library_paper_text.h"
#include "features/library/library_controller.h"

namespace quorvel {

namespace {

// An empty action does not grey the row: `enabled` keeps its DMenuItem default, so a caller that
// wants a muted row has to clear the flag itself.
DMenuItem row(const QString& label, Action action, const QString& trailing = {}) {
  DMenuItem item;
  item.label = label;
  item.onSelected = std::move(action);
  item.trailing = trailing;
  return item;
}

DMenuItem section(const QString& caption) { return DMenuItem::rule(caption); }

}  // namespace

// row() takes its action by value, so passing a copy here leaves `action` intact for the test that
// follows. Moving it in would make every send row look unbound.
DMenuItem sendMenuRow(const QString& label, Action action) {
  DMenuItem item = row(label, action);
  if (!action) {
    item.enabled = false;
    item.trailing = QStringLiteral("Not available yet");
  }
  return item;
}

// `input.paper` alone decides the state-dependent rows (deleted, read, archived, starred, has a
// file), while `input.papers` contributes only its size. The rights flags are taken as given, and
// the callbacks must cope with several papers themselves.
QList<DMenuItem> paperMenuItems(const PaperMenuInput& input, const PaperMenuActions& a) {
  QList<DMenuItem> items;
  // An empty list counts as one paper, so sizes 0 and 1 both give the singular wording, and a size
  // of 3 gives "Mark 3 as read".
  const qsizetype n = std::max<qsizetype>(1, input.papers.size());
  const bool several = n >= 2;
  const QString count = QString::number(n);
  const Paper& p = input.paper;
  // A deleted paper under the pointer ends the menu here with a single row, whatever the other
  // rights say. With two papers and canDelete set, that row is "Restore 2 papers".
  if (paperDeleted(p)) {
    if (input.canDelete) {
      items << row(several ? QStringLiteral("Restore ") + count + QStringLiteral(" papers")
                           : QStringLiteral("Restore"),
                   a.restore);
    } else {
      DMenuItem muted = row(QStringLiteral("Only people who can remove papers can restore them"), {});
      muted.enabled = false;
      items << muted;
    }
    return items;
  }
  if (!several) {
    // The callback is copied into the lambda because the row outlives this call and `a` is only a
    // reference. The check inside matters: the row stays selectable when nothing is bound, and
    // calling an empty std::function throws.
    items << row(QStringLiteral("Open"), [open = a.open] {
      if (open) open(std::nullopt);
    });
    if (p.hasFile()) items << row(QStringLiteral("Read and annotate"), a.read);
    items << row(QStringLiteral("Metadata"), [open = a.open] {
      if (open) open(QStringLiteral("metadata"));
    });
  }
  items << section(QStringLiteral("Reading"));
  // Adapts the one callback that takes a state to the argument-free Action a row needs. Both the
  // callback and the state are held by value, so each row keeps its own pair after this function
  // returns.
  const auto setRead = [fn = a.setRead](QString state) -> Action {
    return [fn, state] {
      if (fn) fn(state);
    };
  };
  // Picked papers may differ in reading state, so both directions are offered. A single paper gets
  // only the opposite of its present state.
  if (several) {
    items << row(QStringLiteral("Mark ") + count + QStringLiteral(" as read"),
                 setRead(QStringLiteral("read")));
    items << row(QStringLiteral("Mark ") + count + QStringLiteral(" as unread"),
                 setRead(QStringLiteral("unread")));
  } else if (paperRead(p)) {
    items << row(QStringLiteral("Mark as unread"), setRead(QStringLiteral("unread")));
  } else {
    items << row(QStringLiteral("Mark as read"), setRead(QStringLiteral("read")));
  }
  items << DMenuItem::rule();
  items << row(several ? QStringLiteral("Copy ") + count + QStringLiteral(" references")
                       : QStringLiteral("Copy reference"),
               a.copyReferences, input.styleShort);
  items << row(QStringLiteral("Cite and export…"), a.cite);
  if (input.canExport) {
    items << sendMenuRow(QStringLiteral("Send to Notion…"), a.sendToNotion);
    items << sendMenuRow(QStringLiteral("Send to Zotero…"), a.sendToZotero);
  }
  items << row(several ? QStringLiteral("Ask about these papers") : QStringLiteral("Ask about this paper"),
               a.ask);
  if (!several) items << row(QStringLiteral("Find similar"), a.findSimilar);
  items << section(QStringLiteral("Organise"));
  if (input.canEdit) {
    items << row(QStringLiteral("Move to folder…"), a.move);
    items << row(QStringLiteral("Add tag…"), a.tag);
  }
  // Starring depends on neither canEdit nor any other right, only on there being one paper, so a
  // reader without rights still gets this row.
  if (!several) {
    items << row(
        p.isStarred() ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"),
        a.star);
  }
  if (input.canEdit) {
    // The row follows the paper under the pointer, also for several papers.
    const bool archived = paperArchived(p);
    // The flag is captured at build time, so the label and the value passed on agree. For an
    // archived paper the row reads "Unarchive" and calls the callback with false, the state to
    // set.
    items << row(archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
                 [fn = a.archive, archived] {
                   if (fn) fn(!archived);
                 });
  }
  // Three states: absent leaves the row out, true offers to stop, false offers to keep.
  // offlineThroughScope is consulted only in the false case, so it has no effect on a paper that
  // is kept itself.
  if (input.keptOffline) {
    QString label = QStringLiteral("Keep offline");
    if (*input.keptOffline)
      label = QStringLiteral("Stop keeping offline");
    else if (input.offlineThroughScope)
      label = QStringLiteral("Keep offline on its own");
    items << row(label, input.toggleKeep);
  }
  if (input.canDelete) {
    items << DMenuItem::rule();
    DMenuItem remove = row(
        several ? QStringLiteral("Delete ") + count + QStringLiteral(" papers…") : QStringLiteral("Delete…"),
        a.remove);
    remove.danger = true;
    items << remove;
  }
  return items;
}

// The caller supplies the add, note, selection and export actions; the sort and display rows act
// on `library` directly through callbacks wrapped by guardCallback.
QList<DMenuItem> listBackgroundMenuItems(bool canAdd, bool canWriteNotes, bool selecting, bool online,
                                         LibraryController& library, const BackgroundMenuActions& a) {
  QList<DMenuItem> items;
  if (canAdd) {
    // Offline the dialog keeps uploads and links for the next sync.
    DMenuItem add = row(QStringLiteral("Add paper…"), a.addPaper);
    // Being online is not enough to enable this row: it also stays grey while no import action is
    // bound. "Add paper…" has neither condition.
    DMenuItem import = row(QStringLiteral("Import BibTeX or RIS…"), a.importFile);
    import.enabled = online && bool(a.importFile);
    items << add << import;
  }
  if (canWriteNotes)
    items << row(QStringLiteral("New note"), a.newNote, shortcutLabel(QStringLiteral("N"), true));
  // Drawn only when a row precedes it, so the menu never starts with a divider.
  if (canAdd || canWriteNotes) items << DMenuItem::rule();
  items << row(selecting ? QStringLiteral("Leave selection mode") : QStringLiteral("Select papers"),
               a.toggleSelection, shortcutLabel(QStringLiteral("S"), true));
  DMenuItem all =
      row(QStringLiteral("Select all in this folder"), a.selectAll, shortcutLabel(QStringLiteral("A")));
  all.enabled = library.total() > 0;
  items << all;
  items << section(QStringLiteral("Sort"));
  LibraryController* const owner = &library;
  const QList<std::pair<LibrarySort, QString>> sorts = {
      {LibrarySort::significance, QStringLiteral("Significance")},
      {LibrarySort::added, QStringLiteral("Date added")},
      {LibrarySort::title, QStringLiteral("Title")},
      {LibrarySort::authors, QStringLiteral("First author")},
      {LibrarySort::year, QStringLiteral("Year")},
      {LibrarySort::citations, QStringLiteral("Citations")}};
  for (const auto& [sort, label] : sorts) {
    // The init-capture gives the lambda its own copy of the sort key; a structured binding cannot
    // be captured by name before C++20.
    DMenuItem item = row(label, guardCallback(owner, [owner, sort = sort] { owner->setSort(sort); }));
    item.checked = library.sort() == sort;
    items << item;
  }
  // Read once and used for both label and action, so the row does what it says even if the
  // direction changes while the menu is open. With "desc" in force it reads "Reverse to low →
  // high" and sets "asc"; any other value counts as ascending.
  const bool descending = library.directionInForce() == u"desc";
  items << row(descending ? QStringLiteral("Reverse to low → high") : QStringLiteral("Reverse to high → low"),
               guardCallback(owner, [owner, descending] {
                 owner->setDirection(descending ? QStringLiteral("asc") : QStringLiteral("desc"));
               }));
  items << section(QStringLiteral("Show"));
  // Unlike the direction row, this toggle reads the setting again when selected and flips the
  // value it finds then. The tick shows the value from build time.
  DMenuItem abstracts =
      row(QStringLiteral("Abstracts in the list"),
          guardCallback(owner, [owner] { owner->setShowAbstracts(!owner->showAbstracts()); }));
  abstracts.checked = library.showAbstracts();
  DMenuItem scores = row(QStringLiteral("Significance scores"),
                         guardCallback(owner, [owner] { owner->setShowScores(!owner->showScores()); }));
  scores.checked = library.showScores();
  items << abstracts << scores << DMenuItem::rule();
  DMenuItem exportRow = row(QStringLiteral("Export bibliography…"), a.exportList);
  exportRow.enabled = library.total() > 0;
  items << exportRow;
  return items;
}

QList<DMenuItem> libraryViewMenuItems(LibraryController& library) {
  LibraryController* const owner = &library;
  DMenuItem abstracts =
      row(QStringLiteral("Abstracts in the list"),
          guardCallback(owner, [owner] { owner->setShowAbstracts(!owner->showAbstracts()); }));
  abstracts.checked = library.showAbstracts();
  DMenuItem scores = row(QStringLiteral("Significance scores"),
                         guardCallback(owner, [owner] { owner->setShowScores(!owner->showScores()); }));
  scores.checked = library.showScores();
  DMenuItem rail = row(QStringLiteral("Tag rail"),
                       guardCallback(owner, [owner] { owner->setShowTagRail(!owner->showTagRail()); }));
  rail.checked = library.showTagRail();
  return {abstracts, scores, rail};
}

// Rights decide which rows exist, and hasPapers and anySelected decide which of them are enabled.
// One divider serves both the edit and the delete rows, so it appears when either right is
// present.
QList<DMenuItem> libraryEditMenuItems(bool canEdit, bool canDelete, bool selecting, bool hasPapers,
                                      bool anySelected, const EditMenuActions& a) {
  QList<DMenuItem> items;
  items << row(selecting ? QStringLiteral("Leave selection mode") : QStringLiteral("Select papers"),
               a.toggleSelection, shortcutLabel(QStringLiteral("S"), true));
  DMenuItem all =
      row(QStringLiteral("Select all in this folder"), a.selectAll, shortcutLabel(QStringLiteral("A")));
  all.enabled = hasPapers;
  items << all;
  if (canEdit || canDelete) items << DMenuItem::rule();
  if (canEdit) {
    DMenuItem tag = row(QStringLiteral("Add tag to selection…"), a.tagSelection);
    tag.enabled = anySelected;
    DMenuItem move = row(QStringLiteral("Move selection to folder…"), a.moveSelection);
    move.enabled = anySelected;
    items << tag << move;
  }
  if (canDelete) {
    DMenuItem remove = row(QStringLiteral("Delete selection"), a.deleteSelection);
    remove.enabled = anySelected;
    remove.danger = true;
    items << remove;
  }
  return items;
}

// Dividers are handled first and contribute only their caption, so their other fields never reach
// the text. Suffixes on ordinary rows have a fixed order: trailing text, tick, then the off mark,
// as in "Send to Notion… [Not available yet] (off)". Changing that order breaks every comparison
// against an outline.
QStringList menuOutline(const QList<DMenuItem>& items) {
  QStringList out;
  for (const DMenuItem& item : items) {
    if (item.divider) {
      out << (item.sectionLabel.isEmpty() ? QStringLiteral("—") : QStringLiteral("# ") + item.sectionLabel);
      continue;
    }
    QString text = item.label;
    if (!item.trailing.isEmpty()) text += QStringLiteral(" [") + item.trailing + u']';
    if (item.checked) text += QStringLiteral(" ✓");
    if (!item.enabled) text += QStringLiteral(" (off)");
    out << text;
  }
  return out;
}

}  // namespace quorvel
