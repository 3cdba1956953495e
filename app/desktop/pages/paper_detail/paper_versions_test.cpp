/*
 * Tests the version row of the paper page and the text helpers behind it. The first two tests call
 * the helpers on papers built from JSON. The others show a real PaperVersions widget against a
 * service with canned replies and drive it by clicks and keys. What the row does is then read from
 * three places: the requests the service received, the last toast, and `opened`, which collects
 * the paper ids the row asks to open. Link and unlink run as coroutines, so those tests wait for a
 * state to appear before they check it.
 */
#include "desktop/pages/paper_detail/paper_versions.h"

#include <QLineEdit>
#include <QTest>

#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The count comes from whichever source is larger: one listed version with a version_count of 3
// gives 3, while two listed versions without a version_count give 2. Paper 9 is missing from its
// own list and has no label, so its chip falls back to "Version" although the count is still 2.
TEST(PaperVersionTexts, TheChipNamesTheShownVersionOrTheRecordsLabel) {
  // The name is streamed into each failure, since a bare mismatch inside the loop would not tell
  // which row of the table it came from.
  struct Case {
    const char* name;
    std::string paper;
    QString chip;
    qint64 count;
  };
  const QList<Case> cases{
      {"no versions", R"({"id":1})", "Version", 1},
      {"a label only", R"({"id":1,"version_label":"Preprint"})", "Preprint", 1},
      {"one listed, count 3",
       R"({"id":1,"version_count":3,"versions":[{"paper_id":1,"label":"v2","has_file":true}]})", "v2", 3},
      {"primary without a file",
       R"({"id":1,"versions":[{"paper_id":2,"label":"Preprint","has_file":true},
                             {"paper_id":1,"label":"Published","is_primary":true}]})",
       "Published \u00B7 primary \u00B7 record only", 2},
      {"unlabelled and not listed", R"({"id":9,"versions":[{"paper_id":1},{"paper_id":2}]})", "Version", 2},
  };
  for (const Case& c : cases) {
    const Paper paper = test::paperOf(c.paper);
    EXPECT_EQ(paperVersionChip(paper), c.chip) << c.name;
    EXPECT_EQ(paperVersionCount(paper), c.count) << c.name;
  }
}

// Of the four papers, 1 is the shown one and 2 shares its work W1, so 3 and 4 remain. Paper 4 has
// no work id and must not be taken for a member of W1.
TEST(PaperVersionTexts, CandidatesLeaveOutThePaperAndItsOwnWork) {
  const Paper shown = test::paperOf(R"({"id":1,"title":"Shown","work_id":"W1"})");
  const QList<Paper> papers{shown, test::paperOf(R"({"id":2,"title":"Same work","work_id":"W1"})"),
                            test::paperOf(R"({"id":3,"title":"Graph Theory","work_id":"W3"})"),
                            test::paperOf(R"({"id":4,"title":"No work id"})")};
  QList<qint64> ids;
  for (const Paper& p : paperVersionCandidates(papers, shown)) ids << p.id();
  EXPECT_EQ(ids, (QList<qint64>{3, 4}));
  // The spaces and the capitals both have to be ignored for "  GRAPH " to find "Graph Theory".
  const QList<Paper> filtered = filterVersionCandidates(paperVersionCandidates(papers, shown), "  GRAPH ");
  ASSERT_EQ(filtered.size(), 1);
  EXPECT_EQ(filtered.first().id(), 3);
  // A paper without a work id keeps every other paper, even those without one.
  EXPECT_EQ(paperVersionCandidates(papers, test::paperOf(R"({"id":4})")).size(), 3);
}

