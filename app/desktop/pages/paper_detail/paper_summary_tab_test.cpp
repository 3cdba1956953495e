/*
 * Drives the summary tab inside a whole paper pane, with the server's answers scripted per path,
 * and judges it by the widgets found under the pane. A test registers its answers, has the library
 * select paper 7 when a summary is wanted, then opens the pane, because opening it is what sends
 * the requests. Answers arrive later and may rebuild the tab, so tests wait for a widget or a
 * value, then until no exchange is under way, before they look further. The session, the library
 * and the pane are shared through the fixture, and the library keeps its summary when a pane is
 * replaced. One test needs none of this and checks the line of text above a linked note directly.
 */
#include "desktop/pages/paper_detail/paper_summary_tab.h"

#include <QPointer>

#include <gtest/gtest.h>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/paper_detail/paper_figures_action.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_summary_body.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_controller.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Holds one signed-in project with its library, and at most one pane at a time over them. The pane
// can be closed and opened again within a test while the session and library live on.
class PaperSummaryTabTest : public test::ShellServicesTest {
 protected:
  // The order matters: the library is built on the session, so the session comes first and has its
  // controller inputs set before the library uses it. The record answer stands here because the
  // tests that use this fixture all open paper 7; summaries, notes and prices are left to each
  // test.
  void SetUp() override {
    signIn();
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    service.on("GET", api("/papers/7/record"), FixtureReply::json(200, R"({"id":7,"title":"Attention"})"));
  }
  // Undoes the setup from the outside in: the pane refers to the library and the session, and the
  // library to the session. Resetting a pane that a test has already closed does nothing. The
  // session and library objects themselves are freed later, with the fixture.
  void TearDown() override {
    pane.reset();
    library->dispose();
    session->dispose();
  }
  // The paper's state comes from this JSON alone, so a test picks the tab's form through fields
  // such as "has_file" and "summarization_status". The new pane is built before the assignment
  // drops the old one, so a test that reopens resets `pane` first; otherwise two panes would
  // briefly share the library.
  void open(Json paper) {
    PaperDetailInputs in{.paper = Paper::fromJson(std::move(paper)), .tab = PaperTab::summary};
    pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(in));
    pane->resize(900, 1400);
    pane->show();
  }
  // Searches the whole pane by type, afresh on each call. The pointers are good only until the tab
  // is next rebuilt. T needs its own Q_OBJECT, since the search matches on the meta-object and
  // would otherwise accept its base class too.
  template <class T>
  QList<T*> all() const {
    return pane->findChildren<T*>();
  }

  // Members are destroyed in reverse order, so this order keeps the session alive longest and lets
  // the pane go first, even without TearDown.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailPane> pane;
};

