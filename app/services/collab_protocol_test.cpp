/*
 * Pins down the rules of co-editing by calling the protocol's free functions directly: payload
 * size estimates, the exact text of the POST bodies, the sorting of failures, the reading of
 * awareness updates and the pacing of remote slices. Nothing is sent and the tests share no state,
 * so they can run in any order. Failures are built as exception pointers and handed to classify,
 * and the table-driven checks print a name or their inputs, so a broken row can be told from its
 * neighbours.
 */
#include "services/collab_protocol.h"

#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "data/request_failure.h"

namespace quorvel {
namespace {

TEST(CollabProtocol, EstimatesPayloadsFromTheirLength) {
  EXPECT_EQ(collab::estimatedBytes(QString()), 0);
  EXPECT_EQ(collab::estimatedBytes(QStringLiteral("AAAA")), 3);
  // Five characters are not a whole base64 group: three quarters of 5 is 3.75, and the estimate
  // drops the fraction.
  EXPECT_EQ(collab::estimatedBytes(QStringLiteral("AAAAA")), 3);
  // The seed and snapshot limits sit exactly at 8 MiB: a payload of that
  // estimate passes, one byte more does not.
  EXPECT_FALSE(collab::estimatedBytes(QString(11184811, QLatin1Char('A'))) > collab::kSeedLimit);
  // Three quarters of 11184811 is 8388608.25, which rounds down to the limit itself; one more
  // character gives 8388609.
  EXPECT_TRUE(collab::estimatedBytes(QString(11184812, QLatin1Char('A'))) > collab::kSeedLimit);
  // 8388608 characters stand for exactly 6291456 bytes, the update limit. The next line adds two
  // characters because one is not enough: 6291456.75 still rounds down to the limit, while
  // 6291457.5 counts as 6291457.
  EXPECT_FALSE(collab::estimatedBytes(QString(8388608, QLatin1Char('A'))) > collab::kUpdateLimit);
  EXPECT_TRUE(collab::estimatedBytes(QString(8388610, QLatin1Char('A'))) > collab::kUpdateLimit);
}

TEST(CollabProtocol, AwarenessCountsDecodedBytes) {
  // 2048 and 2049 bytes both encode to 2732 characters and differ only in the padding at the end,
  // so a check by length alone could not pass both lines.
  EXPECT_TRUE(collab::awarenessFits(QString::fromLatin1(QByteArray(2048, 'x').toBase64())));
  EXPECT_FALSE(collab::awarenessFits(QString::fromLatin1(QByteArray(2049, 'x').toBase64())));
}

TEST(CollabProtocol, BodiesKeepTheirKeyOrder) {
  // The dumped text is compared, not the values, so a key that changes place fails here even when
  // its value is right.
  EXPECT_EQ(collab::seedBody(4, QStringLiteral("P")).dump(),
            R"({"action":"seed","base_version":4,"payload":"P"})");
  EXPECT_EQ(collab::updateBody(QStringLiteral("e1"), QStringLiteral("U")).dump(),
            R"({"action":"update","epoch":"e1","payload":"U"})");
  EXPECT_EQ(collab::snapshotBody(QStringLiteral("e1"), 7, QStringLiteral("S"), QStringLiteral("text")).dump(),
            R"({"action":"snapshot","epoch":"e1","head_seq":7,"payload":"S","content":"text"})");
  EXPECT_EQ(collab::awarenessBody(QStringLiteral("A")).dump(), R"({"action":"awareness","payload":"A"})");
}

// One refusal to sort. An absent status stands for a call that got no answer, a null body becomes
// an empty ResponseBody, and the code is the one the exception itself carries, which may be absent
// although the body holds one.
struct ClassifyCase {
  const char* name;
  std::optional<int> status;
  const char* body;
  std::optional<QString> code;
  collab::FailureKind kind;
};

class CollabClassify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(CollabClassify, SortsTheFailure) {
  const ClassifyCase& c = GetParam();
  const ResponseBody body = c.body ? ResponseBody::fromJson(Json::parse(c.body)) : ResponseBody();
  const auto error = std::make_exception_ptr(ApiException(QStringLiteral("refused"), c.status, body, c.code));
  EXPECT_EQ(collab::classify(error).kind, c.kind) << c.name;
}

// The rows fix the precedence as well as the kinds. A 409 with the code "conflict" is offline once
// a scan state other than "infected" comes with it, and "infected" wins under 409 and 423 alike,
// whether it sits at the top of the body or in the error's details. The row names become part of
// the test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Failures, CollabClassify,
    ::testing::Values(
        ClassifyCase{"conflict", 409, nullptr, QStringLiteral("conflict"), collab::FailureKind::conflict},
        ClassifyCase{"conflictCodeInBody", 409, R"({"error": {"code": "conflict"}})", std::nullopt,
                     collab::FailureKind::conflict},
        ClassifyCase{"conflictWithScanState", 409,
                     R"({"error": {"code": "conflict", "details": {"scan_state": "clean"}}})",
                     QStringLiteral("conflict"), collab::FailureKind::offline},
        ClassifyCase{"infected", 409, R"({"error": {"details": {"scan_state": "infected"}}})", std::nullopt,
                     collab::FailureKind::infected},
        ClassifyCase{"infectedInBody", 423, R"({"scan_state": "infected"})", std::nullopt,
                     collab::FailureKind::infected},
        ClassifyCase{"otherCode409", 409, nullptr, QStringLiteral("stale"), collab::FailureKind::offline},
        ClassifyCase{"forbidden", 403, nullptr, QStringLiteral("forbidden"), collab::FailureKind::lost},
        ClassifyCase{"gone", 404, nullptr, std::nullopt, collab::FailureKind::lost},
        ClassifyCase{"busy", 503, nullptr, std::nullopt, collab::FailureKind::offline},
        ClassifyCase{"noConnection", std::nullopt, nullptr, std::nullopt, collab::FailureKind::offline}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CollabProtocol, ATransportFailureIsReadAsTheAnswerItCarries) {
  // The outer failure has no conflict code of its own; the status and code that decide the kind
  // sit in the ApiException it holds.
  const auto inner = std::make_shared<const ApiException>(QStringLiteral("changed"), 409, ResponseBody(),
                                                          QStringLiteral("conflict"));
  const auto error = std::make_exception_ptr(
      RequestFailure(quorvel::FailureKind::badResponse, {}, std::nullopt, QStringLiteral("409"), inner));
  EXPECT_EQ(collab::classify(error).kind, collab::FailureKind::conflict);
}

TEST(CollabProtocol, AnEpochConflictIsAConflict) {
  EXPECT_EQ(collab::classify(collab::epochConflict()).kind, collab::FailureKind::conflict);
  // An exception of an unrelated type is still given a kind, the one that is retried later.
  EXPECT_EQ(collab::classify(std::make_exception_ptr(std::runtime_error("x"))).kind,
            collab::FailureKind::offline);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// An awareness update: a count, then per client its id, clock and state text.
QString awarenessUpdate(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

TEST(CollabProtocol, AwarenessClientsAreReadFromTheUpdateAsFarAsItIsWhole) {
  // The first id, 300, takes two bytes and the second, 7, takes one, so a reader that took a fixed
  // width for its numbers would lose its place after the first entry.
  const QByteArray two = QByteArray::fromHex(
      "02"
      "ac02"
      "01"
      "02"
      "7b7d"
      "07"
      "00"
      "04"
      "6e756c6c");
  struct Case {
    const char* name;
    QString payload;
    QList<qint64> clients;
  };
  // A client counts once its whole entry has been read. In the second row the id 7 is complete but
  // its state lacks the last byte, so the list ends at 300. A count of three with one entry behind
  // it yields that entry, and input that holds no entry gives an empty list instead of an
  // exception.
  const Case cases[] = {
      {"two clients, an id over one byte", awarenessUpdate(two), {300, 7}},
      {"the second state cut short", awarenessUpdate(two.left(two.size() - 1)), {300}},
      {"a count above what follows",
       awarenessUpdate(QByteArray::fromHex("03"
                                           "05"
                                           "00"
                                           "00")),
       {5}},
      {"an id that never ends",
       awarenessUpdate(QByteArray::fromHex("01"
                                           "ffffffffffffffffff")),
       {}},
      {"empty", QString(), {}},
      {"not base64 at all", QStringLiteral("%%%"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collab::awarenessClients(c.payload), c.clients) << c.name;
}

// A slice of other members' updates moves towards the one that takes the
// turn's share, at most halved or doubled a call, within its bounds; the
// last few updates of a read say nothing of a whole slice unless slow.
TEST(CollabProtocol, TheRemoteSliceFollowsWhatItsCallsTook) {
  using namespace std::chrono_literals;
  // Kept in nanoseconds so that the fractions below stay exact. Four fifths of 6 ms is 4.8 ms,
  // which leads to a slice of 20; in whole milliseconds it would be cut to 4 ms, and the same
  // proportion would give 24.
  const std::chrono::nanoseconds share = collab::kRemoteTurnShare;
  // Sixteen updates in a third of the share would scale to 48 and are held at 32. Three updates in
  // three shares give 1, below half of 16, because the step is taken from the updates of the call
  // and not from the slice. 400 doubled would be 800 and stops at the largest slice, 1 does not
  // fall to 0, and an empty call that took no time keeps its slice.
  const struct {
    qsizetype slice, updates;
    std::chrono::nanoseconds spent;
    qsizetype next;
  } cases[] = {
      {16, 16, share, 16},     {16, 16, share * 2, 8},
      {16, 16, share * 10, 8}, {16, 16, share / 4, 32},
      {16, 16, share / 3, 32}, {16, 16, share * 4 / 5, 20},
      {16, 3, share / 10, 16}, {16, 3, share * 3, 1},
      {1, 1, share * 5, 1},    {400, 400, share / 8, collab::kLargestRemoteSlice},
      {16, 0, 0ns, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collab::nextRemoteSlice(c.slice, c.updates, c.spent), c.next)
        << c.updates << " of " << c.slice << " in " << c.spent.count() << " ns";
  }
}

}  // namespace
}  // namespace quorvel
