/*
 * Checks the sealed files of the offline folder from the outside: their names, their layout on
 * disk, their key rows and the refusals when something does not match. A write seals the bytes
 * under a fresh key, puts the file in place and then inserts the key row; a read resolves the
 * path, checks the folder, fetches the key and then decrypts. The tests break one of these links
 * at a time and expect the message that belongs to it.
 */
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/store/local_store_test_fixture.h"

namespace quorvel {
namespace {

using test::cacheFailure;

const QString kDamaged = QStringLiteral("This cached PDF is damaged. Download it again.");

class ProtectedFiles : public test::LocalStoreTest {
 protected:
  QString read(const QString& path) {
    return cacheFailure([&] { test::await(store->readProtectedFile(path)); });
  }
};

TEST_F(ProtectedFiles, WriteThenReadGivesTheBytesAndTheFileHoldsOnlyCiphertext) {
  const QByteArray pdf = "%PDF-1.7 secret findings " + QByteArray(5000, 'x');
  const QString path = test::await(store->writeProtectedFile("paper-7", pdf));

  const QFileInfo info(path);
  EXPECT_EQ(info.absolutePath(), QFileInfo(offlineFolder()).absoluteFilePath());
  // The 64 hex digits are random and come from newCacheKey, so the prefix alone does not identify
  // a file.
  EXPECT_TRUE(QRegularExpression("^paper-7-[0-9a-f]{64}\\.enc$").match(info.fileName()).hasMatch());
  const QByteArray file = readFile(path);
  // Sealing adds a fixed 33 bytes: the five checked on the next line, plus the nonce and the tag.
  EXPECT_EQ(file.size(), pdf.size() + 33);
  EXPECT_TRUE(file.startsWith(QByteArray("QRVL\x01", 5)));
  EXPECT_FALSE(file.contains("secret findings"));
  const QStringList keyRows = column("SELECT key FROM file_keys WHERE name = ?", {info.fileName()});
  ASSERT_EQ(keyRows.size(), 1);
  EXPECT_EQ(QByteArray::fromBase64(keyRows[0].toLatin1()).size(), 32);

  EXPECT_EQ(test::await(store->readProtectedFile(path)), pdf);
  // Names are never reused: the same bytes make a new file under a new key.
  const QString again = test::await(store->writeProtectedFile("paper-7", pdf));
  EXPECT_NE(again, path);
  // Skips the five leading bytes, which are the same in both files, and compares what depends on
  // key and nonce.
  EXPECT_NE(readFile(again).mid(5), file.mid(5));
}

TEST_F(ProtectedFiles, AFileSealedPieceByPieceReadsBackWhole) {
  QTemporaryDir plain;
  ASSERT_TRUE(plain.isValid());
  // Over two pieces of the streamed seal, ending inside the third.
  QByteArray pdf = "%PDF-1.7 streamed findings ";
  // Runs to at least 2,621,457 bytes, two and a half MiB plus 17. The running numbers make the
  // pieces differ, so a swapped or repeated piece would show up in the comparison.
  for (int i = 0; pdf.size() < (5 << 19) + 17; ++i) pdf += QByteArray::number(i) + ' ';
  const QString source = plain.filePath("paper.pdf");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(pdf), pdf.size());
  file.close();

  const QString path = test::await(store->writeProtectedFileFrom("paper-7", source));
  const QByteArray sealed = readFile(path);
  // The same overhead as a file sealed in one go, which is why one read path serves both.
  EXPECT_EQ(sealed.size(), pdf.size() + 33);
  EXPECT_FALSE(sealed.contains("streamed findings"));
  EXPECT_EQ(test::await(store->readProtectedFile(path)), pdf);
  EXPECT_TRUE(QFileInfo::exists(source));

  const QString missing = plain.filePath("gone.pdf");
  // The source is opened inside the sealing step, when the target is already open under a
  // temporary name. The failure must leave no trace of it in the folder. The exception is a plain
  // runtime error, hence the check for any throw.
  EXPECT_ANY_THROW(test::await(store->writeProtectedFileFrom("paper-8", missing)));
  EXPECT_EQ(offlineFiles(), QStringList{QFileInfo(path).fileName()});
}

TEST_F(ProtectedFiles, EmptyPlaintextMakesTheSmallestFileAndReadsBackEmpty) {
  const QString path = test::await(store->writeProtectedFile("preview-3", QByteArray()));
  EXPECT_EQ(readFile(path).size(), 33);
  EXPECT_EQ(test::await(store->readProtectedFile(path)), QByteArray());
}

struct TamperCase {
  const char* name;
  // Edits the sealed bytes in place before they are written back under the same name.
  std::function<void(QByteArray&)> change;
};

class TamperedFile : public ProtectedFiles, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedFile, ReadsAsDamagedNeverAsOtherBytes) {
  const QString path = test::await(store->writeProtectedFile("paper-1", QByteArray(64, 'p')));
  QByteArray bytes = readFile(path);
  GetParam().change(bytes);
  // Name and key row stay as they were, so the changed content alone can cause the failure. The
  // untouched file has 64 + 33 = 97 bytes; cutting it to 32 leaves one less than the smallest
  // valid file.
  writeFile(path, bytes);
  EXPECT_EQ(read(path), kDamaged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TamperedFile,
    ::testing::Values(TamperCase{"cut_to_32_bytes", [](QByteArray& b) { b.truncate(32); }},
                      TamperCase{"empty", [](QByteArray& b) { b.clear(); }},
                      TamperCase{"magic", [](QByteArray& b) { b[0] = 'X'; }},
                      TamperCase{"version_2", [](QByteArray& b) { b[4] = 2; }},
                      TamperCase{"nonce", [](QByteArray& b) { b[5] = char(b[5] ^ 1); }},
                      TamperCase{"ciphertext", [](QByteArray& b) { b[20] = char(b[20] ^ 0x80); }},
                      TamperCase{"tag", [](QByteArray& b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 1); }},
                      TamperCase{"dropped_byte", [](QByteArray& b) { b.remove(30, 1); }},
                      TamperCase{"appended_byte", [](QByteArray& b) { b.append('\0'); }}),
    test::CaseName());

