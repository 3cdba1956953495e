/*
 * Drives the Zotero import dialog through real key and mouse events against a scripted service,
 * then checks the widgets, the controller's state and the requests sent. Each test opens the
 * dialog, fills in a source and asks for a preview; two of them go on to start a run and follow it
 * through polled replies. The dialog and the tests reach the same session-held import controller,
 * so a step is awaited either on that controller or on a widget of the next view. A scripted reply
 * has to be in place before the click or key that makes the request.
 */
#include "desktop/pages/imports/zotero_import_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>

#include <algorithm>

#include "data/async/start_detached.h"
#include "desktop/pages/imports/integration_views_test_fixture.h"
#include "desktop/pages/imports/zotero_import_dialog_view.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/imports/integration_test_support.h"
#include "features/imports/zotero_import_controller.h"
#include "features/projects/project_controllers.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The id "pv1" returns in the path of every start and poll request below. Optics names Physics as
// its parent and Theses stands alone, so one click can show both what a selection change carries
// along and what it leaves. The three items match the total of 3 in the run replies.
const char* const kZoteroPreview = R"({"id": "pv1", "snapshot": {"notes": 1,
  "collections": [{"key": "A", "name": "Physics"}, {"key": "B", "name": "Optics", "parent": "A"},
                  {"key": "D", "name": "Theses"}],
  "items": [{"duplicate": true, "pdfPath": "a.pdf"}, {"pdfKey": "K"}, {}]}})";

class ZoteroImportDialogTest : public test::IntegrationViewsTest {
 protected:
  // The dialog's coroutine is started detached, so the test can go on while the dialog is open.
  // The dialog is looked up only after settling, and the result is null if none is shown, which is
  // why callers assert on it.
  ZoteroImportDialogView* open(bool canSpend = true) {
    startDetached(showZoteroImportDialog(window.get(), canSpend, *session));
    settle();
    return find<ZoteroImportDialogView>();
  }
  // Gives null when no button has that name, and the tests use this to tell which view is up. Look
  // the button up again at each use, since the views are rebuilt and a held pointer may outlive
  // its widget.
  DButton* button(ZoteroImportDialogView* dialog, const char* name) {
    return dialog->findChild<DButton*>(QString::fromLatin1(name));
  }
  // Replaces the old text instead of adding to it, and sends real key events so that the field
  // reacts as it does to a user.
  void type(DTextField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
    settle();
  }
  // Saves two pictures per name, such as "zotero-import-source-light" and
  // "zotero-import-source-dark". The theme goes back to light at the end, so the steps after a
  // grab don't run in dark.
  void grab(const QString& name) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      useTheme(brightness);
      settle();
      test::saveScreen(window.get(), name + (brightness == Brightness::light ? QStringLiteral("-light")
                                                                             : QStringLiteral("-dark")));
    }
    useTheme(Brightness::light);
  }
};

