// The tablet's deeper screens over the demo world, in portrait and landscape
// and in both themes, in the touch theme the program starts in: the paper
// screen's sections, the reader with its markup tools, notes, an Ask thread,
// Discover's cards, writing, the comparisons hand-over, More and its pages,
// a conflict on the offline page, and the sheets (capture and its pickers,
// Regenerate, Discover's filters). Each is grabbed into the screens folder
// and checked: no text cut by the window or by what holds it, and no two
// side-by-side widgets with text drawn over each other.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "design/paint.h"
#include "features/capture/capture_controller.h"
#include "features/device/dev_biometric.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "fixture_script.h"
#include "services/auth_service.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "ui/discover/discover_card_list.h"
#include "ui/kit/controls.h"
#include "ui/kit/pressable.h"
#include "ui/kit/sheets.h"
#include "ui/paper/paper_screen.h"
#include "ui/shell/shell_screen.h"
#include "ui/start/mobile_app.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using namespace mobile;

// The project id handed to each new navigator in open().
const QString kThesis = QStringLiteral("demo-thesis");
// The paper that the section and reader screens open unless another id is given.
constexpr qint64 kIsomath = 2001;
// The one paper of the demo with a summary, so with a Regenerate.
constexpr qint64 kSiunits = 2002;

// The test class derives from other fixtures, so the kit's fixture is kept as a member instead of
// a base. The empty TestBody makes it a type that can be instantiated, and the using lines make
// its steps callable from outside. Nothing runs them by itself: SetUp and TearDown below have to
// call them.
struct ScreensKit final : test::KitTest {
  void TestBody() override {}
  using KitTest::advance;
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
};

// What a widget shows in words, for the messages.
QString wordsOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const TextLabel*>(widget)) return label->text();
  // Asked before TPressable, so that a button which is also a pressable answers with its label and
  // not its semantic label.
  if (const auto* button = qobject_cast<const TButton*>(widget)) return button->label();
  if (const auto* pressable = qobject_cast<const TPressable*>(widget)) return pressable->semanticLabel();
  // A plain container has no words of its own and borrows the first non-empty label showing inside
  // it, which is enough to find it in a message.
  for (const TextLabel* label : widget->findChildren<const TextLabel*>()) {
    if (label->isVisibleTo(widget) && !label->text().isEmpty()) return label->text();
  }
  return {};
}

// Gives the class name, then at most 40 characters of the words in quotes, such as
// quorvel::TextLabel "Notes". A widget without words gives the class name alone.
QString describe(const QWidget* widget) {
  const QString words = wordsOf(widget).left(40);
  return QString::fromLatin1(widget->metaObject()->className()) +
         (words.isEmpty() ? QString() : QStringLiteral(" \"") + words + u'"');
}

// An empty label draws nothing and does not count. A pressable counts whatever its label is, so
// one that shows only an icon is still checked for overlaps.
bool drawsText(const QWidget* widget) {
  if (const auto* label = qobject_cast<const TextLabel*>(widget)) return !label->text().isEmpty();
  return qobject_cast<const TPressable*>(widget) != nullptr;
}

// True if the widget or anything below it shows text. Visibility is judged up to the window, so a
// child inside a hidden page does not count.
bool holdsText(const QWidget* widget, const QWidget* window) {
  if (drawsText(widget)) return true;
  for (const QWidget* child : widget->findChildren<const QWidget*>()) {
    if (child->isVisibleTo(window) && drawsText(child)) return true;
  }
  return false;
}

// The viewport of a scroll area, which shows a part of what it holds.
const QAbstractScrollArea* scrollAreaOfViewport(const QWidget* widget) {
  // The parent alone is not enough: a scroll area has other children too, such as the holders of
  // its scroll bars, and these give null.
  const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget ? area : nullptr;
}

