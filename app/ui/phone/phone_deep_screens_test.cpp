// The phone's screens below each tab's first one, over the demo world that
// `scripts/launch --form phone` serves: the paper with each of its tabs, the
// reader's two views, the account, offline and device pages with a conflict
// waiting, and the sheets a user opens from them (capture with its pickers,
// Regenerate, Discover's filters and folder, sign-out). Each is grabbed in
// both themes at the phone's size and checked for text that leaves the
// window, text cut short of its lines, and text laid over other text.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

#include "data/api/quorvel_api.h"
#include "data/async/start_detached.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "features/capture/capture_controller.h"
#include "features/device/dev_biometric.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "fixture_script.h"
#include "services/auth_service.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/kit/sheets.h"
#include "ui/library/library_panels.h"
#include "ui/phone/account_screen.h"
#include "ui/shell/account_actions.h"
#include "ui/shell/capture_sheet.h"
#include "ui/shell/shell_screen.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using namespace mobile;

constexpr qint64 kIsomath = 2001;

struct DeepKit final : test::KitTest {
  void TestBody() override {}
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
  using KitTest::useTheme;
};

// A label as the user sees it: where it sits in the window and the part of
// it its clipping parents leave visible.
struct ShownLabel {
  const TextLabel* label;
  QRect at;
  QRect visible;
  bool scrollsAcross;
  bool scrollsDown;
};

bool inside(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* up = widget; up; up = up->parentWidget())
    if (up == ancestor) return true;
  return false;
}

QList<ShownLabel> shownLabels(QWidget* window, QWidget* root) {
  QList<ShownLabel> shown;
  for (const TextLabel* label : root->findChildren<TextLabel*>()) {
    if (!label->isVisibleTo(window) || label->shownText().trimmed().isEmpty() || label->size().isEmpty())
      continue;
    ShownLabel entry{label, QRect(label->mapTo(window, QPoint(0, 0)), label->size()), {}, false, false};
    entry.visible = entry.at;
    for (const QWidget* up = label->parentWidget(); up && up != window; up = up->parentWidget()) {
      entry.visible &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
      if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up)) {
        entry.scrollsAcross = entry.scrollsAcross || scroll->horizontalScrollBar()->maximum() > 0;
        entry.scrollsDown = true;
      }
    }
    entry.visible &= window->rect();
    // Scrolled out of its view, or behind a folded part.
    if (entry.visible.height() < 2 || entry.visible.width() < 2) continue;
    shown.append(entry);
  }
  return shown;
}

// What a user opens over the page: the newest sheet, else the page itself.
QWidget* topLayer(QWidget* window) {
  QWidget* top = window;
  for (TSheetLayer* layer : window->findChildren<TSheetLayer*>())
    if (layer->isVisible()) top = layer;
  return top;
}

// The text of every label of `root` keeps inside the window and the views
// that clip it, shows all the lines it may, and lies over no other text.
void expectTextFits(QWidget* window, QWidget* root) {
  const QList<ShownLabel> shown = shownLabels(window, root);
  for (const ShownLabel& entry : shown) {
    const std::string text = entry.label->shownText().toStdString();
    if (!entry.scrollsAcross) {
      EXPECT_GE(entry.at.left(), entry.visible.left()) << "cut at the left: " << text;
      EXPECT_LE(entry.at.right(), entry.visible.right()) << "cut at the right: " << text;
    }
    if (!entry.scrollsDown) {
      EXPECT_LE(entry.at.bottom(), window->height() - 1) << "below the window: " << text;
    }
    const int needed = entry.label->hasHeightForWidth() ? entry.label->heightForWidth(entry.label->width())
                                                        : entry.label->sizeHint().height();
    EXPECT_LE(needed, entry.label->height() + 1) << "lines cut off: " << text;
  }
  for (qsizetype a = 0; a < shown.size(); ++a) {
    for (qsizetype b = a + 1; b < shown.size(); ++b) {
      const QRect both = shown[a].visible & shown[b].visible;
      if (both.width() <= 1 || both.height() <= 1) continue;
      if (inside(shown[a].label, shown[b].label) || inside(shown[b].label, shown[a].label)) continue;
      ADD_FAILURE() << "overlapping text: \"" << shown[a].label->shownText().toStdString() << "\" and \""
                    << shown[b].label->shownText().toStdString() << "\"";
    }
  }
}

