// The phone reader over a fixture service and a small PDF: pages reflowed
// one by one, a sentence coloured and commented into the outbox, a retry
// that closes the document it replaces, a read-only project, the counts of
// the tool bar and the tray's label.

#include "ui/reader/phone_reader_screen.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "data/pdf/reflow_source.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/reader/reader_test_fixture.h"
#include "features/reader/reader_texts.h"
#include "features/reader/reflow_document_slot.h"
#include "models/paper.h"
#include "models/project.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::ReaderControllerTest;

// Page 1 repeats the title above its text, page 2 is text, page 3 is blank.
QByteArray phoneReaderPdf() {
  // The heading is set at 20 points against 12 for the text and reads the same as the paper's
  // title, so the reflow has a repeated title to drop. The two text lines sit 16 points apart and
  // hold three sentences.
  test::FixturePdf pdf;
  pdf.pages.append(
      test::FixturePage{QSizeF(612, 792),
                        0,
                        {test::FixtureText{72, 720, 20, "Graphs"},
                         test::FixtureText{72, 660, 12, "Graphs are useful. They model networks."},
                         test::FixtureText{72, 644, 12, "Edges join the nodes."}}});
  pdf.pages.append(test::FixturePage{
      QSizeF(612, 792), 0, {test::FixtureText{72, 720, 12, "Second page text. It has two sentences."}}});
  // A page with no text items ends up in pagesWithoutText(). Several tests count on exactly two
  // reflowed pages and this one.
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {}});
  return test::makePdf(pdf);
}

// Builds the screen over the base fixture's store, session and clock, and records what the screen
// tells its host. Tests queue marks with putMark() first, then call makeScreen(), then drive the
// screen directly or by mouse.
class PhoneReaderTest : public ReaderControllerTest {
 protected:
  // Returns only when the reader has loaded and all pages are sorted, so a test may use reflowed()
  // and paragraph() straight away. The ASSERT macros need a void function and end only this one,
  // not the test that called it.
  void makeScreen(const char* role = "editor", mobile::ReaderRoute route = {7}) {
    session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", role}}));
    // The PDF is kept under paper 7 before the connection goes, and the reader below is made for
    // the same id. Without the kept copy the screen would show its unavailable card, as the
    // offline test does.
    test::await(store->saveDocument(7, phoneReaderPdf(), std::nullopt, std::nullopt));
    offline();
    ReaderScreenHost host;
    // The screen asks for its reader through this factory. The lambda holds the fixture's this, so
    // the fixture's members must outlive the screen.
    host.makeReader = [this] { return std::make_unique<ReaderController>(quorvelApi, *app, 7, *session); };
    host.session = session.get();
    host.showMessage = [this](const QString& text, bool error) {
      messages << (error ? "error: " : "") + text;
    };
    host.toast = [this](const QString& text) { toasts << text; };
    host.back = [this] { ++backs; };
    host.clock = &clock;
    PhoneReaderScreen::Extras extras;
    extras.notify = [this](const QString& title, const QString& message) {
      notices << title + ": " + message;
    };
    screen = std::make_unique<PhoneReaderScreen>(host, route, extras);
    screen->resize(390, 844);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return screen->reader() && !screen->reader()->loading(); }));
    // Loading the reader is not enough: pages are reflowed one after another afterwards, so a
    // second wait covers them.
    ASSERT_TRUE(test::waitUntil([&] { return allReady(); })) << "every page is read";
    QCoreApplication::processEvents();
  }
  // Every page must be in one of the two collections: for the fixture PDF 2 reflowed + 1 without
  // text = 3. The check for more than 0 pages keeps 0 = 0 from passing before a document is open.
  bool allReady() const {
    return screen->pageCount() > 0 &&
           int(screen->reflowed().size() + screen->pagesWithoutText().size()) == screen->pageCount();
  }
  ReaderController& reader() { return *screen->reader(); }
  // Pages count from 1 and sentences from 0, so sentence(1, 0) is "Graphs are useful." The page
  // must be a reflowed one, here 1 or 2.
  const ReflowSentence& sentence(int page, int index) {
    return screen->reflowed().at(page).sentences().at(index);
  }
  // The assertion stops a null widget before its rect() is read, so callers may pass the result of
  // a failed button search and get a test failure.
  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
  }
  // Picks the annotation writes whose data names this kind. contains() is tested before "data" is
  // indexed, so a write without it is passed over, and a missing kind reads as an empty string
  // that matches no named kind.
  QList<QueuedWrite> writesOfKind(const QString& kind) {
    QList<QueuedWrite> out;
    for (const QueuedWrite& write : outbox())
      if (write.kind == QueuedWrite::kAnnotation && write.payload.contains("data") &&
          write.payload["data"].value("kind", std::string()) == kind.toStdString())
        out << write;
    return out;
  }
  void TearDown() override {
    // The screen goes first, since its host points at the session and the clock and its callbacks
    // reach into the fixture that the base class is about to take down.
    screen.reset();
    ReaderControllerTest::TearDown();
  }

  std::unique_ptr<PhoneReaderScreen> screen;
  // Errors are stored with the prefix "error: ", so comparing the whole list also shows whether a
  // message came as an error or as plain information.
  QStringList messages;
  QStringList toasts;
  QStringList notices;
  int backs = 0;
};

