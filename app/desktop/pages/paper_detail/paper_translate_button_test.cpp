/*
 * Tests the translate button from its text helpers up to the requests it sends. The text tests
 * call the free functions directly; the fixture tests script replies on a test service, place a
 * real button, pick a language through choose() and then act on the open dialog. Since ask() runs
 * detached, the tests wait for the dialog or the request to appear before they check it. Replies
 * have to be registered before the step that asks for them.
 */
#include "desktop/pages/paper_detail/paper_translate_button.h"

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Covers a preferred language outside the fixed list (1 + 8 rows), one inside it that is also the
// original (8 rows), and none at all.
TEST(PaperTranslateTexts, TheLanguagesOfferThePreferredOneFirstAndNeverTheOriginal) {
  const QList<TranslateLanguage> pt = translateLanguages("en", "pt");
  ASSERT_EQ(pt.size(), 9);
  EXPECT_EQ(pt[0], (TranslateLanguage{"pt", "Preferred \u00B7 pt", true}));
  EXPECT_EQ(pt[1], (TranslateLanguage{"en", "Original \u00B7 en", false}));
  EXPECT_EQ(pt[2], (TranslateLanguage{"es", "es", true}));

  const QList<TranslateLanguage> fr = translateLanguages("fr", "fr");
  ASSERT_EQ(fr.size(), 8) << "a fixed preferred language is not listed twice";
  // Here fr is both original and preferred: it keeps its fixed place, third after en and es, and
  // the original's label wins.
  EXPECT_EQ(fr[2], (TranslateLanguage{"fr", "Original \u00B7 fr", false}));
  EXPECT_EQ(translateLanguages("", "").size(), 8);
}

// Input and output tokens are added, 12000 + 345, and shown with a thousands separator as
// "12,345".
TEST(PaperTranslateTexts, TheEstimateReadsTokensCostAndCharge) {
  const PaperTranslationQuote quote(shareJson(Json::parse(
      R"({"target_language":"fr","credits":0,"estimated_cost_usd":0.5,
          "estimated_input_tokens":12000,"estimated_output_tokens":345})")));
  const auto rows = translationQuoteRows(quote);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].second, "12,345");
  EXPECT_EQ(rows[1].second, "about $0.5000");
  EXPECT_EQ(rows[2].second, "0 credits");
}

class PaperTranslateButtonTest : public test::PaperContentTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    PaperContentTest::SetUp();
  }
  PaperTranslateButton* show(PaperTranslateButton::Inputs inputs) {
    return place(new PaperTranslateButton(paper(), std::move(inputs)), 520, 400);
  }
  // The last open route is taken as the current one; null means no dialog is up, so callers check
  // it before use.
  ModalRoute* route() const {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }
  // Picks an entry by the end of its trailing text, which matches both "fr" and "Preferred · fr".
  // The callback is called directly instead of clicking the row, so the menu has to be closed by
  // hand. A failed ASSERT in here leaves only this helper, not the test that called it.
  void choose(PaperTranslateButton* button, const QString& code) {
    test::click(button->button());
    ASSERT_TRUE(button->menu()->isOpen());
    for (const DMenuItem& item : button->menu()->items())
      if (item.trailing.endsWith(code) && item.onSelected) item.onSelected();
    button->menu()->close();
  }
};

