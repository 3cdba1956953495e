// The three time-outs, each driven by the fake clock against a service that
// stalls at the right moment.

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "data/api_client.h"
#include "models/paper.h"
#include "service_test_fixture.h"

namespace quorvel {
namespace {

using test::failureOf;
using test::FixtureReply;
using namespace std::chrono_literals;

const QString kUnreachableText =
    QStringLiteral("Could not reach Quorvel. Check your connection and try again.");

// The fake-clock timers the requests under way have armed: an exchange arms
// one for the phase it is in (none while it waits for a connection), and an
// answer that was asked for has one more for its whole deadline. Time moves
// only once the signals that arm them have arrived, or a timer would start
// after the clock moved and fire late.
int timersFor(int connecting, int answering) { return connecting + 2 * answering; }

class ApiClientTimeouts : public test::ServiceTest {
 protected:
  // A large file on disk that costs no disk space.
  QString sparseFile(qint64 size) {
    const QString path = _dir.filePath(QStringLiteral("large.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
  }

 private:
  QTemporaryDir _dir;
};

TEST_F(ApiClientTimeouts, ConnectTimeOutWhenTheSecureConnectionIsNeverMade) {
  // TCP connects (the kernel accepts it) but the TLS handshake is never answered.
  test::SilentPort silent;
  ApiClient secure(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(silent.port()), clock);
  auto task = secure.getJson(QStringLiteral("/users/me"));
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == timersFor(1, 0); }));
  clock.advance(14999ms);
  EXPECT_FALSE(test::finished(task));
  clock.advance(1ms);

  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure.kind(), FailureKind::connectTimeout);
  EXPECT_FALSE(failure.response().has_value());
  EXPECT_EQ(failure.message(), QStringLiteral("The connection to Quorvel was not made within 15 seconds."));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), kUnreachableText);
}

TEST_F(ApiClientTimeouts, AnAnswerThatNeverStartsIsGivenUpWithinSeconds) {
  int reported = 0;
  int unanswered = 0;
  client.onGateRefused = [&](const ApiException&) { ++reported; };
  client.onNoAnswer = [&] { ++unanswered; };
  auto stalled = FixtureReply::json(200, "{}");
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/users/me"), stalled);

  auto task = client.getJson(QStringLiteral("/users/me"));
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == timersFor(0, 1); }));
  // Past the connect time-out: the connection was made, so the wait for the
  // answer to start counts now, not the long receive limit.
  clock.advance(19999ms);
  EXPECT_FALSE(test::finished(task));
  clock.advance(1ms);

  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure.kind(), FailureKind::receiveTimeout);
  EXPECT_EQ(failure.message(),
            QStringLiteral("Quorvel did not start answering within 20 seconds, so the request was stopped."));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), kUnreachableText);
  // A failure without a response is not reported as a refusal, but it is
  // heard as a service that does not answer.
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(unanswered, 1);
}

// A write without a body (a star, say) over the connection an earlier answer
// left open: it still says "Content-Length: 0", and its time-outs run, so a
// service that takes it and never answers cannot hold it for ever.
TEST_F(ApiClientTimeouts, AnEmptyBodiedWriteOverAKeptConnectionEndsAtItsFirstByteLimit) {
  // The stalled answers are let go however the test ends, or the service
  // would wait for them as it stops.
  struct ReleaseAtEnd {
    test::FixtureService& service;
    ~ReleaseAtEnd() { service.release(); }
  } releaseAtEnd{service};
  for (const char* method : {"PUT", "POST", "PATCH"}) {
    SCOPED_TRACE(method);
    service.on("GET", api("/users/me"), FixtureReply::json(200, "{}"));
    (void)test::await(client.getJson(QStringLiteral("/users/me")));
    auto stalled = FixtureReply::json(200, "{}");
    stalled.stallBeforeHeaders = true;
    service.on(method, api("/papers/1/star"), stalled);
    const std::size_t before = service.requestsTo(api("/papers/1/star")).size();

    auto task = client.send(QString::fromLatin1(method), QStringLiteral("/papers/1/star"));
    ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers/1/star")).size() > before; }));
    ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1; }, 2000))
        << "the client heard that the request went out";
    const test::RecordedRequest sent = service.requestsTo(api("/papers/1/star")).back();
    EXPECT_EQ(sent.header("content-length"), "0");
    clock.advance(20001ms);
    const auto failure = failureOf(std::move(task));
    EXPECT_EQ(failure.kind(), FailureKind::receiveTimeout);
  }
}

