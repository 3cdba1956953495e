/*
 * Drives the significance button against a fixture service with prepared replies and reads back
 * what the popover shows. Most tests register a reply, place the button with show(), and click it
 * through open(), which returns once the answer to that very click is on screen. Checks then go
 * through visible widgets, since replaced content can linger beside the new. The service, window,
 * controller and client come from the fixture base, so a loop inside one test has to clear the
 * window and the controller between its rounds.
 */
#include "desktop/pages/paper_detail/paper_significance.h"

#include "design/focus_highlight.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/shell/chrome_popover.h"
#include "widgets/display.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A breakdown that loads again replaces its content, and the new content is
// shown a turn later: a lookup sees only what is on screen, never the content
// still waiting to be shown.
template <class W>
W* shownChild(QWidget* root, const QString& name = {}) {
  // isVisible() is false while any ancestor is hidden, so a label inside a view that waits to be
  // shown is passed over even if it was not hidden itself.
  for (W* each : root->findChildren<W*>(name))
    if (each->isVisible()) return each;
  return nullptr;
}

class PaperSignificanceTest : public test::PaperContentTest {
 protected:
  // The button sits at the top right of a 520 by 560 window. That leaves room for the popover, 360
  // wide and aligned to the button's right edge, and the height bounds how tall a breakdown can
  // grow.
  PaperSignificanceButton* show(std::optional<double> stored) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* button = new PaperSignificanceButton(
        paper(), stored, [this] { ++briefEdits; }, holder);
    column->addWidget(button, 0, Qt::AlignTop | Qt::AlignRight);
    place(holder, 520, 560);
    return button;
  }

  QString shown(PaperSignificanceButton* button, const char* name) const {
    QWidget* panel = button->popover()->panel();
    auto* label = panel ? shownChild<TextLabel>(panel, QString::fromLatin1(name)) : nullptr;
    // A marker instead of an empty string, so a label that is missing or a panel that is not open
    // can be told from a label without text.
    return label ? label->text() : QStringLiteral("<absent>");
  }

  // Each opening asks for the breakdown again; no load running also holds
  // before that load starts, so this waits for the answer to this opening
  // and for the content that shows it.
  void open(PaperSignificanceButton* button) {
    // Counted before the click, because the request may go out during it. The wait below then
    // needs a higher count, which an earlier opening cannot satisfy.
    const auto asked = service.requestsTo(api("/papers/1/significance")).size();
    test::click(button);
    // A failed ASSERT leaves open() but not the test that called it, so the checks after the call
    // still run and may report further failures.
    ASSERT_TRUE(button->popover()->isOpen());
    ASSERT_TRUE(test::waitUntil([&] {
      return service.requestsTo(api("/papers/1/significance")).size() > asked &&
             !detail->significance().loading && client.exchangesUnderWay() == 0 && settled(button);
    })) << "the opening's breakdown arrives and shows";
    // One more turn of the event loop handles what was posted while the wait was ending, such as
    // layout requests.
    QCoreApplication::processEvents();
  }

  // The breakdown shows its loaded content: nothing waiting to be shown and
  // no spinner of the load before it.
  static bool settled(PaperSignificanceButton* button) {
    QWidget* panel = button->popover()->panel();
    auto* breakdown = panel ? panel->findChild<SignificanceBreakdown*>() : nullptr;
    if (!breakdown || shownChild<DSpinner>(panel)) return false;
    // While content is being replaced, the old and the new view can both be direct children of the
    // breakdown. Requiring all of them to be visible rules out the moment when the new one is
    // still hidden. The test for an empty list is needed because all_of is true for one.
    const auto parts = breakdown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return !parts.isEmpty() &&
           std::all_of(parts.begin(), parts.end(), [](QWidget* w) { return w->isVisible(); });
  }

  // Counts the calls of the callback that show() passes in. Each test gets its own fixture object,
  // so it starts at 0.
  int briefEdits = 0;
};

