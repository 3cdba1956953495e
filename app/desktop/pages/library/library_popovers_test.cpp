/*
 * Checks the library's popovers, tag picker, selection bar and select at two levels. The functions
 * that work out texts, suggestions and date filters run as tables, where a struct carries the
 * inputs beside the expected results. The widgets are built for real and driven through keys,
 * accessible actions or direct calls. fullBar() and everyHandler() supply a bar with each right
 * and handler set, which the layout and tag popover tests share.
 */
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/pages/library/library_filters_popover.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/pages/library/library_sort_popover.h"
#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/pages/library/selection_bar.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One draft and its typed bounds; error holds the exact message expected, or none when the draft
// must be accepted.
struct DateCase {
  const char* name;
  QString field, range, from, to;
  std::optional<QString> error;
};

class DateDraftApply : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateDraftApply, RefusesWhatCannotBeKept) {
  LibraryDateFilter draft;
  draft.field = GetParam().field;
  draft.range = GetParam().range;
  // The result is a variant: a message when the draft is refused, the filter when it is kept.
  const auto result = applyDateDraft(draft, GetParam().from, GetParam().to);
  if (GetParam().error) {
    // This has to be an ASSERT, since std::get on the wrong alternative would throw instead of
    // reporting a plain failure.
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result), *GetParam().error);
  } else {
    ASSERT_TRUE(std::holds_alternative<LibraryDateFilter>(result));
  }
}

// The field decides how exact a date must be: "2020" is accepted for published but refused for
// added, and month 13 is refused for both with different messages. A lone space counts as no
// entry. Equal bounds pass, so 2020 to 2020 is a valid range while 2021 to 2020 is not. Outside
// the custom range the typed texts are not judged at all, so "junk" does no harm there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateDraftApply,
    ::testing::Values(
        DateCase{"BothEmpty", "added", "custom", " ", "", QString("Enter a start or end.")},
        DateCase{"Month13Published", "published", "custom", "2020-13", "",
                 QString("Use YYYY, YYYY-MM, or YYYY-MM-DD.")},
        DateCase{"Month13Added", "added", "custom", "2020-13-01", "", QString("Use a complete date.")},
        DateCase{"BareYearAdded", "added", "custom", "2020", "", QString("Use a complete date.")},
        DateCase{"BareYearPublished", "published", "custom", "2020", "", std::nullopt},
        DateCase{"Backwards", "published", "custom", "2021", "2020",
                 QString("The start must be before the end.")},
        DateCase{"SameYear", "published", "custom", "2020", "2020", std::nullopt},
        DateCase{"TypedTextsIgnoredOutsideCustom", "added", "last_month", "junk", "", std::nullopt}),
    test::CaseName());

TEST(LibraryPopoversTest, TheCurrentAreaIsAddedAfterTheFirstTwelve) {
  QList<TopicCount> topics;
  // The counts rise with the number, so ranking by count would put T15 among the first twelve and
  // leave T3 out. The sizes expected below therefore hold only if the chips follow the order
  // given.
  for (int i = 1; i <= 20; ++i) topics.append({QStringLiteral("T%1").arg(i), i});
  EXPECT_EQ(topicChips(topics, {}).size(), 12);
  const QList<TopicCount> chips = topicChips(topics, "T15");
  ASSERT_EQ(chips.size(), 13);
  EXPECT_EQ(chips.last().name, "T15");
  // T3 is already among the first twelve, so it must not be added a second time.
  EXPECT_EQ(topicChips(topics, "T3").size(), 12);
}

TEST(LibraryPopoversTest, SortTexts) {
  EXPECT_EQ(sortButtonTooltip(LibrarySort::relevance, "desc"), "Sort: Relevance · descending");
  EXPECT_EQ(sortHeaderKey(LibrarySort::year, "asc"), "Year ↑");
  // A tiebreaker equal to the main sort can settle nothing, so it reads the same as having none.
  EXPECT_EQ(sortHeaderThen(LibrarySort::title, LibrarySort::title), "no tiebreaker");
  EXPECT_EQ(sortHeaderThen(LibrarySort::year, LibrarySort::authors), "then first author");
  EXPECT_EQ(sortHeaderThen(LibrarySort::year, std::nullopt), "no tiebreaker");
}

// What the picker should offer for one typed text: create is the name on the create row, or none
// when that row must be absent.
struct TagViewCase {
  const char* name;
  QStringList applied;
  QString typed;
  QStringList suggestions;
  bool alreadyApplied;
  std::optional<QString> create;
};