// The reflowed pages scroll under a finger and under a mouse drag, from
// wherever on them the drag starts.
TEST_F(PhoneReaderTest, TheReflowedPagesScrollByFingerAndByMouseDrag) {
  makeScreen();
  // The shorter window makes the pages overflow by more than the 200 pixels asserted below;
  // otherwise the drag would have nothing to scroll.
  screen->resize(390, 480);
  QCoreApplication::processEvents();
  QScrollArea* scroll = screen->scrollView();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200) << "the pages are taller than the phone";
  for (const test::Hand hand : {test::Hand::mouse, test::Hand::finger}) {
    SCOPED_TRACE(int(hand));
    // Back to the top for each hand, or the second pass would meet the limit with the scroll left
    // by the first.
    scroll->verticalScrollBar()->setValue(0);
    QWidget* viewport = scroll->viewport();
    // Starting low leaves room for 300 pixels upward: in a viewport 440 high the drag runs from
    // 330 to 30.
    const QPoint from(viewport->width() / 2, viewport->height() * 3 / 4);
    test::dragInWindow(viewport, from, from - QPoint(0, 300), hand);
    // Half the length of the drag is enough to pass, and the wait lets the scroll position catch
    // up after the hand is lifted.
    EXPECT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->value() >= 150; }, 2000))
        << scroll->verticalScrollBar()->value();
  }
}

// A drag that scrolls the text is no tap on the sentence it started on: the
// paragraph moves with the finger, so only the distance on the screen tells.
TEST_F(PhoneReaderTest, ADragThatScrollsTheTextChoosesNoSentence) {
  makeScreen();
  screen->resize(390, 480);
  QCoreApplication::processEvents();
  QScrollArea* scroll = screen->scrollView();
  ASSERT_NE(scroll, nullptr);
  for (const test::Hand hand : {test::Hand::mouse, test::Hand::finger}) {
    SCOPED_TRACE(int(hand));
    scroll->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QWidget* viewport = scroll->viewport();
    const ReflowParagraph* under = screen->paragraph(1, 0);
    ASSERT_NE(under, nullptr);
    // The middle of the first paragraph is mapped into the viewport only after the scroll has been
    // reset and events have run, so that the drag really starts on a sentence.
    const QPoint from = under->mapTo(viewport, QPoint(under->width() / 2, under->height() / 2));
    test::dragInWindow(viewport, from, from - QPoint(0, 200), hand);
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->value() >= 100; }, 2000));
    // The condition never holds, so this just spends 100 ms handling events. A tap delivered late
    // would then set the target before the check below, not after it.
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(screen->target().has_value()) << "a sentence was chosen by a scroll";
  }
}

TEST_F(PhoneReaderTest, PagesAreReflowedInOrderWithoutTheRepeatedTitleAndABlankPageIsAnImage) {
  makeScreen();
  EXPECT_EQ(screen->pageCount(), 3);
  ASSERT_EQ(screen->reflowed().size(), 2u);
  EXPECT_EQ(screen->pagesWithoutText(), QSet<int>({3})) << "the blank page has no text";
  const ReflowPage& first = screen->reflowed().at(1);
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(first.blocks().isEmpty());
  for (const ReflowBlock& block : first.blocks())
    EXPECT_NE(block.text.trimmed(), u"Graphs") << "the title heading is dropped from page 1";
  EXPECT_TRUE(screen->paragraph(1, 0)) << "page 1's first block is a paragraph of its card";
  EXPECT_TRUE(screen->paragraph(2, 0));
  ASSERT_TRUE(screen->card(3)) << "the blank page still gets a card";
  EXPECT_FALSE(screen->card(3)->findChild<ReflowParagraph*>()) << "an image, not text";
  // Cards follow the page order.
  EXPECT_LT(screen->card(1)->y(), screen->card(2)->y());
  EXPECT_LT(screen->card(2)->y(), screen->card(3)->y());
  ASSERT_TRUE(screen->pageLabel());
  EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("P. 1 / 3"));
  ASSERT_TRUE(screen->titleLabel());
  EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Graphs"));
}