class PaperVersionsTest : public test::PaperContentTest {
 protected:
  // Builds the row with a callback that only records the id, so a test can check which paper would
  // open without any page to open it.
  PaperVersions* show(const std::string& paper, bool canEdit = true) {
    auto* row =
        new PaperVersions(test::paperOf(paper), {.session = *session,
                                                 .library = *library,
                                                 .toasts = toasts,
                                                 .canEdit = canEdit,
                                                 .onOpenPaper = [this](qint64 id) { opened.append(id); }});
    return place(row, 640, 600);
  }
  // Gives null when no child has the name and type, which the tests read as "the row does not
  // offer this".
  template <class T = QWidget>
  T* named(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // The dialog is looked up through the open modal routes, not below `window`. It is null until
  // the route is open, so callers that wait must test it before using it.
  LinkVersionView* dialog() const {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (auto* view = route->findChild<LinkVersionView*>()) return view;
    return nullptr;
  }
  // Types into the filter as the user does (a programmatic setText is not an
  // edit and does not refilter), then lets the new rows show.
  static void typeFilter(LinkVersionView* view, const QString& text) {
    auto* editor = view->filter()->findChild<QLineEdit*>();
    // ASSERT_NE leaves only this function; the calling test goes on after it.
    ASSERT_NE(editor, nullptr);
    editor->setFocus(Qt::OtherFocusReason);
    // Selecting everything first makes the typed keys replace the earlier filter. An empty text
    // sends no keys at all, so clearing the field needs the Backspace.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
      QTest::keyClick(editor, Qt::Key_Backspace);
    else
      QTest::keyClicks(editor, text);
    QCoreApplication::processEvents();
    // Qt does not carry out deleteLater() in a plain processEvents() call here, so the deferred
    // deletes are sent by hand. Otherwise rows of the previous list could still be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString lastToast() const { return toasts.toasts().isEmpty() ? QString() : toasts.toasts().last().message; }

  ToastController toasts{clock};
  QList<qint64> opened;
};

// Each control has its own condition. The menu needs two listed versions, the count needs a group
// larger than one, linking needs the edit permission, and unlinking needs both that permission and
// a group. The third row tells the first two apart: one version listed of three gives a count but
// nothing to switch to.
TEST_F(PaperVersionsTest, WhatTheRowOffersFollowsTheGroupAndThePermission) {
  struct Case {
    const char* name;
    std::string paper;
    bool canEdit;
    bool menu, count, link, unlink;
  };
  const QList<Case> cases{
      {"single paper, editor", R"({"id":1})", true, false, false, true, false},
      {"single paper, reader", R"({"id":1})", false, false, false, false, false},
      {"one listed of three", R"({"id":1,"version_count":3,"versions":[{"paper_id":1}]})", true, false, true,
       true, true},
      {"two listed, reader", R"({"id":1,"versions":[{"paper_id":1},{"paper_id":2}]})", false, true, true,
       false, false},
  };
  for (const Case& c : cases) {
    show(c.paper, c.canEdit);
    EXPECT_EQ(named("paper-version-menu") != nullptr, c.menu) << c.name;
    // Menu and chip exclude each other: the plain chip stands in when there is no choice to offer.
    EXPECT_EQ(named("paper-version-chip") != nullptr, !c.menu) << c.name;
    EXPECT_EQ(named("paper-version-count") != nullptr, c.count) << c.name;
    EXPECT_EQ(named("paper-link-version") != nullptr, c.link) << c.name;
    EXPECT_EQ(named("paper-unlink-version") != nullptr, c.unlink) << c.name;
  }
  show(R"({"id":1,"version_count":3,"versions":[{"paper_id":1}]})");
  EXPECT_EQ(named<TextLabel>("paper-version-count")->text(), "3 versions");
}

TEST_F(PaperVersionsTest, TheMenuListsTheGroupWithTheShownOneCheckedAndOpensTheChoice) {
  auto* row = show(R"({"id":1,"versions":[{"paper_id":1,"label":"Preprint","has_file":true},
                                           {"paper_id":2,"label":"Published","is_primary":true,"has_file":true}]})");
  auto* trigger = named<DButton>("paper-version-menu");
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->toolTip(), "Switch paper version");
  trigger->setFocus(Qt::TabFocusReason);
  QTest::keyClick(trigger, Qt::Key_Return);
  ASSERT_TRUE(row->menu()->isOpen()) << "the keyboard opens the menu";
  const QList<DMenuItem> items = row->menu()->items();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].label, "Preprint");
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].label, "Published \u00B7 primary");
  EXPECT_FALSE(items[1].checked);
  // The menu marks the shown one (drawn and announced), not only the item.
  DMenuPanel* panel = row->menu()->panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->accessibleItem(0).state.checked);
  EXPECT_FALSE(panel->accessibleItem(1).state.checked);
  // Runs the item's callback directly instead of clicking the panel, so this checks where the
  // choice leads and not the mouse handling.
  items[1].onSelected();
  EXPECT_EQ(opened, QList<qint64>{2});
  row->menu()->close();
}

