/*
 * Runs the references tab against a scripted service and checks what its rows show, which actions
 * they offer and which requests these send. Replies are registered before the tab is made, since
 * its constructor starts the loads, and the tests then wait until the expected rows or titles
 * appear. Searches in the match panel wait on a test clock that is moved by hand. Opened papers,
 * searched titles and web addresses are collected in lists instead of leaving the test.
 */
#include "desktop/pages/paper_detail/paper_references_tab.h"

#include <QLineEdit>
#include <QTest>

#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/paper/reference_match_search.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Each entry stands for one case: 11 is complete with a DOI, 12 has only printed text and an
// address that is not a web address, 13 is already matched, 14 has a title but no identifier, and
// 15 has an arXiv id. The tests address them by position, so the order matters.
const char* kReferences = R"json([
  {"id": 11, "sequence_number": 7, "title": "Deep residual learning", "authors": ["He", "Zhang"],
   "year": 2016, "venue": "CVPR", "doi": "10.1109/cvpr.2016.90"},
  {"id": 12, "sequence_number": 123, "raw_text": "Smith J. Notes on things, 1999.", "url": "javascript:alert(1)"},
  {"id": 13, "title": "Already matched", "in_library": true, "matched_file_id": 42, "matched_title": "Matched paper",
   "match_confidence": 0.949},
  {"id": 14, "sequence_number": 2, "title": "Only a title", "year": 2001},
  {"id": 15, "sequence_number": 3, "title": "A preprint", "arxiv_id": "1706.03762"}])json";

// Has a file and a completed parse, the two conditions for offering the parse button.
const char* kPaper = R"({"id": 1, "project_id": "p1", "title": "Alpha", "has_file": true,
  "parsing_status": "completed"})";

class PaperReferencesTabTest : public test::PaperContentTest {
 protected:
  // Builds and places the tab with the given rights. No price quotes are supplied, so hints and
  // buttons carry no price.
  PaperReferencesTab* show(bool canAdd = true, bool canEdit = true, const char* paperJson = kPaper,
                           int width = 1000) {
    PaperReferencesTab::Inputs inputs;
    inputs.canAdd = canAdd;
    inputs.canEdit = canEdit;
    inputs.openPaper = [this](qint64 id) { opened.append(id); };
    inputs.find = [this](const QString& title) { found.append(title); };
    inputs.openWeb = [this](const QUrl& url) { host.opened.append(url); };
    // Reads the member at each call, so a test can set it before the tab is shown.
    inputs.online = [this] { return online; };
    // The match control receives its own copy of the edit right and of the open callback, which is
    // why openPaper must be set before this.
    inputs.match = {.canEdit = canEdit,
                    .openPaper = inputs.openPaper,
                    .api = &quorvelApi.library,
                    .clock = &clock,
                    .projectId = QStringLiteral("p1")};
    return place(new PaperReferencesTab(paper(Json::parse(paperJson)), std::move(inputs)), width, 900);
  }
  // Searched anew on each call: every rebuild replaces the rows, so a row pointer must not be kept
  // across a redraw.
  QList<QWidget*> rows() const { return window->findChildren<QWidget*>(QStringLiteral("reference-row")); }
  QString text(QWidget* row, const char* name) const {
    auto* label = row->findChild<TextLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  // Collects every pill in the row, including the one inside the match control, which is why
  // "Match" comes before "Add".
  QStringList pills(QWidget* row) const {
    QStringList labels;
    for (auto* pill : row->findChildren<PaperPill*>()) labels << pill->options().label;
    return labels;
  }
  ReferenceMatchControl* match(QWidget* row) const { return row->findChild<ReferenceMatchControl*>(); }
  PaperPill* pill(QWidget* row, const QString& label) const {
    for (auto* pill : row->findChildren<PaperPill*>())
      if (pill->options().label == label) return pill;
    return nullptr;
  }
  QString stateTitle() const {
    auto* state = window->findChild<PaperTabState*>();
    return state ? state->titleLabel()->text() : QStringLiteral("<none>");
  }

  QList<qint64> opened;
  QStringList found;
  bool online = true;
};

TEST_F(PaperReferencesTabTest, EachRowShowsItsNumberTextAndWhatCanBeDoneWithIt) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  show();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  struct Row {
    const char* number;
    const char* title;
    const char* byline;
    QStringList pills;
  };
  // Numbers are padded to two digits: 7 gives "07", 123 stays, and a missing number gives "00". A
  // confidence of 0.949 rounds to 95%. With a DOI or arXiv id the row offers Add, with only a
  // title Find, and with neither just the match.
  const Row expected[] = {
      {"07", "Deep residual learning", "He & Zhang \u00B7 CVPR 2016", {"Match", "Add"}},
      {"123", "Smith J. Notes on things, 1999.", "As printed in the bibliography", {"Match"}},
      {"00", "Already matched", "", {"Suggested 95%"}},
      {"02", "Only a title", "2001", {"Match", "Find"}},
      {"03", "A preprint", "", {"Match", "Add"}},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text(rows()[i], "reference-number"), expected[i].number);
    EXPECT_EQ(text(rows()[i], "reference-title"), expected[i].title);
    EXPECT_EQ(text(rows()[i], "reference-byline"), QString::fromUtf8(expected[i].byline));
    EXPECT_EQ(pills(rows()[i]), expected[i].pills);
  }
  EXPECT_EQ(pill(rows()[2], "Suggested 95%")->options().tooltip, "Open \u201CMatched paper\u201D");
  // The pill opens the matched paper, 42, and not the reference's own id, 13.
  test::click(pill(rows()[2], "Suggested 95%"));
  EXPECT_EQ(opened, QList<qint64>{42});
  test::click(pill(rows()[3], "Find"));
  EXPECT_EQ(found, QStringList{"Only a title"});
  EXPECT_EQ(pill(rows()[0], "Add")->options().tooltip, "Add to this project.") << "no price made up";
  settle();
}

