/*
 * Checks the exhibits tab in two layers: the text and layout helpers are called directly on small
 * JSON models, then the whole tab is built over a fixture service that answers the paper's
 * requests. Fixture tests register replies, build the tab with make(), let the requests finish
 * with settle(), and then read the widgets or act on them. Replies that differ from the defaults
 * have to be registered before the action that fetches them. The widgets hold references to the
 * controller, so the stage goes before the controller whenever either is replaced or torn down.
 */
#include "desktop/pages/paper_detail/paper_exhibits_tab.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_exhibit_tables.h"
#include "desktop/pages/paper_detail/paper_figures_action.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_text_format.h"
#include "models/project.h"
#include "services/math_typesetter.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/math_tex_renderer.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// ---- Texts

Json tableJson(std::optional<int> page, std::optional<int> pageEnd, const char* label) {
  // Five rows of three cells, the first acting as the header, so the size text has to come out as
  // 5 × 3.
  Json table{{"rows", Json::array({Json::array({"a", "b", "c"}), Json::array({"1", "2", "3"}),
                                   Json::array({"4", "5", "6"}), Json::array({"7", "8", "9"}),
                                   Json::array({"x", "y", "z"})})}};
  // Absent optionals leave their key out of the JSON rather than writing null, which is how the
  // cases cover a table without a page.
  if (page) table["page"] = *page;
  if (pageEnd) table["page_end"] = *pageEnd;
  // A null label omits the key while an empty string is still written, so a missing label and an
  // empty one are tested separately.
  if (label) table["label"] = label;
  return table;
}

// The model takes shared, immutable JSON, so the value is moved into its own shared pointer and
// does not depend on the caller's copy.
PaperTable tableOf(Json json) { return PaperTable(std::make_shared<const Json>(std::move(json))); }
PaperEquation equationOf(Json json) { return PaperEquation(std::make_shared<const Json>(std::move(json))); }

// Covers the page range and label rules together. An end page equal to the start collapses to one
// page (7 to 7 gives "P. 7"), a wider range uses the plural form, and no page gives no text at
// all. An empty label reads like a missing one, but the row, the dialog and the toast each have
// their own wording for it.
TEST(ExhibitTexts, TablesSayTheirPagesSizeTitlesAndCopyToasts) {
  const struct {
    std::optional<int> page, pageEnd;
    const char* label;
    std::optional<QString> pages;
    const char *row, *dialog, *toast;
  } cases[] = {
      {7, std::nullopt, "Table 2", QStringLiteral("P. 7"), "Table 2", "Table 2", "Copied Table 2 as CSV"},
      {7, 9, nullptr, QStringLiteral("PP. 7\u20139"), "Unnumbered", "Unnumbered table",
       "Copied the table as CSV"},
      {7, 7, "", QStringLiteral("P. 7"), "Unnumbered", "Unnumbered table", "Copied the table as CSV"},
      {std::nullopt, std::nullopt, "T1", std::nullopt, "T1", "T1", "Copied T1 as CSV"},
  };
  for (const auto& c : cases) {
    const PaperTable table = tableOf(tableJson(c.page, c.pageEnd, c.label));
    EXPECT_EQ(pagesLabel(table.page(), table.pageEnd()), c.pages);
    EXPECT_EQ(tableRowTitle(table), QString::fromUtf8(c.row));
    EXPECT_EQ(tableDialogTitle(table), QString::fromUtf8(c.dialog));
    EXPECT_EQ(tableCopyToast(table, QStringLiteral("CSV")), QString::fromUtf8(c.toast));
    EXPECT_EQ(tableSizeText(table), QStringLiteral("5 \u00D7 3")) << "the header row counts";
  }
  // A table without a "rows" key must not fail; it counts as zero rows and zero columns.
  EXPECT_EQ(tableSizeText(tableOf(Json::object())), QStringLiteral("0 \u00D7 0"));
}

// One equation can carry several labels. The box beside it joins them bare ("3, 4"), while the
// longer label and the toast put each in parentheses ("(3), (4)"). Without labels the box falls
// back to a dash and the other two to words.
TEST(ExhibitTexts, EquationsSayTheirLabelsAndCopyToasts) {
  const PaperEquation numbered = equationOf(Json{{"latex", "x"}, {"labels", Json::array({"3", "4"})}});
  EXPECT_EQ(equationBoxText(numbered), QStringLiteral("3, 4"));
  EXPECT_EQ(equationLabel(numbered), QStringLiteral("(3), (4)"));
  EXPECT_EQ(equationCopyToast(numbered), QStringLiteral("Copied equation (3), (4) as LaTeX"));
  const PaperEquation bare = equationOf(Json{{"latex", "x"}});
  EXPECT_EQ(equationBoxText(bare), QStringLiteral("\u2013"));
  EXPECT_EQ(equationLabel(bare), QStringLiteral("Unnumbered"));
  EXPECT_EQ(equationCopyToast(bare), QStringLiteral("Copied the equation as LaTeX"));
}