TEST_F(PaperSummaryTabTest, ResultsAssessmentAndKeywordsAreDrawnAsCardsAndChips) {
  // The answer mixes full and missing parts on purpose: the second result has no value, and the
  // strengths are empty while the weaknesses are not.
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Units, upright.",
    "contributions":["One","Two"],"reported_results":[{"value":"250+","label":"unit macros"},{"label":"no value"}],
    "strengths":[],"weaknesses":["No number formatting"],"keywords":["SI","units"],"has_assessment":true,
    "summarized_at":"2026-02-03T09:30:00Z","summary_preset_name":"Default","language":"en"})"));
  test::await(library->selectPaper(7));
  open(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}, {"summarization_status", "completed"}});
  ASSERT_TRUE(test::waitUntil([&] { return !all<SummaryResultCard>().isEmpty(); }));
  QStringList values;
  // Value and label are joined so that one comparison covers content, count and order. The result
  // without a value must still get a card, with a dash in the value's place: "—|no value".
  for (auto* card : all<SummaryResultCard>()) values << card->value() + u'|' + card->label();
  EXPECT_EQ(values, (QStringList{"250+|unit macros", "—|no value"}));
  auto* strengths = pane->findChild<SummaryCritiqueCard*>(QStringLiteral("summary-strengths"));
  auto* weaknesses = pane->findChild<SummaryCritiqueCard*>(QStringLiteral("summary-weaknesses"));
  ASSERT_TRUE(strengths && weaknesses) << "both cards show when either list has items";
  // An empty list is told in words on its card, so the reader can tell "none named" from a card
  // that failed to fill.
  EXPECT_EQ(strengths->accessibleDescription(), "The model named none.");
  EXPECT_EQ(weaknesses->items(), QList<QString>{"No number formatting"});
  auto* keywords = pane->findChild<QWidget*>(QStringLiteral("summary-keywords"));
  ASSERT_NE(keywords, nullptr);
  EXPECT_EQ(keywords->findChildren<DTagChip*>().size(), 2);
  // Markers without a positive number are passed over, which leaves those of the numbered list:
  // the two contributions give 1 and 2, in that order.
  QList<int> numbers;
  for (auto* marker : all<SummaryListMarker>())
    if (marker->number() > 0) numbers << marker->number();
  EXPECT_EQ(numbers, (QList<int>{1, 2}));
  auto* again = pane->findChild<DButton*>(QStringLiteral("summary-regenerate"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->toolTip(), "Regenerate the English summary");
  // The pane sends more requests than the one this test looks at. Letting them finish keeps an
  // answer from arriving while TearDown takes the pane and library apart.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST(SummaryNoteMeta, NamesTheOriginTheAuthorAndWhen) {
  // The same `now` makes the timestamp and is handed to the function, so the age does not depend
  // on how long the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  // 300 seconds back gives "5 MIN AGO". The ISO format drops the milliseconds, which makes the
  // note less than a second older and leaves the minute count at 5.
  const QString fiveAgo = now.addSecs(-300).toUTC().toString(Qt::ISODate);
  // Parts that are missing are left out along with their separator: the reader note has no time
  // and so ends at the author. An absent source and "import" both read "WRITTEN BY HAND", and an
  // author name of blanks counts as no name.
  const struct {
    Json note;
    const char* meta;
  } cases[] = {
      {Json{{"source", "ask"}, {"is_mine", true}, {"updated_at", fiveAgo.toStdString()}},
       "FROM ASK · YOU · 5 MIN AGO"},
      {Json{{"source", "reader"}, {"is_mine", false}, {"author_name", "Grace"}}, "FROM THE READER · GRACE"},
      {Json{{"is_mine", false}}, "WRITTEN BY HAND"},
      {Json{{"source", "import"}, {"is_mine", false}, {"author_name", "  "}}, "WRITTEN BY HAND"},
  };
  // The note's JSON is printed on failure, because the cases have no names of their own.
  for (const auto& c : cases)
    EXPECT_EQ(summaryNoteMeta(PaperNoteSummary(shareJson(c.note)), now), c.meta) << c.note.dump();
}