TEST_F(ProtectedFiles, CopyUnderAnotherNameDoesNotDecryptEvenWithItsKey) {
  const QString path = test::await(store->writeProtectedFile("paper-1", "original"));
  const QString name = QFileInfo(path).fileName();
  const QString copyName = "paper-2-" + QString(64, 'a') + ".enc";
  const QString copy = QDir(offlineFolder()).filePath(copyName);
  ASSERT_TRUE(QFile::copy(path, copy));
  // Gives the copy the right key, leaving the name as the one difference. The name is passed to
  // the cipher along with the key, so sealed files can't be swapped for one another by renaming.
  exec("INSERT INTO file_keys (name, key) SELECT ?, key FROM file_keys WHERE name = ?", {copyName, name});
  EXPECT_EQ(read(copy), kDamaged);
}

TEST_F(ProtectedFiles, PathsOutsideTheOfflineFolderAreRefused) {
  const QString inside = test::await(store->writeProtectedFile("paper-1", "inside"));
  QTemporaryDir elsewhere;
  const QString outsideFile = elsewhere.filePath("paper-1-x.enc");
  ASSERT_TRUE(QFile::copy(inside, outsideFile));
  // The link lies in the offline folder but its target does not; the check resolves links before
  // comparing folders.
  const QString link = QDir(offlineFolder()).filePath("paper-9-link.enc");
  ASSERT_TRUE(QFile::link(outsideFile, link));
  // The symlink's name has a key row, so only the path check stops it.
  exec("INSERT INTO file_keys (name, key) SELECT ?, key FROM file_keys", {QString("paper-9-link.enc")});

  const QString outside = "The PDF is outside the protected cache.";
  // The offline folder itself is refused too, because an accepted path must continue after the
  // folder's name and a slash.
  for (const QString& path : {offlineFolder(), rootFolder(), databaseFile(), outsideFile,
                              QDir(offlineFolder()).filePath("../cache.sqlite"), link}) {
    EXPECT_EQ(read(path), outside) << path.toStdString();
  }
}

TEST_F(ProtectedFiles, FileWithoutItsKeyRowHasNoDeviceKey) {
  const QString path = test::await(store->writeProtectedFile("paper-1", "bytes"));
  // The file is intact, but the key lookup comes before the file is opened, so this is reported as
  // a missing key and not as damage.
  exec("DELETE FROM file_keys");
  EXPECT_EQ(read(path), "This cached PDF has no device key.");
}

TEST_F(ProtectedFiles, DeleteRemovesKeyAndFileButNeverAFileOutside) {
  const QString path = test::await(store->writeProtectedFile("paper-1", "bytes"));
  test::await(store->deleteProtectedFile(path));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(column("SELECT name FROM file_keys").isEmpty());
  // Deleting again, or a path that never existed, is quiet.
  test::await(store->deleteProtectedFile(path));

  QTemporaryDir elsewhere;
  const QString usersFile = elsewhere.filePath("thesis.pdf");
  writeFile(usersFile, "mine");
  // A path outside the folder ends the call early, before a key row or a file is touched, and
  // raises no error.
  test::await(store->deleteProtectedFile(usersFile));
  test::await(store->deleteProtectedFile(QDir(offlineFolder()).filePath("../cache.sqlite")));
  EXPECT_TRUE(QFileInfo::exists(usersFile));
  EXPECT_TRUE(QFileInfo::exists(databaseFile()));
}

TEST_F(ProtectedFiles, AccountChangeDuringAWriteLeavesNeitherFileNorKey) {
  // The write starts at once and has noted the account generation by the time the clearing begins.
  // Finding a different generation later, it removes its file and reports the change of account.
  auto writing = store->writeProtectedFile("paper-5", QByteArray(1 << 20, 'z'));
  // The clearing raises the generation before its first step.
  auto clearing = store->clearAccountData();
  EXPECT_EQ(cacheFailure([&] { test::await(std::move(writing)); }),
            "The account changed while saving this paper.");
  test::await(std::move(clearing));
  EXPECT_TRUE(offlineFiles().isEmpty());
  EXPECT_TRUE(column("SELECT name FROM file_keys").isEmpty());
}

}  // namespace
}  // namespace quorvel
