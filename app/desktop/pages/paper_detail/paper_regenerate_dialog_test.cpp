/*
 * Tests the price lines as a plain function, then the regeneration object against canned HTTP
 * replies, and last the dialog in a shown window, from opening to answer. The fixture builds a
 * session, library and paper for the regeneration object to work on, and serve supplies the prices
 * and settings that a quote is made from. Replies have to be registered before the call that
 * fetches them, and the tests that start a summary or open the dialog wait for open exchanges to
 * end before teardown.
 */
#include "desktop/pages/paper_detail/paper_regenerate_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "design/kit_test_support.h"
#include "desktop/pages/settings/summary_presets_section.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_regeneration.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(RegeneratePriceLines, EachStateWritesItsLines) {
  using Rows = QList<std::pair<QString, QString>>;
  // One row of input and expected output; name is printed with a failed check to tell which row
  // broke.
  struct Case {
    const char* name;
    bool loading, ready;
    QString depth;
    qint64 cost;
    std::optional<qint64> balance;
    std::optional<QString> payer;
    Rows rows;
    QString shortfall;
    bool failed;
  };
  // The rows that are not ready pass a depth of "standard" yet expect no Depth line, which pins
  // that depth stays hidden until the quote is in. "exactly enough" pins the boundary: 40 against
  // 40 is no shortfall and leaves "0".
  const QList<Case> cases{
      {"loading", true, false, "standard", 0, std::nullopt, std::nullopt,
       Rows{{"Cost", "Loading settings and prices…"}, {"Paid from", "your credits"}}, "", false},
      {"unavailable", false, false, "standard", 0, std::nullopt, QStringLiteral("Ada"),
       Rows{{"Cost", "Price unavailable"}, {"Paid from", "Ada’s credits"}}, "", true},
      {"ready with a balance", false, true, "deep", 1250, 5000, std::nullopt,
       Rows{{"Depth", "Deep"},
            {"Cost", "1,250 credits"},
            {"Paid from", "your credits"},
            {"Balance after", "3,750"}},
       "", false},
      {"exactly enough", false, true, "brief", 40, 40, std::nullopt,
       Rows{
           {"Depth", "Brief"}, {"Cost", "40 credits"}, {"Paid from", "your credits"}, {"Balance after", "0"}},
       "", false},
      {"short by far", false, true, "standard", 1250, 1, std::nullopt,
       Rows{{"Depth", "Standard"}, {"Cost", "1,250 credits"}, {"Paid from", "your credits"}},
       "Regenerating this summary needs 1250 credits and there is 1 available.", false},
      {"another pays", false, true, "standard", 12, std::nullopt, QStringLiteral("Bo"),
       Rows{{"Depth", "Standard"}, {"Cost", "12 credits"}, {"Paid from", "Bo’s credits"}}, "", false},
  };
  for (const Case& c : cases) {
    const RegeneratePriceLines lines =
        regeneratePriceLines(c.loading, c.ready, c.depth, c.cost, c.balance, c.payer);
    EXPECT_EQ(lines.rows, c.rows) << c.name;
    EXPECT_EQ(lines.shortfall, c.shortfall) << c.name;
    EXPECT_EQ(lines.failed, c.failed) << c.name;
  }
  // Three available takes "there are", while the "short by far" case above with one takes "there
  // is". The shortfall sentence also writes 1250 without the thousands separator that the Cost row
  // has.
  EXPECT_EQ(regenerateShortfallText(30, 3),
            "Regenerating this summary needs 30 credits and there are 3 available.");
}