// Follows one mark through its life: chosen, coloured as a private highlight, then given a comment
// that shares it. The count of marks stays 1 throughout, which shows that the comment changes the
// highlight and does not add a second one.
TEST_F(PhoneReaderTest, ASentenceColouredThenCommentedGoesToTheOutboxAndSaysPosted) {
  makeScreen();
  // Kept by value, because the same sentence is chosen a second time after the highlight has been
  // made.
  const ReflowSentence first = sentence(1, 0);
  screen->selectSentence(first);
  ASSERT_TRUE(screen->tray()) << "a target brings the tray";
  EXPECT_EQ(screen->tray()->label()->text(), QStringLiteral("HIGHLIGHT OR COMMENT"));
  EXPECT_FALSE(screen->tray()->button("Remove highlight")) << "nothing to remove yet";
  ASSERT_TRUE(screen->paragraph(1, 0));
  // Stays false if no run of the sentence carries the ring, so a missing ring and a wrong tint
  // both fail.
  bool ringed = false;
  for (const ReflowRun& run : screen->paragraph(1, 0)->paragraph().runs())
    if (run.sentence == int(first.index) && run.ring) ringed = run.tint == QColor(0xB9D9EE);
  EXPECT_TRUE(ringed) << "the chosen sentence shows the pale band and the strip";

  // The second colour, not the first: the first is what an uncoloured comment falls back to, so it
  // could not prove that the swatch decided the key.
  const HighlightLabel method = reader().palettePart().palette().at(1);
  QCoreApplication::processEvents();
  TPressable* swatch = screen->tray()->button(method.name);
  ASSERT_TRUE(swatch);
  // The click aims at the centre of the swatch, which only means something once the tray has been
  // laid out and shown.
  ASSERT_TRUE(swatch->isVisible() && swatch->width() > 0) << swatch->width();
  click(swatch);
  EXPECT_FALSE(screen->target()) << "a pick clears the target";
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return writesOfKind("highlight").size() == 1; }));
  const QueuedWrite highlight = writesOfKind("highlight").first();
  EXPECT_EQ(highlight.payload["data"].value("colour_key", std::string()), method.key.toStdString());
  // The default is "private" as well, so a payload that leaves visibility out also passes.
  EXPECT_EQ(highlight.payload["data"].value("visibility", std::string("private")), "private");
  EXPECT_EQ(highlight.payload["data"].value("page", 0), 1);
  EXPECT_NE(
      QString::fromStdString(highlight.payload["data"].value("quote", std::string())).indexOf(u"useful"), -1);

  // The sentence now carries the user's own highlight: the tray names it.
  ASSERT_TRUE(test::waitUntil([&] { return reader().marks().size() == 1; }));
  QCoreApplication::processEvents();
  // The pick cleared the target, so this opens the tray anew. With the target still set, choosing
  // the same sentence would close it.
  screen->selectSentence(first);
  ASSERT_TRUE(screen->tray());
  EXPECT_EQ(screen->tray()->label()->text(), method.name.toUpper() + QStringLiteral(" HIGHLIGHT"));
  EXPECT_TRUE(screen->tray()->button("Remove highlight"));

  // Commenting through the sheet updates that highlight and shares it.
  screen->comment();
  QCoreApplication::processEvents();
  auto* field = screen->window()->findChild<QPlainTextEdit*>();
  ASSERT_TRUE(field) << "the comment sheet opens";
  // The spaces around the text check the trimming: the body below must be "Strong claim." without
  // them.
  field->setPlainText(QStringLiteral("  Strong claim.  "));
  TButton* postButton = nullptr;
  for (TButton* button : screen->window()->findChildren<TButton*>())
    if (button->label() == u"Post comment") postButton = button;
  click(postButton);
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices, QStringList({PhoneReaderScreen::kCommentPosted + ": " +
                                  PhoneReaderScreen::kCommentPostedMessage}));
  // The notice and the mark may arrive apart, so the mark has its own wait. Both parts must hold
  // at once: still one mark, now with the body.
  ASSERT_TRUE(test::waitUntil([&] {
    return reader().marks().size() == 1 && reader().marks().first().body() == QStringLiteral("Strong claim.");
  }));
  EXPECT_EQ(reader().marks().first().visibility(), QStringLiteral("project"));
  EXPECT_EQ(commentCountOf(reader()), 1);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(PhoneReaderTest, AnEmptyCommentOnABareSentenceMakesAPrivateHighlightAndNoNotice) {
  makeScreen();
  const ReflowSentence second = sentence(2, 0);
  screen->selectSentence(second);
  ASSERT_TRUE(screen->target());
  // Calls post() without the sheet, with an empty body and no palette pick, so the screen has to
  // supply the colour itself.
  screen->post(QString(), screen->targetText(), std::nullopt);
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return writesOfKind("highlight").size() == 1; }));
  const QueuedWrite write = writesOfKind("highlight").first();
  EXPECT_EQ(write.payload["data"].value("visibility", std::string("private")), "private");
  EXPECT_EQ(write.payload["data"].value("colour_key", std::string()),
            reader().palettePart().palette().first().key.toStdString())
      << "the first palette colour";
  EXPECT_EQ(write.payload["data"].value("page", 0), 2);
  // Checked only after the write is queued; sooner, the list would be empty merely because nothing
  // had happened yet.
  EXPECT_TRUE(notices.isEmpty()) << "an empty comment posts nothing to announce";
}

