#include <gtest/gtest.h>

#include "desktop/pages/reader/annotations_panel.h"
#include "test_support.h"

namespace quorvel {
namespace {

// What a screen reader says for a mark row: the parts read as sentences, with
// one full stop between them however the member ended their note.
TEST(MarkListModel, SpeaksARowAsSentencesWithOneStopBetweenParts) {
  struct Case {
    const char* what;
    std::optional<QString> quote;
    QString body;
    QString expected;
  };
  const Case cases[] = {
      {"note ending in a stop", std::nullopt, QStringLiteral("Check the slab."),
       QStringLiteral("Highlight. Check the slab. You \u00B7 just now")},
      {"note with no stop", std::nullopt, QStringLiteral("Check the slab"),
       QStringLiteral("Highlight. Check the slab. You \u00B7 just now")},
      {"quote ending in a question", QStringLiteral("Why? "), QStringLiteral("Ask them!"),
       QStringLiteral("Highlight: Why? Ask them! You \u00B7 just now")},
      {"quote and no note", QStringLiteral("a slab."), QString(),
       QStringLiteral("Highlight: a slab. You \u00B7 just now")},
  };
  for (const Case& c : cases) {
    MarkListModel model;
    MarkListModel::Entry entry;
    entry.key = QStringLiteral("m1");
    entry.row.kindLabel = QStringLiteral("Highlight");
    entry.row.quote = c.quote;
    entry.row.body = c.body;
    entry.row.byline = QStringLiteral("You \u00B7 just now");
    model.setEntries({entry});
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