TEST_F(ApiClientTimeouts, ASilentPortEndsAPlainRequestAtItsFirstByteLimit) {
  // The port takes the connection and never answers, as a service that hangs does.
  test::SilentPort silent;
  ApiClient plain(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.port()), clock);
  int unanswered = 0;
  plain.onNoAnswer = [&] { ++unanswered; };
  auto task = plain.getJson(QStringLiteral("/projects/p1/writings"));
  ASSERT_TRUE(test::waitUntil([&] { return plain.requestsTimed() == 1 && clock.activeTimers() == 2; }));
  clock.advance(20s);
  EXPECT_EQ(failureOf(std::move(task)).kind(), FailureKind::receiveTimeout);
  EXPECT_EQ(unanswered, 1);
}

// A write that went out and heard nothing may still be carried out by the
// service: it is not told as "could not reach" (which reads as "not done"),
// while a read, and a write whose connection was refused, are.
TEST_F(ApiClientTimeouts, AWriteLeftWithoutAnAnswerSaysItMayStillGoThrough) {
  const QString uncertain = QStringLiteral(
      "Quorvel did not answer in time, so the app stopped waiting. The change may still go through, so "
      "check before making it again.");
  test::SilentPort silent;
  ApiClient plain(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.port()), clock);
  int port = 0;
  {
    test::FixtureService gone;
    port = QUrl(QString::fromStdString(gone.origin())).port();
  }
  ApiClient refused(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port), clock);
  struct Case {
    ApiClient* client;
    const char* method;
    bool mayHaveLanded;
  };
  for (const Case& c : {Case{&plain, "GET", false}, Case{&plain, "PATCH", true}, Case{&plain, "DELETE", true},
                        Case{&plain, "POST", true}, Case{&refused, "POST", false}}) {
    SCOPED_TRACE(std::string(c.method) + (c.client == &refused ? " refused" : " silent"));
    auto task =
        c.client->send(QString::fromLatin1(c.method), QStringLiteral("/projects/p1"),
                       std::string(c.method) == "GET" ? std::nullopt : std::optional<Json>(Json::object()));
    if (c.client == &plain) {
      // Connected and waiting for the answer: the first-byte and whole-answer
      // limits run, not the connect limit.
      ASSERT_TRUE(test::waitUntil([&] { return plain.requestsTimed() == 1 && clock.activeTimers() == 2; }));
      clock.advance(20s);
    }
    const RequestFailure failure = failureOf(std::move(task));
    const std::exception_ptr error = std::make_exception_ptr(failure);
    EXPECT_EQ(writeMayHaveLanded(error), c.mayHaveLanded);
    EXPECT_EQ(apiErrorMessage(error), c.mayHaveLanded ? uncertain : kUnreachableText);
  }
}

TEST_F(ApiClientTimeouts, ARefusedConnectionAndAServiceRefusalAreToldApart) {
  int unanswered = 0;
  client.onNoAnswer = [&] { ++unanswered; };
  service.on("GET", api("/users/me"), FixtureReply::json(500, R"({"message":"Broken."})"));
  (void)failureOf(client.getJson(QStringLiteral("/users/me")));
  EXPECT_EQ(unanswered, 0);

  int port = 0;
  {
    test::FixtureService gone;
    port = QUrl(QString::fromStdString(gone.origin())).port();
  }
  ApiClient closed(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port), clock);
  closed.onNoAnswer = [&] { ++unanswered; };
  EXPECT_EQ(failureOf(closed.getJson(QStringLiteral("/users/me"))).kind(), FailureKind::connectionError);
  EXPECT_EQ(unanswered, 1);
}

TEST_F(ApiClientTimeouts, ReceiveTimeOutCountsFromTheLastPieceOfBody) {
  // Once the answer started, the long limit holds and a pause is no silence.
  int unanswered = 0;
  client.onNoAnswer = [&] { ++unanswered; };
  auto halting = FixtureReply::bytes(200, std::string(64, 'x'), "application/octet-stream");
  halting.stallAfterBytes = 5;
  service.on("GET", api("/papers/1/file"), halting);

  ApiRequest request;
  request.path = QStringLiteral("/papers/1/file");
  auto stream = test::await(client.openStream(request));
  auto first = test::await(stream->next());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, QByteArray("xxxxx"));

  auto rest = stream->next();
  clock.advance(179999ms);
  EXPECT_FALSE(test::finished(rest));
  clock.advance(1ms);
  EXPECT_EQ(failureOf(std::move(rest)).kind(), FailureKind::receiveTimeout);
  EXPECT_EQ(unanswered, 0);
}

