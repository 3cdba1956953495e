/*
 * Checks the guide's three parts apart from each other: placement with numbers worked out by hand,
 * the judging of the welcome credits, and the card texts. The grant and text tests are tables,
 * where a row holds the input and the expected result. They share the fixed times, the offer and
 * the trial helper defined at the top, so a row shows only what makes it special. The text tests
 * are given a grant directly and do not go through guideGrant.
 */
#include "state/guide/guide_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace quorvel {
namespace {

// The fixed moment at which grants are judged; both dates below lie after it, so a grant ending
// then is still running.
const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
// Local time at noon, because the card prints the local date: the text reads 5 Mar in whatever
// zone the test runs.
const QDateTime inMarch(QDate(2026, 3, 5), QTime(12, 0));  // local time
// Some systems' locale data abbreviate September as "Sept".
const QDateTime inSeptember(QDate(2026, 9, 5), QTime(12, 0));
// Its 1250 credits differ from the 500 granted in the rows below, so a result shows whether it was
// quoted from the offer or from the account.
const std::optional<std::pair<qint64, qint64>> offer = std::make_pair(qint64(1250), qint64(30));

// By default a trial runs until March and has not ended; a row passes more arguments only to break
// one of those conditions.
AccountTrial trial(qint64 granted, qint64 remaining, std::optional<QDateTime> endsAt = inMarch,
                   bool ended = false) {
  AccountTrial value;
  value.credits = granted;
  value.remaining = remaining;
  value.endsAt = std::move(endsAt);
  value.ended = ended;
  return value;
}

// --- Placement --------------------------------------------------------------------------------------

TEST(GuidePlacementRules, FirstSideThatFitsWithThePointerClamped) {
  const QSizeF screen(1200, 800);
  const GuideMetrics metrics = GuideMetrics::desktop();
  const QRectF target(100, 100, 200, 120);
  const auto right = placeCard(target, {GuideSide::right, GuideSide::bottom}, screen, metrics, 200);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->side, GuideSide::right);
  // The card starts at 100 + 200 + 14 = 314. The target's middle is at 160, so a card 200 high
  // starts at 60 and the pointer sits 100 down its edge.
  EXPECT_EQ(right->offset, QPointF(314, 60));
  EXPECT_DOUBLE_EQ(right->pointerOffset, 100);
  // Near the right edge the right side does not fit; below, the card stays inside the margins.
  const QRectF edge(1000, 100, 190, 40);
  const auto below = placeCard(edge, {GuideSide::right, GuideSide::bottom}, screen, metrics, 200);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->side, GuideSide::bottom);
  // Centred on 1095 the card would start at 915; the right margin holds it at 828, and the pointer
  // moves along to 267.
  EXPECT_DOUBLE_EQ(below->offset.x(), 1200 - 12 - 360);
  EXPECT_DOUBLE_EQ(below->offset.y(), 154);
  EXPECT_DOUBLE_EQ(below->pointerOffset, 1095 - 828);
  const QRectF corner(1150, 20, 40, 20);
  // The target's centre is at 1170, 342 from the card's left edge, so the pointer stops at 338, 22
  // short of the corner.
  EXPECT_DOUBLE_EQ(placeCard(corner, {GuideSide::bottom}, screen, metrics, 100)->pointerOffset, 360 - 22);
  // The target fills the screen, so there is room neither above nor below it.
  EXPECT_FALSE(placeCard(QRectF(0, 0, 1200, 800), {GuideSide::top, GuideSide::bottom}, screen, metrics, 100));
}

TEST(GuidePlacementRules, CardNearTheRightEdgeKeepsItsPointerOffTheCorner) {
  // Centre at x 1270 on a 1280-wide screen, room below.
  const auto placed = placeCard(QRectF(1260, 40, 20, 20), {GuideSide::bottom}, QSizeF(1280, 800),
                                GuideMetrics::desktop(), 150);
  ASSERT_TRUE(placed);
  // The card would start at 1090 but is held at 1280 - 12 - 360 = 908. That leaves the pointer at
  // 362, beyond the card itself, and it is drawn back to 338.
  EXPECT_EQ(placed->offset, QPointF(908, 74));
  EXPECT_DOUBLE_EQ(placed->pointerOffset, 338);
  EXPECT_DOUBLE_EQ(placed->width, 360);
}

