// The tablet reader over a fixture service: markup opened and closed with
// its last tool, the drawing toast, the project's rights, the route's anchor,
// the header's title rules, and the annotation panel with its composer.

#include "ui/reader/reader_screen.h"

#include <QCoroTimer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include "data/api_exception.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/reader/compose_draft.h"
#include "features/reader/reader_test_fixture.h"
#include "features/reader/reader_texts.h"
#include "models/paper.h"
#include "models/project.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/reader/annotation_panel.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::ReaderControllerTest;

// Drives a ReaderScreen whose host is a set of lambdas: a test acts through clicks, the screen's
// own methods or the reader's parts, then checks the widgets, the reader's state, the queued
// writes and what the host was told. Marks that the first load should bring are put in before
// makeScreen, which waits until the paper is there and loading has ended. The panel and the
// toolbar follow the reader on a later turn of the event loop, so tests call processEvents between
// an action and a look at the widgets, and fetch widget pointers afresh afterwards. The panel
// tests reuse the fixture with three seeded marks, while the header test builds its widget without
// a screen.
class TabletReaderTest : public ReaderControllerTest {
 protected:
  // The role decides the project's rights and the route may carry an anchor. The reader is built
  // for paper 7 whatever the route says, so a route passed in should name 7 as well. Going offline
  // comes before the screen exists, so the first load already runs that way, as the body's offline
  // wording expects.
  void makeScreen(const char* role = "editor", mobile::ReaderRoute route = {7}) {
    session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", role}}));
    offline();
    ReaderScreenHost host;
    host.makeReader = [this] { return std::make_unique<ReaderController>(quorvelApi, *app, 7, *session); };
    // The host holds the session by QPointer: it does not own it, and the pointer turns null when
    // the fixture destroys the session.
    host.session = session.get();
    // Errors and plain messages share one list, so their order is kept and the prefix tells them
    // apart: "refused" with error set is stored as "error: refused".
    host.showMessage = [this](const QString& text, bool error) {
      messages << (error ? "error: " : "") + text;
    };
    host.toast = [this](const QString& text) { toasts << text; };
    host.back = [this] { ++backs; };
    host.clock = &clock;
    screen = std::make_unique<ReaderScreen>(host, route);
    screen->resize(1024, 1366);
    screen->show();
    // Both conditions are needed. The load starts on a later turn of the event loop, so "not
    // loading" alone would already hold before it began. A failed assertion here leaves
    // makeScreen, not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] { return screen->reader()->paper() && !screen->reader()->loading(); }));
    QCoreApplication::processEvents();
  }
  ReaderController& reader() { return *screen->reader(); }
  // The screen goes first because its reader was made from the API, app and session that the base
  // fixture looks after.
  void TearDown() override {
    screen.reset();
    ReaderControllerTest::TearDown();
  }
  // A null widget records a failure and nothing is pressed, so callers may pass the result of a
  // search that found nothing. The events processed afterwards can rebuild the widget's
  // surroundings, so look it up again before using it once more.
  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
  }

  // TearDown resets it explicitly. Members are destroyed in reverse order, so left to the
  // destructor the screen would outlive the lists its host lambdas write to.
  std::unique_ptr<ReaderScreen> screen;
  QStringList messages;
  QStringList toasts;
  int backs = 0;
};

