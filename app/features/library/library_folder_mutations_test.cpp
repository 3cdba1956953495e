/*
 * Drives the folder, tag and smart-folder writes through the library controller against a faked
 * service, and checks both what was sent and what the controller holds afterwards. A test
 * registers its replies with `service.on`, awaits a write, then reads the recorded requests back
 * through `sent`. Requests pile up over a test, so checks count them before and after a write or
 * look at the last one. The later tests also cover the copy of the smart folders kept in the
 * store, going offline, and an account change while a write is under way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/store/cache_protection_exception.h"
#include "features/library/library_test_fixture.h"

namespace quorvel {
namespace {

// The folder, smart-folder and tag writes, over the library's test world.
class LibraryWritesTest : public LibraryControllerTest {};

// A request without a body gives a null value, because parsing an empty string would throw and
// hide the comparison that was meant to fail.
Json bodyOf(const test::RecordedRequest& request) {
  return request.body.empty() ? Json() : Json::parse(request.body);
}

TEST_F(LibraryWritesTest, FolderWritesSendTheFoldersVersionAndReloadTheTree) {
  const FolderNode folder = FolderNode::fromJson(Json{{"id", 10}, {"name", "Reading"}, {"version", 4}});
  // Carries no version on purpose: the last case below expects the write to send 1 as
  // `base_version` for it.
  const FolderNode unversioned = FolderNode::fromJson(Json{{"id", 11}, {"name", "Old"}});
  service.on("POST", api("/projects/p1/folders"), FixtureReply::json(200, R"({"id":12})"));
  service.on("PATCH", api("/projects/p1/folders/10"), FixtureReply::json(200, R"({"id":10})"));
  service.on("PATCH", api("/projects/p1/folders/10/move"), FixtureReply::json(200, R"({"id":10})"));
  service.on("PATCH", api("/projects/p1/folders/11/move"), FixtureReply::json(200, R"({"id":11})"));
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> write;
    std::string method, path;
    Json body;
  };
  // A new top-level folder leaves `parent_id` out of its body, while a move to the top sends it as
  // an explicit null. The lambdas capture by reference, so `folder` and `unversioned` have to
  // outlive the loop.
  const std::vector<Case> cases{
      {"top-level folder", [&] { return library->createFolder("Inbox", std::nullopt); }, "POST",
       "/projects/p1/folders", Json{{"name", "Inbox"}}},
      {"subfolder", [&] { return library->createFolder("Inner", 10); }, "POST", "/projects/p1/folders",
       Json{{"name", "Inner"}, {"parent_id", 10}}},
      {"rename", [&] { return library->renameFolder(folder, "Read"); }, "PATCH", "/projects/p1/folders/10",
       Json{{"name", "Read"}, {"base_version", 4}}},
      {"move under another", [&] { return library->moveFolder(folder, 11); }, "PATCH",
       "/projects/p1/folders/10/move", Json{{"parent_id", 11}, {"base_version", 4}}},
      {"move to the top, no version kept", [&] { return library->moveFolder(unversioned, std::nullopt); },
       "PATCH", "/projects/p1/folders/11/move", Json{{"parent_id", nullptr}, {"base_version", 1}}},
  };
  for (const Case& c : cases) {
    // Counted anew for each case, since the cases share one record of requests: both creations
    // post to the same path, so the second one finds one request there already and expects two.
    const std::size_t trees = sent("GET", "/projects/p1/folders/tree").size();
    const std::size_t writes = sent(c.method, c.path).size();
    test::await(c.write());
    const auto requests = sent(c.method, c.path);
    // Must stop the test when it fails, as `back()` on an empty list is undefined.
    ASSERT_EQ(requests.size(), writes + 1) << c.name;
    EXPECT_EQ(bodyOf(requests.back()), c.body) << c.name;
    EXPECT_EQ(sent("GET", "/projects/p1/folders/tree").size(), trees + 1) << c.name << ": tree reloaded";
  }
}

TEST_F(LibraryWritesTest, DeletingTheSelectedFolderClearsOnlyTheSelection) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  // One wildcard reply serves both deletions, of folder 11 and of folder 10.
  service.on("DELETE", api("/projects/p1/folders/*"), FixtureReply::json(204, ""));
  library->selectFolder(10);
  library->setReadStateFilter("read");
  test::await(library->deleteFolder(FolderNode::fromJson(Json{{"id", 11}, {"version", 2}})));
  EXPECT_EQ(library->folderId(), 10) << "another folder's deletion keeps the selection";

  // Taken after the first deletion, so that only list requests caused by deleting the selected
  // folder count as the reload.
  const std::size_t loads = sent("GET", "/papers").size();
  test::await(library->deleteFolder(FolderNode::fromJson(Json{{"id", 10}, {"version", 3}})));
  EXPECT_EQ(library->folderId(), std::nullopt);
  EXPECT_EQ(library->readState(), QString("read")) << "the filters of the view stay";
  // A deletion carries the version as a query parameter and not in a body, hence the string "3".
  EXPECT_EQ(sent("DELETE", "/projects/p1/folders/10").back().paramValues("base_version"),
            std::vector<std::string>{"3"});
  const auto lists = sent("GET", "/papers");
  ASSERT_GT(lists.size(), loads) << "everything is reloaded";
  // The last list request has to be free of the folder; a reload still scoped to folder 10 would
  // ask for a folder that is gone.
  EXPECT_TRUE(lists.back().paramValues("folder_id").empty());
}

TEST_F(LibraryWritesTest, TheTagFilterFollowsRenamedMergedAndDeletedTags) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  service.on("PATCH", api("/tags/2"), FixtureReply::json(200, R"({"id":2,"name":"Beta","version":2})"));
  service.on("POST", api("/tags/1/merge"), FixtureReply::json(200, R"({"id":3,"name":"c"})"));
  service.on("DELETE", api("/tags/*"), FixtureReply::json(204, ""));
  // The last value of each tag is the one the writes send as `base_version`: 5 for "a" in the
  // merge, 1 for "b" in the rename.
  const TagCount a{1, "a", std::nullopt, 4, 5};
  const TagCount b{2, "b", std::nullopt, 2, 1};
  const TagCount c{3, "c", std::nullopt, 1, 1};
  library->setSelectedTags({"a", "b", "c"});

  // Registered only now, with a total of 2, so that the wait below can tell the reload after the
  // rename from anything loaded earlier.
  service.on("GET", api("/projects/p1/papers/duplicates"),
             FixtureReply::json(200, R"({"total":2,"pairs":[]})"));
  // The spaces are trimmed before sending: the body holds "Beta".
  test::await(library->renameTag(b, " Beta "));
  ASSERT_TRUE(test::waitUntil([&] { return library->duplicateCount() == 2; }))
      << "the reload after a tag write counts the duplicates again";
  EXPECT_EQ(bodyOf(sent("PATCH", "/tags/2").back()), (Json{{"name", "Beta"}, {"base_version", 1}}));
  EXPECT_EQ(library->selectedTags(), (QStringList{"a", "Beta", "c"})) << "renamed in place";

  // The selection is a, Beta, c. Merging a into c puts c in the first place and drops the later c,
  // which leaves c, Beta.
  test::await(library->mergeTag(a, c));
  EXPECT_EQ(bodyOf(sent("POST", "/tags/1/merge").back()), (Json{{"target_tag_id", 3}, {"base_version", 5}}));
  EXPECT_EQ(library->selectedTags(), (QStringList{"c", "Beta"})) << "the target once, where the source was";

  test::await(library->deleteTag(TagCount{2, "Beta", std::nullopt, 2, 2}));
  EXPECT_EQ(library->selectedTags(), QStringList{"c"});

  // The linked tag is held apart from the selected tags, so its clearing needs a check of its own.
  library->setLinkedTag(QStringLiteral("c"));
  test::await(library->deleteTag(c));
  EXPECT_EQ(library->linkedTag(), std::nullopt) << "a deleted linked tag is no longer linked";
}

TEST_F(LibraryWritesTest, SavedSmartFoldersAreKeptForOfflineAndLeaveWithTheirSelection) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  service.on("POST", api("/projects/p1/smart-folders"),
             FixtureReply::json(
                 200, R"({"id":5,"name":"ML","filter":{"type":"condition","field":"tag","operator":"is",
               "value":"ml"},"sort":{"key":"title"}})"));
  service.on("DELETE", api("/projects/p1/smart-folders/5"), FixtureReply::json(204, ""));
  library->setSort(LibrarySort::title);
  library->setSelectedTags({"ml"});
  ASSERT_TRUE(library->canSaveSmartFolder());
  // Read before saving, because a successful save clears the tags this filter is built from.
  const Json filter = library->saveableFilter();

  const SmartFolder made = test::await(library->saveSmartFolder("  ML "));
  const Json body = bodyOf(sent("POST", "/projects/p1/smart-folders").back());
  EXPECT_EQ(body["name"], "ML");
  EXPECT_EQ(body["filter"], filter);
  EXPECT_EQ(filter, (Json{{"type", "condition"}, {"field", "tag"}, {"operator", "is"}, {"value", "ml"}}));
  // All four sort keys are sent, although the test chose only the key: the direction defaults to
  // "asc" and the second key to null.
  EXPECT_EQ(body["sort"],
            (Json{{"key", "title"}, {"direction", "asc"}, {"then", nullptr}, {"then_direction", "asc"}}));
  EXPECT_TRUE(library->selectedTags().isEmpty()) << "the tags went into the smart folder";
  ASSERT_EQ(library->smartFolders().size(), 1);

  // From here the list has to come from the cached papers, filtered by the smart folder that was
  // just saved.
  offline();
  library->selectSmartFolder(made.id);
  test::await(library->loadPapers());
  EXPECT_EQ(library->error(), std::nullopt) << "the new smart folder is kept on this computer";
  EXPECT_EQ(ids(library->papers()), (QList<qint64>{1, 3}));

  // Deleting needs the service, so the connection has to be back first.
  test::await(app->recheckOnline());
  test::await(library->deleteSmartFolder(made));
  EXPECT_TRUE(library->smartFolders().isEmpty());
  EXPECT_EQ(library->smartFolderId(), std::nullopt)
      << "back to all papers, not the whole library under its name";
}

// The builder and the chips edit the filter the list shows: with a smart
// folder selected that is the smart folder's own filter.
TEST_F(LibraryWritesTest, FilterEditsOfASmartFolderChangeTheSmartFolder) {
  const Json mlTag{{"type", "condition"}, {"field", "tag"}, {"operator", "is"}, {"value", "ml"}};
  const Json starred{{"type", "condition"}, {"field", "starred"}, {"operator", "is"}, {"value", true}};
  service.on(
      "GET", api("/projects/p1/smart-folders"),
      FixtureReply::json(200, Json::array({Json{{"id", 5}, {"name", "ML"}, {"filter", mlTag}}}).dump()));
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperB})));
  service.on("PATCH", api("/projects/p1/smart-folders/5"),
             FixtureReply::json(200, Json{{"id", 5}, {"name", "ML"}, {"filter", starred}}.dump()));
  test::await(library->loadSmartFolders());
  library->selectSmartFolder(5);
  // Taken after the smart folder was selected, so a later, higher count can only be reached by
  // another list request.
  const std::size_t lists = sent("GET", "/papers").size();

  test::await(library->editFilter(starred));
  const auto patches = sent("PATCH", "/projects/p1/smart-folders/5");
  ASSERT_EQ(patches.size(), 1u) << "the edit reached the service";
  EXPECT_EQ(bodyOf(patches.front()), (Json{{"filter", starred}}));
  // Guards the two lines that follow, which dereference the pointer.
  ASSERT_NE(library->currentSmartFolder(), nullptr);
  EXPECT_EQ(library->currentSmartFolder()->filter, starred);
  EXPECT_EQ(library->activeFilter(), starred);
  EXPECT_EQ(library->advancedFilter(), std::nullopt) << "nothing hides beside the smart folder";
  ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/papers").size() > lists; })) << "the list reloads";
  const Json kept = *test::await(store->record("smart_folders", "p1"));
  EXPECT_EQ(kept["folders"][0]["filter"], starred) << "the kept copy follows";

  // A missing filter and a group with no conditions are two forms of the same emptiness; both are
  // refused before a request is made.
  const Json noConditions{{"type", "group"}, {"conjunction", "and"}, {"conditions", Json::array()}};
  for (const std::optional<Json>& empty : {std::optional<Json>(), std::optional<Json>(noConditions)}) {
    try {
      test::await(library->editFilter(empty));
      ADD_FAILURE() << "a smart folder without a condition was accepted";
    } catch (const std::exception& refused) {
      EXPECT_EQ(QString::fromUtf8(refused.what()), LibraryController::kSmartFolderNeedsFilter);
    }
  }
  EXPECT_EQ(sent("PATCH", "/projects/p1/smart-folders/5").size(), 1u) << "a refusal sends nothing";

  // Takes the place of the successful reply above, so the next edit fails at the service.
  service.on("PATCH", api("/projects/p1/smart-folders/5"), FixtureReply::json(422, R"({"error":"down"})"));
  EXPECT_ANY_THROW(test::await(library->editFilter(mlTag))) << "a failed write reaches the page";
  EXPECT_EQ(library->currentSmartFolder()->filter, starred) << "and changes nothing";

  // Leaves the smart folder, so the same call now edits the view's own filter.
  library->selectFolder(std::nullopt);
  test::await(library->editFilter(mlTag));
  EXPECT_EQ(library->advancedFilter(), mlTag) << "without a smart folder the view's own filter changes";
}

TEST_F(LibraryWritesTest, ASmartFolderAnswerAfterAnAccountChangeIsRefused) {
  FixtureReply slow = FixtureReply::json(200, R"({"id":6,"name":"Late","filter":{}})");
  // Holds the answer back until `release`, which leaves room to change the account while the
  // request is open.
  slow.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/smart-folders"), slow);
  library->setHasNotes(true);
  auto saving = library->saveSmartFolder("Late");
  // The request must be under way before the account data is cleared; otherwise the write would
  // start under the new account and nothing would be refused.
  ASSERT_TRUE(test::waitUntil([&] { return sent("POST", "/projects/p1/smart-folders").size() == 1; }));
  test::await(store->clearAccountData());
  service.release();
  try {
    (void)test::await(std::move(saving));
    FAIL() << "the write was taken into the new account";
  } catch (const CacheProtectionException& failure) {
    EXPECT_EQ(failure.message(), QString("The account changed during this operation."));
  }
  EXPECT_TRUE(library->smartFolders().isEmpty());
  // The late answer reached neither the list in memory nor the store.
  EXPECT_EQ(test::await(store->record("smart_folders", "p1")), nullptr);
}

}  // namespace
}  // namespace quorvel