TEST_F(PaperReferencesTabTest, TheSourceOpensOnlyAsAWebAddress) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  show();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  auto* doi = rows()[0]->findChild<DIconButton*>(QStringLiteral("reference-source"));
  ASSERT_NE(doi, nullptr);
  test::click(doi);
  // The button is present even for an address that will not open; the check happens when it is
  // pressed.
  auto* hostile = rows()[1]->findChild<DIconButton*>(QStringLiteral("reference-source"));
  ASSERT_NE(hostile, nullptr);
  test::click(hostile);
  auto* arxiv = rows()[4]->findChild<DIconButton*>(QStringLiteral("reference-source"));
  // The Return key must work like a click.
  test::key(arxiv, Qt::Key_Return);
  // Three buttons were used but only two addresses arrive, both built from identifiers, as neither
  // entry carries a url.
  EXPECT_EQ(host.opened, (QList<QUrl>{QUrl("https://doi.org/10.1109/cvpr.2016.90"),
                                      QUrl("https://arxiv.org/abs/1706.03762")}))
      << "a javascript: address never reaches the browser";
  settle();
}

TEST_F(PaperReferencesTabTest, WithoutRightsOnlyTheMatchStaysAndItOpensThePaper) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  // Neither adding nor editing is allowed.
  show(false, false);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  // Without edit rights the unmatched rows have no Match pill either, so only the third row keeps
  // one.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(pills(rows()[i]), i == 2 ? QStringList{"Suggested 95%"} : QStringList{}) << i;
  // This entry has no source link, so any icon button found here would be the one for correcting
  // the match.
  EXPECT_EQ(rows()[2]->findChildren<DIconButton*>().size(), 0)
      << "no Correct this match without library.edit";
  settle();
}

