/*
 * Checks LibraryPlace in both directions: a table of texts with the place each must give, then the
 * exact encoded text, round trips, and the copies made for another paper, note, scope or coverage
 * cell. Expected places come from placeWith, which changes a few fields of a default place. Whole
 * places are compared, so a case also shows that the fields it does not name kept their defaults.
 */
#include "models/library_place.h"

#include <gtest/gtest.h>

#include "models/query_form.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Lets a case name just the fields that matter to it, where a braced list would have to give them
// by position.
LibraryPlace placeWith(const std::function<void(LibraryPlace&)>& fill) {
  LibraryPlace place;
  fill(place);
  return place;
}

struct ParseCase {
  const char* name;
  QString text;
  LibraryPlace expected;
};

class LibraryPlaceParseTest : public ::testing::TestWithParam<ParseCase> {};

// parse takes an optional, so the empty QString of the first row arrives as present but empty
// text, not as an absent one.
TEST_P(LibraryPlaceParseTest, Reads) { EXPECT_EQ(LibraryPlace::parse(GetParam().text), GetParam().expected); }

// A value that decodes but does not fit costs only its own field: "paper=2&page=0" still opens
// paper 2. Text that cannot be decoded costs everything, be it %zz, the cut-off %4 or %C3%28,
// which is not valid UTF-8, so the folder=3 before it is lost. "__smart__%3A4" shows that escapes
// are undone before the scope is read, and "paper&select=1" that a key without a value opens no
// paper.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryPlaceParseTest,
    ::testing::Values(
        ParseCase{"Empty", QString(), {}}, ParseCase{"QuestionMarkOnly", QStringLiteral(" ? "), {}},
        ParseCase{"PaperBeatsNote", QStringLiteral("?note=n1&paper=5"),
                  placeWith([](auto& p) { p.paperId = QStringLiteral("5"); })},
        ParseCase{"SmartZeroIsAllPapers", QStringLiteral("folder=__smart__:0"), {}},
        ParseCase{"SmartLettersIsAllPapers", QStringLiteral("folder=__smart__:x"), {}},
        ParseCase{"SmartFolder", QStringLiteral("folder=__smart__%3A4"),
                  placeWith([](auto& p) { p.smartFolderId = 4; })},
        ParseCase{"NegativeFolder", QStringLiteral("folder=-3"), placeWith([](auto& p) { p.folderId = -3; })},
        ParseCase{"Trash", QStringLiteral("folder=__trash__"),
                  placeWith([](auto& p) { p.shelf = LibraryShelf::deleted; })},
        ParseCase{"UnknownFolderText", QStringLiteral("folder=inbox"), {}},
        ParseCase{"TwoDigitYear", QStringLiteral("published_year=19"), {}},
        ParseCase{"FiveDigitYear", QStringLiteral("published_year=20201"), {}},
        ParseCase{"FourDigitYear", QStringLiteral("published_year=2021"),
                  placeWith([](auto& p) { p.publishedYear = 2021; })},
        ParseCase{"PageZero", QStringLiteral("paper=2&page=0"),
                  placeWith([](auto& p) { p.paperId = QStringLiteral("2"); })},
        ParseCase{"PageWithoutPaper", QStringLiteral("page=3&tab=notes&find=x"), {}},
        ParseCase{"PlusAndEscapedSpace", QStringLiteral("q=a+b%20c"),
                  placeWith([](auto& p) { p.query = QStringLiteral("a b c"); })},
        ParseCase{"BadEscapeDropsEverything", QStringLiteral("folder=3&q=%zz"), {}},
        ParseCase{"TruncatedEscape", QStringLiteral("folder=3&q=%4"), {}},
        ParseCase{"BadUtf8", QStringLiteral("folder=3&q=%C3%28"), {}},
        ParseCase{"LaterKeyWins", QStringLiteral("q=one&q=two&=skipped&&view=graph"), placeWith([](auto& p) {
                    // The second q replaces the first, and neither the pair without a key nor the
                    // empty pair before view does harm.
                    p.query = QStringLiteral("two");
                    p.graph = true;
                  })},
        ParseCase{"FlagsNeedTheirExactValue", QStringLiteral("view=Graph&select=true"), {}},
        ParseCase{"KeyAloneIsEmpty", QStringLiteral("paper&select=1"),
                  placeWith([](auto& p) { p.selecting = true; })},
        ParseCase{"FavouritesWithSearch", QStringLiteral("folder=__fav__&q=x"), placeWith([](auto& p) {
                    p.shelf = LibraryShelf::favourites;
                    p.query = QStringLiteral("x");
                  })}),
    test::CaseName());

TEST(LibraryPlace, EncodesInKeyOrderWithExactFormEncoding) {
  const LibraryPlace place = placeWith([](auto& p) {
    p.folderId = 9;
    p.paperId = QStringLiteral("41");
    p.noteId = QStringLiteral("n");  // hidden by the paper
    p.tab = QStringLiteral("notes");
    p.page = 3;
    // One character of two UTF-8 bytes, hence %C3%A9 below.
    p.find = QStringLiteral("é");
    p.graph = true;
    // Spaces turn into plus signs; the ampersand is escaped, as it would otherwise end the value.
    p.query = QStringLiteral("spin & glass");
    p.publishedYear = 1999;
    p.topic = QStringLiteral("a/b");
    // These punctuation marks stay as they are, unlike the slash in the topic.
    p.tag = QStringLiteral("~x_y.z-");
    p.selecting = true;
  });
  // The order is the one encode uses, not that of the assignments above: view stands between find
  // and q.
  EXPECT_EQ(place.encode(),
            QStringLiteral("folder=9&paper=41&tab=notes&page=3&find=%C3%A9&view=graph&q=spin+%26+glass"
                           "&published_year=1999&topic=a%2Fb&tag=~x_y.z-&select=1"));
  EXPECT_EQ(LibraryPlace{}.encode(), QString());
  // An empty value gives the bare key, without an equals sign.
  EXPECT_EQ(encodeQuery({{QStringLiteral("tab"), QString()}}), QStringLiteral("tab"));
}

