/*
 * Drives a FeedbackSheet through a host made of lambdas that read and count in the fixture's own
 * fields. A test steers validity, connection and send failure by assigning those fields, before or
 * during a send, and reads the result from the counters, the sheet and the shared draft. The
 * host's send sleeps 100 ms on the test clock, so a test that gets that far holds the task,
 * advances the clock and awaits last. Tests where the sheet refuses first can await at once.
 */
#include "widgets/feedback_sheet.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "data/request_failure.h"
#include "design/kit_test_support.h"
#include "models/change_notifier.h"
#include "test_support.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

class FakeApp final : public ChangeNotifier {
 public:
  void ping() { notifyListeners(); }
};

class FeedbackSheetTest : public test::KitTest {
 protected:
  // The sheet gets plain pointers to the draft and the app, and its host captures the fixture, so
  // a sheet must not outlive the test body.
  FeedbackDraft draft;
  FakeApp app;
  bool valid = true;
  bool online = true;
  int sends = 0;
  int sent = 0;
  int closes = 0;
  int reconnects = 0;
  // Null means that the send succeeds; anything else is rethrown from the host's send after its
  // sleep.
  std::exception_ptr sendFailure;
  QByteArray log = QByteArray("{\"type\":\"state\"}\n");

  FeedbackContext context() {
    FeedbackContext c;
    c.osVersion = QStringLiteral("Windows 11 23H2");
    c.appVersion = QStringLiteral("1.4.0+812");
    c.page = QStringLiteral("Library");
    c.projectId = QStringLiteral("p-1");
    return c;
  }
  std::unique_ptr<FeedbackSheet> sheet(ImageOperation paste = {}) {
    FeedbackSheetHost host;
    host.stillValid = [this] { return valid; };
    host.isOnline = [this] { return online; };
    // The coroutine reaches its captured pointer through the lambda object, which therefore has to
    // stay alive while a send is suspended.
    host.send = [this]() -> QCoro::Task<> {
      // Counted before the sleep, so it records attempts; `sent` counts the sheet's own report of
      // success.
      ++sends;
      co_await clock.sleep(Millis(100));
      if (sendFailure) std::rethrow_exception(sendFailure);
    };
    host.pickImage = []() -> QCoro::Task<std::optional<FeedbackImage>> { co_return std::nullopt; };
    host.pasteImage = std::move(paste);
    host.onSent = [this] { ++sent; };
    host.close = [this] { ++closes; };
    host.reconnect = [this] { ++reconnects; };
    host.errorLog = [this] { return log; };
    return std::make_unique<FeedbackSheet>(&draft, context(), &app, std::move(host));
  }
  static void type(FeedbackSheet& s, const QString& text) { s.messageField()->setPlainText(text); }
};

