/*
 * Runs both send dialogs end to end in the shown window: a test scripts the service's replies,
 * opens a dialog through its public function and checks the widgets, the request bodies and the
 * toasts. Replies are registered before the step that requests them, and registering a path again
 * changes the answer for the next request, which is how a connection changes while a dialog is
 * open. settle() runs pending events, while until() also advances the clock so that replies can
 * arrive. Widgets are looked up by object name again after a change, because the dialog's body may
 * have been rebuilt.
 */
#include "desktop/pages/imports/integration_send_dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "data/async/start_detached.h"
#include "desktop/pages/imports/integration_views_test_fixture.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/widgets/d_overlays.h"
#include "features/imports/integration_send_controllers.h"
#include "features/imports/integration_test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// K2 names K1 as its parent, so its label in the picker is the path "Reading / Theses". Tests that
// wait for collections().size() == 2 depend on there being exactly two entries.
const char* const kCollections = R"({"collections": [{"key": "K1", "name": "Reading"},
  {"key": "K2", "name": "Theses", "parentKey": "K1"}]})";

// Both arguments are spliced in as raw text, so `items` must itself be a valid JSON array. The id
// is always run-1, which the polled paths end with, and the counts stay 2, 1 and 0 whatever the
// status says.
std::string sendRun(const std::string& status, const std::string& items = "[]") {
  return R"({"id": "run-1", "status": ")" + status +
         R"(", "total": 2, "succeeded": 1, "failed": 0, "items": )" + items + "}";
}

class SendDialogsTest : public test::IntegrationViewsTest {
 protected:
  // Sets what the next connection check gets; a call while a dialog is open stands for a change
  // made on the web.
  void zotero(const std::string& connection, int status = 200) {
    service.on("GET", api("/me/zotero"), FixtureReply::json(status, connection));
  }
  ZoteroSendDialogView* openZotero(SendScope scope = ProjectSendScope{}) {
    // Detached rather than awaited, so that the test can go on working with the dialog while it is
    // open.
    startDetached(showZoteroSendDialog(window.get(), std::move(scope), *session));
    settle();
    // Null when no such dialog is in the window. The connection check may still be unanswered at
    // this point, so tests wait with until() before they look at what depends on it.
    return find<ZoteroSendDialogView>();
  }
  NotionSendDialogView* openNotion(SendScope scope) {
    startDetached(showNotionSendDialog(window.get(), std::move(scope), *session));
    settle();
    return find<NotionSendDialogView>();
  }
  // The texts the dialog's body shows, in order.
  static QStringList bodyTexts(IntegrationDialog* dialog) {
    QStringList texts;
    // Visibility is asked relative to the dialog, so a label counts unless it or something between
    // it and the dialog was hidden.
    for (auto* label : dialog->bodyContent()->findChildren<TextLabel*>())
      if (label->isVisibleTo(dialog)) texts << label->text();
    // findChildren returns descendants only, so a body that is itself a single label has to be
    // added separately.
    if (dialog->bodyContent()->inherits("quorvel::TextLabel"))
      texts << static_cast<TextLabel*>(dialog->bodyContent())->text();
    return texts;
  }
  static bool shows(IntegrationDialog* dialog, const QString& text) {
    // The line break between labels keeps a one-line text from matching across two of them. The
    // body's accessible name is searched too, for views that carry their message there.
    return bodyTexts(dialog).join('\n').contains(text) ||
           dialog->bodyContent()->accessibleName().contains(text);
  }
  static DButton* sendButton(IntegrationDialog* dialog) {
    // Null when the footer offers no send, which the tests use to check that sending is not
    // possible in a state.
    return dialog->findChild<DButton*>(QStringLiteral("send-start"));
  }
  void grab(IntegrationDialog*, const QString& name) {
    // Saves the whole window once per theme: "zotero-send-form" becomes "zotero-send-form-light"
    // and "zotero-send-form-dark". The light theme is put back afterwards, so the checks that
    // follow run in the same theme as before.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      useTheme(brightness);
      settle();
      test::saveScreen(window.get(), name + (brightness == Brightness::light ? QStringLiteral("-light")
                                                                             : QStringLiteral("-dark")));
    }
    useTheme(Brightness::light);
  }
};