// An empty caption and a missing one are different inputs, so `bare` has the first and `nothing`
// the second; `nothing` also lacks a page number, which then reads as page 0.
TEST(ExhibitTexts, FigureCardsFallBackToThePage) {
  const PaperMedia captioned(
      std::make_shared<const Json>(Json{{"id", 1}, {"caption", "Loss"}, {"page_number", 3}}));
  const PaperMedia bare(std::make_shared<const Json>(Json{{"id", 2}, {"caption", ""}, {"page_number", 5}}));
  const PaperMedia nothing(std::make_shared<const Json>(Json{{"id", 3}}));
  EXPECT_EQ(figureCardName({captioned, "Figure 1"}), QStringLiteral("Figure 1. Loss"));
  EXPECT_EQ(figureCardName({bare, "Figure 2"}), QStringLiteral("Figure 2. Page 5"));
  EXPECT_EQ(figureImageLabel(bare), QStringLiteral("Figure on page 5"));
  EXPECT_EQ(figureImageLabel(nothing), QStringLiteral("Figure on page 0"));
}

// The widths pin the gap and the column limit. Two columns of 420 fit exactly in 851, which leaves
// 11 for the gap, and at 900 each cell gets (900 - 11) / 2 = 444.5. At 2000 four columns would
// need 4 * 420 + 3 * 11 = 1713 and would fit, yet the grid stops at three.
TEST(ExhibitTexts, TheEquationGridKeepsCardsAtLeast420Wide) {
  EXPECT_EQ(equationGrid(430).columns, 1);
  EXPECT_EQ(equationGrid(851).columns, 2);
  EXPECT_DOUBLE_EQ(equationGrid(851).cellWidth, 420);
  EXPECT_DOUBLE_EQ(equationGrid(900).cellWidth, 444.5);
  EXPECT_EQ(equationGrid(2000).columns, 3);
}

// ---- The tab over the fixture service

QByteArray png(QSize size, QColor colour) {
  // A new QImage of a given size has undefined pixels, so it is filled before it is encoded.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The image writer needs an open, writable device. A buffer has no file name to take the format
  // from, so the save below names PNG.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

FixtureReply pngReply(QSize size, QColor colour) {
  const QByteArray bytes = png(size, colour);
  return FixtureReply::bytes(200, bytes.toStdString(), "image/png");
}

// The defaults describe a paper that is ready for extraction: it has a file, and both its parsing
// and its image extraction are complete. The 45 pages matter to the pricing test, where they make
// three bands of 20.
Json paperJson(const char* extraction = "completed", const char* parsing = "completed", bool hasFile = true) {
  Json paper{{"id", 7},
             {"title", "Attention"},
             {"has_file", hasFile},
             {"image_extraction_status", extraction},
             {"page_count", 45}};
  // Passing null leaves the status out, which the empty view has to treat differently from
  // "completed".
  if (parsing) paper["parsing_status"] = parsing;
  return paper;
}

// Two figures followed by two table images. Entry 12 has no "image_type" and still counts as a
// figure; 12 has an empty caption and 22 has none. The order fixes the viewer's positions: 11, 12,
// 21 and 22 sit at 0 to 3.
const char* kFigures = R"([
  {"id": 11, "image_type": "figure", "caption": "Training loss", "page_number": 3},
  {"id": 12, "caption": "", "page_number": 5},
  {"id": 21, "image_type": "table", "caption": "Scores", "page_number": 6},
  {"id": 22, "image_type": "table", "page_number": 8}])";