TEST_F(ApiClientTimeouts, TheReceiveTimeOutBoundsAWholeAnswerThatTrickles) {
  // A byte now and then: no pause reaches the time-out, yet the answer would
  // take far longer than it.
  auto trickle = FixtureReply::events(std::vector<std::string>(40, "x"), FixtureReply::End::complete);
  trickle.contentType = "application/octet-stream";
  trickle.chunkGap = 50ms;
  service.on("GET", api("/slow"), trickle);

  auto task = client.getBytes(QStringLiteral("/slow"));
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == timersFor(0, 1); }));
  Clock::Duration waited{0};
  while (waited < 240s && !test::finished(task)) {
    // Real time for the next bytes to arrive between the steps of the clock.
    test::waitUntil([&] { return test::finished(task); }, 40);
    clock.advance(20s);
    waited += 20s;
  }
  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure.kind(), FailureKind::receiveTimeout);
  EXPECT_EQ(
      failure.message(),
      QStringLiteral("Quorvel did not finish answering within 180 seconds, so the request was stopped."));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), kUnreachableText);
  EXPECT_LE(waited, 200s);
  service.release();
}

TEST_F(ApiClientTimeouts, WaitingForAFreeConnectionIsNotAConnectTimeOut) {
  auto stalled = FixtureReply::json(200, R"({"ok":true})");
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/slow"), stalled);
  // Six requests take every connection the client opens to one host; the
  // seventh waits in the queue.
  std::vector<QCoro::Task<Json>> tasks;
  for (int i = 0; i < 7; ++i) tasks.push_back(client.getJson(QStringLiteral("/slow")));
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 6; }));
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == timersFor(0, 6); }));
  // Past the connect time-out, short of the wait for an answer to start.
  clock.advance(19s);
  // Whatever the timers that fell due asked for is posted; let it run.
  QCoreApplication::processEvents();
  for (const auto& task : tasks) EXPECT_FALSE(test::finished(task));
  EXPECT_EQ(service.requestCount(), 6u);

  service.release();
  for (auto& task : tasks) EXPECT_EQ(test::await(std::move(task)), Json::parse(R"({"ok":true})"));
  EXPECT_EQ(service.requestCount(), 7u);
}

TEST_F(ApiClientTimeouts, PublicStatusWaitsFifteenSecondsForItsAnswer) {
  auto stalled = FixtureReply::json(200, "{}");
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/platform/status"), stalled);
  auto task = client.publicJson();
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == timersFor(0, 1); }));
  clock.advance(14999ms);
  EXPECT_FALSE(test::finished(task));
  clock.advance(1ms);
  EXPECT_EQ(failureOf(std::move(task)).kind(), FailureKind::receiveTimeout);
}

TEST_F(ApiClientTimeouts, SendTimeOutWhenAnUploadStopsMoving) {
  auto unread = FixtureReply::json(201, "{}");
  unread.readBody = false;
  unread.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/papers/upload"), unread);
  const qint64 size = qint64(64) << 20;
  const QString path = sparseFile(size);

  // The bytes keep moving until the service's buffers are full, and their
  // progress reaches the client whenever the machine gets to it: the test
  // reads the test clock at each progress and moves it on in steps until the
  // upload fails, so the failure is timed from the last progress, however late.
  qint64 sent = 0;
  std::optional<std::chrono::milliseconds> lastProgress;
  auto task = client.importPaper(QStringLiteral("p1"), QString(), std::nullopt, path, std::nullopt,
                                 QStringLiteral("queued-capture-1"), [&](qint64 bytes, qint64) {
                                   sent = bytes;
                                   lastProgress = clock.elapsed();
                                 });
  ASSERT_TRUE(test::waitUntil([&] { return sent > 0; }));
  for (int step = 0; step < 600 && !test::finished(task); ++step) clock.advance(1s);
  ASSERT_TRUE(test::finished(task)) << "the stalled upload was never stopped";
  EXPECT_LT(sent, size);
  ASSERT_TRUE(lastProgress.has_value());
  const auto quiet = clock.elapsed() - *lastProgress;
  EXPECT_GE(quiet, 180s) << "stopped before the send time-out";
  EXPECT_LT(quiet, 181s) << "stopped well after the send time-out";

  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure.kind(), FailureKind::sendTimeout);
  const QString own =
      QStringLiteral("Sending the request to Quorvel stalled for 180 seconds, so it was stopped.");
  EXPECT_EQ(failure.message(), own);
  // Not a connection problem: the user sees the client's own words.
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), own);
}