TEST_F(SendDialogsTest, ZoteroBodyCasesInOrderThenAWholeProjectSend) {
  // Loading, then a failed check with its retry, then disconnected, then the form.
  FixtureReply down = FixtureReply::json(500, test::refusal("Zotero is down."));
  // The delay keeps the reply outstanding after the dialog has opened, so the loading body can be
  // checked before the failure arrives.
  down.delay = std::chrono::milliseconds(300);
  service.on("GET", api("/me/zotero"), down);
  ZoteroSendDialogView* dialog = openZotero();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("integration-subtitle"))->text(), "Whole project");
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("integration-loading"))) << "checking first";
  grab(dialog, QStringLiteral("zotero-send-checking"));
  ASSERT_TRUE(until([&] { return dialog->controller().error().has_value(); }));
  // The dialog's own sentence comes first and the message from the service's refusal is added
  // after it.
  EXPECT_TRUE(shows(dialog, "Could not check your Zotero connection. Try again. Zotero is down."));
  grab(dialog, QStringLiteral("zotero-send-error"));
  // The new reply has to be in place before the click, because the retry sends a fresh request.
  zotero(R"({"connected": false})");
  test::click(dialog->findChild<DButton*>(QStringLiteral("integration-retry")));
  ASSERT_TRUE(until([&] { return dialog->controller().connection().has_value(); }));
  EXPECT_TRUE(dialog->findChild<BrowserHandoff*>());
  EXPECT_FALSE(sendButton(dialog)) << "no send while disconnected";
  grab(dialog, QStringLiteral("zotero-send-disconnected"));

  // The user connects in the browser and comes back: the focus re-checks.
  zotero(R"({"connected": true, "canWriteFiles": false})");
  service.on("GET", api("/me/zotero/collections"), FixtureReply::json(200, kCollections));
  // Only the window's focus event is raised here; no button is pressed, so the new check must come
  // from the focus alone.
  platform.raiseWindowEvent(WindowEventKind::focus);
  // Two collections mean that both the connection check and the request for the list that follows
  // it have been answered.
  ASSERT_TRUE(until([&] { return dialog->controller().collections().size() == 2; }));
  auto* select = dialog->findChild<LibrarySelect*>(QStringLiteral("zotero-send-collection"));
  ASSERT_TRUE(select);
  EXPECT_EQ(select->currentLabel(), QStringLiteral("Choose a collection…"));
  auto* pdfs = dialog->findChild<IntegrationCheckRow*>(QStringLiteral("zotero-send-pdfs"));
  ASSERT_TRUE(pdfs);
  EXPECT_FALSE(pdfs->value()) << "no file access: unchecked although wished";
  EXPECT_FALSE(pdfs->actionable());
  ASSERT_TRUE(sendButton(dialog));
  EXPECT_FALSE(sendButton(dialog)->isActionable()) << "no collection chosen";
  // The choice is made on the controller, not through the menu. The select is then found again by
  // name, since the earlier pointer may belong to a form that was replaced.
  dialog->controller().chooseCollection(QStringLiteral("K2"));
  settle();
  EXPECT_EQ(dialog->findChild<LibrarySelect*>(QStringLiteral("zotero-send-collection"))->currentLabel(),
            QStringLiteral("Reading / Theses"));
  grab(dialog, QStringLiteral("zotero-send-form"));

  // The start answers "queued" and the poll answers "running", so the wait below can tell that a
  // poll has arrived and not just the reply to the start.
  service.on("POST", api("/projects/p1/zotero/exports"), FixtureReply::json(201, sendRun("queued")));
  service.on("GET", api("/me/zotero/exports/run-1"),
             FixtureReply::json(200, sendRun("running", R"([{"paperId": "4", "status": "done",
               "itemUrl": "https://www.zotero.org/items/4"}, {"paperId": "5", "status": "done"}])")));
  test::click(sendButton(dialog));
  ASSERT_TRUE(until([&] {
    return dialog->findChild<SendRunView*>() && dialog->controller().run() &&
           dialog->controller().run()->status == "running";
  }));
  const Json body = Json::parse(service.requestsTo(api("/projects/p1/zotero/exports"))[0].body);
  // K2 comes from the choice made above, and includePdfs is false because the connection reported
  // no file access.
  EXPECT_EQ(body, Json::parse(R"({"collectionKey": "K2", "includePdfs": false})"));
  EXPECT_FALSE(sendButton(dialog)) << "after the start only Close";
  EXPECT_EQ(dialog->findChild<DButton*>(QStringLiteral("send-cancel"))->label(), QStringLiteral("Close"));
  grab(dialog, QStringLiteral("zotero-send-running"));

  // A focus while the run goes on checks nothing.
  const auto checks = service.requestsTo(api("/me/zotero")).size();
  platform.raiseWindowEvent(WindowEventKind::focus);
  settle();
  // The count was taken just before the focus event, so an equal number means that the event sent
  // no further connection check.
  EXPECT_EQ(service.requestsTo(api("/me/zotero")).size(), checks);

  // Closing by Escape while it runs says so once.
  test::key(dialog, Qt::Key_Escape);
  settle();
  // Counts the exact message, so both a missing toast and a repeated one fail.
  EXPECT_EQ(
      toastTexts().count("The send to Zotero keeps going in the background. Papers already sent stay in "
                         "Zotero."),
      1);
  EXPECT_FALSE(find<ZoteroSendDialogView>());
}

