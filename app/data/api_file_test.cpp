/*
 * Checks how names and ids from outside are made fit for a file name or a service path. A table of
 * headers runs through ResponseHeaders into ApiFile::filename(), so lookup, pattern,
 * percent-decoding and reduction are tested as one path. safeBaseName is then called directly for
 * its character filter, its cut at 200 and its device check, and pathSegment for its escaping and
 * the ids it refuses.
 */
#include "data/api_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api_paths.h"
#include "test_support.h"

namespace quorvel {
namespace {

// An absent header sends no Content-Disposition at all; an absent expectation means filename()
// must give nothing.
struct DispositionCase {
  const char* name;
  std::optional<QString> header;
  std::optional<QString> expected;
};

class ApiFileName : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(ApiFileName, ReadsTheContentDisposition) {
  QList<std::pair<QByteArray, QByteArray>> raw{{"Content-Type", "text/csv"}};
  // The mixed-case name is found only because ResponseHeaders lowers it, as filename() asks for
  // "content-disposition".
  if (GetParam().header) raw.append({"Content-Disposition", GetParam().header->toUtf8()});
  const ApiFile file{QByteArray("x"), ResponseHeaders(raw)};
  EXPECT_EQ(file.filename(), GetParam().expected);
}

// The encoded traversal depends on order: percent-escapes are undone first, so %2F and %5C become
// separators and the split leaves "evil.exe". Splitting before decoding would miss both.
INSTANTIATE_TEST_SUITE_P(
    Headers, ApiFileName,
    ::testing::Values(
        DispositionCase{"Quoted", QStringLiteral(R"(attachment; filename="refs.bib")"),
                        QStringLiteral("refs.bib")},
        DispositionCase{"Plain", QStringLiteral("attachment; filename=refs.ris"), QStringLiteral("refs.ris")},
        DispositionCase{"Extended", QStringLiteral("attachment; filename*=UTF-8''caf%C3%A9.bib"),
                        QStringLiteral("café.bib")},
        DispositionCase{"AnyCase", QStringLiteral(R"(Attachment; FILENAME="A.csv")"),
                        QStringLiteral("A.csv")},
        DispositionCase{"Missing", std::nullopt, std::nullopt},
        DispositionCase{"NoFileName", QStringLiteral("inline"), std::nullopt},
        // A name from the service never leaves its folder or names a device.
        DispositionCase{"Traversal", QStringLiteral(R"(attachment; filename="../../.ssh/authorized_keys")"),
                        QStringLiteral("authorized_keys")},
        DispositionCase{"EncodedTraversal", QStringLiteral("attachment; filename*=UTF-8''..%2F..%5Cevil.exe"),
                        QStringLiteral("evil.exe")},
        DispositionCase{"OnlyDots", QStringLiteral(R"(attachment; filename="..")"), std::nullopt},
        DispositionCase{"Device", QStringLiteral(R"(attachment; filename="CON.txt")"),
                        QStringLiteral("_CON.txt")}),
    test::CaseName());

TEST(SafeBaseName, DropsWhatWindowsRefusesAndKeepsTheExtensionWhenCut) {
  EXPECT_EQ(safeBaseName(QStringLiteral("a<b>c:d|e?f*g\x01.pdf")), QStringLiteral("abcdefg.pdf"));
  // Trimming leaves "notes. ."; the loop then takes off the dot, the space and the other dot.
  EXPECT_EQ(safeBaseName(QStringLiteral("  notes. . ")), QStringLiteral("notes"));
  EXPECT_EQ(safeBaseName(QStringLiteral("C:\\Users\\me\\paper.pdf")), QStringLiteral("paper.pdf"));
  // 304 characters: the four of ".pdf" are kept and the stem is cut to 196, which makes 200.
  const auto cut = safeBaseName(QString(300, QLatin1Char('x')) + QStringLiteral(".pdf"));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), 200);
  EXPECT_TRUE(cut->endsWith(QStringLiteral("x.pdf")));
  EXPECT_EQ(safeBaseName(QStringLiteral("???")), std::nullopt);
}

