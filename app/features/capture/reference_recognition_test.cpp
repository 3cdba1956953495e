/*
 * Pins down the recognition rules with tables of inputs and expected results, and the folder plan
 * with real files in a temporary directory. The text and name tests call plain functions and need
 * no set-up. The folder tests build a small tree through the fixture, plan it and compare folders,
 * groups and order, including hidden paths, links and a missing folder. The worker variant is held
 * to the same plan and the same exception type as the direct call.
 */
#include "features/capture/reference_recognition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(ReferenceRecognition, FindsTheOneImportableReference) {
  struct Case {
    QString text;
    std::optional<QString> reference;
  };
  // One digit short of the seven that the old arXiv scheme requires.
  const QString sixDigits = QStringLiteral("hep-th/123456");
  const Case cases[] = {
      {"  https://example.org/paper?id=3  ", QString("https://example.org/paper?id=3")},
      {"HTTPS://Example.org/a", QString("HTTPS://Example.org/a")},
      {"ftp://example.org/a", std::nullopt},
      // No "." in the host: not a link, but the DOI inside is found.
      {"http://localhost/10.1000/xyz123", QString("10.1000/xyz123")},
      {"doi : 10.1000/xyz123", QString("10.1000/xyz123")},
      {"DOI:10.1000/xyz123.", QString("10.1000/xyz123")},
      {"See the paper (10.1000/abc) for details", QString("10.1000/abc")},
      {"10.1000/a(b)", QString("10.1000/a(b)")},
      // The punctuation run goes before the brackets only.
      {"cited as 10.1000/abc.) here", QString("10.1000/abc.")},
      {"read <10.1234/x-y>", QString("10.1234/x-y")},
      {"a sentence ending with doi:10.1000/xyz123.", QString("10.1000/xyz123")},
      {"arXiv:2101.00001v2", QString("arXiv:2101.00001v2")},
      {"arxiv 2101.00001.", QString("arxiv 2101.00001")},
      {"we build on 2101.00001v2 here", QString("2101.00001v2")},
      {"2113.00001", std::nullopt},
      {"hep-th/1234567", QString("hep-th/1234567")},
      {"see math.AG/0101001 too", QString("math.AG/0101001")},
      {sixDigits, std::nullopt},
      {"10.1000/xyz123\nsecond line", std::nullopt},
      {"nothing to import here", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing row, since all rows share this one line.
    EXPECT_EQ(importableReference(c.text), c.reference) << c.text.toStdString();
  }
  EXPECT_EQ(importableReference(std::nullopt), std::nullopt);
}

TEST(ReferenceRecognition, ExaminesUpTo2000CharactersAfterTrimming) {
  const QString doi = QStringLiteral("10.1000/xyz123");
  // The DOI has 14 characters, so 1985 letters, a space and the DOI make exactly 2000. The space
  // is needed: without it a letter would touch the "10" and the pattern's word boundary would not
  // match.
  const QString fits = QString(2000 - doi.size() - 1, u'a') + u' ' + doi;
  ASSERT_EQ(fits.size(), 2000);
  // The four outer blanks make the text 2004 characters long, yet it passes because they are
  // trimmed before the length is checked.
  EXPECT_EQ(importableReference("  " + fits + "  "), doi);
  // One more letter makes 2001 characters, the shortest length that is refused.
  EXPECT_EQ(importableReference(u'a' + fits), std::nullopt);
}

