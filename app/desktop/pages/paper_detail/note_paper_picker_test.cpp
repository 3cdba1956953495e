/*
 * Checks the picker's panel against a search whose answers the test hands out itself, so it
 * decides when and in which order they arrive. make() builds and shows a panel, which asks its
 * first question at once; the test then finishes or fails runs[i], the answer to asked[i], and
 * waits for the panel to redraw. Answers pass through coroutines, so results are awaited and not
 * read straight away.
 */
#include "desktop/pages/paper_detail/note_paper_picker.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "data/async/shared_run.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "desktop/widgets/d_fields.h"
#include "test_support.h"

namespace quorvel {
namespace {

NoteLinkTarget paper(const char* id, const char* title, const char* detail = "") {
  return {.id = QString::fromLatin1(id),
          .title = QString::fromLatin1(title),
          .detail = QString::fromLatin1(detail)};
}

// A search whose answers the test gives, one per question, in any order.
class ScriptedSearch {
 public:
  PaperSearch function() {
    // Both lists grow together, so runs[i] answers asked[i]. The function points back at this
    // object, which must therefore outlive the panel that holds it.
    return [this](QString text) -> QCoro::Task<QList<NoteLinkTarget>> {
      asked.append(text);
      runs.append(SharedRun<QList<NoteLinkTarget>>());
      return runs.last().result();
    };
  }
  QStringList asked;
  QList<SharedRun<QList<NoteLinkTarget>>> runs;
};

class NotePaperPickerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useTestAssets(); }
  void make(QSet<qint64> excluded = {}) {
    panel = std::make_unique<NotePaperPickerPanel>(search.function(), std::move(excluded),
                                                   [this](NoteLinkTarget target) { picked.append(target); });
    panel->resize(320, 300);
    // The panel must be shown, because status() reads as empty for a hidden one.
    panel->show();
  }
  QLineEdit* line() const { return panel->field()->findChild<QLineEdit*>(); }

  // Declared before panel and so destroyed after it, as the panel's search function points into
  // this member.
  ScriptedSearch search;
  std::unique_ptr<NotePaperPickerPanel> panel;
  QList<NoteLinkTarget> picked;
};

TEST_F(NotePaperPickerTest, OpeningSearchesTheEmptyTextAndShowsSearchingUntilItAnswers) {
  make();
  ASSERT_EQ(search.asked, QStringList{QString()}) << "the list fills without typing";
  EXPECT_EQ(panel->status(), QStringLiteral("Searching\u2026"));
  search.runs[0].finish({paper("1", "Alpha", "Ng, 2020"), paper("2", "Beta")});
  ASSERT_TRUE(test::waitUntil([&] { return panel->rowTitles().size() == 2; }));
  EXPECT_EQ(panel->status(), QString());
  test::click(panel->findChildren<QWidget*>(QStringLiteral("note-paper-row")).at(1));
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0].id, "2");
}

TEST_F(NotePaperPickerTest, TypingAsksOnceForTheWholeTextAndAnOlderAnswerNeverReplacesANewerOne) {
  make();
  search.runs[0].finish({paper("1", "Alpha")});
  line()->setFocus();
  // Three letters typed faster than the 200 ms delay restart the timer twice and give one
  // question, "att".
  QTest::keyClicks(line(), QStringLiteral("att"));
  ASSERT_TRUE(test::waitUntil([&] { return search.asked.size() == 2; }));
  EXPECT_EQ(search.asked[1], "att") << "one search after the last letter, as typed";
  QTest::keyClicks(line(), QStringLiteral(" "));
  ASSERT_TRUE(test::waitUntil([&] { return search.asked.size() == 3; }));
  EXPECT_EQ(search.asked[2], "att ") << "the text is handed over untrimmed";
  // The newest question is answered first and the older one after it, the order in which a stale
  // answer could overwrite the rows.
  search.runs[2].finish({paper("3", "Attention")});
  ASSERT_TRUE(test::waitUntil([&] { return panel->rowTitles() == QStringList{"Attention"}; }));
  search.runs[1].finish({paper("4", "Attic")});
  // Gives the stale answer its chance to be applied; without this the check below would prove
  // little.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->rowTitles(), QStringList{"Attention"}) << "the stale answer is dropped";
}

TEST_F(NotePaperPickerTest, FailuresAndEmptyAnswersSayWhatHappened) {
  struct Case {
    const char* name;
    QList<NoteLinkTarget> answer;
    bool fails;
    QSet<qint64> excluded;
    QStringList rows;
    QString status;
  };
  // The last case excludes 7: the paper with id "7" goes, while "x7" stays, since it does not read
  // as a number.
  const QList<Case> cases = {
      {"a failure", {}, true, {}, {}, QStringLiteral("The papers could not be searched.")},
      {"nothing found", {}, false, {}, {}, QStringLiteral("No matching papers.")},
      {"every answer excluded",
       {paper("7", "Linked")},
       false,
       {7},
       {},
       QStringLiteral("No matching papers.")},
      {"an id that is no number is never excluded",
       {paper("7", "Linked"), paper("x7", "Odd")},
       false,
       {7},
       {"Odd"},
       QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts both lists afresh, so that index 0 is the first question of the panel that make()
    // builds next.
    search = {};
    make(c.excluded);
    if (c.fails)
      search.runs[0].fail(std::make_exception_ptr(std::runtime_error("down")));
    else
      search.runs[0].finish(c.answer);
    // Leaving "Searching…" marks the arrival of the answer for a failure, an empty list and rows
    // alike.
    ASSERT_TRUE(test::waitUntil([&] { return panel->status() != QStringLiteral("Searching\u2026"); }));
    EXPECT_EQ(panel->rowTitles(), c.rows);
    EXPECT_EQ(panel->status(), c.status);
  }
}

}  // namespace
}  // namespace quorvel
