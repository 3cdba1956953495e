/*
 * Exercises the search on small texts whose offsets can be counted by hand, in UTF-16 code units.
 * Tables of named cases feed parameterised tests or plain loops, and most results are reduced to
 * start and end pairs before they are compared. Searches, replacements and edits are called
 * directly, while the WritingSearchRun tests wait for an answer that a pool worker posts back to
 * the event loop. Scans that end early are checked both ways, directly through `complete` and
 * through a run's `timedOut`.
 */
#include "features/writing/writing_search.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "test_support.h"

namespace quorvel {
namespace {

using Opt = WritingSearchOptions;
using namespace Qt::StringLiterals;

// Leaves the captured groups out, so comparisons cover the positions and order of matches but not
// their texts.
QList<std::pair<qint64, qint64>> spans(const QList<WritingMatch>& matches) {
  QList<std::pair<qint64, qint64>> out;
  for (const auto& m : matches) out << std::pair{m.start, m.end};
  return out;
}

// The expected pairs are half-open: {0, 3} covers units 0, 1 and 2.
struct FindCase {
  const char* name;
  QString query;
  Opt options;
  QString text;
  QList<std::pair<qint64, qint64>> expected;
};

class FindCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindCases, FindsWhatTheOptionsSay) {
  const auto& c = GetParam();
  const WritingSearch search(c.query, c.options);
  // Holds for the empty query too: it has no pattern, yet that is not an error.
  EXPECT_FALSE(search.error());
  EXPECT_EQ(spans(search.matches(c.text)), c.expected);
}

// In "concatenate cat_2 the cat." the candidates start at 3, 12 and 22. The first has letters on
// both sides and the second is followed by an underscore, which counts as a word character; the
// full stop after the third does not, leaving {22, 25}. In the surrogate case the letter takes
// units 0 and 1, so the x at 2 is dropped and the one at 4 stays. GoogleTest needs the generated
// case names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, FindCases,
    ::testing::Values(
        FindCase{"LiteralDotIsLiteral", "a.b", {}, "a.b axb", {{0, 3}}},
        FindCase{"RegexpDotIsAny", "a.b", {.regexp = true}, "a.b axb", {{0, 3}, {4, 7}}},
        FindCase{"BackslashTMatchesATab", "x\\ty", {}, "x\ty x\\ty", {{0, 3}}},
        FindCase{"OtherBackslashesAreLiteral", "\\section", {}, "\\section{A}", {{0, 8}}},
        FindCase{"IgnoresCaseByDefault", "CAT", {}, "cat Cat", {{0, 3}, {4, 7}}},
        FindCase{"MatchCase", "Cat", {.matchCase = true}, "cat Cat", {{4, 7}}},
        FindCase{"ByWordSkipsInsideWords", "cat", {.byWord = true}, "concatenate cat_2 the cat.", {{22, 25}}},
        FindCase{"ByWordReadsLettersBeyondAscii", "ber", {.byWord = true}, u"über ber"_s, {{5, 8}}},
        // A letter outside the first plane is two code units: still one
        // word character next to the match.
        FindCase{"ByWordReadsSurrogatePairs", "x", {.byWord = true}, u"\U0001D49Cx x"_s, {{4, 5}}},
        FindCase{"CaretMatchesAtEveryLine", "^a", {.regexp = true}, "ab\nab\nb", {{0, 1}, {3, 4}}},
        FindCase{"DotNeverCrossesALine", "a.b", {.regexp = true}, "a\nb", {}},
        FindCase{"EmptyQueryFindsNothing", "", {}, "text", {}}),
    test::CaseName());

TEST(WritingSearch, ABrokenPatternIsAnErrorWithoutMatches) {
  const WritingSearch search(QStringLiteral("a("), Opt{.regexp = true});
  // The message is fixed, not the engine's own, so it does not depend on the engine's wording.
  EXPECT_EQ(search.error(), QStringLiteral("Invalid regular expression"));
  // Without a pattern the search answers an empty list, so callers need no check of the error
  // first.
  EXPECT_TRUE(search.matches(QStringLiteral("a(")).isEmpty());
  // The same text without regexp is a literal and fine.
  EXPECT_EQ(spans(WritingSearch(QStringLiteral("a("), {}).matches(QStringLiteral("xa("))),
            (QList<std::pair<qint64, qint64>>{{1, 3}}));
}