TEST_F(PhoneReaderTest, TappingTheChosenSentenceAgainClosesTheTrayAndSwitchingModeClearsIt) {
  makeScreen();
  screen->selectSentence(sentence(1, 1));
  ASSERT_TRUE(screen->tray());
  // The second call with the same sentence works as a toggle: it clears the target and, once
  // events have run, the tray gives way to the tool bar.
  screen->selectSentence(sentence(1, 1));
  EXPECT_FALSE(screen->target());
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->toolBar()) << "the tool bar is back";

  screen->selectSentence(sentence(1, 0));
  screen->togglePage();
  EXPECT_TRUE(screen->pageMode());
  EXPECT_FALSE(screen->target()) << "a mode switch clears the target";
  EXPECT_TRUE(screen->documentView()) << "page mode shows the document view";
  EXPECT_EQ(screen->modeButton()->semanticLabel(), QStringLiteral("Show the text"));
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select) << "the phone never picks a markup tool";
  screen->togglePage();
  EXPECT_FALSE(screen->pageMode());
  EXPECT_TRUE(screen->paragraph(1, 0)) << "the text comes back";
}

TEST_F(PhoneReaderTest, ARetryClosesTheDocumentItReplacesAndReadsThePagesAgain) {
  makeScreen();
  // Holding the old document keeps it alive, so closed() can still be asked after the slot has
  // moved on, and the new document cannot turn up at the same address in the comparison below.
  const std::shared_ptr<ReflowDocument> before = screen->documentSlot().document();
  ASSERT_TRUE(before);
  screen->retry();
  EXPECT_TRUE(before->closed()) << "the old document is let go at once";
  // allReady() looks only at page counts and cannot tell which document they came from, so the
  // wait also asks for a document other than the old one.
  ASSERT_TRUE(test::waitUntil([&] {
    return screen->documentSlot().document() && screen->documentSlot().document() != before && allReady();
  }));
  EXPECT_FALSE(screen->documentSlot().document()->closed());
  EXPECT_EQ(screen->reflowed().size(), 2u);
  EXPECT_TRUE(screen->paragraph(1, 0)) << "the cards are made again";
}

TEST_F(PhoneReaderTest, AnOpenOvertakenByARetryClosesItsDocument) {
  // Two opens under way: the second makes the first stale, and the first's
  // document must not stay open behind the screen.
  makeScreen();
  ReflowDocumentSlot& slot = screen->documentSlot();
  std::shared_ptr<ReflowDocument> stale;
  bool staleDone = false;
  QByteArray bytes = *reader().pdfBytes();
  // Everything the coroutine needs comes in as a parameter: the lambda object is a temporary and
  // its captures would be gone after the first suspension. The references point at locals of this
  // test, which the wait on staleDone keeps in place until the open has answered.
  startDetached([](ReflowDocumentSlot& s, QByteArray b, std::shared_ptr<ReflowDocument>& out,
                   bool& done) -> QCoro::Task<> {
    out = co_await s.open(std::move(b));
    done = true;
  }(slot, bytes, stale, staleDone));
  screen->retry();
  // stale starts out null, so without staleDone the check below could pass before the overtaken
  // open had answered at all.
  ASSERT_TRUE(test::waitUntil([&] { return staleDone && allReady() && slot.document(); }));
  EXPECT_FALSE(stale) << "the overtaken open answers nothing";
  EXPECT_FALSE(slot.document()->closed());
}