// Supplies a signed-in session, a library and default replies for paper 7. Members are destroyed
// in reverse order of declaration, so the session, which the others are built on, is declared
// first and goes last.
class PaperExhibitsTabTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app,
        Project::fromJson(Json{
            {"id", "p1"}, {"name", "P"}, {"role", "owner"}, {"permissions", Json::array({"credits.spend"})}}),
        "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    // Two ways of pricing: adding figures and tables costs 5 credits for each started band of 20
    // pages, while extracting again costs a flat 2.
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {
                 "paper.figures_tables": {"credits": 5, "unit": "page_band"},
                 "paper.figures_reextract": {"credits": 2}}, "page_band_size": 20})"));
    service.on("GET", api("/papers/7/media"), FixtureReply::json(200, kFigures));
    // Without text tables the two table images are listed in their place, so tests that want text
    // tables replace this reply before calling make().
    service.on("GET", api("/papers/7/exhibits"),
               FixtureReply::json(200, R"({"tables": [], "equations": []})"));
    // Thumbnails are 40 × 30 and full images 400 × 300, so the size of a decoded image tells a
    // test which of the two was served.
    for (const int id : {11, 12, 21, 22}) {
      service.on("GET", api("/media/" + std::to_string(id) + "/thumbnail"), pngReply({40, 30}, Qt::darkCyan));
      service.on("GET", api("/media/" + std::to_string(id)), pngReply({400, 300}, Qt::darkBlue));
    }
  }
  // Goes from the users to what they use: the stage with the tab's widgets first, then the
  // controller, then the library and the session that the controller was given. The controller is
  // checked because a test may end without having called make().
  void TearDown() override {
    stage.reset();
    if (controller) controller->dispose();
    controller.reset();
    library->dispose();
    session->dispose();
  }

  // Builds a fresh controller and tab for the paper and puts the tab on a stage of the given
  // width. The call tears down the previous stage and controller, so a tab or widget from an
  // earlier call must not be used afterwards. Without `tex` the equations show their source.
  PaperExhibitsTab& make(Json paper = paperJson(), bool canSpend = true, int width = 880,
                         std::shared_ptr<TexRenderer> tex = {}) {
    // The old tab refers to the old controller, so the stage has to go before that controller is
    // disposed and replaced.
    stage.reset();
    if (controller) controller->dispose();
    controller = std::make_unique<PaperDetailController>(quorvelApi, *app, *locator, *library,
                                                         Paper::fromJson(std::move(paper)), *session);
    auto* tab = new PaperExhibitsTab({.controller = *controller,
                                      .app = *app,
                                      .quotes = CostQuotes::of(*session, quorvelApi),
                                      .canSpend = canSpend,
                                      .openAt = [this](int page) { openedAt.append(page); },
                                      .tex = std::move(tex)});
    stage = std::make_unique<test::Stage>(tab, QSize(width, 900));
    // The window exists once the stage does, so the locator can be attached to it no earlier than
    // here.
    locator->provideTo(stage->window());
    return *tab;
  }

  // Waits until no request is under way, then clears out discarded widgets. It does not promise
  // that images are decoded, so tests that need one also wait for its state. A failed assertion
  // here leaves this helper but not the calling test.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // Processing events does not by itself run deletions posted by deleteLater at this level.
    // Sending them explicitly keeps discarded widgets out of later searches.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Counts requests to this exact path, so "/media/11" does not include those for
  // "/media/11/thumbnail".
  std::size_t count(const std::string& path) const { return service.requestsTo(api(path)).size(); }

  template <class W>
  QList<W*> all(const QWidget* root) const {
    // Leaves out widgets that are hidden themselves or lie inside a hidden parent. The test is
    // relative to the window, so it also holds when the window itself is not on screen.
    QList<W*> found;
    for (W* each : root->findChildren<W*>())
      if (each->isVisibleTo(root->window())) found.append(each);
    return found;
  }
  // Searches the whole window rather than the tab, and gives null while no viewer is open; tests
  // wait on that for both opening and closing.
  FigureViewer* viewer() const { return stage->window()->findChild<FigureViewer*>(); }
  static QStringList titles(const QList<ExhibitTableRow*>& rows) {
    QStringList out;
    for (const auto* row : rows) out.append(row->options().title);
    return out;
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> controller;
  std::unique_ptr<test::Stage> stage;
  QList<int> openedAt;
};

// The media reply is held back while the exhibits arrive with a text table. The tab must still say
// that it is loading, since what it would show is incomplete without the figures.
TEST_F(PaperExhibitsTabTest, WhileTheFiguresLoadOnlyTheLoadingStateShows) {
  FixtureReply slow = FixtureReply::json(200, "[]");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/papers/7/media"), slow);
  service.on("GET", api("/papers/7/exhibits"),
             FixtureReply::json(200, R"({"tables": [{"label": "T1", "rows": [["a"]]}], "equations": []})"));
  PaperExhibitsTab& tab = make();
  // Waiting for the exhibits first makes the next check meaningful: the tab is loading although
  // one of its two answers is there.
  ASSERT_TRUE(test::waitUntil([&] { return controller->exhibits().value.has_value(); }));
  EXPECT_EQ(tab.view(), PaperExhibitsTab::View::loading);
  auto* state = qobject_cast<PaperTabState*>(tab.content());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->titleLabel()->text(), "Loading figures");
  EXPECT_TRUE(state->loading());
  service.release();
  settle();
  // The released media list is empty, so the one text table is enough to choose the groups over
  // the empty view.
  EXPECT_EQ(tab.view(), PaperExhibitsTab::View::groups);
}