// The running send is a live region: each new state is heard once, and an
// unchanged poll says nothing again.
TEST_F(SendDialogsTest, TheRunningSendIsAnnouncedAsItChanges) {
  test::AccessibleEventLog heard;
  zotero(R"({"connected": true, "canWriteFiles": true})");
  service.on("GET", api("/me/zotero/collections"), FixtureReply::json(200, kCollections));
  ZoteroSendDialogView* dialog = openZotero();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(until([&] { return dialog->controller().collections().size() == 2; }));
  dialog->controller().chooseCollection(QStringLiteral("K1"));
  settle();
  service.on("POST", api("/projects/p1/zotero/exports"), FixtureReply::json(201, sendRun("queued")));
  // The second "running" reply is the unchanged poll that must stay silent; "completed" then has
  // to be announced.
  service.onSequence(
      "GET", api("/me/zotero/exports/run-1"),
      {FixtureReply::json(200, sendRun("running")), FixtureReply::json(200, sendRun("running")),
       FixtureReply::json(200, sendRun("completed"))});
  // Drops what was announced while the dialog opened and the collection was chosen, leaving only
  // the events of the run.
  heard.clear();
  test::click(sendButton(dialog));
  ASSERT_TRUE(
      until([&] { return dialog->controller().run() && dialog->controller().run()->status == "completed"; }));
  settle();
  auto* view = dialog->findChild<SendRunView*>();
  ASSERT_TRUE(view);
  const QStringList said = heard.names(QAccessible::NameChanged);
  // By now the view carries the name of the completed state, which must have been heard exactly
  // once.
  EXPECT_EQ(said.count(view->accessibleName()), 1) << said.join(" | ").toStdString();
  EXPECT_GE(said.size(), 2) << "the running state was heard too: " << said.join(" | ").toStdString();
  // removeDuplicates returns how many entries it took out, so 0 means that no name was heard
  // twice. It changes the list, hence the copy.
  QStringList once = said;
  EXPECT_EQ(once.removeDuplicates(), 0)
      << "an unchanged state is not said again: " << said.join(" | ").toStdString();
}

