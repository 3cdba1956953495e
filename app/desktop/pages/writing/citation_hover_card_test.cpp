/*
 * Builds cards from hand-made candidates and checks them through their child widgets: label names,
 * links, fix rows and the close button. Callbacks write into a Calls record, which the tests
 * compare after simulated clicks, keys and presses. Closing by an outside press is queued, so that
 * test runs the event loop before it counts.
 */
#include "desktop/pages/writing/citation_hover_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "test_support.h"

namespace quorvel {
namespace {

// With no key given the field is left out of the JSON altogether, which makes a candidate whose
// key() is empty.
CiteCandidate hoverCandidate(qint64 id, std::optional<const char*> key, const char* title) {
  Json json{{"paper_id", id},
            {"title", title},
            {"first_author", "Marcel Heldoorn"},
            {"year", 2007},
            {"venue", "CTAN"}};
  if (key) json["key"] = *key;
  return CiteCandidate::fromJson(std::move(json));
}

// Reads accessible names and not label texts, because the unknown-key sentence holds HTML as its
// text.
QStringList texts(const QWidget& card) {
  QStringList all;
  for (const QLabel* label : card.findChildren<QLabel*>()) all.append(label->accessibleName());
  return all;
}

// The callbacks hold a reference to this record, so each test declares it before the cards that
// use it.
struct Calls {
  QList<qint64> opened;
  QStringList fixed;
  int closed = 0;
};

CitationHoverCardInputs inputs(Calls& calls) {
  CitationHoverCardInputs in;
  // Markup inside the key shows whether it is kept as typed and not taken for a tag.
  in.key = QStringLiteral("smith<b>2021");
  in.loading = false;
  in.onOpen = [&calls](qint64 id) { calls.opened.append(id); };
  in.onFix = [&calls](const CiteCandidate& c) { calls.fixed.append(c.key().value_or("none")); };
  in.onClose = [&calls] { ++calls.closed; };
  return in;
}

TEST(CitationHoverCard, WaitsThenListsThePapersWithAnOpenLink) {
  Calls calls;
  CitationHoverCardInputs waiting = inputs(calls);
  waiting.loading = true;
  CitationHoverCard loading(waiting);
  EXPECT_EQ(texts(loading), QStringList{"Looking up citation\u2026"});
  EXPECT_EQ(loading.width(), CitationHoverCard::kWidth);

  CitationHoverCardInputs found = inputs(calls);
  found.papers = {hoverCandidate(2002, "siunits", "SI units"), hoverCandidate(2015, "sistyle", "SI style")};
  CitationHoverCard card(found);
  card.show();
  EXPECT_TRUE(texts(card).contains("SI style"));
  EXPECT_TRUE(texts(card).contains("Marcel Heldoorn 2007 \u00b7 CTAN"));
  const QList<DLink*> links = card.findChildren<DLink*>();
  ASSERT_EQ(links.size(), 2);
  // The second link must report the second paper's id, which shows that each link holds its own.
  test::click(links[1]);
  EXPECT_EQ(calls.opened, QList<qint64>{2015});
  EXPECT_TRUE(card.findChildren<CitationFixRow*>().isEmpty());
}

TEST(CitationHoverCard, AnUnknownKeyOffersTheNearestKeysOnlyWhenFixesAreAllowed) {
  Calls calls;
  CitationHoverCardInputs missing = inputs(calls);
  missing.closest = {hoverCandidate(1, "smith2020", "A"), hoverCandidate(2, std::nullopt, "B")};
  {
    // This card is gone before the next one is built, so its application-wide filter ends with the
    // block.
    CitationHoverCard card(missing);
    EXPECT_TRUE(texts(card).contains("NOT IN THE LINKED LIBRARY"));
    EXPECT_TRUE(texts(card).contains(
        "No project paper uses smith<b>2021. It may be an entry from a separate bibliography."));
    EXPECT_TRUE(card.findChildren<CitationFixRow*>().isEmpty()) << "no fixes without the right to edit";
  }
  missing.canFix = true;
  CitationHoverCard card(missing);
  card.show();
  EXPECT_TRUE(texts(card).contains("Did you mean"));
  const QList<CitationFixRow*> rows = card.findChildren<CitationFixRow*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->accessibleFallbackName(), QStringLiteral("Replace with smith2020"));
  EXPECT_EQ(rows[1]->key(), QString()) << "a candidate without a key shows an empty row";
  test::click(rows[0]);
  // The second row is worked by keyboard, so both ways of pressing are covered; its missing key is
  // recorded as "none".
  test::key(rows[1], Qt::Key_Return);
  EXPECT_EQ(calls.fixed, (QStringList{"smith2020", "none"}));
}

TEST(CitationHoverCard, TheCloseButtonAndAPressOutsideClose) {
  Calls calls;
  QWidget window;
  window.resize(800, 600);
  auto* card = new CitationHoverCard(inputs(calls), &window);
  auto* outside = new QWidget(&window);
  // Starts at x = 500, well to the right of the card, which is 288 wide at the window's left edge.
  outside->setGeometry(500, 400, 100, 100);
  window.show();
  const QList<DIconButton*> buttons = card->findChildren<DIconButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->accessibleFallbackName(), QStringLiteral("Close citation card"));
  test::click(buttons[0]);
  // The button calls onClose directly, so the count is right without running the event loop.
  EXPECT_EQ(calls.closed, 1);
  test::press(card);
  // Lets a queued close run if there was one; without this the next check would pass even if the
  // press had been taken as outside.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.closed, 1) << "a press on the card keeps it";
  test::press(outside);
  QCoreApplication::processEvents();
  // Exactly one more: the callback only counts, so the card is still there to see this press.
  EXPECT_EQ(calls.closed, 2);
}

}  // namespace
}  // namespace quorvel
