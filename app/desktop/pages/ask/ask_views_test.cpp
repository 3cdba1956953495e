/*
 * Exercises the Ask page's widgets and helper functions, from streamed answer text down to the
 * image on screen. AskViewsTest sets up a faked service, a session for project p1 and an
 * AskController; data enters as service replies or as stream events handed to the controller, and
 * views made from the controller's state are then examined. AskKitTest gives widgets their inputs
 * directly, with no controller in between. Much of the checking goes by widget identity and by
 * counters of rebuilds and measured words, or compares a widget updated step by step with one
 * built at once. Posted events have to be processed before geometry is read, and a stream has to
 * be open before events are delivered into it.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include <QElapsedTimer>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "design/kit_test_support.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/answer_view.h"
#include "desktop/pages/ask/ask_rail_items.h"
#include "desktop/pages/ask/new_thread_frame.h"
#include "desktop/pages/ask/scope_pickers.h"
#include "desktop/pages/ask/source_panel.h"
#include "desktop/pages/ask/thread_composer.h"
#include "desktop/pages/ask/thread_view.h"
#include "desktop/pages/ask/threads_rail.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/ask/ask_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "widgets/text_label.h"

namespace quorvel {

// Hands the controller a streamed event as its stream would.
struct AskControllerProbe {
  // Runs the handler on the caller's stack, with no connection and no parsing, so the controller
  // has seen the event when this returns. Tests pair it with a service stream that is held open
  // and empty, which leaves them in charge of what arrives and when.
  static void deliver(AskController& controller, const SseEvent& event) { controller.onStreamEvent(event); }
};

namespace {

using test::FixtureReply;

// An application host on which every action is a no-op, so that a view or controller can call it
// without opening windows. openWeb() answers true, as a link that was opened would.
class QuietHost : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  // The co_return makes this a coroutine, and the parameters are taken by value so that its frame
  // holds them itself. The result is the one for no file saved.
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

// One event in the server-sent format: a name line, a data line and the blank line that ends it.
// dump() without an indent writes a single line and escapes line breaks inside strings, so a text
// with "\n\n" still fits on the one data line.
std::string sse(const std::string& name, const nlohmann::json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// Sentences of the demo's papers, so the grabs read like the product.
const char* const kSettledText =
    "Multilevel methods solve the coarse problem exactly and smooth the error on finer grids [1]. "
    "The smoothing step damps the high-frequency components that the coarse grid cannot represent [2] "
    "[1].\n\n"
    "Whether the same holds for anisotropic operators is not settled by these papers [No source]. "
    "One paper reports a test on a stretched mesh [7].";

// Each test gets its own service, session and controller. A typical test registers the replies it
// needs, calls thread() to load a conversation and then answerView() to look at its last question.
class AskViewsTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are built in the order they are declared, so what ServiceTest provides exists before
  // AppStack is given it. Swapping the two bases would hand over objects not yet constructed.
  AskViewsTest() : AppStack(service, client, clock) {}

  // The order matters: the sign-in is stored before the app initialises, and the default replies
  // are in place before the session and the controller exist, so that a request either of them
  // makes finds an answer.
  void SetUp() override {
    kit.SetUp();
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1/ask/quote"), FixtureReply::json(200, R"({"credits": 2})"));
    service.on("GET", api("/projects/p1/ask/scopes"),
               FixtureReply::json(200, R"({"papers": 12, "passages": 840,
                 "folders": [{"id": 4, "name": "Multigrid", "path": "Methods/Multigrid", "papers": 5}],
                 "paper_options": [{"id": 2001, "title": "A multigrid tutorial", "cite_key": "briggs2000", "passages": 120},
                                   {"id": 2002, "title": "Smoothers for anisotropic problems"}]})"));
    service.on("GET", api("/projects/p1/ask/scope"),
               FixtureReply::json(200, R"({"label": "Whole library"})"));
    service.on("GET", api("/projects/p1/ask/conversations"),
               FixtureReply::json(200, R"({"data": [], "total": 0})"));
    // A stand-by reply for answer requests whose content a test does not look at, such as the
    // passage fetched when a thread opens with its first citation selected. Tests that read a
    // stream or a passage register the exact path themselves.
    service.on("GET", api("/ask/answers/*"), FixtureReply::json(200, R"({"answer_id": "x"})"));
    // The project id has to be the one in the paths above, or the requests made for this session
    // would miss those replies.
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    session->setControllerInputs(*app, host);
    ask = std::make_unique<AskController>(quorvelApi, *app, host, *session);
  }

  // Takes things down from the outside in: the views first, since they were built on the
  // controller by reference, then the controller's work, then the replies still held open. The
  // controller object itself goes only after the wait below, and the session, which it was given
  // by reference, is disposed after it.
  void TearDown() override {
    widgets.clear();
    if (ask) ask->dispose();
    service.release();
    // A condition that never holds makes this wait its whole time. It gives requests that were
    // just released the chance to finish while the controller they belong to still exists.
    test::waitUntil([] { return false; }, 50);
    ask.reset();
    session->dispose();
    kit.TearDown();
  }

  // Serves the given list of questions as conversation "t" and opens it. A failed ASSERT leaves
  // only this helper, not the test that called it, so the caller would go on without a loaded
  // conversation.
  void thread(nlohmann::json questions) {
    nlohmann::json body{{"id", "t"}, {"title", "Smoothing"}, {"questions", std::move(questions)}};
    service.on("GET", api("/ask/conversations/t"), FixtureReply::json(200, body.dump()));
    ask->open(QStringLiteral("t"));
    // Both halves are needed: a conversation may be present while a load is still running, and the
    // questions are read from it right after this returns.
    ASSERT_TRUE(
        test::waitUntil([&] { return ask->state().conversation && !ask->state().conversationLoading; }));
  }

  // Shows the last question of the open conversation, so there has to be one. The view belongs to
  // the widgets list and the returned pointer is good until that list is cleared. The question is
  // a copy taken now: a test whose question changes later passes the new one to setQuestion()
  // itself.
  AnswerView* answerView(AnswerPolicy policy = {}, AnswerView::Callbacks callbacks = {}) {
    const AskQuestion question = ask->state().conversation->questions().last();
    auto* view = new AnswerView(*ask, question, true, std::move(callbacks), std::move(policy));
    widgets.emplace_back(view);
    view->resize(640, 400);
    view->show();
    settle(view);
    return view;
  }
  // Brings the view to the height its content needs at its present width. Events are processed
  // twice because handling the first batch can post further ones, such as layout requests.
  void settle(QWidget* view) {
    QApplication::processEvents();
    QApplication::processEvents();
    // heightForWidth() is -1 for a widget without such a height; the lower bound of 100 then
    // applies, as it does for very short content.
    view->resize(view->width(), std::max(100, view->heightForWidth(view->width())));
    QApplication::processEvents();
  }
  // Moves the fake clock on by half a second at most every 50 ms of real
  // time: fast enough for the stream's reconnect wait, slow enough that a
  // connection still answering on a loaded machine is not ended by its
  // receive time-out.
  void advanceSlowly() {
    // The timer is invalid until the first call, so that call moves the clock at once. Called in a
    // polling loop, this gives 3 s of fake time after six steps, about 250 ms of real time.
    if (_paced.isValid() && _paced.elapsed() < 50) return;
    _paced.start();
    clock.advance(std::chrono::milliseconds(500));
  }
  // Real time since the fake clock was last moved. Only advanceSlowly() starts it, and each test
  // has a fresh one along with its fixture.
  QElapsedTimer _paced;
  // An empty string means that no writing status is shown. When there is one, its text label is
  // taken to be inside it.
  static QString statusText(QWidget* view) {
    auto* status = view->findChild<QWidget*>(QStringLiteral("answer-writing-status"));
    if (!status) return {};
    return status->findChild<TextLabel*>(QStringLiteral("answer-status-text"))->text();
  }
  // Grabs in both themes at two widths.
  void grab(QWidget* view, const QString& name, std::optional<int> fixedHeight = std::nullopt) {
    // Four images for each name: "ask-answer-waiting" gives "ask-answer-waiting-light-460",
    // "-light-760", "-dark-460" and "-dark-760" with the same beginning.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      applyApplicationTheme(buildDesktopTheme(brightness, {}));
      for (const int width : {460, 760}) {
        // The height is a placeholder; settle() replaces it once the content has been laid out at
        // the new width.
        view->resize(width, 100);
        settle(view);
        const int height =
            view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        // The larger of the two heights is used, plus 8 px, so that the image does not cut off the
        // last line. A fixed height takes precedence and is not enlarged.
        view->resize(width, fixedHeight.value_or(std::max(height, view->sizeHint().height()) + 8));
        QApplication::processEvents();
        test::saveScreen(
            view, name + (brightness == Brightness::light ? "-light-" : "-dark-") + QString::number(width));
      }
    }
    // The theme belongs to the whole application, so the light one is put back for whatever runs
    // after the grab.
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  }

  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  QuietHost host;
  // Declared before the controller, which refers to it: members are destroyed in reverse order, so
  // the controller would go first even without the explicit reset in TearDown().
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<AskController> ask;
  // The page's composer text: it outlives the views.
  QTextDocument composerText;
  // Owns the views that tests create with new. As the last member it is destroyed first, ahead of
  // the composer text and the controller that the views use.
  std::vector<std::unique_ptr<QWidget>> widgets;
};

// Two threads are opened in turn. The first has an answer with no text yet, for the waiting look;
// the second has an answer whose stream breaks off and is resumed, for the claim that a text
// received again changes nothing on screen.
TEST_F(AskViewsTest, AStreamedAnswerShowsACaretAndItsStatusAndARecoveredStreamRebuildsNothing) {
  const nlohmann::json first = {{"text", "Coarse grids fix the smooth error.\n\nThe"}, {"retrieved", 12}};
  // The replies are used in order: the first connection sends the text and drops, the second sends
  // the same text and stays open. Because the second is held, the controller has no reason to
  // connect a third time while the view is examined.
  service.onSequence("GET", api("/ask/answers/an1/events"),
                     {FixtureReply::events({sse("delta", first)}, FixtureReply::End::drop),
                      FixtureReply::events({sse("delta", first)}, FixtureReply::End::hold)});
  service.on("GET", api("/ask/answers/an2/events"), FixtureReply::events({}, FixtureReply::End::hold));
  // The innermost pairs form an object, since each starts with a string, and the braces around it
  // make a list holding that one question.
  thread({{{"id", "q1"}, {"text", "Why?"}, {"answer", {{"id", "an2"}, {"status", "writing"}}}}});
  AnswerView* waiting = answerView();
  EXPECT_EQ(waiting->paragraphs().size(), 1) << "a lone caret";
  EXPECT_TRUE(waiting->paragraphs()[0]->content().caret);
  EXPECT_EQ(statusText(waiting), "Searching the papers · citing as it writes");
  EXPECT_TRUE(waiting->findChild<DButton*>(QStringLiteral("answer-stop")));
  grab(waiting, QStringLiteral("ask-answer-waiting"));

  // The streaming answer gets a thread of its own, so that opening it starts a new stream instead
  // of going on with the silent one of "an2".
  service.on(
      "GET", api("/ask/conversations/t2"),
      FixtureReply::json(
          200, nlohmann::json(
                   {{"id", "t2"},
                    {"questions",
                     {{{"id", "q9"}, {"text", "How?"}, {"answer", {{"id", "an1"}, {"status", "writing"}}}}}}})
                   .dump()));
  ask->open(QStringLiteral("t2"));
  ASSERT_TRUE(test::waitUntil([&] { return ask->state().streamingText.startsWith("Coarse"); }));
  AnswerView* view = answerView();
  // The number comes from "retrieved" in the delta. The waiting view above had no such number and
  // so showed the searching text.
  EXPECT_EQ(statusText(view), "Reading 12 passages · citing as it writes");
  ASSERT_EQ(view->paragraphs().size(), 2);
  EXPECT_FALSE(view->paragraphs()[0]->content().caret);
  EXPECT_TRUE(view->paragraphs()[1]->content().caret);
  // Taken after the view has settled, so that the first layout is not counted against the
  // reconnection.
  const int rebuilt = view->paragraphRebuilds();
  // The first connection drops; the next one sends the whole text again.
  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    // Counts requests, not replies. The fake clock has to keep moving in the meantime, because the
    // wait before reconnecting runs on it.
    return service.requestsTo(api("/ask/answers/an1/events")).size() >= 2;
  }));
  // The second request has been seen, but its text may still be on the way. Without this pause the
  // checks below could pass simply because nothing had arrived yet.
  test::waitUntil([] { return false; }, 100);
  settle(view);
  // The resent text takes the place of the earlier one; appended to it, the sentence would stand
  // here twice.
  EXPECT_EQ(ask->state().streamingText, "Coarse grids fix the smooth error.\n\nThe");
  EXPECT_EQ(view->paragraphRebuilds(), rebuilt) << "the same text lays nothing out again";
  grab(view, QStringLiteral("ask-answer-streaming"));
}

// Records where a widget was asked to repaint.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;
  // Adds up the regions of the paint events, in the watched widget's own coordinates, from the
  // moment the filter is installed. Returning false lets the widget go on and paint as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// The answer that ends a stream carries the text it streamed and its sources:
// the paragraphs stay as they were drawn (only their chips take the titles),
// the panel's passage stays while the same marker is fetched again and reads
// the same, and a marker chosen later only moves the selection in the list.
TEST_F(AskViewsTest, ASettlingAnswerKeepsWhatItStreamedAndAddsOnlyWhatIsNew) {
  // This stream stays open and empty; the delta and the final answer are delivered by hand below,
  // so the view can be examined between the two.
  service.on("GET", api("/ask/answers/an1/events"), FixtureReply::events({}, FixtureReply::End::hold));
  for (const char* marker : {"1", "2"}) {
    service.on(
        "GET", api("/ask/answers/an1/citations/") + marker,
        FixtureReply::json(
            200, R"({"answer_id": "an1", "marker": 1, "paper_id": 2001, "paper_title": "A multigrid tutorial",
                 "hit": "The smoother damps it.", "locus": {"page": 4}})"));
  }
  thread({{{"id", "q1"}, {"text", "Why?"}, {"answer", {{"id", "an1"}, {"status", "writing"}}}}});
  // The thread being loaded does not yet mean that its stream has begun. Events are delivered only
  // once the controller names the answer it is streaming.
  ASSERT_TRUE(test::waitUntil([&] { return ask->state().streamingAnswerId.has_value(); }));
  const std::string text =
      "Coarse grids fix the smooth error [1] on every level.\n\nThe smoother damps the rest [2].";
  AskControllerProbe::deliver(
      *ask, SseEvent{QStringLiteral("delta"), QString::fromStdString(nlohmann::json{{"text", text}}.dump())});
  AnswerView* view = answerView(AnswerPolicy{true, true, true, std::nullopt});
  // A local object, so it is gone before TearDown() disposes of the controller it refers to. The
  // test calls refresh() itself whenever the panel is to take in the controller's state.
  SourcePanel panel(*ask, host, {}, {});
  panel.resize(SourcePanel::kWidth, 600);
  panel.show();
  // Holds the widget pointers themselves. The later comparison with this list therefore asks for
  // the very same widgets in the same order, not for others with equal text.
  const QList<AnswerParagraphView*> paragraphs = view->paragraphs();
  ASSERT_EQ(paragraphs.size(), 2);
  const int rebuilt = view->paragraphRebuilds();
  const qint64 measured = paragraphs[0]->measured();
  // Room for the sources to come, so nothing repaints for a resize.
  view->resize(640, 2000);
  QApplication::processEvents();
  QApplication::processEvents();
  // Installed only after the events of the resize were processed, so whatever it records from here
  // on was caused by the answer settling.
  PaintWatch first(paragraphs[0]);

  const nlohmann::json citations = {
      {{"marker", 1}, {"paper_id", 2001}, {"paper_title", "A multigrid tutorial"}, {"page", 4}},
      {{"marker", 2}, {"paper_id", 2002}, {"paper_title", "Smoothers"}, {"page", 9}}};
  // The text is the same as the streamed one; new are the status, which ends the stream, and the
  // citations, which give the chips their titles and the view its list of sources.
  AskControllerProbe::deliver(
      *ask,
      SseEvent{
          QStringLiteral("answer"),
          QString::fromStdString(nlohmann::json{
              {"answer", {{"id", "an1"}, {"status", "complete"}, {"text", text}, {"citations", citations}}}}
                                     .dump())});
  // As the thread hands its answer view the question it now holds.
  view->setQuestion(ask->state().conversation->questions().last(), true);
  panel.refresh();
  QApplication::processEvents();
  QApplication::processEvents();
  // The settled answer chooses its first marker: the panel shows its passage.
  ASSERT_TRUE(test::waitUntil([&] {
    panel.refresh();
    return !ask->state().citationLoading && ask->state().citation.has_value();
  }));
  panel.refresh();
  const int builds = panel.contentBuilds();
  // Not awaited, so that the state in between can be seen: loading is expected to be set as soon
  // as this returns, and the panel is refreshed once during it. A panel that emptied itself while
  // loading would have to build its content again and raise the count.
  startDetached(ask->selectMarker(1));
  panel.refresh();
  EXPECT_TRUE(ask->state().citationLoading);
  ASSERT_TRUE(test::waitUntil([&] {
    panel.refresh();
    return !ask->state().citationLoading && ask->state().citation.has_value();
  }));
  panel.refresh();
  EXPECT_EQ(panel.contentBuilds(), builds) << "the same passage, fetched again, is not made again";

  EXPECT_EQ(view->paragraphs(), paragraphs);
  // The counter of measured words has not moved, so the first paragraph took its chip's title
  // without measuring any of its text again.
  EXPECT_EQ(paragraphs[0]->measured(), measured);
  EXPECT_EQ(view->paragraphRebuilds(), rebuilt + 1) << "only the last paragraph, which loses its caret";
  EXPECT_FALSE(paragraphs[1]->content().caret);
  auto* chip = paragraphs[0]->findChild<InlineCitation*>(InlineCitation::keyFor(1));
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->toolTip(), "A multigrid tutorial");
  EXPECT_TRUE(chip->enabledTap());
  // The words were not drawn again: at most the chip, which changed its look.
  EXPECT_TRUE(first.painted.isEmpty() || chip->geometry().contains(first.painted.boundingRect()))
      << "painted " << first.painted.boundingRect().width() << "x" << first.painted.boundingRect().height();

  // The source list and the action row are remembered by pointer here and looked up again after
  // another marker is chosen. Equal pointers then show that the selection changed inside the
  // existing widgets.
  QWidget* sources = view->findChild<QWidget*>(QStringLiteral("answer-sources"));
  ASSERT_TRUE(sources);
  auto* list = sources->findChild<CitationSourceList*>();
  ASSERT_TRUE(list);
  QWidget* actions = view->findChild<QWidget*>(QStringLiteral("answer-actions"));
  ASSERT_TRUE(actions);
  EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("answer-writing-status")));
  startDetached(ask->selectMarker(2));
  // Loading is already set when selectMarker() returns, as checked above, so this cannot end
  // before the request has been answered.
  ASSERT_TRUE(test::waitUntil([&] { return !ask->state().citationLoading; }));
  settle(view);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("answer-sources")), sources);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("answer-actions")), actions);
  EXPECT_EQ(sources->findChild<CitationSourceList*>(), list);
  // The selection is a marker number while the accessible items go by row: marker 2 sits in row 1.
  EXPECT_EQ(list->selected(), std::optional<qint64>(2));
  EXPECT_FALSE(list->accessibleItem(0).state.selected);
  EXPECT_TRUE(list->accessibleItem(1).state.selected);
}

// A stream that connects again sends the whole text so far, which may differ
// from the one shown before its last paragraphs as well as after them: the
// views of the paragraphs shown as they were are kept, with their words as
// measured, and only the changed stretch is laid out, yet the answer reads
// and is placed as one made from the resent text.
TEST_F(AskViewsTest, AResentTextLaysOutOnlyTheParagraphsThatChanged) {
  struct Case {
    const char* name;
    QString shown;
    QString resent;
    // Shown paragraph index to resent paragraph index, for the views kept.
    QList<std::pair<int, int>> kept;
    // The rise in paragraphRebuilds() that the resent text may cause. A paragraph that only loses
    // the caret counts as well: when a, b grows to a, b, c, b gives up its caret and c is new,
    // which makes 2.
    int laidOut;
  };
  const QString a = QStringLiteral("Coarse grids fix the smooth error [1] on every level.");
  const QString b = QStringLiteral("The smoother damps the rest [2].");
  const QString c = QStringLiteral("Anisotropy is not settled [No source]. A stretched mesh was tried");
  const QString x = QStringLiteral("Relaxation sweeps alternate directions.");
  // An empty line separates paragraphs, so each string in the list becomes one paragraph view.
  const auto join = [](const QStringList& parts) { return parts.join(QStringLiteral("\n\n")); };
  // In "earlier paragraphs come first", b and c move from places 0 and 1 to 2 and 3, and only x
  // and a are laid out. In "a paragraph between dropped" everything that remains was on screen
  // before, so nothing is laid out although two views change place.
  const QList<Case> cases{
      {"the same text", join({a, b, c}), join({a, b, c}), {{0, 0}, {1, 1}, {2, 2}}, 0},
      {"earlier paragraphs come first", join({b, c}), join({x, a, b, c}), {{0, 2}, {1, 3}}, 2},
      {"a paragraph shown in part",
       join({QStringLiteral("every level."), b, c}),
       join({a, b, c}),
       {{1, 1}, {2, 2}},
       1},
      {"a paragraph between dropped", join({a, x, b, c}), join({a, b, c}), {{0, 0}, {2, 1}, {3, 2}}, 0},
      {"one changed between", join({a, x, c}), join({a, b, c}), {{0, 0}, {2, 2}}, 1},
      {"a text that grew", join({a, b}), join({a, b, c}), {{0, 0}, {1, 1}}, 2},
  };
  service.on("GET", api("/ask/answers/an1/events"), FixtureReply::events({}, FixtureReply::End::hold));
  thread({{{"id", "q1"}, {"text", "Why?"}, {"answer", {{"id", "an1"}, {"status", "writing"}}}}});
  ASSERT_TRUE(test::waitUntil([&] { return ask->state().streamingAnswerId.has_value(); }));
  // "connected" announces a new connection, so the delta after it is the whole text and replaces
  // what was shown. A further delta without it would be added to the text, which is how the
  // scrolling test below makes its thread grow.
  const auto send = [&](const QString& text) {
    AskControllerProbe::deliver(*ask, SseEvent{QStringLiteral("connected"), QStringLiteral("{}")});
    AskControllerProbe::deliver(
        *ask, SseEvent{QStringLiteral("delta"),
                       QString::fromStdString(nlohmann::json{{"text", text.toStdString()}}.dump())});
  };
  for (const Case& step : cases) {
    SCOPED_TRACE(step.name);
    send(step.shown);
    AnswerView* view = answerView();
    // Pointers and word counts from before the resend, against which the views that should be kept
    // are compared.
    const QList<AnswerParagraphView*> before = view->paragraphs();
    QList<qint64> measured;
    for (const AnswerParagraphView* paragraph : before) measured << paragraph->measured();
    const int rebuilt = view->paragraphRebuilds();

    send(step.resent);
    settle(view);
    const QList<AnswerParagraphView*> after = view->paragraphs();
    // The reference: a view made only now, from the resent text and at the same width. Text,
    // caret, pieces and geometry of the updated view have to equal its own, so keeping old views
    // may not show in the result.
    AnswerView* fresh = answerView();
    ASSERT_EQ(after.size(), fresh->paragraphs().size());
    for (int i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i]->plainText(), fresh->paragraphs()[i]->plainText()) << i;
      EXPECT_EQ(after[i]->content().caret, fresh->paragraphs()[i]->content().caret) << i;
      EXPECT_EQ(after[i]->pieces(), fresh->paragraphs()[i]->pieces()) << i;
      EXPECT_EQ(after[i]->geometry(), fresh->paragraphs()[i]->geometry()) << i;
    }
    for (const auto& [from, to] : step.kept) {
      // Stops the test before an index beyond the list is used, should the view have fewer
      // paragraphs than the case expects.
      ASSERT_LT(to, after.size());
      EXPECT_EQ(after[to], before[from]) << from << " shown as " << to;
      EXPECT_EQ(after[to]->measured(), measured[from])
          << "nothing of paragraph " << from << " measured again";
    }
    EXPECT_EQ(view->paragraphRebuilds() - rebuilt, step.laidOut);
    // Both views of this case go before the next text is sent, so that they do not follow it as
    // well. The pointers in the lists above are not to be used after this.
    widgets.clear();
  }
}

TEST_F(AskViewsTest, AThreadKeepsToTheEndAsItStreamsUntilTheReaderScrollsAway) {
  service.on("GET", api("/ask/answers/an1/events"), FixtureReply::events({}, FixtureReply::End::hold));
  thread({{{"id", "q1"}, {"text", "Why?"}, {"answer", {{"id", "an1"}, {"status", "writing"}}}}});
  ASSERT_TRUE(test::waitUntil([&] { return ask->state().streamingAnswerId.has_value(); }));
  auto* view = new ThreadView(*ask, *app, &composerText, {});
  widgets.emplace_back(view);
  view->resize(640, 360);
  view->show();
  QScrollBar* bar = view->list()->verticalScrollBar();
  // Each delta is a sentence with an empty line after it, so every piece adds a paragraph.
  // setInputs() after each one makes the view take in the controller's new state.
  const auto piece = [&](int paragraphs) {
    for (int i = 0; i < paragraphs; ++i) {
      const nlohmann::json delta{
          {"text", "The smoother damps the rough part of the error on each grid.\n\n"}};
      AskControllerProbe::deliver(*ask,
                                  SseEvent{QStringLiteral("delta"), QString::fromStdString(delta.dump())});
      view->setInputs({});
    }
  };
  piece(14);
  // The maximum has to be above zero first: before the text is taller than the view, value and
  // maximum are both 0 and would already count as equal.
  QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

  // The reader scrolls up: the list lets go, and laying it out again keeps it there.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  // Narrowing the view from 640 to 520 wraps the text into more lines, which changes the scroll
  // range. Waiting for that change makes sure the new layout has happened before the position is
  // read.
  const int before = bar->maximum();
  view->resize(520, 360);
  QTRY_VERIFY(bar->maximum() != before);
  EXPECT_EQ(bar->value(), 0);

  // The next piece takes it to the end again.
  piece(3);
  QTRY_VERIFY(bar->value() > 0 && bar->value() == bar->maximum());
  EXPECT_GT(view->jumps(), 0);
}

TEST_F(AskViewsTest, ASettledAnswerShowsChipsSourcesTheGapNoteVersionsAndActions) {
  // The text has five markers but citations only for 1 and 2: [1] occurs twice, [7] has no
  // citation behind it and [No source] marks a statement that none supports. "grounded" is false,
  // which brings the note about the gap.
  nlohmann::json answer{{"id", "an1"},
                        {"status", "complete"},
                        {"text", kSettledText},
                        {"grounded", false},
                        {"retrieved_count", 12},
                        {"version", 1},
                        {"versions", 3},
                        {"citations",
                         {{{"marker", 1},
                           {"paper_title", "A multigrid tutorial"},
                           {"first_author", "Briggs"},
                           {"year", 2000},
                           {"page", 12},
                           {"score", 0.912},
                           {"paper_id", 2001}},
                          {{"marker", 2},
                           {"paper_title", "Smoothers for anisotropic problems"},
                           {"is_abstract", true},
                           {"openable", false},
                           {"paper_id", 2002}}}}};
  thread({{{"id", "q1"}, {"text", "How do smoothers work?"}, {"answer", answer}}});
  QList<qint64> picked;
  AnswerView::Callbacks callbacks;
  // Only writes down the marker and does not ask the controller to select anything, so the
  // selected chip checked below owes its state to the opening of the thread.
  callbacks.onPick = [&](const Answer&, qint64 marker) { picked << marker; };
  AnswerView* view = answerView(AnswerPolicy{true, true, true, std::nullopt}, callbacks);

  auto* seven = view->findChild<InlineCitation*>(InlineCitation::keyFor(7));
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->toolTip(), "Source");
  EXPECT_FALSE(seven->enabledTap()) << "no citation 7";
  EXPECT_EQ(seven->accessibleRole(), QAccessible::StaticText);
  const QList<InlineCitation*> ones = view->findChildren<InlineCitation*>(InlineCitation::keyFor(1));
  ASSERT_EQ(ones.size(), 2);
  EXPECT_EQ(ones[0]->accessibleFallbackName(), "Citation 1");
  EXPECT_EQ(ones[0]->accessibleRole(), QAccessible::Button);
  test::click(ones[0]);
  EXPECT_EQ(picked, QList<qint64>{1});
  EXPECT_TRUE(ones[0]->selected()) << "the first citation is selected when the thread opens";

  auto* gap = view->findChild<QWidget*>(QStringLiteral("answer-gap-note"));
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->findChild<TextLabel*>()->text(),
            "No passage in scope supports an answer to this, so it was not charged.");
  auto* rule = view->findChild<MicroRule*>();
  ASSERT_TRUE(rule);
  // Counts the citations, not the chips: [1] is used twice in the text and still counts once.
  EXPECT_EQ(rule->trailing(), QStringLiteral("2 OF 12 PASSAGES CITED"));
  auto* earlier = view->findChild<DIconButton*>(QStringLiteral("answer-version-earlier"));
  ASSERT_TRUE(earlier);
  // Version 1 of 3 has nothing before it. The button may be off as a widget or only for assistive
  // technology; either one satisfies the check.
  EXPECT_FALSE(earlier->isEnabled() && earlier->accessibleState().disabled == false);
  EXPECT_EQ(view->findChild<TextLabel*>(QStringLiteral("answer-version-counter"))->text(), "1 OF 3");
  EXPECT_TRUE(view->findChild<DButton*>(QStringLiteral("answer-insert")));
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("answer-ask-again")));
  grab(view, QStringLiteral("ask-answer-settled"));
}

// The total is shown only if it is at least the number cited. With 2 cited and 1 retrieved the
// line would contradict itself, so it drops the total and reads "2 PASSAGES CITED".
TEST(AskSourcesCount, NeverReadsFewerPassagesThanWereCited) {
  struct Case {
    qsizetype cited;
    qint64 retrieved;
    const char* expected;
  };
  const Case cases[] = {
      {3, 12, "3 OF 12 PASSAGES CITED"},
      {1, 1, "1 OF 1 PASSAGE CITED"},
      {2, 2, "2 OF 2 PASSAGES CITED"},
      // The service left the count out, or gave one below what the answer cites.
      {1, 0, "1 PASSAGE CITED"},
      {2, 1, "2 PASSAGES CITED"},
  };
  for (const Case& c : cases) EXPECT_EQ(sourcesCount(c.cited, c.retrieved), c.expected) << c.cited;
}

TEST_F(AskViewsTest, ASourceRowShowsTheAnswersOwnScore) {
  // No "retrieved_count", and the second citation comes without its score.
  nlohmann::json answer{
      {"id", "an1"},
      {"status", "complete"},
      {"text", "Smoothing damps it [1] [2]."},
      {"citations",
       {{{"marker", 1}, {"paper_title", "A multigrid tutorial"}, {"page", 4}, {"score", 0.9}},
        {{"marker", 2}, {"paper_title", "Smoothers"}, {"page", 7}}}}};
  // The thread is loaded before the two passages below are registered; they are fetched by the
  // explicit selectMarker() calls further down.
  thread({{{"id", "q1"}, {"text", "How?"}, {"answer", answer}}});
  service.on("GET", api("/ask/answers/an1/citations/2"),
             FixtureReply::json(200, R"({"answer_id": "an1", "marker": 2, "paper_title": "Smoothers",
               "hit": "The smoother damps it.", "score": 0.74, "locus": {"page": 7}})"));
  // The first row keeps its own score when its passage says otherwise.
  service.on(
      "GET", api("/ask/answers/an1/citations/1"),
      FixtureReply::json(200, R"({"answer_id": "an1", "marker": 1, "paper_title": "A multigrid tutorial",
               "hit": "Coarse grids.", "score": 0.2, "locus": {"page": 4}})"));
  AnswerView* view = answerView();
  auto* rule = view->findChild<MicroRule*>();
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->trailing(), QStringLiteral("2 PASSAGES CITED"));
  // The last part of a row's description: "p. 4 · MATCH 0.90" gives "MATCH 0.90". The list is
  // looked up at every call, so the result is right even if the view has made a new one. An empty
  // string means there is no row for the marker.
  const auto match = [&](int marker) {
    auto* list = view->findChild<CitationSourceList*>();
    for (int i = 0; list && i < list->rowCount(); ++i) {
      if (list->markerAt(i) == marker) return list->rowDescription(i).section(QStringLiteral(" · "), -1);
    }
    return QString();
  };
  EXPECT_EQ(match(2), "MATCH —");

  // A row shows the answer's own score: the passage loaded for it says
  // nothing about the row.
  test::await(ask->selectMarker(2));
  // Confirms that a passage did load. Without one, an unchanged row would say nothing about
  // whether a passage's 0.74 is kept out of it.
  ASSERT_TRUE(ask->state().citation);
  QApplication::processEvents();
  EXPECT_EQ(match(2), "MATCH —");
  test::await(ask->selectMarker(1));
  QApplication::processEvents();
  // The answer's 0.9 is shown with two decimals; the 0.2 in the passage fetched for the same
  // marker must not replace it.
  EXPECT_EQ(match(1), "MATCH 0.90") << "a row's own score stays";
}

// Hundreds of sources are one list: one Tab stop whose rows the arrow keys
// walk, opened by Enter or a click on the row under the pointer (not the gap
// between rows), each row named for assistive technology and its tooltip the
// paper's title as plain text.
TEST_F(AskViewsTest, TheSourcesListIsOneTabStopWhoseRowsTheKeysAndThePointerOpen) {
  nlohmann::json citations = nlohmann::json::array();
  citations.push_back({{"marker", 1}, {"paper_title", "A multigrid tutorial"}, {"page", 4}, {"score", 0.9}});
  // An empty title, for the name a row falls back to; the next one holds markup, which the tooltip
  // has to show as plain characters.
  citations.push_back({{"marker", 2}, {"paper_title", ""}, {"page", 5}});
  citations.push_back({{"marker", 3}, {"paper_title", "<b>Smoothers</b>"}, {"page", 7}});
  // Markers 4 to 40 add 37 rows to the three above, enough for End and Home to have some way to
  // go.
  for (int marker = 4; marker <= 40; ++marker)
    citations.push_back({{"marker", marker}, {"paper_title", "Coarse grids"}, {"page", marker}});
  nlohmann::json answer{{"id", "an1"},
                        {"status", "complete"},
                        {"text", "Smoothing damps it [1] [2] [3]."},
                        {"citations", citations}};
  thread({{{"id", "q1"}, {"text", "How?"}, {"answer", answer}}});
  QList<qint64> picked;
  AnswerView::Callbacks callbacks;
  callbacks.onPick = [&](const Answer&, qint64 marker) { picked << marker; };
  AnswerView* view = answerView({}, callbacks);
  auto* list = view->findChild<CitationSourceList*>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->rowCount(), 40);
  // Forty rows of 52 px and the 39 gaps of 9 px between them, 2431 px in all; no gap follows the
  // last row.
  EXPECT_EQ(list->height(), 40 * 52 + 39 * 9);

  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->text(QAccessible::Name), "Sources");
  EXPECT_EQ(face->role(), QAccessible::List);
  const QStringList parts = test::accessibleParts(list);
  ASSERT_EQ(parts.size(), 40);
  EXPECT_EQ(parts[0], "A multigrid tutorial [selected]")
      << "the first citation is chosen when the thread opens";
  EXPECT_EQ(parts[1], "Source 2") << "a row without a title is named by its number";
  EXPECT_EQ(list->accessibleItem(2).role, QAccessible::Button);
  QAccessibleInterface* first = face->child(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(QAccessible::Description), "p. 4 · MATCH 0.90")
      << "what the row shows beside the title";
  // Parts are counted from 0 and markers from 1, so part 2 opens marker 3.
  test::pressAccessiblePart(list, 2);
  EXPECT_EQ(picked, QList<qint64>{3});

  picked.clear();
  test::click(list, list->rowRect(1).center());
  // bottom() of a QRect is its last pixel row, so 5 px further down is the middle of the 9 px gap.
  // A list that gave the gap to a neighbouring row would add a second entry here.
  test::click(list, QPoint(40, list->rowRect(1).bottom() + 5));
  EXPECT_EQ(picked, QList<qint64>{2}) << "the gap between rows opens nothing";
  EXPECT_EQ(list->rowAt(QPoint(40, list->rowRect(39).bottom() + 1)), -1);

  // Asks for the tooltip directly with the event Qt would send, instead of waiting for the pointer
  // to rest on the row. sendEvent() returns after the handler has run, so the text can be read at
  // once.
  QHelpEvent over(QEvent::ToolTip, list->rowRect(2).center(), list->mapToGlobal(list->rowRect(2).center()));
  QApplication::sendEvent(list, &over);
  EXPECT_EQ(QToolTip::text(), plainToolTip(QStringLiteral("<b>Smoothers</b>")));
  QToolTip::hideText();

  // The keyboard comes to the chosen row and walks from there.
  picked.clear();
  test::await(ask->selectMarker(3));
  settle(view);
  EXPECT_EQ(list->selected(), std::optional<qint64>(3));
  test::keyboardFocus(list);
  // Row 2 is the one with marker 3, chosen just before. Keyboard focus starts from the selection,
  // not from the top of the list.
  EXPECT_EQ(list->currentRow(), 2);
  // Each step goes on from the row the previous one reached. Down on the last row and Up on the
  // first stay where they are: the keys do not wrap around. The walk ends on row 1, which the
  // lines after it rely on.
  const struct {
    int key;
    int row;
  } steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Up, 2}, {Qt::Key_End, 39}, {Qt::Key_Down, 39},
               {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}};
  for (const auto& step : steps) {
    test::key(list, step.key);
    EXPECT_EQ(list->currentRow(), step.row) << step.key;
  }
  EXPECT_EQ(test::accessibleParts(list)[1], "Source 2 [focused]");
  // Return and Space both open the current row, hence marker 2 twice.
  test::key(list, Qt::Key_Return);
  test::key(list, Qt::Key_Space);
  EXPECT_EQ(picked, (QList<qint64>{2, 2}));

  // Forty rows, one stop: Tab leaves the list and Shift+Tab comes back to it.
  QTest::keyClick(list, Qt::Key_Tab);
  // Whatever comes after the list in the focus order; the test needs only that it is a widget
  // other than the list and that Shift+Tab leads back from it.
  QWidget* next = QApplication::focusWidget();
  EXPECT_NE(next, list);
  ASSERT_TRUE(next);
  QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST_F(AskViewsTest, StoppedFailedAndUncitedAnswersShowTheirNotesAndNoInsert) {
  struct Case {
    const char* name;
    nlohmann::json answer;
    const char* note;
    QString text;
  };
  // The stopped answer has some text and the failed one has none, only an error, which ends up in
  // brackets in the note. That difference decides about the action row below.
  const std::vector<Case> cases{{"Stopped",
                                 {{"id", "a"}, {"status", "stopped"}, {"text", "Part"}},
                                 "answer-stopped",
                                 "STOPPED · NOT CHARGED"},
                                {"Failed",
                                 {{"id", "a"}, {"status", "failed"}, {"error", "model busy"}},
                                 "answer-failed",
                                 "This answer could not be written, and nothing was charged. (model busy)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thread({{{"id", std::string("q-") + c.name}, {"text", "Q"}, {"answer", c.answer}}});
    AnswerView* view = answerView(AnswerPolicy{true, true, true, std::nullopt});
    auto* note = view->findChild<TextLabel*>(QString::fromLatin1(c.note));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), c.text);
    EXPECT_FALSE(view->findChild<DButton*>(QStringLiteral("answer-insert"))) << "no citations, no insert";
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("answer-sources")));
    // value() gives an empty string when the key is absent, as for the failed answer, so no action
    // row is expected there; "Part" of the stopped one calls for a row.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("answer-actions")) != nullptr,
              !c.answer.value("text", "").empty())
        << "an empty text has no action row";
    // Both cases use conversation id "t" with different answers, so the test leaves the thread
    // before the next case opens it.
    ask->open(QStringLiteral("new"));
  }
}

struct ReasonCase {
  // Becomes part of the test's name, where gtest accepts only letters, digits and underscores;
  // hence "CannotSpend" in one word.
  const char* name;
  ComposerInputs inputs;
  QString text;
  // The sentence shown to the user, or nothing. It does not go hand in hand with disabled: a blank
  // question and a busy composer block sending without giving a reason.
  std::optional<QString> reason;
  bool disabled;
  QString label;
};

class ComposerReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// The inputs of a composer that knows its price, with the rest at their defaults. A flag left out
// of the JSON does not block: {"credits", 1} alone allows asking, as the Priced case shows.
ComposerInputs withQuote(Json quote) {
  ComposerInputs inputs;
  inputs.quote = AskQuote::fromJson(std::move(quote));
  return inputs;
}

TEST_P(ComposerReasonTest, DecidesTheReasonAndTheLabel) {
  const ReasonCase& c = GetParam();
  const ComposerDecision decided = decideComposer(c.inputs, c.text);
  EXPECT_EQ(decided.reason, c.reason);
  EXPECT_EQ(decided.disabled, c.disabled);
  EXPECT_EQ(decided.sendLabel, c.label);
}

// When asking is blocked with a reason, the send label repeats it, except offline, where it is the
// shorter first sentence. CannotAfford gives no balance, and the sentence then says 0. Three
// blanks count as no question at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposerReasonTest,
    ::testing::Values(
        ReasonCase{
            "Offline", ComposerInputs{.online = false}, "Why?",
            QStringLiteral(
                "Asking needs a connection. Saved papers and queued library edits still work offline."),
            true, "Asking needs a connection"},
        ReasonCase{"Blocked", ComposerInputs{.blockedReason = QStringLiteral("This project is archived.")},
                   "Why?", QStringLiteral("This project is archived."), true, "This project is archived."},
        ReasonCase{"CannotSpend", withQuote({{"credits", 2}, {"can_spend", false}}), "Why?",
                   QStringLiteral("Only members allowed to spend the owner’s credits can ask."), true,
                   "Only members allowed to spend the owner’s credits can ask."},
        ReasonCase{
            "CannotAfford", withQuote({{"credits", 5}, {"can_afford", false}}), "Why?",
            QStringLiteral(
                "Needs credits: a question needs 5, and the owner’s balance has 0. Your question is kept."),
            true, "Needs credits: a question needs 5, and the owner’s balance has 0. Your question is kept."},
        ReasonCase{"Priced", withQuote({{"credits", 1}}), "Why?", std::nullopt, false, "Ask · 1 credits"},
        ReasonCase{"Checking", ComposerInputs{.quoteLoading = true}, "Why?",
                   QStringLiteral("Checking the question cost…"), true, "Checking the question cost…"},
        ReasonCase{"Blanks", ComposerInputs{}, "   ", std::nullopt, true, "Ask"},
        ReasonCase{"Busy", ComposerInputs{.busy = true}, "Why?", std::nullopt, true, "Ask"}),
    test::CaseName());

// Widgets and functions that receive plain inputs, without service, session or controller.
class AskKitTest : public test::KitTest {};

// A row keeps its facts while its record and the day stay the same; they are
// told again, as a first row would tell them, when either moves on.
TEST_F(AskKitTest, ARailRowTellsItsFactsAgainOnlyForANewRecordOrANewDay) {
  const auto threads = [](const char* title) {
    return QList<ConversationSummary>{ConversationSummary::fromJson(Json{
        {"id", "t1"}, {"title", title}, {"question_count", 2}, {"last_used_at", "2026-03-03T12:00:00Z"}})};
  };
  // Six days after the thread's time it is told by its weekday, seven days
  // after by its date.
  const QDateTime sixDays = QDateTime::fromString(QStringLiteral("2026-03-09T11:00:00Z"), Qt::ISODate);
  // The time of day is chosen with care: an hour after 11:00 on the 9th is still the 9th, while
  // one day more is the 10th, the seventh day after the thread's time.
  const QList<ConversationSummary> first = threads("Smoothers");
  const struct {
    const char* name;
    QList<ConversationSummary> then;
    QDateTime now;
    bool changed;
  } cases[] = {
      {"the same records an hour later", first, sixDays.addSecs(3600), false},
      {"the same records the next day", first, sixDays.addDays(1), true},
      {"a renamed record", threads("Coarse grids"), sixDays, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadsRail rail({});
    const QList<RailItem> items = mergeRail(first, {}, {});
    rail.setInputs({.items = items, .threadTotal = 1, .now = sixDays});
    ASSERT_TRUE(rail.row(QStringLiteral("thread:t1")));
    // A copy, because the row will be given new inputs; a reference would show the new facts on
    // both sides of the comparison. The facts read afterwards can be a reference.
    const AskRailRowFacts before = rail.row(QStringLiteral("thread:t1"))->facts();
    // The earlier items are passed as the last argument, so that entries whose records have not
    // changed can be taken over from them.
    const QList<RailItem> next = mergeRail(c.then, {}, {}, items);
    rail.setInputs({.items = next, .threadTotal = 1, .now = c.now});
    const AskRailRowFacts& after = rail.row(QStringLiteral("thread:t1"))->facts();
    // Facts that were kept must equal those worked out afresh for the current time. This catches a
    // row that saves work but goes on showing yesterday's wording.
    EXPECT_EQ(after, askRailRowFacts(next[0], c.now));
    EXPECT_EQ(!(after == before), c.changed);
  }
}

// The list is fetched again after every answer, and every record is decoded
// anew: a row whose record reads as before keeps its entry and its facts (none
// is told again), a row whose record changed takes the new one.
TEST_F(AskKitTest, AReloadKeepsTheEntriesOfRowsWhoseRecordsReadTheSame) {
  // Every call decodes new records, as a fetch would, so equal content comes in separate objects.
  const auto fetched = [](const char* secondTitle) {
    return QList<ConversationSummary>{
        ConversationSummary::fromJson(Json{{"id", "t1"}, {"title", "Smoothers"}, {"question_count", 2}}),
        ConversationSummary::fromJson(Json{{"id", "t2"}, {"title", secondTitle}, {"question_count", 1}})};
  };
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-09T11:00:00Z"), Qt::ISODate);
  ThreadsRail rail({});
  const QList<RailItem> items = mergeRail(fetched("Coarse grids"), {}, {});
  rail.setInputs({.items = items, .threadTotal = 2, .now = now});
  // The row widgets, found by the kind and id of their thread. They should survive the reload,
  // including the second row, whose title changes.
  AskRailRow* first = rail.row(QStringLiteral("thread:t1"));
  AskRailRow* second = rail.row(QStringLiteral("thread:t2"));
  ASSERT_TRUE(first && second);

  const QList<RailItem> reloaded = mergeRail(fetched("Restriction"), {}, {}, items);
  rail.setInputs({.items = reloaded, .threadTotal = 2, .now = now});
  ASSERT_EQ(rail.row(QStringLiteral("thread:t1")), first);
  ASSERT_EQ(rail.row(QStringLiteral("thread:t2")), second);
  // Asks whether it is the same entry object, not merely an equal one; only the retitled thread
  // may get another.
  EXPECT_TRUE(first->item().sameEntry(items[0])) << "the same content: the entry made before";
  EXPECT_FALSE(second->item().sameEntry(items[1]));
  EXPECT_EQ(second->facts().title, QStringLiteral("Restriction"));
  EXPECT_EQ(first->facts(), askRailRowFacts(items[0], now));
}

// A row is as tall as its content at the width the rail gives it: a title
// that wraps there keeps its second line and the scope line under it, in
// every view, whether the row is new or an earlier one retitled.
TEST_F(AskKitTest, ARailRowIsAsTallAsItsWrappedTitleNeedsAtItsWidth) {
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-19T11:00:00Z"), Qt::ISODate);
  // The thread "s1" always has a one-line title and gives the height to compare with; "t1" carries
  // the title of the case.
  const auto items = [](const char* title) {
    return mergeRail(
        {ConversationSummary::fromJson(Json{{"id", "s1"}, {"title", "Smoothers"}}),
         ConversationSummary::fromJson(Json{
             {"id", "t1"}, {"title", title}, {"question_count", 1}, {"deleted_at", "2026-12-12T10:00:00Z"}})},
        {}, {});
  };
  const struct {
    const char* name;
    RailView view;
    const char* title;
    bool wraps;
  } cases[] = {
      {"a short title, deleted view", RailView::deleted, "Smoothing", false},
      {"a title that wraps only at the row's width, deleted view", RailView::deleted,
       "Coarse-grid correction, step by step", true},
      {"the same title in the active view", RailView::active, "Coarse-grid correction, step by step", true},
      {"a title past two lines, deleted view", RailView::deleted,
       "Coarse-grid correction, step by step, for anisotropic operators on stretched meshes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs twice: once with the title there from the start, and once with a row that
    // was laid out for the short title first and has to grow.
    for (const bool retitled : {false, true}) {
      SCOPED_TRACE(retitled ? "retitled" : "new");
      ThreadsRail rail({});
      rail.resize(ThreadsRail::kWidth, 600);
      rail.show();
      rail.setInputs({.items = items(retitled ? "Smoothers" : c.title), .view = c.view, .now = now});
      if (retitled) {
        // Lets the rail finish its layout for the short title. Without this the two inputs would
        // merge into a single layout and the retitled run would be the same as the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        rail.setInputs({.items = items(c.title), .view = c.view, .now = now});
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      const AskRailRow* single = rail.row(QStringLiteral("thread:s1"));
      const AskRailRow* row = rail.row(QStringLiteral("thread:t1"));
      ASSERT_TRUE(single && row);
      ASSERT_GT(row->width(), 0);
      // A row's height with its title on a single line, from the same rail and view and thus at
      // the same width.
      const int oneLine = single->height();
      const QuorvelTextStyle titleStyle = QuorvelType::of(row).sans(13, {.height = 1.4, .weight = 500});
      // The title is measured here on its own at the row's width less 34 px, and the height
      // divided by that of a line gives the number of lines. Rounding takes care of fractions, and
      // the limit of 2 stands for a row cutting longer titles: three or more lines count as 2.
      const double lines = std::min(
          2.0,
          std::round(measureText(c.title, titleStyle, row->width() - 34).height() / titleStyle.lineHeight()));
      EXPECT_EQ(lines > 1, c.wraps) << lines;
      // Its title's lines and, under them, the scope line, all inside the row.
      const double scopeLineBottom = 7 + lines * titleStyle.lineHeight() + 3 + 15;
      EXPECT_LE(scopeLineBottom, row->height()) << row->width();
      EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
      // A row is taller than the one-line row exactly when its title wraps, so space reserved for
      // a second line that is not there would fail too.
      EXPECT_EQ(row->height() > oneLine, c.wraps) << row->height() << " against " << oneLine;
    }
  }
}

// The list reloads after every answer: with rows on screen that lays nothing
// out anew, only the foot links go while it loads; an empty list that loads
// says so.
TEST_F(AskKitTest, AListReloadingUnderItsRowsOnlyHidesItsFootWhileAnEmptyOneSaysItLoads) {
  ThreadsRail rail({});
  const QList<RailItem> items = mergeRail(
      {ConversationSummary::fromJson(Json{{"id", "t1"}, {"title", "Smoothers"}, {"question_count", 2}})}, {},
      {});
  // The rail is never shown here, so isVisible() would be false for all its links. isVisibleTo()
  // tells whether a link would appear if the rail did.
  const auto footShown = [&rail] {
    // The test for an empty list is needed because all_of() is true for no elements at all.
    const QList<HoverTap*> links = rail.footLinks();
    return !links.isEmpty() && std::all_of(links.begin(), links.end(),
                                           [&rail](HoverTap* link) { return link->isVisibleTo(&rail); });
  };
  rail.setInputs({.items = items, .threadTotal = 1});
  // Taken after the first inputs are in, so later calls are measured against a rail that has been
  // built once.
  const int builds = rail.structureBuilds();
  ASSERT_TRUE(footShown());
  rail.setInputs({.items = items, .threadTotal = 1, .loading = true});
  EXPECT_EQ(rail.structureBuilds(), builds);
  EXPECT_FALSE(footShown());
  EXPECT_TRUE(rail.row(QStringLiteral("thread:t1")));
  rail.setInputs({.items = items, .threadTotal = 1});
  EXPECT_EQ(rail.structureBuilds(), builds);
  EXPECT_TRUE(footShown());

  // No items and loading: the note about loading takes the place of the rows. The same empty rail
  // without loading gives the invitation below, so the two states must not be mixed up.
  rail.setInputs({.loading = true});
  EXPECT_EQ(rail.note(), QStringLiteral("Loading threads…"));
  EXPECT_FALSE(footShown());
  rail.setInputs({});
  EXPECT_EQ(rail.note(), QStringLiteral("No threads yet. Ask something, or compare papers, to start one."));
  EXPECT_TRUE(footShown());
}

// A paragraph's words, chips and caret with the chips' states, as laid out.
struct ParagraphLayout {
  QList<AnswerParagraphView::Piece> pieces;
  int height = 0;
  QStringList chips;  // each chip's name, geometry, selection and tool tip, in order of place
  // Compares all three members, so a difference in a chip's state alone is enough to make two
  // layouts unequal.
  friend bool operator==(const ParagraphLayout&, const ParagraphLayout&) = default;
};

ParagraphLayout layoutOf(const AnswerParagraphView& view) {
  // The height is asked for at the view's present width, so two layouts can only be compared if
  // both views were given the same width.
  ParagraphLayout out{view.pieces(), view.heightForWidth(view.width()), {}};
  QList<InlineCitation*> chips = view.findChildren<InlineCitation*>();
  // findChildren() follows the order in which chips became children, and that may differ between a
  // paragraph that grew and one built at once. Sorting by line and then from left to right makes
  // the lists comparable.
  std::sort(chips.begin(), chips.end(), [](InlineCitation* a, InlineCitation* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  for (InlineCitation* chip : chips) {
    QRect g = chip->geometry();
    out.chips << QStringLiteral("%1 %2,%3 %4x%5 %6 %7")
                     .arg(chip->objectName())
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(chip->selected())
                     .arg(chip->toolTip());
  }
  return out;
}

// gtest calls this when a comparison fails and finds it through the type's namespace, so it has to
// stay beside the type. It prints counts and chips in place of every piece.
void PrintTo(const ParagraphLayout& layout, std::ostream* os) {
  *os << layout.pieces.size() << " pieces, height " << layout.height << ", chips "
      << layout.chips.join(QStringLiteral("; ")).toStdString();
}

AnswerParagraphView::Content paragraphContent(const QString& text, bool caret,
                                              std::optional<qint64> selected) {
  AnswerParagraphView::Content content;
  // Only the first paragraph of the text is used. value(0) gives an empty list when there is none,
  // so an empty text is allowed, as in the case that cuts back to nothing.
  content.segments = answerParagraphs(text).value(0);
  // Marker 2 is left out on purpose of this list: the texts below use it too, so a chip without a
  // title is covered along with titled ones.
  content.titles = {{1, QStringLiteral("A multigrid tutorial")}, {3, QStringLiteral("Smoothers")}};
  content.selected = selected;
  content.caret = caret;
  return content;
}

// The texts a paragraph shows one after the other, as a stream sends them.
QStringList streamedTexts(const QStringList& tokens) {
  QStringList texts;
  QString text;
  // Each entry is everything received so far: "Multi", "gr", "id" gives "Multi", "Multigr",
  // "Multigrid".
  for (const QString& token : tokens) texts << (text += token);
  return texts;
}

// A paragraph that takes a stream piece by piece keeps the words it had and
// lays out only what each piece adds; what it shows must still be what a
// paragraph made from the whole text at once shows, whatever the stream does.
TEST_F(AskKitTest, AStreamedParagraphLaysOutAsOneBuiltFromItsWholeText) {
  QStringList words;
  // The remainders spread the special pieces over the text at different distances, so they fall at
  // various places on a line and sometimes next to one another.
  for (int i = 0; i < 160; ++i) {
    words << QStringLiteral("smooth") + QString::number(i % 9) + QLatin1Char(' ');
    // Markers split over pieces, as tokens split them.
    if (i % 23 == 5) words << QStringLiteral("[") << QStringLiteral("1") << QStringLiteral("] ");
    // The first piece completes one marker and opens the next, whose inside has a blank. Until
    // "source] " arrives, that blank must not settle anything as a finished word for good.
    if (i % 37 == 11) words << QStringLiteral("[3][No ") << QStringLiteral("source] ");
    // A single line break stays within the paragraph, so all of this text remains the one
    // paragraph being compared.
    if (i % 41 == 40) words << QStringLiteral("line\nbreak ");
    // A full stop streamed against a chip after it.
    if (i % 19 == 3) words << QStringLiteral("[2") << QStringLiteral("]") << QStringLiteral(". ");
    // The comma comes as a piece of its own, after the chip is complete, and so has to be joined
    // to something already laid out.
    if (i % 31 == 17) words << QStringLiteral("[No source]") << QStringLiteral(", ");
  }
  // Entry k is the text after k + 1 pieces, so grown[59] below is the last of the first 60.
  const QStringList grown = streamedTexts(words);
  struct Step {
    QString text;
    bool caret;
    std::optional<qint64> selected;
  };
  const auto steps = [](const QStringList& texts, bool caret) {
    QList<Step> out;
    for (const QString& text : texts) out << Step{text, caret, std::nullopt};
    return out;
  };
  QList<Step> settled = steps(grown.mid(0, 60), true);
  // The last piece ends the stream: the caret goes and a chip is chosen.
  settled << Step{grown[59], false, 1} << Step{grown[59] + QStringLiteral("[3]"), false, 3};
  // The cases cover what a stream can do to a paragraph: add words, lengthen the last word,
  // replace the text, shorten it down to nothing, and end. In "a word growing inside" the piece "p
  // [" finishes a word and opens a marker at once.
  const struct {
    const char* name;
    QList<Step> steps;
  } cases[] = {
      {"growing word by word", steps(grown, true)},
      {"a word growing inside", steps(streamedTexts({"Multi", "gr", "id", " sm", "oothers", " dam", "p [",
                                                     "1", "]", "[No", " source]"}),
                                      true)},
      {"starting over with another text",
       steps({grown[80], QStringLiteral("Another answer [3] entirely"), grown[120]}, true)},
      {"cut back to less", steps({grown[120], grown[40], grown[41], QString()}, true)},
      {"settling", settled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One widget goes through all the steps of a case and so carries over whatever it kept from
    // earlier texts; a mistake in reusing that shows up against the fresh one.
    AnswerParagraphView streamed;
    streamed.resize(300, 40);
    for (int i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(c.steps[i].text.toStdString());
      streamed.setContent(paragraphContent(c.steps[i].text, c.steps[i].caret, c.steps[i].selected), {});
      // Every few pieces and at the end: a fresh build costs what the whole text costs.
      if (i % 7 != 0 && i != c.steps.size() - 1) continue;
      AnswerParagraphView fresh;
      fresh.resize(300, 40);
      fresh.setContent(paragraphContent(c.steps[i].text, c.steps[i].caret, c.steps[i].selected), {});
      // Stops at the first difference, since the steps after it build on the same widget and would
      // mostly repeat the failure. The trace above names the text.
      ASSERT_EQ(layoutOf(streamed), layoutOf(fresh));
    }
  }

  // Each piece measures what it added and the word it may have finished,
  // never the paragraph again.
  AnswerParagraphView streamed;
  streamed.resize(300, 40);
  for (const QString& text : grown) streamed.setContent(paragraphContent(text, true, std::nullopt), {});
  const qsizetype items = streamed.pieces().size();
  EXPECT_GE(streamed.measured(), items - 1);
  // grown has 231 entries, so at most 462 measurements are allowed on top of one for each piece:
  // two for every piece that arrives. Measuring the whole paragraph each time would take many
  // thousands.
  EXPECT_LE(streamed.measured(), 2 * grown.size() + items);
}

// Punctuation written against a chip stays on the chip's line, right after
// it, at every width: the line breaks before the chip instead.
TEST_F(AskKitTest, PunctuationAfterAChipNeverStartsALine) {
  const QString text = QStringLiteral(
      "Multigrid smooths the error on each grid and corrects it on a coarser one [1]. Whether this "
      "holds for anisotropic operators is not settled [No source]. Both [1][2], say so.");
  AnswerParagraphView view;
  view.setContent(paragraphContent(text, false, std::nullopt), {});
  int glued = 0;
  // 134 widths, from 120 to 519, so that line ends fall before, inside and after the places where
  // a chip meets punctuation.
  for (int width = 120; width <= 520; width += 3) {
    SCOPED_TRACE(width);
    view.resize(width, 40);
    const QList<AnswerParagraphView::Piece> pieces = view.pieces();
    for (int i = 1; i < pieces.size(); ++i) {
      const auto& chip = pieces[i - 1];
      const auto& word = pieces[i];
      // Leaves only a word directly behind a chip. A word that starts with a blank may go to the
      // next line, and in [1][2] the second piece is itself a chip.
      if (chip.marker < 0 || word.marker >= 0 || word.text.isEmpty() || word.text.front().isSpace()) continue;
      ++glued;
      EXPECT_EQ(word.rect.top(), chip.rect.top()) << word.text.toStdString();
      // Together with the next check: the word begins at most 2.5 px inside the chip's right edge,
      // so no gap opens between the two.
      EXPECT_LT(word.rect.left(), chip.rect.right()) << word.text.toStdString();
      EXPECT_GE(word.rect.left(), chip.rect.right() - 2.5) << word.text.toStdString();
    }
  }
  // If no chip were followed by punctuation, the loop would have checked nothing and still passed.
  EXPECT_GT(glued, 0);
}

// Only the lines a piece changed are drawn again, and the paragraph grows in
// its layout when a piece starts a line: what is on screen after each piece
// is what a paragraph drawn whole shows.
TEST_F(AskKitTest, AStreamedParagraphOnScreenShowsWhatAWholeOneShows) {
  const QStringList texts =
      streamedTexts({"Coarse ", "grids ",    "fix ",   "the ",        "smooth ", "error ",       "[",
                     "1",       "] ",        "that ",  "relaxation ", "leaves ", "behind, ",     "and ",
                     "the ",    "smoother ", "damps ", "the ",        "rest ",   "[No source] ", "quickly."});
  // Makes a window with one paragraph at the top. The window owns the paragraph, and the caller
  // gets a plain pointer to it that is good as long as the returned window.
  const auto window = [](AnswerParagraphView*& paragraph) {
    auto* made = new QWidget;
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(0, 0, 0, 0);
    paragraph = new AnswerParagraphView;
    column->addWidget(paragraph);
    // Takes up the free height, so that the paragraph gets only the height it asks for and has to
    // grow through the layout when a line is added.
    column->addStretch(1);
    made->setFixedSize(180, 220);
    made->show();
    return std::unique_ptr<QWidget>(made);
  };
  // Reads back the window as it stands after its pending repaints. Rendering the widget into an
  // image would draw it whole and hide a line that was not marked for repainting.
  const auto screen = [](QWidget* shown) {
    QApplication::processEvents();
    return shown->screen()->grabWindow(shown->winId()).toImage();
  };
  AnswerParagraphView* streamed = nullptr;
  const std::unique_ptr<QWidget> streamedWindow = window(streamed);
  int lines = 0;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    streamed->setContent(paragraphContent(text, true, std::nullopt), {});
    const QImage shown = screen(streamedWindow.get());
    EXPECT_EQ(streamed->height(), streamed->heightForWidth(streamed->width()))
        << "the layout took the height";
    lines = std::max(lines, streamed->height());
    AnswerParagraphView* whole = nullptr;
    // Lives for one turn of the loop only, so this second window is gone before the streamed one
    // is grabbed again.
    const std::unique_ptr<QWidget> wholeWindow = window(whole);
    whole->setContent(paragraphContent(text, true, std::nullopt), {});
    ASSERT_EQ(shown, screen(wholeWindow.get()));
  }
  EXPECT_GT(lines, 3 * 22) << "the text ran over several lines";
}

// Tab from the empty question reaches Send: a keyboard user finds the button
// and hears why it waits, and Space on it sends nothing until there is text.
TEST_F(AskKitTest, SendIsATabStopEvenWhileTheQuestionIsEmpty) {
  // Declared before the window, so that it is still there when the window and the composer inside
  // it are destroyed.
  QTextDocument text;
  int sent = 0;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* composer = new ThreadComposer(&text, [&] { ++sent; });
  column->addWidget(composer);
  composer->setInputs(ComposerInputs{.hint = QStringLiteral("Ask")});
  window.resize(520, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTextEdit* edit = composer->field()->textEdit();
  ASSERT_TRUE(edit);
  // Clicks and keys go to the window and not to a widget, so Qt's own delivery decides who gets
  // them. Only that way does the test show where the focus really goes.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    edit->viewport()->mapTo(&window, edit->viewport()->rect().center()));
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  SendButton* send = composer->sendButton();
  ASSERT_TRUE(send->hasFocus()) << "Send is the next stop";
  EXPECT_EQ(send->accessibleRole(), QAccessible::Button);
  // Reported as disabled and yet focused: the button is not disabled as a widget, because Qt gives
  // no keyboard focus to one that is.
  EXPECT_TRUE(send->accessibleState().disabled);
  EXPECT_EQ(send->accessibleDescription(), QStringLiteral("Type a question first"));
  QTest::keyClick(window.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(sent, 0);

  // The text becomes sendable while Send has the focus. The same button has to keep the focus and
  // turn active, so a keyboard user need not find it again.
  text.setPlainText(QStringLiteral("Why?"));
  composer->setInputs(ComposerInputs{.hint = QStringLiteral("Ask")});
  ASSERT_TRUE(send->hasFocus());
  EXPECT_FALSE(send->accessibleState().disabled);
  EXPECT_TRUE(send->accessibleDescription().isEmpty());
  QTest::keyClick(window.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(sent, 1);

  composer->setInputs(ComposerInputs{.hint = QStringLiteral("Ask"), .online = false});
  // Stays reachable by Tab when offline too, so the reason for the wait can still be heard.
  EXPECT_EQ(send->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(send->accessibleDescription(), QStringLiteral("Asking needs a connection"));
}

TEST_F(AskKitTest, TheComposerTakesEveryEnterAndSendsOnlyWhenItMay) {
  QTextDocument text;
  int sent = 0;
  ThreadComposer composer(&text, [&] { ++sent; });
  composer.setInputs(ComposerInputs{.hint = QStringLiteral("Ask")});
  composer.resize(520, 160);
  composer.show();
  QTextEdit* edit = composer.field()->textEdit();
  ASSERT_TRUE(edit);
  // Sends Return straight to the text field, with a choice of modifiers and of the auto-repeat
  // flag that a key held down carries.
  const auto press = [&](Qt::KeyboardModifiers modifiers, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, modifiers, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(edit, &event);
  };
  text.setPlainText(QStringLiteral("   "));
  press(Qt::NoModifier);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(text.toPlainText(), "   ") << "no line break from Enter";
  text.setPlainText(QStringLiteral("Why?"));
  press(Qt::NoModifier, true);
  EXPECT_EQ(sent, 0) << "a held Enter neither sends nor breaks the line";
  press(Qt::NoModifier);
  EXPECT_EQ(sent, 1);
  // Puts the cursor behind the text, so that the line break from Shift+Enter comes after "Why?"
  // and not in front of it.
  edit->moveCursor(QTextCursor::End);
  press(Qt::ShiftModifier);
  EXPECT_EQ(text.toPlainText(), "Why?\n");
  EXPECT_EQ(composer.sendButton()->accessibleFallbackName(), "Send");

  composer.setInputs(ComposerInputs{.hint = QStringLiteral("Ask"), .online = false});
  ASSERT_TRUE(composer.notice());
  EXPECT_EQ(composer.notice()->accessibleRole(), QAccessible::StatusBar) << "a live region";
  EXPECT_EQ(composer.notice()->accessibleFallbackName(),
            "Asking needs a connection. Saved papers and queued library edits still work offline.");
  EXPECT_FALSE(composer.field()->isFieldEnabled());
  EXPECT_EQ(composer.sendButton()->toolTip(), "Asking needs a connection");
  // The text could be sent and the key reaches the field directly, so being offline is all that
  // keeps the count at 1.
  press(Qt::NoModifier);
  EXPECT_EQ(sent, 1);

  // Text and price are both in order here; being busy alone switches Send off.
  composer.setInputs(ComposerInputs{
      .hint = QStringLiteral("Ask"), .quote = AskQuote::fromJson(Json{{"credits", 2}}), .busy = true});
  EXPECT_TRUE(composer.sendButton()->busy());
  EXPECT_FALSE(composer.sendButton()->enabledTap());
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    composer.setInputs(
        ComposerInputs{.hint = QStringLiteral("Ask a follow-up"),
                       .quote = AskQuote::fromJson(Json{{"credits", 5}, {"can_afford", false}})});
    for (const int width : {460, 760}) {
      // -1 stands for no height that depends on the width, and the size hint is used then.
      const int height = composer.hasHeightForWidth() ? composer.heightForWidth(width) : -1;
      composer.resize(width, height > 0 ? height : composer.sizeHint().height());
      QApplication::processEvents();
      test::saveScreen(&composer, QStringLiteral("ask-composer-") +
                                      (brightness == Brightness::light ? "light-" : "dark-") +
                                      QString::number(width));
    }
  }
}

TEST_F(AskKitTest, ATapTargetWithoutAnActionIsInertAndNotAButton) {
  // The empty last option is the action. Without one the card counts as disabled, is plain text
  // for assistive technology and keeps the arrow cursor.
  PickCard card(
      {icons::folder, QStringLiteral("One folder"), QStringLiteral("NO FOLDERS YET"), false, false, {}});
  EXPECT_FALSE(card.enabledTap());
  EXPECT_EQ(card.accessibleRole(), QAccessible::StaticText);
  EXPECT_TRUE(card.accessibleState().disabled);
  test::hover(&card);
  EXPECT_FALSE(card.hoveredLook());
  EXPECT_EQ(card.cursor().shape(), Qt::ArrowCursor);
  int tapped = 0;
  // The same card, now with an action: role, cursor and response to a click follow from having
  // one, with no separate switch. Being selected is an option of its own.
  card.setOptions({icons::folder, QStringLiteral("One folder"), QString(), true, false, [&] { ++tapped; }});
  EXPECT_EQ(card.accessibleRole(), QAccessible::Button);
  EXPECT_TRUE(card.accessibleState().selected);
  EXPECT_EQ(card.accessibleFallbackName(), "One folder");
  EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
  test::click(&card);
  EXPECT_EQ(tapped, 1);
  // One paper is told in the singular and none in the plural; the blanks in the searched strings
  // keep "1 paper" from matching "1 papers".
  EXPECT_EQ(NewThreadFrame::introduction(1).contains(" 1 paper and "), true);
  EXPECT_EQ(NewThreadFrame::introduction(0).contains(" 0 papers and "), true);
}

TEST_F(AskKitTest, ScopeRowsAreFoundByTitleOrKeyAndAnEmptyListSaysSo) {
  const QList<ScopePaperOption> papers{
      ScopePaperOption::fromJson(
          shareJson(Json{{"id", 1}, {"title", "Multigrid"}, {"cite_key", "briggs2000"}, {"passages", 3}})),
      ScopePaperOption::fromJson(shareJson(Json{{"id", 2}, {"title", "Krylov"}}))};
  // Paper 2 is the current scope. It has neither key nor passage count, which shows the defaults:
  // the subtitle is just "0 passages".
  const QList<ScopeRow> rows = paperScopeRows(papers, AskScope::paper(2));
  EXPECT_EQ(rows[0].subtitle, QStringLiteral("briggs2000 · 3 passages"));
  EXPECT_EQ(rows[1].subtitle, QStringLiteral("0 passages"));
  EXPECT_EQ(rows[1].searchText, QStringLiteral("Krylov ")) << "ends with a blank without a key";
  EXPECT_FALSE(rows[0].chosen);
  EXPECT_TRUE(rows[1].chosen);
  EXPECT_EQ(filterScopeRows(rows, QStringLiteral("BRIGGS")).size(), 1);
  EXPECT_EQ(filterScopeRows(rows, QStringLiteral("3 passages")).size(), 0) << "counts are not searched";
  EXPECT_EQ(filterScopeRows(rows, QStringLiteral("   ")).size(), 2);
  for (const ScopeRow& row : paperScopeRows(papers, AskScope())) EXPECT_FALSE(row.chosen);

  const QList<ScopeFolderOption> folders{ScopeFolderOption::fromJson(
      shareJson(Json{{"id", 4}, {"name", "Multigrid"}, {"path", "Methods/Multigrid"}}))};
  // The current scope leaves subfolders out, yet the row counts as chosen: rows are matched by
  // folder, while the scope a row offers includes the subfolders.
  const QList<ScopeRow> folderRows = folderScopeRows(folders, AskScope::folder(4, false));
  EXPECT_EQ(folderRows[0].title, "Methods/Multigrid");
  EXPECT_EQ(folderRows[0].trailing, QStringLiteral("0"));
  EXPECT_TRUE(folderRows[0].chosen);
  EXPECT_EQ(folderRows[0].scope, AskScope::folder(4, true)) << "a chosen folder includes its subfolders";

  ScopeListPanel empty(QStringLiteral("Find a folder"), {}, {});
  EXPECT_TRUE(empty.showsNothing());
  int chosen = -1;
  ScopeListPanel panel(QStringLiteral("Find a paper by title or key"), rows,
                       [&](int index) { chosen = index; });
  // "briggs" is found through the cite key, although the row that remains is named by its title.
  panel.setQuery(QStringLiteral("briggs"));
  ASSERT_EQ(panel.rowViews().size(), 1);
  EXPECT_EQ(panel.rowViews()[0]->accessibleFallbackName(), "Multigrid");
  test::click(panel.rowViews()[0]);
  EXPECT_EQ(chosen, 0);
  panel.setQuery(QStringLiteral("nothing like it"));
  EXPECT_TRUE(panel.showsNothing());
}

TEST_F(AskViewsTest, TheNewQuestionViewReadsTheScopeFromTheController) {
  ask->open(QStringLiteral("new"));
  QTextDocument& text = composerText;
  NewQuestionView::Options options;
  options.composerText = &text;
  // Stays empty as long as no picker is opened, which is what the last part of the test checks.
  std::optional<AskScope> offered;
  // Notes the scope the picker was opened with and returns nothing, like a picker closed without a
  // choice.
  options.pickFolder = [&](QWidget*, QList<ScopeFolderOption>,
                           AskScope current) -> QCoro::Task<std::optional<AskScope>> {
    offered = current;
    co_return std::nullopt;
  };
  auto* view = new NewQuestionView(*ask, *app, options);
  widgets.emplace_back(view);
  EXPECT_FALSE(view->scopeCards()[0]->isVisible() && ask->state().scopeOptionsLoading);
  // The scopes and the price come from separate requests, and the card texts below need both.
  ASSERT_TRUE(test::waitUntil([&] { return ask->state().scopeOptions && ask->state().quote; }));
  view->resize(760, 900);
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(view->frame()->questionCard()->options().meta, "CITED ANSWERS · 2 CR EACH");
  // The cards are, in order, the whole library, a folder and papers. The figures 12 and 840, and
  // the 2 credits above, are those of the replies registered in SetUp().
  EXPECT_EQ(view->scopeCards()[0]->options().meta, "12 PAPERS · 840 PASSAGES");
  EXPECT_TRUE(view->scopeCards()[0]->options().selected);
  EXPECT_EQ(view->scopeCards()[1]->options().meta, "CHOOSE A FOLDER");
  EXPECT_EQ(view->scopeCards()[2]->options().meta, "PICK FROM 12");
  grab(view, QStringLiteral("ask-new-question"), 1080);

  // These papers are not among the two on offer, so the third card describes them by their number
  // alone, as a set that came from a comparison.
  test::await(ask->setPendingScope(AskScope::papers({1, 2, 3})));
  QApplication::processEvents();
  EXPECT_EQ(view->scopeCards()[2]->options().title, "3 chosen papers");
  EXPECT_EQ(view->scopeCards()[2]->options().meta, "FROM A COMPARISON");
  EXPECT_TRUE(view->scopeCards()[2]->options().selected);
  EXPECT_FALSE(view->scopeCards()[0]->options().selected);
  EXPECT_FALSE(view->scopeCards()[1]->options().selected);

  test::await(ask->setPendingScope(AskScope::folder(4)));
  QApplication::processEvents();
  // The scope holds only the folder's id; its name and number of papers are looked up in the
  // loaded options and put in capitals.
  EXPECT_EQ(view->scopeCards()[1]->options().meta, "MULTIGRID · 5 PAPERS");
  // The folder starter keeps a chosen folder and only fills the composer.
  test::await(view->start(NewQuestionView::starters()[3]));
  EXPECT_EQ(text.toPlainText(), "Which papers in this folder share a dataset?");
  // With a folder already pending, the starter has nothing to ask. Had the picker run, its empty
  // result would have been a cancelled choice.
  EXPECT_FALSE(offered) << "no picker for a folder already chosen";
  EXPECT_EQ(ask->state().pendingScope, AskScope::folder(4));
}

}  // namespace
}  // namespace quorvel
