/*
 * Drives the library's view through its controller against a local store, checking how a saved
 * view is restored, how edits are saved again and how a scope is chosen. Each test plants or
 * changes state, lets the asynchronous work finish, then reads the view back through its getters.
 * The saved view is one JSON text under the key of project p1, which local() reads back for
 * comparison.
 */
#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"

namespace quorvel {
namespace {

class LibraryViewTest : public LibraryControllerTest {
 protected:
  // Gives a null Json while nothing is stored under the key, so a missing save differs from a
  // saved empty view.
  Json local() {
    const auto text = test::await(store->value("library_view:p1"));
    return text ? Json::parse(text->toStdString()) : Json();
  }
};

TEST_F(LibraryViewTest, TheSavedViewComesBackAndChangesAreSavedBothWays) {
  offline();
  // The text mixes good and bad parts: "sideways" is no direction, and of the three tags the empty
  // one and the number 7 are dropped, leaving "ml".
  test::await(store->setValue(
      "library_view:p1",
      R"({"sort":"year","direction":"sideways","then":null,"show_abstracts":false,"selected_tags":["ml","",7]})"));
  test::await(library->restoreView());
  EXPECT_EQ(library->sort(), LibrarySort::year);
  EXPECT_EQ(library->directionInForce(), QString("desc")) << "an unknown direction is no choice";
  EXPECT_EQ(library->then(), std::nullopt);
  EXPECT_TRUE(library->showScores()) << "missing toggles restore on";
  EXPECT_FALSE(library->showAbstracts());
  EXPECT_FALSE(library->tagsFolded());
  EXPECT_EQ(library->selectedTags(), QStringList{"ml"});

  library->setSort(LibrarySort::title);
  // Saving runs asynchronously after setSort() returns, so the test waits for a queued write
  // before reading either copy.
  ASSERT_TRUE(test::waitUntil([&] { return !test::await(store->outbox()).isEmpty(); }));
  const Json saved = local();
  EXPECT_EQ(saved["sort"], "title");
  EXPECT_EQ(saved["direction"], nullptr) << "this computer keeps only chosen directions";
  const QList<QueuedWrite> queued = test::await(store->outbox());
  const Json account = queued.last().payload["body"]["library"]["views"]["p1"];
  EXPECT_EQ(account["sort"], "title");
  EXPECT_EQ(account["direction"], "asc") << "the account keeps the direction in force";
  EXPECT_FALSE(account.contains("meta_hide_empty"));
}

TEST_F(LibraryViewTest, AStoredValueOfTheWrongTypeStopsTheRestoreThere) {
  offline();
  test::await(store->setValue("library_view:p1", R"({"sort":"title","then":5,"show_scores":false})"));
  test::await(library->restoreView());
  EXPECT_EQ(library->sort(), LibrarySort::title) << "applied before the bad value";
  EXPECT_EQ(library->then(), LibrarySort::title) << "the reset value stays";
  EXPECT_TRUE(library->showScores()) << "nothing after the bad value is applied";
}

// A scope read from a route names at most one place: the first given of
// folder, shelf and smart folder wins.
TEST_F(LibraryViewTest, TheFirstGivenScopeWins) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({})));
  struct Case {
    const char* name;
    std::optional<qint64> folder;
    std::optional<QString> shelf;
    std::optional<qint64> smart;
    std::optional<qint64> wantFolder;
    std::optional<QString> wantShelf;
    std::optional<qint64> wantSmart;
  };
  const Case cases[] = {
      {"folder over the others", 10, QString("archived"), 5, 10, std::nullopt, std::nullopt},
      {"shelf over a smart folder", std::nullopt, QString("archived"), 5, std::nullopt, QString("archived"),
       std::nullopt},
      {"a smart folder alone", std::nullopt, std::nullopt, 5, std::nullopt, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    // The cases share one library without a reset, so each also proves that the previous place is
    // cleared: the second must drop folder 10, the third the archived shelf.
    library->selectScope(c.folder, c.shelf, c.smart);
    EXPECT_EQ(library->folderId(), c.wantFolder) << c.name;
    EXPECT_EQ(library->shelf(), c.wantShelf) << c.name;
    EXPECT_EQ(library->smartFolderId(), c.wantSmart) << c.name;
  }
  library->setSelectedTags({"ml", "cv"});
  library->clearTags();
  EXPECT_TRUE(library->selectedTags().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return local().value("selected_tags", Json()) == Json::array(); }))
      << "the cleared tag filter is saved";
}

}  // namespace
}  // namespace quorvel