class PhoneDeepScreens : public test::ServiceTest, public test::AppStack {
 protected:
  PhoneDeepScreens() : AppStack(service, client, clock) {}

  void SetUp() override {
    kit.SetUp();
    nlohmann::json script = test::readScript(QUORVEL_DEMO_SCRIPT);
    test::moveScriptAddresses(script, "http://127.0.0.1:8787", service.origin());
    test::loadScript(service, script);
    service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
    secrets->setValue(AuthService::tokenKey, QStringLiteral("demo-token"));
    secrets->setValue(AuthService::tokenIdKey, QStringLiteral("demo-token-id"));
    test::await(store->setValue(AuthService::detailsKey,
                                R"({"id":"demo-token-id","scopes":["read"],"user_id":"demo-user"})"));
    test::await(app->initialize());
    ASSERT_TRUE(app->signedIn());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    // The first sync brings the demo's projects, folders and papers.
    test::await(app->syncNow(true));
    test::await(app->loadCachedLibrary());
    ASSERT_FALSE(app->library().projects().isEmpty());
    navigator = std::make_unique<MobileNavigator>();
    captures = std::make_unique<CaptureController>(*app, share);
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
  }

  void TearDown() override {
    window.reset();
    mobile.reset();
    if (captures) captures->dispose();
    captures.reset();
    navigator.reset();
    app.reset();
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 20; ++turn) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    kit.TearDown();
  }

  ShellScreen* show() {
    window = std::make_unique<QWidget>();
    window->resize(390, 844);
    mobile->provideTo(window.get());
    auto* shell = new ShellScreen(*mobile, fingerprint, window.get());
    shell->resize(window->size());
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
    return shell;
  }

  // The page's loads answer (or fail) and its layout and animations end.
  void settle() {
    // The account's event stream stays open, so the loads are given time
    // rather than waited out.
    test::waitUntil([] { return false; }, 150);
    kit.settle();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }

  // Grabs what the user sees and checks its text.
  void look(const QString& screen) {
    settle();
    const QString name = QStringLiteral("phone-deep-%1-%2").arg(screen, _theme);
    SCOPED_TRACE(name.toStdString());
    test::saveScreen(window.get(), name);
    expectTextFits(window.get(), topLayer(window.get()));
    // A row's icon, badge or check stays inside the row's padding.
    for (const TListRow* row : topLayer(window.get())->findChildren<TListRow*>()) {
      if (!row->isVisibleTo(window.get())) continue;
      const QRectF inner = row->boxRect().adjusted(1, 0, -1, 0);
      for (const QWidget* part : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!part->isVisibleTo(window.get())) continue;
        EXPECT_TRUE(inner.contains(QRectF(part->geometry())))
            << row->title().toStdString() << ": a part at " << part->x() << " to " << part->geometry().right()
            << " of a row " << row->width() << " wide";
      }
    }
  }

  // The visible pressable under the top layer whose label or text starts
  // with `text`.
  TPressable* pressable(const QString& text) const {
    for (TPressable* found : topLayer(window.get())->findChildren<TPressable*>()) {
      if (!found->isVisibleTo(window.get())) continue;
      if (found->semanticLabel().startsWith(text) || found->accessibleFallbackName().startsWith(text))
        return found;
      if (const auto* row = qobject_cast<TListRow*>(found); row && row->title().startsWith(text))
        return found;
      for (const TextLabel* label : found->findChildren<TextLabel*>())
        if (label->text().startsWith(text)) return found;
    }
    return nullptr;
  }

  // Brings the control into its scroll view and taps it through the window.
  bool tap(const QString& text) {
    if (!test::waitUntil([&] { return pressable(text) != nullptr; }, 5000)) {
      ADD_FAILURE() << "nothing to tap named " << text.toStdString();
      return false;
    }
    TPressable* target = pressable(text);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
        scroll->ensureWidgetVisible(target);
        break;
      }
    }
    QCoreApplication::processEvents();
    test::clickInWindow(target);
    settle();
    return true;
  }

  void closeSheets() {
    for (TSheetLayer* layer : window->findChildren<TSheetLayer*>())
      if (layer->isVisible()) layer->dismiss();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Scrolls the first scroll view of the top layer, from the top down.
  void scrollTo(double share) {
    QAbstractScrollArea* found = nullptr;
    for (QAbstractScrollArea* scroll : topLayer(window.get())->findChildren<QAbstractScrollArea*>()) {
      if (scroll->isVisibleTo(window.get()) && scroll->verticalScrollBar()->maximum() > 0) {
        if (!found || scroll->height() > found->height()) found = scroll;
      }
    }
    if (!found) return;
    found->verticalScrollBar()->setValue(int(found->verticalScrollBar()->maximum() * share));
    settle();
  }

  DeepKit kit;
  QuorvelApi quorvelApi{client};
  ToastController toasts{clock};
  test::FakeMobilePlatform platform;
  SimulatedBiometricAuthenticator fingerprint{true};
  std::unique_ptr<MobileNavigator> navigator;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> mobile;
  std::unique_ptr<QWidget> window;
  QString _theme;
};