TEST_F(PaperSignificanceTest, TheStoredScoreIsRoundedButItsTierComesFromTheUnroundedNumber) {
  // The failed load leaves nothing but the stored score, so name, figure and band must all come
  // from 75.6: rounded to 76 for the figure, unrounded for the band.
  service.on("GET", api("/papers/1/significance"),
             FixtureReply::json(500, R"({"error": {"code": "internal"}})"));
  auto* button = show(75.6);
  EXPECT_EQ(button->accessibleFallbackName(), QStringLiteral("Significance 76"));
  open(button);
  EXPECT_EQ(shown(button, "significance-figure"), QStringLiteral("76"));
  EXPECT_EQ(shown(button, "significance-band"), QStringLiteral("Strongly relevant"));
}

TEST_F(PaperSignificanceTest, EachOpeningLoadsTheBreakdownAndEditBriefClosesFirst) {
  // The values 130 and -5 lie outside 0 to 100 and must still give one row each. The empty band
  // makes the head fall back to the text of the score's tier.
  service.on("GET", api("/papers/1/significance"), FixtureReply::json(200, R"({
      "score": 81, "band": "", "relevance_known": false, "factors": [
        {"label": "Relevance to the brief", "value": 130, "weight": 0.3, "points": 24, "detail": "Matches two aims."},
        {"label": "Citations", "value": -5, "weight": 0.25, "points": 0, "detail": "Not cited yet."}]})"));
  // Nothing is stored, so the button is unscored until the answer brings 81, which then replaces
  // the dash in the head.
  auto* button = show(std::nullopt);
  EXPECT_EQ(button->accessibleFallbackName(), QStringLiteral("Significance not scored"));
  open(button);
  EXPECT_EQ(shown(button, "significance-figure"), QStringLiteral("81"));
  EXPECT_EQ(shown(button, "significance-band"), QStringLiteral("Core to this project"))
      << "an empty band is no band";
  QWidget* panel = button->popover()->panel();
  EXPECT_EQ(panel->findChildren<SignificanceFactorRow*>().size(), 2);
  ASSERT_TRUE(test::waitUntil([&] {
    for (auto* label : panel->findChildren<TextLabel*>()) {
      // Mapped into the panel's coordinates, since a label's own geometry is relative to its
      // parent. One label reaching past an edge is enough to keep waiting.
      const QRect inPanel(label->mapTo(panel, QPoint(0, 0)), label->size());
      if (!panel->rect().contains(inPanel)) return false;
    }
    return true;
  })) << "the panel grows to the loaded breakdown, measured at its own width";

  test::click(button);
  EXPECT_FALSE(button->popover()->isOpen());
  open(button);
  // Two openings with a close between them: the close must not have sent a request of its own.
  EXPECT_EQ(service.requestsTo(api("/papers/1/significance")).size(), 2U);

  for (auto* edit : button->popover()->panel()->findChildren<QWidget*>()) {
    if (edit->accessibleName() == QStringLiteral("Edit brief")) {
      test::click(edit);
      // The loop has to stop here. The click closes the popover, which may delete the widgets that
      // the rest of the list points to.
      break;
    }
  }
  EXPECT_EQ(briefEdits, 1);
  EXPECT_FALSE(button->popover()->isOpen());
}