TEST_F(TabletReaderTest, MarkupKeepsTheLastToolAndChoosingTheActiveOneLeavesItOn) {
  makeScreen();
  screen->openMarkup();
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->markupOpen());
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::highlight) << "the first opening picks the highlighter";
  ASSERT_TRUE(screen->toolbar());
  for (const char* label : {"Highlighter", "Underline", "Strike out", "Pen", "Eraser", "Undo", "Redo"})
    EXPECT_TRUE(screen->toolbar()->button(label)) << label;

  click(screen->toolbar()->button("Pen"));
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::pen);
  QCoreApplication::processEvents();
  // The button is looked up again because the toolbar may have been rebuilt since the first tap.
  // Setting the active tool on the reader a second time would turn it off, so this fails if the
  // tap skips the check chooseTool makes.
  click(screen->toolbar()->button("Pen"));
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::pen) << "tapping the active tool leaves it on";
  EXPECT_TRUE(screen->toolbar()->button("Red pen")) << "the pen shows its inks";
  EXPECT_TRUE(screen->toolbar()->button("Broad"));
  EXPECT_FALSE(screen->toolbar()->button("Key claim")) << "and not the palette";

  // Closing puts the reader back to the select tool but leaves the screen's own memory of the pen
  // alone; the reopening below depends on that. The toolbar accessor is null at once, with no turn
  // of the event loop between.
  screen->closeMarkup();
  EXPECT_FALSE(screen->markupOpen());
  EXPECT_FALSE(screen->toolbar());
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select);
  screen->openMarkup();
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::pen) << "reopening picks the tool last used";

  QCoreApplication::processEvents();
  click(screen->toolbar()->button("Eraser"));
  QCoreApplication::processEvents();
  // The eraser brings the palette back in place of the pen's inks. The selected state is optional,
  // so comparing with a set `true` also fails when a button announces no state at all.
  TPressable* current = screen->toolbar()->button("Key claim");
  ASSERT_TRUE(current);
  EXPECT_EQ(current->selected(), std::optional<bool>(true)) << "the eraser keeps the colour announced";
  EXPECT_FALSE(screen->toolbar()->button("Undo")->tapEnabled()) << "nothing to undo yet";
}

TEST_F(TabletReaderTest, ClosingMarkupAfterTwoStrokesSaysSavedOnceAndAFailedSaveSaysWhy) {
  makeScreen();
  screen->openMarkup();
  screen->closeMarkup();
  QCoreApplication::processEvents();
  EXPECT_TRUE(toasts.isEmpty()) << "no drawing, no toast";

  screen->openMarkup();
  chooseTool(reader(), ReaderTool::pen);
  // Both strokes are handed to the ink session before markup closes, so closing has two tasks to
  // wait for and one toast to show for them.
  screen->ink().add(reader().addInk(1, {QPointF(0.1, 0.1), QPointF(0.2, 0.2)}));
  screen->ink().add(reader().addInk(1, {QPointF(0.3, 0.1), QPointF(0.4, 0.2)}));
  screen->closeMarkup();
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
  // The wait above ends at the first toast. Settling gives a second one time to arrive, so the
  // comparison below really proves there was just one.
  settle();
  EXPECT_EQ(toasts, QStringList({drawingSavedToast()}));
  EXPECT_EQ(outbox().size(), 2) << "both strokes are queued";
  EXPECT_EQ(screen->lastMarkupTool(), ReaderTool::pen);

  screen->openMarkup();
  screen->ink().add([]() -> QCoro::Task<> {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    throw std::runtime_error("disk full");
  }());
  screen->closeMarkup();
  ASSERT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(
      messages,
      QStringList({"error: " + apiErrorMessage(std::make_exception_ptr(std::runtime_error("disk full")))}));
  // The one toast is left over from the first half of the test; the failed stroke must not add
  // another.
  EXPECT_EQ(toasts.size(), 1) << "a failed drawing is never called saved";
}

// Markup is not closed here: the screen is destroyed while a stroke is still suspended. The error
// must therefore reach the host without touching the screen, and the fixture that the host lambdas
// point to has to outlive both.
TEST_F(TabletReaderTest, AFailedStrokeIsReportedAfterTheScreenHasGone) {
  makeScreen();
  screen->openMarkup();
  screen->ink().add([]() -> QCoro::Task<> {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await timer;
    throw std::runtime_error("refused");
  }());
  screen.reset();
  ASSERT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_TRUE(messages[0].startsWith("error: ")) << messages.join("|").toStdString();
}

