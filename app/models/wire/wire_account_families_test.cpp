// Realistic answers of the account-level service calls (profile and
// security, credits and billing, notifications and platform status,
// integrations and imports), read through their wire records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/wire/wire_fixture.h"
#include "models/wire/wire_records.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::answer;
using test::answerList;
using test::collect;
using wire::describe;

using test::json;

TEST(WireFamilies, AccountProfileSecurityAndPreferencesRead) {
  // An unreadable or malformed file throws here, and a key missing from it throws inside answer,
  // so neither can pass as a record whose fields are merely absent. The views made below share
  // ownership of this parsed JSON.
  const auto fixture = test::wireFixture("account.json");

  const auto profile = answer<UserProfileWire>(fixture, "profile");
  EXPECT_EQ(profile.subscriptionTier(), QStringLiteral("pro"));
  // A getter returns an optional, so nullopt checks absence, while comparing with a plain value
  // fails both on a different value and on an absent one.
  EXPECT_EQ(profile.welcomeGuideCompletedAt(), std::nullopt);
  EXPECT_EQ(profile.welcomeGuideDismissedAt(), QStringLiteral("2023-10-02T09:05:00Z"));
  // Only the presence of a support session counts; its content stays untouched.
  ASSERT_TRUE(profile.supportSession());
  // The view is asked for its underlying JSON object, since the agent name is checked as raw
  // content and not through a getter. The assertion above must stay first, because it stops the
  // test before an empty optional is dereferenced.
  EXPECT_EQ(profile.supportSession()->json().at("agent"), "Support team");
  EXPECT_EQ(answer<UserProfileWire>(fixture, "profile_without_support").supportSession(), std::nullopt);

  const auto preferences = answer<UserPreferencesWire>(fixture, "preferences");
  EXPECT_EQ(preferences.accentColor(), QStringLiteral("violet"));
  EXPECT_EQ(preferences.readingFont(), QStringLiteral("serif"));

  const auto security = answer<SecuritySummaryWire>(fixture, "security");
  EXPECT_EQ(security.otherSessions(), 2);
  ASSERT_TRUE(security.twoFactor());
  EXPECT_EQ(security.twoFactor()->enabled(), true);
  EXPECT_EQ(security.twoFactor()->recoveryCodesUnused(), 7);
  // Collecting a column checks its length, order and values at once. A field that reads absent
  // keeps its place as null, so entries at the same index in two columns belong to the same
  // record, as with "orcid" and the null email below.
  EXPECT_EQ(collect(security.identities(), &LinkedIdentityWire::provider), json(R"(["google", "orcid"])"));
  EXPECT_EQ(collect(security.identities(), &LinkedIdentityWire::email),
            json(R"(["mira.okafor@gmail.example", null])"));
  // A boolean getter does not convert numbers: the 1 sent for the third provider reads absent
  // instead of true.
  EXPECT_EQ(collect(security.providers(), &ProviderOptionWire::configured),
            json("[true, false, null]"));  // 1

  // This answer is itself a list. If it could not be read as one, answerList would give an empty
  // list, and the columns below would collect to [] and fail against their two expected entries.
  const auto tokens = answerList<APITokenWire>(fixture, "tokens");
  EXPECT_EQ(collect(tokens, &APITokenWire::prefix), json(R"(["qv_3f9a", "qv_77b1"])"));
  // Each element is a list of its own, described recursively. The second token's null means its
  // scopes read absent, which differs from [], a list that is present but empty.
  EXPECT_EQ(collect(tokens, &APITokenWire::scopes), json(R"([["papers:read", "papers:write"], null])"));
  EXPECT_EQ(collect(tokens, &APITokenWire::revokedAt), json(R"([null, "2024-02-01T08:00:00Z"])"));

  const auto notifications = answer<NotificationPreferencesWire>(fixture, "notification_preferences");
  EXPECT_EQ(notifications.enabled(), true);
  EXPECT_EQ(notifications.push()->quietHours(), QStringLiteral("22:00-07:00"));
  EXPECT_EQ(notifications.push()->processing(), false);
  EXPECT_EQ(notifications.collaboration()->via(), QStringLiteral("email"));
  EXPECT_EQ(notifications.recommendations()->enabled(), false);
}