// The extract button needs three things at once: no extraction in progress, parsing completed and
// the right to spend. Each row without a button breaks one of them. The title depends on the
// extraction status alone.
TEST_F(PaperExhibitsTabTest, TheEmptyViewFollowsTheExtractionAndWhoMayExtract) {
  service.on("GET", api("/papers/7/media"), FixtureReply::json(200, "[]"));
  const struct {
    const char* extraction;
    const char* parsing;
    bool canSpend;
    const char* title;
    bool button;
    bool spinner;
  } cases[] = {
      {"processing", "completed", true, "Extracting figures", false, true},
      {"failed", "completed", true, "Figure extraction failed", true, false},
      {"failed", nullptr, true, "Figure extraction failed", false, false},
      {"failed", "processing", true, "Figure extraction failed", false, false},
      {"completed", "completed", true, "Nothing extracted yet", true, false},
      {"completed", "completed", false, "Nothing extracted yet", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extraction) + " / " + (c.parsing ? c.parsing : "none"));
    PaperExhibitsTab& tab = make(paperJson(c.extraction, c.parsing), c.canSpend);
    settle();
    ASSERT_EQ(tab.view(), PaperExhibitsTab::View::empty);
    // In the empty view the state is one child among others, unlike the loading view, where it is
    // the content itself.
    auto* state = tab.content()->findChild<PaperTabState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->titleLabel()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(state->loading(), c.spinner);
    EXPECT_EQ(state->messageLabel()->text(),
              c.spinner
                  ? "Figures and tables will appear here when processing finishes."
                  : "No structured exhibits are available from the text layer. Add Figures and tables to "
                    "read the original PDF.");
    auto* action = qobject_cast<DButton*>(state->action());
    EXPECT_EQ(action != nullptr, c.button);
    if (action) {
      EXPECT_EQ(action->label(), "Extract embedded images");
    }
    EXPECT_NE(tab.content()->findChild<PaperFiguresAction*>(), nullptr) << "the block shows under the state";
    EXPECT_TRUE(all<DButton>(tab.content()).size() >= 1);
  }
  // No file: neither the button nor the figures block.
  PaperExhibitsTab& noFile = make(paperJson("failed", "completed", false));
  // A failed extraction with parsing completed offers the button when there is a file, so the
  // missing file is what removes it here.
  settle();
  EXPECT_EQ(noFile.content()->findChild<PaperFiguresAction*>(), nullptr);
  EXPECT_EQ(noFile.content()->findChild<PaperTabState*>()->action(), nullptr);
}

// The default replies hold table images but no text tables, so the images become the rows. The
// service gives them no labels; the tab numbers them itself as Table 1 and Table 2.
TEST_F(PaperExhibitsTabTest, TableImagesShowOnlyWithoutTextTablesAndTheViewerStepsOnFromTheFigures) {
  PaperExhibitsTab& tab = make();
  settle();
  ASSERT_EQ(tab.view(), PaperExhibitsTab::View::groups);
  EXPECT_EQ(all<FigureCard>(tab.content()).size(), 2);
  const QList<ExhibitTableRow*> rows = all<ExhibitTableRow>(tab.content());
  EXPECT_EQ(titles(rows), (QStringList{"Table 1", "Table 2"}));
  EXPECT_EQ(rows[1]->options().pages, QStringLiteral("P. 8"));
  // An image has no rows or columns to count, so its row carries no size.
  EXPECT_FALSE(rows[1]->options().size.has_value());
  QStringList groups;
  for (const auto* label : all<PaperGroupLabel>(tab.content())) groups.append(label->label()->text());
  EXPECT_EQ(groups, (QStringList{"Figures", "Tables"}));

  // The first table image opens after the last figure: Previous leads back to it.
  test::click(rows[0]);
  ASSERT_TRUE(test::waitUntil([&] { return viewer() != nullptr; }));
  // The two figures take positions 0 and 1, so the first table image is at 2.
  EXPECT_EQ(viewer()->at(), 2);
  EXPECT_EQ(viewer()->shown().label, "Table 1");
  viewer()->previous()->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_EQ(viewer()->shown().label, "Figure 2");
  EXPECT_FALSE(viewer()->caption()->isVisibleTo(viewer())) << "an empty caption shows no line";
  EXPECT_EQ(viewer()->page()->text(), "PAGE 5");
  // Lets the viewer's image requests finish before the exhibits reply changes and make() replaces
  // the controller.
  settle();

  // With text tables, the table images are neither listed nor viewable.
  service.on("GET", api("/papers/7/exhibits"),
             FixtureReply::json(200, R"({"tables": [{"label": "T1", "rows": [["a"]]}, {"rows": []}],
                                          "equations": []})"));
  PaperExhibitsTab& withText = make();
  settle();
  // A table with neither label nor rows still gets its own row.
  EXPECT_EQ(titles(all<ExhibitTableRow>(withText.content())), (QStringList{"T1", "Unnumbered"}));
  // Just the two figures remain in the viewing sequence.
  EXPECT_EQ(withText.groups().sequence.size(), 2);
}