// A viewer tries three ways in: opening markup, the panel's note button and a card's Reply. Each
// must give the reason and leave the tool, the draft and the pending note as they were.
TEST_F(TabletReaderTest, AReadOnlyProjectOpensNoMarkupNorNoteAndSaysWhy) {
  putMark("theirs", {{"author_id", "u2"}, {"author_name", "Ada Lovelace"}, {"body", "Nice"}});
  makeScreen("viewer");
  screen->openMarkup();
  EXPECT_FALSE(screen->markupOpen());
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select);
  click(screen->panel()->noteButton());
  EXPECT_FALSE(screen->draft().draft());
  EXPECT_FALSE(reader().selectionPart().pendingNote());

  screen->select(reader().marks()[0]);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  AnnotationCard* card = screen->panel()->cardFor("theirs");
  ASSERT_TRUE(card && card->actions());
  // Reply is still offered to a viewer, and pressing it is what gives the reason. If no chip
  // matches, the pointer stays null and click records the failure.
  TPressable* replyChip = nullptr;
  for (auto* chip : card->actions()->findChildren<TPressable*>())
    if (chip->semanticLabel() == u"Reply") replyChip = chip;
  click(replyChip);
  EXPECT_FALSE(screen->draft().draft()) << "no reply composer without the right";
  // One entry for each refused attempt, in order. A missing entry means an attempt failed
  // silently, an extra one that it was reported twice.
  EXPECT_EQ(messages, QStringList({readOnlyReason(), readOnlyReason(), readOnlyReason()}));
  settle();
  EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(TabletReaderTest, TheRouteAnchorIsFocusedOnceAfterTheMarksLoad) {
  putMark("m1", {{"author_id", "u1"}});
  putMark("m2", {{"author_id", "u1"}, {"page", 3}, {"client_id", "c2"}});
  mobile::ReaderRoute route{7};
  // The anchor is the mark's client id, not its own id: "c2" has to resolve to the mark "m2",
  // which can only happen once the marks have loaded.
  route.anchor = "c2";
  makeScreen("editor", route);
  ASSERT_TRUE(
      test::waitUntil([&] { return reader().selectionPart().focusId() == std::optional<QString>("m2"); }));
  // The focus is moved away by hand and the reader is then changed through its colour. A screen
  // that applied the anchor on every change of the reader would jump back to "m2".
  reader().selectionPart().focusMark(QString("m1"));
  QCoreApplication::processEvents();
  reader().selectionPart().focusMark(QString("m1"));
  screen->reader()->toolsPart().setColour("3");
  QCoreApplication::processEvents();
  EXPECT_EQ(reader().selectionPart().focusId(), std::optional<QString>("m1")) << "the anchor is taken once";
}

TEST_F(TabletReaderTest, WithoutADocumentTheBodySaysSoAndMarkupIsOff) {
  makeScreen();
  ASSERT_TRUE(screen->failureCard());
  const auto* empty = qobject_cast<TEmpty*>(screen->failureCard());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->titleLabel()->text(), ReaderScreen::kLoadFailed);
  EXPECT_EQ(empty->messageLabel()->text(), ReaderScreen::kSummaryOffline);
  EXPECT_FALSE(screen->header()->markupToggle()->tapEnabled());
  EXPECT_FALSE(screen->header()->pageLabel()->isVisible()) << "no page numbers before the surface is ready";
  TButton* summary = nullptr;
  for (auto* button : screen->failureCard()->findChildren<TButton*>())
    if (button->label() == u"Read the summary") summary = button;
  // Reading the summary leaves the reader through the host's back action, the same one the counter
  // below records.
  click(summary);
  EXPECT_EQ(backs, 1);
}