TEST_F(PaperReferencesTabTest, AnAddRunsOnceAndTheRowStaysQueuedAfterTheListReloads) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  FixtureReply held = FixtureReply::json(201, R"({"id": 90, "title": "Deep residual learning"})");
  // Holds back the reply until release, which keeps the add running long enough to see the busy
  // pill.
  held.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/papers/import"), held);
  auto* tab = show();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  test::click(pill(rows()[0], "Add"));
  ASSERT_TRUE(pill(rows()[0], "Add")->options().busy);
  // The second click lands on the redrawn, busy pill and must not start another import. The count
  // is checked again after the release.
  test::click(pill(rows()[0], "Add"));
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/projects/p1/papers/import")).size() == 1; }));
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return tab->added() == QList<qint64>{11}; }));
  EXPECT_EQ(pills(rows()[0]), (QStringList{"Match", "QUEUED"}));
  const auto imports = service.requestsTo(api("/projects/p1/papers/import"));
  ASSERT_EQ(imports.size(), 1U);
  // An import has to carry a key that lets a repeated request be recognised.
  EXPECT_FALSE(imports[0].header("idempotency-key").empty());
  // Replaces the references with newly read ones. The queued mark has to come from the tab,
  // because the service's reply still says nothing about the add.
  test::await(detail->loadReferences(true));
  QCoreApplication::processEvents();
  EXPECT_EQ(pills(rows()[0]), (QStringList{"Match", "QUEUED"})) << "still queued after the reload";
  settle();
}

TEST_F(PaperReferencesTabTest, MatchingSearchesTheLibraryAndStoresTheChoice) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  // The answer contains paper 1, the very paper on show. It must not be offered as a match for its
  // own reference.
  service.on("GET", api("/papers"), FixtureReply::json(200, R"json({"papers": [{"id": 1, "title": "Alpha"},
      {"id": 55, "title": "Deep residual learning (copy)"}]})json"));
  service.on("PUT", api("/papers/1/references/11/match"), FixtureReply::json(200, R"json({"id": 11})json"));
  show();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  ReferenceMatchControl* control = match(rows()[0]);
  // A row laid out on a later turn of a loaded machine is not clickable yet.
  ASSERT_TRUE(test::waitUntil([&] {
    PaperPill* shown = pill(rows()[0], "Match");
    return shown != nullptr && shown->isVisible();
  }));
  test::click(pill(rows()[0], "Match"));
  ASSERT_TRUE(control->popover()->isOpen());
  ASSERT_NE(control->field(), nullptr);
  EXPECT_EQ(control->field()->text(), "Deep residual learning") << "the search starts from the title";
  // Typing and opening only schedule a search; it goes out when the clock has passed the debounce
  // time.
  clock.advance(ReferenceMatchSearch::debounce);
  // Waiting for the count alone is not enough, since the line "Searching…" also counts as a
  // choice.
  ASSERT_TRUE(
      test::waitUntil([&] { return control->choices().size() == 2 && !control->search()->searching(); }));
  EXPECT_EQ(control->choices(), (QStringList{"No library match", "Deep residual learning (copy)"}));

  QLineEdit* line = control->field()->lineEdit();
  // Selecting everything first makes the typed text replace the title instead of extending it.
  line->selectAll();
  QTest::keyClicks(line, "zzz");
  // Set before the clock moves, so the search for "zzz" already meets this reply.
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"json({"papers": [{"id": 1, "title": "Alpha"}]})json"));
  clock.advance(ReferenceMatchSearch::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return control->choices().contains("No papers found"); }))
      << "only the paper shown came back";
  line->selectAll();
  QTest::keyClicks(line, "Deep");
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"json({"papers": [{"id": 55, "title": "Deep copy"}]})json"));
  clock.advance(ReferenceMatchSearch::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return control->choices().contains("Deep copy"); }));
  // Lets pending work finish, so the lines looked up next are the ones on show.
  settle();

  const auto lines = control->popover()->panel()->findChildren<QWidget*>(QStringLiteral("match-choice"));
  // Position 0 is "No library match", so 1 is the first paper found.
  QWidget* choice = lines.value(1);
  ASSERT_NE(choice, nullptr);
  test::click(choice);
  // Until the service has read the whole request its body may still be empty.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto sent = service.requestsTo(api("/papers/1/references/11/match"));
    return !sent.empty() && !sent[0].body.empty();
  }));
  const auto put = service.requestsTo(api("/papers/1/references/11/match"));
  // The body must carry the id of the chosen library paper, not that of the reference.
  EXPECT_EQ(Json::parse(put[0].body).value("matched_paper_id", Json()), 55) << put[0].body;
  settle();
}

