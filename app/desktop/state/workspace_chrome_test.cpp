/*
 * Checks which owner's claim WorkspaceChrome shows when several compete, and when it tells
 * listeners of a change. The tests claim and release under the addresses of local ints, then read
 * current() or count the changed signal. A ViewFrame::Build on the stack stands for a frame being
 * built, and processEvents lets a held notice arrive once it has ended.
 */
#include "desktop/state/workspace_chrome.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "widgets/view_frame.h"

namespace quorvel {
namespace {

ChromeClaim searchClaim(const QString& placeholder) {
  ChromeClaim claim;
  claim.search = ChromeSearch{placeholder, {}, {}, {}, {}};
  return claim;
}

QString placeholderOf(const ChromeClaim& claim) {
  return claim.search && claim.search->placeholder ? *claim.search->placeholder : QString();
}

TEST(WorkspaceChromeTest, TheOwnerThatFirstClaimedMostRecentlyWinsWhateverTheOrderOfReclaims) {
  WorkspaceChrome chrome;
  EXPECT_TRUE(chrome.current().showSearch);
  EXPECT_FALSE(chrome.current().status || chrome.current().action || chrome.current().search);
  EXPECT_TRUE(chrome.current().itemActions.empty());

  // Only the addresses of these ints matter: they tell the owners apart, and the values are never
  // read.
  int a = 0;
  int b = 0;
  chrome.claim(&a, searchClaim("A1"));
  chrome.claim(&b, searchClaim("B1"));
  chrome.claim(&a, searchClaim("A2"));
  EXPECT_EQ(placeholderOf(chrome.current()), "B1") << "a re-claim keeps its place";
  chrome.release(&b);
  EXPECT_EQ(placeholderOf(chrome.current()), "A2") << "the older page's newest claim comes back";
  chrome.release(&a);
  EXPECT_FALSE(chrome.current().search);
}

TEST(WorkspaceChromeTest, ClaimsMadeWhileAFrameIsBuiltAreToldOnceAfterIt) {
  WorkspaceChrome chrome;
  QSignalSpy told(&chrome, &ChangeNotifier::changed);
  int a = 0;
  int b = 0;
  {
    const ViewFrame::Build frame;
    chrome.claim(&a, searchClaim("A"));
    chrome.claim(&b, searchClaim("B"));
    chrome.claim(&a, searchClaim("A again"));
    EXPECT_EQ(told.count(), 0) << "nothing is told while views are built";
  }
  // Counted only after the event loop has run, so a queued notice is included: three claims must
  // add up to one signal.
  QCoreApplication::processEvents();
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(placeholderOf(chrome.current()), "B");

  // Outside a frame each change is told at once.
  chrome.release(&b);
  EXPECT_EQ(told.count(), 2);
  chrome.release(&b);
  EXPECT_EQ(told.count(), 2) << "releasing without a claim tells nothing";
}

TEST(WorkspaceChromeTest, NothingIsToldAfterDisposeNotEvenAChangeMadeInTheFrameBefore) {
  auto chrome = std::make_unique<WorkspaceChrome>();
  int told = 0;
  QObject::connect(chrome.get(), &ChangeNotifier::changed, [&] { ++told; });
  int a = 0;
  {
    const ViewFrame::Build frame;
    chrome->claim(&a, searchClaim("A"));
  }
  // The claim's notice may still be pending here, so dispose has to drop it as well as silence the
  // later claim and release.
  chrome->dispose();
  QCoreApplication::processEvents();
  chrome->claim(&a, searchClaim("B"));
  chrome->release(&a);
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(chrome->current().search);
}

}  // namespace
}  // namespace quorvel