class PaperRegenerationTest : public test::ShellServicesTest {
 protected:
  // The order matters: the library is built from the session, the paper from both, and the
  // regeneration object from all three.
  void SetUp() override {
    signIn();
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    paper = std::make_unique<PaperDetailController>(quorvelApi, *app, *locator, *library,
                                                    Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                                                    *session);
    regeneration =
        std::make_unique<PaperRegeneration>(quorvelApi, *app, *locator, *library, *session, *paper);
  }
  // Runs against the order of SetUp. The regeneration object goes first because it was built from
  // the others, and the paper is disposed and freed while the library and session still exist.
  void TearDown() override {
    regeneration.reset();
    paper->dispose();
    paper.reset();
    library->dispose();
    session->dispose();
  }
  // Prices the two summary actions differently, 4 and 9 credits, so the cost shows which depth was
  // used. A later call takes over from replies registered earlier for the same paths, which the
  // refusal test relies on.
  void serve(const std::string& settings) {
    service.on(
        "GET", api("/billing/credit-catalogue"),
        FixtureReply::json(
            200, R"({"actions":{"paper.summarize":{"credits":4},"paper.summarize_deep":{"credits":9}}})"));
    service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, settings));
  }
  // Gives an empty string when there is no toast, so a missing one fails the comparison instead of
  // reading past an empty list.
  QString lastToast() const { return toasts.toasts().isEmpty() ? QString() : toasts.toasts().last().message; }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> paper;
  std::unique_ptr<PaperRegeneration> regeneration;
};

// The default is p-crit, not the built-in preset, so a test can tell the project's choice from a
// plain fallback.
const std::string kSettings = R"({"version":2,"settings":{"summaryDepth":"deep","summaryPreset":"p-crit",
  "summaryPresets":[{"id":"p-crit","name":"Critical","text":"Weigh the evidence."},{"id":"p-short","name":"Short","text":"Keep it short."}]}})";

TEST_F(PaperRegenerationTest, TheQuoteFollowsTheProjectsDepthAndPresets) {
  EXPECT_EQ(regeneration->presets().size(), 1) << "only the built-in preset before the settings load";
  EXPECT_EQ(regeneration->cost(), 0);
  serve(kSettings);
  EXPECT_TRUE(test::await(regeneration->loadQuote(true)));
  EXPECT_EQ(regeneration->depth(), "deep");
  // The settings ask for "deep", so the 9 credits of paper.summarize_deep apply and not the 4 of
  // paper.summarize.
  EXPECT_EQ(regeneration->cost(), 9);
  QStringList names;
  for (const SummaryPreset& p : regeneration->presets()) names << p.name;
  // The built-in preset leads the list even though the default is p-crit: position in the list
  // does not decide the default.
  EXPECT_EQ(names, (QStringList{"Default", "Critical", "Short"}));
  EXPECT_EQ(regeneration->defaultPreset().id, "p-crit");
}

TEST_F(PaperRegenerationTest, RegeneratingChecksThenAsksWithThePresetAndTells) {
  serve(kSettings);
  service.on("POST", api("/papers/7/summarize"), FixtureReply::json(200, "{}"));
  SummaryPreset preset{QStringLiteral("p-short"), QStringLiteral("Short"), QStringLiteral("Keep it short.")};
  // No loadQuote comes before this, so regenerate has to obtain the price and settings itself.
  EXPECT_TRUE(test::await(regeneration->regenerate(preset)));
  EXPECT_EQ(lastToast(), "Regenerating with Short instructions");
  bool asked = false;
  // Other requests are recorded too, so the POST is picked out by method and path before its query
  // is checked for the forced run and the preset id.
  for (const auto& request : service.requests())
    if (request.method == "POST" && request.path.find("/papers/7/summarize") != std::string::npos)
      asked = request.query.find("force=true") != std::string::npos &&
              request.query.find("preset=p-short") != std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_FALSE(regeneration->running());
  // Lets requests still under way finish before TearDown takes their owners apart.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

// Three refusals in turn, each getting further or failing for another reason: no price, then a
// price but a failed start, then no connection.
TEST_F(PaperRegenerationTest, RefusalsSayWhyAndLeaveTheSummary) {
  service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(500, R"({"detail":"down"})"));
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, kSettings));
  EXPECT_FALSE(test::await(regeneration->regenerate(SummaryPreset::builtin())));
  EXPECT_EQ(lastToast(), "The regeneration price could not be loaded. Try again. This summary is unchanged.");
  // Replaces the failing catalogue reply, so the next refusal can come from the POST alone.
  serve(kSettings);
  service.on("POST", api("/papers/7/summarize"), FixtureReply::json(500, R"({"detail":"Server down"})"));
  EXPECT_FALSE(test::await(regeneration->regenerate(SummaryPreset::builtin())));
  EXPECT_TRUE(lastToast().startsWith("Regenerating could not start. This summary is unchanged. ("))
      << lastToast().toStdString();
  goOffline();
  // The app has to notice the lost connection before the next attempt; the result of the recheck
  // itself is not of interest.
  test::await(app->recheckOnline());
  EXPECT_FALSE(test::await(regeneration->regenerate(SummaryPreset::builtin())));
  EXPECT_EQ(lastToast(), "Regenerating needs a connection and permission to spend credits.");
}