class TagPickerTable : public ::testing::TestWithParam<TagViewCase> {};

const QList<TagCount> kTags = {{1, "ml", {}, 3, 1}, {2, "Reading", "green", 1, 1}, {3, "methods", {}, 2, 1}};

TEST_P(TagPickerTable, SuggestionsNoteAndCreateRow) {
  const TagPickerView view = tagPickerView(kTags, GetParam().applied, GetParam().typed);
  EXPECT_EQ(view.suggestions, GetParam().suggestions);
  EXPECT_EQ(view.alreadyApplied, GetParam().alreadyApplied);
  EXPECT_EQ(view.create, GetParam().create);
}

// Matching ignores case and outer spaces, so " ML " finds "ml" and offers no create row. Typing an
// applied tag gives only the note: neither a suggestion nor a create row. A new name loses its
// outer spaces but keeps the inner ones, so " deep  nets " becomes "deep  nets" with both spaces
// between the words.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagPickerTable,
    ::testing::Values(TagViewCase{"EmptyShowsAll", {}, "", {"ml", "Reading", "methods"}, false, std::nullopt},
                      TagViewCase{
                          "SpacesAreEmpty", {}, "   ", {"ml", "Reading", "methods"}, false, std::nullopt},
                      TagViewCase{"CaseOnlyMatchHasNoCreateRow", {}, " ML ", {"ml"}, false, std::nullopt},
                      TagViewCase{"AppliedIsNeverSuggested", {"Reading"}, "reading", {}, true, std::nullopt},
                      TagViewCase{"NewName", {}, " deep  nets ", {}, false, QString("deep  nets")}),
    test::CaseName());

class TagPickerWidget : public test::KitTest {};

TEST_F(TagPickerWidget, EnterHandsOverTheTypedSpellingAndEmptiesTheField) {
  QStringList picked;
  LibraryTagPicker picker(kTags, {"Reading"}, [&](const QString& name) { picked << name; });
  picker.show();
  QLineEdit* line = picker.field()->lineEdit();
  // The tag is stored as "ml". The picker must hand over the text as typed, only trimmed, so the
  // callback receives "ML".
  line->setText(" ML ");
  test::key(line, Qt::Key_Return);
  EXPECT_EQ(picked, QStringList{"ML"});
  EXPECT_EQ(line->text(), "");
  // "Reading" was passed in as applied and is matched without regard to case, so Return must leave
  // both the picked list and the field alone.
  line->setText("reading");
  test::key(line, Qt::Key_Return);
  EXPECT_EQ(picked, QStringList{"ML"}) << "an applied name is not picked";
  EXPECT_EQ(line->text(), "reading") << "and the field keeps its text";
  // All fourteen names contain "t", so the ten that come back show the cap on suggestions rather
  // than a filter at work.
  QList<TagCount> many;
  for (int i = 0; i < 14; ++i) many.append({i, QStringLiteral("t%1").arg(i), {}, 1, 1});
  EXPECT_EQ(tagPickerView(many, {}, "t").suggestions.size(), 10);
}

// The counts given to the bar and the three texts it derives from them.
struct BarCase {
  const char* name;
  qsizetype picked;
  qint64 total;
  bool selectingAll;
  QString status, selectAll, compare;
};

class SelectionBarTexts : public ::testing::TestWithParam<BarCase> {};

TEST_P(SelectionBarTexts, ReadAsWritten) {
  SelectionBarInput input;
  input.picked = GetParam().picked;
  input.total = GetParam().total;
  input.selectingAll = GetParam().selectingAll;
  EXPECT_EQ(selectionStatusText(input), GetParam().status);
  EXPECT_EQ(selectAllLabel(input), GetParam().selectAll);
  EXPECT_EQ(selectionCompareTooltip(input.picked), GetParam().compare);
}

// The select button turns to "Clear" when all 5 of 5 are picked, but 0 of 0 must still read
// "Select all", so comparing picked with total is not enough. Comparing needs 2 to 20 papers: 1
// and 21 each get their own refusal. While everything is being selected, the status and the select
// label change, but the compare text still follows the 3 papers already picked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionBarTexts,
    ::testing::Values(
        BarCase{"None", 0, 5, false, "NONE SELECTED", "Select all", "Select two or more papers to compare"},
        BarCase{"One", 1, 5, false, "1 PAPER SELECTED", "Select all", "Select two or more papers to compare"},
        BarCase{"AllFive", 5, 5, false, "5 PAPERS SELECTED", "Clear", "Compare the 5 selected papers"},
        BarCase{"EmptyView", 0, 0, false, "NONE SELECTED", "Select all",
                "Select two or more papers to compare"},
        BarCase{"TwentyOne", 21, 40, false, "21 PAPERS SELECTED", "Select all",
                "Compare supports up to 20 papers"},
        BarCase{"Loading", 3, 40, true, "SELECTING ALL…", "Selecting…", "Compare the 3 selected papers"}),
    test::CaseName());

