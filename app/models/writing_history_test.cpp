/*
 * Checks the compile, outline, version and checkpoint values against JSON that is partly
 * incomplete or wrongly typed. Literals go through object() and fromJson, and the accessors are
 * then compared with the defaults, conversions and skipped entries expected of them. The state
 * names run as a TEST_P table, because running() and succeeded() both derive from status(). The id
 * checks keep the display text "null" apart from requestId(), which throws.
 */
#include "models/writing_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/value_reading.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::object;

TEST(CompileStatus, ReadsAFailedCompileWithDiagnostics) {
  // A failed compile that still carries some odd data: a fractional warning count, an unreadable
  // finish time, a message sent as a number and a stray 17 among the diagnostics.
  const auto status = CompileStatus::fromJson(object(R"({
    "id": "c-9", "status": "failed", "has_pdf": false, "engine_label": "pdfLaTeX",
    "error_count": 1, "warning_count": 2.0, "page_count": 11, "error": "Undefined control sequence",
    "created_at": "2024-05-02T09:00:00Z", "finished_at": "not a time", "duration_ms": 5400,
    "diagnostics": [
      {"severity": "error", "message": "Undefined control sequence", "line": 14, "file_id": "f-1",
       "hint": "Check \\citep"},
      {"message": "Overfull \\hbox", "severity": "box", "file": "chapters/intro.tex"},
      {"message": 404},
      17]})"));
  EXPECT_EQ(status.requestId(), "c-9");
  EXPECT_FALSE(status.running());
  EXPECT_FALSE(status.succeeded());
  EXPECT_EQ(status.engineLabel(), "pdfLaTeX");
  EXPECT_EQ(status.warningCount(), 2);
  EXPECT_EQ(status.pageCount(), 11);
  EXPECT_EQ(status.error(), "Undefined control sequence");
  EXPECT_TRUE(status.createdAt().has_value());
  // The unreadable time is dropped alone; "created_at" in the same object still parses.
  EXPECT_EQ(status.finishedAt(), std::nullopt);

  const auto diagnostics = status.diagnostics();
  // Four entries were sent and the 17 is skipped. The assertion guards the indexing that follows.
  ASSERT_EQ(diagnostics.size(), 3);
  EXPECT_EQ(diagnostics[0].severity(), "error");
  EXPECT_EQ(diagnostics[0].line(), 14);
  EXPECT_EQ(diagnostics[0].fileId(), "f-1");
  EXPECT_EQ(diagnostics[0].hint(), "Check \\citep");
  EXPECT_EQ(diagnostics[1].severity(), "box");
  EXPECT_EQ(diagnostics[1].file(), "chapters/intro.tex");
  // A diagnostic may name its file by path alone, and no id is made up from that path.
  EXPECT_EQ(diagnostics[1].fileId(), std::nullopt);
  // The third entry has only a message, so its severity is the default.
  EXPECT_EQ(diagnostics[2].severity(), "warning");
  EXPECT_EQ(diagnostics[2].message(), "404");
}

TEST(CompileStatus, EmptyObjectIsAQueuedCompileWithoutId) {
  const auto status = CompileStatus::fromJson(Json::object());
  EXPECT_EQ(status.status(), "queued");
  // Follows from the default state: with nothing known yet, the compile counts as still going on.
  EXPECT_TRUE(status.running());
  EXPECT_FALSE(status.hasPdf());
  EXPECT_TRUE(status.diagnostics().isEmpty());
  EXPECT_EQ(status.id(), "null");
  EXPECT_EQ(status.engineLabel(), "");
  // Fetching the PDF of a compile without an id must not reach ".../null".
  EXPECT_THROW((void)status.requestId(), MissingIdError);
}

struct StatusCase {
  const char* name;
  const char* json;
  const char* status;
  bool running;
  bool succeeded;
};

class CompileStateTest : public ::testing::TestWithParam<StatusCase> {};

// The three answers are checked together, so a change to the state names cannot update one and
// leave the others behind.
TEST_P(CompileStateTest, TellsRunningAndSucceeded) {
  const auto status = CompileStatus::fromJson(object(GetParam().json));
  EXPECT_EQ(status.status(), GetParam().status);
  EXPECT_EQ(status.running(), GetParam().running);
  EXPECT_EQ(status.succeeded(), GetParam().succeeded);
}

