/*
 * Pins what the shared integration widgets say, how they size themselves and when they reach the
 * browser. The wording tests call pure functions, while the rest build real widgets on the
 * IntegrationViewsTest fixture and find their parts by object name, so renaming a part breaks the
 * lookups here. Browser calls go through a BrowserOpener passed in by the test, which records each
 * address and decides whether opening succeeded. Toasts are then read back from the fixture.
 */
#include "desktop/pages/imports/integration_dialog.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "desktop/pages/imports/integration_views_test_fixture.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::IntegrationViewsTest;

// Gives each item paper id 7, which is why the row test below looks for "Paper 7".
SendRunItem item(const QString& status, const QString& url = {}, const QString& error = {},
                 const QString& warning = {}) {
  SendRunItem made;
  made.paperId = QStringLiteral("7");
  made.status = status;
  made.url = url;
  made.error = error;
  made.warning = warning;
  return made;
}

// Takes the counts as given without checking that they add up, and leaves the items for a test to
// set.
SendRun run(const QString& status, qint64 total, qint64 succeeded, qint64 failed) {
  SendRun made;
  made.status = status;
  made.total = total;
  made.succeeded = succeeded;
  made.failed = failed;
  return made;
}

// The failed part is worded only when there is a failure: 3 total, 2 sent, 1 failed reads "2 of 3
// sent · 1 failed", while 3 of 3 with none failed stops after "sent".
TEST(SendRunWordingTest, HeadlineStatusAndRowOutcome) {
  EXPECT_EQ(sendRunHeadline(std::nullopt), QStringLiteral("Preparing your papers…"));
  EXPECT_EQ(sendRunHeadline(run("running", 3, 2, 1)), QStringLiteral("2 of 3 sent · 1 failed"));
  EXPECT_EQ(sendRunHeadline(run("completed", 3, 3, 0)), QStringLiteral("3 of 3 sent"));
  // The optional status keeps "no run yet" apart from a run whose status is empty, though both
  // must read "Waiting to begin".
  struct Case {
    std::optional<QString> status;
    QString line;
  };
  // The last case is a status the wording does not know: it must fall to the failure line, not to
  // a blank or a waiting one.
  for (const Case& c :
       {Case{std::nullopt, "Waiting to begin"}, Case{QString("queued"), "Waiting to begin"},
        Case{QString(""), "Waiting to begin"}, Case{QString("running"), "Sending to Notion"},
        Case{QString("completed"), "Sent to Notion"},
        Case{QString("partial"), "Some papers could not be sent"}, Case{QString("failed"), "The send failed"},
        Case{QString("exploded"), "The send failed"}}) {
    const std::optional<SendRun> r =
        c.status ? std::optional<SendRun>(run(*c.status, 1, 0, 0)) : std::nullopt;
    EXPECT_EQ(sendRunStatusLine(r, QStringLiteral("Notion")), c.line)
        << c.status.value_or("none").toStdString();
  }
  // A paper that was sent but has no link reads "Sent", never "Failed".
  EXPECT_EQ(sendRunRowOutcome(item("done")), QStringLiteral("Sent"));
  EXPECT_EQ(sendRunRowOutcome(item("failed")), QStringLiteral("Failed"));
  // The item's own error text takes precedence over the general word "Failed".
  EXPECT_EQ(sendRunRowOutcome(item("failed", {}, "No PDF")), QStringLiteral("No PDF"));
}