class SelectionBarWidget : public test::KitTest {};

TEST_F(SelectionBarWidget, RightsDecideWhichControlsExist) {
  // Builds a bar, collects the accessible names found at any depth and lets the bar go, so only
  // strings leave the lambda and each call starts afresh.
  const auto names = [](const SelectionBarInput& input) {
    // The handlers are left empty, so whatever appears or is absent follows from the input alone.
    LibrarySelectionBar bar(input, {});
    QStringList out;
    for (QWidget* child : bar.findChildren<QWidget*>()) {
      if (!child->accessibleName().isEmpty()) out << child->accessibleName();
    }
    return out;
  };
  // No right is set here, so the absence checks below rely on the rights being off by default.
  SelectionBarInput input;
  input.picked = 2;
  input.total = 9;
  const QStringList minimal = names(input);
  EXPECT_FALSE(minimal.contains("Move to folder"));
  EXPECT_FALSE(minimal.contains("Delete"));
  EXPECT_FALSE(minimal.contains("Sending to Zotero is not available yet"));
  EXPECT_TRUE(minimal.contains("Mark selected papers as read"));
  EXPECT_TRUE(minimal.contains("Ask about these papers"));
  input.canEdit = input.canDelete = input.canExport = true;
  const QStringList full = names(input);
  for (const char* name :
       {"Move to folder", "Add tag", "Delete", "Export annotations from selected papers",
        "Sending to Notion is not available yet", "Sending to Zotero is not available yet"}) {
    EXPECT_TRUE(full.contains(name)) << name;
  }
}

// Three of nine papers are picked, which lies within the range that can be compared, and the one
// tag gives the tag picker something to suggest.
SelectionBarInput fullBar() {
  SelectionBarInput input;
  input.picked = 3;
  input.total = 9;
  input.styleShort = QStringLiteral("APA");
  TagCount optics;
  optics.id = 1;
  optics.name = QStringLiteral("optics");
  optics.count = 2;
  input.tags = {optics};
  input.canEdit = input.canDelete = input.canExport = input.canCompare = true;
  return input;
}

// The tag handler keeps the pointer, so the string must outlive the bar that receives these
// handlers. With null the name is dropped, which suits tests that only measure.
SelectionBarHandlers everyHandler(QString* tagged = nullptr) {
  SelectionBarHandlers h;
  const auto none = [] {};
  h.selectAllOrClear = h.move = h.markRead = h.markUnread = h.remove = h.ask = h.copyReferences =
      h.exportAnnotations = h.sendToNotion = h.sendToZotero = h.compare = h.cite = h.done = none;
  h.tag = [tagged](const QString& name) {
    if (tagged) *tagged = name;
  };
  return h;
}

class SelectionBarWidths : public test::KitTest, public ::testing::WithParamInterface<int> {};