// Follows the request counts through loading, a rebuild and a walk through the viewer, to show
// which action fetches which image and that repeats are answered from the controller's cache.
TEST_F(PaperExhibitsTabTest, CardsFetchThumbnailsAndTheViewerFetchesEachFullImageOnce) {
  PaperExhibitsTab& tab = make();
  settle();
  const QList<FigureCard*> cards = all<FigureCard>(tab.content());
  ASSERT_EQ(cards.size(), 2);
  // The answer having arrived is not enough; the card is ready once its image is decoded.
  ASSERT_TRUE(test::waitUntil([&] { return cards[1]->image()->state() == MediaImage::State::ready; }));
  EXPECT_EQ(cards[1]->image()->image().size(), QSize(40, 30)) << "cards show the thumbnail";
  EXPECT_EQ(cards[1]->accessibleFallbackName(), "Figure 2. Page 5");
  EXPECT_EQ(count("/media/11/thumbnail"), 1u);
  EXPECT_EQ(count("/media/11"), 0u) << "no full image outside the viewer";
  EXPECT_EQ(count("/media/21/thumbnail"), 0u) << "table images have no card";

  // A rebuild asks the cache, not the service.
  controller->loadMedia(true);
  settle();
  // The count is still 1 although the media list was loaded a second time.
  EXPECT_EQ(count("/media/11/thumbnail"), 1u);

  // By keyboard: Enter on the first card opens the viewer on it.
  all<FigureCard>(tab.content())[0]->setFocus();
  // The card is looked up again because the reload may have replaced the widgets held in `cards`.
  test::key(all<FigureCard>(tab.content())[0], Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return viewer() != nullptr; }));
  FigureViewer* shown = viewer();
  EXPECT_EQ(shown->at(), 0);
  EXPECT_FALSE(shown->previous()->isActionable()) << "the first entry has nothing before it";
  ASSERT_TRUE(test::waitUntil([&] { return shown->image()->state() == MediaImage::State::ready; }));
  EXPECT_EQ(shown->image()->image().size(), QSize(400, 300));
  EXPECT_EQ(shown->caption()->text(), "Training loss");
  // Three steps lead from 0 to 3, the last of the four entries. The fourth press further down must
  // leave the position at 3 instead of wrapping to the start.
  test::key(shown, Qt::Key_Right);
  test::key(shown, Qt::Key_Right);
  test::key(shown, Qt::Key_Right);
  EXPECT_EQ(shown->at(), 3);
  EXPECT_FALSE(shown->next()->isActionable()) << "the last entry has nothing after it";
  test::key(shown, Qt::Key_Right);
  EXPECT_EQ(shown->at(), 3);
  for (int i = 0; i < 3; ++i) test::key(shown, Qt::Key_Left);
  EXPECT_EQ(shown->at(), 0);
  settle();
  // The walk went to the end and back, so entries were shown twice, yet each full image was
  // requested once.
  for (const int id : {11, 12, 21, 22}) EXPECT_EQ(count("/media/" + std::to_string(id)), 1u) << id;
  EXPECT_EQ(count("/media/21/thumbnail"), 0u);
  // Escape closes the viewer, so `shown` must not be used after this.
  test::key(shown, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return viewer() == nullptr; }));
}

