#include "desktop/pages/library/library_drag.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

namespace quorvel {
namespace {

std::optional<LibraryDrag> dropped(const char* json) {
  QMimeData mime;
  mime.setData(kLibraryDragMime, QByteArray(json));
  return libraryDragFrom(&mime);
}

TEST(LibraryDragFrom, ReadsItsOwnDragsBack) {
  for (const LibraryDrag& drag :
       {LibraryDrag(FolderDrag{42}), LibraryDrag(PapersDrag{{7, 9007199254740992}})}) {
    const std::unique_ptr<QMimeData> mime(libraryDragMime(drag));
    EXPECT_EQ(libraryDragFrom(mime.get()), drag);
  }
}

// Another program can put any JSON under the drag's type; ids that no qint64
// holds, or that are no whole number, refuse the drop instead of being cast.
TEST(LibraryDragFrom, RefusesIdsThatAreNoWholeNumberInRange) {
  for (const char* json :
       {R"({"folder":1e300})", R"({"folder":-1e19})", R"({"folder":2.5})", R"({"papers":[1,9.3e18]})",
        R"({"papers":[1,-1e300]})", R"({"papers":[0.5]})", R"({"papers":["1"]})"}) {
    EXPECT_EQ(dropped(json), std::nullopt) << json;
  }
  EXPECT_EQ(dropped(R"({"papers":[3,-4]})"), LibraryDrag(PapersDrag{{3, -4}}));
}

}  // namespace
}  // namespace quorvel