TEST_F(PhoneDeepScreens, EveryDeeperScreenAndSheetKeepsItsTextWholeAndApartInBothThemes) {
  // A mark edited here and on the service, waiting on the offline page.
  test::await(store->saveConflict(
      "c1", "annotation",
      {{"server", {{"id", "a1"}, {"body", "The service's words on the isomath alphabet"}}},
       {"queued", {{"client_id", "k1"}, {"data", {{"body", "The words written on this phone"}}}}}}));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    kit.useTheme(brightness);
    _theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    window.reset();
    navigator = std::make_unique<MobileNavigator>();
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
    show();
    ASSERT_EQ(navigator->formFactor(), FormFactor::phone);
    // The thesis project: its papers have marks and comments, and Discover has scanned for it.
    navigator->selectProject(QStringLiteral("demo-thesis"));
    settle();

    // The paper and each of its tabs (Regenerate is the tablet's).
    const struct {
      PaperTab tab;
      const char* name;
    } paperTabs[] = {{PaperTab::summary, "summary"},
                     {PaperTab::comments, "comments"},
                     {PaperTab::highlights, "highlights"}};
    for (const auto& paperTab : paperTabs) {
      navigator->push(PaperRoute{kIsomath, paperTab.tab, MobileTab::library, std::nullopt});
      look(QStringLiteral("paper-%1").arg(QLatin1String(paperTab.name)));
      scrollTo(1.0);
      look(QStringLiteral("paper-%1-end").arg(QLatin1String(paperTab.name)));
      navigator->pop();
      settle();
    }

    // The reader's text view, then the page.
    navigator->push(ReaderRoute{kIsomath, MobileTab::library, std::nullopt, std::nullopt});
    look(QStringLiteral("reader-reflow"));
    if (tap(QStringLiteral("Show the page"))) look(QStringLiteral("reader-page"));
    navigator->pop();
    settle();

    // The account, and the pages it opens.
    navigator->selectTab(MobileTab::account);
    look(QStringLiteral("account"));
    scrollTo(1.0);
    look(QStringLiteral("account-end"));
    navigator->push(OfflineRoute{});
    look(QStringLiteral("offline"));
    scrollTo(0.5);
    look(QStringLiteral("offline-middle"));
    scrollTo(1.0);
    look(QStringLiteral("offline-conflicts"));
    navigator->pop();
    navigator->push(DeviceRoute{});
    look(QStringLiteral("device"));
    scrollTo(1.0);
    look(QStringLiteral("device-end"));
    navigator->pop();
    settle();
    startDetached(confirmSignOut(*mobile));
    // The sheet opens once the waiting writes are counted.
    ASSERT_TRUE(test::waitUntil([&] { return topLayer(window.get()) != window.get(); }));
    look(QStringLiteral("sign-out-sheet"));
    closeSheets();

    // Discover's filters, a work, and the folder it goes to.
    navigator->selectTab(MobileTab::discover);
    look(QStringLiteral("discover"));
    if (tap(QStringLiteral("Filters"))) {
      look(QStringLiteral("discover-filters"));
      // Its captions, chips and sources line up under its title.
      const QWidget* top = topLayer(window.get());
      const auto leftOf = [&](const QString& text) {
        for (const TextLabel* label : top->findChildren<TextLabel*>())
          if (label->isVisibleTo(window.get()) && label->shownText() == text)
            return label->mapTo(window.get(), label->contentsRect().topLeft()).x();
        ADD_FAILURE() << "no label " << text.toStdString();
        return -1;
      };
      const int title = leftOf(QStringLiteral("Narrow it down"));
      for (const char* caption : {"PUBLISHED SINCE", "CITATIONS", "MATCH ABOVE", "SEARCHING"})
        EXPECT_EQ(leftOf(QLatin1String(caption)), title) << caption;
      const TPressable* firstChip = pressable(QStringLiteral("Any year"));
      ASSERT_NE(firstChip, nullptr);
      EXPECT_EQ(firstChip->mapTo(window.get(), QPoint(0, 0)).x(), title);
    }
    closeSheets();
    navigator->push(DiscoverWorkRoute{QStringLiteral("W1984TEXBOOK")});
    look(QStringLiteral("discover-work"));
    if (tap(QStringLiteral("Add to "))) look(QStringLiteral("discover-folder-sheet"));
    closeSheets();
    navigator->pop();

    // A link shared to the phone: the capture sheet and both its pickers.
    navigator->selectTab(MobileTab::library);
    settle();
    emit share.shared(PendingCapture{"arXiv:2401.01234", std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return window->findChild<CaptureSheet*>() != nullptr; }));
    look(QStringLiteral("capture"));
    if (tap(QStringLiteral("Project"))) look(QStringLiteral("capture-projects"));
    closeSheets();
    emit share.shared(PendingCapture{"arXiv:2401.01234", std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return window->findChild<CaptureSheet*>() != nullptr; }));
    settle();
    if (tap(QStringLiteral("Folder"))) look(QStringLiteral("capture-folders"));
    closeSheets();
  }
}