TEST_F(IntegrationViewsTest, SendRunViewShowsSettledRowsAndAnEmptyBarWithoutTotal) {
  SendRun r = run("completed", 0, 0, 0);
  // Four items give three rows in the order of the items, because the pending one is skipped. The
  // first settled item has both a link and a warning, so its row must show the warning after the
  // title and still offer the link.
  r.items = {item("pending"), item("done", "https://zotero.org/i/1", {}, "No PDF attached"), item("done"),
             item("failed")};
  QStringList opened;
  SendRunView view(r, QStringLiteral("Zotero"), std::nullopt, false,
                   [&opened](const QString& link) { opened << link; });
  const auto rows = view.findChildren<QWidget*>(QStringLiteral("send-run-row"));
  ASSERT_EQ(rows.size(), 3) << "a pending paper has no row";
  const auto texts = [](QWidget* row) {
    QStringList all;
    for (auto* label : row->findChildren<TextLabel*>()) all << label->text();
    return all;
  };
  EXPECT_TRUE(texts(rows[0]).contains("Paper 7 · No PDF attached"));
  EXPECT_TRUE(texts(rows[1]).contains("Sent"));
  EXPECT_TRUE(texts(rows[2]).contains("Failed"));
  auto* bar = view.findChild<DProgressBar*>(QStringLiteral("send-run-bar"));
  ASSERT_TRUE(bar);
  // With a total of 0 there is nothing to divide by, so the bar must stay at 0 even though the run
  // is completed.
  EXPECT_DOUBLE_EQ(bar->value(), 0.0);
  auto* link = rows[0]->findChild<DLink*>();
  ASSERT_TRUE(link);
  test::click(link);
  EXPECT_EQ(opened, QStringList{"https://zotero.org/i/1"});
  EXPECT_EQ(view.accessibleRole(), QAccessible::StatusBar);
}

TEST_F(IntegrationViewsTest, OfflineHidesTheRefreshFailure) {
  const SendRun r = run("running", 3, 2, 1);
  // Both views get the same run and error, so the offline flag alone accounts for the difference
  // between them.
  SendRunView offline(r, QStringLiteral("Notion"), QStringLiteral("Busy."), true, {});
  EXPECT_TRUE(offline.findChild<QWidget*>(QStringLiteral("integration-offline")));
  EXPECT_FALSE(offline.findChild<QWidget*>(QStringLiteral("integration-error")));
  SendRunView online(r, QStringLiteral("Notion"), QStringLiteral("Busy."), false, {});
  auto* note = online.findChild<TextLabel*>(QStringLiteral("integration-error"));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), QStringLiteral("Could not refresh this send. Trying again. Busy."));
  // The bar counts settled papers, not just sent ones: (2 sent + 1 failed) / 3 = 1.0.
  EXPECT_DOUBLE_EQ(online.findChild<DProgressBar*>()->value(), 1.0);
}

TEST_F(IntegrationViewsTest, BodyHeightFollowsTheWindowWithinItsLimits) {
  // 300 - 240 = 60 is raised to 160, 500 - 240 = 260 is kept, and 1000 - 240 = 760 is cut to 560.
  EXPECT_EQ(IntegrationDialog::bodyHeightLimit(300), 160);
  EXPECT_EQ(IntegrationDialog::bodyHeightLimit(500), 260);
  EXPECT_EQ(IntegrationDialog::bodyHeightLimit(1000), 560);
  auto* dialog = new IntegrationDialog(QStringLiteral("Send to Zotero"), 560);
  dialog->setSubtitle(QStringLiteral("3 selected papers"));
  auto* tall = new QWidget;
  auto* column = new QVBoxLayout(tall);
  // Forty notes are taller than even the largest limit of 560, so the body has to scroll at each
  // window height tried below.
  for (int i = 0; i < 40; ++i) column->addWidget(integrationNote(QStringLiteral("Line %1").arg(i)));
  dialog->setBody(tall);
  dialog->setActions({integrationFooterButton(QStringLiteral("Cancel"), [] {})});
  ModalRoute* route = ModalRoute::open(window.get());
  route->setContent(dialog);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    for (const int height : {300, 500, 1000}) {
      // The dialog is told nothing about the new size; it has to follow the window by itself
      // before its height is read.
      window->resize(1280, height);
      settle();
      EXPECT_EQ(dialog->scrollArea()->height(), IntegrationDialog::bodyHeightLimit(height)) << height;
      EXPECT_GT(dialog->scrollArea()->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
      // The body shows the dialog's surface, not a fill of its own.
      const QPoint empty = dialog->scrollArea()->mapTo(dialog, QPoint(dialog->scrollArea()->width() - 40, 4));
      EXPECT_TRUE(test::near(test::pixelAt(dialog, empty), QuorvelTokens::of(dialog).surface, 3)) << height;
      test::saveScreen(window.get(), QStringLiteral("integration-frame-%1-%2")
                                         .arg(height)
                                         .arg(brightness == Brightness::light ? "light" : "dark"));
    }
  }
  // A short body takes only the height it needs.
  dialog->setBody(integrationNote(QStringLiteral("Short.")));
  settle();
  // The window is still 1000 high here, with a limit of 560. A height under 160 shows that 160 is
  // the lowest value of the limit, not a minimum height for the body.
  EXPECT_LT(dialog->scrollArea()->height(), 160);
}

