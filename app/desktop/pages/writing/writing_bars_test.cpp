/*
 * Drives the writing page's top bar, its status bar, the bar button and the cite picker as real
 * widgets, through their inputs and through clicks, keys and accessibility queries. A test fills
 * an inputs struct, changes the fields its case is about and hands the struct over again, so the
 * change from one state to the next on a live widget is covered too. Menu contents are read as
 * item lists from the static functions that build them. The callbacks write into local counters
 * and lists by reference, so those locals are declared before the widgets that hold the callbacks
 * and outlive them.
 */
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "design/kit_test_support.h"
#include "design/surface_colours.h"
#include "desktop/pages/writing/cite_picker.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/widgets/d_fields.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::click;
using test::key;

// Passes the title on as given, even when empty; the switcher is expected to list such an entry as
// "Untitled writing".
WritingSummary summary(const char* id, const char* title, const char* format) {
  return WritingSummary::fromJson(Json{{"id", id}, {"title", title}, {"format", format}});
}

// A LaTeX thesis, open with the given rights, beside a Typst poster.
WritingTopBarInputs thesisBar(bool online = true) {
  // Offline leaves out only newWriting, history and compile. The other actions stay set, so a
  // switcher entry that is disabled offline can owe it to the online flag and not to a missing
  // action.
  WritingTopBarInputs in;
  in.writing = WritingDetail::fromJson(Json{{"id", "w1"}, {"title", "Thesis"}, {"format", "latex"}});
  in.writings = {summary("w1", "Thesis", "latex"), summary("w2", "", "typst")};
  in.activePath = QStringLiteral("chapters/methods.tex");
  in.activeIsText = true;
  in.online = online;
  in.canCreate = in.canEdit = in.canExport = in.canDelete = true;
  in.openWriting = [](const QString&) {};
  if (online) in.newWriting = [] {};
  // An empty lambda still counts as an action. A bar button tests whether its Action is set, so []
  // {} enables a control where {} disables it.
  in.duplicate = in.rename = in.editDetails = in.downloadSource = in.deleteWriting = [] {};
  in.toggleSuggestions = [] {};
  if (online) in.history = [] {};
  in.historyTooltip = historyTooltip(online);
  in.cite = in.comment = [] {};
  in.citeTooltip = citeTooltip(true);
  in.showCompile = true;
  if (online) in.compile = [] {};
  // The engine is available and has no message, so the connection alone chooses between "Compile
  // PDF (CTRL ⏎)" and "Compiling needs a connection".
  in.compileTooltip = compileTooltip(WritingFormat::latex, true, std::nullopt, online);
  return in;
}

// Flattens a menu to one string per item, so a whole menu compares in one expectation that also
// fixes the order. The marks follow the label in a set sequence: trailing text, checked, disabled,
// danger. An offline delete entry thus reads "Delete this writing… [disabled] [danger]".
QStringList entries(const QList<DMenuItem>& items) {
  QStringList out;
  for (const DMenuItem& item : items) {
    // A divider is written as dashes alone and skips the marks, so its other fields cannot disturb
    // a comparison.
    if (item.divider) {
      out << QStringLiteral("---");
      continue;
    }
    QString line = item.label;
    if (!item.trailing.isEmpty()) line += u' ' + item.trailing;
    if (item.checked) line += QStringLiteral(" [checked]");
    if (!item.choosable()) line += QStringLiteral(" [disabled]");
    if (item.danger) line += QStringLiteral(" [danger]");
    out << line;
  }
  return out;
}

// Adds nothing to KitTest; it only gives the bar and picker tests a suite name of their own.
class WritingBarsTest : public test::KitTest {};

