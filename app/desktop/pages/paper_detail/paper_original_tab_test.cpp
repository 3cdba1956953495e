/*
 * Tests the original-PDF tab at two levels: the free functions that build its texts, called with
 * plain values, and the whole tab shown over a five-page PDF made in memory. The fixture gives the
 * tab hooks that count the loads of the document and record the page handed to the reader. Find
 * runs on a fake clock, so a test has to move that clock by the debounce before a typed search can
 * start. Opening the PDF and searching finish later, from the event loop, so the tests wait for a
 * state before they assert on it.
 */
#include "desktop/pages/paper_detail/paper_original_tab.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "data/api/library_api.h"
#include "data/api_client.h"
#include "data/pdf/pdf_fixture.h"
#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "fake_clock.h"
#include "features/paper/paper_find_controller.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {
namespace {

// ---- What the tab says

TEST(OriginalTabTexts, PageLabelWaitsForTheCountAndPagesAreClampedOnceItIsKnown) {
  // A count of 0 stands for a document that is not open yet: the label shows an ellipsis for the
  // total, and the clamp lets page 7 through unchanged.
  EXPECT_EQ(originalPageLabel(7, 0), QStringLiteral("Page 7 of \u2026"));
  EXPECT_EQ(originalPageLabel(5, 5), QStringLiteral("Page 5 of 5"));
  EXPECT_EQ(clampOriginalPage(7, 0), 7);
  // With five pages known the clamp works at both ends: 7 comes down to 5, and 0 goes up to 1.
  EXPECT_EQ(clampOriginalPage(7, 5), 5);
  EXPECT_EQ(clampOriginalPage(0, 5), 1);
}

TEST(OriginalTabTexts, StatusSaysWhyThereAreNoPassagesAndCountsOccurrences) {
  // As the expected texts show, the values are the query, the number of passages, the current
  // passage counted from zero, the occurrences, whether the search failed, and whether there is a
  // connection. So 5, 1, 12 reads "Passage 2 of 5" with 12 occurrences, a query of one space
  // counts as none, and 0 occurrences drops that part.
  const struct {
    OriginalFindState state;
    const char* status;
  } cases[] = {
      {{" ", 0, 0, 0, false, true}, "Type to search"},
      {{"x", 0, 0, 0, false, true}, "No passages"},
      {{"x", 0, 0, 0, true, true}, "The search failed. Try again."},
      {{"x", 0, 0, 0, true, false}, "Find needs a connection"},
      {{"x", 5, 1, 12, false, true}, "Passage 2 of 5 \u00B7 12 occurrences"},
      {{"x", 1, 0, 1, false, true}, "Passage 1 of 1 \u00B7 1 occurrence"},
      {{"x", 3, 0, 0, false, true}, "Passage 1 of 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originalFindStatus(c.state), QString::fromUtf8(c.status));
  }
}

TEST(OriginalTabTexts, SnippetRunsFollowCodePointMarksAndSkipOverlaps) {
  PaperFindHit hit;
  // The first character is one code point but two UTF-16 units in a QString. "deep" is therefore
  // marked {2, 6} although it starts at index 3 of the string, and marks used as plain string
  // indexes would cut the words one unit too early.
  hit.snippet = QString::fromUtf8("\xF0\x9D\x90\x80 deep nets learn");  // one code point first
  // The marks are out of order on purpose. {3, 5} lies inside {2, 6} and is dropped, {9, 9} is
  // empty and is dropped, and {14, 99} is cut at the end of the 17 code points, which leaves
  // "arn".
  hit.marks = {{7, 11}, {2, 6}, {3, 5}, {9, 9}, {14, 99}};
  const QList<SnippetRun> runs = snippetRuns(hit);
  EXPECT_EQ(runs, (QList<SnippetRun>{{QString::fromUtf8("\xF0\x9D\x90\x80 "), false},
                                     {QStringLiteral("deep"), true},
                                     {QStringLiteral(" "), false},
                                     {QStringLiteral("nets"), true},
                                     {QStringLiteral(" le"), false},
                                     {QStringLiteral("arn"), true}}));
  // A hit without a page is placed by its section in capitals; one with a page is placed by the
  // page number.
  hit.page.reset();
  hit.section = QStringLiteral("Methods");
  EXPECT_EQ(originalHitPlace(hit), QStringLiteral("RECORD \u00B7 METHODS"));
  hit.page = 4;
  hit.section = QString();
  EXPECT_EQ(originalHitPlace(hit), QStringLiteral("P. 4"));
}

// ---- The tab over a real PDF

QByteArray fivePages() {
  test::FixturePdf pdf;
  // The find tests depend on these words: pages 2 and 5 hold the phrase "deep learning" in
  // different cases, page 3 holds both words in the other order, and only page 4 holds "results".
  const QList<QByteArray> lines = {"An introduction", "Deep learning methods", "learning is deep",
                                   "Results and more", "Deep Learning again"};
  for (const QByteArray& line : lines) {
    pdf.pages.append(test::FixturePage{QSizeF(600, 800), 0, {test::FixtureText{72, 720, 24, line}}});
  }
  return test::makePdf(pdf);
}

class PaperOriginalTabTest : public test::KitTest {
 protected:
  // Builds and shows a tab whose document load answers with the given bytes, or with no document
  // for std::nullopt. The hooks point at this fixture, so the tab must not outlive it.
  std::unique_ptr<PaperOriginalTab> make(PaperOriginalTabInput input, std::optional<QByteArray> bytes) {
    PaperOriginalTabHooks hooks;
    hooks.loadDocument = [this, bytes]() -> QCoro::Task<std::optional<QByteArray>> {
      ++loads;
      // A copy: co_return of a captured value moves from it.
      const std::optional<QByteArray> answer = bytes;
      co_return answer;
    };
    // Read at each call. No test here sets it to true, so find works offline, on the pages of the
    // open PDF.
    hooks.online = [this] { return online; };
    hooks.read = [this](int page) { readAt = page; };
    input.paperId = 7;
    input.projectId = QStringLiteral("p1");
    auto tab = std::make_unique<PaperOriginalTab>(library, findClock, std::move(input), std::move(hooks));
    tab->resize(760, 720);
    tab->show();
    return tab;
  }

  // Finds a control by its accessible name. A miss is recorded as a non-fatal failure, so the test
  // goes on with a null pointer.
  template <class W>
  static W* named(const QWidget& root, const char* name) {
    for (W* widget : root.findChildren<W*>()) {
      if (widget->accessibleName() == QLatin1String(name)) return widget;
    }
    ADD_FAILURE() << "no control named " << name;
    return nullptr;
  }

  static bool ready(const PaperOriginalTab& tab) { return tab.pageCount() > 0; }

  // Sets the text, reports it as an edit, passes the debounce and waits for the search to end. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void typeFind(PaperOriginalTab& tab, const QString& text) {
    // As typing does: the field reports edits, not texts set by the program.
    auto* line = qobject_cast<QLineEdit*>(tab.findChild<DTextField*>()->editor());
    ASSERT_NE(line, nullptr);
    line->setText(text);
    emit line->textEdited(text);
    findClock.advance(PaperFindController::debounce);
    ASSERT_TRUE(test::waitUntil([&] { return !tab.find().searching(); }));
  }

  // The order of these three matters: the client is built from the clock and the library from the
  // client, and members are built in the order they are declared.
  test::FakeClock findClock;
  ApiClient client{QStringLiteral("http://127.0.0.1:9/api/v1"), findClock};
  LibraryApi library{client};
  bool online = false;
  int loads = 0;
  std::optional<int> readAt;
};

TEST_F(PaperOriginalTabTest, ARoutePageBeyondTheEndIsClampedOnceTheDocumentIsOpen) {
  PaperOriginalTabInput input;
  input.page = 7;
  auto tab = make(input, fivePages());
  // The count is not known yet, so the route's page stands as given.
  EXPECT_EQ(tab->currentPage(), 7);
  ASSERT_TRUE(test::waitUntil([&] { return ready(*tab); }));
  EXPECT_EQ(tab->pageCount(), 5);
  EXPECT_EQ(tab->currentPage(), 5);
  // The viewer scrolls to the clamped page in its own time, so it gets a wait of its own.
  ASSERT_TRUE(test::waitUntil([&] { return tab->viewer()->currentPage() == 5; }));

  // "Read and annotate" opens the reader at the page shown.
  test::click(named<DButton>(*tab, "Read and annotate"));
  EXPECT_EQ(readAt, 5);
}

TEST_F(PaperOriginalTabTest, APageWiderThanANarrowPaneIsFittedToItsWidthUntilTheUserZooms) {
  auto tab = make({}, fivePages());
  ASSERT_TRUE(test::waitUntil([&] { return ready(*tab); }));
  PdfDocumentView* view = tab->viewer();
  // The page fits when there is nothing to scroll sideways and its right edge is within the
  // viewport, with half a pixel allowed for rounding.
  const auto fits = [&] {
    return view->horizontalScrollBar()->maximum() == 0 &&
           view->pageRectInView(1).right() <= view->viewport()->width() + 0.5;
  };
  EXPECT_TRUE(fits()) << "a wide pane shows the page whole";
  tab->resize(420, 720);
  ASSERT_TRUE(test::waitUntil(fits)) << "the page is never cut at the pane's right edge";
  EXPECT_LT(view->zoom(), 1.0);
  auto* toolbar = named<DButton>(*tab, "Read and annotate");
  ASSERT_NE(toolbar, nullptr);
  // Mapped to the tab's coordinates, the button's right edge may reach 402 at most in a tab 420
  // wide.
  EXPECT_LE(toolbar->mapTo(tab.get(), QPoint(toolbar->width(), 0)).x(), tab->width() - 18)
      << "the toolbar keeps the pane's inset on the right";

  // Once the zoom is set by hand, a further resize must not fit the page again. The events are
  // processed first so that a refit, if there were one, would show in the check.
  view->setZoom(1.5);
  tab->resize(400, 720);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(view->zoom(), 1.5) << "the user's zoom is kept";
}

TEST_F(PaperOriginalTabTest, OfflineAQuotedPhraseIsFoundOnTheOpenPagesAndMarkedInItsOwnLayer) {
  auto tab = make({}, fivePages());
  ASSERT_TRUE(test::waitUntil([&] { return ready(*tab); }));
  // The find bar opens from the toolbar's toggle.
  test::click(named<DIconButton>(*tab, "Find in this paper"));
  ASSERT_TRUE(tab->findOpen());
  typeFind(*tab, QStringLiteral("\"deep learning\""));
  // The quotes make the words a phrase, matched whatever the case; page 3 has them in the other
  // order and is left out.
  ASSERT_EQ(tab->find().pages(), (QList<qint64>{2, 5}));
  EXPECT_FALSE(tab->find().failed());
  ASSERT_TRUE(test::waitUntil([&] { return tab->highlight().value().has_value(); }));
  EXPECT_EQ(tab->highlight().value()->page, 2);
  ASSERT_EQ(tab->highlight().value()->boxes.size(), 1);
  EXPECT_GT(tab->highlight().value()->boxes[0].w, 0.2);
  EXPECT_EQ(tab->currentPage(), 2);

  // Without quotes both words anywhere on a page count: page 3 too.
  typeFind(*tab, QStringLiteral("deep learning"));
  EXPECT_EQ(tab->find().pages(), (QList<qint64>{2, 3, 5}));

  test::saveScreen(tab.get(), QStringLiteral("paper_original_find_light"));
  useTheme(Brightness::dark);
  settle();
  test::saveScreen(tab.get(), QStringLiteral("paper_original_find_dark"));

  // Escape in the field empties it, drops the highlight and closes the bar.
  auto* field = tab->findChild<DTextField*>();
  field->editor()->setFocus();
  test::key(field->editor(), Qt::Key_Escape);
  EXPECT_FALSE(tab->findOpen());
  EXPECT_FALSE(tab->highlight().value().has_value());
  EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(PaperOriginalTabTest, AFindFromTheRouteRunsAgainOnThePagesOnceThePdfOpens) {
  PaperOriginalTabInput input;
  input.findText = QStringLiteral("results");
  auto tab = make(input, fivePages());
  EXPECT_TRUE(tab->findOpen());
  // The route's find may end before the document is open; it then fails and
  // runs again by itself on the pages.
  findClock.advance(PaperFindController::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return ready(*tab); }));
  // The clock does not move by itself, so a search started again after the document opened needs a
  // second advance.
  findClock.advance(PaperFindController::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return !tab->find().hits().isEmpty(); }));
  EXPECT_EQ(tab->find().pages(), QList<qint64>{4});
  EXPECT_EQ(tab->currentPage(), 4);
}

TEST_F(PaperOriginalTabTest, WithoutThePdfABannerOffersRetryAndOfflineFindNeedsAConnection) {
  auto tab = make({}, std::nullopt);
  // The load is counted when the hook is called, before the banner can show, so both are waited
  // for.
  ASSERT_TRUE(test::waitUntil([&] { return loads == 1 && tab->findChild<DBanner*>()->isVisible(); }));
  test::saveScreen(tab.get(), QStringLiteral("paper_original_no_pdf_light"));
  auto* retry = tab->findChild<DLink*>();
  ASSERT_NE(retry, nullptr);
  test::click(retry);
  ASSERT_TRUE(test::waitUntil([&] { return loads == 2; }));

  test::click(named<DIconButton>(*tab, "Find in this paper"));
  typeFind(*tab, QStringLiteral("deep"));
  // With no connection and no open pages there is nothing to search, so the find fails instead of
  // reporting no passages.
  EXPECT_TRUE(tab->find().failed());
  EXPECT_EQ(tab->pageCount(), 0);
}

}  // namespace
}  // namespace quorvel
