/*
 * Checks, with documents opened from a one-page PDF, that the slot closes a document once it is
 * overtaken, replaced or released. A gate inside the opener holds back the first open, so the test
 * decides which open ends last.
 */
#include "features/reader/reflow_document_slot.h"

#include <gtest/gtest.h>

#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

QByteArray reflowSlotPdf() {
  test::FixturePdf pdf;
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 12, "Words"}}});
  return test::makePdf(pdf);
}

TEST(ReflowDocumentSlotTest, AnOpenOvertakenByARetryClosesItsDocument) {
  // The first open is slow: it ends after the retry has.
  SharedRun<> slow;
  // Counts the opener's calls, so only the first waits at the gate.
  int opens = 0;
  ReflowDocumentSlot slot([&](QByteArray bytes) -> QCoro::Task<std::shared_ptr<ReflowDocument>> {
    const bool first = opens++ == 0;
    SharedRun<> gate = slow;
    if (first) co_await gate.result();
    co_return co_await ReflowSource::open(std::move(bytes));
  });
  std::shared_ptr<ReflowDocument> stale;
  bool firstDone = false;
  // The lambda object is gone while its coroutine still runs, so the slot and the outputs come in
  // as parameters; captures would dangle.
  startDetached([](ReflowDocumentSlot& s, std::shared_ptr<ReflowDocument>& out, bool& done) -> QCoro::Task<> {
    out = co_await s.open(reflowSlotPdf());
    done = true;
  }(slot, stale, firstDone));
  const std::shared_ptr<ReflowDocument> fresh = test::await(slot.open(reflowSlotPdf()));
  ASSERT_TRUE(fresh);
  // The first open now resumes holding generation 1 while the slot is at 2.
  slow.finish();
  ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
  EXPECT_FALSE(stale) << "the overtaken open answers nothing";
  EXPECT_EQ(slot.document(), fresh);
  EXPECT_FALSE(fresh->closed());

  const std::shared_ptr<ReflowDocument> again = test::await(slot.open(reflowSlotPdf()));
  EXPECT_TRUE(fresh->closed()) << "a replaced document is closed";
  slot.release();
  EXPECT_TRUE(again->closed());
  EXPECT_FALSE(slot.document());
}

}  // namespace
}  // namespace quorvel
