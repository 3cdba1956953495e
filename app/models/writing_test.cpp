/*
 * Checks the values that describe a writing: its detail and summary, file tree, formats and
 * document types, file contents, zip import results and collaboration state. Most tests parse a
 * JSON literal with object(), build a value with fromJson and compare its accessors; kDetail is
 * the larger sample shared by the tests that need a whole writing. Tables of cases cover the
 * read-only rule and the names, extensions and kinds of file nodes. The id tests separate what may
 * be displayed from what may be used in a request, and the last test checks that the service's
 * object is kept.
 */
#include "models/writing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/value_reading.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

// A writing as the service opens it.
const char* const kDetail = R"({
  "id": "w-17", "title": "Related work survey", "format": "typst", "read_only": false,
  "main_file_id": "f-main", "last_file_id": 42, "expanded_folders": ["chapters", 3, "figures"],
  "library_papers": 128.9, "goal": "", "audience": "NeurIPS reviewers", "document_type": "paper",
  "engine": {"available": false, "label": "Typst 0.11", "message": "The compiler is being updated."},
  "files": [
    {"id": "f-main", "path": "main.typ", "kind": "text", "is_main": true},
    {"path": "chapters", "kind": "folder"},
    {"id": "f-bib", "path": "refs.bib", "generated": true, "entries": 12},
    "not a node",
    {"id": "f-fig", "path": "figures/Plot.PNG", "kind": "binary", "mime": "image/png"}
  ]
})";

TEST(WritingDetail, ReadsARealisticWriting) {
  const auto detail = WritingDetail::fromJson(object(kDetail));
  EXPECT_EQ(detail.id(), "w-17");
  EXPECT_EQ(detail.title(), "Related work survey");
  EXPECT_EQ(detail.format(), WritingFormat::typst);
  EXPECT_FALSE(detail.readOnly());
  EXPECT_EQ(detail.mainFileId(), "f-main");
  EXPECT_EQ(detail.lastFileId(), "42");  // a number written as text
  // The 3 between the folder names is skipped; the remaining names keep their order.
  EXPECT_THAT(detail.expandedFolders(), ElementsAre("chapters", "figures"));
  // 128.9 is cut to 128, not rounded up.
  EXPECT_EQ(detail.libraryPapers(), 128);
  EXPECT_EQ(detail.goal(), "");  // empty counts as missing, whose default is empty
  EXPECT_EQ(detail.audience(), "NeurIPS reviewers");
  EXPECT_EQ(detail.documentType(), "paper");
  EXPECT_FALSE(detail.engine().available());
  EXPECT_EQ(detail.engine().label(), "Typst 0.11");
  EXPECT_EQ(detail.engine().message(), "The compiler is being updated.");

  const auto files = detail.files();
  // Five entries were sent, but "not a node" is not an object. Stopping here keeps the indexing
  // below within the list.
  ASSERT_EQ(files.size(), 4);
  EXPECT_TRUE(files[0].isMain());
  EXPECT_TRUE(files[1].isFolder());
  // The folder has no "name", so its name comes from its path.
  EXPECT_EQ(files[1].name(), "chapters");
  EXPECT_TRUE(files[2].generated());
  EXPECT_EQ(files[2].entries(), 12);
  EXPECT_EQ(files[3].kind(), WritingFileKind::binary);
  EXPECT_TRUE(files[3].isImage());
  // The path ends in ".PNG"; extensions are given in lower case, so callers can compare them
  // directly.
  EXPECT_EQ(files[3].extension(), "png");
  // The node keeps the very object the service sent.
  EXPECT_EQ(files[3].raw().get(), &(*detail.raw())["files"][4]);
}

TEST(WritingDetail, DefaultsOverAnEmptyObject) {
  const auto detail = WritingDetail::fromJson(Json::object());
  EXPECT_EQ(detail.title(), "Untitled writing");
  EXPECT_EQ(detail.format(), WritingFormat::latex);
  EXPECT_TRUE(detail.files().isEmpty());
  EXPECT_FALSE(detail.readOnly());
  // A missing engine counts as available, so a service that says nothing about it does not block
  // compiling.
  EXPECT_TRUE(detail.engine().available());
  EXPECT_EQ(detail.engine().label(), "Compiler");
  EXPECT_EQ(detail.engine().message(), std::nullopt);
  EXPECT_EQ(detail.goal(), "");
  EXPECT_EQ(detail.audience(), "");
  // Unlike goal and audience, a missing document type is reported as none, not as an empty text.
  EXPECT_EQ(detail.documentType(), std::nullopt);
  EXPECT_EQ(detail.libraryPapers(), 0);
  EXPECT_EQ(detail.id(), "null");
  EXPECT_FALSE(detail.hasId());
}

