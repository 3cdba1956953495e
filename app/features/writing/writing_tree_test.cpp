/*
 * Checks the file tree's rules, the preview's zoom, labels and messages, and the outline and
 * version texts. Small builders turn JSON into model objects through their fromJson functions, so
 * the tests go through the same getters as the code under test. Most tree tests share the list
 * from thesis, and the ids overloads reduce results to strings whose order is compared as well.
 * Larger groups of inputs sit in local case tables, with a text streamed into many checks to
 * identify the failing row.
 */
#include "features/writing/writing_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/writing/preview_zoom.h"
#include "features/writing/writing_texts.h"

namespace quorvel {
namespace {

using nlohmann::json;

// The main flag is written only when set, so the other nodes also cover a body without that key.
// The body is dumped and parsed again to get from the test's json type to Json.
WritingFileNode node(const std::string& id, const std::string& path, const std::string& kind = "text",
                     bool main = false) {
  json body{{"id", id}, {"path", path}, {"kind", kind}};
  if (main) body["is_main"] = true;
  return WritingFileNode::fromJson(Json::parse(body.dump()));
}

// A thesis: a main file that sorts last by name, folders and files in mixed
// case, a nested folder, and a file whose folder the list lacks.
QList<WritingFileNode> thesis() {
  // The order here matters: movable and deleteTargets answer in list order, so "f-z" comes before
  // "f-main" in their results although the tree shows it last.
  return {node("f-z", "zeta.tex"),
          node("d-ch", "chapters", "folder"),
          node("f-main", "main.tex", "text", true),
          node("f-intro", "chapters/Intro.tex"),
          node("d-app", "chapters/appendix", "folder"),
          node("f-a1", "chapters/appendix/a1.tex"),
          node("f-alpha", "chapters/alpha.tex"),
          node("d-fig", "Figures", "folder"),
          node("f-png", "Figures/plot.png", "binary"),
          node("f-bib", "Refs.bib"),
          node("f-lost", "missing/orphan.tex")};
}

// Joins id and depth, so one comparison covers both the order and the nesting: "f-a1@2" is a file
// two folders down.
QStringList ids(const QList<TreeRow>& rows) {
  QStringList out;
  for (const TreeRow& row : rows) out << row.node.id() + u'@' + QString::number(row.depth);
  return out;
}

QStringList ids(const QList<WritingFileNode>& nodes) {
  QStringList out;
  for (const WritingFileNode& n : nodes) out << n.id();
  return out;
}

TEST(TreeRowsTest, MainFileThenFoldersThenFilesWithoutCaseAndOrphansAtTheRoot) {
  // With nothing expanded only root rows remain. "orphan.tex" sorts before "Refs.bib" and
  // "zeta.tex" because its own name is compared, not its path.
  EXPECT_EQ(ids(treeRows(thesis(), {})),
            (QStringList{"f-main@0", "d-ch@0", "d-fig@0", "f-lost@0", "f-bib@0", "f-z@0"}));
  const QList<TreeRow> open = treeRows(thesis(), {"chapters", "chapters/appendix", "Figures"});
  EXPECT_EQ(ids(open), (QStringList{"f-main@0", "d-ch@0", "d-app@1", "f-a1@2", "f-alpha@1", "f-intro@1",
                                    "d-fig@0", "f-png@1", "f-lost@0", "f-bib@0", "f-z@0"}));
  EXPECT_TRUE(open.at(1).expanded);
  // Intro.tex and alpha.tex lie directly in the folder and a1.tex one level deeper; the folder
  // "appendix" itself does not count.
  EXPECT_EQ(open.at(1).fileCount, 3) << "files at any depth";
  EXPECT_EQ(open.at(2).fileCount, 1);
  EXPECT_EQ(open.at(0).fileCount, 0);
}

TEST(TreeRowsTest, ACollapsedFolderHidesItsWholeSubtreeEvenWhenInnerFoldersAreOpen) {
  // The inner folder is expanded but its parent is not, so the walk never reaches it and the rows
  // equal those of a fully closed tree.
  EXPECT_EQ(ids(treeRows(thesis(), {"chapters/appendix"})),
            (QStringList{"f-main@0", "d-ch@0", "d-fig@0", "f-lost@0", "f-bib@0", "f-z@0"}));
}

TEST(TreeRowsTest, AFolderListedTwiceIsWalkedOnce) {
  // Both folders share the path "a" and therefore one group of children. The first in list order
  // shows the file, and the second stands as a bare row.
  QList<WritingFileNode> files{node("d1", "a", "folder"), node("d2", "a", "folder"), node("f1", "a/x.tex")};
  EXPECT_EQ(ids(treeRows(files, {"a"})), (QStringList{"d1@0", "f1@1", "d2@0"}));
}

TEST(TreeRulesTest, ParentsAndInsideness) {
  EXPECT_EQ(parentOf("a/b/c.tex"), "a/b");
  EXPECT_EQ(parentOf("c.tex"), "");
  EXPECT_TRUE(liesInside("a/b", "a"));
  // A plain prefix test would wrongly accept this one.
  EXPECT_FALSE(liesInside("ab/c", "a"));
  EXPECT_FALSE(liesInside("a", "a"));
}

TEST(TreeRulesTest, MovableKeepsOnlyWhatADropReallyMoves) {
  struct Case {
    QStringList dragged;
    QString target;
    QStringList moved;
  } cases[] = {
      {{"d-ch"}, "chapters", {}},                                            // onto itself
      {{"d-ch"}, "chapters/appendix", {}},                                   // into its own subfolder
      {{"f-intro"}, "chapters", {}},                                         // already there
      {{"f-intro", "d-ch"}, "Figures", {"d-ch"}},                            // a folder with a file inside it
      {{"f-png", "f-z", "f-main"}, "chapters", {"f-z", "f-main", "f-png"}},  // in the tree's order
      {{"f-a1"}, "", {"f-a1"}},                                              // to the root
      {{"unknown"}, "", {}},
  };
  // The target is streamed to tell failing rows apart. An unknown id matches no node and so moves
  // nothing, without an error.
  for (const Case& c : cases)
    EXPECT_EQ(ids(movable(thesis(), c.dragged, c.target)), c.moved) << c.target.toStdString();
}

TEST(TreeRulesTest, ADropOntoAFileInsideAFolderGoesIntoThatFolder) {
  EXPECT_EQ(dropFolderOf(node("f", "chapters/appendix/a1.tex")), "chapters/appendix");
  EXPECT_EQ(dropFolderOf(node("d", "chapters/appendix", "folder")), "chapters/appendix");
  EXPECT_EQ(dropFolderOf(node("f", "zeta.tex")), "");
  EXPECT_EQ(dropFolderOf(std::nullopt), "");
}

TEST(TreeRulesTest, DeleteTargetsFollowTheSelectionAndSpareTheMainFile) {
  const QList<WritingFileNode> files = thesis();
  const WritingFileNode z = files.at(0);
  // The selection names "f-bib" first, but the answer follows the list, and the main file drops
  // out of it.
  EXPECT_EQ(ids(deleteTargets(files, z, {"f-bib", "f-z", "f-main"})), (QStringList{"f-z", "f-bib"}));
  EXPECT_EQ(ids(deleteTargets(files, z, {"f-bib", "f-intro"})), (QStringList{"f-z"}))
      << "target not selected";
  EXPECT_EQ(ids(deleteTargets(files, files.at(2), {})), QStringList{}) << "the main file alone";
}

TEST(TreeRulesTest, DeleteCopyCountsEntriesInsideSelectedFoldersOnce) {
  const QList<WritingFileNode> files = thesis();
  // Returns nodes in list order, as deleteTargets does, whatever order the ids are given in.
  const auto pick = [&files](const QStringList& wanted) {
    QList<WritingFileNode> out;
    for (const WritingFileNode& n : files) {
      if (wanted.contains(n.id())) out << n;
    }
    return out;
  };
  struct Case {
    QStringList selected;
    QString title;
    QString body;
  } cases[] = {
      {{"d-ch", "f-intro"},
       "Delete 2 selected items?",
       "This deletes the selected items and 3 files in total, for everyone."},
      {{"f-z", "f-bib"},
       "Delete 2 selected items?",
       "This deletes the selected items and 2 files in total, for everyone."},
      {{"d-app"}, "Delete appendix?", "This deletes the folder and the 1 file in it, for everyone."},
      {{"f-z"},
       "Delete zeta.tex?",
       "This deletes the file for everyone. Text file history remains available in History \u2192 Deleted "
       "files."},
  };
  for (const Case& c : cases) {
    const auto [title, body] = deleteFilesCopy(pick(c.selected), files);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(body, c.body);
  }
  // An empty folder reads "0 files": countedNoun uses the singular for exactly 1 only.
  const QList<WritingFileNode> empty{node("d", "empty", "folder")};
  EXPECT_EQ(deleteFilesCopy(empty, empty).second,
            "This deletes the folder and the 0 files in it, for everyone.");
}

TEST(TreeRulesTest, AutoScrollRisesLinearlyInTheEdgeZones) {
  struct Case {
    // The 200-pixel panes have zones of 40. The 50-pixel pane has zones of 25 that meet at 125,
    // where the speed is 0; at 112.5 the pointer is halfway into the upper zone, which gives half
    // of 480.
    double top, bottom, y, velocity;
  } cases[] = {
      {100, 300, 120, -240}, {100, 300, 100, -480}, {100, 300, 300, 480},
      {100, 300, 280, 240},  {100, 300, 200, 0},    {100, 300, 99, 0},
      {100, 150, 100, -480}, {100, 150, 125, 0},    {100, 150, 112.5, -240},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scrollVelocity(c.top, c.bottom, c.y), c.velocity) << c.y;
}

// ---- the preview's rules

TEST(PreviewZoomTest, StepsAndFit) {
  // No value means there is no further step: 2.0 is the top of the range and 0.5 the bottom.
  EXPECT_EQ(stepZoom(+1, 2.0), std::nullopt);
  EXPECT_EQ(stepZoom(-1, 0.5), std::nullopt);
  EXPECT_EQ(stepZoom(+1, 0.8), 0.9);
  EXPECT_EQ(stepZoom(-1, 0.8), 0.75);
  // 1.37 is not itself a step, so zooming in goes to the next step above it rather than adding a
  // fixed amount.
  EXPECT_EQ(stepZoom(+1, 1.37), 1.5);
  // 1.0005 counts as already being at 1.0; otherwise a step up from just below a stop would hardly
  // change the picture.
  EXPECT_EQ(stepZoom(+1, 1.0005), 1.1) << "within the tolerance of a step";
  // The bare ratio 700 / 595.28 is about 1.176, so the expected 1.095 pins that the page gets less
  // than the full 700.
  EXPECT_NEAR(fitZoom(700, 595.28, false), 1.095, 0.001);
  // The ratio here is about 2.69, so this check and the next one pin the upper limits: 1.5 with
  // the flag set and 2.0 without it.
  EXPECT_DOUBLE_EQ(fitZoom(1600, 595.28, true), 1.5);
  EXPECT_DOUBLE_EQ(fitZoom(1600, 595.28, false), 2.0);
  // The ratio is about 0.25, which is raised to the lower limit of 0.3.
  EXPECT_DOUBLE_EQ(fitZoom(150, 595.28, false), 0.3);
}

TEST(PreviewZoomTest, PaperLabels) {
  // The longer side comes first here, so the label must not depend on the page's orientation.
  EXPECT_EQ(paperLabel(842, 595), "A4");
  EXPECT_EQ(paperLabel(612, 792), "Letter");
  EXPECT_EQ(paperLabel(600, 800), "600\u00D7800 pt");
  // Three points away from 842 is already too far for the paper's name, so the plain size is
  // shown.
  EXPECT_EQ(paperLabel(595, 845), "595\u00D7845 pt");
}

CompileStatus status(json body) { return CompileStatus::fromJson(Json::parse(body.dump())); }

TEST(PreviewZoomTest, BannerAndEmptyTextsOfEachCompileState) {
  // A count of zero is left out of the text, and two zeros give an empty string.
  EXPECT_EQ(compileSummary(1, 0), "1 error");
  EXPECT_EQ(compileSummary(2, 1), "2 errors, 1 warning");
  EXPECT_EQ(compileSummary(0, 0), "");
  const CompileStatus failed = status({{"id", "c"}, {"status", "failed"}});
  const CompileStatus failedWithText =
      status({{"id", "c"}, {"status", "failed"}, {"error", "Undefined control"}});
  const CompileStatus running = status({{"id", "c"}, {"status", "running"}});
  // An empty body means that the row does not check previewEmptyText, not that the text should be
  // empty. The banner is compared in every row, and std::nullopt there means that no banner shows.
  struct Case {
    const char* what;
    PreviewFacts facts;
    std::optional<QString> banner;
    QString body;
  } cases[] = {
      {"nothing yet", {}, std::nullopt, "No PDF yet. Compile the writing to see it here."},
      {"compiling", {.status = running}, std::nullopt, "Compiling your writing\u2026"},
      {"failed, no PDF",
       {.status = failed},
       "The compile failed: see the log.",
       "No PDF yet. Compile the writing to see it here."},
      {"failed with text", {.status = failedWithText}, "The compile failed: Undefined control.", ""},
      {"request failed, no PDF", {.compileError = "Offline"}, std::nullopt, "Offline"},
      {"failed, PDF held",
       {.status = failed, .pdfHeld = true},
       "Showing the last good PDF. This compile failed: 0 errors.",
       ""},
      {"request failed, PDF held", {.compileError = "Offline", .pdfHeld = true}, "Offline", ""},
      {"no engine",
       {.engineAvailable = false},
       "Quorvel cannot build a PDF of this writing on this server.",
       ""},
      {"engine says", {.engineAvailable = false, .engineMessage = "No TeX here"}, "No TeX here", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewBanner(c.facts), c.banner) << c.what;
    // Skips the rows that leave the body open.
    if (!c.body.isEmpty()) {
      EXPECT_EQ(previewEmptyText(c.facts), c.body) << c.what;
    }
  }
  EXPECT_TRUE(previewCompiling({.requestInFlight = true}));
}

// ---- outline and versions

OutlineSection section(json body) { return OutlineSection::fromJson(Json::parse(body.dump())); }

TEST(OutlineTest, TheSectionAtALineAndItsTopLevelSection) {
  // The section of file B sits between those of A, so a lookup must skip it by file id and still
  // find the later sections of A.
  const QList<OutlineSection> sections{
      section({{"file_id", "A"}, {"line", 1}, {"level", 1}, {"title", "one"}}),
      section({{"file_id", "A"}, {"line", 12}, {"level", 2}, {"title", "two"}}),
      section({{"file_id", "B"}, {"line", 20}, {"title", "other"}}),
      section({{"file_id", "A"}, {"line", 55}, {"level", 1}, {"title", "three"}})};
  EXPECT_EQ(sectionAt(sections, "A", 40)->title(), "two");
  EXPECT_EQ(topSectionAt(sections, "A", 40)->title(), "one");
  EXPECT_EQ(sectionAt(sections, "B", 5), std::nullopt) << "nothing at or before the line";
  // With no level 1 section in the file, topSectionAt has to answer with what sectionAt finds.
  const QList<OutlineSection> inner{section({{"file_id", "C"}, {"level", 3}, {"title", "deep"}})};
  EXPECT_EQ(topSectionAt(inner, "C", 1)->title(), "deep") << "no line reads as line 1; falls back";
}

TEST(VersionPreviewTest, FlattensPlainDocumentsAndLeavesOtherTextAlone) {
  // The two raw strings join into one document with two paragraphs: one holds text, the other a
  // labelled citation.
  const QString doc = QStringLiteral(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hello"}]},)"
      R"({"type":"paragraph","content":[{"type":"citation","attrs":{"label":"[1]"}}]}]})");
  struct Case {
    WritingFormat format;
    QString content;
    QString shown;
  } cases[] = {
      {WritingFormat::plain, doc, "Hello\n[1]"},
      {WritingFormat::plain, R"(  {"type":"doc","content":[{"type":"citation"}]})", "[citation]"},
      {WritingFormat::plain, R"({"type":"doc"})", "(Empty document)"},
      {WritingFormat::plain, "{not json", "{not json"},
      {WritingFormat::plain, "plain words", "plain words"},
      {WritingFormat::latex, doc, doc},
  };
  for (const Case& c : cases)
    EXPECT_EQ(versionPreviewText(c.format, c.content), c.shown) << c.content.toStdString();
}

TEST(VersionPreviewTest, ADocumentNestedTooDeeplyShowsAsStored) {
  QString deep;
  // Each round opens an object and an array, two levels, so the limit of 128 is passed after some
  // 65 rounds. The parse stops there and never gets to the end of the text, where the closing
  // brackets are absent.
  for (int i = 0; i < 100000; ++i) deep += QStringLiteral(R"({"content":[)");
  EXPECT_EQ(versionPreviewText(WritingFormat::plain, deep), deep);
  QString fine = QStringLiteral(R"({"type":"text","text":"x"})");
  // Forty wrappers make 80 levels around the text node, which stays below the limit. Their type
  // "p" is not one that flatten knows, so this also shows that unknown wrappers are walked.
  for (int i = 0; i < 40; ++i)
    fine = QStringLiteral(R"({"type":"p","content":[)") + fine + QStringLiteral("]}");
  EXPECT_EQ(versionPreviewText(WritingFormat::plain, fine), "x");
}

}  // namespace
}  // namespace quorvel