TEST_F(PaperTranslateButtonTest, AConfirmedEstimateStartsTheTranslationAndACancelledOneNothing) {
  service.on("GET", api("/papers/1/translations/quote"), FixtureReply::json(200, R"({
      "target_language":"fr","target_language_name":"French","credits":240,"estimated_cost_usd":0.1234,
      "estimated_input_tokens":1000,"estimated_output_tokens":200})"));
  service.on("POST", api("/papers/1/translations"), FixtureReply::json(202, "{}"));
  auto* button = show({.paperLanguage = "en", .preferredLanguage = "pt"});
  EXPECT_EQ(button->button()->toolTip(), "Translate the paper");
  // Pressed in the light theme, then shown in the dark one: its fill is the
  // dark theme's at once, like its label.
  test::click(button->button());
  button->menu()->close();
  applyApplicationTheme(buildDesktopTheme(Brightness::dark, {}));
  const QImage dark = button->button()->grab().toImage();
  // Samples one pixel near the left edge at mid height; a grey value below 100 counts as the dark
  // fill.
  EXPECT_LT(qGray(dark.pixel(6, dark.height() / 2)), 100) << "the fill kept the light theme's colour";
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    test::click(button->button());
    ASSERT_TRUE(button->menu()->isOpen());
    // Lets pending events run so the open menu is drawn before the picture is saved.
    QCoreApplication::processEvents();
    test::saveScreen(
        window.get(),
        QStringLiteral("paper_translate_menu_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    button->menu()->close();
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));

  choose(button, "fr");
  ASSERT_TRUE(test::waitUntil([&] { return route() && route()->findChild<DDialog*>(); }));
  // The busy state covers only the wait for the quote, not the time the dialog is open.
  EXPECT_FALSE(button->asking());
  const auto quoted = service.requestsTo(api("/papers/1/translations/quote"));
  // A single request also shows that opening and closing the menu earlier asked for no estimate.
  ASSERT_EQ(quoted.size(), 1U);
  EXPECT_EQ(quoted.front().paramValues("language"), std::vector<std::string>{"fr"});
  auto* badge = route()->findChild<CostBadge*>(QStringLiteral("translate-cost"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->accessibleFallbackName(), CostBadge::spokenLabel(240, false));
  route()->close();  // dismissed outside: not confirmed
  // Gives the waiting coroutine a chance to resume; otherwise the check for no start request could
  // pass too early.
  QCoreApplication::processEvents();
  EXPECT_TRUE(service.requestsTo(api("/papers/1/translations")).empty());

  // Choosing the same language again proves that a dismissed dialog leaves the button working.
  choose(button, "fr");
  ASSERT_TRUE(test::waitUntil([&] { return route() && route()->findChild<DDialog*>(); }));
  test::click(route()->findChild<DButton*>(QStringLiteral("translate-confirm")));
  // The service records a request when its headers arrive; its body follows.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto sent = service.requestsTo(api("/papers/1/translations"));
    return !sent.empty() && !sent.front().body.empty();
  }));
  const auto started = service.requestsTo(api("/papers/1/translations"));
  EXPECT_EQ(Json::parse(started.front().body), Json::parse(R"({"language":"fr"})"));
  settle();
}

// The first half uses a zero charge, for which quoteDialog adds no badge. The second builds a
// button with a reason, which must appear as its tooltip and leave the press without effect.
TEST_F(PaperTranslateButtonTest, AFreeEstimateHasNoBadgeAndABlockedButtonOpensNoMenu) {
  // This reply has no language name, so the dialog title falls back to the app's own name for the
  // code.
  service.on("GET", api("/papers/1/translations/quote"),
             FixtureReply::json(200, R"({"target_language":"de","credits":0})"));
  auto* button = show({.paperLanguage = "en"});
  choose(button, "de");
  ASSERT_TRUE(test::waitUntil([&] { return route() && route()->findChild<DDialog*>(); }));
  EXPECT_EQ(route()->findChild<CostBadge*>(), nullptr);
  route()->close();
  settle();

  window.reset();
  const QString reason =
      QStringLiteral("Only members allowed to spend Ada\u2019s credits can translate this paper.");
  auto* blocked = show({.paperLanguage = "en", .disabledReason = reason});
  EXPECT_EQ(blocked->button()->toolTip(), reason);
  // The click reaches a button whose handler refresh() has emptied, so the menu stays closed.
  test::click(blocked->button());
  EXPECT_FALSE(blocked->menu()->isOpen());
}

// The balance is the service's to judge: an estimate above the own credits
// can still be confirmed and is sent.
TEST_F(PaperTranslateButtonTest, TheButtonTakesTheControllersReasonAndAShortBalanceStillAsksTheService) {
  goOffline();
  test::await(app->recheckOnline());
  // The inputs are built anew for each check because they are a snapshot and do not follow the
  // connection.
  EXPECT_EQ(translateInputsFor(paper()).disabledReason,
            QStringLiteral("Translating a paper needs a connection."));
  // The health reply must be in place before the second recheck, which then clears the reason.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  EXPECT_EQ(translateInputsFor(paper()).disabledReason, std::nullopt);

  // The balance is set to 5 against a charge of 240, so a local balance check would show up here
  // as a disabled confirm button.
  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"available":5}})"));
  test::await(session->refreshBalance());
  service.on("GET", api("/papers/1/translations/quote"),
             FixtureReply::json(200, R"({"target_language":"fr","credits":240})"));
  service.on("POST", api("/papers/1/translations"), FixtureReply::json(202, "{}"));
  // Built only after the app is online again; a button made earlier would have kept the offline
  // reason.
  auto* button = show(translateInputsFor(paper()));
  choose(button, "fr");
  ASSERT_TRUE(test::waitUntil([&] { return route() && route()->findChild<DDialog*>(); }));
  auto* confirm = route()->findChild<DButton*>(QStringLiteral("translate-confirm"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->isActionable());
  test::click(confirm);
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/papers/1/translations")).empty(); }));
  settle();
}

}  // namespace
}  // namespace quorvel