// Each text label cut by the window or by a widget that holds it (a
// scroll area's viewport may cut what scrolls along its axis), or too short
// for its own lines.
QStringList cutTexts(const QWidget* window) {
  QStringList faults;
  for (const TextLabel* label : window->findChildren<const TextLabel*>()) {
    // A label without a width has not been laid out or has no room by design, so it has no lines
    // to measure.
    if (!label->isVisibleTo(window) || label->text().isEmpty() || label->width() <= 0) continue;
    // The height of a wrapping label depends on the width it was given, so its plain size hint
    // would be the wrong measure.
    const int needed =
        label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    if (label->height() + 1 < needed) {
      faults << QStringLiteral("%1 is %2 high for lines %3 high")
                    .arg(describe(label))
                    .arg(label->height())
                    .arg(needed);
      continue;
    }
    // An elided label is shortened on purpose and ends with a mark of it, so neither its width nor
    // its holders are checked. Its height has been checked already.
    if (label->isElided()) continue;
    if (!label->hasHeightForWidth() && label->width() + 1 < label->sizeHint().width()) {
      faults << QStringLiteral("%1 is %2 wide for a line %3 wide")
                    .arg(describe(label))
                    .arg(label->width())
                    .arg(label->sizeHint().width());
      continue;
    }
    // The label's rectangle in the coordinates of its parent. The walk below carries it upwards,
    // so at each turn it is in the coordinates of the current holder.
    QRect shown = label->geometry();
    for (const QWidget* holder = label->parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
      const QRect room = holder->rect().adjusted(-1, -1, 1, 1);
      bool inside = room.contains(shown);
      // A viewport replaces the plain test. Being cut at the top or bottom is accepted, since the
      // reader can scroll there; being cut at the sides is accepted only when the horizontal bar
      // has a range to scroll.
      if (const QAbstractScrollArea* area = scrollAreaOfViewport(holder)) {
        const bool acrossScrolls = area->horizontalScrollBar()->maximum() > 0;
        inside = (acrossScrolls || (shown.left() >= room.left() && shown.right() <= room.right()));
        if (!shown.intersects(holder->rect())) break;  // scrolled out of view
      }
      if (!inside) {
        faults << QStringLiteral("%1 at %2,%3 %4×%5 is cut by %6 (%7×%8)")
                      .arg(describe(label))
                      .arg(shown.x())
                      .arg(shown.y())
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(describe(holder))
                      .arg(holder->width())
                      .arg(holder->height());
        break;
      }
      // The window itself has been checked by now, and nothing above it matters.
      if (holder == window) break;
      // Only the part still visible is carried on, moved into the coordinates of the next holder:
      // 10,20 in a holder placed at 50,200 becomes 60,220. Without the clipping, text rightly
      // hidden by a viewport would be reported again by the widgets around it.
      shown = shown.intersected(holder->rect()).translated(holder->pos());
    }
  }
  return faults;
}

// The painted texts the label check cannot see: a segment narrower than
// its label cuts it; a Discover card shorter than its own layout has the
// next card drawn over its buttons.
QStringList cutPaintedTexts(const QWidget* window) {
  QStringList faults;
  for (const TSegmentedBase* bar : window->findChildren<const TSegmentedBase*>()) {
    if (!bar->isVisibleTo(window)) continue;
    const QuorvelTextStyle style = TSegmentedBase::labelStyle(QuorvelType::of(bar));
    // The accessible items and the segment rectangles share one index, so item i names the text
    // painted in segment i.
    for (int i = 0; i < bar->accessibleItemCount(); ++i) {
      const QString label = bar->accessibleItem(i).name;
      // The label keeps an inset on both sides, so twice the inset is taken off the segment's
      // width.
      const double room = bar->segmentRect(i).width() - 2 * TSegmentedBase::kLabelInset;
      if (textWidth(label, style) > room)
        faults << QStringLiteral("the segment \"%1\" has %2 for a label %3 wide")
                      .arg(label)
                      .arg(room)
                      .arg(textWidth(label, style));
    }
  }
  for (DiscoverCardList* list : window->findChildren<DiscoverCardList*>()) {
    if (!list->isVisibleTo(window)) continue;
    DiscoverCardList& cards = *list;
    // Each card is compared with the one after it, so the last row is left out; with no rows or
    // one the loop does not run.
    for (int row = 0; row + 1 < cards.cardModel().rowCount(); ++row) {
      const QModelIndex index = cards.cardModel().index(row);
      const QRect card = cards.visualRect(index);
      // Cards outside the viewport are not in the grabbed picture and are passed over.
      if (!card.intersects(list->viewport()->rect())) continue;
      const int next = cards.visualRect(cards.cardModel().index(row + 1)).top();
      // Where the card would end if it had the height its layout asks for. For a card at 0 that
      // asks for 200 with the next card at 190, 191 is less than 200 and the last 10 px are
      // reported.
      const int end = card.top() + cards.sizeHintForIndex(index).height();
      if (next + 1 < end)
        faults << QStringLiteral("Discover card %1 \"%2\" has the next card drawn over its last %3 px")
                      .arg(row)
                      .arg(cards.cardModel().candidate(row).title().left(40))
                      .arg(end - next);
    }
  }
  return faults;
}