// The bar sits in the paper list's column; every right is held, so every
// control is there. At no width may a label be cut or two controls meet.
TEST_P(SelectionBarWidths, EveryControlKeepsItsNaturalWidthAndNoneOverlap) {
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare height, leaving the bar at the bottom of the column.
  layout->addStretch();
  auto* bar = new LibrarySelectionBar(fullBar(), everyHandler());
  layout->addWidget(bar);
  column.resize(GetParam(), 600);
  column.show();
  // Lets the pending layout work run first; the sizes read below would otherwise not be settled.
  QApplication::processEvents();
  ASSERT_EQ(bar->width(), GetParam());
  QList<QWidget*> shown;
  // Only direct children are compared, because a control's own children lie inside it and would
  // count as overlaps.
  for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const bool rule = control->objectName() == QLatin1String("selectionBarRule");
    // A rule at the start or end of a line is folded away; no other control is.
    if (rule && control->geometry().isEmpty()) continue;
    // Rules and other unnamed controls fall back to their object name, so a failure still says
    // which one it was.
    const QString name =
        control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName();
    // A layout cannot take a control past its limits, so the hint is first brought within them: a
    // hint of 150 with a maximum of 100 asks for 100.
    const int natural =
        std::clamp(control->sizeHint().width(), control->minimumWidth(), control->maximumWidth());
    EXPECT_GE(control->width(), natural) << name.toStdString();
    EXPECT_TRUE(bar->rect().contains(control->geometry())) << name.toStdString();
    // Comparing each control only with those already accepted checks every pair once and never a
    // control with itself.
    for (QWidget* other : shown) {
      EXPECT_FALSE(control->geometry().intersects(other->geometry()))
          << name.toStdString() << " meets " << other->accessibleName().toStdString();
    }
    shown.append(control);
  }
  EXPECT_GE(shown.size(), 17) << "every control of a full bar shows";
  // The bar's height depends on its width, since controls that do not fit go on to further lines;
  // a bar shorter than this would cut the last of them.
  EXPECT_GE(bar->height(), bar->heightForWidth(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Widths, SelectionBarWidths, ::testing::Values(360, 404, 520, 760));

TEST_F(SelectionBarWidget, TheTagPickerOpensAbovePickAndClosesBeforeTagging) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // Pushes the bar to the bottom of a window 500 high, so there is room above it for the popover.
  layout->addStretch();
  QString tagged;
  auto* bar = new LibrarySelectionBar(fullBar(), everyHandler(&tagged));
  layout->addWidget(bar);
  window.resize(404, 500);
  window.show();
  QApplication::processEvents();
  DIconButton* anchor = nullptr;
  for (auto* button : bar->findChildren<DIconButton*>()) {
    if (button->accessibleName() == "Add tag") anchor = button;
  }
  ASSERT_NE(anchor, nullptr);
  // The press goes through the accessible action, as a screen reader would send it, and the
  // popover must be open as soon as the call returns.
  anchor->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ChromePopover* popover = bar->tagPopover();
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(popover->isOpen());
  QWidget* panel = popover->panel();
  EXPECT_EQ(panel->accessibleName(), "Add a tag");
  EXPECT_EQ(panel->width(), 240);
  // The button's position is relative to its own parent, so it is mapped to the window before it
  // is compared with the panel.
  const QRect trigger(anchor->mapTo(&window, QPoint(0, 0)), anchor->size());
  EXPECT_LE(panel->geometry().bottom(), trigger.top() - 8) << "it opens upward, 8 away";
  auto* picker = panel->findChild<LibraryTagPicker*>();
  ASSERT_NE(picker, nullptr);
  // Picking closes the popover and delivers the name within this call, so both can be checked
  // without running the event loop.
  picker->pick(QStringLiteral("optics"));
  EXPECT_FALSE(popover->isOpen());
  EXPECT_EQ(tagged, "optics");
}

TEST_F(SelectionBarWidget, WhileBusyTheTagAnchorOpensNothing) {
  SelectionBarInput input = fullBar();
  // Selecting all is what makes the bar busy; the rights and handlers stay complete, so neither
  // can be why the button is off.
  input.selectingAll = true;
  LibrarySelectionBar bar(input, everyHandler());
  // The popover is only made when first opened, so null here means nothing has opened it.
  EXPECT_EQ(bar.tagPopover(), nullptr);
  for (auto* button : bar.findChildren<DIconButton*>()) {
    if (button->accessibleName() == "Add tag") {
      EXPECT_FALSE(button->isActionable());
    }
  }
}

class LibrarySelectWidget : public test::KitTest {};

TEST_F(LibrarySelectWidget, AValueWithoutAnOptionShowsNothingChecked) {
  QVariant chosen;
  // "xor" is not among the option values, so the select has a current value but no label to show
  // for it.
  LibrarySelect select(
      {{QStringLiteral("and"), QStringLiteral("Match all")},
       {QStringLiteral("or"), QStringLiteral("Match any")}},
      QStringLiteral("xor"), [&](const QVariant& v) { chosen = v; }, QStringLiteral("Filter conjunction"));
  EXPECT_EQ(select.currentLabel(), "");
  EXPECT_EQ(select.accessibleFallbackName(), "Filter conjunction: ");
  for (const DMenuItem& item : select.menu().items()) EXPECT_FALSE(item.checked);
  // The item's callback is run directly, which tests the choice without opening the menu.
  select.menu().items().at(1).onSelected();
  EXPECT_EQ(chosen, QVariant(QStringLiteral("or")));
  EXPECT_EQ(select.currentLabel(), "") << "the host passes the new value";
}

}  // namespace
}  // namespace quorvel