TEST(TabletReaderHeaderTest, DropsTheAuthorLineBelow260AndTheTitleBelow80) {
  const Paper paper =
      Paper::fromJson(Json{{"id", 7},
                           {"title", "Graphs"},
                           {"authors", {{{"full_name", "Ada Lovelace"}}, {{"full_name", "C. Babbage"}}}},
                           {"year", 1843}});
  TabletReaderHeader header([] {});
  // A page count of 0 stands for a surface that is not ready, and the empty callback for a paper
  // without a document: the first hides the page label, the second disables the toggle.
  header.showPaper(paper, 2, 0, false, {});
  EXPECT_EQ(header.title()->text(), "Graphs");
  EXPECT_EQ(header.subtitle()->text(), "Lovelace et al. · 1843");
  EXPECT_EQ(TabletReaderHeader::subtitleOf(Paper::fromJson(Json{{"id", 8}, {"year", 2020}})), "2020");
  // The header has not been shown yet, so isVisible would be false for every child. isVisibleTo
  // asks whether the label would show if the header did.
  EXPECT_FALSE(header.pageLabel()->isVisibleTo(&header)) << "no page numbers before the surface is ready";
  EXPECT_FALSE(header.markupToggle()->tapEnabled()) << "no document, no markup";
  header.show();
  QSet<QString> seen;
  // Expectations come from the measured width of the title's area, not the header's, since the
  // buttons beside it take their share. An area of 259 shows the title alone; at 79 both are gone.
  for (const int width : {900, 600, 500, 450, 420, 380, 300, 260, 200}) {
    header.resize(width, TabletReaderHeader::kHeight);
    QCoreApplication::processEvents();
    const int area = header.title()->parentWidget()->width();
    EXPECT_EQ(header.title()->isVisible(), area >= 80) << width << " area " << area;
    EXPECT_EQ(header.subtitle()->isVisible(), area >= 260) << width << " area " << area;
    seen << QString("%1%2").arg(header.title()->isVisible()).arg(header.subtitle()->isVisible());
  }
  // Without this the loop could pass while no width ever crossed a limit. "11" is both lines, "10"
  // the title alone, "00" neither; "01", an author line without a title, must not turn up.
  EXPECT_EQ(seen, QSet<QString>({"11", "10", "00"})) << "every state was reached";
  header.showPaper(paper, 2, 12, true, [] {});
  EXPECT_EQ(header.pageLabel()->text(), "P. 2 / 12");
  EXPECT_EQ(header.markupToggle()->selected(), std::optional<bool>(true));
}

// Seeds three marks that differ in what they lack: an own shared quote without a note, another
// member's mark with no author name and a blank body, and an own drawing with an unreadable
// colour. Tests rely on the first being marks()[0].
class TabletPanelTest : public TabletReaderTest {
 protected:
  void SetUp() override {
    TabletReaderTest::SetUp();
    putMark("mine", {{"author_id", "u1"},
                     {"author_name", "Grace Hopper"},
                     {"quote",
                      "Graphs are useful and so are trees and forests, lattices and rings, in more ways than "
                      "one would think"},
                     {"visibility", "project"},
                     {"created_at", "2026-01-01T10:00:00Z"}});
    putMark("theirs", {{"author_id", "u2"},
                       {"page", 2},
                       {"body", "  "},
                       {"replies", {{{"body", "first"}}, {{"body", "last"}}}}});
    putMark("ink", {{"author_id", "u1"},
                    {"kind", "ink"},
                    {"page", 2},
                    {"ink", {{"strokes", {{{"colour", "not a colour"}}}}}}});
  }
  // Asked for anew each time, because the composer comes and goes with the draft: it is null when
  // nothing is being composed.
  InlineCompose* composer() { return screen->panel()->composer(); }
};

