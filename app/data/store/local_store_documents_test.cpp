/*
 * Exercises the offline documents of the local store: saving, replacing, finding after a move,
 * marking current and removing. The tests go through the store's awaited calls, then look past
 * them at the raw tables and the offline folder, because a call can answer correctly while a stale
 * row, key or file stays behind. Rows that the document calls don't write themselves, such as page
 * texts, are put in by SQL.
 */
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/store/local_store_test_fixture.h"
#include "models/offline_scope.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class OfflineDocuments : public test::LocalStoreTest {};

TEST_F(OfflineDocuments, SavingAgainReplacesTheCopyRowAndETag) {
  test::await(store->saveDocument(12, "first pdf", QString("etag-1"), 3));
  const QString first = *test::await(store->documentPath(12));
  test::await(store->saveDocument(12, "second, longer pdf", QString("etag-2"), 4));
  const QString second = *test::await(store->documentPath(12));

  EXPECT_NE(first, second);
  // The replaced file and its key must both go, so the folder and file_keys each end up with the
  // one new name.
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_EQ(offlineFiles(), QStringList{QFileInfo(second).fileName()});
  EXPECT_THAT(column("SELECT name FROM file_keys"), ElementsAre(QFileInfo(second).fileName()));
  // Counts the plaintext: "second, longer pdf" has 18 characters, while its sealed file is 33
  // bytes longer.
  EXPECT_THAT(column("SELECT bytes FROM documents"), ElementsAre("18"));
  EXPECT_EQ(test::await(store->readProtectedFile(second)), "second, longer pdf");
  EXPECT_EQ(test::await(store->documentETag(12)), "etag-2");
  EXPECT_EQ(test::await(store->documentVersion(12)), 4);

  // No ETag this time: the old one must not describe the new file.
  test::await(store->saveDocument(12, "third", std::nullopt, std::nullopt));
  EXPECT_FALSE(test::await(store->documentETag(12)));
  EXPECT_FALSE(test::await(store->documentVersion(12)));
}

TEST_F(OfflineDocuments, PathUnderAMovedSupportFolderIsFoundAndRewritten) {
  test::await(store->saveDocument(5, "moved pdf", std::nullopt, 1));
  const QString oldPath = *test::await(store->documentPath(5));
  // Closes the store before its folder is renamed beneath it; the row keeps the absolute path from
  // before the move.
  store.reset();

  QTemporaryDir newHome;
  const QString moved = newHome.filePath("support");
  ASSERT_TRUE(QDir().rename(supportFolder(), moved));
  useSupportFolder(moved);
  store = openStore();

  const auto found = test::await(store->documentPath(5));
  ASSERT_TRUE(found);
  EXPECT_EQ(QFileInfo(*found).absolutePath(), QFileInfo(offlineFolder()).absoluteFilePath());
  EXPECT_EQ(QFileInfo(*found).fileName(), QFileInfo(oldPath).fileName());
  // The lookup also writes the new path back, so the row no longer depends on the fallback.
  EXPECT_THAT(column("SELECT file_path FROM documents"), ElementsAre(*found));
  // A caller may still hold the old path: it is resolved by file name, as its parent folder has
  // the same name as the current offline folder.
  EXPECT_EQ(test::await(store->readProtectedFile(oldPath)), "moved pdf");
}

TEST_F(OfflineDocuments, MissingFileMeansNoDocumentButTheRowStays) {
  test::await(store->saveDocument(8, "pdf", QString("etag"), 2));
  // Deletes the file behind the store's back, leaving the row with its ETag and version 2, which
  // must no longer be reported.
  QFile::remove(*test::await(store->documentPath(8)));
  EXPECT_FALSE(test::await(store->documentPath(8)));
  EXPECT_FALSE(test::await(store->documentETag(8)));
  EXPECT_FALSE(test::await(store->documentVersion(8)));
  EXPECT_THAT(column("SELECT paper_id FROM documents"), ElementsAre("8"));
  EXPECT_FALSE(test::await(store->documentPath(404)));
}

