// The Discover operations against the scripted service, and the two forms of
// a seed.

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_table_test.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// The paper seed shared by the view and digest rows. The other members stay absent, so its 12
// appears as paper_id=12 in a query and as "paper_id":12 among nulls in a body.
DiscoverSeed paperSeed() {
  DiscoverSeed seed{QStringLiteral("paper")};
  seed.paperId = 12;
  return seed;
}

// A row gives its name, the method, the path before encoding, the scripted reply, the call to
// make, then the encoded address with its query, the body and the text the call must return. A GET
// row has empty text for its body. Each call folds what it read into one string, so a single
// comparison covers several fields.
const EndpointCase discoverCases[] = {
    {"viewOfAPaper", "GET", "/projects/p/discover",
     ok(R"({"seed": {"key": "paper:12"}, "candidates": [{"work_id": "W1"}, {"work_id": "W2"}], "scan_cost": 5})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Two candidates and a scan cost of 5 in the reply give "2,5".
       const DiscoverView view = co_await a.discover.view("p", paperSeed());
       co_return std::to_string(view.candidates().size()) + "," + std::to_string(view.scanCost());
     },
     "/projects/p/discover?seed=paper&paper_id=12", "", "2,5"},
    {"viewOfWords", "GET", "/projects/p/discover", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       DiscoverSeed seed{QStringLiteral("words")};
       seed.q = QStringLiteral("graph neural nets");
       seed.folderId = 4;  // not of this kind: never sent
       // An empty object is a valid answer: the view then lists no candidates instead of failing.
       co_return std::to_string((co_await a.discover.view("p", seed)).candidates().size());
     },
     "/projects/p/discover?seed=words&q=graph%20neural%20nets", "", "0"},
    {"viewOfADraftWithoutWriting", "GET", "/projects/p/discover", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The kind is "draft" but writingId is left unset, so even the matching member is absent
       // and the query shrinks to seed=draft.
       DiscoverSeed seed{QStringLiteral("draft")};
       co_return std::to_string((co_await a.discover.view("p", seed)).libraryCount());
     },
     "/projects/p/discover?seed=draft", "", "0"},
    {"startScan", "POST", "/projects/p/discover/scans", ok(R"({"status": "running", "progress": 40})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The body keeps the null keys that a query would drop, and "sources" comes after the five
       // seed keys.
       DiscoverSeed seed{QStringLiteral("folder")};
       seed.folderId = 4;
       seed.paperId = 12;  // not of this kind: sent as null
       const DiscoverScan scan = co_await a.discover.startScan("p", seed,
                                                               QStringList() << "openalex"
                                                                             << "arxiv");
       co_return str(scan.status()) + "," + std::to_string(scan.progress());
     },
     "/projects/p/discover/scans",
     R"({"seed":"folder","paper_id":null,"folder_id":4,"writing_id":null,"q":null,"sources":["openalex","arxiv"]})",
     "running,40"},
    {"setTriageWithoutFolder", "PUT", "/projects/p/discover/works/W 1/triage",
     ok(R"({"state": "shortlisted"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The space in "W 1" must arrive as %20, which shows that the id is encoded as a path
       // segment. The folder argument is left to its default and is sent as null.
       const auto triage = co_await a.discover.setTriage("p", "W 1", "shortlisted");
       co_return triage ? str(triage->state()) : "absent";
     },
     "/projects/p/discover/works/W%201/triage", R"({"state":"shortlisted","folder_id":null,"reason":null})",
     "shortlisted"},
    {"setTriageAnsweredEmpty", "PUT", "/projects/p/discover/works/W1/triage", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With no body in the answer the result is absent, although the request itself carried
       // folder 4.
       const auto triage = co_await a.discover.setTriage("p", "W1", "none", 4);
       co_return triage ? str(triage->state()) : "absent";
     },
     "/projects/p/discover/works/W1/triage", R"({"state":"none","folder_id":4,"reason":null})", "absent"},
    {"setTriageAnsweredAList", "PUT", "/projects/p/discover/works/W1/triage", ok("[]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A list is valid JSON but not an object, so it too gives an absent triage rather than one
       // built from an empty object.
       const auto triage = co_await a.discover.setTriage("p", "W1", "dismissed");
       co_return triage ? str(triage->state()) : "absent";
     },
     "/projects/p/discover/works/W1/triage", R"({"state":"dismissed","folder_id":null,"reason":null})",
     "absent"},
    {"addWork", "POST", "/projects/p/discover/works/W1/add",
     ok(R"({"paper_id": 40, "work_id": "W1", "processing": true, "triage": {"state": "added"}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Only the folder is given, so reference_only goes out as false. The state is read from the
       // nested triage object, which makes the result "40,W1,added".
       const DiscoverAddResult added = co_await a.discover.addWork("p", "W1", 4);
       co_return std::to_string(added.paperId()) + "," + str(added.workId()) + "," +
           str(added.triage().state());
     },
     "/projects/p/discover/works/W1/add", R"({"folder_id":4,"reference_only":false})", "40,W1,added"},
    {"addWorkAsReference", "POST", "/projects/p/discover/works/W1/add", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The folder must be passed as nullopt here to reach the flag behind it. The empty reply
       // becomes an empty object, from which paperId reads as 0.
       co_return std::to_string((co_await a.discover.addWork("p", "W1", std::nullopt, true)).paperId());
     },
     "/projects/p/discover/works/W1/add", R"({"folder_id":null,"reference_only":true})", "0"},
    {"addAll", "POST", "/projects/p/discover/add-all",
     ok(R"({"added": [{"paper_id": 1, "work_id": "W1", "triage": {}}], "failed": ["W2"]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const DiscoverAddItem first{"W1", 4};
       // An item without a folder keeps its folder_id key in the body, as null.
       const DiscoverAddItem second{"W2", std::nullopt};
       const QList<DiscoverAddItem> items = QList<DiscoverAddItem>() << first << second;
       const DiscoverAddAllResult result = co_await a.discover.addAll("p", items);
       // A partly failed batch is an ordinary answer, not an exception: one entry was added and W2
       // is listed as failed, giving "1,W2".
       co_return std::to_string(result.added().size()) + "," + str(result.failed().join(','));
     },
     "/projects/p/discover/add-all",
     R"({"items":[{"work_id":"W1","folder_id":4},{"work_id":"W2","folder_id":null}]})", "1,W2"},
    {"addAllOfNothing", "POST", "/projects/p/discover/add-all", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An empty list still sends the request, with "items" as [] rather than null or a missing
       // key.
       co_return std::to_string((co_await a.discover.addAll("p", QList<DiscoverAddItem>())).added().size());
     },
     "/projects/p/discover/add-all", R"({"items":[]})", "0"},
    {"setDigestOn", "PUT", "/projects/p/discover/digest", ok(R"({"on": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The five seed keys come first in the body, then "on" and "sources", in the order
       // setDigest adds them.
       co_return (co_await a.discover.setDigest("p", paperSeed(), true, QStringList() << "openalex")) ? "on"
                                                                                                      : "off";
     },
     "/projects/p/discover/digest",
     R"({"seed":"paper","paper_id":12,"folder_id":null,"writing_id":null,"q":null,"on":true,"sources":["openalex"]})",
     "on"},
    {"setDigestAnsweredWithText", "PUT", "/projects/p/discover/digest", ok(R"({"on": "true"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The caller asked for true, yet the text "true" in the answer reads as off: the result
       // comes from the answer, never from the argument.
       co_return (co_await a.discover.setDigest("p", paperSeed(), true, QStringList())) ? "on" : "off";
     },
     "/projects/p/discover/digest",
     R"({"seed":"paper","paper_id":12,"folder_id":null,"writing_id":null,"q":null,"on":true,"sources":[]})",
     "off"},
    {"setDigestAnsweredWithoutOn", "PUT", "/projects/p/discover/digest", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An answer without the key reads as off as well.
       co_return (co_await a.discover.setDigest("p", paperSeed(), false, QStringList())) ? "on" : "off";
     },
     "/projects/p/discover/digest",
     R"({"seed":"paper","paper_id":12,"folder_id":null,"writing_id":null,"q":null,"on":false,"sources":[]})",
     "off"},
};