TEST_F(TabletPanelTest, CardsComeGroupedByPageWithWhatEachMarkCarries) {
  makeScreen();
  AnnotationPanel* panel = screen->panel();
  EXPECT_EQ(panel->countText(), "3");
  const QList<AnnotationCard*> cards = panel->cards();
  ASSERT_EQ(cards.size(), 3);
  AnnotationCard* theirs = panel->cardFor("theirs");
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(theirs->shownTexts().contains("last"));
  EXPECT_FALSE(theirs->shownTexts().contains("first")) << "only the last reply shows";
  EXPECT_EQ(theirs->view().actionLabel(), "Reply");
  EXPECT_FALSE(theirs->view().note()) << "a body of white space is no note";
  // The mark was put without an author name or a visibility, so the card falls back to "Someone"
  // for the initials and to PRIVATE in the line below.
  EXPECT_EQ(theirs->view().initials, std::optional<QString>(initialsOf("Someone")));
  EXPECT_EQ(theirs->view().meta(), "P. 2 · PRIVATE");
  {
    // A long quote wraps to its two lines: the card is as tall as its width needs.
    QCoreApplication::processEvents();
    const AnnotationCard* long_ = panel->cardFor("mine");
    EXPECT_GE(long_->height(), long_->heightForWidth(long_->width()));
    // At 2000 wide the quote needs fewer lines, so a greater height at the real width shows that
    // it wraps there.
    EXPECT_GT(long_->heightForWidth(long_->width()), long_->heightForWidth(2000)) << "the quote wraps";
  }

  AnnotationCard* ink = panel->cardFor("ink");
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->view().colourName, "Pen");
  EXPECT_EQ(ink->view().spokenLabel(), "Pen drawing on page 2");
  EXPECT_EQ(ink->view().dot, QColor::fromRgba(reader().palettePart().colour("1").dot))
      << "an unreadable ink colour falls back to the palette";
  EXPECT_EQ(ink->view().initials, std::optional<QString>(initialsOf("Grace Hopper")))
      << "the user's name comes from another own mark";
  EXPECT_EQ(panel->cardFor("mine")->view().actionLabel(), "Add note");

  // Mine: two own marks; drawings: one; the list follows the filter.
  reader().filtersPart().setFilter(MarkFilter::drawings);
  QCoreApplication::processEvents();
  ASSERT_EQ(panel->cards().size(), 1);
  EXPECT_EQ(panel->cards()[0]->view().mark.id(), "ink");
  reader().filtersPart().setFilter(MarkFilter::shared);
  QCoreApplication::processEvents();
  // No seeded mark passes as a note: two have no body and the third has only white space. Its
  // replies do not make it one either.
  reader().filtersPart().setFilter(MarkFilter::notes);
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->cards().isEmpty());
  EXPECT_EQ(panel->emptyText(), AnnotationPanel::kNothingMatches);
}

// The palette's tints are made for the page: light. On a dark card a quote
// sits on a dark shade of its colour in the theme's ink; on a light card on
// the tint itself. Either way it reads (contrast 4.5 or more).
TEST_F(TabletPanelTest, AQuoteReadsOnItsCardInBothThemes) {
  // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
  // weights add up to 1, so black gives 0 and white 1.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    const QuorvelTokens& tokens =
        brightness == Brightness::dark ? QuorvelTokens::dark() : QuorvelTokens::light();
    // The theme belongs to the application, so it is set before the screen is built; each round
    // makes a new screen under its own theme.
    applyApplicationTheme(buildQuorvelTheme(tokens, true));
    makeScreen();
    AnnotationCard* card = screen->panel()->cardFor("mine");
    ASSERT_TRUE(card);
    TextLabel* quote = nullptr;
    for (TextLabel* label : card->findChildren<TextLabel*>())
      if (label->text().startsWith("Graphs are useful")) quote = label;
    ASSERT_TRUE(quote);
    test::saveScreen(
        screen.get(),
        QStringLiteral("tablet-annotation-panel-%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    const QImage shot = quote->grab().toImage();
    const QColor behind = shot.pixelColor(1, 1);
    // The text colour comes from the card's view instead of the picture, where smoothing blends
    // the edges of letters with what is behind them.
    const QColor ink = card->view().quoteInk;
    // The lighter colour goes on top whichever it is, so dark on light and light on dark share one
    // formula. Luminances of 0.5 and 0.06 give 0.55 / 0.11 = 5, which passes; white on black gives
    // 1.05 / 0.05 = 21.
    const double lighter = std::max(luminance(behind), luminance(ink));
    const double darker = std::min(luminance(behind), luminance(ink));
    EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5);
    if (brightness == Brightness::dark) {
      EXPECT_LT(luminance(behind), 0.1) << "no light block in the dark panel";
    }
    screen.reset();
  }
  // The theme outlives the screen and is shared by the whole test process, so the dark one of the
  // last round is not left in place for later tests.
  applyApplicationTheme(nullptr);
}

