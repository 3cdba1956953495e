/*
 * Checks when a notifier's two signals reach a listener: changed() at once for each change,
 * changesFlushed() once per event-loop turn with the flags joined. No event loop runs here; each
 * test ends a turn by hand through finishFlagTurn(). A listener has to be connected to
 * changesFlushed() before the first change, because a notifier without one posts nothing.
 */
#include "models/change_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

// One bit each, so a union shows exactly which parts went into it.
enum NotifierPart : ChangeNotifier::ChangeFlags { kList = 1, kFilters = 2, kFolders = 4 };

// Opens the protected notifyListeners() to the tests.
class FlagNotifier : public ChangeNotifier {
 public:
  void touch(ChangeFlags flags) { notifyListeners(flags); }
  void touchAnything() { notifyListeners(); }
};

// What a view would do: rebuild the parts named, once per delivery.
struct FlagView {
  // The context object owns both connections, so they end with the view.
  explicit FlagView(FlagNotifier& notifier) {
    QObject::connect(&notifier, &ChangeNotifier::changed, &context, [this] { ++heard; });
    QObject::connect(&notifier, &ChangeNotifier::changesFlushed, &context,
                     [this](quint32 flags) { deliveries.push_back(flags); });
  }
  QObject context;
  int heard = 0;
  std::vector<quint32> deliveries;
};

// Runs the queued flushChanges() calls that are waiting.
void finishFlagTurn() { QCoreApplication::sendPostedEvents(); }

TEST(ChangeNotifierTest, ChangesOfOneTurnArriveOnceAsTheUnionOfTheirFlags) {
  FlagNotifier notifier;
  FlagView view(notifier);
  notifier.touch(kList);
  notifier.touch(kFilters);
  notifier.touch(kList);
  // Each change is still heard at once; the flags wait for the turn's end.
  EXPECT_EQ(view.heard, 3);
  EXPECT_TRUE(view.deliveries.empty());
  finishFlagTurn();
  // 1, 2 and 1 again join to 3 in a single delivery.
  EXPECT_EQ(view.deliveries, (std::vector<quint32>{kList | kFilters}));
  // The next turn starts empty: only what it changed arrives.
  notifier.touch(kFolders);
  finishFlagTurn();
  // Nothing is posted by now, so this turn adds no empty delivery.
  finishFlagTurn();
  EXPECT_EQ(view.deliveries, (std::vector<quint32>{kList | kFilters, kFolders}));
}

TEST(ChangeNotifierTest, AChangeThatNamesNoPartSaysEverythingMayHaveChanged) {
  FlagNotifier notifier;
  FlagView view(notifier);
  notifier.touch(kList);
  notifier.touchAnything();
  finishFlagTurn();
  // The default has all bits set and swallows the kList bit gathered before it.
  EXPECT_EQ(view.deliveries, (std::vector<quint32>{ChangeNotifier::kAnyChange}));
}

TEST(ChangeNotifierTest, AChangeMadeWhileADeliveryIsHeardArrivesInTheNextTurn) {
  FlagNotifier notifier;
  std::vector<quint32> deliveries;
  QObject context;
  QObject::connect(&notifier, &ChangeNotifier::changesFlushed, &context, [&](quint32 flags) {
    deliveries.push_back(flags);
    // A listener that changes the controller again while it updates.
    if (flags == kList) notifier.touch(kFolders);
  });
  notifier.touch(kList);
  finishFlagTurn();
  ASSERT_EQ(deliveries, (std::vector<quint32>{kList}));
  finishFlagTurn();
  EXPECT_EQ(deliveries, (std::vector<quint32>{kList, kFolders}));
}

TEST(ChangeNotifierTest, ANotifierGoneBeforeTheTurnEndsDeliversNothing) {
  auto notifier = std::make_unique<FlagNotifier>();
  int deliveries = 0;
  QObject context;
  QObject::connect(notifier.get(), &ChangeNotifier::changesFlushed, &context, [&] { ++deliveries; });
  notifier->touch(kList);
  // Destroying a QObject removes the events still posted to it, the queued flush included.
  notifier.reset();
  finishFlagTurn();
  EXPECT_EQ(deliveries, 0);
}

}  // namespace
}  // namespace quorvel
