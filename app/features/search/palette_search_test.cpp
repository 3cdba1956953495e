/*
 * Runs the palette search against a fixture service in three cases: both requests answer, the
 * notes fail, the papers fail. Each case sets its replies, awaits the finds and counts the
 * requests for link targets, which shows whether the second step was reached.
 */
#include "features/search/palette_search.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class PaletteSearchTest : public test::ServiceTest {
 protected:
  static constexpr const char* kPapers = R"({"papers":[{"id":7,"title":"Spectral graphs"}],"total":1})";
  // One target of each kind, so the expected notes match only if the paper is filtered out.
  static constexpr const char* kTargets =
      R"([{"kind":"note","id":"n1","title":"Graph notes"},{"kind":"paper","id":"7","title":"Spectral graphs"}])";

  QuorvelApi quorvelApi{client};
};

// The palette shows what came and nothing for what failed; the notes are
// asked for only once the papers came.
TEST_F(PaletteSearchTest, AFailedRequestFindsNothingAndTheNotesWaitForThePapers) {
  struct Case {
    const char* name;
    // A separate id per case keeps requests of earlier cases out of the count.
    const char* project;
    int papersStatus;
    int notesStatus;
    QStringList papers;
    QStringList notes;
    std::size_t notesAsked;
  };
  const Case cases[] = {
      {"both answer", "p 1", 200, 200, {"Spectral graphs"}, {"Graph notes"}, 1},
      {"the notes fail", "p 2", 200, 500, {"Spectral graphs"}, {}, 1},
      {"the papers fail", "p 3", 500, 200, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.on("GET", api("/papers"),
               FixtureReply::json(c.papersStatus, c.papersStatus == 200 ? kPapers : "{}"));
    // Registered and looked up with the plain space; the recorded target compared below holds it
    // encoded.
    const std::string targets = api(std::string("/projects/") + c.project + "/note-link-targets");
    service.on("GET", targets, FixtureReply::json(c.notesStatus, c.notesStatus == 200 ? kTargets : "{}"));
    const PaletteFinds finds = test::await(findInProject(quorvelApi, c.project, "gra"));
    QStringList papers;
    for (const Paper& paper : finds.papers) papers << paper.title();
    QStringList notes;
    for (const NoteLinkTarget& note : finds.notes) notes << note.title;
    EXPECT_EQ(papers, c.papers);
    EXPECT_EQ(notes, c.notes) << "only targets of kind note";
    const auto asked = service.requestsTo(targets);
    ASSERT_EQ(asked.size(), c.notesAsked);
    if (!asked.empty()) {
      // Adding 2 skips "p ", so "p 1" leaves "1" and the path holds p%201.
      EXPECT_EQ(asked.front().target,
                api(std::string("/projects/p%20") + (c.project + 2) + "/note-link-targets?q=gra&limit=6"))
          << "the project id is one encoded path segment";
    }
  }
}

}  // namespace
}  // namespace quorvel