struct ReadOnlyCase {
  const char* name;
  const char* json;
  bool readOnly;
};

class WritingReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {};

// A plain writing ignores "read_only" altogether. Detail and summary are built from the same
// object, so the list and the opened writing cannot drift apart on this rule.
TEST_P(WritingReadOnlyTest, PlainIsNeverReadOnly) {
  const auto json = object(GetParam().json);
  EXPECT_EQ(WritingDetail::fromJson(json).readOnly(), GetParam().readOnly);
  EXPECT_EQ(WritingSummary::fromJson(json).readOnly(), GetParam().readOnly);
}

// A missing format means latex, which respects the flag. The text "true" is not the boolean true,
// so "TextTrue" stays editable.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritingReadOnlyTest,
    ::testing::Values(ReadOnlyCase{"PlainTrue", R"({"format": "plain", "read_only": true})", false},
                      ReadOnlyCase{"TypstTrue", R"({"format": "typst", "read_only": true})", true},
                      ReadOnlyCase{"MissingFormatTrue", R"({"read_only": true})", true},
                      ReadOnlyCase{"TextTrue", R"({"format": "latex", "read_only": "true"})", false},
                      ReadOnlyCase{"LatexFalse", R"({"format": "latex", "read_only": false})", false}),
    test::CaseName());

TEST(WritingSummary, ReadsListedFieldsThroughTextForms) {
  const auto summary = WritingSummary::fromJson(object(
      R"({"id": "w-1", "title": 2024, "file_count": 3.7, "updated_by_name": "", "updated_at": "2024-03-01T12:00:00Z"})"));
  // A number in a text field is shown as text, here "2024".
  EXPECT_EQ(summary.title(), "2024");
  EXPECT_EQ(summary.fileCount(), 3);
  // An empty name counts as nobody, so no blank author is shown.
  EXPECT_EQ(summary.updatedByName(), std::nullopt);
  ASSERT_TRUE(summary.updatedAt().has_value());
  // Both sides are in UTC, so the check holds in whatever time zone the test runs.
  EXPECT_EQ(summary.updatedAt()->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(WritingSummary::fromJson(object(R"({"title": ""})")).title(), "Untitled writing");
}

TEST(WritingEnums, ParseExactlyAndName) {
  // Matching is exact: other capitals, a leading blank, an unknown word and an empty text all end
  // up as latex. The streamed text tells which of them failed.
  for (const char* text : {"LaTeX", " latex", "markdown", ""}) {
    EXPECT_EQ(WritingFormat::parse(QString::fromUtf8(text)), WritingFormat::latex) << text;
  }
  EXPECT_EQ(WritingFormat::parse(std::nullopt), WritingFormat::latex);
  EXPECT_EQ(WritingFormat::parse(QStringLiteral("typst")), WritingFormat::typst);
  EXPECT_EQ(WritingFormat::parse(QStringLiteral("plain")), WritingFormat::plain);
  EXPECT_EQ(WritingFormat(WritingFormat::latex).label(), "LaTeX");
  EXPECT_EQ(WritingFormat(WritingFormat::typst).name(), "typst");
  EXPECT_EQ(WritingFormat(WritingFormat::plain).toString(), "WritingFormat.plain");

  // Document types match just as exactly but have no default: an unknown one gives nothing, so
  // callers must handle the empty result.
  EXPECT_EQ(WritingDocumentType::parse(QStringLiteral("Paper")), std::nullopt);
  EXPECT_EQ(WritingDocumentType::parse(std::nullopt), std::nullopt);
  const auto blog = WritingDocumentType::parse(QStringLiteral("blog"));
  ASSERT_TRUE(blog.has_value());
  EXPECT_EQ(*blog, WritingDocumentType::blog);
  EXPECT_EQ(blog->label(), "Blog post");
  EXPECT_EQ(WritingDocumentType(WritingDocumentType::thesis).label(), "Thesis or dissertation");
  // Every value reads back from its own wire value.
  for (const auto type : WritingDocumentType::all())
    EXPECT_EQ(WritingDocumentType::parse(type.wireValue()), type);
  EXPECT_EQ(toString(WritingFileKind::folder), "WritingFileKind.folder");
}

struct NodeCase {
  const char* name;
  const char* json;
  const char* nodeName;
  const char* extension;
  WritingFileKind kind;
};

class WritingFileNodeTest : public ::testing::TestWithParam<NodeCase> {};

// The name is the "name" field or, if that is empty or missing, the last part of the path; the
// extension is then taken from that name in lower case.
TEST_P(WritingFileNodeTest, DerivesNameExtensionAndKind) {
  const auto node = WritingFileNode::fromJson(object(GetParam().json));
  EXPECT_EQ(node.name(), QString::fromUtf8(GetParam().nodeName));
  EXPECT_EQ(node.extension(), QString::fromUtf8(GetParam().extension));
  EXPECT_EQ(node.kind(), GetParam().kind);
}

// "NoDot" has no extension at all. "KindIsCaseSensitive" sends "Folder" and gets the default kind,
// text. In "Folder" nothing follows the slash of "figs/", so the name is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritingFileNodeTest,
    ::testing::Values(
        NodeCase{"PathOnly", R"({"path": "chapters/intro.tex"})", "intro.tex", "tex", WritingFileKind::text},
        NodeCase{"EmptyNameAndPath", R"({"name": "", "path": ""})", "", "", WritingFileKind::text},
        NodeCase{"EmptyNameFallsBack", R"({"name": "", "path": "a/b.typ"})", "b.typ", "typ",
                 WritingFileKind::text},
        NodeCase{"NoDot", R"({"name": "Makefile"})", "Makefile", "", WritingFileKind::text},
        NodeCase{"UpperExtension", R"({"name": "Figure.PNG", "kind": "binary"})", "Figure.PNG", "png",
                 WritingFileKind::binary},
        NodeCase{"KindIsCaseSensitive", R"({"name": "src", "kind": "Folder"})", "src", "",
                 WritingFileKind::text},
        NodeCase{"Folder", R"({"path": "figs/", "kind": "folder"})", "", "", WritingFileKind::folder}),
    test::CaseName());