TEST(LibraryPlace, EveryWellFormedPlaceReadsBackEqual) {
  // Well formed means one scope field at most, no note beside a paper, and tab, page and find only
  // with a paper. Other places lose fields in encode and would not read back equal.
  const QList<LibraryPlace> places{
      {},
      placeWith([](auto& p) { p.shelf = LibraryShelf::archived; }),
      placeWith([](auto& p) {
        p.smartFolderId = 12;
        p.noteId = QStringLiteral("new");
        // Holds characters that have a meaning of their own in a query, so each must be escaped to
        // survive.
        p.query = QStringLiteral("a&b=c d+e%");
      }),
      placeWith([](auto& p) {
        // Folder 0 is a set value and must not be taken for an absent one.
        p.folderId = 0;
        p.paperId = QStringLiteral("7");
        p.tab = QStringLiteral("summary");
        p.page = 1;
        // Characters of three and four UTF-8 bytes; the last one is a surrogate pair in QString.
        p.find = QStringLiteral("日本 😀");
        p.publishedYear = 2024;
        p.topic = QStringLiteral("topic");
        p.tag = QStringLiteral("tag");
        p.selecting = true;
        p.graph = true;
      }),
  };
  for (const LibraryPlace& place : places) {
    EXPECT_EQ(LibraryPlace::parse(place.encode()), place) << place.encode().toStdString();
    // A leading question mark changes nothing, even when it stands alone, as it does for the
    // default place.
    EXPECT_EQ(LibraryPlace::parse(QLatin1Char('?') + place.encode()), place);
  }
}

TEST(LibraryPlace, ScopePrecedenceAndScopeText) {
  // Sets all three scope fields, which parse never does, to show that the folder wins.
  const LibraryPlace both = placeWith([](auto& p) {
    p.shelf = LibraryShelf::favourites;
    p.folderId = 3;
    p.smartFolderId = 2;
  });
  EXPECT_EQ(both.scope(), LibraryScope(FolderScope{3}));
  for (const LibraryScope& scope :
       {LibraryScope(AllPapersScope{}), LibraryScope(FolderScope{-4}),
        LibraryScope(ShelfScope{LibraryShelf::archived}), LibraryScope(ShelfScope{LibraryShelf::deleted}),
        LibraryScope(SmartFolderScope{8})}) {
    // All papers makes this trip as an absent text, the others as a folder value.
    EXPECT_EQ(parseLibraryScope(encodeLibraryScope(scope)), scope);
  }
}

// What each copy keeps, sets and drops.
TEST(LibraryPlace, CopiesKeepAndDropTheirParts) {
  // Leaves out only the note and the other two scope fields, so a field wrongly kept or dropped by
  // a copy shows up.
  const LibraryPlace full = placeWith([](auto& p) {
    p.folderId = 5;
    p.paperId = QStringLiteral("1");
    p.graph = true;
    p.query = QStringLiteral("q");
    p.publishedYear = 2000;
    p.topic = QStringLiteral("t");
    p.tag = QStringLiteral("g");
    p.tab = QStringLiteral("tab");
    p.page = 4;
    p.find = QStringLiteral("f");
    p.selecting = true;
  });

  const LibraryPlace paper = full.withPaper(QStringLiteral("2"), 9, QStringLiteral("figures"));
  // Starting from full also pins down what must stay: folder, graph, search, year, topic and tag.
  EXPECT_EQ(paper, placeWith([&](auto& p) {
              p = full;
              p.paperId = QStringLiteral("2");
              p.page = 9;
              p.tab = QStringLiteral("figures");
              p.find.reset();
              p.selecting = false;
            }));
  const LibraryPlace closed = full.withPaper(std::nullopt, 9, QStringLiteral("figures"));
  // The page and tab passed along have no effect without a paper.
  EXPECT_FALSE(closed.paperId || closed.page || closed.tab || closed.find || closed.selecting);
  EXPECT_EQ(closed.folderId, 5);
  EXPECT_EQ(closed.publishedYear, 2000);

  const LibraryPlace note = full.withNote(QStringLiteral("n"));
  EXPECT_EQ(note, placeWith([&](auto& p) {
              p = full;
              p.noteId = QStringLiteral("n");
              p.paperId.reset();
              p.tab.reset();
              p.page.reset();
              p.find.reset();
              p.selecting = false;
            }));

  const LibraryPlace all = full.withScope(AllPapersScope{});
  // Starts from a default place this time: the year and the topic go with the old scope, while the
  // tag stays.
  EXPECT_EQ(all, placeWith([](auto& p) {
              p.graph = true;
              p.query = QStringLiteral("q");
              p.tag = QStringLiteral("g");
            }));
  EXPECT_EQ(full.withScope(ShelfScope{LibraryShelf::favourites}).scope(),
            LibraryScope(ShelfScope{LibraryShelf::favourites}));
  // A folder left behind would win over the shelf in scope().
  EXPECT_FALSE(full.withScope(ShelfScope{LibraryShelf::favourites}).folderId);

  const LibraryPlace coverage = full.withCoverage(std::nullopt, QStringLiteral("u"));
  // The absent tag clears "g", while the open paper, its page and the selection stay.
  EXPECT_EQ(coverage, placeWith([&](auto& p) {
              p = full;
              p.tag.reset();
              p.topic = QStringLiteral("u");
            }));
}

}  // namespace
}  // namespace quorvel