// "Failed" is neither running nor succeeded. "CapitalRunning" shows that the text is kept as sent
// yet not recognised, and "EmptyIsQueued" that an empty state takes the same default as a missing
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompileStateTest,
    ::testing::Values(StatusCase{"Queued", R"({"status": "queued"})", "queued", true, false},
                      StatusCase{"Running", R"({"status": "running"})", "running", true, false},
                      StatusCase{"Succeeded", R"({"status": "succeeded"})", "succeeded", false, true},
                      StatusCase{"Failed", R"({"status": "failed"})", "failed", false, false},
                      StatusCase{"CapitalRunning", R"({"status": "Running"})", "Running", false, false},
                      StatusCase{"EmptyIsQueued", R"({"status": ""})", "queued", true, false}),
    test::CaseName());

TEST(WritingOutline, ReadsSectionsWithDefaults) {
  const auto outline = WritingOutline::fromJson(object(R"({
    "cited_count": 23, "word_count": 4100.6,
    "sections": [
      {"number": "1", "title": "Introduction", "cite_count": 4, "file_id": "f-1", "line": 3},
      {"level": 2.9, "number": 2.1, "title": "Background", "empty": true},
      "stray"]})"));
  EXPECT_EQ(outline.citedCount(), 23);
  // The fraction is cut off, not rounded: 4100.6 gives 4100.
  EXPECT_EQ(outline.wordCount(), 4100);
  const auto sections = outline.sections();
  // The text "stray" is not an object and is skipped.
  ASSERT_EQ(sections.size(), 2);
  // The first section sends no level, so this 1 is the default.
  EXPECT_EQ(sections[0].level(), 1);
  EXPECT_EQ(sections[0].citeCount(), 4);
  EXPECT_EQ(sections[0].fileId(), "f-1");
  EXPECT_EQ(sections[0].line(), 3);
  EXPECT_FALSE(sections[0].empty());
  // 2.9 is cut to 2; rounding would put the section one level too deep.
  EXPECT_EQ(sections[1].level(), 2);
  // The number 2.1 is written out as text, because section numbers are labels and not quantities.
  EXPECT_EQ(sections[1].number(), "2.1");
  EXPECT_TRUE(sections[1].empty());
  // Without a line the heading points at the start of the file, while the missing file id just
  // below stays empty.
  EXPECT_EQ(sections[1].line(), 1);
  EXPECT_EQ(sections[1].fileId(), std::nullopt);
}

TEST(FileVersion, NamedAndAutomaticVersions) {
  const auto named = FileVersion::fromJson(object(
      R"({"id": "v-3", "path": "main.tex", "version": 7, "name": "Submitted", "created_by_name": "Ada",
          "created_at": "2024-06-01T08:30:00+02:00"})"));
  EXPECT_EQ(named.requestId(), "v-3");
  EXPECT_EQ(named.version(), 7);
  EXPECT_EQ(named.name(), "Submitted");
  EXPECT_EQ(named.createdByName(), "Ada");
  ASSERT_TRUE(named.createdAt().has_value());
  // 08:30 at an offset of +02:00 is 06:30 in UTC, which shows that the offset in the text is
  // honoured.
  EXPECT_EQ(named.createdAt()->toUTC(), QDateTime(QDate(2024, 6, 1), QTime(6, 30), Qt::UTC));

  EXPECT_EQ(FileVersion::fromJson(object(R"({"id": "v-1"})")).name(), std::nullopt);
  // An empty name must not turn an automatic snapshot into a named version.
  EXPECT_EQ(FileVersion::fromJson(object(R"({"id": "v-2", "name": ""})")).name(), std::nullopt);
  // A null id is treated like a missing one.
  EXPECT_FALSE(FileVersion::fromJson(object(R"({"id": null})")).hasId());
}

TEST(WritingCheckpoint, ReadsIdAndName) {
  const auto checkpoint =
      WritingCheckpoint::fromJson(object(R"({"id": "cp-1", "name": 2, "file_count": 5})"));
  EXPECT_EQ(checkpoint.requestId(), "cp-1");
  // A name sent as the number 2 is shown as "2".
  EXPECT_EQ(checkpoint.name(), "2");
  const auto bare = WritingCheckpoint::fromJson(Json::object());
  EXPECT_EQ(bare.id(), "null");
  EXPECT_EQ(bare.name(), "");
  // The "null" shown above must not reach a request path, so asking for the id throws.
  EXPECT_THROW((void)bare.requestId(), MissingIdError);
}

}  // namespace
}  // namespace quorvel