// Each pair of side-by-side widgets, both showing text, that overlap. A
// child that covers all of its parent (a layer, a stacked page) is left out:
// it is meant to lie over the rest.
QStringList overlaps(const QWidget* window) {
  QStringList faults;
  // findChildren returns descendants only, so the window is put in first to have its own children
  // compared too.
  QList<const QWidget*> parents{window};
  for (const QWidget* widget : window->findChildren<const QWidget*>()) {
    if (widget->isVisibleTo(window)) parents << widget;
  }
  for (const QWidget* parent : parents) {
    QList<const QWidget*> texts;
    // Only direct children are compared, since their geometries share one coordinate system. Text
    // deeper down is still covered, because holdsText looks through the whole subtree of each
    // child.
    for (const QObject* object : parent->children()) {
      const auto* child = qobject_cast<const QWidget*>(object);
      // A child that is a window of its own has a geometry in screen coordinates, which cannot be
      // compared with its siblings.
      if (child == nullptr || child->isWindow() || !child->isVisibleTo(window)) continue;
      if (child->width() <= 0 || child->height() <= 0) continue;
      if (child->geometry().contains(parent->rect())) continue;
      // These layers are matched by class name, namespace included, so renaming one of the classes
      // means changing its string here as well.
      if (child->inherits("quorvel::ShellPanelLayer") || child->inherits("quorvel::TSheetLayer") ||
          child->inherits("quorvel::TToastOverlay"))
        continue;
      if (holdsText(child, window)) texts << child;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
      // Starting at i + 1 takes each pair once and never compares a widget with itself.
      for (qsizetype j = i + 1; j < texts.size(); ++j) {
        const QRect both = texts[i]->geometry().intersected(texts[j]->geometry());
        // A shared edge one pixel wide is let through as rounding; an overlap has to be at least
        // 2×2 to be reported.
        if (both.width() > 1 && both.height() > 1)
          faults << QStringLiteral("%1 and %2 overlap by %3×%4 in %5")
                        .arg(describe(texts[i]), describe(texts[j]))
                        .arg(both.width())
                        .arg(both.height())
                        .arg(describe(parent));
      }
    }
  }
  return faults;
}

// Returns the visible T that passes the test, or null. The result is overwritten on each match, so
// of several the last one in findChildren order is returned. Without a test every visible T
// matches.
template <class T>
T* shownIn(const QWidget* root, const std::function<bool(T*)>& matches = {}) {
  T* found = nullptr;
  for (T* widget : root->findChildren<T*>()) {
    if (widget->isVisibleTo(root) && (!matches || matches(widget))) found = widget;
  }
  return found;
}

// Looks for the words anywhere inside a shown text, with case respected. Labels, pressables and
// buttons are asked separately, because a button's label need not be a TextLabel or equal its
// semantic label. Empty words match any text, so callers leave them out.
bool showsWords(const QWidget* root, const QString& words) {
  for (const TextLabel* label : root->findChildren<const TextLabel*>()) {
    if (label->isVisibleTo(root) && label->text().contains(words)) return true;
  }
  for (const TPressable* pressable : root->findChildren<const TPressable*>()) {
    if (pressable->isVisibleTo(root) && pressable->semanticLabel().contains(words)) return true;
  }
  for (const TButton* button : root->findChildren<const TButton*>()) {
    if (button->isVisibleTo(root) && button->label().contains(words)) return true;
  }
  return false;
}