TEST_F(PaperSummaryTabTest, LinkedNotesFollowTheSectionsAndTheirPageChipsOpenTheReader) {
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Units, upright.",
    "has_assessment":true,"language":"en"})"));
  // The first note repeats its title as a heading in the excerpt and cites two pages. The second
  // is empty throughout, to show what is drawn when title, excerpt and pages are all missing.
  service.on("GET", api("/papers/7/notes"), FixtureReply::json(200, R"([
      {"id":"n1","title":"Reading notes","excerpt":"# Reading notes\n\nThe proof holds.","source":"ask",
       "is_mine":true,"pages":[3,7]},
      {"id":"n2","title":"","excerpt":"","pages":[]}])"));
  test::await(library->selectPaper(7));
  open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
  ASSERT_TRUE(test::waitUntil([&] { return !all<SummaryNotes>().isEmpty(); }));
  auto* notes = all<SummaryNotes>().first();
  EXPECT_EQ(notes->accessibleName(), "Notes");
  const auto cards = notes->findChildren<QWidget*>(QStringLiteral("summary-note"));
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->findChild<TextLabel*>(QStringLiteral("summary-note-excerpt"))->text(),
            "The proof holds.")
      << "the excerpt starts under the title line";
  EXPECT_EQ(cards[0]->findChild<TextLabel*>(QStringLiteral("summary-note-meta"))->text(), "FROM ASK · YOU");
  EXPECT_EQ(cards[1]->findChild<TextLabel*>(QStringLiteral("summary-note-title"))->text(), "Untitled note");
  // An empty excerpt gets no label at all, not a blank one that would take up room in the card.
  EXPECT_EQ(cards[1]->findChild<TextLabel*>(QStringLiteral("summary-note-excerpt")), nullptr);
  // Both chips belong to the first note, whose pages are 3 and 7; the second note's empty list
  // adds none. The chip at index 1 is therefore the one for page 7.
  const QList<SummaryPageChip*> chips = notes->chips();
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips[1]->toolTip(), "Open the paper at page 7");
  test::click(chips[1]);
  // The click is followed to the navigator's current route, which covers the way from the chip
  // through the tab and the pane. The project id is not in the note: it is that of the session the
  // pane was opened with.
  ASSERT_TRUE(holds<ReaderRoute>(navigator.current()));
  const auto& reader = std::get<ReaderRoute>(navigator.current());
  EXPECT_EQ(reader.paperId, 7);
  EXPECT_EQ(reader.projectId, "p1");
  EXPECT_EQ(reader.page, 7);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  test::useTestAssets();
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    // The pane is built anew after the theme is applied, so the picture shows widgets created
    // under that theme. The library still holds the summary, so the paper need not be selected
    // again.
    pane.reset();
    open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
    ASSERT_TRUE(test::waitUntil([&] { return !all<SummaryNotes>().isEmpty(); }));
    QCoreApplication::processEvents();
    test::saveScreen(
        all<SummaryNotes>().first(),
        QStringLiteral("summary_notes_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
  // The theme belongs to the whole application, so it is put back for the tests that run after
  // this one in the same process.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

TEST_F(PaperSummaryTabTest, NoLinkedNotesDrawNoNotesBlock) {
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Units, upright.",
    "has_assessment":true,"language":"en"})"));
  service.on("GET", api("/papers/7/notes"), FixtureReply::json(200, "[]"));
  test::await(library->selectPaper(7));
  open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
  // A missing block cannot be waited for. The test waits for the notes to have a value, which an
  // empty list also gives, and then lets queued work run; checking sooner would pass merely
  // because the answer had not come.
  ASSERT_TRUE(test::waitUntil([&] { return pane->controller().notes().value.has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(all<SummaryNotes>().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperSummaryTabTest, TheNoSummaryProcessShowsAForbiddenRefusal) {
  service.on("POST", api("/papers/7/process"),
             FixtureReply::json(
                 403, R"({"error":{"code":"forbidden","message":"Viewers cannot process papers."}})"));
  // The paper is not selected in the library, so there is no summary to show, and having a file is
  // what gives the no-summary view something to process.
  open(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}, {"summarization_status", "none"}});
  DButton* process = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    process = pane->findChild<DButton*>(QStringLiteral("no-summary-process"));
    return process != nullptr;
  }));
  test::click(process);
  // The refusal reaches the user as a toast carrying the server's own message from the error body,
  // not a general text for status 403.
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_EQ(toasts.toasts().last().message, "Viewers cannot process papers.");
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