TEST_F(TabletPanelTest, APageNoteIsComposedSavedAndToldAndItsComposerSurvivesRebuilds) {
  makeScreen();
  click(screen->panel()->noteButton());
  ASSERT_TRUE(composer());
  // The first 18 characters are exactly "PAGE NOTE · PAGE 1"; whatever the header adds after them
  // is not checked here.
  EXPECT_EQ(composer()->header().left(18), "PAGE NOTE · PAGE 1");
  EXPECT_FALSE(composer()->saveButton()->buttonEnabled()) << "nothing written yet";
  composer()->editor()->setPlainText("   ");
  EXPECT_FALSE(composer()->saveButton()->buttonEnabled());
  composer()->editor()->setPlainText("A page worth reading");
  EXPECT_TRUE(composer()->saveButton()->buttonEnabled());
  // Keeping the pointer lets the test tell a composer carried over a rebuild from a new one filled
  // with the same text.
  InlineCompose* before = composer();
  // A change of the reader rebuilds the panel; the composer and its text stay.
  reader().toolsPart().setColour("2");
  QCoreApplication::processEvents();
  EXPECT_EQ(composer(), before);
  EXPECT_EQ(composer()->editor()->toPlainText(), "A page worth reading");

  click(composer()->visibilityChip());
  EXPECT_EQ(composer()->draft().visibility, "project");
  click(composer()->saveButton());
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList({noteSavedToast()}));
  EXPECT_FALSE(screen->draft().draft()) << "saving ends composing";
  // The draft ends with the save, but the panel takes its composer away on a later turn, so events
  // run before it is looked for.
  QCoreApplication::processEvents();
  EXPECT_FALSE(composer());
  settle();
  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["data"]["body"], "A page worth reading") << writes[0].payload.dump();
  EXPECT_EQ(writes[0].payload["data"]["visibility"], "project");
}

// Both passages lie on page 1, so comparing pages could not tell them apart; the draft has to be
// matched against the pending note itself.
TEST_F(TabletPanelTest, ANewSelectionOnTheSamePageIsNeverSavedUnderTheOldDraft) {
  makeScreen();
  reader().selectionPart().setSelection("Graphs are useful", {test::rect(1, 0.1)}, 1);
  screen->newNote();
  QCoreApplication::processEvents();
  ASSERT_TRUE(composer());
  EXPECT_EQ(composer()->draft().kind, ComposeKind::selection);
  composer()->editor()->setPlainText("About the first passage");
  // The user selects another passage of the same page and asks for a note:
  // the pending note moves, and the old draft no longer stands for it.
  reader().selectionPart().setSelection("Trees are not", {test::rect(1, 0.6)}, 1);
  // The note is started on the reader directly, not through the screen's newNote, so the pending
  // note moves on while the draft slot still holds the first passage.
  reader().selectionPart().startNote();
  click(composer()->saveButton());
  ASSERT_TRUE(composer());
  ASSERT_TRUE(composer()->saveButton()->buttonEnabled()) << composer()->editor()->toPlainText().toStdString();
  // The refusal arrives after the click has returned. The composer is asked for on each try and
  // checked for null before its error is read.
  ASSERT_TRUE(test::waitUntil([&] { return composer() && composer()->error(); }));
  EXPECT_EQ(*composer()->error(), ComposeException::kSelectAgain);
  EXPECT_EQ(composer()->editor()->toPlainText(), "About the first passage") << "the text is kept";
  settle();
  EXPECT_TRUE(outbox().isEmpty());
  EXPECT_TRUE(toasts.isEmpty());

  // Cancelling has to clear both sides, the screen's draft and the reader's pending note, or the
  // two would disagree about what is being composed.
  click(composer()->cancelButton());
  EXPECT_FALSE(screen->draft().draft());
  EXPECT_FALSE(reader().selectionPart().pendingNote()) << "cancel drops the pending note";
}

