/*
 * Runs the export against a fixture service that answers with a fixed body, one table row at a
 * time. Each row checks the offered name, the untouched bytes and the format sent in the query.
 */
#include "features/notes/notes_export.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class NotesExportTest : public test::ServiceTest {
 protected:
  QuorvelApi quorvelApi{client};
};

// The offered name follows the project and the kind of file that came back.
TEST_F(NotesExportTest, TheFileIsNamedAfterTheProjectAndWhatTheServiceSent) {
  struct Case {
    const char* name;
    const char* format;
    QString project;
    std::string body;
    QString suggested;
  };
  // The archive body passes its length, 4 signature bytes plus 4 for "rest", which makes 8. The
  // null project name of the last row takes the "Project" fallback.
  const Case cases[] = {
      {"markdown", "markdown", "Thesis", "# Notes", "Thesis notes.md"},
      {"an archive sent for markdown", "markdown", "Thesis", std::string("PK\x03\x04rest", 8),
       "Thesis notes.zip"},
      {"a project without a name", "docx", QString(), "doc", "Project notes.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureReply reply;
    reply.status = 200;
    reply.contentType = "application/octet-stream";
    reply.body = c.body;
    service.on("GET", api("/projects/p 1/notes/export"), reply);
    const NotesExportFile file = test::await(exportProjectNotes(quorvelApi, "p 1", c.format, c.project));
    EXPECT_EQ(file.suggestedName, c.suggested);
    EXPECT_EQ(file.bytes, QByteArray::fromStdString(c.body));
    // The rows share one service and one path, so the latest request is the one this row made.
    EXPECT_EQ(service.requestsTo(api("/projects/p 1/notes/export")).back().paramValues("format"),
              std::vector<std::string>{c.format});
  }
}

}  // namespace
}  // namespace quorvel