TEST_F(ZoteroImportDialogTest, KeyEnablesPreviewEnterPreviewsAndSecretsAreCleared) {
  ZoteroImportDialogView* dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->width(), 720);
  EXPECT_FALSE(button(dialog, "zotero-preview")->isActionable());
  type(dialog->keyField(), QStringLiteral("   "));
  EXPECT_FALSE(button(dialog, "zotero-preview")->isActionable()) << "spaces are no key";
  type(dialog->keyField(), QStringLiteral("SECRET-KEY"));
  EXPECT_TRUE(button(dialog, "zotero-preview")->isActionable());
  EXPECT_EQ(dialog->keyField()->lineEdit()->echoMode(), QLineEdit::Password);
  test::click(button(dialog, "zotero-webdav-toggle"));
  type(dialog->webdavUrlField(), QStringLiteral("https://dav.example.org/zotero"));
  type(dialog->webdavUserField(), QStringLiteral("ada"));
  type(dialog->webdavPasswordField(), QStringLiteral("PASSWORD-7"));
  EXPECT_EQ(dialog->webdavPasswordField()->lineEdit()->echoMode(), QLineEdit::Password);
  grab(QStringLiteral("zotero-import-source"));

  service.on("POST", api("/projects/p1/zotero/imports/preview"), FixtureReply::json(201, kZoteroPreview));
  test::key(dialog->keyField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(until([&] { return ProjectControllers(*session).zoteroImport().preview().has_value(); }));
  // The secrets are checked in the body first: emptied fields alone would not show that the values
  // had been read before they were cleared.
  const Json body = Json::parse(service.requestsTo(api("/projects/p1/zotero/imports/preview"))[0].body);
  EXPECT_EQ(body["api_key"], "SECRET-KEY");
  EXPECT_EQ(body["webdav_password"], "PASSWORD-7");
  // Only the two secrets are emptied. The address and user name stay, so another preview needs
  // just the secrets typed again.
  EXPECT_TRUE(dialog->keyField()->text().isEmpty());
  EXPECT_TRUE(dialog->webdavPasswordField()->text().isEmpty());
  EXPECT_EQ(dialog->webdavUrlField()->text(), QStringLiteral("https://dav.example.org/zotero")) << "kept";
  EXPECT_EQ(dialog->webdavUserField()->text(), QStringLiteral("ada"));
  auto* summary = dialog->findChild<TextLabel*>(QStringLiteral("zotero-preview-summary"));
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->text().endsWith("1 Zotero note was found."));
  // Rows follow the order of the collections in the reply, so rows[1] is Optics, named with its
  // parent's path in front.
  const auto rows = dialog->findChildren<QWidget*>(QStringLiteral("zotero-collection-row"));
  ASSERT_EQ(rows.size(), 3);
  // The name may be set on the widget or worked out by its accessible interface; either will do,
  // as long as a screen reader hears the full path.
  EXPECT_EQ(rows[1]->accessibleName().isEmpty()
                ? QAccessible::queryAccessibleInterface(rows[1])->text(QAccessible::Name)
                : rows[1]->accessibleName(),
            QStringLiteral("Physics / Optics"));
  grab(QStringLiteral("zotero-import-preview"));

  // Unticking Optics drops Physics above it; the start sends Theses only.
  test::click(rows[1]);
  settle();
  EXPECT_EQ(ProjectControllers(*session).zoteroImport().selectedCollections(), QStringList{"D"});
  service.on("POST", api("/projects/p1/zotero/imports/pv1"),
             FixtureReply::json(200, R"({"status": "queued"})"));
  // The replies are served in turn: the first poll finds 1 of 3 processed, the second finds
  // "partial", which ends the run just as "completed" does.
  service.onSequence(
      "GET", api("/projects/p1/zotero/imports/pv1"),
      {FixtureReply::json(200, R"({"status": "running", "total": 3, "processed": 1})"),
       FixtureReply::json(200, R"({"status": "partial", "total": 3, "processed": 3, "imported": 2,
                        "notesSkipped": 1, "errors": [{"title": "Optics notes", "message": "No PDF found"}]})")});
  test::click(button(dialog, "zotero-start"));
  ASSERT_TRUE(until([&] { return ProjectControllers(*session).zoteroImport().finished(); }));
  // The start and the polls share one path, so index 0 is the start request only because it is
  // sent before any poll.
  EXPECT_EQ(
      Json::parse(service.requestsTo(api("/projects/p1/zotero/imports/pv1"))[0].body)["collection_keys"],
      Json::array({"D"}));
  settle();
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("zotero-run-title"))->text(),
            QStringLiteral("Import finished with some issues"));
  auto* issues = dialog->findChild<QWidget*>(QStringLiteral("zotero-run-issues"));
  ASSERT_NE(issues, nullptr);
  // The issue's text sits inside its row's inset, as the collection rows' do.
  TextLabel* issue = nullptr;
  for (TextLabel* label : issues->findChildren<TextLabel*>())
    if (label->text() == QStringLiteral("Optics notes: No PDF found")) issue = label;
  ASSERT_NE(issue, nullptr);
  // The label may sit several widgets deep, so its corner is mapped into the list's coordinates
  // before the insets are compared. QRect::right() is the last column inside the rectangle: in a
  // list 400 wide it may be at most 388.
  const QRect inList(issue->mapTo(issues, QPoint(0, 0)), issue->size());
  EXPECT_GE(inList.left(), 12);
  EXPECT_GE(inList.top(), 6);
  EXPECT_LE(inList.right(), issues->width() - 12);
  EXPECT_TRUE(button(dialog, "zotero-new-import"));
  // The number added comes from "imported", 2, not from the 3 processed.
  EXPECT_TRUE(toastTexts().contains("Zotero import finished with some issues: 2 added."));
  grab(QStringLiteral("zotero-import-partial"));

  // The secrets are in no other request.
  for (const auto& request : service.requests()) {
    // The preview request is the one place where the secrets belong, so it is left out of the
    // search.
    if (request.path == api("/projects/p1/zotero/imports/preview")) continue;
    EXPECT_EQ(request.body.find("SECRET-KEY"), std::string::npos) << request.path;
    EXPECT_EQ(request.body.find("PASSWORD-7"), std::string::npos) << request.path;
  }
}