TEST(WireFamilies, CreditsSummaryLedgerPricesAndPoolRead) {
  const auto fixture = test::wireFixture("credits.json");

  const auto summary = answer<CreditSummaryWire>(fixture, "summary");
  EXPECT_EQ(summary.balance(), 240);
  EXPECT_EQ(summary.passExpiresAt(), std::nullopt);
  EXPECT_EQ(summary.cycleEnd(), QStringLiteral("2024-03-31"));
  EXPECT_EQ(collect(summary.dailyBurn(), &BurnDayWire::credits), json("[12, 7]"));
  EXPECT_EQ(collect(summary.spendByTask(), &SpendRowWire::label),
            json(R"(["Summaries", "Ask", "Translations"])"));
  // Top-up thresholds: numbers kept (100.0 as 100), the numeric text dropped.
  ASSERT_TRUE(summary.autoTopup());
  // The thresholds are plain numbers without a record around them, so describe is applied to the
  // list directly and no getter is collected.
  EXPECT_EQ(describe(summary.autoTopup()->thresholds()), json("[25, 50, 100]"));
  EXPECT_EQ(summary.autoTopup()->paymentMethod(), QStringLiteral("Visa •••• 4242"));
  // Dollar costs are real numbers, a whole one included.
  ASSERT_TRUE(summary.modelUsage());
  EXPECT_EQ(describe(summary.modelUsage()->costUsd()), json("4.0"));
  // A day whose cost reads absent is still kept: its null holds the second place, and the same
  // day's token count, 80100, reads normally in the next check.
  EXPECT_EQ(collect(summary.modelUsage()->daily(), &AIUsageDayWire::costUsd), json("[0.27, null]"));
  EXPECT_EQ(collect(summary.modelUsage()->daily(), &AIUsageDayWire::inputTokens), json("[120400, 80100]"));
  EXPECT_EQ(summary.organization()->seatCount(), 12);
  EXPECT_EQ(summary.organization()->canManage(), false);
  EXPECT_EQ(summary.welcomeCredits()->ended(), true);
  EXPECT_EQ(summary.welcomeCreditsRefusal()->reason(), QStringLiteral("already_claimed"));

  // A project's payer balance is the same balance record, nested.
  const auto project = answer<ProjectCreditsWire>(fixture, "project_credits");
  EXPECT_EQ(project.isOwn(), false);
  ASSERT_TRUE(project.balance());
  EXPECT_EQ(project.balance()->available(), 1800);
  EXPECT_EQ(project.balance()->tier(), QStringLiteral("lab"));
  EXPECT_EQ(project.balance()->welcomeCredits(), std::nullopt);

  const auto ledger = answer<LedgerPageWire>(fixture, "ledger");
  EXPECT_EQ(ledger.hasMore(), true);
  // Amounts are signed, so one list holds both directions: -4 belongs to the row with a project
  // name, and 500 to the row without one.
  EXPECT_EQ(collect(ledger.entries(), &LedgerRowWire::amount), json("[-4, 500]"));
  EXPECT_EQ(collect(ledger.entries(), &LedgerRowWire::projectName), json(R"(["Transformer survey", null])"));

  // The price list nests groups, rows and variants.
  const auto prices = answer<PriceListWire>(fixture, "prices");
  EXPECT_EQ(prices.version(), QStringLiteral("2024-03"));
  const auto groups = prices.groups();
  // The size is tested only after presence, because && stops at an absent list. Passing this makes
  // both at(0) and at(1) below valid.
  ASSERT_TRUE(groups && groups->size() == 2);
  EXPECT_EQ(collect(groups, &PriceGroupWire::title), json(R"(["Reading", "Writing"])"));
  const auto rows = groups->at(0).rows();
  // Fatal on purpose of order: an absent list would collect to null and stop here, so rows->at(0)
  // below is reached only with two rows present.
  ASSERT_EQ(collect(rows, &PriceRowWire::free), json("[false, true]"));
  EXPECT_EQ(collect(rows, &PriceRowWire::bandPages), json("[30, null]"));
  EXPECT_EQ(collect(rows->at(0).variants(), &PriceVariantWire::credits), json("[2, 6]"));
  // The second group has one row, and its variants read absent. A row with an empty variants list
  // would give [[]] instead of [null].
  EXPECT_EQ(collect(groups->at(1).rows(), &PriceRowWire::variants), json("[null]"));

  const auto pool = answer<BillingOrganizationWire>(fixture, "organization");
  EXPECT_EQ(pool.monthlyAllowance(), 24000);
  // An absent cap does not empty the member: the first one has no cap here, yet still reports 1440
  // remaining in the next check.
  EXPECT_EQ(collect(pool.members(), &BillingOrganizationMemberWire::monthlyCreditCap), json("[null, 1000]"));
  EXPECT_EQ(collect(pool.members(), &BillingOrganizationMemberWire::remaining), json("[1440, 740]"));

  // Byte counts beyond 32 bits read whole.
  const auto storage = answer<StorageUsageWire>(fixture, "storage");
  // 5368709120 is 5 × 2^30, above the 32-bit limit of 4294967296. Cut to 32 bits it would read
  // 1073741824, so a narrower type anywhere on the path would fail this check. Q_INT64_C makes the
  // literal itself 64 bits wide.
  EXPECT_EQ(storage.usedBytes(), Q_INT64_C(5368709120));
  EXPECT_EQ(storage.capBytes(), Q_INT64_C(10737418240));
}