// Above the target the card would start at -134, so bottom is used, at 30 + 14 = 44. The target's
// centre is at 20, only 8 from the card's left edge, and the pointer is pushed out to 22.
TEST(GuidePlacementRules, TopThatWouldLeaveTheMarginFallsThroughToBottom) {
  const auto placed = placeCard(QRectF(0, 0, 40, 30), {GuideSide::top, GuideSide::bottom}, QSizeF(1200, 800),
                                GuideMetrics::desktop(), 120);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->side, GuideSide::bottom);
  EXPECT_EQ(placed->offset, QPointF(12, 44));
  EXPECT_DOUBLE_EQ(placed->pointerOffset, 22);
}

TEST(GuidePlacementRules, LeftAndTopPlaceTheCardBeforeTheTarget) {
  const GuideMetrics metrics = GuideMetrics::tablet();
  const QSizeF screen(1000, 700);
  const auto left = placeCard(QRectF(600, 300, 100, 50), {GuideSide::left}, screen, metrics, 180);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->side, GuideSide::left);
  EXPECT_EQ(left->offset, QPointF(600 - 14 - 400, 235));
  // The card's top is half its height above the target's middle at 325, so the pointer is at half
  // of 180.
  EXPECT_DOUBLE_EQ(left->pointerOffset, 90);
  // Centre heads the list but is passed over, and top is used: 500 - 14 - 180 = 306.
  const auto top =
      placeCard(QRectF(500, 500, 100, 40), {GuideSide::centre, GuideSide::top}, screen, metrics, 180);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->side, GuideSide::top);
  EXPECT_EQ(top->offset, QPointF(350, 306));
  EXPECT_DOUBLE_EQ(top->pointerOffset, 200);
}

TEST(GuidePlacementRules, OffsetsAndPointerAreWholePixels) {
  // Centre x 525.55, bottom 120.7: the card's left is 345.55 and its top 134.7.
  const auto placed = placeCard(QRectF(500.3, 100.2, 50.5, 20.5), {GuideSide::bottom}, QSizeF(1200, 800),
                                GuideMetrics::desktop(), 100);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->offset, QPointF(346, 135));
  // Taken from the unrounded left edge: 525.55 - 345.55 is 180.
  EXPECT_DOUBLE_EQ(placed->pointerOffset, 180);
}

TEST(GuidePlacementRules, NarrowWindowShrinksTheCardAndTinyScreensFitNoSide) {
  const auto narrow =
      placeCard(QRectF(100, 20, 40, 20), {GuideSide::bottom}, QSizeF(300, 800), GuideMetrics::desktop(), 100);
  ASSERT_TRUE(narrow);
  // The 360 card shrinks to 300 - 2 * 12 = 276, and its fit is then judged at that width.
  EXPECT_DOUBLE_EQ(narrow->width, 276);
  // On a 200 by 150 screen the card is 176 wide and 140 high. Above and to the left it would start
  // off screen; below it would end at 184, and on the right at 220.
  EXPECT_FALSE(placeCard(QRectF(10, 10, 20, 20),
                         {GuideSide::top, GuideSide::bottom, GuideSide::left, GuideSide::right},
                         QSizeF(200, 150), GuideMetrics::desktop(), 140));
}

TEST(GuidePlacementRules, CentredCardAndOnScreenTest) {
  // Too wide and too tall at once: the width shrinks to 276, while the height stays and the top is
  // held at the margin.
  const auto centred = centredCard(QSizeF(300, 400), GuideMetrics::desktop(), 600);
  EXPECT_EQ(centred.side, GuideSide::centre);
  EXPECT_DOUBLE_EQ(centred.width, 276);
  EXPECT_EQ(centred.offset, QPointF(12, 12));
  const auto wide = centredCard(QSizeF(1001, 700), GuideMetrics::tablet(), 301);
  EXPECT_DOUBLE_EQ(wide.width, 540);
  // Both values end in a half, 230.5 and 199.5, and std::round takes them up to 231 and 200.
  EXPECT_EQ(wide.offset, QPointF(std::round(230.5), 200));
  EXPECT_DOUBLE_EQ(wide.pointerOffset, 0);
  // Ten pixels less two margins of 12 is negative, so the width becomes 0.
  EXPECT_DOUBLE_EQ(centredCard(QSizeF(10, 100), GuideMetrics::desktop(), 50).width, 0);

  // Smallest size and furthest position that still count: 2 by 2 pixels, one pixel outside. The
  // checks after it step over one limit each, or stay just on it, as 90 + 11 = 101 does.
  EXPECT_TRUE(rectOnScreen(QRectF(-1, -1, 2, 2), QSizeF(100, 100)));
  EXPECT_FALSE(rectOnScreen(QRectF(-2, 10, 5, 5), QSizeF(100, 100)));
  EXPECT_TRUE(rectOnScreen(QRectF(90, 90, 11, 11), QSizeF(100, 100)));
  EXPECT_FALSE(rectOnScreen(QRectF(10, 10, 1.9, 5), QSizeF(100, 100)));
  EXPECT_FALSE(rectOnScreen(QRectF(90, 10, 11.5, 5), QSizeF(100, 100)));
}

