/*
 * Drives a shown DiscoverCardList with simulated clicks and checks which handlers ran, which parts
 * were laid out and which colours were painted. The fixture gives the list handlers that append a
 * verb and the work id to one log, so a test taps a part's centre and compares the whole log.
 * Those centres come from the delegate's own geometry, so clicks follow the layout at whatever
 * width the list has. Rights and candidates are set on the model first, and the list must be laid
 * out before a part is looked up.
 */
#include "ui/discover/discover_card_list.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "design/kit_test_support.h"
#include "design/paint.h"
#include "test_support.h"
#include "ui/discover/discover_paint.h"

namespace quorvel::mobile {
namespace {

Candidate cardCandidate(const char* json) { return Candidate::fromJson(Json::parse(json)); }

// The flags are given by position. The first lays out Add, the second lays out the triage buttons,
// and the fourth lets Add take a tap, which is why addOnly below sets both the first and the
// fourth.
const DiscoverRights kEvery{true, true, true, true};

class DiscoverCardListTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A width of 390 less the two side margins of 16 leaves cards of 358, the width that the
    // button row test measures with directly.
    list.resize(390, 844);
    list.cardModel().setRights(kEvery);
    list.show();
    // The handlers are matched to the struct's fields by position and share one type, so a swapped
    // pair would still compile and log the wrong verb.
    list.setHandlers({[this](const Candidate& c) { ran << "open " + c.workId(); },
                      [this](const Candidate& c) { ran << "add " + c.workId(); },
                      [this](const Candidate& c) { ran << "shortlist " + c.workId(); },
                      [this](const Candidate& c) { ran << "dismiss " + c.workId(); },
                      [this](const Candidate& c) { ran << "library " + c.workId(); }});
  }

  // QListView may put its layout off, so doItemsLayout places the rows now and the event pass
  // delivers what is already posted. Without them cardRect could answer for the rows of the
  // previous list.
  void show(QList<Candidate> candidates) {
    list.cardModel().setCandidates(std::move(candidates));
    list.doItemsLayout();
    QCoreApplication::processEvents();
  }

  // The centre of a part of the first card, in viewport coordinates.
  std::optional<QPoint> centreOf(int row, DiscoverCardPart part) {
    const QRect card = list.cardRect(row);
    const DiscoverCardGeometry& g = list.delegate().geometry(row, card.width(), &list);
    std::optional<QRectF> rect;
    switch (part) {
      case DiscoverCardPart::card:
        // The title stands for the card itself: it belongs to no button, so a press on it should
        // count as a press on the card.
        rect = g.title;
        break;
      case DiscoverCardPart::add:
        rect = g.add;
        break;
      case DiscoverCardPart::shortlist:
        rect = g.shortlist;
        break;
      case DiscoverCardPart::dismiss:
        rect = g.dismiss;
        break;
      case DiscoverCardPart::open:
        rect = g.open;
        break;
      case DiscoverCardPart::restore:
        rect = g.restore;
        break;
    }
    // A part that was not laid out has no rectangle, and the tests use this empty answer to prove
    // that a button is absent.
    if (!rect) return std::nullopt;
    // The geometry is in card coordinates and cardRect in viewport coordinates, so the card's
    // corner is added. A button centred at (50, 100) in a card at (16, 4) is clicked at (66, 104).
    return (rect->center() + card.topLeft()).toPoint();
  }

  DiscoverCardList list;
  // Handler calls in the order they ran, each as a verb and a work id such as "add w".
  QStringList ran;
};