TEST_F(PaperReferencesTabTest, AnEmptyListSaysWhereTheBibliographyStands) {
  // One paper state with the reply to its reference request, and the texts and parse button
  // expected from them.
  struct Case {
    const char* paper;
    int status;
    const char* title;
    const char* message;
    bool parse;
  };
  // The cases pin down the order in which reasons are considered. In the second the parse is
  // completed, yet the unpaid summary wins and no button appears. The failed load uses the status
  // "none", which no earlier branch explains, so the error itself is reported. Only the last case
  // offers the button.
  const Case cases[] = {
      {R"({"id":1,"has_file":true,"parsing_status":"processing"})", 200, "Reading the bibliography",
       "References are parsed while the paper is processed.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"completed","summarization_status":"needs_credits"})", 200,
       "Waiting for credits",
       "The bibliography is parsed once this paper is processed. Nothing has been charged.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"failed","summarization_error":"The PDF is encrypted."})",
       200, "The references could not be read", "The PDF is encrypted.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"failed"})", 200, "The references could not be read",
       "Processing this paper failed.", false},
      {R"({"id":1,"has_file":false})", 200, "No references",
       "This paper has no PDF, so there is no bibliography to read.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"pending"})", 200, "No references yet",
       "The bibliography is parsed alongside the summary.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"none"})", 500, "The references did not load",
       "Try again in a moment.", false},
      {R"({"id":1,"has_file":true,"parsing_status":"completed"})", 200, "No references yet",
       "The bibliography is parsed alongside the summary.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    service.on("GET", api("/papers/1/references"),
               c.status == 200 ? FixtureReply::json(200, "[]")
                               : FixtureReply::json(c.status, R"({"error":{"code":"internal"}})"));
    // The tab refers to its controller, so the window holding the tab goes first and the
    // controller is disposed of afterwards. In the first round there is no controller yet.
    window.reset();
    if (detail) detail->dispose();
    auto* tab = show(true, true, c.paper);
    // Waits for the load to end as well as for the title, so the message and button are read from
    // the final state.
    ASSERT_TRUE(test::waitUntil([&] { return !detail->references().loading && stateTitle() == c.title; }))
        << stateTitle().toStdString();
    EXPECT_EQ(window->findChild<PaperTabState*>()->messageLabel()->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(tab->parseButton() != nullptr, c.parse);
    settle();
  }
}

TEST_F(PaperReferencesTabTest, TheReparseButtonNeedsAConnectionAndTheRightToSpend) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  // Must be set before the tab is made, because the button takes its state when it is built.
  online = false;
  auto* tab = show();
  ASSERT_TRUE(test::waitUntil([&] { return tab->parseButton() != nullptr; }));
  // The button is still shown but does nothing, and its tooltip gives the reason.
  EXPECT_FALSE(tab->parseButton()->isActionable());
  EXPECT_EQ(tab->parseButton()->toolTip(), "Parsing a bibliography needs a connection.");
  settle();
}

TEST_F(PaperReferencesTabTest, GridColumnsFollowTheWidth) {
  // The pairs sit on both sides of each step: two columns need 2 * 440 + 36 = 916 pixels and three
  // need 3 * 440 + 2 * 36 = 1392. Widths below 440 still get one column and very wide ones no more
  // than three.
  const std::pair<int, int> cases[] = {{300, 1},  {440, 1},  {915, 1}, {916, 2},
                                       {1391, 2}, {1392, 3}, {3000, 3}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(referenceColumns(width), columns) << width;
}

TEST_F(PaperReferencesTabTest, ScreensAtThePaneBreakpoints) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, kReferences));
  // Shows the same five references at each width; a width counts as ready once all five rows
  // exist.
  screens(
      QStringLiteral("paper_references"), {640, 780, 880, 1040},
      [&](int width) { show(true, true, kPaper, width); }, [&] { return rows().size() == 5; });
}

}  // namespace
}  // namespace quorvel