TEST_F(TabletPanelTest, ACardsActionsEditOwnMarksAndTurnTheirVisibility) {
  makeScreen();
  screen->select(reader().marks()[0]);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  AnnotationCard* mine = screen->panel()->cardFor("mine");
  ASSERT_TRUE(mine && mine->cardSelected() && mine->actions());
  EXPECT_FALSE(screen->panel()->cardFor("theirs")->actions()) << "only the focused card has actions";
  TPressable* visibility = nullptr;
  TPressable* primary = nullptr;
  for (auto* chip : mine->actions()->findChildren<TPressable*>()) {
    // The chip's label names the present state and then what a press does. The mark was seeded as
    // shared with the project, so it offers to make it private.
    if (chip->semanticLabel() == u"Shared with the project. Make private") visibility = chip;
    if (chip->semanticLabel() == u"Add note") primary = chip;
  }
  click(visibility);
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return !outbox().isEmpty(); }));
  EXPECT_EQ(outbox()[0].payload["data"]["visibility"], "private") << outbox()[0].payload.dump();

  QCoreApplication::processEvents();
  // Turning the visibility changed the mark, and the panel may have built new cards since. Card
  // and chip are therefore searched for again, with the old pointer cleared first so that a failed
  // search cannot press a stale chip.
  mine = screen->panel()->cardFor("mine");
  ASSERT_TRUE(mine && mine->actions());
  primary = nullptr;
  for (auto* chip : mine->actions()->findChildren<TPressable*>())
    if (chip->semanticLabel() == u"Add note") primary = chip;
  click(primary);
  ASSERT_TRUE(composer());
  EXPECT_EQ(composer()->draft().kind, ComposeKind::edit);
  EXPECT_EQ(composer()->draft().markId, std::optional<QString>("mine"));
  // Another card's reply replaces the composer.
  screen->draft().set(ComposeDraft::forMark(reader(), *markById(reader(), QString("theirs"))));
  QCoreApplication::processEvents();
  ASSERT_TRUE(composer());
  EXPECT_EQ(composer()->draft().kind, ComposeKind::reply);
  EXPECT_FALSE(composer()->visibilityChip()) << "a reply has no visibility of its own";
}

// The composer opened by a card's "Add note" shows the quote it is about in
// a tinted box across the composer, as tall as its wrapped words (the box
// once took a bare target's width: two letters a line, cut after two lines,
// with no tint drawn).
TEST_F(TabletPanelTest, AComposersQuoteRunsAcrossTheComposerOnItsTint) {
  makeScreen();
  screen->select(reader().marks()[0]);
  QCoreApplication::processEvents();
  AnnotationCard* mine = screen->panel()->cardFor("mine");
  ASSERT_TRUE(mine && mine->actions());
  TPressable* addNote = nullptr;
  for (auto* chip : mine->actions()->findChildren<TPressable*>())
    if (chip->semanticLabel() == u"Add note") addNote = chip;
  ASSERT_TRUE(addNote);
  test::clickInWindow(addNote);
  ASSERT_TRUE(composer());
  // Existing is not enough for the measurements below: the composer must also be visible and have
  // been given a width.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return composer() && composer()->isVisible() && composer()->width() > 0;
  }));
  QCoreApplication::processEvents();
  auto* box = composer()->findChild<QWidget*>("compose-quote");
  ASSERT_TRUE(box);
  TextLabel* quote = nullptr;
  for (TextLabel* label : box->findChildren<TextLabel*>())
    if (label->text().startsWith(u"“Graphs")) quote = label;
  ASSERT_TRUE(quote);
  // Across the composer's content (14 in from each side).
  EXPECT_GE(box->width(), composer()->width() - 2 * 14 - 1) << box->width() << " in " << composer()->width();
  // The words get the box less insets of 11 and 8, with 1 to spare for rounding: a box of 300
  // needs a quote at least 280 wide.
  EXPECT_GE(quote->width(), box->width() - 11 - 8 - 1);
  EXPECT_GE(quote->height(), quote->heightForWidth(quote->width()));
  test::saveScreen(screen.get(), QStringLiteral("tablet-annotation-composer-quote"));
  // The tint fills the box behind the text, with its colour's bar on the left.
  const QImage shot = box->grab().toImage();
  const HighlightLabel& colour = reader().palettePart().colour(composer()->draft().colourKey);
  // Samples are taken at half height, close to the right edge for the tint and at the left edge
  // for the bar. A small tolerance allows for slight differences in the drawn colours.
  EXPECT_TRUE(
      test::near(shot.pixelColor(shot.width() - 3, shot.height() / 2), QColor::fromRgba(colour.tint), 3))
      << shot.pixelColor(shot.width() - 3, shot.height() / 2).name().toStdString();
  EXPECT_TRUE(test::near(shot.pixelColor(1, shot.height() / 2), QColor::fromRgba(colour.dot), 3));
}