TEST_F(PaperExhibitsTabTest, AFailedThumbnailShowsItsMarkAndIsAskedForAgainLater) {
  // The thumbnail fails for as long as the tab may rebuild on its first
  // answers (on a busy machine they can arrive apart and each rebuild asks
  // again), then the service has it.
  service.on("GET", api("/media/11/thumbnail"), FixtureReply::json(500, R"({"error":{"message":"Busy"}})"));
  PaperExhibitsTab& tab = make();
  // Looks up the cards on each call, since a rebuild can replace them between two polls. Having no
  // cards yet counts as loading, which keeps the wait going.
  const auto shownState = [&] {
    const QList<FigureCard*> cards = all<FigureCard>(tab.content());
    return cards.isEmpty() ? MediaImage::State::loading : cards[0]->image()->state();
  };
  ASSERT_TRUE(test::waitUntil(
      [&] { return client.exchangesUnderWay() == 0 && shownState() != MediaImage::State::loading; }));
  settle();
  EXPECT_EQ(shownState(), MediaImage::State::failed);
  // The number of failed requests varies with the number of rebuilds, so it is recorded here and
  // the final check asks for more than that, not for an exact count.
  const std::size_t failedAsks = count("/media/11/thumbnail");
  // The next rebuild asks again instead of showing the failure for good.
  service.on("GET", api("/media/11/thumbnail"), pngReply({40, 30}, Qt::red));
  controller->loadMedia(true);
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return shownState() != MediaImage::State::loading; }));
  EXPECT_EQ(shownState(), MediaImage::State::ready);
  EXPECT_GT(count("/media/11/thumbnail"), failedAsks);
}

// The reply has status 200 and an image content type, so the failure can come only from decoding
// the bytes.
TEST_F(PaperExhibitsTabTest, BytesThatAreNoImageShowTheErrorMark) {
  service.on("GET", api("/media/11/thumbnail"), FixtureReply::bytes(200, "not a picture", "image/png"));
  PaperExhibitsTab& tab = make();
  settle();
  FigureCard* card = all<FigureCard>(tab.content())[0];
  ASSERT_TRUE(test::waitUntil([&] { return card->image()->state() != MediaImage::State::loading; }));
  EXPECT_EQ(card->image()->state(), MediaImage::State::failed);
}

// The cells are chosen for the copy formats: a leading "=", a negative number, a pipe and a
// percent sign each need their own treatment. The second equation is cut off so that it cannot be
// typeset, and it has no label or page. In the raw string the doubled backslash is JSON escaping
// and yields a single one.
const char* kTables = R"({"extraction_method": "gemini", "tables": [
  {"label": "Table 2", "caption": "Scores, by model", "page": 7,
   "rows": [["Model", "F1"], ["=cmd", "-0.5"], ["a|b", "50%"]]}],
  "equations": [
    {"latex": "E = mc^2", "labels": ["3", "4"], "context": "Energy and mass.", "page": 4},
    {"latex": "\\frac{", "context": "Cut short."}]})";

// One table goes through the three copy formats, then the dialog leads to the page in the PDF.
TEST_F(PaperExhibitsTabTest, ATableCopiesInEachFormatAndGoesToItsPage) {
  service.on("GET", api("/papers/7/exhibits"), FixtureReply::json(200, kTables));
  QStringList copied;
  locator->setTextCopier([&](const QString& text) { copied.append(text); });
  PaperExhibitsTab& tab = make();
  settle();
  ExhibitTableRow* row = all<ExhibitTableRow>(tab.content()).value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->options().size, QStringLiteral("3 \u00D7 2"));
  test::click(row);
  ExhibitTableDialog* dialog = nullptr;
  // The assignment inside the condition is intended: the wait ends once the dialog is found, and
  // `dialog` then points to it.
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = stage->window()->findChild<ExhibitTableDialog*>()); }));
  EXPECT_EQ(dialog->grid()->columnWidths().size(), 2);
  const QList<DButton*> buttons = dialog->copyButtons();
  ASSERT_EQ(buttons.size(), 3);
  // The order of the buttons is part of the check, since the copied texts below are expected as
  // CSV, Markdown and LaTeX.
  for (DButton* button : buttons) test::click(button);
  // Each format escapes what is special to it and leaves the rest. CSV puts an apostrophe before
  // "=cmd" but keeps the number -0.5 as it is, Markdown escapes the pipe, and LaTeX escapes the
  // percent sign and adds the caption.
  EXPECT_EQ(copied,
            (QStringList{
                "Model,F1\r\n'=cmd,-0.5\r\na|b,50%",
                "| Model | F1 |\n| --- | --- |\n| =cmd | -0.5 |\n| a\\|b | 50% |",
                "\\begin{table}\n\\centering\n\\begin{tabular}{ll}\n\\hline\n  Model & F1 \\\\\n\\hline\n"
                "  =cmd & -0.5 \\\\\n  a|b & 50\\% \\\\\n\\hline\n\\end{tabular}\n"
                "\\caption{Scores, by model}\n\\end{table}",
            }));
  QStringList shown;
  for (const auto& toast : toasts.toasts()) shown.append(toast.message);
  EXPECT_EQ(shown,
            (QStringList{"Copied Table 2 as CSV", "Copied Table 2 as Markdown", "Copied Table 2 as LaTeX"}));
  ASSERT_NE(stage->window()->findChild<ExhibitTableDialog*>(), nullptr) << "copying keeps the dialog open";
  ASSERT_NE(dialog->goToPage(), nullptr);
  EXPECT_EQ(dialog->goToPage()->label(), "Go to page 7");
  test::click(dialog->goToPage());
  // Going to the page also closes the dialog, which the wait below confirms.
  EXPECT_EQ(openedAt, (QList<int>{7}));
  ASSERT_TRUE(test::waitUntil([&] { return stage->window()->findChild<ExhibitTableDialog*>() == nullptr; }));
}

