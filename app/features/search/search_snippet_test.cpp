/*
 * Checks how a search hit is split into the text before the match, the match and the text after
 * it. One test finds the match by searching plain text for a query, the other takes it from marks
 * that give offsets, and both compare whole snippets.
 */
#include "features/search/search_snippet.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

TEST(SearchSnippet, CutsAroundTheFirstMatchOfThePlainText) {
  const QString near = QString(30, u'a') + "Graph" + QString(10, u'b');
  EXPECT_EQ(snippetOf(near, "  graph "), (SearchSnippet{QString(30, u'a'), "Graph", QString(10, u'b')}))
      << "no ellipsis before a match at 30, the text's own letters";

  // 100 characters stand before the match and 71 after it, so the 52 x's and one z are cut and
  // each side gets its ellipsis.
  const QString far = QString(52, u'x') + QString(48, u'y') + "graph" + QString(71, u'z');
  EXPECT_EQ(snippetOf(far, "GRAPH"),
            (SearchSnippet{kEllipsis + QString(48, u'y'), "graph", QString(70, u'z') + kEllipsis}));

  const QString ends = QString(48, u'y') + "graph" + QString(70, u'z');
  EXPECT_EQ(snippetOf(ends, "graph"), (SearchSnippet{QString(48, u'y'), "graph", QString(70, u'z')}))
      << "exactly 48 before and 70 after: nothing was cut";

  EXPECT_EQ(snippetOf("graph", "   "), std::nullopt);
  EXPECT_EQ(snippetOf("graph", "tree"), std::nullopt);
}

TEST(SearchSnippet, TakesTheFirstMarkClampedToTheText) {
  struct Case {
    QList<QList<qint64>> marks;
    SearchSnippet expected;
  };
  const QString text = QStringLiteral("spectral graph theory");
  // The text is 21 characters long: an end of 99 stops there, a start of 40 finds nothing, and {9,
  // 4} or a lone {5} gives an empty match at its start.
  const Case cases[] = {
      {{{9, 14}, {0, 3}}, {"spectral ", "graph", " theory"}},
      {{{5}}, {"spect", "", "ral graph theory"}},
      {{{15, 99}}, {"spectral graph ", "theory", ""}},
      {{{40, 50}}, {text, "", ""}},
      {{{-3, 2}}, {"", "sp", "ectral graph theory"}},
      {{{9, 4}}, {"spectral ", "", "graph theory"}},
      {{}, {text, "", ""}},
      {{{}}, {text, "", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(snippetFromMarks(text, c.marks), c.expected) << c.expected.toString().toStdString();
}

}  // namespace
}  // namespace quorvel
