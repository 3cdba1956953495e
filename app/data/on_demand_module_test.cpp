/*
 * Loads the built PDF module by folder, name and entry symbol, and uses the entry as a plain
 * function that turns bytes into an open file. The two load failures are checked by their text,
 * since that text carries the reader's name given by the caller.
 */
#include "data/on_demand_module.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/pdf/pdf_fixture.h"
#include "data/pdf/poppler_file.h"

namespace quorvel {
namespace {

// The application's modules are built beside its library, in the build's
// data folder; this program sits in the build's app folder.
QString builtModules() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../data"));
}

// Turns the thrown failure into text that can be compared. A lookup that succeeds gives "no
// failure", which neither expectation on the text would accept.
std::string loadFailureOf(const QString& folder, const QString& name, const char* symbol) {
  try {
    (void)resolveModuleEntry(folder, name, symbol, QStringLiteral("The PDF reader"));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no failure";
}

TEST(OnDemandModule, TheBuiltPdfModuleOpensAFileThroughItsEntry) {
  const auto entry = reinterpret_cast<PdfModuleEntry>(resolveModuleEntry(
      builtModules(), QStringLiteral("pdf"), pdfModuleEntry, QStringLiteral("The PDF reader")));
  ASSERT_NE(entry, nullptr);
  test::FixturePdf pdf;
  pdf.pages = {test::FixturePage{}, test::FixturePage{QSizeF(792, 612), 0, {}}};
  // The entry hands back a raw pointer that the caller owns, so it is wrapped at once.
  const std::unique_ptr<PdfFile> file(entry(test::makePdf(pdf)));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->pageCount(), 2);
  // Pages count from 0 here, so index 1 is the second page, the one made 792 by 612.
  EXPECT_EQ(file->pageInfo(1), (PdfPageInfo{QSizeF(792, 612), 0}));
  // Bytes the library cannot read answer no file, not a failure.
  EXPECT_EQ(std::unique_ptr<PdfFile>(entry(QByteArrayLiteral("%PDF-1.4 nothing else"))), nullptr);
}

TEST(OnDemandModule, AMissingModuleOrEntryIsToldByName) {
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with this prefix; what follows it is left open.
  EXPECT_EQ(loadFailureOf(builtModules(), QStringLiteral("no-such-module"), pdfModuleEntry)
                .rfind("The PDF reader could not be loaded: ", 0),
            0u);
  EXPECT_EQ(loadFailureOf(builtModules(), QStringLiteral("pdf"), "no_such_entry"),
            "The PDF reader could not be loaded: pdf.so has no entry point.");
}

TEST(OnDemandModule, TheFolderIsThatOfTheProgramThisCodeIsIn) {
  EXPECT_EQ(QDir(onDemandModuleFolder()), QDir(QCoreApplication::applicationDirPath()));
}

}  // namespace
}  // namespace quorvel