// A plain TEST without the kit fixture, because these colours are computed from a token set and no
// widget is created.
TEST(WritingBarColoursTest, TheAccentWashAndTheBarColourMixTheLightSetsRoles) {
  const QuorvelTokens& light = QuorvelTokens::light();
  EXPECT_TRUE(test::near(accentSubtle(light), QColor(235, 243, 246), 1)) << accentSubtle(light);
  EXPECT_EQ(accentSubtle(light).alpha(), 255) << "opaque over an opaque surface";
  EXPECT_TRUE(test::near(writingBarColor(light), QColor(250, 249, 248), 1)) << writingBarColor(light);
  const QuorvelTokens& dark = QuorvelTokens::dark();
  // The expected colour is the mean of two colours, channel by channel. Red is (15 + 24) / 2,
  // which integer division cuts from 19.5 to 19, so the tolerance of 1 also admits a mix that
  // rounds up to 20.
  EXPECT_TRUE(
      test::near(writingBarColor(dark), QColor((0x0F + 0x18) / 2, (0x0E + 0x17) / 2, (0x0D + 0x16) / 2), 1));
}

// A missing right removes its entries, while being offline only disables them. Create governs
// duplicate and new, edit governs rename and details, export governs the source download, and
// remove governs delete.
TEST_F(WritingBarsTest, TheSwitcherListsEveryWritingAndOnlyTheActionsTheRightsAllow) {
  struct Case {
    const char* name;
    bool online, readOnly, create, edit, exportRight, remove;
    QStringList expected;
  };
  // Common to every row: the rights and the connection never change the writings. The thesis is
  // checked because its id, w1, is that of the open writing.
  const QStringList writings{"Thesis TEX [checked]", "Untitled writing TYP"};
  // Puts the two writings in front of a row's action entries. The viewer row uses the bare list
  // instead, since without action entries there must be no divider either.
  const auto with = [&writings](QStringList actions) { return writings + actions; };
  const Case cases[] = {
      {"all rights online", true, false, true, true, true, true,
       with({"---", "Duplicate writing…", "New writing…", "Rename this writing…", "Edit writing details…",
             "Download source (.zip)", "Delete this writing… [danger]"})},
      {"offline disables every action, the writings stay", false, false, true, true, true, true,
       with({"---", "Duplicate writing… [disabled]", "New writing… [disabled]",
             "Rename this writing… [disabled]", "Edit writing details… [disabled]",
             "Download source (.zip) [disabled]", "Delete this writing… [disabled] [danger]"})},
      {"read-only LaTeX cannot be duplicated", true, true, true, false, false, false,
       with({"---", "Duplicate writing… [disabled]", "New writing…"})},
      {"a viewer sees no actions and no rule", true, false, false, false, false, false, writings},
      {"no export right, no source download", true, false, false, true, false, true,
       with({"---", "Rename this writing…", "Edit writing details…", "Delete this writing… [danger]"})},
  };
  for (const Case& c : cases) {
    WritingTopBarInputs in = thesisBar(c.online);
    // Rebuilds the open writing because read_only belongs to it and not to the rights. The id
    // stays w1, so the check mark stays on the thesis.
    in.writing = WritingDetail::fromJson(
        Json{{"id", "w1"}, {"title", "Thesis"}, {"format", "latex"}, {"read_only", c.readOnly}});
    in.canCreate = c.create;
    in.canEdit = c.edit;
    in.canExport = c.exportRight;
    in.canDelete = c.remove;
    EXPECT_EQ(entries(WritingTopBar::switcherItems(in)), c.expected) << c.name;
  }
}