// --- Grant ------------------------------------------------------------------------------------------

struct GrantCase {
  const char* name;
  // Empty when the account has no welcome credits to report.
  std::optional<AccountTrial> credits;
  std::optional<std::pair<qint64, qint64>> offer;
  GuideEntry entry;
  GuideGrant expected;
};

class GuideGrantTable : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GuideGrantTable, JudgesTheWelcomeCredits) {
  const GrantCase& row = GetParam();
  // Variants are equal only when they hold the same kind of grant with the same values, so this
  // one check covers both.
  EXPECT_TRUE(guideGrant(row.credits, row.offer, row.entry, now) == row.expected);
}

// A grant ending exactly now counts as over. The two untouched rows with an offer differ only in
// the entry: a first run quotes the offer's 1250 credits, the menu the 500 still on the account.
// The table reads the times and the offer while it is being initialised, so they must stay defined
// above it.
const GrantCase grantCases[] = {
    {"noState", std::nullopt, offer, GuideEntry::first, GuideGrantNone{}},
    {"ended", trial(500, 500, inMarch, true), offer, GuideEntry::first, GuideGrantNone{}},
    {"nothingLeft", trial(500, 0), offer, GuideEntry::menu, GuideGrantNone{}},
    {"noEndTime", trial(500, 500, std::nullopt), offer, GuideEntry::first, GuideGrantNone{}},
    {"expiredAMinuteAgo", trial(500, 200, now.addSecs(-60)), offer, GuideEntry::menu, GuideGrantNone{}},
    {"endsNow", trial(500, 500, now), offer, GuideEntry::first, GuideGrantNone{}},
    {"untouchedFirstRun", trial(500, 500), offer, GuideEntry::first, GuideGrantFresh{1250, 30}},
    {"untouchedReopened", trial(500, 500), offer, GuideEntry::menu, GuideGrantLeft{500, inMarch}},
    {"spentFirstRun", trial(500, 320), offer, GuideEntry::first, GuideGrantLeft{320, inMarch}},
    {"untouchedWithoutOffer", trial(500, 500), std::nullopt, GuideEntry::first, GuideGrantNone{}},
};
INSTANTIATE_TEST_SUITE_P(Guide, GuideGrantTable, ::testing::ValuesIn(grantCases), test::CaseName());

// --- Steps ------------------------------------------------------------------------------------------

struct FirstCardCase {
  const char* name;
  GuideGrant grant;
  GuideEntry entry;
  // A value of 0 stands for a paper without a price.
  qint64 paperCredits;
  const char* title;
  const char* body;
};

class GuideFirstCard : public ::testing::TestWithParam<FirstCardCase> {};

TEST_P(GuideFirstCard, SpeaksOfTheGrant) {
  const FirstCardCase& row = GetParam();
  const QList<GuideStep> steps = guideSteps(GuideForm::desktop, row.grant, row.entry, row.paperCredits);
  ASSERT_EQ(steps.size(), 5);
  EXPECT_EQ(steps[0].number, 1);
  // The title follows from the entry alone, the body from grant, entry and price together.
  EXPECT_EQ(steps[0].title, QString::fromUtf8(row.title));
  EXPECT_EQ(steps[0].body, QString::fromUtf8(row.body));
}

