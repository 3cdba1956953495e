/*
 * Checks how root certificates given as PEM text enter the process-wide TLS trust: at once, on a
 * worker thread, or kept until the first https request. Local TLS servers present certificates
 * from an authority made for the test, so a request succeeds only once that authority's root is in
 * the default configuration. Other checks compare the configuration's certificate list before and
 * after a step. Since that configuration is shared by the whole process, the fixture restores it,
 * and a background read must have ended before a test does, or it would change the trust of the
 * next one.
 */
#include "data/windows_trust.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api_client.h"
#include "data/service_test_fixture.h"
#include "fake_clock.h"
#include "fixture_service.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Each test changes the process's default trust and puts it back afterwards.
class TrustRoots : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so _saved holds the trust from before the body
  // ran, and it is put back even when an assertion ended the body early.
  ~TrustRoots() override { QSslConfiguration::setDefaultConfiguration(_saved); }

  // Looks only at certificates loaded into the configuration. A root that the TLS library would
  // find on demand in the system's folders answers false here.
  static bool trusted(const QSslCertificate& certificate) {
    return QSslConfiguration::defaultConfiguration().caCertificates().contains(certificate);
  }

  test::FakeClock clock;

 private:
  QSslConfiguration _saved = QSslConfiguration::defaultConfiguration();
};

TEST_F(TrustRoots, ShipsTheFourServiceRootsInOrder) {
  const QByteArray pem = bundledRootsPem();
  EXPECT_EQ(pem.size(), 5352);
  // The final newline matters when another PEM text is appended, as a later test does: the next
  // BEGIN line must start on a line of its own.
  EXPECT_TRUE(pem.endsWith("-----END CERTIFICATE-----\n"));
  const auto certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  // Fatal on a mismatch, because the loop below indexes four entries.
  ASSERT_EQ(certificates.size(), 4);
  const QStringList names = {QStringLiteral("GTS Root R1"), QStringLiteral("GTS Root R2"),
                             QStringLiteral("GTS Root R3"), QStringLiteral("GTS Root R4")};
  for (int i = 0; i < 4; ++i) {
    const auto& certificate = certificates[i];
    EXPECT_EQ(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{names[i]});
    EXPECT_TRUE(certificate.isSelfSigned());
    // The order is fixed: R1 and R2 carry RSA keys, R3 and R4 elliptic-curve keys.
    EXPECT_EQ(certificate.publicKey().algorithm(), i < 2 ? QSsl::Rsa : QSsl::Ec);
  }
}

TEST_F(TrustRoots, BundledRootsJoinTheDefaultTrustWithoutLosingTheSystemOnes) {
  const auto system = QSslConfiguration::systemCaCertificates();
  trustBundledRootsOnWindows();
  for (const auto& root : QSslCertificate::fromData(bundledRootsPem(), QSsl::Pem)) EXPECT_TRUE(trusted(root));
  // Guards first() and last(), which need a non-empty list; the test therefore needs a machine
  // with system roots.
  ASSERT_FALSE(system.isEmpty());
  EXPECT_TRUE(trusted(system.first()));
  EXPECT_TRUE(trusted(system.last()));
}

TEST_F(TrustRoots, AServerCertifiedByAnAddedRootIsTrusted) {
  const auto identity = test::makeTlsIdentity();
  test::FixtureService secure(identity);
  secure.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1"})"));
  const QString base = QString::fromStdString(secure.origin() + "/api/v1");
  {
    // Without the authority's root the handshake must fail; otherwise the success further down
    // would prove nothing. This client ends with the block, and the second request uses a new one
    // made after the trust changed.
    ApiClient client(base, clock);
    EXPECT_EQ(test::failureOf(client.getJson(QStringLiteral("/users/me"))).kind(),
              FailureKind::badCertificate);
  }

  EXPECT_EQ(addTrustedRoots(QByteArray::fromStdString(identity.authorityPem)), 1);
  ApiClient client(base, clock);
  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
}

TEST_F(TrustRoots, ARequestMadeWhileRootsAreReadInTheBackgroundWaitsForThem) {
  const auto identity = test::makeTlsIdentity();
  test::FixtureService secure(identity);
  secure.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1"})"));
  ApiClient client(QString::fromStdString(secure.origin() + "/api/v1"), clock);

  // Reading the system's store takes far longer than starting a request: a
  // request that did not wait would carry the trust without the new root.
  trustRootsInBackground(QByteArray::fromStdString(identity.authorityPem));
  // This request starts while the read is under way and must wait for it; its success shows that
  // the new root was installed before the handshake.
  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
  // Lets the read end before the trust is examined; it completes at once if the request has
  // already waited for it.
  test::await(trustedRootsReady());
  const auto system = QSslConfiguration::systemCaCertificates();
  ASSERT_FALSE(system.isEmpty());
  EXPECT_TRUE(trusted(system.first()));
}