TEST(WritingFileNode, ReadsMimeAndFlags) {
  EXPECT_TRUE(WritingFileNode::fromJson(object(R"({"mime": "image/png"})")).isImage());
  EXPECT_FALSE(WritingFileNode::fromJson(object(R"({})")).isImage());
  // The MIME type is compared with its case, so a capital "Image" is not recognised as an image.
  EXPECT_FALSE(WritingFileNode::fromJson(object(R"({"mime": "Image/png"})")).isImage());
  // The text "true" does not count as true; the flag has to be a JSON boolean.
  EXPECT_FALSE(WritingFileNode::fromJson(object(R"({"is_main": "true", "generated": 1})")).isMain());
}

// A writing-side value without an id shows "null", but that text must never
// address the service: a request path asks for requestId(), which refuses.
TEST(WritingIds, MissingIdIsShownAsNullButNeverUsable) {
  const auto node = WritingFileNode::fromJson(object(R"({"path": "main.tex"})"));
  EXPECT_EQ(node.id(), "null");
  EXPECT_FALSE(node.hasId());
  EXPECT_THROW((void)node.requestId(), MissingIdError);

  const auto numeric = WritingSummary::fromJson(object(R"({"id": 7})"));
  // The id 7 is not converted to "7" as "last_file_id" is above; an id sent as a number counts as
  // missing.
  EXPECT_EQ(numeric.id(), "null");
  EXPECT_THROW((void)numeric.requestId(), MissingIdError);

  const auto empty = WritingDetail::fromJson(object(R"({"id": ""})"));
  // An empty id is shown as it is, not as "null", but it is just as unusable: hasId() is false and
  // requestId() throws.
  EXPECT_EQ(empty.id(), "");
  EXPECT_FALSE(empty.hasId());
  EXPECT_THROW((void)empty.requestId(), MissingIdError);

  const auto real = WritingDetail::fromJson(object(kDetail));
  EXPECT_TRUE(real.hasId());
  EXPECT_EQ(real.requestId(), "w-17");
}