// Runs the whole app against a scripted service. SetUp brings it to a signed-in, synced state once
// per test; open() then builds a navigator, the mobile services and a window on top of it, as
// often as needed, and close() takes those three down again while the app stays.
class TabletScreensTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are constructed in the order they are listed, so ServiceTest is complete before AppStack
  // is handed the service, the client and the clock.
  TabletScreensTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // Only this class's SetUp is called by the test runner, so the kit is started by hand, before
    // any widget is made.
    kit.SetUp();
    nlohmann::json script = test::readScript(QUORVEL_DEMO_SCRIPT);
    // The addresses in the script are moved to the origin of this test's service, so that links in
    // its answers lead back to it.
    test::moveScriptAddresses(script, "http://127.0.0.1:8787", service.origin());
    // Discover's scans end at their first poll, and the project streams
    // tell their progress at once, rather than seconds later.
    for (nlohmann::json& route : script["routes"]) {
      if (route.contains("discover_store")) route["discover_store"]["scan_ms"] = 0;
      if (route.contains("chunk_gap_ms")) route["chunk_gap_ms"] = 0;
    }
    // The script has to be changed before this point, since it is loaded here.
    test::loadScript(service, script);
    service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
    // The token, its id and the account details are stored before initialize(), so the app finds
    // itself signed in and no sign-in is played through.
    secrets->setValue(AuthService::tokenKey, QStringLiteral("demo-token"));
    secrets->setValue(AuthService::tokenIdKey, QStringLiteral("demo-token-id"));
    test::await(store->setValue(AuthService::detailsKey,
                                R"({"id":"demo-token-id","scopes":["read"],"user_id":"demo-user"})"));
    test::await(app->initialize());
    ASSERT_TRUE(app->signedIn());
    // The app must be idle before the next sync is asked for, so that the one awaited below is the
    // one started here.
    ASSERT_TRUE(test::advanceUntil(clock, [&] { return !app->syncing(); }));
    // The first sync brings the demo's projects and papers into the store.
    auto sync = app->syncNow(true);
    ASSERT_TRUE(test::advanceUntil(clock, [&] { return sync.isReady(); }));
    test::await(std::move(sync));
    test::await(app->loadCachedLibrary());
    ASSERT_FALSE(app->library().projects().isEmpty());
    captures = std::make_unique<CaptureController>(*app, share);
  }
  void TearDown() override {
    // The widgets go first, then the controller and then the app, because each of them uses the
    // ones after it.
    close();
    // A failed ASSERT leaves SetUp early while TearDown still runs, so the controller may not
    // exist.
    if (captures) captures->dispose();
    captures.reset();
    app.reset();
    kit.TearDown();
  }

  // Replaces what was open with a fresh navigator, services and window at the given size. Nothing
  // of the navigation carries over from the size before.
  void open(QSize size) {
    close();
    navigator = std::make_unique<MobileNavigator>(kThesis);
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
    window = std::make_unique<QWidget>();
    window->resize(size);
    mobile->provideTo(window.get());
    shell = new ShellScreen(*mobile, fingerprint, window.get());
    // No layout holds the shell in the window, so it has to be given the size itself.
    shell->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
  }
  // The window is destroyed first, and the shell with it, then the services it used and then the
  // navigator those refer to. Calling it with nothing open does no harm.
  void close() {
    window.reset();
    shell = nullptr;
    mobile.reset();
    navigator.reset();
  }

  // Lets loads answer and animations end, the service's clock moving on.
  void settle(int ms = 250) {
    // The wait is measured in real milliseconds, since the service answers over a real connection,
    // while the test clock is moved on during it. Animations are finished afterwards, when the
    // loaded content is in place.
    QElapsedTimer real;
    real.start();
    test::advanceUntil(clock, [&] { return real.elapsed() > ms; });
    kit.settle();
    QCoreApplication::processEvents();
  }
  // Polls until the words show and returns false if the limit is reached first. It settles in both
  // cases, so the caller can grab the window at once.
  bool waitFor(const QString& words) {
    const bool shown = test::advanceUntil(
        clock,
        [&] {
          // Each poll also moves the kit on by 50 ms; without this a sheet that opens with an
          // animation would stand still while being waited for.
          kit.advance(Millis(50));
          return showsWords(window.get(), words);
        },
        5000);
    settle(150);
    return shown;
  }
  // Every sheet and panel closed and every tab back at its first screen,
  // the library current.
  void home() {
    for (TSheetLayer* layer : window->findChildren<TSheetLayer*>()) layer->dismiss();
    navigator->showPanel(std::nullopt);
    for (const MobileTab tab : allMobileTabs) {
      if (!tabExistsOn(tab, FormFactor::tablet)) continue;
      navigator->selectTab(tab);
      // The second call finds the tab already chosen, which is what takes it back to its first
      // screen.
      navigator->selectTab(tab);
    }
    // The loop ends on whichever tab comes last, so the library is chosen again.
    navigator->selectTab(MobileTab::library);
    settle(100);
  }

  ScreensKit kit;
  QuorvelApi quorvelApi{client};
  ToastController toasts{clock};
  test::FakeMobilePlatform platform;
  SimulatedBiometricAuthenticator fingerprint{true};
  // Members are destroyed from the last to the first, so the window goes before the services, the
  // navigator and the controller, as in close().
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileNavigator> navigator;
  std::unique_ptr<MobileServices> mobile;
  std::unique_ptr<QWidget> window;
  // Owned by the window; close() sets it to null when the window is gone.
  ShellScreen* shell = nullptr;
};