TEST_F(WritingBarsTest, ChoosingAWritingOpensItAndTheAnchorShowsAnUntitledOne) {
  QStringList opened;
  WritingTopBarInputs in = thesisBar();
  // The open writing's title is a single space, while the list entry below has an empty one. A
  // title of blanks alone must count as untitled in the anchor.
  in.writing = WritingDetail::fromJson(Json{{"id", "w2"}, {"title", " "}, {"format", "typst"}});
  in.writings = {summary("w2", "", "typst")};
  in.openWriting = [&opened](const QString& id) { opened << id; };
  WritingTopBar bar;
  bar.setInputs(in);
  // Built from the bar's stored inputs and not from the local struct, so the items prove that
  // setInputs kept the writing, the list and the callback.
  const QList<DMenuItem> items = WritingTopBar::switcherItems(bar.inputs());
  ASSERT_FALSE(items.isEmpty());
  EXPECT_TRUE(items.first().checked) << "the only writing is still listed, checked";
  // Calls the item's handler directly, without a popup. The item itself has to know which id to
  // hand to openWriting.
  items.first().onSelected();
  EXPECT_EQ(opened, QStringList{"w2"});

  QWidget* anchor = bar.switcherButton();
  EXPECT_EQ(anchor->objectName(), "writing-switcher");
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(anchor);
  ASSERT_TRUE(node);
  // The name stays the same for every writing and the title is given as the value, so assistive
  // technology can tell what the control does from what it currently shows.
  EXPECT_EQ(node->text(QAccessible::Name), "Switch writing");
  EXPECT_EQ(node->text(QAccessible::Value), "Untitled writing");

  bar.resize(900, WritingTopBar::barHeight);
  bar.show();
  key(anchor, Qt::Key_Space);
  EXPECT_TRUE(bar.switcherMenu()->isOpen()) << "the keyboard opens the menu";
  // The open menu holds the keys: Escape closes it again.
  QApplication::setActiveWindow(&bar);
  test::windowKey(&bar, Qt::Key_Escape);
  EXPECT_FALSE(bar.switcherMenu()->isOpen()) << "and closes it again";
}