TEST_F(FeedbackSheetTest, CountsCodePointsNotUnits) {
  auto s = sheet();
  QString emoji;
  // The four bytes are one code point outside the basic plane, two UTF-16 units in a QString. The
  // text is 5,000 code points but 10,000 units, so a counter built on size() would show twice the
  // limit.
  for (int i = 0; i < 5000; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  type(*s, emoji);
  EXPECT_EQ(s->counterText(), QStringLiteral("5,000 / 5,000"));
  EXPECT_EQ(draft.message(), emoji);
  EXPECT_FALSE(feedbackMessageError(emoji));
  EXPECT_EQ(feedbackMessageError(emoji + QStringLiteral("!")),
            QStringLiteral("Feedback can contain up to 5,000 characters."));
  // What is sent is trimmed, and so is what counts.
  type(*s, QStringLiteral("\n  ") + emoji + QStringLiteral("  \n"));
  EXPECT_FALSE(feedbackMessageError(draft.message()));
  EXPECT_EQ(s->counterText(), QStringLiteral("5,000 / 5,000"));
}

TEST_F(FeedbackSheetTest, SpacesOnlyAreRefusedWithoutSending) {
  auto s = sheet();
  type(*s, QStringLiteral("   "));
  // No clock advance is needed, as the refusal comes before the host's send and its sleep.
  test::await(s->send());
  EXPECT_EQ(s->error(), QStringLiteral("Tell us what happened or what you would like to see."));
  EXPECT_EQ(sends, 0);
}

TEST_F(FeedbackSheetTest, OfflineNeverSendsAndKeepsTheText) {
  online = false;
  auto s = sheet();
  type(*s, QStringLiteral("The export stalls."));
  test::await(s->send());
  EXPECT_EQ(sends, 0);
  EXPECT_EQ(s->error(), QStringLiteral("Feedback needs a connection. Your draft is kept here."));
  EXPECT_EQ(draft.message(), QStringLiteral("The export stalls."));
  EXPECT_FALSE(s->button(QStringLiteral("Send feedback"))->isActionable());
}

TEST_F(FeedbackSheetTest, SuccessClearsTheDraftAndBusyDisablesTheControls) {
  auto s = sheet();
  type(*s, QStringLiteral("Great reader."));
  // A second field is filled so that success is seen to clear more than the message.
  draft.setErrorLog(QByteArray("x"));
  // A QCoro task starts running when it is called, so control returns here with the send suspended
  // in the host's sleep. The busy state checked below lasts until the clock advances.
  auto task = s->send();
  EXPECT_TRUE(s->isBusy());
  EXPECT_FALSE(s->canClose());
  EXPECT_NE(s->button(QStringLiteral("Sending…")), nullptr);
  EXPECT_FALSE(s->button(QStringLiteral("Close"))->isActionable());
  EXPECT_FALSE(s->button(QStringLiteral("Choose file"))->isActionable());
  EXPECT_FALSE(s->errorLogRow()->isActionable());
  EXPECT_FALSE(s->messageField()->isEnabled());
  advance(Millis(100));
  test::await(std::move(task));
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(draft.message(), QString());
  EXPECT_FALSE(draft.errorLog());
  EXPECT_EQ(s->messageField()->toPlainText(), QString());
}

TEST_F(FeedbackSheetTest, ScopeFailureOffersReconnectAndKeepsTheDraft) {
  const auto refusal = std::make_shared<const ApiException>(
      QStringLiteral("Not allowed"), 403, ResponseBody(), QStringLiteral("insufficient_scope"));
  // Thrown as it is and as the service client throws it, inside its failure.
  const std::exception_ptr forms[] = {
      std::make_exception_ptr(*refusal),
      std::make_exception_ptr(RequestFailure(FailureKind::badResponse, {}, std::nullopt, {}, refusal))};
  for (const std::exception_ptr& form : forms) {
    sendFailure = form;
    // The fixture outlives both rounds, so the count from the first click has to be dropped before
    // the second form is tried.
    reconnects = 0;
    auto s = sheet();
    type(*s, QStringLiteral("Hello"));
    auto task = s->send();
    advance(Millis(100));
    test::await(std::move(task));
    EXPECT_TRUE(s->needsReconnect());
    EXPECT_EQ(s->error(), QStringLiteral("Reconnect to send feedback with this device."));
    // An assertion rather than an expectation, as the click below needs the button to exist.
    ASSERT_NE(s->button(QStringLiteral("Reconnect")), nullptr);
    test::click(s->button(QStringLiteral("Reconnect")));
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(draft.message(), QStringLiteral("Hello"));
  }
}

TEST_F(FeedbackSheetTest, OtherFailuresShowTheirMessage) {
  sendFailure =
      std::make_exception_ptr(ApiException(QStringLiteral("Quorvel could not complete the request."), 500));
  auto s = sheet();
  type(*s, QStringLiteral("Hello"));
  auto task = s->send();
  advance(Millis(100));
  test::await(std::move(task));
  EXPECT_FALSE(s->needsReconnect());
  EXPECT_EQ(s->error(), QStringLiteral("Quorvel could not complete the request."));
}

TEST_F(FeedbackSheetTest, SignOutWhileSendingLeavesTheDraftAndClosesTheSheet) {
  auto s = sheet();
  type(*s, QStringLiteral("Hello"));
  auto task = s->send();
  // Validity is lost while the host's send is still asleep. That send then finishes without an
  // error, yet the sheet must neither report success nor clear the draft.
  valid = false;
  app.ping();
  advance(Millis(100));
  test::await(std::move(task));
  QCoreApplication::processEvents();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(draft.message(), QStringLiteral("Hello"));
  // Exactly one close, although both the notification and the end of the send come after validity
  // was lost.
  EXPECT_EQ(closes, 1);
}

TEST_F(FeedbackSheetTest, ErrorLogSwitchFollowsTheDraftAndTakesAFreshSnapshot) {
  // Attached before the sheet exists, so the switch has to take its first state from the draft.
  draft.setErrorLog(QByteArray());
  auto s = sheet();
  EXPECT_TRUE(s->errorLogRow()->value());
  EXPECT_TRUE(s->showsErrorLogReview());
  test::click(s->errorLogRow());
  EXPECT_FALSE(draft.errorLog());
  EXPECT_FALSE(s->showsErrorLogReview());
  // Changed between switching off and on again: a log kept from earlier would fail the last check.
  log = QByteArray("newer");
  test::click(s->errorLogRow());
  EXPECT_EQ(draft.errorLog(), QByteArray("newer"));
}

TEST_F(FeedbackSheetTest, RefusedImagesExplainThemselvesUnderTheButtons) {
  // The name ends in .png but the bytes are plain text, so the refusal has to come from the
  // content.
  auto s = sheet([]() -> QCoro::Task<std::optional<FeedbackImage>> {
    co_return FeedbackImage{QByteArray("not an image"), QStringLiteral("Pasted screenshot.png")};
  });
  ASSERT_NE(s->button(QStringLiteral("Paste screenshot")), nullptr);
  test::click(s->button(QStringLiteral("Paste screenshot")));
  QCoreApplication::processEvents();
  EXPECT_EQ(s->attachError(), QStringLiteral("Choose a PNG, JPEG or WebP image."));
  EXPECT_FALSE(draft.image());
  EXPECT_FALSE(s->isBusy());
}

TEST_F(FeedbackSheetTest, ContextLinesNameWhatIsSent) {
  auto s = sheet();
  // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(s->contextLines(),
            (QStringList{QStringLiteral("App 1.4.0+812"), QStringLiteral("windows · Windows 11 23H2"),
                         QStringLiteral("Screen: Library"), QStringLiteral("Project ID: p-1")}));
}

}  // namespace
}  // namespace quorvel
