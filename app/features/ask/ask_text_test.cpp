/*
 * Checks the scope keys and the pure Ask helpers on fixed values, with no service, store or window
 * behind them. Scope keys run as a table: a row is read, and where a scope results it is compared
 * and written back. Threads and scope options are built through the models' `fromJson`, so these
 * tests pass through that parsing too. Times are UTC strings, and the grouping test hands in its
 * own `now` and zone, so the day labels do not depend on the machine's clock or time zone.
 */
#include "features/ask/ask_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// An absent `scope` means the key must be refused. `encoded` can differ from `key`, because
// several spellings read as one scope: "folder:12:all" is written back as "folder:12".
struct KeyCase {
  const char* name;
  QString key;
  std::optional<AskScope> scope;
  QString encoded;  // the key of the scope read; unused without one
};

class ScopeKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScopeKeyTest, ReadsAndWritesBack) {
  const KeyCase& c = GetParam();
  const auto scope = askScopeFromView(c.key);
  // A mismatch has to end the test here, before an empty optional is dereferenced below; the
  // return after it ends the rows that expect a refusal.
  ASSERT_EQ(scope.has_value(), c.scope.has_value());
  if (!scope) return;
  EXPECT_EQ(scope->kind(), c.scope->kind());
  EXPECT_EQ(scope->fileIds(), c.scope->fileIds()) << "ids in order";
  EXPECT_EQ(*scope, *c.scope);
  EXPECT_EQ(encodeAskScope(*scope), c.encoded);
}

// A bad piece is dropped from a list of papers but spoils a folder key: "papers:7,8,-1,x" keeps 7
// and 8, while "folder:3,4" gives no scope. A list of one collapses, so "papers:7" equals paper 7
// and is written as "paper:7".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeKeyTest,
    ::testing::Values(KeyCase{"Library", "library", AskScope(), "library"},
                      KeyCase{"LibraryWithAnything", "library:x:y", AskScope(), "library"},
                      KeyCase{"FolderOnly", "folder:12:only", AskScope::folder(12, false), "folder:12:only"},
                      KeyCase{"FolderWithSubfolders", "folder:12", AskScope::folder(12, true), "folder:12"},
                      KeyCase{"FolderAll", "folder:12:all", AskScope::folder(12, true), "folder:12"},
                      KeyCase{"FolderWord", "folder:abc", std::nullopt, {}},
                      KeyCase{"FolderZero", "folder:0", std::nullopt, {}},
                      KeyCase{"FolderTwoIds", "folder:3,4", std::nullopt, {}},
                      KeyCase{"PaperNothing", "paper:", std::nullopt, {}},
                      KeyCase{"Paper", "paper:8", AskScope::paper(8), "paper:8"},
                      KeyCase{"PapersOneIsAPaper", "papers:7", AskScope::paper(7), "paper:7"},
                      KeyCase{"PapersSkipsBadPieces", "papers:7,8,-1,x", AskScope::papers({7, 8}),
                              "papers:7,8"},
                      KeyCase{"PapersEmptyPieces", "papers:1,,2", AskScope::papers({1, 2}), "papers:1,2"},
                      KeyCase{"PapersNone", "papers:", std::nullopt, {}},
                      KeyCase{"Empty", "", std::nullopt, {}},
                      KeyCase{"UnknownKind", "nothing:3", std::nullopt, {}}),
    test::CaseName());

ScopeOptions options() {
  return ScopeOptions::fromJson(Json{{"papers", 9},
                                     {"folders", {{{"id", 3}, {"name", "A"}}, {{"id", 5}, {"name", "B"}}}},
                                     {"paper_options", {{{"id", 7}, {"title", "P"}}}}});
}

// With these options the button goes library, folder 3, folder 5, library. Folder 3 without its
// subfolders is a different scope from the entry in the cycle, so it falls back to the library.
TEST(NextAskScope, CyclesLibraryFoldersAndTheOnePaper) {
  const auto opts = std::optional(options());
  EXPECT_EQ(nextAskScope(AskScope(), opts), AskScope::folder(3));
  EXPECT_EQ(nextAskScope(AskScope::folder(3), opts), AskScope::folder(5));
  EXPECT_EQ(nextAskScope(AskScope::folder(5), opts), AskScope()) << "last folder";
  EXPECT_EQ(nextAskScope(AskScope::paper(7), opts), AskScope()) << "the paper is last";
  EXPECT_EQ(nextAskScope(AskScope::folder(3, false), opts), AskScope()) << "not in the cycle";
  EXPECT_EQ(nextAskScope(AskScope::papers({1, 2}), opts), AskScope());
  EXPECT_EQ(nextAskScope(AskScope(), std::nullopt), AskScope()) << "no folders without options";
}