// One bar goes through all the states in turn, so each setInputs must also undo what the previous
// one showed, hid or labelled.
TEST_F(WritingBarsTest, ButtonsFollowTheFileTheFormatTheWidthAndTheConnection) {
  WritingTopBar bar;
  bar.resize(1000, WritingTopBar::barHeight);
  bar.show();

  // A text file of a LaTeX writing, wide.
  WritingTopBarInputs in = thesisBar();
  bar.setInputs(in);
  EXPECT_FALSE(bar.suggestionsButton()->isHidden());
  EXPECT_FALSE(bar.citeButton()->isHidden());
  EXPECT_FALSE(bar.commentButton()->isHidden());
  // Nothing set showExport, which defaults to false, so a LaTeX writing shows compile and no
  // export.
  EXPECT_TRUE(bar.exportButton()->isHidden());
  EXPECT_EQ(bar.historyButton()->look().label, "History");
  EXPECT_EQ(bar.compileButton()->label(), "Compile PDF");
  // The label spaces out the separators for reading, while the tooltip keeps the path exactly as
  // it was given.
  EXPECT_EQ(bar.pathLabel()->text(), "chapters / methods.tex");
  EXPECT_EQ(bar.pathLabel()->toolTip(), "chapters/methods.tex");
  EXPECT_EQ(bar.citeButton()->look().tooltip, "Cite (CTRL ⇧C)");
  EXPECT_EQ(bar.compileButton()->toolTip(), "Compile PDF (CTRL ⏎)");
  EXPECT_TRUE(bar.presenceChip()->isHidden());

  // The suggestion count shows even at 0, and is read out.
  in.suggestionCount = 0;
  bar.setInputs(in);
  // The badge is an optional, and an empty one does not equal 0. This therefore tells a badge
  // showing 0 from no badge at all.
  EXPECT_EQ(bar.suggestionsButton()->look().badge, 0);
  QAccessibleInterface* suggestions = QAccessible::queryAccessibleInterface(bar.suggestionsButton());
  ASSERT_TRUE(suggestions);
  EXPECT_EQ(suggestions->text(QAccessible::Name), "Suggestions in this file: 0");
  // The button is announced as a toggle. suggestionsShown is still false, which gives both the
  // unchecked state and a tooltip that offers to show the suggestions.
  EXPECT_TRUE(suggestions->state().checkable);
  EXPECT_FALSE(suggestions->state().checked);
  EXPECT_EQ(bar.suggestionsButton()->look().tooltip, "Show suggestions");

  // Between 480 and 759 px: icons only, but the compile button keeps its label.
  in.wide = false;
  // The bar itself stays 1000 px wide. The labels follow the flags handed in, which describe the
  // editor column, and not the bar's own measured width.
  bar.setInputs(in);
  EXPECT_TRUE(bar.historyButton()->look().label.isEmpty());
  EXPECT_TRUE(bar.pathLabel()->isHidden());
  EXPECT_EQ(bar.compileButton()->label(), "Compile PDF");
  in.compileLabel = false;
  bar.setInputs(in);
  EXPECT_TRUE(bar.compileButton()->label().isEmpty());
  QAccessibleInterface* compile = QAccessible::queryAccessibleInterface(bar.compileButton());
  ASSERT_TRUE(compile);
  EXPECT_EQ(compile->text(QAccessible::Name), "Compile PDF (CTRL ⏎)")
      << "the tooltip names an icon-only button";

  // A binary file hides suggestions, cite and comment.
  in.activeIsText = false;
  // The cite, comment and suggestion actions are still set here, so activeIsText alone hides the
  // three buttons.
  bar.setInputs(in);
  EXPECT_TRUE(bar.suggestionsButton()->isHidden());
  EXPECT_TRUE(bar.citeButton()->isHidden());
  EXPECT_TRUE(bar.commentButton()->isHidden());

  // Offline: history and compile are disabled and say why.
  WritingTopBarInputs offline = thesisBar(false);
  // A fresh struct, so the file is a text file and the bar is wide again; the connection is the
  // one thing that differs from the first state.
  bar.setInputs(offline);
  EXPECT_FALSE(bar.historyButton()->isActionable());
  EXPECT_EQ(bar.historyButton()->opacity(), 0.45);
  // Without an action the button also refuses focus, so the keyboard does not stop on a control
  // that can do nothing.
  EXPECT_EQ(bar.historyButton()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(bar.historyButton()->look().tooltip, "Version history needs a connection");
  EXPECT_FALSE(bar.compileButton()->isActionable());
  EXPECT_EQ(bar.compileButton()->toolTip(), "Compiling needs a connection");

  // A Plain writing never shows cite or comment, and may export.
  WritingTopBarInputs plain = thesisBar();
  // Starts from the thesis inputs on purpose: the cite and comment actions and the text file
  // remain, so it is the Plain format that hides both buttons.
  plain.writing = WritingDetail::fromJson(Json{{"id", "w3"}, {"title", "Notes"}, {"format", "plain"}});
  plain.showCompile = false;
  plain.showExport = true;
  plain.exportAs = [](const QString&, bool) {};
  plain.exportTooltip = exportTooltip(true);
  bar.setInputs(plain);
  EXPECT_TRUE(bar.citeButton()->isHidden());
  EXPECT_TRUE(bar.commentButton()->isHidden());
  EXPECT_TRUE(bar.compileButton()->isHidden());
  EXPECT_FALSE(bar.exportButton()->isHidden());
  EXPECT_TRUE(bar.exportButton()->isActionable());
}

TEST_F(WritingBarsTest, ExportEntriesSendTheirFormatAndScopeAndOfflineNone) {
  QStringList sent;
  // The default inputs carry no rights and no project. The export entries need nothing but
  // exportAs to be choosable.
  WritingTopBarInputs in;
  in.exportAs = [&sent](const QString& format, bool all) {
    // Folds both arguments into one string, so a PDF of all the documents is recorded as "pdf/all"
    // and a swapped scope or format shows up in the list.
    sent << format + (all ? QStringLiteral("/all") : QStringLiteral("/one"));
  };
  const QList<DMenuItem> items = WritingTopBar::exportItems(in);
  QStringList labels;
  for (const DMenuItem& item : items) {
    labels << item.label;
    item.onSelected();
  }
  EXPECT_EQ(labels, (QStringList{"This document as PDF", "This document as DOCX", "All documents as PDF",
                                 "All documents as DOCX"}));
  EXPECT_EQ(sent, (QStringList{"pdf/one", "docx/one", "pdf/all", "docx/all"}));

  // An empty function stands for being offline: the entries remain but none can be chosen.
  in.exportAs = {};
  for (const DMenuItem& item : WritingTopBar::exportItems(in)) EXPECT_FALSE(item.choosable()) << item.label;
}

TEST_F(WritingBarsTest, TooltipsSayWhyAControlCannotRun) {
  struct Case {
    QString got;
    const char* expected;
  };
  // Several rows fix which reason wins. With the engine unavailable and the connection gone, the
  // engine's message is shown and not the one about the connection. A blocked check shows only its
  // reason, leaving out the target and the price.
  const Case cases[] = {
      {compileTooltip(WritingFormat::typst, true, std::nullopt, true), "Compile (CTRL ⏎)"},
      {compileTooltip(WritingFormat::latex, true, std::nullopt, false), "Compiling needs a connection"},
      {compileTooltip(WritingFormat::latex, false, QStringLiteral("LaTeX is off here"), false),
       "LaTeX is off here"},
      {compileTooltip(WritingFormat::latex, false, std::nullopt, true), "No compiler on this server"},
      {citeTooltip(false), "Citing needs an editable file"},
      {exportTooltip(true), "Export as PDF or DOCX"},
      {exportTooltip(false), "Exporting needs a connection"},
      {checkTooltip(std::nullopt, QStringLiteral("§2 Methods"), 3),
       "Check §2 Methods against the library now · 3 CR per pass"},
      {checkTooltip(std::nullopt, std::nullopt, 3),
       "Check this file against the library now · 3 CR per pass"},
      {checkTooltip(QStringLiteral("Out of credits"), QStringLiteral("main.tex"), 3), "Out of credits"},
      {suggestTooltip(std::nullopt, 2), "Suggest as I type · 2 CR per pass, accepting is free"},
  };
  // The expected texts hold signs such as ⏎ and §, so their bytes are decoded as UTF-8 before
  // comparing.
  for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
  EXPECT_EQ(historyTooltip(true), std::nullopt);
}

TEST_F(WritingBarsTest, ABarButtonRunsOnlyWithAnActionAndShowsItsStateInItsColours) {
  int pressed = 0;
  WritingBarButton button;
  button.setLook(
      {.icon = icons::eye, .label = QStringLiteral("PDF preview"), .tooltip = "Show preview", .boxed = true});
  button.show();
  // No action is set yet, so this click must be swallowed; the count below stays 0.
  click(&button);
  EXPECT_EQ(pressed, 0);
  button.setAction([&pressed] { ++pressed; });
  click(&button);
  key(&button, Qt::Key_Return);
  // One from the click and one from Return: mouse and keyboard run the same action, once each.
  EXPECT_EQ(pressed, 2);
  const QuorvelTokens& t = tokens();
  // Compares the colours the button is heading for. The drawn ones are animated over 150 ms and
  // could still be on their way.
  EXPECT_EQ(button.fillTarget(), t.surface);
  EXPECT_EQ(button.borderTarget(), t.border);
  // Copies the whole look and changes one field, because setLook replaces all of it; a new Look
  // with only active set would lose the icon, the label and the box.
  WritingBarButton::Look active = button.look();
  active.active = true;
  button.setLook(active);
  EXPECT_EQ(button.fillTarget(), accentSubtle(t));
  EXPECT_EQ(button.borderTarget(), withAlpha(t.accent, 0.3));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->text(QAccessible::Name), "PDF preview") << "the label before the tooltip";
}