TEST_F(DiscoverCardListTest, EachStateAndRightOffersItsButtonsAndATapRunsThem) {
  // A part listed neither as offered nor as absent goes unchecked, as Restore does in the
  // shortlisted row. Rows that leave out the rights run with kEvery.
  struct Case {
    const char* candidate;
    QList<DiscoverCardPart> offered;
    QList<DiscoverCardPart> absent;
    DiscoverRights rights = kEvery;
  };
  using P = DiscoverCardPart;
  const DiscoverRights viewer{};
  const DiscoverRights editOnly{false, true, false, false};
  const DiscoverRights addOnly{true, false, false, true};
  const Case cases[] = {
      {R"({"work_id":"w","score":72})", {P::add, P::shortlist, P::dismiss}, {P::open, P::restore}},
      {R"({"work_id":"w","triage":{"state":"shortlisted"}})", {P::add, P::shortlist, P::dismiss}, {P::open}},
      {R"({"work_id":"w","in_library":{"paper_id":5}})",
       {P::open},
       {P::add, P::shortlist, P::dismiss, P::restore}},
      {R"({"work_id":"w","triage":{"state":"dismissed"}})",
       {P::restore},
       {P::add, P::shortlist, P::dismiss, P::open}},
      {R"({"work_id":"w","in_library":{"paper_id":5},"triage":{"state":"dismissed"}})",
       {P::open, P::restore},
       {P::add, P::shortlist, P::dismiss}},
      // A viewer reads: no triage, no add, but the library copy still opens.
      {R"({"work_id":"w","score":72})", {}, {P::add, P::shortlist, P::dismiss, P::open, P::restore}, viewer},
      {R"({"work_id":"w","triage":{"state":"dismissed"}})", {}, {P::restore, P::add}, viewer},
      {R"({"work_id":"w","in_library":{"paper_id":5}})", {P::open}, {P::add, P::restore}, viewer},
      {R"({"work_id":"w","score":72})", {P::shortlist, P::dismiss}, {P::add}, editOnly},
      {R"({"work_id":"w","score":72})", {P::add}, {P::shortlist, P::dismiss}, addOnly},
  };
  // Two entries look alike but differ: tapping the card opens the detail, while the open button
  // goes to the library copy. Restore logs "dismiss" because one handler serves both directions.
  const QMap<P, QString> verbs{{P::card, "open"},       {P::add, "add"},      {P::shortlist, "shortlist"},
                               {P::dismiss, "dismiss"}, {P::open, "library"}, {P::restore, "dismiss"}};
  for (const Case& c : cases) {
    list.cardModel().setRights(c.rights);
    show({cardCandidate(c.candidate)});
    for (P part : c.absent) EXPECT_FALSE(centreOf(0, part)) << c.candidate << " " << int(part);
    for (P part : QList<P>{P::card} + c.offered) {
      // The log is emptied before each tap and compared as a whole, so a button that also ran the
      // card's own handler would fail here.
      ran.clear();
      const auto at = centreOf(0, part);
      ASSERT_TRUE(at) << c.candidate << " " << int(part);
      test::click(list.viewport(), *at);
      EXPECT_EQ(ran, QStringList{verbs[part] + " w"}) << c.candidate << " " << int(part);
    }
  }
}

// A reader's card has no button row, so it ends under its chips.
TEST_F(DiscoverCardListTest, ACardWithoutButtonsEndsUnderItsChips) {
  const Candidate candidate = cardCandidate(R"({"work_id":"w","score":72})");
  const auto& type = QuorvelType::of(&list);
  const DiscoverCardGeometry every = discoverCardGeometry(candidate, 358, type, kEvery);
  const DiscoverCardGeometry reader = discoverCardGeometry(candidate, 358, type, DiscoverRights{});
  // The row costs its 40 high buttons plus the 12 above them, so the two heights differ by 52. The
  // tolerance of 1 leaves room for rounding.
  EXPECT_NEAR(every.height - reader.height, kDiscoverCard.button + kDiscoverCard.beforeActions, 1.0);
}

// Without the right to spend credits the Add stays in place but takes no tap.
TEST_F(DiscoverCardListTest, AddWithoutCreditsIsShownButTakesNoTap) {
  // The first flag keeps Add in the layout while the cleared fourth makes addEnabled() false,
  // which separates being shown from being usable.
  list.cardModel().setRights({true, true, false, false});
  show({cardCandidate(R"({"work_id":"w","score":90})")});
  ASSERT_TRUE(centreOf(0, DiscoverCardPart::add));
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::add));
  // The Shortlist tap is the control: its entry shows that clicks reach the card, so the missing
  // Add entry is not just a missed click.
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::shortlist));
  EXPECT_EQ(ran, QStringList{"shortlist w"});
}

