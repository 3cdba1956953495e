#include "data/app_config.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

const QString apiSetting = QStringLiteral("QUORVEL_API_BASE_URL");

struct AddressCase {
  const char* name;
  const char* value;
  bool accepted;
};

class ReleaseAddressCases : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ReleaseAddressCases, AcceptsOnlyPublicHttpsAddresses) {
  const QString value = QString::fromUtf8(GetParam().value);
  if (GetParam().accepted) {
    EXPECT_NO_THROW(requireReleaseUrl(value, apiSetting));
  } else {
    try {
      requireReleaseUrl(value, apiSetting);
      ADD_FAILURE() << "accepted " << GetParam().value;
    } catch (const ReleaseConfigurationException& error) {
      EXPECT_EQ(error.name(), apiSetting);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReleaseAddressCases,
    ::testing::Values(AddressCase{"PublicHostWithPath", "https://api.quorvel.app/api/v1", true},
                      AddressCase{"TrailingSlash", "https://api.quorvel.app/api/v1/", true},
                      AddressCase{"Port", "https://api.quorvel.app:8443", true},
                      AddressCase{"PrivateNetworkAddress", "https://192.168.10.4/api", true},
                      AddressCase{"OrdinaryIpv6", "https://[2001:db8::1]/api", true},
                      AddressCase{"PublicAddress", "https://8.8.8.8", true},
                      AddressCase{"LeadingBlank", " https://api.quorvel.app", false},
                      AddressCase{"TrailingBlank", "https://api.quorvel.app\n", false},
                      AddressCase{"PlainHttp", "http://api.quorvel.app", false},
                      AddressCase{"NoScheme", "api.quorvel.app", false}, AddressCase{"Empty", "", false},
                      AddressCase{"NoHost", "https:///api", false},
                      AddressCase{"UserInformation", "https://user:secret@api.quorvel.app", false},
                      AddressCase{"UserName", "https://user@api.quorvel.app", false},
                      AddressCase{"Query", "https://api.quorvel.app/api?x=1", false},
                      AddressCase{"EmptyQuery", "https://api.quorvel.app/api?", false},
                      AddressCase{"Fragment", "https://api.quorvel.app/api#top", false},
                      AddressCase{"EmptyFragment", "https://api.quorvel.app/api#", false},
                      AddressCase{"LocalhostInCapitals", "https://LOCALHOST:4000", false},
                      AddressCase{"LocalhostSubdomain", "https://api.localhost", false},
                      AddressCase{"LocalhostTrailingDot", "https://localhost./api", false},
                      AddressCase{"Loopback", "https://127.0.0.1", false},
                      AddressCase{"OtherLoopback", "https://127.12.0.9", false},
                      AddressCase{"Ipv6Loopback", "https://[::1]:8443", false},
                      AddressCase{"AllZeroIpv4", "https://0.0.0.0", false},
                      AddressCase{"AllZeroIpv6", "https://[::]", false},
                      AddressCase{"MappedLoopback", "https://[::ffff:127.0.0.1]", false},
                      AddressCase{"MappedEmulatorHost", "https://[::ffff:10.0.2.2]", false},
                      AddressCase{"LoopbackAsOneNumber", "https://2130706433", false},
                      AddressCase{"LoopbackInHexadecimal", "https://0x7f.0x0.0x0.0x1", false},
                      AddressCase{"AndroidEmulatorHost", "https://10.0.2.2", false},
                      AddressCase{"GenymotionHost", "https://10.0.3.2", false},
                      AddressCase{"DockerHost", "https://host.docker.internal", false},
                      AddressCase{"DockerGateway", "https://gateway.docker.internal", false}),
    test::CaseName());

TEST(ReleaseConfigurationException, NamesTheSettingAndTheRebuild) {
  const ReleaseConfigurationException error(QStringLiteral("QUORVEL_WEB_BASE_URL"));
  EXPECT_EQ(error.message(),
            QStringLiteral("This release needs a production HTTPS URL for QUORVEL_WEB_BASE_URL. Rebuild with "
                           "-DQUORVEL_WEB_BASE_URL=<production-url>. Localhost, loopback and emulator hosts "
                           "are not allowed."));
  EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
}

TEST(AppConfig, ReleaseValuesAreCheckedAndKeptWithoutTrailingSlash) {
  const auto config = AppConfig::fromValues(QStringLiteral("https://api.quorvel.app/api/v1/"),
                                            QStringLiteral("https://quorvel.app/"), true);
  EXPECT_EQ(config.apiBaseUrl(), QStringLiteral("https://api.quorvel.app/api/v1"));
  EXPECT_EQ(config.webBaseUrl(), QStringLiteral("https://quorvel.app"));

  try {
    (void)AppConfig::fromValues(QStringLiteral("https://api.quorvel.app/api/v1"),
                                QStringLiteral("http://quorvel.app"), true);
    ADD_FAILURE() << "a plain web address was accepted";
  } catch (const ReleaseConfigurationException& error) {
    EXPECT_EQ(error.name(), QStringLiteral("QUORVEL_WEB_BASE_URL"));
  }
  // The API address is checked first.
  try {
    (void)AppConfig::fromValues(QStringLiteral("https://localhost/api/v1"), QStringLiteral("http://x"), true);
    ADD_FAILURE() << "a local API address was accepted";
  } catch (const ReleaseConfigurationException& error) {
    EXPECT_EQ(error.name(), apiSetting);
  }
}

TEST(AppConfig, DevelopmentValuesAreTakenAsTheyAre) {
  const auto config = AppConfig::fromValues(QStringLiteral("http://127.0.0.1:8787/api/v1/"),
                                            QStringLiteral("http://127.0.0.1:8787"), false);
  EXPECT_EQ(config.apiBaseUrl(), QStringLiteral("http://127.0.0.1:8787/api/v1"));
  EXPECT_EQ(config.webBaseUrl(), QStringLiteral("http://127.0.0.1:8787"));
}

TEST(AppConfig, ThisBuildsConfigurationLoads) {
  const auto config = AppConfig::fromEnvironment();
  EXPECT_FALSE(config.apiBaseUrl().isEmpty());
  EXPECT_FALSE(config.apiBaseUrl().endsWith(QLatin1Char('/')));
  EXPECT_FALSE(config.webBaseUrl().endsWith(QLatin1Char('/')));
}

TEST(AppConfig, WebBaseFallsBackToTheApiOrigin) {
  for (const std::optional<QString>& web : {std::optional<QString>(), std::optional<QString>(QString())}) {
    const auto config = AppConfig::fromValues(QStringLiteral("https://api.quorvel.app/api/v1"), web, true);
    EXPECT_EQ(config.webBaseUrl(), QStringLiteral("https://quorvel.app"));
  }
}

struct OriginCase {
  const char* name;
  const char* api;
  const char* origin;
};

class WebOriginCases : public ::testing::TestWithParam<OriginCase> {};

TEST_P(WebOriginCases, DerivesTheWebOrigin) {
  EXPECT_EQ(webOriginForApi(QString::fromUtf8(GetParam().api)), QString::fromUtf8(GetParam().origin));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebOriginCases,
    ::testing::Values(
        OriginCase{"DropsApiPrefixAndPath", "https://api.quorvel.app/api/v1", "https://quorvel.app"},
        OriginCase{"KeepsOtherHosts", "https://service.example.org/api/v1", "https://service.example.org"},
        OriginCase{"LocalApiPortMapsToWebPort", "http://localhost:4000/api/v1", "http://localhost:5173"},
        OriginCase{"LoopbackApiPortMapsToWebPort", "http://127.0.0.1:4000/api/v1", "http://127.0.0.1:5173"},
        OriginCase{"EmulatorApiPortMapsToWebPort", "http://10.0.2.2:4000", "http://10.0.2.2:5173"},
        OriginCase{"OtherPortKept", "http://127.0.0.1:8080/api/v1", "http://127.0.0.1:8080"},
        OriginCase{"PublicPort4000Kept", "https://api.quorvel.app:4000/api", "https://quorvel.app:4000"},
        OriginCase{"Ipv6HostInBrackets", "https://[2001:db8::1]:8443/api", "https://[2001:db8::1]:8443"}),
    test::CaseName());

struct WebUriCase {
  const char* name;
  const char* base;
  const char* path;
  WebQuery query;
  const char* address;
};

class WebUriCases : public ::testing::TestWithParam<WebUriCase> {};

TEST_P(WebUriCases, AppendsThePathAndQuery) {
  const auto config = AppConfig::fromValues(QStringLiteral("https://api.quorvel.app/api/v1"),
                                            QString::fromUtf8(GetParam().base), true);
  EXPECT_EQ(config.webUri(QString::fromUtf8(GetParam().path), GetParam().query).toString(QUrl::FullyEncoded),
            QString::fromUtf8(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WebUriCases,
    ::testing::Values(
        WebUriCase{"BaseWithoutPath", "https://quorvel.app", "/signup", {}, "https://quorvel.app/signup"},
        WebUriCase{"BaseWithPath",
                   "https://example.org/quorvel/",
                   "/profile",
                   {},
                   "https://example.org/quorvel/profile"},
        WebUriCase{"Query",
                   "https://quorvel.app",
                   "/settings",
                   {{"tab", "connections"}},
                   "https://quorvel.app/settings?tab=connections"},
        WebUriCase{"QueryInOrder",
                   "https://quorvel.app",
                   "/workspace/p1",
                   {{"view", "graph"}, {"folder", "7"}},
                   "https://quorvel.app/workspace/p1?view=graph&folder=7"},
        WebUriCase{"QueryValuesEncoded",
                   "https://quorvel.app",
                   "/workspace/p1",
                   {{"folder", "a&b=c d"}},
                   "https://quorvel.app/workspace/p1?folder=a%26b%3Dc%20d"},
        WebUriCase{"TrailingSlashKept",
                   "https://quorvel.app",
                   "/docs/getting-started/",
                   {},
                   "https://quorvel.app/docs/getting-started/"},
        WebUriCase{"PortKept",
                   "https://quorvel.app:8443",
                   "/workspace/p1/compare",
                   {},
                   "https://quorvel.app:8443/workspace/p1/compare"}),
    test::CaseName());

TEST(AppConfig, WebUriWithAnEmptyQueryHasNone) {
  const auto config = AppConfig::fromValues(QStringLiteral("https://api.quorvel.app/api/v1"),
                                            QStringLiteral("https://quorvel.app"), true);
  const QUrl address = config.webUri(QStringLiteral("/signup"), {});
  EXPECT_FALSE(address.hasQuery());
  EXPECT_EQ(address.toString(), QStringLiteral("https://quorvel.app/signup"));
}

}  // namespace
}  // namespace quorvel