// The cut at 200 characters must not leave what the trimming before it removed,
// nor a device name.
TEST(SafeBaseName, TheCutLeavesNoTrailingDotSpaceOrHalfCharacter) {
  // One character but two UTF-16 units. After 199 x's its first half is unit 200, so the cut steps
  // back to 199.
  const QString emoji = QStringLiteral("\U0001F600");
  struct Case {
    const char* what;
    QString name;
    std::optional<QString> expected;
  };
  // The tails of 20 y's make the text from the last dot 21 long, over the 16 allowed for an
  // extension, so the cut falls in the stem. In the "nul." case 254 characters are cut to 200, the
  // prefix makes 201, and the second cut leaves "_nul." with 195 x's.
  const Case cases[] = {
      {"dot at the cut", QString(199, QLatin1Char('x')) + QLatin1Char('.') + QString(20, QLatin1Char('y')),
       QString(199, QLatin1Char('x'))},
      {"spaces and dots at the cut",
       QString(190, QLatin1Char('x')) + QStringLiteral(" . . . . . ") + QString(20, QLatin1Char('y')),
       QString(190, QLatin1Char('x'))},
      {"only dots before the cut", QString(250, QLatin1Char('.')) + QString(20, QLatin1Char('y')),
       std::nullopt},
      {"surrogate pair across the cut", QString(199, QLatin1Char('x')) + emoji + QStringLiteral("tail"),
       QString(199, QLatin1Char('x'))},
      {"no-break space before a trailing dot", QStringLiteral("paper\u00A0."), QStringLiteral("paper")},
      {"ideographic space at the cut",
       QString(199, QLatin1Char('x')) + QChar(0x3000) + QString(20, QLatin1Char('y')),
       QString(199, QLatin1Char('x'))},
      // The device check comes after the cut, which can leave a device name.
      {"device name left by the cut",
       QStringLiteral("Con\x01\x1f") + QStringLiteral(" .").repeated(100) + QString(20, QLatin1Char('y')),
       QStringLiteral("_Con")},
      {"device name too long for its prefix", QStringLiteral("nul.") + QString(250, QLatin1Char('x')),
       QStringLiteral("_nul.") + QString(195, QLatin1Char('x'))},
      {"device name with spaces before its extension", QStringLiteral("LPT1  .tar.gz"),
       QStringLiteral("_LPT1  .tar.gz")},
      {"device name with a superscript digit", QStringLiteral("com\u00B9.log"),
       QStringLiteral("_com\u00B9.log")},
      {"device name only as a prefix", QStringLiteral("console.log"), QStringLiteral("console.log")},
  };
  for (const Case& c : cases) {
    const auto base = safeBaseName(c.name);
    EXPECT_EQ(base, c.expected) << c.what;
    if (!base) continue;
    EXPECT_LE(base->size(), 200) << c.what;
    EXPECT_FALSE(base->endsWith(QLatin1Char('.')) || base->endsWith(QLatin1Char(' '))) << c.what;
    EXPECT_FALSE(base->back().isHighSurrogate()) << c.what;
    // A name may pass through the reduction more than once, so a second pass must not add another
    // "_" or trim further.
    EXPECT_EQ(safeBaseName(*base), base) << c.what << ": a reduced name is its own reduction";
  }
}

// The percent sign is escaped too, so an id that already looks encoded stays literal text. Three
// dots pass, since only "." and ".." have a meaning in a path.
TEST(PathSegment, EncodesEverythingThatCouldChangeThePath) {
  EXPECT_EQ(pathSegment(QStringLiteral("note-1_a.b~")), QStringLiteral("note-1_a.b~"));
  EXPECT_EQ(pathSegment(QStringLiteral("a/b?c#d e%")), QStringLiteral("a%2Fb%3Fc%23d%20e%25"));
  EXPECT_EQ(pathSegment(QStringLiteral("...")), QStringLiteral("..."));
  for (const char* id : {"", ".", ".."})
    EXPECT_THROW(pathSegment(QString::fromLatin1(id)), std::invalid_argument) << id;
  // Escaping works on the UTF-8 bytes, so one letter gives two escapes.
  EXPECT_EQ(pathSegment(QStringLiteral("é")), QStringLiteral("%C3%A9"));
  EXPECT_EQ(pathSegment(qint64(-42)), QStringLiteral("-42"));
}

}  // namespace
}  // namespace quorvel