TEST_F(DiscoverCardListTest, AnAddRunningDisablesOnlyAdd) {
  show({cardCandidate(R"({"work_id":"w","score":90})")});
  // Busy is set after the layout, and the three buttons are still found in their places: it
  // changes what Add accepts and not where the parts lie.
  list.cardModel().setBusy(true);
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::add));
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::shortlist));
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::dismiss));
  EXPECT_EQ(ran, (QStringList{"shortlist w", "dismiss w"}));
}

TEST_F(DiscoverCardListTest, TheSameWorksKeepTheirRowsAndANewListResets) {
  show({cardCandidate(R"({"work_id":"a"})"), cardCandidate(R"({"work_id":"b"})")});
  // The spies are attached after the first show, so the reset that filled the list is not counted.
  QSignalSpy resets(&list.cardModel(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(&list.cardModel(), &QAbstractItemModel::dataChanged);
  list.cardModel().setCandidates({cardCandidate(R"({"work_id":"a","triage":{"state":"shortlisted"}})"),
                                  cardCandidate(R"({"work_id":"b"})")});
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes.count(), 1);
  // A patched candidate is measured again: the held card loses its Add row.
  list.cardModel().setCandidates(
      {cardCandidate(R"({"work_id":"a","in_library":{"paper_id":1}})"), cardCandidate(R"({"work_id":"b"})")});
  // Work id, width and rights are as before and only the candidate's data differs, so geometry
  // kept under the work id alone would still hold the Add rectangle.
  EXPECT_FALSE(centreOf(0, DiscoverCardPart::add));
  list.cardModel().setCandidates({cardCandidate(R"({"work_id":"b"})")});
  // The count is 1 after three updates, so this last one, which drops a work, is the only one that
  // reset the list.
  EXPECT_EQ(resets.count(), 1);
}

// A narrower list (a scroll bar showing, the pane resized) wraps the cards
// into more lines: each pushes the cards below it down instead of having the
// next one drawn over its buttons.
TEST_F(DiscoverCardListTest, ANarrowerListMovesEachCardBelowTheTallerOneAboveIt) {
  // The fragment starts with a comma and ends with the closing brace, so it completes the open
  // JSON objects it is appended to.
  const char* why = R"(,"why":"Cited by six of your papers; the manual the packages extend, and more."})";
  show({cardCandidate((std::string(R"({"work_id":"a","score":90)") + why).c_str()),
        cardCandidate((std::string(R"({"work_id":"b","score":80)") + why).c_str()),
        cardCandidate(R"({"work_id":"c","score":70})")});
  const int wide = list.sizeHintForIndex(list.cardModel().index(0)).height();
  list.resize(300, 844);
  // The condition is never true, so this is a plain wait of up to 200 ms that gives a delayed
  // layout time to run after the resize.
  test::waitUntil([] { return false; }, 200);
  ASSERT_GT(list.sizeHintForIndex(list.cardModel().index(0)).height(), wide) << "the reason wraps further";
  // Three cards make two neighbouring pairs, so the loop stops before the last row. Each next top
  // must equal the card's own top plus its new height.
  for (int row = 0; row < 2; ++row) {
    const QRect card = list.visualRect(list.cardModel().index(row));
    EXPECT_EQ(list.visualRect(list.cardModel().index(row + 1)).top(),
              card.top() + list.sizeHintForIndex(list.cardModel().index(row)).height())
        << "card " << row;
  }
  // Where the first card's Add now is, a tap adds that card, not the next.
  test::click(list.viewport(), *centreOf(0, DiscoverCardPart::add));
  EXPECT_EQ(ran, QStringList{"add a"});
}

TEST_F(DiscoverCardListTest, TheSelectedCardHasAnAccentBorderAndADismissedOneIsDimmed) {
  show({cardCandidate(R"({"work_id":"a","title":"Deep Residual Learning","score":82})"),
        cardCandidate(
            R"({"work_id":"b","title":"Highway Networks","score":50,"triage":{"state":"dismissed"}})")});
  const QRect first = list.cardRect(0);
  // Halfway down the left edge the border runs straight, clear of the rounded corners, so the
  // sampled pixel belongs to the border.
  const QPoint leftEdge(first.left(), first.center().y());
  EXPECT_FALSE(test::near(test::pixelAt(list.viewport(), leftEdge), tokens().accent, 40));
  list.cardModel().setSelected("a");
  EXPECT_TRUE(test::near(test::pixelAt(list.viewport(), leftEdge), tokens().accent, 40));

  // The dismissed card's title ink is faded toward the page.
  const QImage image = test::render(list.viewport());
  const QRect second = list.cardRect(1);
  // Trimming 2 pixels from each side leaves out the border, at most 1.5 wide. The first card's
  // check proves that full ink is found when a card is not dimmed.
  EXPECT_FALSE(test::containsColour(image.copy(second.adjusted(2, 2, -2, -2)), tokens().ink, 4));
  EXPECT_TRUE(test::containsColour(image.copy(first.adjusted(2, 2, -2, -2)), tokens().ink, 4));
}

TEST_F(DiscoverCardListTest, ScreensInBothThemes) {
  const QList<Candidate> cards{
      cardCandidate(R"({"work_id":"a","title":"Deep Residual Learning for Image Recognition","score":86,
        "author_line":"He, Zhang, Ren, Sun","year":2016,"venue":"CVPR","cited_by":214000,"source_name":"OpenAlex",
        "why":"Cited by three papers of your brief and shares its benchmark.",
        "links":[{"kind":"co_cited","count":3}]})"),
      cardCandidate(R"({"work_id":"b","title":"Highway Networks","score":71,"author_line":"Srivastava, Greff",
        "year":2015,"cited_by":3100,"triage":{"state":"shortlisted"}})"),
      cardCandidate(R"({"work_id":"c","title":"Random Matroids","score":58,"year":1998,"cited_by":12,
        "in_library":{"paper_id":4,"folder":{"id":2,"name":"Background"}}})"),
      cardCandidate(
          R"({"work_id":"d","title":"A Survey of Everything","score":40,"triage":{"state":"dismissed"}})")};
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    show(cards);
    list.cardModel().setSelected("a");
    const QImage image = test::render(list.viewport());
    EXPECT_TRUE(test::containsColour(image, tokens().accent, 6)) << "the selected border and the Add buttons";
    EXPECT_TRUE(test::containsColour(image, tokens().successTint, 2)) << "the held chip";
    test::saveScreen(&list, brightness == Brightness::light ? "discover_cards_light" : "discover_cards_dark");
  }
}