// Goes through 20 screens in 3 sizes and 2 themes, so 120 pictures. Faults are added without
// stopping, so one run reports them for all the screens; only a wrong form factor ends the test
// early.
TEST_F(TabletScreensTest, EveryDeeperScreenKeepsItsTextWholeAndApartInBothOrientationsAndThemes) {
  // Stored before a window is opened, so the offline page has a conflict to list in each round.
  // Its entry below waits for the opening words of the server's body, "The notation section", so
  // the two must be changed together.
  test::await(store->saveConflict(
      "c1", "annotation",
      {{"server",
        {{"id", "a1"},
         {"body", "The notation section reads the bold italic rule the other way round"},
         {"edited_at", "2026-01-05T08:00:00Z"}}},
       {"queued",
        {{"client_id", "k1"},
         {"edited_at", "2026-01-05T08:30:00Z"},
         {"data", {{"body", "Bold italic for vectors and matrices, as the package sets them"}}}}}}));
  const auto paper = [this](PaperTab section, qint64 id = kIsomath) {
    navigator->showDetail(PaperRoute{id, section, MobileTab::library, std::nullopt});
  };
  // Waits for rows in the model and not only for the list, which can be on screen while still
  // empty. Its limit is twice that of waitFor.
  const auto discoverCards = [this] {
    navigator->selectTab(MobileTab::discover);
    EXPECT_TRUE(test::advanceUntil(
        clock,
        [&] {
          kit.advance(Millis(50));
          DiscoverCardList* list = shownIn<DiscoverCardList>(window.get());
          return list && list->isVisible() && list->cardModel().rowCount() > 0;
        },
        10000))
        << "Discover shows its cards";
  };
  // Clicks the pressable whose semantic label or button label equals the words in full. It looks
  // once and does not wait, so what is to be clicked has to be on screen already.
  const auto clickShown = [this](const QString& words) {
    QWidget* target = shownIn<TPressable>(window.get(), [&](TPressable* pressable) {
      const auto* button = qobject_cast<TButton*>(pressable);
      return pressable->semanticLabel() == words || (button && button->label() == words);
    });
    if (target == nullptr) return false;
    test::clickInWindow(target);
    return true;
  };
  // One screen to grab: its name in the picture's file name, the steps that open it from home(),
  // and words that must show before it is grabbed. With empty words it is only given time to
  // settle.
  const struct Screen {
    const char* name;
    std::function<void()> open;
    QString shows;
  } screens[] = {
      {"paper-summary", [&] { paper(PaperTab::summary); }, QStringLiteral("Mathematical style")},
      {"paper-comments", [&] { paper(PaperTab::comments); }, QStringLiteral("Mathematical style")},
      {"paper-highlights", [&] { paper(PaperTab::highlights); }, QStringLiteral("Mathematical style")},
      {"regenerate",
       [&] {
         // The pane keeps the section it shows when another paper is
         // chosen, so the summary is asked for on the paper itself.
         paper(PaperTab::highlights, kSiunits);
         paper(PaperTab::summary, kSiunits);
         waitFor(QStringLiteral("Regenerate"));
         auto* screen = shownIn<PaperScreen>(window.get());
         // If the button is missing nothing is clicked, and the wait for "Cancel" reports it.
         if (screen && screen->regenerateButton()) test::clickInWindow(screen->regenerateButton());
       },
       QStringLiteral("Cancel")},
      {"reader",
       [&] {
         navigator->push(ReaderRoute{kIsomath, MobileTab::library, 1, std::nullopt});
       },
       QStringLiteral("Markup")},
      {"reader-markup",
       [&] {
         navigator->push(ReaderRoute{kIsomath, MobileTab::library, 1, std::nullopt});
         // The reader has to show the button first, because clickShown does not wait for it.
         waitFor(QStringLiteral("Markup"));
         clickShown(QStringLiteral("Markup"));
       },
       QStringLiteral("Undo")},
      {"notes", [&] { navigator->push(NotesRoute{}); }, QString()},
      {"note", [&] { navigator->push(NoteRoute{QStringLiteral("demo-note-3700")}); }, QString()},
      {"ask-thread", [&] { navigator->push(AskRoute{QStringLiteral("demo-ask-1")}); }, QString()},
      {"discover", [&] { discoverCards(); }, QStringLiteral("Filters")},
      {"discover-filters",
       [&] {
         discoverCards();
         clickShown(QStringLiteral("Filters"));
       },
       QString()},
      {"writing", [&] { navigator->selectTab(MobileTab::writing); }, QString()},
      {"comparisons", [&] { navigator->showMore(WebRoute{WebPlace::compare}); }, QString()},
      {"more", [&] { navigator->showPanel(MobilePanel::more); }, QString()},
      {"account", [&] { navigator->showMore(AccountRoute{}); }, QString()},
      {"credits", [&] { navigator->showMore(CreditsRoute{}); }, QString()},
      {"offline", [&] { navigator->showMore(OfflineRoute{}); }, QStringLiteral("The notation section")},
      {"capture",
       [&] {
         // Sent through the share source the capture controller was made with, so the sheet opens
         // the way it does for something shared into the app, without the navigator.
         emit share.shared(PendingCapture{QStringLiteral("arXiv:2401.01234"), std::nullopt});
       },
       QStringLiteral("arXiv:2401.01234")},
      {"capture-projects",
       [&] {
         emit share.shared(PendingCapture{QStringLiteral("arXiv:2401.01234"), std::nullopt});
         waitFor(QStringLiteral("Folder"));
         clickShown(QStringLiteral("Project"));
       },
       QString()},
      {"capture-folders",
       [&] {
         emit share.shared(PendingCapture{QStringLiteral("arXiv:2401.01234"), std::nullopt});
         waitFor(QStringLiteral("Folder"));
         clickShown(QStringLiteral("Folder"));
       },
       QString()},
  };
  // The narrow size, 770 wide, is there to squeeze the layout while still counting as a tablet,
  // which the ASSERT below confirms.
  const struct {
    const char* name;
    QSize size;
  } forms[] = {{"portrait", {1024, 1366}}, {"landscape", {1366, 1024}}, {"narrow", {770, 1024}}};
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Set before open(), so that the new window is built in this theme from the start.
    applyApplicationTheme(mobileTheme(brightness));
    for (const auto& form : forms) {
      open(form.size);
      ASSERT_EQ(navigator->formFactor(), FormFactor::tablet);
      for (const Screen& screen : screens) {
        const QString name = QStringLiteral("tablet-%1-%2-%3")
                                 .arg(QString::fromLatin1(screen.name), QString::fromLatin1(form.name),
                                      QString::fromLatin1(brightness == Brightness::dark ? "dark" : "light"));
        SCOPED_TRACE(name.toStdString());
        // The screens of one size share a window, so each starts from the same state and does not
        // depend on the one before it.
        home();
        screen.open();
        settle(150);
        if (!screen.shows.isEmpty()) {
          EXPECT_TRUE(waitFor(screen.shows)) << screen.shows.toStdString();
        }
        // Saved before the checks, so there is a picture to look at for each fault reported.
        test::saveScreen(window.get(), name);
        for (const QString& fault : cutTexts(window.get())) ADD_FAILURE() << fault.toStdString();
        for (const QString& fault : cutPaintedTexts(window.get())) ADD_FAILURE() << fault.toStdString();
        for (const QString& fault : overlaps(window.get())) ADD_FAILURE() << fault.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