TEST(WritingDetailFile, FindsByRealIdOnly) {
  const auto detail = WritingDetail::fromJson(object(kDetail));
  const auto bib = detail.file(QStringLiteral("f-bib"));
  ASSERT_TRUE(bib.has_value());
  EXPECT_EQ(bib->path(), "refs.bib");
  // Looking up no id finds nothing, even though the sample contains a node without one.
  EXPECT_EQ(detail.file(std::nullopt), std::nullopt);
  EXPECT_EQ(detail.file(QStringLiteral("f-none")), std::nullopt);
  // "chapters" has no id; its display text must not find it.
  EXPECT_EQ(detail.file(QStringLiteral("null")), std::nullopt);
}

TEST(WritingFileContent, ReadsContentAndVersion) {
  const auto content =
      WritingFileContent::fromJson(object(R"({"content": "", "version": 9.9, "updated_by_name": "Ada"})"));
  EXPECT_EQ(content.content(), "");
  EXPECT_EQ(content.version(), 9);
  EXPECT_EQ(content.updatedByName(), "Ada");
  // File text is not converted from a number the way a title is: the 3 gives an empty content, not
  // "3".
  EXPECT_EQ(WritingFileContent::fromJson(object(R"({"content": 3})")).content(), "");
}

TEST(WritingZipImport, KeepsObjectSkipsWithTextForms) {
  const auto result = WritingZipImport::fromJson(object(
      R"({"imported": ["a.tex"], "skipped": [{"path": "a.exe", "reason": "unsupported"}, "b.exe", {"path": 7}]})"));
  // The bare "b.exe" is left out because it is not an object. The entry with path 7 stays, with
  // the number written as text and an empty reason.
  EXPECT_THAT(result.skipped(), ElementsAre(WritingZipImport::Skipped{"a.exe", "unsupported"},
                                            WritingZipImport::Skipped{"7", ""}));
  // An object where the list belongs reads as nothing skipped.
  EXPECT_TRUE(WritingZipImport::fromJson(object(R"({"skipped": {}})")).skipped().isEmpty());
}

TEST(CollaborationState, ReadsSharedStateAndUpdates) {
  const auto state = CollaborationState::fromJson(object(R"({
    "initialized": true, "epoch": 3, "snapshot": "AAEC", "snapshot_seq": 10, "head_seq": 12.5,
    "updates": [{"seq": 3.9, "payload": "AQID"}, {"payload": 5}, 8],
    "content": "", "version": 4, "colour": "#0079A2"})"));
  EXPECT_TRUE(state.initialized());
  // The epoch is text, so the number 3 arrives as "3".
  EXPECT_EQ(state.epoch(), "3");
  EXPECT_EQ(state.snapshot(), "AAEC");
  EXPECT_EQ(state.snapshotSeq(), 10);
  // Sequence numbers drop their fraction: 12.5 gives 12, and the update's 3.9 below gives 3.
  EXPECT_EQ(state.headSeq(), 12);
  // An Update lists its payload first and its sequence number second. The object with a wrongly
  // typed payload stays as an empty update numbered 0, while the bare 8 is skipped.
  EXPECT_THAT(state.updates(),
              ElementsAre(CollaborationState::Update{"AQID", 3}, CollaborationState::Update{"", 0}));
  EXPECT_EQ(state.content(), "");  // read as text, so the empty text is kept
  EXPECT_EQ(state.version(), 4);
  EXPECT_EQ(state.colour(), "#0079A2");

  const auto empty = CollaborationState::fromJson(Json::object());
  EXPECT_FALSE(empty.initialized());
  EXPECT_EQ(empty.epoch(), std::nullopt);
  // Missing content is none, not empty text, so a caller can tell an empty file from one whose
  // content was not sent.
  EXPECT_EQ(empty.content(), std::nullopt);
  EXPECT_TRUE(empty.updates().isEmpty());
}

TEST(WritingValues, KeepTheServiceObjectUnchanged) {
  const auto json = object(R"({"id": "w-1", "unknown": {"kept": [1, 2]}})");
  // Unknown fields survive because raw() still gives the object that was passed in, not one
  // rebuilt from the fields this code knows.
  EXPECT_EQ(WritingSummary::fromJson(json).raw(), json);
  EXPECT_EQ(CollaborationResult::fromJson(json).raw(), json);
  // A null pointer is replaced by an empty object, so raw() can be followed without a check and
  // the accessors fall back to their defaults.
  EXPECT_EQ(WritingDetail::fromJson(JsonPtr()).raw()->dump(), "{}");
}

}  // namespace
}  // namespace quorvel