TEST_F(WritingBarsTest, StatusBarCountsFollowTheCaretAndSwitchesReactOnlyWhenGiven) {
  WritingEditorHandle handle;
  handle.setCursor({.column = 4, .line = 12});
  int toggles = 0, checks = 0;
  WritingStatusBarInputs in;
  in.words = 12345;
  in.cited = 1203;
  // The bar follows this handle through a weak pointer and does not own it. The handle is declared
  // before the bar, so it is still there when the bar goes.
  in.caret = &handle;
  in.price = 3;
  in.check = [&checks] { ++checks; };
  in.toggleSuggest = [&toggles] { ++toggles; };
  in.suggestOn = true;
  in.buildNote = QStringLiteral("BUILT 2s");
  WritingStatusBar bar;
  bar.setInputs(in);
  bar.resize(900, WritingStatusBar::barHeight);
  bar.show();
  // The word count groups its thousands but the cited count does not: 12345 becomes "12,345",
  // while 1203 stays "1203".
  EXPECT_EQ(bar.wordsText(), "WORDS 12,345");
  EXPECT_EQ(bar.citedText(), "CITED 1203");
  EXPECT_EQ(bar.caretText(), "LN 12:4");
  EXPECT_EQ(bar.caretTooltip(), "Line 12, column 4");
  handle.setCursor({.column = 1, .line = 40});
  EXPECT_EQ(bar.caretText(), "LN 40:1") << "the caret is followed without a rebuild";
  EXPECT_EQ(bar.switchText(), "SUGGEST AS I TYPE ON");
  EXPECT_EQ(bar.checkText(), "CHECK SECTION 3 CR");

  click(bar.suggestSwitch());
  click(bar.checkButton());
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(checks, 1);
  QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(bar.suggestSwitch());
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->text(QAccessible::Name), "Suggest as I type");
  // Still checked after the click above. The switch only calls its action, and what it shows
  // changes when new inputs bring another suggestOn.
  EXPECT_TRUE(toggle->state().checked);

  // Compact; checking; no toggle: nothing reacts.
  in.compact = true;
  in.checking = true;
  in.suggestOn = false;
  in.toggleSuggest = {};
  bar.setInputs(in);
  EXPECT_EQ(bar.switchText(), "LIVE OFF");
  EXPECT_EQ(bar.checkText(), "CHECKING…");
  click(bar.suggestSwitch());
  // The check action is still set, so it is the running pass that holds this click back and keeps
  // the count at 1.
  click(bar.checkButton());
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(checks, 1);
  in.checking = false;
  bar.setInputs(in);
  EXPECT_EQ(bar.checkText(), "CHECK") << "compact shows no price";

  // A handle that goes leaves the caret at its last place, without a crash;
  // inputs kept from before it went, given again, read as no handle.
  {
    // Owned by this block, so the handle is destroyed at the closing brace while the bar is still
    // following it.
    auto other = std::make_unique<WritingEditorHandle>();
    other->setCursor({.column = 2, .line = 3});
    in.caret = other.get();
    bar.setInputs(in);
    EXPECT_EQ(bar.caretText(), "LN 3:2");
  }
  bar.setInputs(in);
  EXPECT_EQ(bar.caretText(), "LN 1:1");
}