// GoogleTest needs the generated test names to be unique within a suite and made of letters,
// digits and underscores, so a new row should be named in the same way.
INSTANTIATE_TEST_SUITE_P(Discover, EndpointTable, ::testing::ValuesIn(discoverCases), test::CaseName());

// Each kind sends only its own member, in the query and in the body, whatever
// the seed holds besides.
struct SeedCase {
  std::string name;
  DiscoverSeed seed;
  std::string query;
  std::string body;
};

// Holds no state of its own; a test gets its row through GetParam().
class DiscoverSeedForms : public ::testing::TestWithParam<SeedCase> {};

TEST_P(DiscoverSeedForms, SendOnlyTheMemberOfTheirKind) {
  const SeedCase& row = GetParam();
  // Parsing and dumping the expected text evens out its spacing. Comparing the dumps rather than
  // the values makes key order count, and also tells 12 from 12.0, which compare equal as JSON
  // numbers.
  EXPECT_EQ(row.seed.queryParams().dump(), Json::parse(row.query).dump());
  EXPECT_EQ(row.seed.bodyParams().dump(), Json::parse(row.body).dump());
}

// Sets all four members, so whatever is missing from the output was dropped because of the kind
// and not because it was absent. The values are positional: 12 is paperId and 4 is folderId, and
// swapping those two fields in the struct would still compile.
DiscoverSeed fullSeed(const char* kind) {
  return DiscoverSeed{QString::fromLatin1(kind), 12, 4, QStringLiteral("w1"), QStringLiteral("nets")};
}

// One row for each known kind, plus "other", which matches no member: its query holds the seed
// alone and its body has four nulls.
const SeedCase seedCases[] = {
    {"paper", fullSeed("paper"), R"({"seed":"paper","paper_id":12})",
     R"({"seed":"paper","paper_id":12,"folder_id":null,"writing_id":null,"q":null})"},
    {"folder", fullSeed("folder"), R"({"seed":"folder","folder_id":4})",
     R"({"seed":"folder","paper_id":null,"folder_id":4,"writing_id":null,"q":null})"},
    {"draft", fullSeed("draft"), R"({"seed":"draft","writing_id":"w1"})",
     R"({"seed":"draft","paper_id":null,"folder_id":null,"writing_id":"w1","q":null})"},
    {"words", fullSeed("words"), R"({"seed":"words","q":"nets"})",
     R"({"seed":"words","paper_id":null,"folder_id":null,"writing_id":null,"q":"nets"})"},
    {"unknownKind", fullSeed("other"), R"({"seed":"other"})",
     R"({"seed":"other","paper_id":null,"folder_id":null,"writing_id":null,"q":null})"},
};

// May share the prefix "Discover" with the instantiation above because the suites differ.
INSTANTIATE_TEST_SUITE_P(Discover, DiscoverSeedForms, ::testing::ValuesIn(seedCases), test::CaseName());

}  // namespace
}  // namespace quorvel