TEST_F(TrustRoots, KeptRootsAreAddedAtTheFirstTlsRequestAndNotBefore) {
  const auto identity = test::makeTlsIdentity();
  const auto root = QSslCertificate::fromData(QByteArray::fromStdString(identity.authorityPem), QSsl::Pem);
  ASSERT_EQ(root.size(), 1);
  test::FixtureService plain;
  plain.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"plain"})"));
  test::FixtureService secure(identity);
  secure.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"secure"})"));
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates();

  // Only stores the text; reading and adding wait for the first https address.
  trustRootsBeforeFirstTls(QByteArray::fromStdString(identity.authorityPem));
  ApiClient local(QString::fromStdString(plain.origin() + "/api/v1"), clock);
  EXPECT_EQ(test::await(local.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"plain"})"));
  // A plain http request leaves the kept text untouched, so the list is still the one taken
  // before.
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);

  // The first request over TLS waits for the kept root, the system's with it.
  ApiClient remote(QString::fromStdString(secure.origin() + "/api/v1"), clock);
  // The https address takes the kept text, starts the background read and waits for it, all before
  // the handshake. Taking the text also clears it, so later requests do not read it again.
  EXPECT_EQ(test::await(remote.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"secure"})"));
  EXPECT_TRUE(trusted(root.first()));
  const auto system = QSslConfiguration::systemCaCertificates();
  ASSERT_FALSE(system.isEmpty());
  EXPECT_TRUE(trusted(system.first()));
}

TEST_F(TrustRoots, RootsTheSystemAlreadyLooksUpLeaveTheDefaultTrustAsItIs) {
  // Debian's ca-certificates holds the shipped roots in its hashed folder.
  if (!QFile::exists(QStringLiteral("/etc/ssl/certs/1001acf7.0"))) GTEST_SKIP() << "no hashed GTS Root R1";
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
  trustRootsInBackground(bundledRootsPem());
  test::await(trustedRootsReady());
  // The shipped roots were found in the system's folder, so nothing was installed and the
  // on-demand lookup stays in use.
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);

  // One root the system lacks, and all of them are added.
  const auto identity = test::makeTlsIdentity();
  // Five certificates now: the four shipped ones are found, the fifth is not, and that single miss
  // makes the worker read and install the whole text together with the system's roots.
  trustRootsInBackground(bundledRootsPem() + QByteArray::fromStdString(identity.authorityPem));
  test::await(trustedRootsReady());
  for (const auto& root : QSslCertificate::fromData(bundledRootsPem(), QSsl::Pem)) EXPECT_TRUE(trusted(root));
  EXPECT_TRUE(trusted(QSslCertificate::fromData(QByteArray::fromStdString(identity.authorityPem)).first()));
}

// The BEGIN marker is there but no certificate can be read from the block, so the worker's read
// fails. The failure is only reported, and the run is still finished; otherwise requests waiting
// for it would hang.
TEST_F(TrustRoots, UnreadableRootsInTheBackgroundAddNothingAndRequestsStillGo) {
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
  test::FixtureService plain;
  plain.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1"})"));
  ApiClient client(QString::fromStdString(plain.origin() + "/api/v1"), clock);
  trustRootsInBackground("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  // A plain http request also waits for a read already under way, so the comparison below happens
  // after the failed read has ended.
  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}

TEST_F(TrustRoots, TextWithoutAReadableCertificateAddsNothing) {
  const auto identity = test::makeTlsIdentity();
  const QByteArray good = QByteArray::fromStdString(identity.authorityPem);
  QByteArray broken = good;
  // The BEGIN line and its newline take 28 characters, so offset 40 falls in the base64 body.
  // Eight characters replace eight, which leaves the markers and the length as they were.
  broken.replace(40, 8, "!!!!!!!!");
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates();

  // Covers no text, text without a block, a damaged block, and a good block followed by a damaged
  // one. In the last case the good root must not be added alone: the whole text is checked before
  // the trust is touched.
  for (const QByteArray& text : {QByteArray(), QByteArray("not a certificate"), broken, good + broken}) {
    EXPECT_THROW(addTrustedRoots(text), std::runtime_error);
  }
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}

}  // namespace
}  // namespace quorvel