TEST_F(PhoneReaderTest, AReadOnlyMemberIsToldWhyAndNothingIsWritten) {
  makeScreen("viewer");
  screen->selectSentence(sentence(1, 0));
  EXPECT_FALSE(screen->target()) << "no tray for a member who may only read";
  EXPECT_EQ(messages, QStringList({readOnlyReason()}));
  // Posts directly, past the missing tray, to check that post() itself refuses. With no target to
  // take the text from, the mark is built from the page.
  screen->post(QStringLiteral("A comment"), screen->reflowed().at(1).markFor(sentence(1, 0)), std::nullopt);
  settle();
  EXPECT_TRUE(writesOfKind("highlight").isEmpty());
  EXPECT_TRUE(notices.isEmpty()) << "never announced as posted";
}

TEST_F(PhoneReaderTest, TheToolBarCountsSharedCommentsWithRepliesAndOnlyTextMarks) {
  // The marks are put in place before makeScreen(), so the reader finds them when it loads.
  putMark("m1",
          {{"visibility", "project"},
           {"body", "Shared"},
           {"replies", Json::array({Json{{"id", "r1"}, {"body", "a"}}, Json{{"id", "r2"}, {"body", "b"}},
                                    Json{{"id", "r3"}, {"body", "c"}}})}});
  putMark("m2", {{"visibility", "project"}, {"body", "Also shared"}});
  putMark("m3", {{"visibility", "private"}, {"body", "Mine only"}});
  putMark("m4", {{"visibility", "project"}, {"body", "   "}});
  putMark("m5", {{"kind", "note"}, {"visibility", "project"}});
  putMark("m6", {{"kind", "ink"}});
  putMark("m7", {{"kind", "strike"}});
  makeScreen();
  // m1 gives 1 + 3 replies and m2 gives 1, so 5. m3 is private, m4 holds only spaces, and m5 to m7
  // are given no body.
  EXPECT_EQ(commentCountOf(reader()), 5) << "two shared comments, one with three replies";
  QStringList kinds;
  for (const AnnotationMark& mark : highlightsOf(reader())) kinds << mark.id();
  // Sorted, so that the check does not rest on the order in which highlights are listed.
  kinds.sort();
  EXPECT_EQ(kinds, QStringList({"m1", "m2", "m3", "m4", "m7"})) << "no ink, area or note";
  ASSERT_TRUE(screen->toolBar());
  QStringList labels;
  for (TPressable* button : screen->toolBar()->buttons()) labels << button->semanticLabel();
  // The two fives agree by chance: the highlights are m1 to m4 and m7, the comments are m1, m2 and
  // three replies.
  EXPECT_EQ(labels, QStringList({"Highlights · 5", "Comments · 5", "Search"}));
}

// Screens at the phone's size in both themes: the text with a highlighted
// and a chosen sentence, the tray, and the tool bar.
TEST_F(PhoneReaderTest, ScreensInBothThemes) {
  test::KitSetup kit;
  kit.SetUp();
  // The rects are empty, so the page and the quote, which repeats the first sentence, are what tie
  // this mark to the text. The second sentence is chosen later so both states show in one picture.
  putMark("own", {{"page", 1},
                  {"colour_key", "2"},
                  {"quote", "Graphs are useful."},
                  {"geometry", {{"rects", Json::array()}}}});
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Set before the screen is made, and the screen is dropped at the end of each turn, so no
    // widget lives through a change of theme.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    makeScreen();
    const QString theme = brightness == Brightness::dark ? "dark" : "light";
    test::saveScreen(screen.get(), "phone_reader_text_" + theme);
    screen->selectSentence(sentence(1, 1));
    QCoreApplication::processEvents();
    test::saveScreen(screen.get(), "phone_reader_tray_" + theme);
    screen.reset();
  }
  kit.TearDown();
}

