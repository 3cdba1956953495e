/*
 * Drives the updater against a TLS fixture server, and tests the channel parser and the detection
 * of an installation on their own. The fixture holds the server, a fresh signing key, a fake clock
 * and two temporary folders; serve() publishes a channel with its signature and makeUpdater()
 * builds an updater that points at it. The tests then call check(), prepare() and
 * startUpdateAfterExit() in their real order and compare messages, files and the stored offer. The
 * installer is a shell script, so the test that starts it needs a system with /bin/sh.
 */
#include "features/update/windows_updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "fake_clock.h"
#include "fixture_service.h"
#include "models/json.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A key pair made for one test: the channel is signed with its private half.
class SigningKey {
 public:
  // The context serves only the generation and is freed at once. EVP_PKEY_keygen() allocates the
  // key because `_key` is still null, and the destructor frees it.
  SigningKey() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &_key);
    EVP_PKEY_CTX_free(context);
  }
  ~SigningKey() { EVP_PKEY_free(_key); }
  // The destructor frees a raw pointer, so a copy would free the same key twice.
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  [[nodiscard]] QByteArray publicKey() const {
    QByteArray raw(32, '\0');
    // `size` goes in as the room available and comes back as the length written; a raw Ed25519
    // public key is 32 bytes, as signatureMatches() demands.
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
  }
  // Signs the exact bytes it is given. A test has to serve the same string, since even one changed
  // space makes the signature fail.
  [[nodiscard]] std::string sign(const std::string& bytes) const {
    std::string signature(64, '\0');
    size_t size = 64;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest type is null as on the verifying side, because Ed25519 brings its own hash.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, _key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(context);
    return signature;
  }

 private:
  EVP_PKEY* _key = nullptr;
};