TEST(WireFamilies, NotificationsAnnouncementsAndPlatformStatusRead) {
  const auto fixture = test::wireFixture("notifications.json");

  const auto page = answer<NotificationPageWire>(fixture, "page");
  EXPECT_EQ(page.unreadCount(), 3);
  const auto items = page.items();
  ASSERT_TRUE(items && items->size() == 2);
  EXPECT_EQ(collect(items, &NotificationWire::type), json(R"(["mention", "processing_done"])"));
  EXPECT_EQ(collect(items, &NotificationWire::isRead), json("[false, true]"));
  // A text getter does not turn a number into text, so the second subject reads null while the
  // notification itself stays in the list.
  EXPECT_EQ(collect(items, &NotificationWire::subjectId), json(R"(["a_5e1", null])"));  // 101 is a number
  // The payload is the service's object; the one sent as text reads absent.
  ASSERT_TRUE(items->at(0).payload());
  // The getter gives an optional holding a JSON pointer, not a record view: the star opens the
  // optional and the arrow follows the pointer. That is why this read differs from the json() call
  // used on a support session.
  EXPECT_EQ((*items->at(0).payload())->at("actor_name"), "Tomás Ruiz");
  EXPECT_EQ(items->at(1).payload(), std::nullopt);

  // The list record is a temporary that ends with this statement. The items stay valid because
  // nested views share ownership of the fixture's JSON and do not refer back to their parent view.
  const auto announcements = answer<MyAnnouncementListWire>(fixture, "announcements").items();
  EXPECT_EQ(collect(announcements, &MyAnnouncementWire::tone), json(R"(["warning", "info"])"));
  EXPECT_EQ(collect(announcements, &MyAnnouncementWire::maintenanceStartsAt),
            json(R"(["2024-03-24T02:00:00Z", null])"));
  EXPECT_EQ(collect(announcements, &MyAnnouncementWire::dismissible), json("[false, true]"));

  // Three levels of nesting, each with its own record.
  const auto platform = answer<PlatformStatusWire>(fixture, "platform");
  EXPECT_EQ(platform.maintenance()->enabled(), false);
  EXPECT_EQ(platform.uploads()->maxMb(), 200);
  EXPECT_EQ(platform.ai()->generation()->available(), true);
  EXPECT_EQ(platform.ai()->embeddings()->available(), false);
  EXPECT_EQ(platform.integrations()->dropbox()->available(), true);
  EXPECT_EQ(platform.welcomeCreditsOffer()->days(), 14);

  // A degraded status: the missing or mistyped parts read absent, the rest reads.
  const auto degraded = answer<PlatformStatusWire>(fixture, "platform_degraded");
  EXPECT_EQ(degraded.maintenance()->enabled(), true);
  EXPECT_EQ(degraded.maintenanceUntil(), QStringLiteral("2024-03-24T03:00:00Z"));
  // A false that was sent is a value and must not be confused with absence: open reads false,
  // while maxMb in the same object reads nullopt.
  EXPECT_EQ(degraded.uploads()->open(), false);
  EXPECT_EQ(degraded.uploads()->maxMb(), std::nullopt);
  // Absence stops at the part that is broken. The ai record is still present here, so its
  // embeddings can be read in the next check although generation is missing.
  EXPECT_EQ(degraded.ai()->generation(), std::nullopt);
  EXPECT_EQ(degraded.ai()->embeddings()->available(), true);
  EXPECT_EQ(degraded.integrations()->dropbox(), std::nullopt);
  EXPECT_EQ(degraded.welcomeCreditsOffer(), std::nullopt);

  EXPECT_EQ(answer<TermsStateWire>(fixture, "terms").acceptanceRequired(), true);
  const auto reverification = answer<ReverificationStatusWire>(fixture, "reverification");
  EXPECT_EQ(reverification.verified(), false);
  EXPECT_EQ(reverification.verificationRequired(), true);
}