TEST_F(ApiClientTimeouts, AZeroSendTimeOutLetsAnUploadWait) {
  auto unread = FixtureReply::json(201, "{}");
  unread.readBody = false;
  unread.stallBeforeHeaders = true;
  service.on("POST", api("/attachments"), unread);

  ApiRequest request;
  request.method = QStringLiteral("POST");
  request.path = QStringLiteral("/attachments");
  MultipartForm form;
  form.addFile(QStringLiteral("file"), sparseFile(qint64(64) << 20));
  request.form = form;
  request.sendTimeout = 0ms;
  CancelHandle cancel;
  request.cancel = cancel;
  qint64 sent = 0;
  request.onSendProgress = [&](qint64 bytes, qint64) { sent = bytes; };

  auto task = client.execute(request);
  // Moving the test clock is a stall however fast the bytes flowed before: no
  // progress can arrive while it moves.
  ASSERT_TRUE(test::waitUntil([&] { return sent > 0; }));
  clock.advance(600s);
  EXPECT_FALSE(test::finished(task));
  cancel.cancel();
  EXPECT_EQ(failureOf(std::move(task)).kind(), FailureKind::cancel);
}

class ApiClientTls : public ::testing::Test {
 protected:
  ~ApiClientTls() override { QSslConfiguration::setDefaultConfiguration(_saved); }

  static void trust(const test::TlsIdentity& identity) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(
        QSslCertificate::fromData(QByteArray::fromStdString(identity.authorityPem)));
    QSslConfiguration::setDefaultConfiguration(configuration);
  }

  test::FakeClock clock;

 private:
  QSslConfiguration _saved = QSslConfiguration::defaultConfiguration();
};

TEST_F(ApiClientTls, TrustsAnAddedRootAndRefusesAnUnknownOne) {
  const auto identity = test::makeTlsIdentity();
  test::FixtureService secure(identity);
  secure.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1"})"));
  secure.on("GET", "/health", FixtureReply::json(200, ""));
  const QString base = QString::fromStdString(secure.origin() + "/api/v1");

  {
    ApiClient client(base, clock);
    const auto failure = failureOf(client.getJson(QStringLiteral("/users/me")));
    EXPECT_EQ(failure.kind(), FailureKind::badCertificate);
    EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)),
              QStringLiteral("The connection to Quorvel is not secure: its certificate is not trusted."));
  }
  EXPECT_EQ(secure.requestCount(), 0u);

  trust(identity);
  {
    ApiClient client(base, clock);
    EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
    EXPECT_TRUE(test::await(client.reachable()));
  }

  // A root made for another service is still unknown.
  test::FixtureService stranger(test::makeTlsIdentity());
  stranger.on("GET", "/api/v1/users/me", FixtureReply::json(200, "{}"));
  ApiClient client(QString::fromStdString(stranger.origin() + "/api/v1"), clock);
  EXPECT_EQ(failureOf(client.getJson(QStringLiteral("/users/me"))).kind(), FailureKind::badCertificate);
}

TEST_F(ApiClientTls, NeverFollowsARedirectToAPlainAddress) {
  const auto identity = test::makeTlsIdentity();
  trust(identity);
  test::FixtureService plain;
  plain.on("GET", "/file.pdf", FixtureReply::bytes(200, "%PDF-1.7", "application/pdf"));
  test::FixtureService secure(identity);
  secure.on("GET", "/api/v1/papers/1/file", FixtureReply::redirect(302, plain.origin() + "/file.pdf"));
  ApiClient client(QString::fromStdString(secure.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("secret"));

  const auto failure = failureOf(client.getBytes(QStringLiteral("/papers/1/file")));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)),
            QStringLiteral("Quorvel sent the request to an address the app does not follow."));
  EXPECT_EQ(plain.requestCount(), 0u);
}

}  // namespace
}  // namespace quorvel