// The tab redraws for what it shows, never for the controller's or the
// library's other changes: its widgets (and a menu open on them) stay.
TEST_F(PaperSummaryTabTest, TheTabKeepsItsWidgetsThroughChangesItDoesNotShow) {
  // One text serves both the single summary and the list of summaries, so the two answers agree
  // and cannot themselves cause a redraw.
  const std::string english = R"({"overview":"Units, upright.","has_assessment":true,"language":"en"})";
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, english));
  service.on("GET", api("/papers/7/summaries"),
             FixtureReply::json(200, R"({"summaries":[)" + english + "]}"));
  test::await(library->selectPaper(7));
  open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
  // The tab has to come to rest before anything is compared: the footer is there, the requests are
  // done and queued rebuilds have run. A rebuild left over from opening would otherwise be blamed
  // on the first case.
  ASSERT_TRUE(test::waitUntil([&] { return pane->findChild<QWidget*>(QStringLiteral("summary-footer")); }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::sendPostedEvents();
  PaperDetailController& controller = pane->controller();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // The cases run one after another on the same pane, whose controller they use by reference, so
  // the pane must stay open throughout the loop.
  const Case cases[] = {
      {"the files reloaded", [&] { test::await(controller.loadFiles(true)); }},
      {"the references reloaded", [&] { test::await(controller.loadReferences(true)); }},
      {"the record reloaded", [&] { test::await(controller.loadRecord(true)); }},
      {"the library's scores hidden", [&] { library->setShowScores(false); }},
      {"the library's folders loaded", [&] { test::await(library->loadFolders()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A QPointer becomes null when its widget is destroyed. A rebuilt footer therefore cannot pass
    // for the old one, even if it is allocated at the same address. The pointers are taken again
    // for each case so that one failure does not spread to the next.
    const QPointer<QWidget> footer = pane->findChild<QWidget*>(QStringLiteral("summary-footer"));
    const QPointer<DButton> regenerate = pane->findChild<DButton*>(QStringLiteral("summary-regenerate"));
    ASSERT_TRUE(footer && regenerate);
    c.act();
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // The first call runs a rebuild that the change may have queued. The second carries out
    // deferred deletions, which the plain call may leave pending; a replaced footer still waiting
    // for deletion could otherwise be found first and hide the rebuild.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("summary-footer")), footer.data());
    EXPECT_EQ(pane->findChild<DButton*>(QStringLiteral("summary-regenerate")), regenerate.data());
  }
}

// Which actions the tab offers follows the connection, though nothing else
// about the paper changes.
TEST_F(PaperSummaryTabTest, TheOfferedActionsFollowTheConnection) {
  open(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}, {"summarization_status", "none"}});
  ASSERT_TRUE(
      test::waitUntil([&] { return pane->findChild<DButton*>(QStringLiteral("no-summary-process")); }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  // The recheck makes the app notice that the connection is gone. The paper stays the same
  // throughout, so the button can only vanish through the connection state.
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  EXPECT_TRUE(test::waitUntil([&] {
    return !pane->findChild<DButton*>(QStringLiteral("no-summary-process"));
  })) << "offline, nothing can be processed";
  // The recheck needs an answer from the health path to find the server again, so it is registered
  // before the second recheck.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  EXPECT_TRUE(
      test::waitUntil([&] { return pane->findChild<DButton*>(QStringLiteral("no-summary-process")); }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperSummaryTabTest, ALongAbstractIsShownWholeInAWidePane) {
  // The reading measure is narrower than a wide pane: the abstract wraps at
  // the measure and must be given the height of every line it wraps into.
  const QString abstract = QStringLiteral(
      "The documentation of the LaTeX package isomath: mathematical style for science and technology, "
      "with upright and italic forms for vectors, matrices and tensors as the standards ask.");
  open(Json{{"id", 7},
            {"title", "Attention"},
            {"has_file", true},
            {"summarization_status", "none"},
            {"abstract", abstract.toStdString()}});
  // The pane is widened after it was opened at 900, so the tab also has to follow a later change
  // of width.
  pane->resize(1400, 1400);
  TextLabel* shown = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // Only a visible label with exactly this text counts, so a hidden copy is not measured by
    // mistake.
    for (TextLabel* label : all<TextLabel>())
      if (label->text() == abstract && label->isVisible()) shown = label;
    return shown != nullptr;
  }));
  // Pending layout requests are delivered first, since a label's size is out of date until its
  // layout has run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // In a pane 1400 wide, a label under 1000 shows that the width limit is at work. The height is
  // then compared with what the text needs at the label's actual width, not at the pane's.
  ASSERT_LT(shown->width(), 1000) << "held to the reading measure";
  EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "no line is cut off";
}

TEST_F(PaperSummaryTabTest, BothFormsEndWithTheFiguresBlockPricedForThePaperPages) {
  // The price is counted per started band of pages: 45 pages in bands of 20 make 3 bands, and 3
  // times 5 credits is 15. A plain division would give 2 bands and a price of 10.
  service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {
               "paper.figures_tables": {"credits": 5, "unit": "page_band"}}, "page_band_size": 20})"));
  service.on("GET", api("/papers/7/exhibits"), FixtureReply::json(200, R"({"tables": [], "equations": []})"));
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Units, upright.",
        "has_assessment":true,"summarized_at":"2026-02-03T09:30:00Z","language":"en"})"));
  // The no-summary form first: the library holds no summary until the paper
  // is selected there, and keeps it once it is.
  const struct {
    const char* name;
    bool summary;
    const char* lastAbove;  // the object the block must stand below
  } cases[] = {
      {"no-summary form", false, "no-summary"},
      {"summary form", true, "summary-regenerate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.summary) test::await(library->selectPaper(7));
    open(Json{{"id", 7},
              {"title", "Attention"},
              {"has_file", true},
              {"page_count", 45},
              {"summarization_status", c.summary ? "completed" : "none"}});
    // Every answer rebuilds the tab, so the block is looked up afresh and
    // judged only once its layout has placed it.
    const auto placed = [&] {
      // The badge appears once the price is known, so a block without one is not ready yet. The
      // two widgets may have different parents, so both positions are mapped to the pane before
      // the top of the block is compared with the bottom of the widget above it.
      auto* block = pane->findChild<PaperFiguresAction*>();
      auto* above = pane->findChild<QWidget*>(QString::fromUtf8(c.lastAbove));
      if (!block || !block->badge() || !above || !block->isVisibleTo(pane.get())) return false;
      return block->mapTo(pane.get(), QPoint(0, 0)).y() >
             above->mapTo(pane.get(), QPoint(0, above->height())).y();
    };
    ASSERT_TRUE(test::waitUntil(placed)) << "the priced block stands below " << c.lastAbove;
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    QCoreApplication::processEvents();
    // After the last answer there must be one block, not a second one left over from an earlier
    // rebuild. It is looked up again because the widget seen while waiting may be gone.
    EXPECT_EQ(pane->findChildren<PaperFiguresAction*>().size(), 1);
    auto* block = pane->findChild<PaperFiguresAction*>();
    EXPECT_EQ(block->badge()->accessibleFallbackName(), "15 credits") << "three bands of 20 pages";
    EXPECT_LE(block->width(), 600);
    pane.reset();
  }
  // A PDF already read shows "Added"; a paper without a file shows no block.
  service.on("GET", api("/papers/7/exhibits"),
             FixtureReply::json(200, R"({"extraction_method": "gemini", "tables": [], "equations": []})"));
  // This exhibits answer differs from the earlier one only in its extraction method; the tables
  // and equations are still empty. The method alone thus marks the paper as read and takes the
  // price away, even when nothing was found in it.
  open(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}, {"summarization_status", "completed"}});
  ASSERT_TRUE(test::waitUntil([&] {
    auto* block = pane->findChild<PaperFiguresAction*>();
    return block && block->read() && !block->badge();
  }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  pane.reset();
  // Without "has_file" the block must be missing. The regenerate button is awaited first, as proof
  // that the summary form has been drawn at all.
  open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
  ASSERT_TRUE(
      test::waitUntil([&] { return pane->findChild<QWidget*>(QStringLiteral("summary-regenerate")); }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->findChild<PaperFiguresAction*>(), nullptr);
}

// The footer of a summary under a failed new summary and of a stale
// translation: the state text, "Refresh translation" and the language
// control beside the line from 560 wide, under it below.
TEST_F(PaperSummaryTabTest, TheFooterTellsTheStateOfANewSummaryAndOffersARefreshOfAStaleTranslation) {
  const std::string english = R"({"overview":"Units, upright.","has_assessment":true,
    "summarized_at":"2026-02-03T09:30:00Z","summary_preset_name":"Default","language":"en"})";
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, english));
  const FixtureReply onlyEnglish = FixtureReply::json(200, R"({"summaries":[)" + english + "]}");
  // The preferred language makes the tab show the German text without a choice from the menu, and
  // "is_stale" is what brings the offer of a refresh. English stays in the list as the source it
  // was translated from.
  const FixtureReply withGerman = FixtureReply::json(
      200, R"({"preferred_language":"de",
    "summaries":[)" +
               english + R"(,{"overview":"Einheiten, aufrecht.","language":"de","language_name":"German",
    "is_stale":true,"has_assessment":true,"summarized_at":"2026-02-04T09:30:00Z"}]})");
  test::await(library->selectPaper(7));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    const QString theme = brightness == Brightness::dark ? "dark" : "light";
    pane.reset();
    // The answer for this path is swapped before each pane is opened, because the pane asks for
    // the list once it is open. The same library thus serves an English-only pane and a translated
    // one.
    service.on("GET", api("/papers/7/summaries"), onlyEnglish);
    // A failed status does not hide the summary the library already holds. The tab stays in its
    // summary form, and the error goes into the footer, followed by a fixed sentence about the
    // current summary.
    open(Json{{"id", 7},
              {"title", "Attention"},
              {"summarization_status", "failed"},
              {"summarization_error", "The model was busy."}});
    ASSERT_TRUE(test::waitUntil([&] { return pane->findChild<QWidget*>(QStringLiteral("summary-failed")); }));
    auto* failed = pane->findChild<TextLabel*>(QStringLiteral("summary-failed"));
    EXPECT_EQ(failed->text(), "The model was busy. The current one is unchanged and nothing was charged.");
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    QCoreApplication::processEvents();
    auto* footer = pane->findChild<QWidget*>(QStringLiteral("summary-footer"));
    ASSERT_NE(footer, nullptr);
    auto* fresh = footer->findChild<TextLabel*>(QStringLiteral("summary-freshness"));
    ASSERT_TRUE(fresh && library->summaryFetchedAt()) << "the summary loaded online says when";
    // The expected time is taken from the library's own fetch time and turned to local time, so
    // the check holds at any hour and in any time zone.
    EXPECT_EQ(fresh->text(),
              QStringLiteral("Refreshed when opened \u00B7 ") +
                  library->summaryFetchedAt()->toLocalTime().toString(QStringLiteral("HH:mm")));
    test::saveScreen(footer, QStringLiteral("paper_summary_footer_failed_") + theme);

    // The German summary is out of date: a refresh is offered.
    pane.reset();
    service.on("GET", api("/papers/7/summaries"), withGerman);
    open(Json{{"id", 7}, {"title", "Attention"}, {"summarization_status", "completed"}});
    ASSERT_TRUE(test::waitUntil(
        [&] { return pane->findChild<QWidget*>(QStringLiteral("summary-refresh-translation")); }));
    auto* refresh = pane->findChild<DButton*>(QStringLiteral("summary-refresh-translation"));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(pane->findChild<QWidget*>(QStringLiteral("summary-failed")));
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // The two widths lie on either side of the switch: 560 is the first that puts the control
    // beside the line, 559 the last that puts it below. The footer itself is resized, so the test
    // does not depend on the pane's margins.
    for (int width : {560, 559}) {
      SCOPED_TRACE(width);
      footer = pane->findChild<QWidget*>(QStringLiteral("summary-footer"));
      ASSERT_NE(footer, nullptr);
      footer->resize(width, footer->height());
      QCoreApplication::processEvents();
      // The language control is found as the footer's last button, so a button created after it in
      // the footer would break this lookup. Its parent is what the footer places, which is why the
      // parent's position is compared with the line.
      auto* anchor = footer->findChildren<DButton*>().last();
      auto* line = footer->findChild<PaperFlowRow*>();
      ASSERT_NE(line, nullptr);
      if (width >= 560) {
        EXPECT_GE(anchor->parentWidget()->x(), line->geometry().right()) << "the control stands at the right";
      } else {
        EXPECT_GE(anchor->parentWidget()->y(), line->geometry().bottom())
            << "the control goes under the line";
      }
      test::saveScreen(footer, QStringLiteral("paper_summary_footer_stale_%1_%2").arg(width).arg(theme));
    }
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// Saves pictures for viewing and checks only that the content is ready: four widths in two themes,
// eight in all. The paper has a file and a known price, so the figures block is part of each
// picture.
TEST_F(PaperSummaryTabTest, ScreensAtThePaneBreakpoints) {
  service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {
               "paper.figures_tables": {"credits": 5, "unit": "page_band"}}, "page_band_size": 20})"));
  service.on("GET", api("/papers/7/exhibits"), FixtureReply::json(200, R"({"tables": [], "equations": []})"));
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Units, upright.",
    "contributions":["One macro per unit","Upright symbols"],"reported_results":[{"value":"250+","label":"unit macros"}],
    "strengths":["Small"],"weaknesses":["No number formatting"],"keywords":["SI","units"],"has_assessment":true,
    "summarized_at":"2026-02-03T09:30:00Z","summary_preset_name":"Default","language":"en"})"));
  test::await(library->selectPaper(7));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (int width : {640, 780, 880, 1040}) {
      pane.reset();
      open(Json{{"id", 7},
                {"title", "Attention"},
                {"has_file", true},
                {"page_count", 45},
                {"summarization_status", "completed"}});
      // Opening sets the pane to 900 by 1400, so the width under test has to be applied
      // afterwards.
      pane->resize(width, 1100);
      // The price and the summary arrive in separate answers. Waiting for both keeps a half-filled
      // tab out of the picture.
      ASSERT_TRUE(test::waitUntil([&] {
        auto* block = pane->findChild<PaperFiguresAction*>();
        return block && block->badge() && pane->findChild<QWidget*>(QStringLiteral("summary-regenerate"));
      }));
      ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
      // A late answer may have rebuilt the tab: its new content shows from
      // the next turn of the event loop.
      ASSERT_TRUE(test::waitUntil([&] {
        auto* block = pane->findChild<PaperFiguresAction*>();
        return block && block->isVisibleTo(pane.get());
      }));
      QCoreApplication::processEvents();
      test::saveScreen(pane.get(), QStringLiteral("paper_summary_%1_%2")
                                       .arg(width)
                                       .arg(brightness == Brightness::dark ? "dark" : "light"));
    }
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