// The drawer's account row and the account page draw one account in one colour.
TEST_F(PhoneDeepScreens, TheDrawerAndTheAccountPageWearTheAccountsOneColour) {
  _theme = QStringLiteral("light");
  show();
  navigator->selectTab(MobileTab::account);
  settle();
  TAvatar* face = nullptr;
  for (TAvatar* avatar : window->findChildren<TAvatar*>())
    if (avatar->isVisibleTo(window.get())) face = avatar;
  ASSERT_NE(face, nullptr) << "the account page shows the account's initials";
  const QColor colour = face->fillColour();

  navigator->selectTab(MobileTab::library);
  navigator->showPanel(MobilePanel::folders);
  settle();
  LibraryAccountFoot* foot = nullptr;
  for (LibraryAccountFoot* found : window->findChildren<LibraryAccountFoot*>())
    if (found->isVisibleTo(window.get())) foot = found;
  ASSERT_NE(foot, nullptr) << "the drawer ends with the account";
  test::saveScreen(window.get(), QStringLiteral("phone-deep-drawer-light"));
  const QImage image = foot->grab().toImage();
  int same = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) ++same;
  // Most of a 40-pixel circle, less its initials.
  const double ratio = image.devicePixelRatio();
  EXPECT_GT(same, int(600 * ratio * ratio)) << colour.name().toStdString();
}

}  // namespace
}  // namespace quorvel
