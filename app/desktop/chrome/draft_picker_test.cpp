/*
 * Drives the picker through a real window and a real API client against a local fixture service,
 * so opening, loading, listing and picking run together. A test sets the service's reply first,
 * then calls openLoaded(), which opens the picker and spins the event loop until the load has
 * ended. The callbacks record into the fixture's fields what was picked, how often a draft was
 * started and whether the popover was still open at that moment. Panels are deleted late, so tests
 * that depend on a closed panel being gone flush the deferred deletes themselves.
 */
#include "desktop/chrome/draft_picker.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "design/kit_test_support.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "fake_clock.h"
#include "fixture_service.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Each test gets its own service, window and picker. The picker's callbacks capture the fixture
// and look up picker when they run, which is after SetUp() has assigned it.
class DraftPickerTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    // The window owns the trigger through the parent link, which is why the fixture holds only a
    // plain pointer.
    trigger = new DButton(QStringLiteral("Quote into"), {}, window.get());
    trigger->setGeometry(40, 40, 120, 30);
    DraftPickerOptions options;
    options.title = QStringLiteral("Quote into");
    options.loadDrafts = [this] { return writings.list(QStringLiteral("p1")); };
    options.onPick = [this](const WritingSummary& draft) {
      picked << draft.id();
      openWhenPicked = picker->isOpen();
    };
    options.onStartDraft = [this] {
      ++started;
      openWhenPicked = picker->isOpen();
    };
    options.onOpenChanged = [this](bool open) { openStates << open; };
    picker = std::make_unique<DraftPicker>(trigger, options);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The picker goes first, since its popover is tied to a trigger that dies with the window.
    picker.reset();
    window.reset();
    KitTest::TearDown();
  }

  void answer(FixtureReply reply) { service.on("GET", "/api/v1/projects/p1/writings", std::move(reply)); }
  // Opens the picker and waits for its load to end.
  DraftPickerPanel* openLoaded() {
    picker->open();
    DraftPickerPanel* panel = picker->panel();
    EXPECT_NE(panel, nullptr);
    if (!panel) return nullptr;
    // The reply can arrive only once the event loop runs, so the loading line must still be there
    // straight after open().
    EXPECT_EQ(panel->lines(), QStringList{"Loading drafts…"});
    EXPECT_TRUE(test::waitUntil([&] { return panel->state() != DraftPickerPanel::State::loading; }));
    return panel;
  }

  // The order of these members matters: the client's initialiser uses the service's origin and the
  // clock, and the writings use the client. Destruction runs the other way round.
  test::FakeClock clock;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  WritingApi writings{client};
  std::unique_ptr<QWidget> window;
  DButton* trigger = nullptr;
  std::unique_ptr<DraftPicker> picker;
  QStringList picked;
  int started = 0;
  // Starts as true so that an action that never ran cannot pass for one that ran after the popover
  // closed.
  bool openWhenPicked = true;
  QList<bool> openStates;
};

TEST_F(DraftPickerTest, TheTriggerHearsOfEveryOpeningAndClosing) {
  answer(FixtureReply::json(200, R"([{"id": "w1", "title": "Chapter 2", "format": "typst"}])"));
  DraftPickerPanel* panel = openLoaded();
  ASSERT_NE(panel, nullptr);
  // The opening is reported during open() itself; the closing comes only with the panel's
  // deletion, hence the waits below.
  EXPECT_EQ(openStates, QList<bool>{true});
  picker->toggle();
  // The closed popover's panel goes at the event loop's next turn.
  const auto gone = [&](qsizetype states) {
    return test::waitUntil([&] {
      // Without a running exec(), processEvents() does not deliver deferred deletes, so they are
      // sent by hand at each check.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return openStates.size() == states;
    });
  };
  ASSERT_TRUE(gone(2));
  EXPECT_EQ(openStates, (QList<bool>{true, false})) << "closed by its trigger";
  panel = openLoaded();
  ASSERT_NE(panel, nullptr);
  // Searched anew in the second panel, because the rows of the first were deleted along with it.
  const auto rows = panel->findChildren<ChromeMenuRow*>();
  ASSERT_EQ(rows.size(), 1);
  test::keyboardFocus(rows[0]);
  test::key(rows[0], Qt::Key_Return);
  ASSERT_TRUE(gone(4));
  EXPECT_EQ(openStates, (QList<bool>{true, false, true, false})) << "closed by a pick";
}