TEST_F(TabletReaderTest, FocusingAMarkBelowTheListBringsItsCardUpButNeverScrollsBack) {
  for (int page = 1; page <= 14; ++page) {
    putMark(QString("m%1").arg(page),
            {{"author_id", "u1"}, {"page", page}, {"body", "A note long enough to wrap"}});
  }
  makeScreen();
  // The shorter window makes fourteen cards overflow the list; without a scroll range there would
  // be nothing to test.
  screen->resize(1024, 700);
  QCoreApplication::processEvents();
  QScrollBar* bar = screen->panel()->list()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the list is longer than the panel";
  // Gives the card's lower edge in the viewport's coordinates: a value equal to the viewport's
  // height means flush with the bottom. The card is looked up on each call, since a change of
  // focus may rebuild the list.
  const auto bottomOf = [&](const QString& id) {
    AnnotationCard* card = screen->panel()->cardFor(id);
    return card->mapTo(screen->panel()->list()->viewport(), QPoint(0, card->height())).y();
  };
  const int viewHeight = screen->panel()->list()->viewport()->height();

  reader().selectionPart().focusMark(QString("m12"));
  // The scroll is complete only when the card's end meets the bottom of the view, so a bar that
  // has merely begun to move does not count. One pixel is allowed for rounding.
  ASSERT_TRUE(test::waitUntil([&] {
    return bar->value() > 0 && std::abs(bottomOf("m12") - viewHeight) <= 1;
  })) << bottomOf("m12")
      << " in " << viewHeight;
  const int scrolled = bar->value();

  reader().selectionPart().focusMark(QString("m1"));
  // That nothing moves cannot be waited for with a condition, so a fixed pause gives an unwanted
  // scroll time to show itself.
  QTest::qWait(300);
  EXPECT_EQ(bar->value(), scrolled) << "a card above the visible part is not scrolled to";
  // With m12 flush at the bottom, m11 sits just above it and is already in view, which is the
  // other case that must leave the bar alone.
  reader().selectionPart().focusMark(QString("m11"));
  QTest::qWait(300);
  EXPECT_EQ(bar->value(), scrolled) << "nor one in view";
}

TEST_F(TabletReaderTest, AProjectThatGoesTakesItsReaderWithIt) {
  makeScreen();
  screen->openMarkup();
  session->dispose();
  session.reset();
  // Checked before any event is processed: the reader was made from the session and may not linger
  // until the next turn. The placeholder that takes its place is looked for only after events have
  // run.
  EXPECT_FALSE(screen->reader()) << "the reader goes with its session, at once";
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->findChild<TNoProject*>());
  // Puts a session back in the fixture's member, so that TearDown finds one as it does after the
  // other tests.
  session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
}

}  // namespace
}  // namespace quorvel
