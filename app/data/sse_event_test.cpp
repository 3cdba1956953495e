/*
 * Checks that the event stream parser finds the right events in text that comes in one or several
 * chunks, that it refuses an oversized event, that an event's data reads as a JSON object or an
 * empty one, and that the UTF-8 decoder is strict. Stream shapes are a table run through one
 * parameterised test; the size limit and the decoder have tests of their own. Expected events are
 * compared with SseEvent's own equality, so name and data must both match.
 */
#include "data/sse_event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

struct ParseCase {
  const char* name;
  QStringList chunks;
  QList<SseEvent> expected;
};

class SseParserCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SseParserCases, GivesTheEventsOfThePieces) {
  SseParser parser;
  QList<SseEvent> events;
  // The events of all chunks are gathered before comparing, so a case fixes their order but not
  // which chunk completed which event.
  for (const auto& chunk : GetParam().chunks) events.append(parser.add(chunk));
  EXPECT_EQ(events, GetParam().expected);
}

SseEvent ev(const char* name, const char* data) { return {QString::fromUtf8(name), QString::fromUtf8(data)}; }

// An empty line ends an event, and it counts only if a name or a data line came before it, which
// is why comments alone give nothing. One space after the colon is dropped, so two spaces before x
// leave " x".
INSTANTIATE_TEST_SUITE_P(
    Streams, SseParserCases,
    ::testing::Values(
        ParseCase{"MultiLineData", {"event: delta\ndata: a\ndata: b\n\n"}, {ev("delta", "a\nb")}},
        ParseCase{"DataSpacing",
                  {"data:\n\ndata:x\n\ndata:  x\n\n"},
                  {ev("message", ""), ev("message", "x"), ev("message", " x")}},
        ParseCase{"NameWithoutData", {"event: ping\n\n"}, {ev("ping", "")}},
        ParseCase{"OnlyComments", {": keep-alive\n: again\n\n"}, {}},
        ParseCase{"CarriageReturns", {"event: a\r\ndata: 1\r\n\r\n"}, {ev("a", "1")}},
        ParseCase{"LineFeedSplitAcrossPieces",
                  {"data: one\n", "\ndata: tw", "o\n", "\n"},
                  {ev("message", "one"), ev("message", "two")}},
        ParseCase{"IdAndRetryIgnored", {"id: 7\nretry: 10\ndata: x\n\n"}, {ev("message", "x")}},
        ParseCase{"FieldWithoutColon", {"data\n\n"}, {ev("message", "")}},
        ParseCase{"UnfinishedBlockWaits", {"event: a\ndata: 1\n"}, {}},
        ParseCase{"NameResetsAfterDispatch",
                  {"event: a\ndata: 1\n\ndata: 2\n\n"},
                  {ev("a", "1"), ev("message", "2")}}),
    test::CaseName());

TEST(SseEvent, JsonGivesObjectsOnly) {
  EXPECT_EQ(ev("x", R"({"a":[1,2]})").json(), Json::parse(R"({"a":[1,2]})"));
  // An array or a number is valid JSON, yet it gives an empty object just like text that is not
  // JSON.
  EXPECT_EQ(ev("x", "[1]").json(), Json::object());
  EXPECT_EQ(ev("x", "3").json(), Json::object());
  EXPECT_EQ(ev("x", "not json").json(), Json::object());
  EXPECT_EQ(ev("delta", "a").toString(), QStringLiteral("SseEvent(delta, a)"));
}

TEST(SseEvent, JsonOfDeeplyNestedDataIsAnEmptyObject) {
  // 100,000 levels would overflow the stack when copied as an object.
  const QString deep =
      QStringLiteral("{\"a\":") + QString(100'000, u'[') + QString(100'000, u']') + QLatin1Char('}');
  EXPECT_EQ(ev("x", deep.toUtf8().constData()).json(), Json::object());
}

TEST(SseParser, RefusesAnEventLongerThanItsCapAndReadsOnAfterIt) {
  const QString piece(64 * 1024, u'x');
  const auto overflow = [&](const QString& start, const QString& more) {
    SseParser parser;
    parser.add(start);
    qsizetype fed = start.size();
    try {
      // The bound of twice the cap ends the loop even if the parser never throws, so that failure
      // is reported instead of running on.
      while (fed <= 2 * SseParser::maxEventLength) {
        parser.add(more);
        fed += more.size();
      }
    } catch (const SseFormatError& error) {
      EXPECT_STREQ(error.what(), "An event of the stream is longer than the app reads.");
      // The refused chunk is not in fed. The tenth of slack is for text the cap does not count: a
      // data line here feeds 1007 characters but adds only 1001.
      EXPECT_LT(fed, SseParser::maxEventLength * 11 / 10);
      // What was refused is forgotten: the next event reads as usual.
      EXPECT_EQ(parser.add(u"\ndata: next\n\n"), (QList<SseEvent>{ev("message", "next")}));
      return;
    }
    ADD_FAILURE() << "no refusal after " << fed << " characters";
  };
  // One line that never ends.
  overflow(QStringLiteral("data: "), piece);
  // Many short data lines of one event that never ends.
  overflow(QStringLiteral("event: a\n"), QStringLiteral("data: ") + QString(1000, u'y') + QLatin1Char('\n'));

  // An event just under the cap is read whole.
  SseParser parser;
  // The value counts as its length plus one line feed, 8388593 of the 8388608 allowed.
  const QString large(SseParser::maxEventLength - 16, u'z');
  const auto events = parser.add(QStringLiteral("data: ") + large + QStringLiteral("\n\n"));
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].data.size(), large.size());
}

TEST(Utf8StreamDecoder, JoinsSequencesSplitBetweenPiecesAndRefusesMalformedOnes) {
  Utf8StreamDecoder decoder;
  const QByteArray text = QStringLiteral("café ✓").toUtf8();
  // The cut falls after the first of the two bytes of "é", so the head must hold back that byte
  // and give only "caf".
  const qsizetype split = text.indexOf("\xc3") + 1;  // inside "é"
  const QString head = decoder.decode(text.left(split));
  const QString tail = decoder.decode(text.mid(split));
  EXPECT_EQ(head, QStringLiteral("caf"));
  EXPECT_EQ(head + tail, QStringLiteral("café ✓"));

  Utf8StreamDecoder strict;
  EXPECT_THROW(strict.decode(QByteArray("data: \xff\n")), SseFormatError);

  Utf8StreamDecoder whole;
  EXPECT_EQ(whole.decode(text), QStringLiteral("café ✓"));
  EXPECT_NO_THROW(whole.finish());
  Utf8StreamDecoder cut;
  EXPECT_EQ(cut.decode(text.left(split)), QStringLiteral("caf"));
  // finish() feeds a line feed after the half character, which makes the decoder report it as
  // malformed.
  EXPECT_THROW(cut.finish(), SseFormatError);
}

}  // namespace
}  // namespace quorvel