TEST(WireFamilies, IntegrationsMixCamelCaseAndSnakeCaseRecords) {
  const auto fixture = test::wireFixture("integrations.json");

  const auto dropbox = answer<DropboxStatusWire>(fixture, "dropbox_status");
  EXPECT_EQ(dropbox.connected(), true);
  EXPECT_EQ(collect(dropbox.imports(), &DropboxImportWire::sourcePath),
            json(R"(["/Papers/To read", "/Papers/Old"])"));
  // Read together with the next check, index by index: the second import has no folder id and does
  // have an error, while the first has folder 12 and no error.
  EXPECT_EQ(collect(dropbox.imports(), &DropboxImportWire::folderId), json("[12, null]"));
  EXPECT_EQ(collect(dropbox.imports(), &DropboxImportWire::lastError),
            json(R"([null, "The folder was moved"])"));
  const auto folders = answer<DropboxFoldersWire>(fixture, "dropbox_folders");
  EXPECT_EQ(folders.hasMore(), false);
  EXPECT_EQ(collect(folders.folders(), &DropboxFolderWire::path), json(R"(["/Papers", "/Papers/To read"])"));

  // The Zotero operations' records read camelCase keys: the snake_case
  // duplicate the service also sent is ignored.
  const auto zotero = answer<GetZoteroConnection200ResponseWire>(fixture, "zotero_connection");
  // The id is made of digits but is a text field, so it is compared as text.
  EXPECT_EQ(zotero.zoteroUserId(), QStringLiteral("8812345"));
  EXPECT_EQ(zotero.canWriteFiles(), false);
  const auto collections =
      answer<ListZoteroCollections200ResponseWire>(fixture, "zotero_collections").collections();
  EXPECT_EQ(collect(collections, &ListZoteroCollections200ResponseCollectionsWire::key),
            json(R"(["ABCD1234", "EFGH5678", "IJKL9012"])"));
  // A key in the wrong style is not an error; it reads just like a missing one. The third
  // collection therefore gives the same null as the first, and only the keys checked above show
  // that all three were kept.
  EXPECT_EQ(collect(collections, &ListZoteroCollections200ResponseCollectionsWire::parentKey),
            json(R"([null, "ABCD1234", null])"));  // the last one sent "parent_key"

  // A snake_case preview, its snapshot, and camelCase items inside it.
  const auto preview = answer<PreviewZoteroImport201ResponseWire>(fixture, "zotero_preview");
  EXPECT_EQ(preview.source(), QStringLiteral("zotero"));
  const auto snapshot = preview.snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->notes(), 5);
  EXPECT_EQ(collect(snapshot->collections(), &PreviewZoteroImport201ResponseSnapshotCollectionsWire::parent),
            json(R"([null, "ABCD1234"])"));
  const auto items = snapshot->items();
  EXPECT_EQ(collect(items, &PreviewZoteroImport201ResponseSnapshotItemsWire::duplicate),
            json("[true, false]"));
  // The item without a PDF key lacks a PDF path in the next check too, yet it remains in the list
  // with its duplicate flag readable.
  EXPECT_EQ(collect(items, &PreviewZoteroImport201ResponseSnapshotItemsWire::pdfKey),
            json(R"(["ATT00001", null])"));
  EXPECT_EQ(collect(items, &PreviewZoteroImport201ResponseSnapshotItemsWire::pdfPath),
            json(R"(["storage/ATT00001/vaswani.pdf", null])"));

  const auto run = answer<GetZoteroImport200ResponseWire>(fixture, "zotero_import");
  EXPECT_EQ(run.notesSkipped(), 5);
  EXPECT_EQ(run.processed(), 30);
  // An error entry whose message reads absent is kept as a null, so the number of errors is not
  // reduced by unreadable text.
  EXPECT_EQ(collect(run.errors(), &GetZoteroImport200ResponseErrorsWire::message),
            json(R"(["The PDF could not be downloaded", null])"));

  const auto zoteroExport = answer<ZoteroExportRunWire>(fixture, "zotero_export");
  EXPECT_EQ(zoteroExport.succeeded(), 1);
  // Paper ids are text in this record, unlike the library import report further down, where the
  // same kind of field is a number. The literals must keep their quotes.
  EXPECT_EQ(collect(zoteroExport.items(), &ZoteroExportItemWire::paperId), json(R"(["101", "205"])"));
  EXPECT_EQ(collect(zoteroExport.items(), &ZoteroExportItemWire::itemUrl),
            json(R"(["https://www.zotero.org/mokafor/items/ITEM0001", null])"));
  EXPECT_EQ(collect(zoteroExport.items(), &ZoteroExportItemWire::warning),
            json(R"([null, "Attachment too large"])"));

  const auto notion = answer<GetNotionConnection200ResponseWire>(fixture, "notion_connection");
  EXPECT_EQ(notion.workspaceName(), QStringLiteral("Lab wiki"));
  EXPECT_EQ(notion.dataSourceName(), QStringLiteral("Reading list"));
  const auto sources = answer<ListNotionDataSources200ResponseWire>(fixture, "notion_sources").dataSources();
  EXPECT_EQ(collect(sources, &ListNotionDataSources200ResponseDataSourcesWire::name),
            json(R"(["Reading list", "Archive"])"));
  const auto notionExport = answer<NotionExportRunWire>(fixture, "notion_export");
  EXPECT_EQ(collect(notionExport.items(), &NotionExportItemWire::pageUrl),
            json(R"(["https://www.notion.so/labwiki/Attention-Is-All-You-Need-5f2c", null])"));
  // The statuses line up with the page addresses above: the item that was sent has one, and the
  // pending item reads null.
  EXPECT_EQ(collect(notionExport.items(), &NotionExportItemWire::status), json(R"(["sent", "pending"])"));

  // The library import report is snake_case, with a map of integer counts.
  const auto report = answer<LibraryImportReportWire>(fixture, "library_import");
  EXPECT_EQ(report.preview(), true);
  ASSERT_TRUE(report.counts());
  EXPECT_EQ(describe(report.counts()), json(R"({"new": 12, "duplicate": 3, "failed": 1})"));
  // ElementsAre also checks order. The keys are expected as new, duplicate, failed, which is not
  // alphabetical, so a map that sorted its keys would fail here.
  EXPECT_THAT(report.counts()->keys(), ::testing::ElementsAre("new", "duplicate", "failed"));
  // The mirror of the Zotero case: this record reads snake_case keys, so the id sent as "paperId"
  // is ignored and the second entry reads null.
  EXPECT_EQ(collect(report.entries(), &LibraryImportReportEntriesWire::paperId),
            json("[101, null]"));  // "paperId"
  EXPECT_EQ(collect(report.entries(), &LibraryImportReportEntriesWire::title),
            json(R"(["Attention Is All You Need", null])"));
  // The second entry sent an empty list, which stays present as []. Its title in the check above
  // is null, so one entry shows both outcomes.
  EXPECT_EQ(collect(report.entries(), &LibraryImportReportEntriesWire::folders),
            json(R"([["Reading group"], []])"));
}

}  // namespace
}  // namespace quorvel
