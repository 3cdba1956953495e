/*
 * Works on real files in a temporary folder and checks the bytes on disk besides the returned
 * values.
 */
#include "host/linux/user_dictionary_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UserDictionaryFile, FirstAppendCreatesFoldersAndFileWithTheMark) {
  QTemporaryDir home;
  const QString path = UserDictionaryPath(home.filePath(QStringLiteral("Spelling")), QStringLiteral("en-GB"));
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Spelling/en-GB/quorvel.dic")));
  EXPECT_EQ(LoadUserDictionaryWords(path), QStringList());

  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("na\u00efve")));
  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("\U0001F600")));
  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("na\u00efve")));
  // The mark, the first word and CR LF take 2 + 10 + 4 bytes; the emoji, as the surrogates D83D
  // DE00, and CR LF take 4 + 4, which makes 24. The length is given because the literal holds NUL
  // bytes. The third append succeeded without adding a line.
  EXPECT_EQ(readAll(path), QByteArray("\xff\xfe"
                                      "n\0a\0\xef\0v\0e\0\r\0\n\0"
                                      "\x3d\xd8\x00\xde\r\0\n\0",
                                      24));
  EXPECT_EQ(LoadUserDictionaryWords(path),
            (QStringList{QStringLiteral("na\u00efve"), QStringLiteral("\U0001F600")}));
}

// The duplicate check compares exact code units.
TEST(UserDictionaryFile, WordsDifferingInCaseAreBothKept) {
  QTemporaryDir home;
  const QString path = UserDictionaryPath(home.path(), QStringLiteral("en-US"));
  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("quorvel")));
  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("Quorvel")));
  EXPECT_EQ(LoadUserDictionaryWords(path)->size(), 2);
}

TEST(UserDictionaryFile, AppendThatWouldPassTheLimitWritesNothing) {
  QTemporaryDir home;
  const QString path = UserDictionaryPath(home.path(), QStringLiteral("en-US"));
  ASSERT_TRUE(AppendToUserDictionary(path, QStringLiteral("a")));
  {
    // Pad to 4 bytes under the limit with empty lines.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The file has 8 bytes here (mark, "a", CR LF) and is padded to 16777212. "b" with CR LF would
    // bring it to 16777218, past the limit of 16777216; CR LF alone reaches it exactly.
    const QByteArray lineFeeds = QByteArray("\n\0", 2).repeated((16 * 1024 * 1024 - 4 - file.size()) / 2);
    ASSERT_EQ(file.write(lineFeeds), lineFeeds.size());
  }
  // The block has closed its file, so QFile's buffer is written and the size counts the padding.
  const qint64 before = QFileInfo(path).size();
  EXPECT_FALSE(AppendToUserDictionary(path, QStringLiteral("b")));  // 6 bytes
  EXPECT_EQ(QFileInfo(path).size(), before);
  EXPECT_TRUE(AppendToUserDictionary(path, QStringLiteral("")));  // CR LF alone still fits
}

// Something exists at the path, so this is not the missing-file case that gives an empty list.
TEST(UserDictionaryFile, FileThatCannotBeReadIsNoEmptyDictionary) {
  QTemporaryDir home;
  const QString path = UserDictionaryPath(home.path(), QStringLiteral("en-US"));
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
  EXPECT_EQ(LoadUserDictionaryWords(path), std::nullopt);
  EXPECT_FALSE(AppendToUserDictionary(path, QStringLiteral("a")));
  EXPECT_EQ(LoadUserDictionaryWords(QString()), std::nullopt);
}

}  // namespace
}  // namespace quorvel