TEST_F(SendDialogsTest, ZoteroReconnectBannerClosesBeforeReconnecting) {
  // A 403 with the code insufficient_scope leads to the reconnect banner instead of the general
  // error with its retry.
  zotero(test::refusal("The key lacks the account scope.", "insufficient_scope"), 403);
  ZoteroSendDialogView* dialog = openZotero(folderSendScope(3, "Methods"));
  ASSERT_TRUE(until([&] { return dialog->controller().needsReconnect(); }));
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("integration-subtitle"))->text(),
            "Methods and its subfolders");
  auto* banner = dialog->findChild<QWidget*>(QStringLiteral("integration-reconnect"));
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->accessibleName(), QStringLiteral("Reconnect this computer to send papers to Zotero."));
  grab(dialog, QStringLiteral("zotero-send-reconnect"));
  // Reconnecting signs this computer out first; its token is revoked.
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  test::click(dialog->findChild<DButton*>(QStringLiteral("integration-reconnect-button")));
  settle();
  EXPECT_FALSE(find<ZoteroSendDialogView>()) << "the dialog closed first";
  // The token request is waited for only after the dialog was found gone, which fixes the order:
  // close first, then reconnect.
  ASSERT_TRUE(until([&] { return service.requestsTo(api("/me/tokens/current")).size() == 1; }));
  settle();
  EXPECT_TRUE(toastTexts().isEmpty())
      << "no run, no background toast: " << toastTexts().join(u'|').toStdString();
}

TEST_F(SendDialogsTest, UseFileExportOpensTheCitationExportOnTheFolder) {
  zotero(R"({"connected": false})");
  ZoteroSendDialogView* dialog = openZotero(folderSendScope(3, "Methods"));
  ASSERT_TRUE(until([&] { return dialog->controller().connection().has_value(); }));
  test::click(dialog->findChild<DButton*>(QStringLiteral("zotero-send-file-export")));
  settle();
  EXPECT_FALSE(find<ZoteroSendDialogView>());
  // The citation export opens after the send dialog has closed, so its folder option is waited for
  // in the window.
  ASSERT_TRUE(until([&] { return window->findChild<QWidget*>(QStringLiteral("cite-export-scope-folder")); }));
  EXPECT_TRUE(window->findChild<DButton*>(QStringLiteral("cite-export-scope-folder"))->selected());
  // The repeated 4 is dropped on the way from the picked papers to the request: {4, 4, 9} gives
  // {4, 9}, in the order picked.
  const CiteExportRequest papers = citeExportFor(pickedPapersScope({4, 4, 9}));
  EXPECT_EQ(papers.scope, CiteExportScope::selection);
  EXPECT_EQ(papers.selection, (QList<qint64>{4, 9}));
  EXPECT_EQ(citeExportFor(ProjectSendScope{}).scope, CiteExportScope::project);
}

TEST_F(SendDialogsTest, OfflineOpeningWaitsAndChecksWhenBackOnline) {
  goOffline();
  // The app has to notice the lost connection before the dialog opens, or the dialog would start
  // its check at once.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  zotero(R"({"connected": false})");
  ZoteroSendDialogView* dialog = openZotero(pickedPapersScope({4}, QStringLiteral("Attention")));
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("integration-offline")));
  EXPECT_TRUE(service.requestsTo(api("/me/zotero")).empty()) << "no request offline";
  grab(dialog, QStringLiteral("zotero-send-offline"));
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  // This recheck finds the service again, and the change to online is what starts the check that
  // was held back.
  test::await(app->recheckOnline());
  ASSERT_TRUE(until([&] { return dialog->controller().connection().has_value(); }));
  // Exactly one request: coming back online loads once, and the offline opening left none behind.
  EXPECT_EQ(service.requestsTo(api("/me/zotero")).size(), 1u);
}