// ---- the cite picker

CiteCandidate candidate(const char* title, std::optional<const char*> key) {
  Json body{{"title", title}, {"first_author", "Lovelace"}, {"year", 1843}};
  // Without a key the field is left out of the JSON altogether, which models a paper that has no
  // cite key and not one whose key is empty.
  if (key) body["key"] = *key;
  return CiteCandidate::fromJson(body);
}

// Records what a picker reports. The callbacks capture this object's address, so it must outlive
// the picker and stay where it is.
struct PickerRun {
  QStringList searches;
  QStringList picks;
  int closes = 0;
  int outside = 0;

  CitePickerInputs inputs(QList<CiteCandidate> results) {
    CitePickerInputs in;
    in.results = std::move(results);
    in.onSearch = [this](const QString& query, bool immediate) {
      // An immediate search is marked with "!", so the plain entries "e" and "en" also prove that
      // neither was immediate.
      searches << query + (immediate ? QStringLiteral("!") : QString());
    };
    in.onPick = [this](const CiteCandidate& c) { picks << c.title(); };
    in.onClose = [this] { ++closes; };
    in.onSearchOutside = [this] { ++outside; };
    return in;
  }
};

// A short bar gives way in steps, never cutting the build note: first the
// switch and the check take their short labels, then the note folds to an
// icon whose tooltip and accessible name still carry it. Widths: the editor
// column at a 1600, a 1280 with the preview closed, and a 1280 px window.
TEST_F(WritingBarsTest, StatusBarFoldsItsLabelsBeforeTheNoteIsCut) {
  struct Case {
    int width;
    bool compact;
    bool shortLabels;
    bool noteIcon;
  };
  // The first two rows show that compact forces the short labels even where there is room. The
  // third shows that 520 px forces them without compact. At 360 px the short labels are not
  // enough, and the note becomes an icon either way.
  const Case cases[] = {
      {900, false, false, false}, {900, true, true, false}, {520, false, true, false},
      {360, true, true, true},    {360, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Traced as well as the width, since 900 and 360 each occur twice and the width alone would
    // not identify a failing row.
    SCOPED_TRACE(c.compact);
    WritingStatusBarInputs in;
    in.words = 193;
    in.cited = 2;
    in.price = 1;
    in.check = [] {};
    in.toggleSuggest = [] {};
    in.compact = c.compact;
    in.buildNote = QStringLiteral("BUILT 12s");
    in.buildTooltip = QStringLiteral("PDFLATEX \u00B7 BUILT 12s");
    // Inside a window, as on the page: a window of its own would grow to
    // the row's minimum instead.
    QWidget window;
    window.resize(c.width, 100);
    // Declared after its parent window, so it is destroyed first and takes itself off the window's
    // child list. The other way round, the window would delete an object that lives on the stack.
    WritingStatusBar bar(&window);
    bar.setInputs(in);
    bar.setGeometry(0, 0, c.width, WritingStatusBar::barHeight);
    window.show();
    // Lets the pending show, resize and layout events run, so that the checks below see the
    // settled row.
    QApplication::processEvents();
    // Stops the case if the bar did not keep its width, because every expectation after this holds
    // for that width only.
    ASSERT_EQ(bar.width(), c.width);
    EXPECT_EQ(bar.shortLabels(), c.shortLabels);
    EXPECT_EQ(bar.switchText(), c.shortLabels ? "LIVE OFF" : "SUGGEST AS I TYPE OFF");
    EXPECT_EQ(bar.buildNote()->isVisible(), !c.noteIcon);
    EXPECT_EQ(bar.buildNoteIcon()->isVisible(), c.noteIcon);
    if (!c.noteIcon) {
      EXPECT_FALSE(bar.buildNote()->isElided()) << "the note is shown whole or not at all";
    }
    // Every item ends inside the bar: nothing is pushed past its edge.
    for (QWidget* part : bar.findChildren<QWidget*>()) {
      // Hidden parts are skipped, as the geometry of a part that was folded away need not match
      // the current row.
      if (part->isVisible()) {
        EXPECT_LE(part->geometry().right(), bar.width()) << part->metaObject()->className();
      }
    }
    if (c.noteIcon) {
      QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(bar.buildNoteIcon());
      ASSERT_TRUE(icon);
      EXPECT_EQ(icon->text(QAccessible::Name), "BUILT 12s");
      EXPECT_TRUE(bar.buildNoteIcon()->toolTip().contains("PDFLATEX"));
    }
  }
}

// The presence chip folds to its dot before the writing's title is cut, and
// says who is editing in its tooltip and accessible name.
TEST_F(WritingBarsTest, ThePresenceChipFoldsToItsDotInANarrowBar) {
  WritingTopBarInputs in = thesisBar();
  in.wide = false;
  in.compileLabel = false;
  in.presence = QStringLiteral("Grace and 2 more are editing this file");
  // Both rounds use the same inputs, so the width alone decides: at 900 px the text fits, at 360
  // px it would take the title's room.
  for (const auto& [width, folded] : {std::pair{900, false}, std::pair{360, true}}) {
    SCOPED_TRACE(width);
    QWidget window;
    window.resize(width, 100);
    WritingTopBar bar(&window);
    bar.setInputs(in);
    bar.setGeometry(0, 0, width, WritingTopBar::barHeight);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(bar.width(), width);
    EXPECT_EQ(bar.presenceFolded(), folded);
    // Folding shortens the chip but never hides it, and the tooltip and the accessible name keep
    // the full sentence at both widths.
    EXPECT_TRUE(bar.presenceChip()->isVisible());
    EXPECT_EQ(bar.presenceChip()->toolTip(), "Grace and 2 more are editing this file");
    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(bar.presenceChip());
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(QAccessible::Name), "Grace and 2 more are editing this file");
  }
}