struct TextVersionCase {
  const char* name;
  QString indexed;
  QString afterwards;
};

class MarkDocumentCurrent : public OfflineDocuments, public ::testing::WithParamInterface<TextVersionCase> {};

TEST_P(MarkDocumentCurrent, MovesTheTextVersionOnlyWhenItWasTheDocumentsVersion) {
  test::await(store->saveDocument(9, "pdf", std::nullopt, 3));
  test::await(store->setValue(LocalStore::textIndexVersionKey(9), GetParam().indexed));
  // The document goes from version 3 to 5. Text indexed at "3" described that same document and
  // follows to "5"; text at "2" was already behind and must stay so.
  test::await(store->markDocumentCurrent(9, 5));
  EXPECT_EQ(test::await(store->documentVersion(9)), 5);
  // Reads by the literal key, which also pins the format that textIndexVersionKey builds.
  EXPECT_EQ(test::await(store->value("text_index_version:9")), GetParam().afterwards);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkDocumentCurrent,
                         ::testing::Values(TextVersionCase{"current_text_follows", "3", "5"},
                                           TextVersionCase{"older_text_stays", "2", "2"}),
                         test::CaseName());

TEST_F(OfflineDocuments, PageTextsComeByPageForOnePaper) {
  // Page 10 goes in before page 2, so neither insertion order nor sorting as text would give the
  // expected 2, 10.
  exec("INSERT INTO paper_text (paper_id, page, text) VALUES (4, 10, 'ten'), (4, 2, 'two'), (5, 1, 'other')");
  EXPECT_EQ(test::await(store->paperTexts(4)), (QList<PageText>{{2, "two"}, {10, "ten"}}));
  EXPECT_TRUE(test::await(store->paperTexts(6)).isEmpty());
}

TEST_F(OfflineDocuments, RemovingADocumentTakesItsFileValuesAndText) {
  test::await(store->saveDocument(4, "pdf", QString("etag"), 1));
  // Taken before the removal, since the store has no path to give afterwards.
  const QString path = *test::await(store->documentPath(4));
  exec("INSERT INTO paper_text (paper_id, page, text) VALUES (4, 1, 'one'), (4, 2, 'two'), (5, 1, 'other')");
  test::await(store->setValue(LocalStore::textIndexVersionKey(4), "1"));

  test::await(store->removeDocument(4));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(column("SELECT paper_id FROM documents").isEmpty());
  EXPECT_TRUE(column("SELECT name FROM file_keys").isEmpty());
  EXPECT_THAT(column("SELECT paper_id FROM paper_text"), ElementsAre("5"));
  EXPECT_TRUE(column("SELECT key FROM kv").isEmpty());
  // Removing what is not there is quiet.
  test::await(store->removeDocument(4));
}

TEST_F(OfflineDocuments, ScopesListInAddingOrderAndStorageCountsPdfBytes) {
  EXPECT_EQ(test::await(store->storageBytes()), 0);
  test::await(store->addScope(OfflineScope::project("p1")));
  // Gives each scope its own adding time, so the expected order does not hang on a tie.
  clock.advance(1ms);
  test::await(store->addScope(OfflineScope::folder("p1", 7)));
  clock.advance(1ms);
  test::await(store->addScope(OfflineScope::paper("p2", 3)));
  clock.advance(1ms);
  // Adding again moves it to the end.
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(store->removeScope("folder", "7"));
  EXPECT_EQ(test::await(store->scopes()),
            (QList<OfflineScope>{OfflineScope::paper("p2", 3), OfflineScope::project("p1")}));

  test::await(store->saveDocument(1, QByteArray(1000, 'a'), std::nullopt, 1));
  test::await(store->saveDocument(2, QByteArray(234, 'b'), std::nullopt, 1));
  // 1000 + 234 plaintext bytes; the two sealed files together would come to 1300.
  EXPECT_EQ(test::await(store->storageBytes()), 1234);
}

}  // namespace
}  // namespace quorvel