TEST_F(PaperSignificanceTest, TheBodySaysWhatTheScoreStillLacks) {
  struct Case {
    std::optional<double> stored;
    int status;
    const char* body;
    const char* figure;
    const char* band;
    const char* note;
    int factors;
  };
  // These texts repeat the literals of SignificanceBreakdown::body() word for word and have to
  // change along with them.
  const char* kNotScored =
      "Not scored yet. The score is worked out shortly after a paper is added or the brief changes.";
  const char* kRelevance = "Relevance counts as 50 until this paper and the brief have both been read.";
  // The three rows cover no value at all, a value without a score, and a score with unknown
  // relevance. In the second, 62 is stored and the answer has no score: the head shows 62 while
  // the body says "Not scored yet" under its one factor.
  const Case cases[] = {
      {std::nullopt, 500, R"({"error": {"code": "internal"}})", "\u2013", "<absent>",
       "The breakdown could not be loaded.", 0},
      {62, 200,
       R"({"factors": [{"label": "Citations", "value": 40, "weight": 0.3, "points": 12, "detail": "d"}]})",
       "62", "Strongly relevant", kNotScored, 1},
      {std::nullopt, 200, R"({"score": 49, "relevance_known": false, "factors": []})", "49", "Peripheral",
       kRelevance, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service.on("GET", api("/papers/1/significance"), FixtureReply::json(c.status, c.body));
    // The window goes before the controller is disposed, because its button and breakdown hold a
    // reference to that controller.
    window.reset();
    if (detail) detail->dispose();
    auto* button = show(c.stored);
    open(button);
    EXPECT_EQ(shown(button, "significance-figure"), QString::fromUtf8(c.figure));
    EXPECT_EQ(shown(button, "significance-band"), QString::fromUtf8(c.band));
    QStringList texts;
    for (auto* label : button->popover()->panel()->findChildren<TextLabel*>()) texts << label->text();
    // `contains` compares whole strings, so the note must be the full text of one label. On
    // failure the message lists all the texts found.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.note))) << texts.join(" | ").toStdString();
    EXPECT_EQ(button->popover()->panel()->findChildren<SignificanceFactorRow*>().size(), c.factors);
    settle();
  }
}

TEST_F(PaperSignificanceTest, ALongBreakdownScrollsInsideTheRoomUnderTheButtonWithItsFootInSight) {
  std::string factors;
  // Fourteen factors, "Factor 0" to "Factor 13", each with a detail long enough to wrap, make the
  // body taller than the 560 high window can hold.
  for (int i = 0; i < 14; ++i) {
    if (i > 0) factors += ",";
    factors += R"({"label": "Factor )" + std::to_string(i) +
               R"(", "value": 40, "weight": 0.1, "points": 4, "detail": "A long reason that wraps onto )"
               R"(a second line in a popover three hundred and sixty pixels wide."})";
  }
  service.on("GET", api("/papers/1/significance"),
             FixtureReply::json(200, R"({"score": 60, "band": "Supporting", "factors": [)" + factors + "]}"));
  auto* button = show(60);
  open(button);
  QWidget* panel = button->popover()->panel();
  // The body is looked up afresh until it holds the whole list and the
  // popover has measured and placed it.
  const auto body = [&] { return shownChild<QScrollArea>(panel, QStringLiteral("significance-scroll")); };
  const auto named = [&](const char* name) -> QWidget* {
    // Hidden widgets are skipped, so a Close button of content already replaced is not taken for
    // the current one.
    for (auto* each : panel->findChildren<QWidget*>())
      if (each->isVisible() && each->accessibleName() == QString::fromLatin1(name)) return each;
    return nullptr;
  };
  // The head and the foot stay whole; only the body gives up height.
  const auto whole = [&](QWidget* control) {
    // A control that was not found counts as not whole, which keeps the wait below going instead
    // of dereferencing null.
    return control && panel->rect().contains(QRect(control->mapTo(panel, QPoint(0, 0)), control->size()));
  };
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  ASSERT_TRUE(test::waitUntil([&] {
    QScrollArea* scroll = body();
    return scroll && scroll->findChildren<SignificanceFactorRow*>().size() == 14 &&
           scroll->verticalScrollBar()->maximum() > 0 && whole(named("Close")) && whole(named("Edit brief"));
  })) << "the body is taller than the room and scrolls between a whole head and foot";
  // Fetched after the wait, when the content has settled. The pointer is kept because a later
  // check compares it with a fresh lookup.
  QScrollArea* scroll = body();
  QScrollBar* bar = scroll->verticalScrollBar();
  QWidget* close = named("Close");
  EXPECT_EQ(scroll->accessibleName(), "Score breakdown");
  // The panel sits inside the frame that draws its shadow: measure it in the
  // window.
  const QRect inWindow(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
  EXPECT_LE(inWindow.bottom(), window->height() - int(ChromePopover::kWindowMargin));
  // By keyboard: Tab from Close lands on the body, whose keys scroll it down
  // to the last factor.
  close->setFocus(Qt::TabFocusReason);
  // Tab reaches the body only because its scroll range has switched the focus policy to
  // StrongFocus; the short breakdown below checks the opposite.
  QTest::keyClick(close, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), scroll);
  // The body already has the focus when the mode is set, so no focus event follows and the ring
  // has to answer to the mode as well.
  setKeyboardNavigation(true);
  auto* ring = scroll->findChild<FocusRing*>();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible()) << "the focused body shows its focus";
  QTest::keyClick(scroll, Qt::Key_Down);
  EXPECT_GT(bar->value(), 0) << "an arrow moves the body";
  // Page Down to the end shows the last factor whole (pressed again while
  // a late layout pass of the wrapped texts still lengthens the body).
  const auto lastInView = [&] {
    // The rows were created in the order of the factors, so the last one found is "Factor 13". Its
    // rectangle is mapped to the viewport, where a row scrolled out of sight falls outside.
    auto* last = scroll->findChildren<SignificanceFactorRow*>().last();
    return scroll->viewport()->rect().contains(
        QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size()));
  };
  ASSERT_TRUE(test::waitUntil([&] {
    // The key is pressed inside the wait, once per try, because the maximum may still grow after
    // the end was reached. At the end no further key is sent.
    if (bar->value() < bar->maximum()) QTest::keyClick(scroll, Qt::Key_PageDown);
    return bar->value() == bar->maximum() && lastInView();
  }));
  // Another part of the paper answering leaves the body where it was.
  QSignalSpy announced(detail.get(), &ChangeNotifier::changed);
  QCoro::Task<> notes = detail->loadNotes();
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  // Proves that a notice really went out; otherwise the unchanged body below would show nothing.
  EXPECT_GT(announced.count(), 0);
  QCoreApplication::processEvents();
  // The same object as before means rebuild() did not replace the content. A rebuilt body would be
  // a new scroll area starting at the top.
  EXPECT_EQ(body(), scroll);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(scroll, Qt::Key_PageUp);
  EXPECT_LT(bar->value(), bar->maximum());
}