TEST_F(DraftPickerTest, ListsTheWritingsWithTheirFormatsAndPickingClosesFirst) {
  // The four drafts cover a known format with a title, an empty title, an unknown format and a
  // missing one.
  answer(FixtureReply::json(200, R"([{"id": "w1", "title": "Chapter 2", "format": "typst"},
                                     {"id": "w2", "title": "", "format": "plain"},
                                     {"id": "w3", "title": "Abstract", "format": "markdown"},
                                     {"id": "w4", "title": "Notes"}])"));
  DraftPickerPanel* panel = openLoaded();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->lines(), (QStringList{"Chapter 2 · TYPST", "Untitled writing · PLAIN", "Abstract · LATEX",
                                         "Notes · LATEX"}))
      << "in the service's order; an unknown or missing format reads as LaTeX";

  const auto rows = panel->findChildren<ChromeMenuRow*>();
  ASSERT_EQ(rows.size(), 4);
  // The untitled second row is picked, so the id has to come from the draft itself and not from
  // the text shown.
  test::keyboardFocus(rows[1]);
  test::key(rows[1], Qt::Key_Return);
  EXPECT_EQ(picked, QStringList{"w2"});
  EXPECT_FALSE(openWhenPicked) << "the popover closes before the caller acts";
  EXPECT_FALSE(picker->isOpen());
}

// Each state of the open panel in both themes: long titles end inside the
// panel, and every row lies within it.
TEST_F(DraftPickerTest, EachStateDrawsInsideThePanelInBothThemes) {
  struct Case {
    const char* name;
    FixtureReply reply;
  };
  const Case cases[] = {
      {"listed", FixtureReply::json(200, R"([{"id": "w1", "title": "Chapter 2", "format": "typst"},
          {"id": "w2", "title": "A chapter on sparse attention, long-context memory and the benchmarks", "format": "latex"},
          {"id": "w3", "title": "Abstract", "format": "markdown"}])")},
      {"empty", FixtureReply::json(200, "[]")},
      {"failed", FixtureReply::json(500, R"({"detail": "down"})")},
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is set before the picker opens, so the panel is built under it from the start.
    useTheme(brightness);
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.name) + (brightness == Brightness::dark ? " dark" : " light"));
      answer(each.reply);
      DraftPickerPanel* panel = openLoaded();
      ASSERT_NE(panel, nullptr);
      // Lets pending layout work finish, since the loop below measures final positions.
      QCoreApplication::processEvents();
      test::saveScreen(window.get(), QStringLiteral("draft-picker-%1-%2")
                                         .arg(QString::fromLatin1(each.name),
                                              brightness == Brightness::dark ? "dark" : "light"));
      const QRect inside = panel->rect();
      for (QWidget* child : panel->findChildren<QWidget*>()) {
        // Hidden children have no meaningful place in the layout. The test is made relative to the
        // panel, whatever the state of the window around it.
        if (!child->isVisibleTo(panel)) continue;
        // A child's own position is relative to its direct parent, so nested labels and rows are
        // mapped to the panel before the comparison.
        const QRect at(child->mapTo(panel, QPoint(0, 0)), child->size());
        EXPECT_TRUE(inside.contains(at)) << child->metaObject()->className();
      }
      picker->close();
      // Waits until the picker's tracked pointer turns null, so that the next case starts with the
      // former panel gone.
      test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return picker->panel() == nullptr;
      });
    }
  }
}

TEST_F(DraftPickerTest, EveryOpeningLoadsAgainSoAFailureDoesNotStick) {
  // The replies are used in turn: the first opening meets the 500, the second an empty list. A
  // picker that kept its first result would still show the failure.
  service.onSequence("GET", "/api/v1/projects/p1/writings",
                     {FixtureReply::json(500, R"({"error":{"code":"boom","message":"Down"}})"),
                      FixtureReply::json(200, R"([])")});
  DraftPickerPanel* panel = openLoaded();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->state(), DraftPickerPanel::State::failed);
  EXPECT_EQ(panel->lines(), QStringList{"Could not load the drafts."});
  picker->close();
  QCoreApplication::processEvents();

  panel = openLoaded();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->state(), DraftPickerPanel::State::empty);
  EXPECT_EQ(panel->lines(), QStringList{"No drafts yet. Start one in writing mode."});
  // Two requests prove that the second state came from a new load.
  EXPECT_EQ(service.requestsTo("/api/v1/projects/p1/writings").size(), 2u);

  auto* start = panel->findChild<DLink*>("draftPickerStart");
  ASSERT_NE(start, nullptr);
  // By now the empty state is on screen, so the click also covers the path that starts a draft.
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(openWhenPicked) << "the link closes the popover before it starts a draft";
}

}  // namespace
}  // namespace quorvel