// Follows the whole path: load the candidates, filter, choose, confirm, post, toast, open. Paper 4
// shares W1 with the shown paper, so only 2 and 3 may be listed.
TEST_F(PaperVersionsTest, LinkingAChosenCandidateAnnouncesTheGroupAndOpensThePrimary) {
  service.on("GET", api("/papers"), FixtureReply::json(200, R"({"papers":[
      {"id":1,"title":"Shown","work_id":"W1"},{"id":2,"title":"Graph theory"},
      {"id":3,"title":"Sparse graphs"},{"id":4,"title":"Same work","work_id":"W1"}],
      "pagination":{"total":4}})"));
  // The reply names paper 3 as primary, lists a single version and gives no count, which is the
  // sparse case the toast has to cope with.
  service.on(
      "POST", api("/projects/p1/papers/versions/link"),
      FixtureReply::json(200, R"({"paper":{"id":3,"versions":[{"paper_id":1}]},"primary_paper_id":3})"));
  show(R"({"id":1,"title":"Shown","work_id":"W1"})");
  test::click(named("paper-link-version"));
  // The dialog exists before its papers have arrived, so the wait covers both.
  ASSERT_TRUE(test::waitUntil([&] { return dialog() && dialog()->candidates(); }));
  LinkVersionView* view = dialog();
  EXPECT_EQ(view->shown(), (QStringList{"Graph theory", "Sparse graphs"}));
  const auto listed = service.requestsTo(api("/papers"));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back().paramValues("page_size"), std::vector<std::string>{"100"});
  EXPECT_EQ(listed.back().paramValues("sort"), std::vector<std::string>{"title"});
  EXPECT_EQ(listed.back().paramValues("direction"), std::vector<std::string>{"asc"});

  typeFilter(view, QStringLiteral("sparse"));
  EXPECT_EQ(view->shown(), QStringList{"Sparse graphs"});
  const auto rows = view->findChildren<QWidget*>(QStringLiteral("version-candidate"));
  ASSERT_EQ(rows.size(), 1) << "the rows of the earlier list are gone";
  ASSERT_TRUE(rows.front()->isVisible());
  test::click(rows.front());
  // The choice was made under the filter "sparse"; hiding that row and showing it again must not
  // lose it.
  typeFilter(view, QStringLiteral("nothing like it"));
  EXPECT_EQ(view->shown(), QStringList{"No paper matches."});
  typeFilter(view, QString());
  EXPECT_EQ(view->shown(), (QStringList{"Graph theory", "Sparse graphs"}));
  ASSERT_TRUE(view->chosen());
  EXPECT_EQ(view->chosen()->id(), 3) << "the filter keeps the choice";

  QWidget* confirm = nullptr;
  // The confirm button belongs to the dialog around the view, so it is searched from the route and
  // not from `view`.
  for (ModalRoute* route : ModalRoute::openRoutes())
    if (auto* b = route->findChild<QWidget*>(QStringLiteral("link-version-confirm"))) confirm = b;
  ASSERT_NE(confirm, nullptr);
  test::click(confirm);
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QList<qint64>{3});
  EXPECT_EQ(lastToast(), "Linked 2 versions") << "one listed version and no count still make two";
  const auto posted = service.requestsTo(api("/projects/p1/papers/versions/link"));
  ASSERT_EQ(posted.size(), 1U);
  // The shown paper comes first and the chosen one second. Comparing parsed JSON ignores spacing
  // but still checks this order.
  EXPECT_EQ(Json::parse(posted.front().body), Json::parse(R"({"paper_ids":[1,3]})"));
  settle();
}

// The error text takes the place of the list, and closing the dialog without a choice must end
// link() before it posts.
TEST_F(PaperVersionsTest, ACandidateLoadThatFailsShowsItsMessageAndCancelLinksNothing) {
  service.on("GET", api("/papers"),
             FixtureReply::json(500, R"({"error":{"message":"Library unavailable"}})"));
  show(R"({"id":1,"title":"Shown"})");
  test::click(named("paper-link-version"));
  ASSERT_TRUE(test::waitUntil([&] { return dialog() && dialog()->loadError(); }));
  EXPECT_EQ(dialog()->shown(), QStringList{"Library unavailable"});
  ModalRoute::openRoutes().last()->close();
  // Lets the closing take effect first; a request sent in answer to it would otherwise be missed
  // by the checks below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/papers/versions/link")).empty());
  EXPECT_TRUE(opened.isEmpty());
  settle();
}

// The two replies are used in turn: the first click meets the 409 and the second the 200. The row
// has to stay usable after the refusal for the second click to work.
TEST_F(PaperVersionsTest, UnlinkOpensTheReturnedPaperOrToastsTheFailure) {
  service.onSequence("DELETE", api("/papers/1/versions"),
                     {FixtureReply::json(409, R"({"error":{"message":"The group changed"}})"),
                      FixtureReply::json(200, R"({"id":1,"title":"Shown"})")});
  show(R"({"id":1,"version_count":2,"versions":[{"paper_id":1},{"paper_id":2}]})");
  test::click(named("paper-unlink-version"));
  ASSERT_TRUE(test::waitUntil([&] { return lastToast() == "The group changed"; }));
  EXPECT_TRUE(opened.isEmpty()) << "a failure changes nothing";
  test::click(named("paper-unlink-version"));
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QList<qint64>{1});
  EXPECT_EQ(lastToast(), "Version unlinked");
  settle();
}

}  // namespace
}  // namespace quorvel
