/*
 * Checks the bar built from a navigator alone, without the services: how its tabs, close box and
 * home link change the route and the history, where the group's title sits, and which options
 * leave a control out or disable it. The navigator is declared first in each test, so it outlives
 * the bars that point to it.
 */
#include "desktop/shell/account_chrome.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

class AccountChromeTest : public test::KitTest {};

TEST_F(AccountChromeTest, SwitchingTabsReplacesTheEntryAndCloseReturnsToTheWorkspace) {
  DesktopNavigator navigator;
  // The reset and the go below give two entries, library and profile, which is the count the later
  // history check expects to be unchanged.
  navigator.reset(WorkspaceRoute::library("pa"));
  navigator.go(AccountRoute{AccountTab::profile, {}});
  AccountChrome chrome(navigator, {.tab = AccountTab::profile, .showClose = true, .onFeedback = [] {}});
  ASSERT_NE(chrome.tabs(), nullptr);
  ASSERT_NE(chrome.closeButton(), nullptr);
  EXPECT_EQ(chrome.homeLink()->accessibleName(), "Go to home");
  EXPECT_EQ(chrome.feedbackButton()->toolTip(), "Send feedback");
  // "Account" sits on the bar's line with its tabs.
  chrome.resize(1200, 52);
  chrome.show();
  // Lets pending layout work finish, since the boxes below are read from real geometry.
  QCoreApplication::processEvents();
  TextLabel* title = nullptr;
  for (auto* label : chrome.findChildren<TextLabel*>())
    if (label->text() == u"Account") title = label;
  ASSERT_NE(title, nullptr);
  const QRect titleBox(title->mapTo(&chrome, QPoint()), title->size());
  const QRect tabsBox(chrome.tabs()->mapTo(&chrome, QPoint()), chrome.tabs()->size());
  // The centres alone would also match for a title stretched to the full height with its words at
  // the top, so the height is compared too.
  EXPECT_NEAR(titleBox.center().y(), tabsBox.center().y(), 1);
  EXPECT_LT(titleBox.height(), tabsBox.height());

  chrome.tabs()->setValue(AccountTab::settings);
  // Called directly, so the checks hold whether or not setValue() reports the change: choosing
  // settings twice replaces the same entry.
  selectAccountTab(navigator, AccountTab::settings);
  EXPECT_EQ(navigator.current(), DesktopRoute(AccountRoute{AccountTab::settings, {}}));
  EXPECT_EQ(navigator.history().size(), 2) << "no new history entry";
  test::click(chrome.closeButton());
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library("pa")));

  // From the this-computer tab a tab is a new entry.
  navigator.go(AccountRoute{AccountTab::computer, {}});
  const qsizetype entries = navigator.history().size();
  selectAccountTab(navigator, AccountTab::credits);
  EXPECT_EQ(navigator.history().size(), entries + 1);
  test::click(chrome.homeLink());
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{}));
}

TEST_F(AccountChromeTest, TheProjectsHomeShowsNoAccountGroupAndADisabledActionWithoutAHandler) {
  DesktopNavigator navigator;
  navigator.reset(ProjectsRoute{});
  // Asks for a close box without a tab: the close box is part of the account group, so neither
  // appears.
  AccountChrome offline(navigator,
                        {.showClose = true, .action = ChromeAction{"New project", icons::plus, {}}});
  EXPECT_EQ(offline.tabs(), nullptr);
  EXPECT_EQ(offline.closeButton(), nullptr);
  ASSERT_NE(offline.actionButton(), nullptr);
  EXPECT_FALSE(offline.actionButton()->isEnabled());
  EXPECT_EQ(offline.feedbackButton(), nullptr);

  int created = 0;
  AccountChrome online(navigator, {.action = ChromeAction{"New project", icons::plus, [&] { ++created; }}});
  EXPECT_TRUE(online.actionButton()->isEnabled());
  test::click(online.actionButton());
  EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace quorvel
