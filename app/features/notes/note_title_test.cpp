#include "features/notes/note_title.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(NoteTitle, QuickNoteTitleIsTheFirstLineCutAtEighty) {
  struct Case {
    QString text;
    QString title;
  } const cases[] = {
      {"", "Quick note"},
      {"\n   \n\t\n", "Quick note"},
      {"\n  first line  \nsecond", "first line"},
      {QString(80, u'x'), QString(80, u'x')},
      {QString(81, u'x'), QString(80, u'x') + QStringLiteral("…")},
      {QString(79, u'x') + QStringLiteral("  tail"), QString(79, u'x') + QStringLiteral("…")},
  };
  for (const auto& each : cases) EXPECT_EQ(deriveNoteTitle(each.text), each.title) << each.text.toStdString();
}

}  // namespace
}  // namespace quorvel