TEST(DiscoverParts, BookmarkFollowsItsGridAndTheBarClamps) {
  const QRectF bounds = discoverBookmarkPath(24).boundingRect();
  EXPECT_DOUBLE_EQ(bounds.left(), 5);
  EXPECT_DOUBLE_EQ(bounds.top(), 3);
  EXPECT_DOUBLE_EQ(bounds.right(), 19);
  EXPECT_DOUBLE_EQ(bounds.bottom(), 21);
  // The shape scales with its size: the bottom at 21 on the grid of 24 falls at 10.5 when drawn at
  // 12.
  EXPECT_DOUBLE_EQ(discoverBookmarkPath(12).boundingRect().bottom(), 10.5);

  const QuorvelTokens& tokens = QuorvelTokens::light();
  struct Case {
    double fraction;
    bool startFilled, endFilled;
  };
  // Pixels are read at 10 and 90 of a bar 100 wide. A fraction of 0.5 fills up to 50, so only the
  // first is accent; 1.4 acts as 1 and fills both, and -0.3 acts as 0 and fills neither.
  const Case cases[] = {{1.4, true, true}, {-0.3, false, false}, {0.5, true, false}, {0.0, false, false}};
  for (const Case& c : cases) {
    QImage image(100, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintDiscoverBar(painter, QRectF(0, 0, 100, 4), c.fraction, tokens);
    painter.end();
    EXPECT_EQ(test::near(image.pixelColor(10, 2), tokens.accent, 10), c.startFilled) << c.fraction;
    EXPECT_EQ(test::near(image.pixelColor(90, 2), tokens.accent, 10), c.endFilled) << c.fraction;
  }
}

}  // namespace
}  // namespace quorvel::mobile