// In "10.1000/x.)." the last full stop goes, then the bracket; the inner full stop stays because
// the punctuation run is removed only once, before the brackets. A text made of closing brackets
// alone ends up empty.
TEST(ReferenceRecognition, TrimsBracketsOnlyWhileTheyAreUnbalanced) {
  const std::pair<QString, QString> cases[] = {
      {" 10.1000/x);: ", "10.1000/x"},
      {"10.1000/a(b)", "10.1000/a(b)"},
      {"10.1000/a(b))", "10.1000/a(b)"},
      {"10.1000/x] )", "10.1000/x"},
      {"10.1000/{a}}", "10.1000/{a}"},
      {"10.1000/x.).", "10.1000/x."},
      {")))", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(trimIdentifierPunctuation(text), expected) << text.toStdString();
}

TEST(ReferenceRecognition, TellsPdfsByBytesAndFinishedDownloadsByName) {
  EXPECT_TRUE(hasPdfSignature("%PDF-"));
  EXPECT_TRUE(hasPdfSignature("%PDF-1.7\n"));
  // Four bytes are too few, even though they begin the signature correctly.
  EXPECT_FALSE(hasPdfSignature("%PDF"));
  EXPECT_FALSE(hasPdfSignature("%PDFx1"));

  const std::pair<QString, bool> names[] = {
      {"paper.pdf.crdownload", false}, {".draft.pdf", false}, {"Paper.PDF", true}, {"dir/x.pdf.part", false},
      {"x.pdf.download", false},       {"notes.txt", false},  {"", false},         {"/a/.b/c.pdf", true},
  };
  for (const auto& [name, expected] : names)
    EXPECT_EQ(isCandidatePdfPath(name), expected) << name.toStdString();
}

// Gives each test its own temporary directory, which is removed together with the fixture.
class FolderPlanTest : public ::testing::Test {
 protected:
  // Must return void, because ASSERT_TRUE leaves the function with a plain return.
  void file(const QString& relative) {
    const QString path = root.filePath(relative);
    // Opening a file does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The plan goes by names and never opens a file, so the content has no effect on the result.
    out.write("%PDF-1.4\n");
  }
  [[nodiscard]] QString full(const QString& relative) const {
    return QDir::toNativeSeparators(root.filePath(relative));
  }

  QTemporaryDir root;
};

TEST_F(FolderPlanTest, GroupsPdfsBySubFolderAndSkipsHiddenPathsAndLinks) {
  file("a/b/two.pdf");
  file("a/b/One.PDF");
  file("top.pdf");
  file("a/b/notes.txt");
  file(".git/objects/x.pdf");
  file("a/.hidden.pdf");
  file("c/.cache/d/e.pdf");
  // The linked folder lies outside the dropped tree and holds a PDF of its own, so following the
  // link would add a fourth file to the plan.
  QTemporaryDir outside;
  QFile(outside.filePath("far.pdf")).open(QIODevice::WriteOnly);
  std::filesystem::create_directory_symlink(outside.path().toStdString(),
                                            root.filePath("linked").toStdString());
  std::filesystem::create_symlink(root.filePath("top.pdf").toStdString(),
                                  root.filePath("alias.pdf").toStdString());

  const FolderImportPlan plan = planFolderImport(root.path());
  EXPECT_EQ(plan.name, QFileInfo(root.path()).fileName());
  const QString ab = QStringLiteral("a") + QDir::separator() + QStringLiteral("b");
  // Folder "a" is listed only as the parent of "b", as its one direct PDF is hidden. "c" is
  // missing because its only PDF lies below the hidden ".cache".
  EXPECT_EQ(plan.folders, QStringList({"a", ab}));
  EXPECT_EQ(plan.files.keys(), QStringList({"", ab}));
  // "One.PDF" comes first because capital letters have lower character codes than small ones; its
  // upper-case extension still counts as a PDF.
  EXPECT_EQ(plan.files.value(ab), QStringList({full("a/b/One.PDF"), full("a/b/two.pdf")}));
  EXPECT_EQ(plan.files.value(""), QStringList({full("top.pdf")}));
  EXPECT_EQ(plan.fileCount(), 3);
}

TEST_F(FolderPlanTest, FoldersComeByDepthThenCharacterCode) {
  file("b/x.pdf");
  file("a/z/y/x.pdf");
  file("B/x.pdf");
  const QChar s = QDir::separator();
  // "B" (66) sorts before "a" (97), and "b" comes before anything inside "a" because depth is
  // compared first. "a" and its sub-folder "z" hold no PDF themselves but are needed as parents of
  // "y".
  EXPECT_EQ(planFolderImport(root.path()).folders,
            QStringList({"B", "a", "b", QString("a") + s + "z", QString("a") + s + "z" + s + "y"}));
}

TEST_F(FolderPlanTest, AFolderWithoutPdfsPlansNothingAndAMissingOneFails) {
  file("readme.txt");
  const FolderImportPlan plan = planFolderImport(root.path());
  EXPECT_EQ(plan.fileCount(), 0);
  EXPECT_TRUE(plan.folders.isEmpty());
  // An empty plan and a failure stay distinct: a folder without PDFs is a valid result, while one
  // that cannot be listed throws.
  EXPECT_THROW(planFolderImport(root.filePath("missing")), std::filesystem::filesystem_error);
}

TEST_F(FolderPlanTest, TheWalkOffTheEventLoopGivesTheSamePlanAndItsFailure) {
  file("a/x.pdf");
  EXPECT_EQ(test::await(planFolderImportOffLoop(root.path())), planFolderImport(root.path()));
  // The exception must arrive with its own type and not wrapped by the future that carried the
  // result across threads.
  EXPECT_THROW(test::await(planFolderImportOffLoop(root.filePath("missing"))),
               std::filesystem::filesystem_error);
}

TEST(PendingDropTest, CountsDroppedFilesAndFolderPlans) {
  FolderImportPlan plan;
  plan.files.insert("", {"/a.pdf", "/b.pdf"});
  plan.files.insert("s", {"/s/c.pdf"});
  PendingDrop drop;
  drop.files = {"/d.pdf"};
  drop.folders = {plan, plan};
  // Each plan counts 2 + 1 = 3 files, so two plans and one loose file make 3 + 3 + 1 = 7. The same
  // plan given twice is counted twice.
  EXPECT_EQ(drop.fileCount(), 7);
}

}  // namespace
}  // namespace quorvel
