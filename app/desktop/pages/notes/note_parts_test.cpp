/*
 * Tests the parts around a note: the list of linked papers, the links row, the tags row, the top
 * bar and its folder menu. The list and folder menu tests work on plain values, while the widget
 * tests share a fixture whose settle call lets replaced widgets really go before the children are
 * searched. Notes are built from small JSON records, and widgets are found by label, object name
 * or type. The width tests run once for each theme and also save a picture of each case.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include "design/kit_test_support.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/notes/note_links_row.h"
#include "desktop/pages/notes/note_tags_row.h"
#include "desktop/pages/notes/note_top_bar.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using nlohmann::json;

// The record is taken by value, so the id can be filled in without touching the caller's JSON. An
// id given by a test would be overwritten.
ProjectNote noteOf(json record) {
  record["id"] = "n1";
  return ProjectNote::fromJson(std::move(record));
}

// The title carries the id, so an expectation shows both that the cache was asked and for which
// paper.
QString cachedTitle(qint64 id) { return QStringLiteral("Paper #") + QString::number(id); }

TEST(NotePaperLinks, EachPaperOnceInTheOrderOfOwnCitedAndLinked) {
  // Paper 7 is cited twice and is also the note's own, and paper 9 is cited once, so both have to
  // be merged with their links below.
  const json quotes = json::array({json{{"file_id", 7}}, json{{"file_id", 7}}, json{{"file_id", 9}}});
  // Five links give only one new paper: 9 and 7 are listed already, "eleven" is not a number, and
  // 12 is a number but belongs to a note. That leaves 7, 9 and 11.
  const json links =
      json::array({json{{"kind", "paper"}, {"id", "9"}, {"title", "Nine"}, {"origin", "manual"}},
                   json{{"kind", "paper"}, {"id", "7"}, {"title", "Seven"}},
                   json{{"kind", "paper"}, {"id", "11"}, {"title", "Eleven"}},
                   json{{"kind", "paper"}, {"id", "eleven"}, {"title", "Not a paper id"}},
                   json{{"kind", "note"}, {"id", "12"}, {"title", "A note"}}});
  // The highlight counter answers -1 for any paper but 7, so asking it about paper 9 would show as
  // -1 instead of the one citation.
  const QList<NotePaperLink> papers =
      notePaperLinks(noteOf({{"file_id", 7}, {"citations", quotes}, {"links", links}}), cachedTitle,
                     [](qint64 id) { return id == 7 ? 2 : -1; });
  ASSERT_EQ(papers.size(), 3);
  // The note's own paper first, titled by its link, counted by the controller.
  EXPECT_EQ(papers[0].id, 7);
  EXPECT_EQ(papers[0].title, "Seven");
  EXPECT_EQ(papers[0].highlights, 2);
  EXPECT_TRUE(papers[0].removable);
  // Only quoted, then linked by hand: removable, keeps its place, title and count.
  EXPECT_EQ(papers[1].id, 9);
  EXPECT_EQ(papers[1].title, "Nine");
  EXPECT_EQ(papers[1].highlights, 1);
  EXPECT_TRUE(papers[1].removable);
  // Only linked in the text.
  EXPECT_EQ(papers[2].id, 11);
  EXPECT_FALSE(papers[2].removable);
  EXPECT_EQ(papers[2].highlights, 0);
}

// With no links at all the title search falls through to the cache, which answers "Paper #4" for
// id 4.
TEST(NotePaperLinks, APaperNoLinkTitlesTakesTheCachedTitle) {
  const QList<NotePaperLink> papers =
      notePaperLinks(noteOf({{"file_id", 4}}), cachedTitle, [](qint64) { return 0; });
  ASSERT_EQ(papers.size(), 1);
  EXPECT_EQ(papers[0].title, "Paper #4");
}

// Collects label texts first and button labels after them, at any depth and whether visible or
// not. Widgets waiting to be deleted are still children, so call settle before this.
QStringList textsOf(QWidget* row) {
  QStringList out;
  for (auto* label : row->findChildren<TextLabel*>()) out << label->text();
  for (auto* button : row->findChildren<DButton*>()) out << button->label();
  return out;
}

// Shared by the widget tests, including the width tests, which derive from it.
class NoteRowsTest : public test::KitTest {
 protected:
  // Rows drop what they showed on the next turn of the event loop.
  static void settle() {
    QCoreApplication::processEvents();
    // Deferred deletions are not reliably delivered by processEvents outside a running event loop,
    // so they are sent explicitly. Without this, findChildren would still return the chips of the
    // previous setLinks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(NoteRowsTest, ChipsSayWhyAPaperIsLinkedAndOfferRemovalOnlyWhereItWorks) {
  QList<qint64> unlinked;
  // The actions left empty are never clicked here; only unlink is recorded.
  NoteLinksRow row({.openPaper = {}, .unlink = [&](qint64 id) { unlinked << id; }, .link = {}, .search = {}});
  // The four chips cover each tooltip: plural count, singular count, no count but removable, and
  // no count and not removable.
  const QList<NotePaperLink> papers{
      {7, "Seven", 2, true}, {8, "Eight", 1, false}, {9, "Nine", 0, true}, {11, "Eleven", 0, false}};
  row.setLinks(papers, true);
  settle();
  QHash<QString, QString> tips;
  // Keyed by label, so the "Link paper" button lands in the map beside the chips.
  for (auto* chip : row.findChildren<DButton*>()) tips[chip->label()] = chip->toolTip();
  EXPECT_EQ(tips["Seven"], plainToolTip("Open paper · 2 highlights quoted"));
  EXPECT_EQ(tips["Eight"], plainToolTip("Open paper · 1 highlight quoted"));
  EXPECT_EQ(tips["Nine"], plainToolTip("Open paper"));
  EXPECT_EQ(tips["Eleven"], plainToolTip("Open paper · linked in the text"));
  EXPECT_TRUE(tips.contains("Link paper"));
  QList<DIconButton*> removes = row.findChildren<DIconButton*>();
  ASSERT_EQ(removes.size(), 2) << "only the removable chips";
  // The remove buttons come in chip order, those of papers 7 and 9, so the second must report 9.
  // This catches a handler that captured the wrong id.
  test::click(removes.at(1));
  EXPECT_EQ(unlinked, (QList<qint64>{9}));

  // Read-only: no removal, no linking, and an empty row says so.
  row.setLinks(papers, false);
  settle();
  EXPECT_TRUE(row.findChildren<DIconButton*>().isEmpty());
  EXPECT_FALSE(textsOf(&row).contains("Link paper"));
  row.setLinks({}, false);
  settle();
  EXPECT_TRUE(textsOf(&row).contains("No linked papers."));
  // The same empty list with editing on must be drawn again, which works because the editable flag
  // is part of the row's key.
  row.setLinks({}, true);
  settle();
  EXPECT_FALSE(textsOf(&row).contains("No linked papers."));
  EXPECT_TRUE(textsOf(&row).contains("Link paper"));
}

TEST_F(NoteRowsTest, ANewTagIsTrimmedLowerCasedAndAddedOnlyWhenNotThereYet) {
  // Each case gives the typed text, the tags already there and the tags expected to be reported. "
  // Methods " becomes "methods", while "UNITS" becomes "units" and is dropped as present.
  const struct {
    const char* typed;
    QStringList present;
    QStringList added;
  } cases[] = {
      {"  Methods ", {"units"}, {"methods"}},
      {"UNITS", {"units"}, {}},
      // A present tag with capitals is not the same tag.
      {"units", {"Units"}, {"units"}},
      {"   ", {"units"}, {}},
  };
  for (const auto& c : cases) {
    QStringList added;
    // Counts the changed callback, which is expected once when the field opens and once when it
    // closes, whether or not a tag was added.
    int changes = 0;
    NoteTagsRow row(
        {.add = [&](const QString& tag) { added << tag; }, .remove = {}, .changed = [&] { ++changes; }});
    row.setTags(c.present, true);
    settle();
    // The button that opens the field has no name to search for, so it is found by its label; none
    // of the present tags is called "Tag".
    DButton* tag = nullptr;
    for (auto* button : row.findChildren<DButton*>())
      if (button->label() == "Tag") tag = button;
    ASSERT_NE(tag, nullptr) << c.typed;
    test::click(tag);
    settle();
    ASSERT_TRUE(row.adding()) << c.typed;
    // Searched for only after the click, since the field exists only while a tag is being added;
    // the last checks expect it gone again.
    auto* field = row.findChild<DTextField*>("notes-tag-input");
    ASSERT_NE(field, nullptr) << c.typed;
    field->lineEdit()->setText(c.typed);
    // The signal is emitted directly, so the test needs neither keyboard focus nor a key event.
    emit field->lineEdit()->returnPressed();
    settle();
    EXPECT_EQ(added, c.added) << c.typed;
    EXPECT_FALSE(row.adding()) << "a submit always closes the field: " << c.typed;
    EXPECT_EQ(row.findChild<DTextField*>("notes-tag-input"), nullptr) << c.typed;
    EXPECT_EQ(changes, 2) << "opened and closed: " << c.typed;
  }
}

TEST_F(NoteRowsTest, AReadOnlyNoteWithoutTagsSaysSoAndOffersNoTagButton) {
  NoteTagsRow row({});
  row.setTags({}, false);
  settle();
  EXPECT_TRUE(textsOf(&row).contains("No tags."));
  EXPECT_FALSE(textsOf(&row).contains("Tag"));
  // One tag is enough to make the empty notice go, even though the row is still read-only.
  row.setTags({"units"}, false);
  settle();
  EXPECT_FALSE(textsOf(&row).contains("No tags."));
}

// The buttons of the bar that would show with it, by their tooltip.
QStringList shownIconButtons(NoteTopBar& bar) {
  QStringList out;
  // The bar itself is never shown in this test, so isVisible would be false for every button;
  // isVisibleTo asks only about the steps up to the bar.
  for (auto* button : bar.findChildren<DIconButton*>())
    if (button->isVisibleTo(&bar)) out << button->accessibleFallbackName();
  return out;
}

TEST_F(NoteRowsTest, AReadOnlyNoteKeepsOnlyTheDraftPickerAndCloseInItsTopBar) {
  NoteTopBar bar({});
  bar.resize(720, 40);
  // Sharing is allowed here while editing is not, so the missing visibility control shows that the
  // share right alone does not bring it back.
  NoteTopBar::Values values{.note = noteOf({{"is_mine", false}, {"author_name", "Alan"}}),
                            .folderLabel = "Methods",
                            .status = {"SHARED BY ALAN", NoteStatusText::Tone::muted},
                            .editable = false,
                            .canShare = true,
                            .folderRows = {}};
  bar.setValues(values);
  EXPECT_EQ(bar.visibilityControl(), nullptr);
  EXPECT_EQ(shownIconButtons(bar), (QStringList{"Insert into draft", "Close note"}));
  EXPECT_TRUE(textsOf(&bar).contains("Note · Methods"));
  EXPECT_EQ(bar.statusText(), "SHARED BY ALAN");

  // Only the editable flag changes on the same bar, so this also checks that setValues can bring
  // back controls it had left out.
  values.editable = true;
  bar.setValues(values);
  EXPECT_EQ(shownIconButtons(bar),
            (QStringList{"Insert into draft", "Pin note", "Delete note", "Close note"}));
  ASSERT_NE(bar.visibilityControl(), nullptr);
  EXPECT_TRUE(qobject_cast<DButton*>(bar.visibilityControl())) << "the labelled form at 720";
  // Both entries stay in the menu whatever the rights are; without the share right the second is
  // disabled, not removed.
  EXPECT_EQ(bar.visibilityMenu()->items().size(), 2);
  EXPECT_TRUE(bar.visibilityMenu()->items()[1].enabled);
  values.canShare = false;
  bar.setValues(values);
  EXPECT_FALSE(bar.visibilityMenu()->items()[1].enabled) << "Shared needs the share right";
}

// At the pane's widths (the window's default leaves it about 600) and in
// both themes, every label of the bar reads whole: the visibility gives its
// word up for its icon, the status its second half, the folder button its
// "Note · ", never a cut label; the whole status stays its tooltip and its
// accessible name.
class NoteTopBarWidths : public NoteRowsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoteTopBarWidths, EveryLabelReadsWholeAtEachWidth) {
  const bool dark = GetParam();
  // Set before any widget of this run is built, so that all of them are measured and drawn in the
  // theme under test.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const NoteStatusText statuses[] = {
      noteStatusText(noteOf({{"is_mine", true}}), "SAVED", QDateTime::currentDateTime(), true, false),
      noteStatusText(noteOf({{"is_mine", true}}), "SAVED", QDateTime::currentDateTime(), false, true),
      noteStatusText(noteOf({{"is_mine", true}}), "UNSAVED", QDateTime::currentDateTime())};
  for (const NoteStatusText& status : statuses) {
    // One width below the pane's usual 600, that width itself, and one with room to spare.
    for (const int width : {480, 600, 900}) {
      SCOPED_TRACE(status.text.toStdString() + " at " + std::to_string(width));
      // A new host for each width keeps one layout from influencing the next; it owns the bar and
      // deletes it at the end of the turn.
      QWidget host;
      auto* bar = new NoteTopBar({}, &host);
      bar->setValues({.note = noteOf({{"is_mine", true}}),
                      .folderLabel = "All papers",
                      .status = status,
                      .editable = true,
                      .canShare = true,
                      .folderRows = {}});
      bar->resize(width, 42);
      host.resize(width, 42);
      // Showing the host and settling makes the layout run, so the widths and positions read below
      // are final.
      host.show();
      settle();
      for (DButton* button : bar->findChildren<DButton*>()) {
        if (!button->isVisibleTo(bar)) continue;
        // A button narrower than its size hint cannot draw its whole label, so this comparison
        // stands for reading the text.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->label().toStdString() << " is cut";
        EXPECT_LE(button->geometry().right(), bar->width()) << button->label().toStdString();
      }
      auto* folder = bar->findChild<DButton*>("note-folder-menu");
      ASSERT_NE(folder, nullptr);
      EXPECT_EQ(folder->accessibleName(), "Note · All papers");
      TextLabel* shown = nullptr;
      // The status is found by its tooltip, because its visible text may be a shorter form at this
      // width while the tooltip stays whole.
      for (TextLabel* label : bar->findChildren<TextLabel*>())
        if (label->isVisibleTo(bar) && label->toolTip() == plainToolTip(status.text)) shown = label;
      ASSERT_NE(shown, nullptr) << "the whole status is the tooltip";
      EXPECT_EQ(shown->accessibleName(), status.text);
      EXPECT_GE(shown->width(), shown->sizeHint().width()) << shown->text().toStdString() << " is cut";
      EXPECT_TRUE(status.text.startsWith(shown->text())) << "a shorter form, never another text";
      // Nothing of the row overlaps the status.
      for (QWidget* other : {static_cast<QWidget*>(folder), bar->visibilityControl()})
        EXPECT_FALSE(other->geometry().intersects(shown->geometry()));
      // Only the widest case demands the full forms; at 480 and 600 the checks above accept any
      // shorter form that is not cut.
      if (width == 900) {
        EXPECT_EQ(shown->text(), status.text) << "room for all of it";
        EXPECT_EQ(folder->label(), "Note · All papers");
        EXPECT_TRUE(qobject_cast<DButton*>(bar->visibilityControl()));
      }
      test::saveScreen(&host, QStringLiteral("note_top_bar_%1_%2_%3")
                                  .arg(width)
                                  .arg(&status - statuses)
                                  .arg(dark ? "dark" : "light"));
    }
  }
  // The theme belongs to the whole application, so light is put back for the tests that run after
  // this one.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// The parameter is whether the theme is dark; the generator makes the test names end in "light" or
// "dark" instead of an index.
INSTANTIATE_TEST_SUITE_P(Themes, NoteTopBarWidths, ::testing::Values(false, true),
                         [](const auto& theme) { return theme.param ? "dark" : "light"; });

TEST(NoteFolderMenu, FoldersAreIndentedByDepthAndTheNotesFolderIsChecked) {
  const auto folder = [](qint64 id, const char* name, int depth) {
    return FolderRow{FolderNode::fromJson(json{{"id", id}, {"name", name}}), depth};
  };
  const QList<FolderRow> rows{folder(1, "Thesis", 0), folder(2, "Methods", 1), folder(3, "Units", 2)};
  // The outer optional tells whether move was called at all, the inner one which folder it was
  // given, with no value meaning no folder.
  std::optional<std::optional<qint64>> moved;
  const auto move = [&](std::optional<qint64> id) { moved = id; };
  QList<DMenuItem> items = NoteTopBar::folderMenuItems(rows, 3, move);
  // Three folders make five items, and folder n of the list, counted from 0, sits at index n + 2.
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0].label, "All papers (no folder)");
  EXPECT_FALSE(items[0].checked);
  // Two spaces for each level: "Methods" at depth 1 gets two and "Units" at depth 2 gets four.
  EXPECT_EQ(items[3].label, "  Methods");
  EXPECT_EQ(items[4].label, "    Units");
  EXPECT_TRUE(items[4].checked);
  EXPECT_FALSE(items[2].checked);
  // Item 2 is "Thesis", so selecting it must pass on id 1, the folder's id and not its index.
  items[2].onSelected();
  EXPECT_EQ(moved, std::optional<std::optional<qint64>>(1));
  items = NoteTopBar::folderMenuItems(rows, std::nullopt, move);
  EXPECT_TRUE(items[0].checked) << "a note at the library root";
  items[0].onSelected();
  // Built in place so that the outer optional is filled and the inner one empty. A bare nullopt
  // would mean that move was never called.
  EXPECT_EQ(moved, std::optional<std::optional<qint64>>(std::in_place, std::nullopt));
}

}  // namespace
}  // namespace quorvel