TEST_F(PaperSignificanceTest, AShortBreakdownNeitherScrollsNorTakesATabStop) {
  service.on("GET", api("/papers/1/significance"), FixtureReply::json(200, R"({
      "score": 60, "band": "Supporting", "relevance_known": true, "factors": [
        {"label": "Citations", "value": 40, "weight": 0.25, "points": 10, "detail": "Cited twice."}]})"));
  auto* button = show(60);
  open(button);
  QWidget* panel = button->popover()->panel();
  const auto body = [&] { return shownChild<QScrollArea>(panel, QStringLiteral("significance-scroll")); };
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  // The wrapped detail settles its height over a few layout passes.
  ASSERT_TRUE(test::waitUntil([&] {
    QScrollArea* scroll = body();
    // The row count shows that the loaded content is in place; a maximum of 0 alone would also
    // hold for a body that is still empty.
    return scroll && scroll->findChildren<SignificanceFactorRow*>().size() == 1 &&
           scroll->verticalScrollBar()->maximum() == 0;
  })) << "the short body fits without a scroll range";
  QScrollArea* scroll = body();
  // With no range to scroll, Tab passes the body by and goes from Close to the foot.
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
  auto* row = scroll->findChild<SignificanceFactorRow*>();
  const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "the whole body shows without scrolling";
}

TEST_F(PaperSignificanceTest, ScreensLightAndDark) {
  service.on("GET", api("/papers/1/significance"), FixtureReply::json(200, R"({
      "score": 55, "band": "Supporting", "relevance_known": false, "factors": [
        {"label": "Relevance to the brief", "value": 62, "weight": 0.4, "points": 25,
         "detail": "Units and notation are one of the brief's three aims, and this paper covers both of them."},
        {"label": "Citations", "value": 41, "weight": 0.25, "points": 10, "detail": "Cited 38 times."}]})"));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is set before the widgets are built, so colours read at construction, such as the
    // foot's palette, belong to it too.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    window.reset();
    if (detail) detail->dispose();
    auto* button = show(55);
    open(button);
    QCoreApplication::processEvents();
    // The pictures are saved under a name per theme and not compared here; what this test checks
    // is that the popover opens and loads in both.
    test::saveScreen(
        window.get(),
        QStringLiteral("paper_significance_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    settle();
  }
  // The theme belongs to the whole application and outlives the test, so light is put back for
  // whatever runs next.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