// toHex() writes lower-case digits, the only form the channel's digest rule accepts.
std::string sha256Of(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

class WindowsUpdaterTest : public ::testing::Test {
 protected:
  WindowsUpdaterTest() : identity(test::makeTlsIdentity()), server(identity) {
    // makeUpdater() leaves the fetch at its default, which offers no place for a certificate. The
    // test's authority is therefore added to the default configuration of the whole process, and
    // the destructor puts the saved one back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(
        QSslCertificate::fromData(QByteArray::fromStdString(identity.authorityPem)));
    QSslConfiguration::setDefaultConfiguration(configuration);
    // The installer is a small program of this system standing in: it writes
    // the arguments it was started with next to itself.
    installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.txt\"\n";
  }
  ~WindowsUpdaterTest() override { QSslConfiguration::setDefaultConfiguration(_saved); }

  [[nodiscard]] std::string base() const { return server.origin() + "/windows/"; }
  // The default matches the version in release(), so a test that changes one form of the version
  // has to change the other as well.
  [[nodiscard]] std::string installerUrl(const std::string& four = "1.4.0.9") const {
    return base() + "quorvel-" + four + "-windows-x64-setup.exe";
  }
  // Digest and size are computed from `installer`, so the entry fits what serve() delivers until a
  // test alters it.
  [[nodiscard]] Json release(const std::string& version = "1.4.0+9",
                             const std::string& four = "1.4.0.9") const {
    return Json{{"version", version},
                {"windows_version", four},
                {"url", installerUrl(four)},
                {"sha256", sha256Of(installer)},
                {"size", installer.size()}};
  }
  // Null means the one default release; an empty array is not null and is sent as it is.
  [[nodiscard]] Json channel(qint64 sequence = 7, Json releases = Json()) const {
    if (releases.is_null()) releases = Json::array({release()});
    return Json{{"schema", 1}, {"channel", "windows"}, {"sequence", sequence}, {"releases", releases}};
  }
  // Serves the channel signed by `key` and the installer.
  void serve(const Json& value, const SigningKey& key) {
    // Dumped once, so that the string that is signed is also the string that is served.
    const std::string bytes = value.dump();
    server.on("GET", "/windows/channel.json", FixtureReply::bytes(200, bytes, "application/json"));
    server.on("GET", "/windows/channel.json.sig",
              FixtureReply::bytes(200, key.sign(bytes), "application/octet-stream"));
    server.on("GET", "/windows/quorvel-1.4.0.9-windows-x64-setup.exe",
              FixtureReply::bytes(200, installer, "application/octet-stream"));
  }
  // Fetch and process start stay empty and get the built-in forms, so requests and the detached
  // start are real. The stored sequence and the downloads go into the fixture's temporary folders,
  // so several updaters made in one test share them.
  std::unique_ptr<WindowsUpdater> makeUpdater(QString running = QStringLiteral("1.3.2+5")) {
    WindowsUpdater::Options options;
    options.channel = QUrl(QString::fromStdString(server.origin() + "/windows/channel.json"));
    options.publicKey = key.publicKey();
    // The coroutine reads `running` out of the lambda object, which the updater's options keep
    // alive.
    options.version = [running]() -> QCoro::Task<QString> { co_return running; };
    options.highWater = std::make_shared<FileHighWater>(state.path());
    options.temporaryFolder = [this] { return temporary.path(); };
    // The check and download limits are counted on this clock, not on the system's.
    options.clock = &clock;
    return std::make_unique<WindowsUpdater>(std::move(options));
  }
  [[nodiscard]] QString highWaterPath() const { return QDir(state.path()).filePath(FileHighWater::fileName); }
  // Replaces the whole file. The QFile closes at the end of the function, so the text is on disk
  // before an updater reads it. ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void storeHighWater(const QByteArray& text) {
    QFile file(highWaterPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  // Declared before `server`, which is built from it: members are initialised in the order they
  // are declared.
  test::TlsIdentity identity;
  test::FixtureService server;
  test::FakeClock clock;
  SigningKey key;
  QTemporaryDir state;
  QTemporaryDir temporary;
  std::string installer;

 private:
  // Initialised before the constructor's body runs, so it holds the configuration without the
  // test's authority.
  QSslConfiguration _saved = QSslConfiguration::defaultConfiguration();
};

TEST_F(WindowsUpdaterTest, AGoodChannelPreparesAVerifiedInstallerThatIsStartedWithItsArguments) {
  serve(channel(), key);
  auto updater = makeUpdater();
  const DesktopUpdateCheck checked = test::await(updater->check());
  // The streamed text is evaluated only when the expectation fails, so the empty optional is not
  // read on success.
  EXPECT_FALSE(checked.errorMessage.has_value()) << checked.errorMessage->toStdString();
  EXPECT_TRUE(checked.available);
  EXPECT_EQ(checked.currentVersion, QStringLiteral("1.3.2+5"));
  EXPECT_EQ(checked.latestVersion, QStringLiteral("1.4.0+9"));

  EXPECT_EQ(test::await(updater->prepare()), std::nullopt);
  // The 7 is the default sequence of channel().
  const QString folder = QDir(temporary.path()).filePath(QStringLiteral("quorvel-update-7"));
  ASSERT_EQ(updater->installerPath(),
            QDir(folder).filePath(QStringLiteral("quorvel-1.4.0.9-windows-x64-setup.exe")));
  // Masks out the read and write rights of the group and of others and expects none of them to be
  // left.
  EXPECT_EQ(QFileInfo(folder).permissions() &
                (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFileDevice::Permissions())
      << "the download folder is the user's alone";

  test::await(updater->startUpdateAfterExit());
  QFile started(QDir(folder).filePath(QStringLiteral("started.txt")));
  // The installer runs detached, so its file turns up some time after the call. The shell creates
  // the file empty before printf fills it, hence the test of the size.
  ASSERT_TRUE(test::waitUntil([&] { return started.exists() && started.size() > 0; }));
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  // The script prints one argument per line, and the trim removes the last line break, which would
  // otherwise add an empty entry.
  const QStringList arguments = QString::fromUtf8(started.readAll()).trimmed().split(u'\n');
  EXPECT_EQ(arguments,
            (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                         QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH"),
                         QStringLiteral("/LOG=") + QDir(folder).filePath(QStringLiteral("setup.log"))}));
}

TEST_F(WindowsUpdaterTest, RefusedChannelsGiveTheirExactMessages) {
  // A sound key, but not the one makeUpdater() hands to the updater: its signatures are well
  // formed and of the right length, and only the verification can refuse them.
  SigningKey stranger;
  struct Case {
    const char* name;
    std::function<void()> script;
    QString message;
  };
  const QList<Case> cases{
      {"signed by another key", [&] { serve(channel(), stranger); },
       QStringLiteral("The update channel is not signed by Quorvel.")},
      {"signature of the wrong length",
       [&] {
         // 63 bytes stay within the fetch limit of 64 and fail in the length test of
         // signatureMatches().
         serve(channel(), key);
         server.on("GET", "/windows/channel.json.sig",
                   FixtureReply::bytes(200, std::string(63, 'x'), "text/plain"));
       },
       QStringLiteral("The update channel is not signed by Quorvel.")},
      {"signature too long",
       [&] {
         // One byte above the limit, so this message comes from the fetch and the signature is not
         // looked at.
         serve(channel(), key);
         server.on("GET", "/windows/channel.json.sig",
                   FixtureReply::bytes(200, std::string(65, 'x'), "text/plain"));
       },
       QStringLiteral("The update server sent too much data.")},
      {"lower sequence",
       [&] {
         // 8 is stored and 7 is served. The signature holds, so the sequence alone decides.
         storeHighWater(R"({"sequence":8})");
         serve(channel(7), key);
       },
       QStringLiteral("The update channel went back to an older state.")},
      {"redirect",
       [&] {
         // The fetch follows no redirect, so the status itself ends up in the message.
         server.on("GET", "/windows/channel.json", FixtureReply::redirect(301, base() + "elsewhere.json"));
       },
       QStringLiteral("The update server answered 301.")},
      {"signed but unreadable",
       [&] {
         // The broken text is signed with the right key; otherwise the signature would be refused
         // first and the parser never reached.
         const std::string bytes = "{not json";
         server.on("GET", "/windows/channel.json", FixtureReply::bytes(200, bytes, "application/json"));
         server.on("GET", "/windows/channel.json.sig", FixtureReply::bytes(200, key.sign(bytes), "x/y"));
       },
       QStringLiteral("The update channel is unreadable.")},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Each case starts with nothing stored, so a sequence left by an earlier one cannot decide it.
    QFile::remove(highWaterPath());
    each.script();
    auto updater = makeUpdater();
    const DesktopUpdateCheck checked = test::await(updater->check());
    EXPECT_FALSE(checked.available);
    EXPECT_EQ(checked.errorMessage, each.message);
    EXPECT_FALSE(updater->offered().has_value());
    // A failed check stores no offer, so prepare() answers before it fetches anything.
    EXPECT_EQ(test::await(updater->prepare()), QStringLiteral("Check for updates first."));
  }
}

TEST_F(WindowsUpdaterTest, TheSequenceNeverGoesBackAndAnEqualOneIsAcceptedWithoutAWrite) {
  // Nothing is stored yet, which reads as 0, so 7 is higher and gets written.
  serve(channel(7), key);
  auto updater = makeUpdater();
  EXPECT_TRUE(test::await(updater->check()).available);
  QFile file(highWaterPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(Json::parse(file.readAll().toStdString()), Json::parse(R"({"sequence":7})"));
  file.close();

  // The note is a marker. A write would store the sequence alone and lose the note, so finding it
  // again shows that the file was left untouched.
  storeHighWater(R"({"sequence": 7, "note": "kept"})");
  EXPECT_TRUE(test::await(updater->check()).available) << "the same signed state served again";
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray(R"({"sequence": 7, "note": "kept"})")) << "not rewritten";
  file.close();

  storeHighWater("not json");
  // 1 is below the 7 accepted before, so it passes only because the text just stored counts as 0.
  serve(channel(1), key);
  EXPECT_TRUE(test::await(updater->check()).available) << "an unreadable high-water reads as 0";
}

TEST_F(WindowsUpdaterTest, ADownloadThatDoesNotMatchTheSignedReleaseIsRefused) {
  Json value = channel();
  // 64 times "a" is a well-formed digest, so check() accepts the entry and the difference shows
  // only when the download is hashed.
  value["releases"][0]["sha256"] = std::string(64, 'a');
  serve(value, key);
  auto updater = makeUpdater();
  ASSERT_TRUE(test::await(updater->check()).available);
  EXPECT_EQ(test::await(updater->prepare()),
            QStringLiteral("The download did not match the signed release."));
  EXPECT_FALSE(updater->installerPath().has_value());
  // No path was stored, so the call throws before it opens a file.
  EXPECT_THROW(test::await(updater->startUpdateAfterExit()), std::logic_error);

  // A longer body than the signed size is cut off while it arrives.
  value = channel();
  // The signed size is the fetch limit, and the body is one byte longer. The sequence is 7 again,
  // equal to the stored one, so the check before it still passes.
  value["releases"][0]["size"] = installer.size() - 1;
  serve(value, key);
  ASSERT_TRUE(test::await(updater->check()).available);
  EXPECT_EQ(test::await(updater->prepare()),
            QStringLiteral("The download failed (The update server sent too much data.)."));
}

TEST_F(WindowsUpdaterTest, AnInstallerSwappedAfterPrepareIsNeverStarted) {
  serve(channel(), key);
  auto updater = makeUpdater();
  ASSERT_TRUE(test::await(updater->check()).available);
  ASSERT_EQ(test::await(updater->prepare()), std::nullopt);
  {
    // The block closes the file before the updater opens it again, so the new bytes are on disk by
    // then.
    QFile swapped(*updater->installerPath());
    ASSERT_TRUE(swapped.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // As long as the real installer, so the size tests pass and the digest has to find the
    // difference.
    swapped.write(QByteArray::fromStdString(std::string(installer.size(), 'x')));
  }
  EXPECT_THROW(test::await(updater->startUpdateAfterExit()), UpdateRefused);
  // The real script would have left this file beside itself, in the download folder.
  EXPECT_FALSE(
      QFile::exists(QDir(QFileInfo(*updater->installerPath()).absolutePath()).filePath("started.txt")));
}

TEST_F(WindowsUpdaterTest, OnlyANewerBuildIsAnUpdate) {
  struct Case {
    QString running;
    bool available;
    std::optional<QString> message;
  };
  // The channel offers build 9: running 9 and 10 are not below it, 8 is. "1.4" has no build, so it
  // ends in a message and not in a comparison.
  const QList<Case> cases{
      {QStringLiteral("1.4.0+9"), false, std::nullopt},
      {QStringLiteral("9.9.9+8"), true, std::nullopt},  // only builds are compared
      {QStringLiteral("2.0.0+10"), false, std::nullopt},
      {QStringLiteral("1.4"), false, QStringLiteral("This copy reports an unexpected version (1.4).")},
  };
  serve(channel(), key);
  // The first case stores sequence 7, and the later ones meet it as an equal sequence, which is
  // accepted.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.running.toStdString());
    auto updater = makeUpdater(each.running);
    const DesktopUpdateCheck checked = test::await(updater->check());
    EXPECT_EQ(checked.available, each.available);
    EXPECT_EQ(checked.errorMessage, each.message);
  }
}

TEST(UpdateChannelTest, ReleaseRulesAreHeldToTheLetter) {
  // Ends in a slash, as releaseBaseOf() returns it, so the rest of an installer address is the
  // bare file name.
  const QUrl base(QStringLiteral("https://downloads.example/windows/"));
  // An entry that passes every rule. `version` and `four` are separate arguments but have to name
  // the same four numbers.
  const auto good = [](const std::string& version, const std::string& four) {
    return Json{{"version", version},
                {"windows_version", four},
                {"url", "https://downloads.example/windows/quorvel-" + four + "-windows-x64-setup.exe"},
                {"sha256", std::string(64, 'b')},
                {"size", 10}};
  };
  const auto channelOf = [](Json releases) {
    return Json{{"schema", 1}, {"channel", "windows"}, {"sequence", 2}, {"releases", std::move(releases)}};
  };
  // Replaces one field of a valid entry, so a refusal can only come from that field.
  const auto with = [&](const char* key, Json value) {
    Json entry = good("1.0.0+3", "1.0.0.3");
    entry[key] = std::move(value);
    return channelOf(Json::array({entry}));
  };

  // Each entry is valid and the builds fall from 9 to 5, so in the "five releases" case only the
  // count is wrong.
  const Json five =
      Json::array({good("1.0.0+9", "1.0.0.9"), good("1.0.0+8", "1.0.0.8"), good("1.0.0+7", "1.0.0.7"),
                   good("1.0.0+6", "1.0.0.6"), good("1.0.0+5", "1.0.0.5")});
  struct Case {
    const char* name;
    Json value;
    // None means that the channel has to be accepted.
    std::optional<QString> refusal;
  };
  // The limits are tested on both sides where that is cheap: build 65535 passes and 65536 does
  // not. The size of 1'073'741'825 is one byte above the largest allowed.
  const QList<Case> cases{
      {"one release", channelOf(Json::array({good("1.0.0+3", "1.0.0.3")})), std::nullopt},
      {"build 65535", channelOf(Json::array({good("1.0.0+65535", "1.0.0.65535")})), std::nullopt},
      {"build 65536", channelOf(Json::array({good("1.0.0+65536", "1.0.0.65536")})),
       update::unexpectedRelease},
      {"five releases", channelOf(five), update::notWindows},
      {"no releases", channelOf(Json::array()), update::notWindows},
      {"schema 2", Json{{"schema", 2}, {"channel", "windows"}, {"sequence", 2}, {"releases", five}},
       update::notWindows},
      {"sequence 0", Json{{"schema", 1}, {"channel", "windows"}, {"sequence", 0}, {"releases", five}},
       update::notWindows},
      {"mac channel", Json{{"schema", 1}, {"channel", "mac"}, {"sequence", 2}, {"releases", five}},
       update::notWindows},
      {"oldest first", channelOf(Json::array({good("1.0.0+3", "1.0.0.3"), good("1.0.0+4", "1.0.0.4")})),
       update::outOfOrder},
      {"equal builds", channelOf(Json::array({good("1.0.0+3", "1.0.0.3"), good("0.9.0+3", "0.9.0.3")})),
       update::outOfOrder},
      {"sub-folder",
       with("url", "https://downloads.example/windows/old/quorvel-1.0.0.3-windows-x64-setup.exe"),
       update::unexpectedRelease},
      {"other host", with("url", "https://mirror.example/windows/quorvel-1.0.0.3-windows-x64-setup.exe"),
       update::unexpectedRelease},
      {"other version in the name",
       with("url", "https://downloads.example/windows/quorvel-1.0.0.4-windows-x64-setup.exe"),
       update::unexpectedRelease},
      {"leading zero", with("version", "1.01.0+3"), update::unexpectedRelease},
      {"windows version differs", with("windows_version", "1.0.0.4"), update::unexpectedRelease},
      {"upper-case digest", with("sha256", std::string(64, 'B')), update::unexpectedRelease},
      {"size 0", with("size", 0), update::unexpectedRelease},
      {"size above 1 GiB", with("size", 1'073'741'825LL), update::unexpectedRelease},
      {"size as text", with("size", "10"), update::unexpectedRelease},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const QByteArray bytes = QByteArray::fromStdString(each.value.dump());
    // Both wrong outcomes are reported. An unexpected acceptance fails the first expectation, and
    // an unexpected refusal is compared with "(accepted)", which no refusal says.
    try {
      const UpdateChannel parsed = update::parseChannel(bytes, base);
      EXPECT_FALSE(each.refusal.has_value()) << "accepted";
      // channelOf() gives every channel the sequence 2, so an accepted one has to return it.
      EXPECT_EQ(parsed.sequence, 2);
    } catch (const UpdateRefused& refused) {
      EXPECT_EQ(refused.message(), each.refusal.value_or(QStringLiteral("(accepted)")));
    }
  }
  // Nested past what any text from outside may be: unreadable, refused while
  // it is parsed.
  const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
  try {
    (void)update::parseChannel(deep, base);
    // Reached only when nothing was thrown; without it an accepted text would pass unnoticed.
    ADD_FAILURE() << "a channel nested 300 deep was accepted";
  } catch (const UpdateRefused& refused) {
    EXPECT_EQ(refused.message(), update::unreadable);
  }
  EXPECT_EQ(update::releaseBaseOf(QUrl(QStringLiteral("https://downloads.example/windows/channel.json"))),
            base);
}

TEST(WindowsUpdaterDetect, OnlyThePerUserInstallationUpdatesItself) {
  const QString key = WindowsUpdater::builtInKey;
  const QUrl channel(WindowsUpdater::defaultChannel);
  const QString local = QStringLiteral("C:\\Users\\ada\\AppData\\Local");
  struct Case {
    const char* name;
    WindowsUpdater::Installation installation;
    bool updater;
  };
  // The first path mixes slashes and letter case and still counts as the per-user one. The last
  // key keeps the length of 88 digits and differs from the real one in a single header digit, so
  // the length rule lets it through and the header test refuses it.
  const QList<Case> cases{
      {"per-user",
       {channel, key, local, QStringLiteral("c:/users/ADA/appdata/local/Programs/Quorvel/Quorvel.exe")},
       true},
      {"this system (no LOCALAPPDATA)", {channel, key, QString(), QStringLiteral("/usr/bin/quorvel")}, false},
      {"another folder",
       {channel, key, local, QStringLiteral("C:\\Program Files\\Quorvel\\quorvel.exe")},
       false},
      {"plain channel",
       {QUrl(QStringLiteral("http://d.example/windows/channel.json")), key, local,
        local + QStringLiteral("\\Programs\\Quorvel\\quorvel.exe")},
       false},
      {"channel with a query",
       {QUrl(QStringLiteral("https://d.example/windows/channel.json?x=1")), key, local,
        local + QStringLiteral("\\Programs\\Quorvel\\quorvel.exe")},
       false},
      {"other file name",
       {QUrl(QStringLiteral("https://d.example/windows/feed.json")), key, local,
        local + QStringLiteral("\\Programs\\Quorvel\\quorvel.exe")},
       false},
      {"key of another kind",
       {channel, QStringLiteral("302a300506032b6571032100") + key.right(64), local,
        local + QStringLiteral("\\Programs\\Quorvel\\quorvel.exe")},
       false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Only the presence of an updater is compared; building one sends no request.
    EXPECT_EQ(WindowsUpdater::detect(each.installation) != nullptr, each.updater);
  }
  // Reads the real environment and the path of the test program, so it expects to run outside a
  // per-user installation.
  EXPECT_EQ(WindowsUpdater::detect(), nullptr) << "a copy on this system never updates itself";
}

}  // namespace
}  // namespace quorvel