TEST_F(WritingBarsTest, CitePickerArrowsStayInsideTheResultsAndEnterPicksOnce) {
  PickerRun run;
  CitePicker picker(run.inputs({candidate("Notes", "lovelace1843"), candidate("Sketch", std::nullopt),
                                candidate("Engine", "babbage1864")}));
  picker.show();
  QLineEdit* field = picker.field()->lineEdit();
  // The highlight goes from 0 to 0, then 1, 2 and 2, and back to 1: it stops at both ends and does
  // not wrap around.
  key(field, Qt::Key_Up);
  EXPECT_EQ(picker.highlighted(), 0) << "up on the first stays";
  key(field, Qt::Key_Down);
  key(field, Qt::Key_Down, Qt::NoModifier, true);
  key(field, Qt::Key_Down);
  EXPECT_EQ(picker.highlighted(), 2) << "down on the last stays";
  key(field, Qt::Key_Up);
  EXPECT_EQ(picker.highlighted(), 1);

  // Typing puts the highlight back on the first row and asks for a search.
  QTest::keyClicks(field, QStringLiteral("en"));
  EXPECT_EQ(picker.highlighted(), 0);
  EXPECT_EQ(run.searches, (QStringList{"e", "en"})) << "every change, never immediate";

  // Typing left the highlight on row 0, so this moves it to "Sketch". That candidate has no key
  // and must still be pickable.
  key(field, Qt::Key_Down);
  key(field, Qt::Key_Enter);
  key(field, Qt::Key_Return);
  // Aims at another row, "Notes". If the picker still took picks, this would add a second title
  // and not just repeat the first.
  click(picker.rows(), picker.rows()->rowRect(0).center());
  EXPECT_EQ(run.picks, QStringList{"Sketch"}) << "only the first pick is handed over";
  EXPECT_TRUE(picker.picked());

  // Escape still reports a close after a pick, and the count of 1 covers the pick and the key
  // together.
  key(field, Qt::Key_Escape);
  EXPECT_EQ(run.closes, 1);
  const QStringList rows = test::accessibleParts(picker.rows());
  EXPECT_EQ(rows.size(), 3);
  // Row 1 is still the selected one, so the click on row 0 after the pick did not move the
  // highlight either.
  EXPECT_TRUE(rows.at(1).contains("[selected]")) << rows.join(", ").toStdString();
}