// Uses a real typesetter, so one valid and one broken source show both outcomes side by side.
// Copying gives the LaTeX source in either case.
TEST_F(PaperExhibitsTabTest, EquationsAreTypesetWithTheirSourceAsFallbackAndCopyTheirLatex) {
  service.on("GET", api("/papers/7/exhibits"), FixtureReply::json(200, kTables));
  QStringList copied;
  locator->setTextCopier([&](const QString& text) { copied.append(text); });
  auto tex = std::make_shared<MathTexRenderer>(
      std::make_shared<MathTypesetter>(QStringLiteral(QUORVEL_TEST_ASSETS_DIR "/js/mathjax_bridge.js")));
  PaperExhibitsTab& tab = make(paperJson(), true, 1040, tex);
  settle();
  const QList<EquationCard*> cards = all<EquationCard>(tab.content());
  ASSERT_EQ(cards.size(), 2);
  // Typesetting finishes some time after the requests do, so this wait has a longer limit of its
  // own.
  ASSERT_TRUE(test::waitUntil([&] { return cards[0]->formula()->typeset(); }, 20000));
  EXPECT_FALSE(cards[1]->formula()->typeset()) << "a source that does not parse stays text";
  EXPECT_EQ(cards[1]->formula()->rawText(), "\\frac{");
  EXPECT_EQ(cards[0]->labelBox()->text(), "3, 4");
  EXPECT_EQ(cards[0]->labelBox()->toolTip(), "(3), (4)");
  EXPECT_EQ(cards[1]->labelBox()->text(), "\u2013");
  EXPECT_EQ(cards[1]->goToPage(), nullptr) << "no page, no go-to";

  // The card's actions stay hidden until the pointer is over it.
  EXPECT_FALSE(cards[0]->actionsShown());
  test::hover(cards[0]);
  EXPECT_TRUE(cards[0]->actionsShown());
  test::click(cards[0]->copyButton());
  test::click(cards[1]->copyButton());
  EXPECT_EQ(copied, (QStringList{"E = mc^2", "\\frac{"}));
  QStringList shown;
  for (const auto& toast : toasts.toasts()) shown.append(toast.message);
  EXPECT_EQ(shown, (QStringList{"Copied equation (3), (4) as LaTeX", "Copied the equation as LaTeX"}));
  test::click(cards[0]->goToPage());
  EXPECT_EQ(openedAt, (QList<int>{4}));
}