TEST_F(PaperRegenerationTest, TheDialogAnswersThePickedPresetAndManageClosesWithNone) {
  serve(kSettings);
  QWidget window;
  window.resize(900, 900);
  window.show();
  QApplication::setActiveWindow(&window);
  // The task is kept and awaited further down: it finishes when the dialog closes, and the clicks
  // that close it come first.
  auto answer = confirmRegenerate(&window, *regeneration, {});
  PaperRegenerateDialog* dialog = nullptr;
  // Waiting for the card as well as for loading to end makes sure the content drawn from the
  // settings is in place before it is looked up.
  ASSERT_TRUE(test::waitUntil([&] {
    dialog = window.findChild<PaperRegenerateDialog*>();
    return dialog && !dialog->loading() &&
           window.findChild<QWidget*>(QStringLiteral("regenerate-preset-p-short"));
  }));
  EXPECT_EQ(dialog->picked().id, "p-crit") << "the project's default first";
  EXPECT_EQ(window.findChild<TextLabel*>(QStringLiteral("regenerate-cost"))->text(), "9 credits");
  // The cards are a choice to make here: the one under the pointer shows it.
  auto* shortCard = window.findChild<SummaryPresetCard*>(QStringLiteral("regenerate-preset-p-short"));
  const QuorvelTokens& tokens = QuorvelTokens::of(shortCard);
  EXPECT_EQ(shortCard->borderColour(), tokens.border);
  test::hoverInWindow(shortCard);
  EXPECT_EQ(shortCard->borderColour(), tokens.borderStrong);
  // Moving the pointer to the other card is what ends the hover on the short one.
  test::hoverInWindow(window.findChild<QWidget*>(QStringLiteral("regenerate-preset-p-crit")));
  EXPECT_EQ(shortCard->borderColour(), tokens.border);
  // The pick redraws the dialog and retires this card, so shortCard is not used after the click.
  test::clickInWindow(shortCard);
  EXPECT_EQ(dialog->picked().id, "p-short");
  test::saveScreen(window.findChild<PaperRegenerateDialog*>()->parentWidget(),
                   QStringLiteral("paper_regenerate_dialog"));
  // Confirms after the redraw, so the button carries p-short and not the default it was first
  // given.
  test::click(dialog->regenerateButton());
  const std::optional<SummaryPreset> chosen = test::await(std::move(answer));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->name, "Short");

  int managed = 0;
  auto second = confirmRegenerate(&window, *regeneration, [&] { ++managed; });
  // The link is drawn along with the presets, once loading is over, so its presence also shows
  // that the settings have arrived.
  ASSERT_TRUE(test::waitUntil(
      [&] { return window.findChild<QWidget*>(QStringLiteral("regenerate-manage-presets")); }));
  test::click(window.findChild<QWidget*>(QStringLiteral("regenerate-manage-presets")));
  // The default preset was marked as picked, yet leaving through the link must not count as
  // choosing it.
  EXPECT_EQ(test::await(std::move(second)), std::nullopt);
  EXPECT_EQ(managed, 1);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

}  // namespace
}  // namespace quorvel