TEST_F(ZoteroImportDialogTest, ClosedDuringTheRunTheControllerAnnouncesItsEnd) {
  ZoteroImportDialogView* dialog = open();
  type(dialog->keyField(), QStringLiteral("KEY"));
  service.on("POST", api("/projects/p1/zotero/imports/preview"), FixtureReply::json(201, kZoteroPreview));
  test::click(button(dialog, "zotero-preview"));
  ASSERT_TRUE(until([&] { return button(dialog, "zotero-start") != nullptr; }));
  service.on("POST", api("/projects/p1/zotero/imports/pv1"),
             FixtureReply::json(200, R"({"status": "queued"})"));
  FixtureReply running = FixtureReply::json(200, R"({"status": "running", "total": 3, "processed": 1})");
  // This reply answers every poll until it is replaced, so the run can't end while the dialog is
  // still open.
  service.on("GET", api("/projects/p1/zotero/imports/pv1"), running);
  test::click(button(dialog, "zotero-start"));
  ASSERT_TRUE(
      until([&] { return dialog->findChild<TextLabel*>(QStringLiteral("zotero-run-title")) != nullptr; }));
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("integration-subtitle"))->text(),
            QStringLiteral("Your library import continues in the background."));
  test::click(button(dialog, "zotero-close"));
  settle();
  EXPECT_FALSE(find<ZoteroImportDialogView>());
  // The final state is served only once the dialog is gone, so the toast can't have come from the
  // view.
  service.on(
      "GET", api("/projects/p1/zotero/imports/pv1"),
      FixtureReply::json(200, R"({"status": "completed", "total": 3, "processed": 3, "imported": 3})"));
  ASSERT_TRUE(until([&] { return toastTexts().contains("Zotero import complete: 3 added."); }));

  // Opened again, it shows the finished run until a new import.
  dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("zotero-run-title"))->text(),
            QStringLiteral("Import complete"));
  test::click(button(dialog, "zotero-new-import"));
  settle();
  EXPECT_TRUE(dialog->keyField()->isVisible());
  EXPECT_TRUE(dialog->keyField()->text().isEmpty());
}

// The preview's controls all have names, "Select all" is a link Tab reaches;
// the run view tells assistive technology each new state once.
TEST_F(ZoteroImportDialogTest, ThePreviewIsNamedAndTheRunIsAnnouncedAsItChanges) {
  test::AccessibleEventLog heard;
  ZoteroImportDialogView* dialog = open();
  type(dialog->keyField(), QStringLiteral("KEY"));
  service.on("POST", api("/projects/p1/zotero/imports/preview"), FixtureReply::json(201, kZoteroPreview));
  test::click(button(dialog, "zotero-preview"));
  ASSERT_TRUE(until([&] { return button(dialog, "zotero-start") != nullptr; }));
  settle();
  EXPECT_EQ(test::unnamedControls(dialog), QStringList());
  QWidget* selectAll = dialog->findChild<QWidget*>(QStringLiteral("zotero-select-all"));
  ASSERT_TRUE(selectAll);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(selectAll)->role(), QAccessible::Link);
  ASSERT_TRUE(test::tabUntil(window.get(), [&](QWidget* w) { return w == selectAll; }))
      << "Tab never reaches Select all";

  service.on("POST", api("/projects/p1/zotero/imports/pv1"),
             FixtureReply::json(200, R"({"status": "queued"})"));
  // The same running state is served twice on purpose: the second poll brings nothing new and must
  // not be announced again.
  service.onSequence(
      "GET", api("/projects/p1/zotero/imports/pv1"),
      {FixtureReply::json(200, R"({"status": "running", "total": 3, "processed": 1})"),
       FixtureReply::json(200, R"({"status": "running", "total": 3, "processed": 1})"),
       FixtureReply::json(200, R"({"status": "completed", "total": 3, "processed": 3, "imported": 3})")});
  // Drops what was heard while the dialog opened and previewed, so the counts below cover the run
  // alone.
  heard.clear();
  test::click(button(dialog, "zotero-start"));
  ASSERT_TRUE(until([&] { return ProjectControllers(*session).zoteroImport().finished(); }));
  settle();
  const QStringList said = heard.names(QAccessible::NameChanged);
  const auto times = [&](const QString& start) {
    return std::count_if(said.begin(), said.end(),
                         [&](const QString& name) { return name.startsWith(start); });
  };
  // Exactly one is wanted: 0 would mean a silent change, 2 a repeated one. A failure prints
  // everything that was heard.
  EXPECT_EQ(times(QStringLiteral("Importing papers. 1 of 3 checked")), 1) << said.join(" | ").toStdString();
  EXPECT_EQ(times(QStringLiteral("Import complete. 3 of 3 checked")), 1) << said.join(" | ").toStdString();
}