TEST_F(IntegrationViewsTest, RunLinksOpenOnlyOverHttps) {
  QList<QUrl> asked;
  bool works = true;
  const BrowserOpener opener = [&](const QUrl& address) {
    asked << address;
    return works;
  };
  // None of these has the https scheme: "https//broken" lacks the colon, and the last one is a
  // null string.
  for (const QString& link : {QStringLiteral("http://zotero.org/i/1"), QStringLiteral("mailto:a@b.c"),
                              QStringLiteral("javascript:alert(1)"), QStringLiteral("https//broken"),
                              QStringLiteral("file:///etc/passwd"), QString()}) {
    test::await(openRunLink(locator.get(), link, opener));
  }
  EXPECT_TRUE(asked.isEmpty());
  test::await(openRunLink(locator.get(), QStringLiteral("https://www.zotero.org/items/ABC"), opener));
  ASSERT_EQ(asked.size(), 1);
  // Covers the refused links as well as the opened one: neither kind may leave a toast.
  EXPECT_TRUE(toastTexts().isEmpty());
  works = false;
  test::await(openRunLink(locator.get(), QStringLiteral("https://notion.so/p"), opener));
  // When the browser does not open, the toast carries the address, so the user can still get to
  // it.
  EXPECT_EQ(toastTexts(), QStringList{"Could not open your browser. https://notion.so/p"});
}

TEST_F(IntegrationViewsTest, ConnectionsPageFailureNamesTheFullAddress) {
  QList<QUrl> asked;
  const bool opened = test::await(openConnectionsInBrowser(locator.get(), [&](const QUrl& address) {
    asked << address;
    return false;
  }));
  EXPECT_FALSE(opened);
  ASSERT_EQ(asked.size(), 1);
  // Path and query are compared on their own, so the test does not depend on the host; the toast
  // below is checked against the address that was actually asked for.
  EXPECT_EQ(asked[0].path(), QStringLiteral("/settings"));
  EXPECT_EQ(asked[0].query(), QStringLiteral("tab=connections"));
  ASSERT_EQ(toasts.toasts().size(), 1);
  EXPECT_EQ(toasts.toasts()[0].message,
            QStringLiteral("Could not open your browser. Open this address and choose Connections: ") +
                asked[0].toString(QUrl::FullyEncoded));
  EXPECT_TRUE(toasts.toasts()[0].danger);
  EXPECT_EQ(toasts.toasts()[0].actionLabel, QStringLiteral("Copy")) << "the address can be copied";
}

TEST_F(IntegrationViewsTest, CheckRowTogglesAsAWholeAndIsDeafWhenDisabled) {
  QList<bool> heard;
  auto* on = new IntegrationCheckRow(QStringLiteral("Attach PDFs"), QStringLiteral("Detail"), true,
                                     [&heard](bool value) { heard << value; });
  IntegrationCheckRow off(QStringLiteral("Attach PDFs"), QStringLiteral("Detail"), false, {});
  test::Stage stage(on, QSize(400, 60));
  test::click(on);
  test::key(on, Qt::Key_Space);
  // The row reports the opposite of its value but does not change it. Starting from true, the
  // click and the Space key both report false, and the row still counts as checked below; a new
  // value needs a new row.
  EXPECT_EQ(heard, (QList<bool>{false, false}));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(on);
  EXPECT_EQ(node->role(), QAccessible::CheckBox);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Attach PDFs"));
  EXPECT_TRUE(node->state().checked);
  EXPECT_FALSE(node->state().disabled);
  QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(&off);
  EXPECT_TRUE(disabled->state().disabled);
  // Calling an empty std::function throws, so the click has to be stopped before it gets to the
  // callback.
  test::click(&off);
  EXPECT_EQ(heard.size(), 2);
  EXPECT_EQ(off.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace quorvel