// 45 pages in bands of 20 make three started bands, so the price is 3 * 5 = 15 credits. Without a
// page count the badge gives the price of one band as an estimate, "about 5 credits".
TEST_F(PaperExhibitsTabTest, TheFiguresBlockPricesByPageBandsAndIsEnabledOnlyOnlineWithCredits) {
  service.on("GET", api("/papers/7/exhibits"),
             FixtureReply::json(200, R"({"tables": [], "equations": [{"latex": "x"}]})"));
  const struct {
    const char* name;
    Json paper;
    bool canSpend;
    bool offline;
    const char* badge;
    bool enabled;
  } cases[] = {
      {"45 pages, bands of 20", paperJson(), true, false, "15 credits", true},
      {"no page count", Json{{"id", 7}, {"has_file", true}, {"parsing_status", "completed"}}, true, false,
       "about 5 credits", true},
      {"offline", paperJson(), true, true, "15 credits", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing in the loop goes back online, so the offline row has to stay last. The recheck makes
    // the app notice the change before the tab is built.
    if (c.offline) {
      goOffline();
      test::await(app->recheckOnline());
    }
    PaperExhibitsTab& tab = make(c.paper, c.canSpend);
    // The prices come from the catalogue, so the badge is checked after that has loaded.
    ASSERT_TRUE(
        test::waitUntil([&] { return CostQuotes::of(*session, quorvelApi).catalogue().has_value(); }));
    settle();
    auto* block = tab.content()->findChild<PaperFiguresAction*>();
    ASSERT_NE(block, nullptr);
    // The exhibits reply here names no extraction method, so the PDF counts as not yet read and
    // the block offers its button.
    EXPECT_FALSE(block->read());
    ASSERT_NE(block->button(), nullptr);
    EXPECT_EQ(block->button()->label(), "Add figures and tables");
    ASSERT_NE(block->badge(), nullptr);
    EXPECT_EQ(block->badge()->accessibleFallbackName(), QString::fromUtf8(c.badge));
    EXPECT_EQ(block->button()->isActionable(), c.enabled);
    // The footer's "Extract again" shows only to those who may spend, with its flat price.
    if (c.offline) continue;  // what the groups show offline depends on the cache
    auto* again = tab.content()->findChild<DButton*>(QStringLiteral("extract-again"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isActionable());
    ASSERT_NE(again->findChild<CostBadge*>(), nullptr);
    // Flat price: the 2 credits are not multiplied by the paper's three page bands.
    EXPECT_EQ(again->findChild<CostBadge*>()->accessibleFallbackName(), "2 credits");
  }
  // Without the right to spend credits there is no "Extract again".
  PaperExhibitsTab& viewer = make(paperJson(), false);
  settle();
  EXPECT_EQ(viewer.content()->findChild<DButton*>(QStringLiteral("extract-again")), nullptr);
}

// An "extraction_method" in the exhibits marks the PDF as read even when no table or equation was
// found. The block then swaps its button for a sentence.
TEST_F(PaperExhibitsTabTest, TheFiguresBlockSaysWhenThePdfWasReadAndIsAbsentWithoutAFile) {
  service.on("GET", api("/papers/7/exhibits"),
             FixtureReply::json(200, R"({"extraction_method": "gemini", "tables": [], "equations": []})"));
  PaperExhibitsTab& read = make();
  settle();
  auto* block = read.content()->findChild<PaperFiguresAction*>();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->read());
  EXPECT_EQ(block->button(), nullptr);
  EXPECT_EQ(block->text()->text(),
            "The original PDF has been read for tables, equations and figure captions.");

  PaperExhibitsTab& noFile = make(paperJson("completed", "completed", false));
  settle();
  EXPECT_EQ(noFile.content()->findChild<PaperFiguresAction*>(), nullptr);
  EXPECT_EQ(noFile.content()->findChild<DButton*>(QStringLiteral("extract-again")), nullptr);
}

// Saves a picture for each of two themes and four widths, eight in all, and checks the card width
// against the grid's calculation.
TEST_F(PaperExhibitsTabTest, Screens) {
  service.on("GET", api("/papers/7/exhibits"), FixtureReply::json(200, kTables));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme belongs to the whole application, so the light one is put back at the end for the
    // tests that follow.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (const int width : {640, 780, 880, 1040}) {
      PaperExhibitsTab& tab = make(paperJson(), true, width);
      settle();
      // Waits for the thumbnails so that no spinner ends up in a saved picture. An empty grid
      // would pass this wait at once, which is why the cards are checked for presence right after
      // it.
      ASSERT_TRUE(test::waitUntil([&] {
        for (auto* card : all<FigureCard>(tab.content()))
          if (card->image()->state() == MediaImage::State::loading) return false;
        return true;
      }));
      const QList<FigureCard*> cards = all<FigureCard>(tab.content());
      ASSERT_FALSE(cards.isEmpty());
      // Widget widths are whole pixels while the grid works in fractions, so the expected width is
      // cut down to an integer.
      EXPECT_EQ(cards[0]->width(), int(figureGrid(width).cellWidth)) << width;
      // Grows the window to the tab's full height plus a margin, so that the picture is not cut
      // off at the stage's 900. The events processed next let the new layout take effect before
      // saving.
      stage->window()->resize(width + 20, tab.sizeHint().height() + 20);
      QCoreApplication::processEvents();
      test::saveScreen(stage->window(), QStringLiteral("paper_exhibits_%1_%2")
                                            .arg(brightness == Brightness::dark ? "dark" : "light")
                                            .arg(width));
    }
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