struct ReplaceCase {
  const char* name;
  QString pattern;
  bool regexp;
  QString replacement;
  QString text;
  QString expected;
};

class ReplacementCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacementCases, BuildsTheText) {
  const auto& c = GetParam();
  const WritingSearch search(c.pattern, Opt{.regexp = c.regexp});
  const auto matches = search.matches(c.text);
  // Has to be an ASSERT: first() on an empty list is not allowed, so the test must stop here.
  ASSERT_FALSE(matches.isEmpty());
  EXPECT_EQ(search.replacement(matches.first(), c.replacement), c.expected);
}

// References take the longest run of digits that names a group. With one group, "$12" first tries
// 12, then 1, and gives "a" followed by the "2" left over; with twelve groups 12 fits at once and
// gives "l". "$0" and "$2" name no group there and stay as written. Without regexp no reference is
// read, so "$&" is plain text. The escaped "\r\n" in the last case is first unquoted and then made
// a single line feed.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacementCases,
    ::testing::Values(ReplaceCase{"DollarDollarIsOneDollar", "(a)", true, "$$", "a", "$"},
                      ReplaceCase{"AmpersandIsTheMatch", "a+", true, "<$&>", "aa", "<aa>"},
                      ReplaceCase{"MissingGroupStaysAsWritten", "(a)", true, "$2", "a", "$2"},
                      ReplaceCase{"LongestGroupThenDigits", "(a)", true, "$12", "a", "a2"},
                      ReplaceCase{"ZeroStaysAsWritten", "(a)", true, "$0", "a", "$0"},
                      ReplaceCase{"TwelveGroupsTakeBothDigits", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", true,
                                  "$12", "abcdefghijkl", "l"},
                      ReplaceCase{"UnparticipatingGroupIsEmpty", "(x)?a", true, "[$1]", "a", "[]"},
                      ReplaceCase{"LiteralReplacementKeepsDollars", "a", false, "$&", "a", "$&"},
                      ReplaceCase{"EscapesAndLineBreaks", "a", false, "1\\n2\\r\\n3\\t", "a", "1\n2\n3\t"}),
    test::CaseName());

TEST(WritingSearch, UnquoteReadsOnlyItsFourEscapes) {
  // The doubled backslash is used up as a pair, so the n after it stays a letter rather than
  // making a line feed. The unknown "\q" keeps its backslash, as does the one at the end, which
  // has nothing after it to read.
  EXPECT_EQ(searchUnquote(QStringLiteral("a\\nb\\\\n\\q\\")), QStringLiteral("a\nb\\n\\q\\"));
}