TEST_F(ZoteroImportDialogTest, RdfTabWithoutSpendRightAndTheScopeBanner) {
  ZoteroImportDialogView* dialog = open(false);
  // The source is switched on the controller, not by a click on the tab, so the dialog has to
  // follow the controller's change.
  ProjectControllers(*session).zoteroImport().setSource(ZoteroImportController::Source::rdf);
  settle();
  EXPECT_EQ(button(dialog, "zotero-choose-file")->label(), QStringLiteral("Choose file…"));
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("zotero-file-name"))->text(), "No file chosen");
  // The outer list holds one answer per file pick, the inner one the paths chosen in it.
  platform.pickAnswers = {QStringList{QStringLiteral("/tmp/library-export.zip")}};
  test::click(button(dialog, "zotero-choose-file"));
  ASSERT_TRUE(until([&] { return dialog->chosenFile().has_value(); }));
  EXPECT_EQ(button(dialog, "zotero-choose-file")->label(), QStringLiteral("Choose another…"));
  EXPECT_EQ(dialog->findChild<TextLabel*>(QStringLiteral("zotero-file-name"))->text(), "library-export.zip");
  // No key has been typed yet; on this tab a chosen file is enough to allow a preview.
  EXPECT_TRUE(button(dialog, "zotero-preview")->isActionable());
  grab(QStringLiteral("zotero-import-rdf"));

  // A refusal for lack of scope asks to reconnect.
  ProjectControllers(*session).zoteroImport().setSource(ZoteroImportController::Source::api);
  type(dialog->keyField(), QStringLiteral("KEY"));
  service.on(
      "POST", api("/projects/p1/zotero/imports/preview"),
      FixtureReply::json(403, test::refusal("The key lacks the account scope.", "insufficient_scope")));
  test::click(button(dialog, "zotero-preview"));
  ASSERT_TRUE(
      until([&] { return dialog->findChild<QWidget*>(QStringLiteral("integration-reconnect")) != nullptr; }));
  grab(QStringLiteral("zotero-import-reconnect"));

  service.on("POST", api("/projects/p1/zotero/imports/preview"), FixtureReply::json(201, kZoteroPreview));
  // The key is not typed again, so this preview succeeds only if the refused one left it in its
  // field.
  test::click(button(dialog, "zotero-preview"));
  ASSERT_TRUE(
      until([&] { return dialog->findChild<DToggleRow*>(QStringLiteral("zotero-processing")) != nullptr; }));
  auto* processing = dialog->findChild<DToggleRow*>(QStringLiteral("zotero-processing"));
  EXPECT_FALSE(processing->toggle()->value());
  EXPECT_FALSE(processing->toggle()->isActionable()) << "no credits.spend: cannot turn processing on";
  EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("integration-reconnect"))) << "a success clears it";
}

TEST_F(ZoteroImportDialogTest, PlainHttpWebdavIsRefusedWithTheFieldsKept) {
  ZoteroImportDialogView* dialog = open();
  type(dialog->keyField(), QStringLiteral("KEY"));
  test::click(button(dialog, "zotero-webdav-toggle"));
  type(dialog->webdavUrlField(), QStringLiteral("http://dav.example.org/zotero"));
  type(dialog->webdavPasswordField(), QStringLiteral("PASSWORD-7"));
  test::click(button(dialog, "zotero-preview"));
  settle();
  // The address is refused before anything is sent, so neither the key nor the password leaves the
  // dialog.
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/zotero/imports/preview")).empty());
  auto* error = dialog->findChild<TextLabel*>(QStringLiteral("integration-error"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), QStringLiteral("The WebDAV address must begin with https://."));
  // Unlike after a successful preview, the secrets stay, so only the address has to be corrected.
  EXPECT_EQ(dialog->keyField()->text(), QStringLiteral("KEY"));
  EXPECT_EQ(dialog->webdavPasswordField()->text(), QStringLiteral("PASSWORD-7"));
}

}  // namespace
}  // namespace quorvel
