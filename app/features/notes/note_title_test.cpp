/*
 * Checks both title functions against tables of inputs and expected titles, where one mismatch
 * does not stop the cases after it.
 */
#include "features/notes/note_title.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(NoteTitle, QuickNoteTitleIsTheFirstLineCutAtEighty) {
  // The cases sit on both sides of the limit: 80 characters stay whole, 81 are cut. With 79 and
  // two spaces the cut at 80 ends on a space, which goes before the ellipsis is added.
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

TEST(NoteTitle, APapersNoteTakesTheTitleUpToItsFirstColon) {
  const struct {
    const char* title;
    QString expected;
  } cases[] = {
      {"Attention: all you need", "Notes on Attention"},
      {"  Plain title  ", "Notes on Plain title"},
      {": nothing before", "Notes on : nothing before"},
      {"", "Notes on "},
  };
  for (const auto& c : cases) EXPECT_EQ(noteTitleFor(QString::fromUtf8(c.title)), c.expected) << c.title;
  EXPECT_EQ(noteTitleFor(QString(400, u'a')).size(), 240);
}

}  // namespace
}  // namespace quorvel