TEST(WritingSearch, ReplaceShortcutIsCtrlHAlone) {
  const auto key = [](Qt::KeyboardModifiers mods, int k = Qt::Key_H) {
    return isReplaceShortcut(QKeyEvent(QEvent::KeyPress, k, mods));
  };
  EXPECT_TRUE(key(Qt::ControlModifier));
  // Each of the next three adds one modifier to the accepted combination, so a failure points at
  // that modifier's test.
  EXPECT_FALSE(key(Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_FALSE(key(Qt::ControlModifier | Qt::AltModifier));
  EXPECT_FALSE(key(Qt::ControlModifier | Qt::MetaModifier));
  EXPECT_FALSE(key(Qt::NoModifier));
  EXPECT_FALSE(key(Qt::ControlModifier, Qt::Key_G));
}

TEST(WritingSearch, ReplaceAllPlansOneTextAndEditsFromTheLast) {
  const QString text = QStringLiteral("cat dog cat dog cat");
  const WritingSearch search(QStringLiteral("cat"), {});
  const auto matches = search.matches(text);
  // The matches start at 0, 8 and 16; three replacements are passed below, one for each.
  ASSERT_EQ(matches.size(), 3);
  // The caret inside the second match (offset 9) goes to the end of its
  // replacement; the anchor on "dog" moves with the first replacement only.
  const auto plan = planReplaceAll(text, matches, {"lion", "lion", "lion"}, 4, 9);
  EXPECT_EQ(plan.text, QStringLiteral("lion dog lion dog lion"));
  // Offset 4 has one whole match before it, and "lion" is one unit longer than "cat": 4 + 1 = 5.
  EXPECT_EQ(plan.base, 5);
  // Offset 9 lies in the match at 8, which moves to 9; the end of its four-unit replacement is 13.
  EXPECT_EQ(plan.extent, 13);
  ASSERT_EQ(plan.edits.size(), 3);
  // Applying the edits in order on the old text gives the new one.
  QString applied = text;
  // Works only from the last edit to the first: each changes the length after its own index, so
  // the smaller indexes still to come hold.
  for (const auto& edit : plan.edits) applied.replace(edit.index, edit.deleteLength, edit.insert);
  EXPECT_EQ(applied, plan.text);
  EXPECT_EQ(plan.edits.first().index, 16);
}

TEST(WritingSearch, MatchesFollowAnEditOutsideThemAndDropThoseItTouches) {
  // Text order is required, since the carrying and the lookup below both use binary searches.
  const QList<WritingMatch> matches{{0, 2, {}}, {5, 7, {}}, {10, 12, {}}};
  // Three characters typed at 3: the first stays, the others move.
  EXPECT_EQ(spans(shiftMatches(matches, 3, 0, 3)),
            (QList<std::pair<qint64, qint64>>{{0, 2}, {8, 10}, {13, 15}}));
  // Deleting 6..11 touches the second and third.
  EXPECT_EQ(spans(shiftMatches(matches, 6, 5, 0)), (QList<std::pair<qint64, qint64>>{{0, 2}}));
  // The match {5, 7} contains 6 but starts before it, so the next one, at index 2, is the answer.
  EXPECT_EQ(firstMatchFrom(matches, 6), 2);
  // No match starts at or after 11, so the lookup wraps round to the first.
  EXPECT_EQ(firstMatchFrom(matches, 11), 0);
  EXPECT_EQ(firstMatchFrom({}, 0), -1);
}

// An edit's matches found again on its lines only equal a search of the
// whole new text, whatever the edit does to the matches around it.
TEST(WritingSearch, MatchesAfterAnEditEqualASearchOfTheNewText) {
  // The lines start at 0, 8, 12, 24 and 25 and the text is 32 units long, so inserting at 32
  // appends and removing 32 from 0 empties it.
  const QString text = u"cat dog\ncat\ncatalog cat\n\ndog cat"_s;
  // The cases differ in how the count of matches on the touched lines changes. Pasting "cat cat "
  // at 8 drops the match that starts there and finds three on its line, so the list must grow;
  // typing "s" at 3 makes "cats", which is no whole word, so it must shrink. "Cat" with matchCase
  // starts from no matches at all.
  const struct {
    const char* name;
    WritingSearch search;
    qint64 start;
    qint64 removed;
    QString inserted;
  } cases[] = {
      {"typed into a match", WritingSearch(u"cat"_s, {}), 9, 0, u"x"_s},
      {"a match made", WritingSearch(u"cat"_s, {}), 4, 3, u"cat"_s},
      {"a line feed typed", WritingSearch(u"cat"_s, {}), 10, 0, u"\n"_s},
      {"lines joined", WritingSearch(u"cat"_s, {}), 11, 1, u""_s},
      {"a word made whole", WritingSearch(u"cat"_s, Opt{.byWord = true}), 15, 4, u""_s},
      {"a word broken", WritingSearch(u"cat"_s, Opt{.byWord = true}), 3, 0, u"s"_s},
      {"case kept", WritingSearch(u"Cat"_s, Opt{.matchCase = true}), 0, 1, u"C"_s},
      {"at the very end", WritingSearch(u"cat"_s, {}), 32, 0, u" cat"_s},
      {"everything gone", WritingSearch(u"cat"_s, {}), 0, 32, u""_s},
      {"more matches pasted into a line", WritingSearch(u"cat"_s, {}), 8, 0, u"cat cat "_s},
      {"a line's matches cut with lines around", WritingSearch(u"cat"_s, {}), 6, 14, u"cat\ncat\n"_s},
  };
  for (const auto& c : cases) {
    // matchesAfterEdit requires this; for any other search the comparison below would prove
    // nothing.
    ASSERT_TRUE(c.search.matchesWithinLines()) << c.name;
    // Edits a temporary copy, so every case starts from the same text.
    const QString after = QString(text).replace(c.start, c.removed, c.inserted);
    const auto found =
        c.search.matchesAfterEdit(c.search.matches(text), after, TextSplice{c.start, c.removed, c.inserted});
    // A full search of the new text serves as the reference, so no spans are written out by hand.
    EXPECT_EQ(spans(found), spans(c.search.matches(after))) << c.name;
  }
  // Patterns, and queries that hold a line feed, may span lines.
  EXPECT_FALSE(WritingSearch(u"cat"_s, Opt{.regexp = true}).matchesWithinLines());
  // The query holds a backslash and an n, which unquoting turns into a line feed.
  EXPECT_FALSE(WritingSearch(u"cat\\ndog"_s, {}).matchesWithinLines());
  EXPECT_FALSE(WritingSearch().matchesWithinLines());
}

TEST(WritingSearch, GhostWalksWhileTypedAndDropsOtherwise) {
  const GhostSuggestion ghost{10, QStringLiteral("abc")};
  // The typed letter moves from the suggestion into the text: the offset goes from 10 to 11 and
  // "bc" remains.
  EXPECT_EQ(followGhost(ghost, {10, 0, "a"}), (GhostSuggestion{11, "bc"}));
  EXPECT_EQ(followGhost(ghost, {10, 0, "ab"}), (GhostSuggestion{12, "c"}));
  EXPECT_FALSE(followGhost(ghost, {10, 0, "abc"}));  // all of it is in the text now
  // This and the next two each break one condition: the typed text, the position, and that nothing
  // is deleted.
  EXPECT_FALSE(followGhost(ghost, {10, 0, "x"}));
  EXPECT_FALSE(followGhost(ghost, {9, 0, "a"}));
  EXPECT_FALSE(followGhost(ghost, {10, 1, "a"}));
}

TEST(WritingSearchRun, AnswersTheLastRunOnly) {
  WritingSearchRun run;
  QList<quint64> answered;
  const QString text = QStringLiteral("one two one");
  run.start(WritingSearch(QStringLiteral("one"), {}), text, 1,
            [&](const WritingSearchRun::Result& r) { answered << r.textVersion; });
  // Starting again cancels the first run. Even if its worker has already posted an answer, the run
  // number no longer agrees and the answer is dropped on arrival.
  run.start(WritingSearch(QStringLiteral("two"), {}), text, 2, [&](const WritingSearchRun::Result& r) {
    answered << r.textVersion;
    EXPECT_EQ(spans(r.matches), (QList<std::pair<qint64, qint64>>{{4, 7}}));
    EXPECT_FALSE(r.timedOut);
  });
  // The run stops counting as running just before its callback is called, in the same event.
  ASSERT_TRUE(test::waitUntil([&] { return !run.running(); }));
  // Gives a late answer of the first run one more chance to arrive and fail the check below.
  QCoreApplication::processEvents();
  EXPECT_EQ(answered, QList<quint64>{2});
}

// Patterns that backtrack past the engine's match limit on these texts,
// each with a real match after the point where the scan gives up.
struct RunawayCase {
  const char* name;
  QString pattern;
  QString text;
};

// A run of 30 a can be split among the nested pluses in 2^29 ways, and all of them fail at the c.
// The third text has a match before its run, so a scan may end early and still hold a result.
QList<RunawayCase> runawayCases() {
  return {
      {"nested plus over 30 a", QStringLiteral("(a+)+b"), QString(30, u'a') + QStringLiteral("c ab")},
      {"two pluses over 5,000 x", QStringLiteral("(x+x+)+y"), QString(5000, u'x') + QStringLiteral(" xy")},
      {"a match before the runaway", QStringLiteral("(a+)+b"),
       QStringLiteral("ab ") + QString(30, u'a') + QStringLiteral("c ab")},
  };
}

TEST(WritingSearch, AScanTheMatchLimitEndsIsNeverComplete) {
  for (const RunawayCase& c : runawayCases()) {
    const WritingSearch search(c.pattern, Opt{.regexp = true});
    bool complete = true;
    const auto found = search.matches(c.text, {}, &complete);
    EXPECT_FALSE(complete) << c.name;
    // Each match must end in a b or a y, so their count is the number of real matches; finding
    // fewer shows that the scan missed the last one.
    EXPECT_LT(found.size(), c.text.count(QStringLiteral("b")) + c.text.count(QStringLiteral("y"))) << c.name;
  }
  // Starts at the opposite of what is expected, so the check below cannot pass on a value left
  // unset.
  bool complete = false;
  EXPECT_EQ(WritingSearch(QStringLiteral("(a+)+b"), Opt{.regexp = true})
                .matches(QStringLiteral("aab ab"), {}, &complete)
                .size(),
            2);
  EXPECT_TRUE(complete) << "a pattern that finishes is complete";
  // A scan whose last match is empty at the very end of the text finished,
  // though the engine's iterator has nothing valid after it.
  struct Finished {
    const char* pattern;
    QString text;
    qsizetype matches;
  };
  // "x*" is empty at 0, 1 and 2 of "ab", giving 3. In the last text the scan steps by code points:
  // empty matches at 0 to 5 and at 7, since the emoji fills units 5 and 6, then the x at 8 and an
  // empty match at 9, nine in all.
  const Finished finished[] = {{"x*", QStringLiteral("ab"), 3},
                               {"$", QStringLiteral("a\nb"), 2},
                               {"^|x*", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 x"), 9}};
  for (const Finished& f : finished) {
    complete = false;
    EXPECT_EQ(WritingSearch(QString::fromLatin1(f.pattern), Opt{.regexp = true})
                  .matches(f.text, {}, &complete)
                  .size(),
              f.matches)
        << f.pattern;
    EXPECT_TRUE(complete) << f.pattern;
  }
}

TEST(WritingSearchRun, GivesUpAfterItsTimeCap) {
  WritingSearchRun run;
  // The deadline has passed by the time the scan first asks, so even a match that was found is not
  // stored. If the match limit ends the scan before that, the result is the same: timed out and
  // empty.
  run.setTimeCap(std::chrono::milliseconds(0));
  // Being optional tells an answer without matches from no answer yet.
  std::optional<WritingSearchRun::Result> result;
  const QString text = QString(5000, u'x') + QStringLiteral(" xy");
  run.start(WritingSearch(QStringLiteral("(x+x+)+y"), Opt{.regexp = true}), text, 7,
            [&](const WritingSearchRun::Result& r) { result = r; });
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(result->timedOut);
  EXPECT_TRUE(result->matches.isEmpty());
}

TEST(WritingSearchRun, AScanTheMatchLimitEndsIsReportedAsTooSlow) {
  for (const RunawayCase& c : runawayCases()) {
    WritingSearchRun run;  // the default cap, far from reached
    std::optional<WritingSearchRun::Result> result;
    run.start(WritingSearch(c.pattern, Opt{.regexp = true}), c.text, 1,
              [&](const WritingSearchRun::Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); })) << c.name;
    // The run has a single flag for both endings, so the match limit shows up here just as the
    // time cap does.
    EXPECT_TRUE(result->timedOut) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
