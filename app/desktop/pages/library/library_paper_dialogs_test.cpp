/*
 * Checks the desktop dialogs behind the paper actions: their wording, the processing confirmation,
 * the answers given once the page is gone, and the routes of the hand-offs. The dialog tests start
 * a question, find the modal route it opened, click a button and only then await the answer. The
 * hand-off test needs no window, since those calls go through the hooks alone.
 */
#include "desktop/pages/library/library_paper_dialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/navigation/desktop_route_test_printer.h"
#include "desktop/pages/library/library_dialogs.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/overlay_test_fixture.h"
#include "features/library/library_folders.h"
#include "models/ask_scope.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

struct DialogTextCase {
  const char* name;
  QString actual, expected;
};

class DialogTexts : public ::testing::TestWithParam<DialogTextCase> {};

// The texts are built while the cases are listed, so the body only has to compare two finished
// strings.
TEST_P(DialogTexts, ReadAsWritten) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// Over the length limit for a title, so the five-paper case below also shows the cut to 69
// characters and an ellipsis.
const QString kLong = QString(80, u'x');

// Singular and plural differ in more than the noun: "It leaves" becomes "They leave", and "cite
// it" becomes "cite them". The last case cuts the message at the first " go " to compare the list
// of names alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTexts,
    ::testing::Values(
        DialogTextCase{"MoveOneTitle", moveDialogTitle(1), "Move paper to a folder"},
        DialogTextCase{"MoveFourTitle", moveDialogTitle(4), "Move 4 papers to a folder"},
        DialogTextCase{"MoveOneAction", moveDialogAction(1), "Move paper"},
        DialogTextCase{"MoveFourAction", moveDialogAction(4), "Move 4 papers"},
        DialogTextCase{"MoveOneText", moveDialogText(1),
                       "It leaves the folders it is in now. Nothing else about it changes."},
        DialogTextCase{"MoveTwoText", moveDialogText(2),
                       "They leave the folders they are in now. Nothing else about them changes."},
        DialogTextCase{"TagOne", tagDialogTitle(1), "Add a tag"},
        DialogTextCase{"TagThree", tagDialogTitle(3), "Tag 3 papers"},
        DialogTextCase{"DeleteOneTitle", deleteDialogTitle(1), "Delete this paper?"},
        DialogTextCase{"DeleteFiveAction", deleteDialogAction(5), "Delete 5 papers"},
        DialogTextCase{
            "DeleteOneMessage", deleteDialogMessage({"A"}),
            "“A” goes to Recently deleted, where it can be restored until the project’s bin is emptied. "
            "Notes and drafts that cite it keep their text."},
        DialogTextCase{
            "DeleteFiveMessage", deleteDialogMessage({"A", "B", kLong, "D", "E"}),
            "“A”, “B”, “" + QString(69, u'x') +
                "…” and 2 more go to Recently deleted, where they can be restored until the project’s "
                "bin is emptied. Notes and drafts that cite them keep their text."},
        DialogTextCase{"DeleteThreeNamesAll",
                       deleteDialogMessage({"A", "B", "C"}).section(QStringLiteral(" go "), 0, 0),
                       "“A”, “B”, “C”"}),
    test::CaseName());

class LibraryPaperDialogsTest : public test::OverlayHostTest {
 protected:
  // The text of each label at any depth below the root, so a test needn't know how the dialog
  // nests its title and body.
  static QStringList textsOf(QWidget* root) {
    QStringList out;
    for (auto* label : root->findChildren<TextLabel*>()) out << label->text();
    return out;
  }
};

TEST_F(LibraryPaperDialogsTest, TheProcessingConfirmationShowsTheCostAndOnlyProcessConfirms) {
  LibraryPaperDialogs dialogs(window.get(), {});
  // Cancel goes first, then Process, each on a dialog of its own. The check for open routes at the
  // end of a round makes sure the next round can't find the old dialog.
  for (const bool process : {false, true}) {
    // The task runs up to its first wait at once, so the dialog is already open on the next line.
    // Awaiting it before the click would wait for an answer that nobody gives.
    auto answer = dialogs.confirmProcess(QStringLiteral("Run the stages."), 1200);
    ModalRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(textsOf(route).contains("Process this paper?"));
    EXPECT_TRUE(textsOf(route).contains("Run the stages."));
    DButton* run = buttonLabelled(route, QStringLiteral("Process"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->variant(), DButtonVariant::primary);
    // Searched for inside the button, so a badge elsewhere in the dialog would not satisfy the
    // test.
    const QList<CostBadge*> badges = run->findChildren<CostBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->accessibleFallbackName(), "1,200 credits");
    test::click(process ? run : buttonLabelled(route, QStringLiteral("Cancel")));
    EXPECT_EQ(test::await(std::move(answer)), process);
    EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  }
}

TEST_F(LibraryPaperDialogsTest, WithoutItsPageEveryDialogAnswersACancelAndShowsNothing) {
  auto page = std::make_unique<QWidget>(window.get());
  LibraryPaperDialogs dialogs(page.get(), {});
  // The page dies after the dialogs object is built but before any question is asked; this clears
  // the guarded anchor, which is then null in all four calls.
  page.reset();
  EXPECT_FALSE(test::await(dialogs.confirmDelete({QStringLiteral("A")})));
  EXPECT_EQ(test::await(dialogs.chooseFolder(1, {})).has_value(), false);
  EXPECT_EQ(test::await(dialogs.chooseTag(2, {})), std::nullopt);
  EXPECT_FALSE(test::await(dialogs.confirmProcess(QStringLiteral("Run."), 5)));
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
}

TEST(LibraryPaperDialogsRoutes, TheHandOffsAreTheProjectsRoutes) {
  QList<DesktopRoute> routes;
  // A null anchor is enough here: the hand-offs never read it.
  LibraryPaperDialogs dialogs(nullptr, {[&](const DesktopRoute& route) { routes.append(route); }, {}});
  dialogs.openAsk("p1", AskScope::papers({1, 2}));
  dialogs.openComparison("p1", {1, 2});
  dialogs.openSimilar("p1", 3);
  EXPECT_EQ(routes, (QList<DesktopRoute>{WorkspaceRoute::newThreadAbout("p1", AskScope::papers({1, 2})),
                                         WorkspaceRoute::compareDraft("p1", {1, 2}),
                                         WorkspaceRoute::discoverFromPaper("p1", 3)}));
  // With neither hook set, both calls have to return quietly; there is nothing to check afterwards
  // beyond reaching the end.
  LibraryPaperDialogs unhooked(nullptr, {});
  unhooked.openComparison("p1", {1, 2});
  unhooked.openCiteExport({});
}

}  // namespace
}  // namespace quorvel