TEST_F(PhoneReaderTest, APageWithoutTextIsAPageShapedImageWithItsMarksOver) {
  putMark("scan",
          {{"page", 3},
           {"colour_key", "1"},
           {"geometry",
            {{"rects", Json::array({Json{{"page", 3}, {"x", 0.1}, {"y", 0.1}, {"w", 0.6}, {"h", 0.2}}})}}}});
  makeScreen();
  QWidget* card = screen->card(3);
  ASSERT_TRUE(card);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return card->width() > 0;
  }));
  // 792 / 612 is about 1.294, so a card 358 wide should be about 463 high. The tolerance takes up
  // the rounding to whole pixels.
  EXPECT_NEAR(double(card->height()) / card->width(), 792.0 / 612.0, 0.02) << "shaped as the page";
  EXPECT_EQ(reader().filtersPart().marksOnPage(3).size(), 1);
  // The first colour's tint is a yellow: inside the mark the paper turns
  // yellow, outside it stays white.
  const QPoint inside(int(card->width() * 0.4), int(card->height() * 0.2));
  // The mark covers 0.1 to 0.7 across and 0.1 to 0.3 down, as fractions of the page. (0.4, 0.2) is
  // its centre, and (0.4, 0.8) lies well below it in the same column.
  const QPoint outside(int(card->width() * 0.4), int(card->height() * 0.8));
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const QColor in = test::pixelAt(card, inside);
        // Yellow has less blue than red, while white and grey have them equal. The margin of 12
        // keeps small differences from counting as a tint, and the wait allows for the page being
        // painted later.
        return in.blue() + 12 < in.red();
      },
      3000))
      << "the page's highlight is drawn over its image";
  const QColor out = test::pixelAt(card, outside);
  EXPECT_LT(std::abs(out.blue() - out.red()), 6) << "no tint outside the mark";
  EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a scan card takes no taps";
}

TEST_F(PhoneReaderTest, WithoutAKeptPdfOfflineTheCardSaysSoAndRetryTriesAgain) {
  // Sets the host up by hand, because makeScreen() would store the PDF that this test needs to be
  // absent.
  session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", "editor"}}));
  offline();
  ReaderScreenHost host;
  host.makeReader = [this] { return std::make_unique<ReaderController>(quorvelApi, *app, 7, *session); };
  host.session = session.get();
  host.back = [this] { ++backs; };
  host.clock = &clock;
  screen = std::make_unique<PhoneReaderScreen>(host, mobile::ReaderRoute{7});
  screen->resize(390, 844);
  screen->show();
  ASSERT_TRUE(test::waitUntil([&] { return screen->unavailableCard() != nullptr; }));
  const auto* empty = qobject_cast<TEmpty*>(screen->unavailableCard());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->titleLabel()->text(), PhoneReaderScreen::kLoadFailed);
  EXPECT_EQ(empty->messageLabel()->text(), PhoneReaderScreen::kSummaryOffline);
  screen->togglePage();
  EXPECT_TRUE(screen->unavailableCard()) << "page mode shows the same card";
  // Back to text mode, since the paragraph checked at the end belongs to that mode.
  screen->togglePage();

  // The PDF arrives: Retry reads it.
  test::await(store->saveDocument(7, phoneReaderPdf(), std::nullopt, std::nullopt));
  TButton* retry = nullptr;
  for (TButton* button : screen->unavailableCard()->findChildren<TButton*>())
    if (button->label() == u"Retry") retry = button;
  ASSERT_TRUE(retry);
  // Pressed through accessibility, which needs no position on the screen, unlike click().
  retry->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(test::waitUntil([&] { return allReady(); }));
  EXPECT_FALSE(screen->unavailableCard());
  EXPECT_TRUE(screen->paragraph(1, 0));
}

// The short title is the trimmed part before the first colon, so "A: b: c" gives "A". A colon in
// first place would leave nothing, and then the whole title stays.
TEST(PhoneReaderTexts, ShortTitleAndTrayLabel) {
  const struct {
    const char* title;
    const char* shortened;
  } titles[] = {{"Graphs: a survey", "Graphs"},
                {":Colon first", ":Colon first"},
                {"  Plain title  ", "Plain title"},
                {"A: b: c", "A"}};
  for (const auto& row : titles)
    EXPECT_EQ(phoneShortTitle(QString::fromUtf8(row.title)), QString::fromUtf8(row.shortened)) << row.title;
  EXPECT_EQ(trayLabelFor(std::nullopt), QStringLiteral("HIGHLIGHT OR COMMENT"));
  EXPECT_EQ(trayLabelFor(HighlightLabel{"2", "Method", 0, 0}), QStringLiteral("METHOD HIGHLIGHT"));
}

}  // namespace
}  // namespace quorvel
