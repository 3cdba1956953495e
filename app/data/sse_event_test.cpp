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
  for (const auto& chunk : GetParam().chunks) events.append(parser.add(chunk));
  EXPECT_EQ(events, GetParam().expected);
}

SseEvent ev(const char* name, const char* data) { return {QString::fromUtf8(name), QString::fromUtf8(data)}; }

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
  EXPECT_EQ(ev("x", "[1]").json(), Json::object());
  EXPECT_EQ(ev("x", "3").json(), Json::object());
  EXPECT_EQ(ev("x", "not json").json(), Json::object());
  EXPECT_EQ(ev("delta", "a").toString(), QStringLiteral("SseEvent(delta, a)"));
}

TEST(Utf8StreamDecoder, JoinsSequencesSplitBetweenPiecesAndRefusesMalformedOnes) {
  Utf8StreamDecoder decoder;
  const QByteArray text = QStringLiteral("café ✓").toUtf8();
  const qsizetype split = text.indexOf("\xc3") + 1;  // inside "é"
  const QString head = decoder.decode(text.left(split));
  const QString tail = decoder.decode(text.mid(split));
  EXPECT_EQ(head, QStringLiteral("caf"));
  EXPECT_EQ(head + tail, QStringLiteral("café ✓"));

  Utf8StreamDecoder strict;
  EXPECT_THROW(strict.decode(QByteArray("data: \xff\n")), SseFormatError);
}

}  // namespace
}  // namespace quorvel