TEST_F(SendDialogsTest, NotionBeingConfiguredThenUnsharedDestinationDoesNotBlock) {
  service.on("GET", api("/me/notion"), FixtureReply::json(200, R"({"configured": false})"));
  NotionSendDialogView* dialog = openNotion(pickedPapersScope({4, 5}));
  ASSERT_TRUE(until([&] { return dialog->controller().connection().has_value(); }));
  EXPECT_TRUE(shows(dialog, "The Quorvel Notion connection is being configured. Check back soon."));
  EXPECT_FALSE(sendButton(dialog));
  grab(dialog, QStringLiteral("notion-send-configuring"));

  // The chosen database is db-1 but the list of shared ones holds only db-9, which is what brings
  // up the warning.
  service.on("GET", api("/me/notion"),
             FixtureReply::json(200, R"({"configured": true, "connected": true, "dataSourceId": "db-1",
                                        "dataSourceName": "Reading list"})"));
  service.on("GET", api("/me/notion/data-sources"),
             FixtureReply::json(200, R"({"dataSources": [{"id": "db-9"}]})"));
  platform.raiseWindowEvent(WindowEventKind::focus);
  // The connection already has a value from the first check, so waiting for it would return at
  // once; the data sources are requested only now.
  ASSERT_TRUE(until([&] { return dialog->controller().dataSources().has_value(); }));
  EXPECT_TRUE(shows(dialog, "This database is no longer shared with the Quorvel connection."));
  ASSERT_TRUE(sendButton(dialog));
  EXPECT_TRUE(sendButton(dialog)->isActionable()) << "the warning does not block";
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("notion-send-destination"))->text(), "Reading list");
  grab(dialog, QStringLiteral("notion-send-form"));

  auto* notes = dialog->findChild<IntegrationCheckRow*>(QStringLiteral("notion-send-notes"));
  ASSERT_TRUE(notes);
  EXPECT_FALSE(notes->value());
  test::click(notes);
  settle();
  service.on("POST", api("/projects/p1/notion/exports"), FixtureReply::json(201, sendRun("queued")));
  service.on("GET", api("/me/notion/exports/run-1"), FixtureReply::json(200, sendRun("completed")));
  test::click(sendButton(dialog));
  ASSERT_TRUE(until([&] { return dialog->controller().run() && dialog->controller().run()->done(); }));
  // The ids go out as numbers in the order picked, and includeNotes is true because of the click
  // on a row that starts unchecked.
  EXPECT_EQ(Json::parse(service.requestsTo(api("/projects/p1/notion/exports"))[0].body),
            Json::parse(R"({"paperIds": [4, 5], "includeNotes": true})"));
  grab(dialog, QStringLiteral("notion-send-done"));
  // The same button is Cancel before the start and Close after it, so its object name stays
  // "send-cancel".
  test::click(dialog->findChild<DButton*>(QStringLiteral("send-cancel")));
  settle();
  EXPECT_TRUE(toastTexts().isEmpty()) << "a finished run says nothing on close";
}

TEST_F(SendDialogsTest, NotionWithoutDestinationOffersTheBrowser) {
  // Connected but without a dataSourceId: the state in which a destination still has to be chosen
  // on the web.
  service.on("GET", api("/me/notion"), FixtureReply::json(200, R"({"configured": true, "connected": true})"));
  service.on("GET", api("/me/notion/data-sources"), FixtureReply::json(200, R"({"dataSources": []})"));
  NotionSendDialogView* dialog = openNotion(folderSendScope(3, "Methods"));
  ASSERT_TRUE(until([&] { return dialog->controller().dataSources().has_value(); }));
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("notion-send-destination"))->text(),
            "No database chosen yet");
  EXPECT_TRUE(shows(dialog, "Share a database with the Quorvel connection in Notion first."));
  auto* handoff = dialog->findChild<BrowserHandoff*>();
  ASSERT_TRUE(handoff);
  EXPECT_EQ(handoff->button()->label(), QStringLiteral("Choose in browser"));
  EXPECT_FALSE(sendButton(dialog));
  QList<QUrl> opened;
  // Records the address instead of starting a browser. Returning true reports that it was opened,
  // and the handoff shows that state afterwards.
  locator->setWebOpener([&opened](const QUrl& address) {
    opened << address;
    return true;
  });
  test::click(handoff->button());
  settle();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(handoff->opened());
  grab(dialog, QStringLiteral("notion-send-no-destination"));
}

}  // namespace
}  // namespace quorvel