TEST_F(WritingBarsTest, CitePickerSaysWhyThereAreNoRowsAndKeepsTheHighlightInside) {
  PickerRun run;
  // No results from here until the lists below. The empty line then says that a search is running,
  // else gives the message, else says that nothing matches.
  CitePickerInputs in = run.inputs({});
  in.searching = true;
  CitePicker picker(in);
  picker.show();
  QLineEdit* field = picker.field()->lineEdit();
  EXPECT_EQ(picker.emptyLine()->text(), "Searching the library…");
  key(field, Qt::Key_Down);
  key(field, Qt::Key_Up);
  // With no rows the highlight rests at 0, so the arrows never take it to a negative index. Enter
  // has to check for a missing row itself.
  EXPECT_EQ(picker.highlighted(), 0);
  key(field, Qt::Key_Return);
  EXPECT_TRUE(run.picks.isEmpty());
  EXPECT_FALSE(picker.picked()) << "Enter without results is consumed and picks nothing";

  in.searching = false;
  in.message = QStringLiteral("The library search failed.");
  picker.setInputs(in);
  EXPECT_EQ(picker.emptyLine()->text(), "The library search failed.");
  in.message.reset();
  picker.setInputs(in);
  EXPECT_EQ(picker.emptyLine()->text(), "No paper in the library matches.");
  EXPECT_FALSE(picker.emptyLine()->isHidden());

  // New, shorter results move a highlight that fell outside them to the last.
  in.results = {candidate("A", "a"), candidate("B", "b"), candidate("C", "c")};
  picker.setInputs(in);
  key(field, Qt::Key_Down);
  key(field, Qt::Key_Down);
  in.results = {candidate("A", "a"), candidate("B", "b")};
  picker.setInputs(in);
  // The two Down keys had put the highlight on row 2. With two rows left the last index is 1, so
  // it moves there and does not jump back to the first.
  EXPECT_EQ(picker.highlighted(), 1);
  EXPECT_TRUE(picker.emptyLine()->isHidden());

  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(picker.outsideLink());
  ASSERT_TRUE(link);
  // Runs the link through its accessible press action, the way assistive technology does, so the
  // link must work without a mouse or a key event.
  EXPECT_TRUE(test::runAccessibleAction(link, QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(run.outside, 1);
}

}  // namespace
}  // namespace quorvel
