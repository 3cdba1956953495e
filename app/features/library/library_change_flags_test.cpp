// The library tells which of its parts changed, once per event-loop turn, so
// a page can rebuild only that part.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <vector>

#include "features/library/library_test_fixture.h"

namespace quorvel {
namespace {

class LibraryChangeFlagsTest : public LibraryControllerTest {
 protected:
  // Offline with the four cached papers listed, then listening from here on.
  void SetUp() override {
    LibraryControllerTest::SetUp();
    offline();
    test::await(library->load());
    ASSERT_FALSE(library->papers().isEmpty());
    // The first paper's summary, selected by the load, is in.
    ASSERT_TRUE(test::waitUntil([&] { return !library->summaryLoading(); }));
    QCoreApplication::sendPostedEvents();
    QObject::connect(library.get(), &ChangeNotifier::changesFlushed, &listener,
                     [this](quint32 flags) { deliveries.push_back(flags); });
  }

  quint32 delivered() {
    QCoreApplication::sendPostedEvents();
    quint32 all = 0;
    for (quint32 flags : deliveries) all |= flags;
    return all;
  }

  QObject listener;
  std::vector<quint32> deliveries;
};

TEST_F(LibraryChangeFlagsTest, EachChangeNamesThePartThatChanged) {
  using Change = LibraryController::Change;
  struct Case {
    const char* what;
    std::function<void(LibraryController&)> act;
    quint32 named;      // must be among the flags
    quint32 untouched;  // must not be
  };
  const Case cases[] = {
      // Each display toggle names where it shows, not the view that chooses the list.
      {"scores", [](LibraryController& l) { l.setShowScores(false); }, Change::listTogglesChanged,
       Change::viewChanged | Change::railTogglesChanged | Change::detailTogglesChanged |
           Change::papersChanged | Change::foldersChanged | Change::summaryChanged},
      {"abstracts", [](LibraryController& l) { l.setShowAbstracts(false); }, Change::listTogglesChanged,
       Change::viewChanged | Change::railTogglesChanged | Change::detailTogglesChanged},
      {"the tag rail", [](LibraryController& l) { l.setShowTagRail(false); }, Change::railTogglesChanged,
       Change::viewChanged | Change::listTogglesChanged | Change::detailTogglesChanged},
      {"folded tags", [](LibraryController& l) { l.setTagsFolded(true); }, Change::railTogglesChanged,
       Change::viewChanged | Change::listTogglesChanged | Change::detailTogglesChanged},
      {"hidden empty fields", [](LibraryController& l) { l.setMetaHideEmpty(true); },
       Change::detailTogglesChanged,
       Change::viewChanged | Change::listTogglesChanged | Change::railTogglesChanged},
      {"a star offline", [](LibraryController& l) { test::await(l.toggleStar(l.papers().first())); },
       Change::papersChanged | Change::foldersChanged, Change::viewChanged | Change::summaryChanged},
      {"a selected paper", [](LibraryController& l) { test::await(l.selectPaper(l.papers().last().id())); },
       Change::summaryChanged, Change::viewChanged | Change::papersChanged | Change::foldersChanged},
      // The notes in view are filtered by the text itself: clearing it brings them back.
      {"the filter text", [](LibraryController& l) { l.setQuery(QStringLiteral("graphs")); },
       Change::viewChanged,
       Change::foldersChanged | Change::summaryChanged | Change::listTogglesChanged |
           Change::railTogglesChanged | Change::detailTogglesChanged},
      {"the filter text cleared", [](LibraryController& l) { l.setQuery(QString()); }, Change::viewChanged,
       Change::foldersChanged | Change::summaryChanged},
      {"a filter", [](LibraryController& l) { l.setHasNotes(true); }, Change::viewChanged,
       Change::foldersChanged | Change::summaryChanged | Change::listTogglesChanged |
           Change::railTogglesChanged | Change::detailTogglesChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deliveries.clear();
    c.act(*library);
    const quint32 flags = delivered();
    EXPECT_EQ(flags & c.named, c.named);
    EXPECT_EQ(flags & c.untouched, 0u);
  }
}

// The view set up before a load (the saved view at boot, the scope a route
// seeds) is told as a view change: the load that follows tells only the list.
TEST_F(LibraryChangeFlagsTest, TheViewSetUpBeforeALoadIsTold) {
  using Change = LibraryController::Change;
  struct Case {
    const char* what;
    std::function<void(LibraryController&)> act;
    std::function<bool(const LibraryController&)> took;
  };
  const Case cases[] = {
      {"a saved view restored",
       [this](LibraryController& l) {
         test::await(store->setValue("library_view:p1", R"({"sort":"year","show_abstracts":false})"));
         test::await(l.restoreView());
       },
       [](const LibraryController& l) { return l.sort() == LibrarySort::year && !l.showAbstracts(); }},
      {"no saved view, the defaults restored",
       [this](LibraryController& l) {
         test::await(store->setValue("library_view:p1", "{}"));
         test::await(l.restoreView());
       },
       [](const LibraryController& l) { return l.sort() == LibrarySort::added; }},
      {"a scope seeded",
       [](LibraryController& l) {
         LibrarySeed seed;
         seed.folderId = 10;
         seed.query = QStringLiteral("graphs");
         l.seed(seed);
       },
       [](const LibraryController& l) { return l.folderId() == 10 && l.query() == "graphs"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deliveries.clear();
    c.act(*library);
    ASSERT_TRUE(c.took(*library));
    const quint32 flags = delivered();
    EXPECT_TRUE(flags & Change::viewChanged);
    EXPECT_EQ(flags & (Change::papersChanged | Change::foldersChanged | Change::summaryChanged), 0u)
        << "nothing loaded yet";
  }
}

TEST_F(LibraryChangeFlagsTest, ChangesOfOneTurnArriveTogether) {
  library->setShowScores(false);
  library->setShowAbstracts(false);
  library->setTagsFolded(true);
  EXPECT_TRUE(deliveries.empty()) << "nothing before the turn ends";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(deliveries, std::vector<quint32>{LibraryController::listTogglesChanged |
                                             LibraryController::railTogglesChanged});
}

TEST_F(LibraryChangeFlagsTest, ADisposedLibraryTellsNothing) {
  library->dispose();
  library->setShowScores(false);
  test::await(library->toggleStar(library->papers().first()));
  EXPECT_EQ(delivered(), 0u);
}

TEST_F(LibraryChangeFlagsTest, APartHeldAloneKeepsTheLibraryInStep) {
  // A caller that holds only the view: its filter still reloads the list.
  library->viewPart().setSelectedTags({"ml"});
  ASSERT_TRUE(test::waitUntil([&] { return !library->loading(); }));
  QList<qint64> listed = ids(library->papers());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (QList<qint64>{1, 3})) << "tagged ml; the archived paper stays out";
  EXPECT_TRUE(delivered() & LibraryController::papersChanged);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST_F(LibraryControllerTest, ASmartFolderSortThatArrivesAfterTheScopeIsToldByTheView) {
  // The page seeds the smart folder before its smart folders have loaded;
  // their answer brings the folder's own sort.
  service.on("GET", api("/projects/p1/smart-folders"),
             FixtureReply::json(200, R"([{"id":5,"name":"ML","filter":{"type":"condition","field":"tag",
               "operator":"is","value":"ml"},"sort":{"key":"title","direction":"desc"}}])"));
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  LibrarySeed seed;
  seed.smartFolderId = 5;
  library->seed(seed);
  QObject listener;
  std::vector<LibrarySort> heard;
  QObject::connect(&library->viewPart(), &ChangeNotifier::changed, &listener,
                   [&] { heard.push_back(library->viewPart().sort()); });
  test::await(library->load());
  EXPECT_EQ(library->sort(), LibrarySort::title);
  EXPECT_EQ(library->directionInForce(), "desc");
  ASSERT_FALSE(heard.empty()) << "a listener of the view alone would keep the old sort";
  EXPECT_EQ(heard.back(), LibrarySort::title);
}

}  // namespace
}  // namespace quorvel