// A time that is not given leaves its key out of the JSON altogether instead of writing null.
ConversationSummary thread(const char* id, std::optional<const char*> lastUsed,
                           std::optional<const char*> created, bool pinned = false) {
  Json json{{"id", id}, {"pinned", pinned}};
  if (lastUsed) json["last_used_at"] = *lastUsed;
  if (created) json["created_at"] = *created;
  return ConversationSummary::fromJson(std::move(json));
}

// "b" has only a creation time, which stands in for the last use. That ties it with "c", and "b"
// is listed first. Threads without any time tie as well, so "x" wins.
TEST(InitialAskItem, NewWithoutThreadsElseTheLatestFirstListedOnTies) {
  EXPECT_EQ(initialAskItemId({}), "new");
  EXPECT_EQ(initialAskItemId({thread("a", "2026-01-01T10:00:00Z", std::nullopt),
                              thread("b", std::nullopt, "2026-01-02T10:00:00Z"),
                              thread("c", "2026-01-02T10:00:00Z", std::nullopt)}),
            "b");
  EXPECT_EQ(
      initialAskItemId({thread("x", std::nullopt, std::nullopt), thread("y", std::nullopt, std::nullopt)}),
      "x");
}

// A label of spaces only must not leave a leading separator, and zero counts are still written
// out.
TEST(AskAnswerMetaLine, LabelUpperCasedAndLeftOutWhenBlank) {
  EXPECT_EQ(askAnswerMetaLine(3, 2, " Reading group "), "READING GROUP · CITED 3 · 2 CR");
  EXPECT_EQ(askAnswerMetaLine(0, 0, "   "), "CITED 0 · 0 CR");
}

// Local midnight to midnight on 29 March is only 23 hours, so dividing elapsed hours by 24 would
// miss a day; "late-yesterday" is two minutes old and still belongs to yesterday. A time in the
// future counts as today. The day label has no year, so March 2025 and March 2026 share "7 MAR".
// Groups follow the newest-first order, not the input, where "old-year" comes first.
TEST(GroupAskThreads, PinnedFirstThenDayGroupsInFirstSeenOrder) {
  const QTimeZone zone("Europe/Berlin");
  ASSERT_TRUE(zone.isValid());
  const QDateTime now(QDate(2026, 3, 30), QTime(0, 1), zone);  // the day after the clocks went forward
  const QList<ConversationSummary> threads{
      thread("old-year", "2025-03-07T12:00:00Z", std::nullopt),
      thread("late-yesterday", "2026-03-29T21:59:00Z", std::nullopt),  // 23:59 local
      thread("future", "2026-04-02T10:00:00Z", std::nullopt),
      thread("pin-old", "2026-01-01T10:00:00Z", std::nullopt, true),
      thread("pin-new", "2026-03-01T10:00:00Z", std::nullopt, true),
      thread("march", "2026-03-07T10:00:00Z", std::nullopt),
      thread("no-time", std::nullopt, std::nullopt)};
  const QList<AskThreadGroup> groups = groupAskThreads(threads, now, zone);
  // Each group becomes one string, so a single comparison covers the labels, the order of groups
  // and the order inside them.
  QStringList seen;
  for (const AskThreadGroup& group : groups) {
    QStringList ids;
    for (const ConversationSummary& t : group.threads) ids << t.id();
    seen << group.label + ": " + ids.join(',');
  }
  EXPECT_EQ(seen, QStringList({"PINNED: pin-new,pin-old", "TODAY: future", "YESTERDAY: late-yesterday",
                               "7 MAR: march,old-year", "1 JAN: no-time"}));
  EXPECT_EQ(groupAskThreads({thread("a", "2026-03-29T10:00:00Z", std::nullopt)}, now, zone).first().label,
            "YESTERDAY")
      << "no pinned group without pinned threads";
}

}  // namespace
}  // namespace quorvel