// At 120 credits a paper, 1250 pay for 10, 150 for one and 100 for none, which brings out the
// three wordings. The last row pairs a fresh grant with the menu, which guideGrant does not
// produce; guideSteps still answers with the neutral text.
const FirstCardCase firstCardCases[] = {
    {"fresh", GuideGrantFresh{1250, 30}, GuideEntry::first, 120, "Welcome to Quorvel",
     "Your welcome credits cover about 10 Full papers: 1,250 credits to use in the next 30 days."},
    {"leftLessThanOne", GuideGrantLeft{100, inMarch}, GuideEntry::menu, 120, "Welcome guide",
     "Your welcome credits still cover less than one Full paper: 100 credits left until 5 Mar 2026."},
    {"leftOne", GuideGrantLeft{150, inMarch}, GuideEntry::first, 120, "Welcome to Quorvel",
     "Your welcome credits still cover about 1 Full paper: 150 credits left until 5 Mar 2026."},
    {"leftMany", GuideGrantLeft{1250, inMarch}, GuideEntry::menu, 120, "Welcome guide",
     "Your welcome credits still cover about 10 Full papers: 1,250 credits left until 5 Mar 2026."},
    {"leftUnpricedPaper", GuideGrantLeft{1250000, inMarch}, GuideEntry::menu, 0, "Welcome guide",
     "Your welcome credits still cover less than one Full paper: 1,250,000 credits left until 5 Mar 2026."},
    {"leftUntilSeptember", GuideGrantLeft{1250, inSeptember}, GuideEntry::menu, 120, "Welcome guide",
     "Your welcome credits still cover about 10 Full papers: 1,250 credits left until 5 Sep 2026."},
    {"none", GuideGrantNone{}, GuideEntry::first, 120, "Welcome to Quorvel",
     "This guide shows where to start, and reading, notes, search and exports never use credits."},
    {"freshReopened", GuideGrantFresh{1250, 30}, GuideEntry::menu, 120, "Welcome guide",
     "This guide shows where to start, and reading, notes, search and exports never use credits."},
};
INSTANTIATE_TEST_SUITE_P(Guide, GuideFirstCard, ::testing::ValuesIn(firstCardCases), test::CaseName());

struct FormCase {
  const char* name;
  GuideForm form;
  const char* fourthTitle;
  const char* fifthTitle;
  const char* fifthBody;
};

class GuideFormSteps : public ::testing::TestWithParam<FormCase> {};

TEST_P(GuideFormSteps, UseTheFormsTexts) {
  const FormCase& row = GetParam();
  // With no grant, the form is the only input that varies between rows; the price of 1250 also
  // shows the comma in the fifth card.
  const QList<GuideStep> steps = guideSteps(row.form, GuideGrantNone{}, GuideEntry::first, 1250);
  ASSERT_EQ(steps.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(steps[i].number, i + 1);
  EXPECT_EQ(steps[1].title, QStringLiteral("Explore Quorvel"));
  EXPECT_EQ(steps[2].title, QStringLiteral("Read a paper"));
  // Compares two truths, so the wording must be there on the phone and must be absent on the other
  // forms.
  EXPECT_EQ(steps[2].body.contains(QStringLiteral("tap any sentence")), row.form == GuideForm::phone);
  EXPECT_EQ(steps[3].title, QString::fromUtf8(row.fourthTitle));
  EXPECT_EQ(steps[4].title, QString::fromUtf8(row.fifthTitle));
  EXPECT_EQ(steps[4].body, QString::fromUtf8(row.fifthBody));
  EXPECT_TRUE(steps[4].isLast());
}

// Adjacent string pieces are joined into one text, so the places where they are split have no
// effect on the comparison.
const FormCase formCases[] = {
    {"desktop", GuideForm::desktop, "Switch modes", "Add your own papers",
     "Add papers by upload, DOI, Zotero or the browser extension: a Full paper costs 1,250 credits, and you "
     "always see a quote first."},
    {"tablet", GuideForm::tablet, "Switch modes", "Add your own papers",
     "Add papers from Files, by DOI, from Zotero or through the share sheet: a Full paper costs 1,250 "
     "credits, "
     "and you always see a quote first."},
    {"phone", GuideForm::phone, "Discover and Notifications", "Share papers in",
     "Share a paper or link from any app to Quorvel to add it: processing uses about 1,250 credits, and the "
     "share "
     "sheet shows that before you save."},
};
INSTANTIATE_TEST_SUITE_P(Guide, GuideFormSteps, ::testing::ValuesIn(formCases), test::CaseName());

TEST(GuideStepTexts, CountAndAnnouncement) {
  const GuideStep step{2, QStringLiteral("Explore Quorvel"), QStringLiteral("Start here.")};
  EXPECT_EQ(step.count(), QStringLiteral("2 of 5"));
  // The full stop after the title is added by announce; the one at the end belongs to the body.
  EXPECT_EQ(step.announce(), QStringLiteral("Step 2 of 5, Explore Quorvel. Start here."));
  EXPECT_EQ(guideOutcomeName(GuideOutcome::completed), QStringLiteral("completed"));
  EXPECT_EQ(guideOutcomeName(GuideOutcome::dismissed), QStringLiteral("dismissed"));
}

}  // namespace
}  // namespace quorvel
