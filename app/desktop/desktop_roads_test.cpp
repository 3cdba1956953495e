// The roads a user takes across pages, walked end to end in the whole
// program over the demo world: the real launch, the shell and its pages, the
// demo service on loopback. Crashes live between pages (a document freed
// while a reader still holds it, a dialog's captures destroyed twice), where
// no test of one page looks; the sanitizer stage runs these roads.

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/start_detached.h"
#include "data/pdf/pdf_document.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/kit_test_support.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "desktop/chrome/app_chrome.h"
#include "desktop/chrome/mode_switch.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/desktop_start.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/account_page.h"
#include "desktop/pages/account/computer_settings.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/pages/ask/new_thread_frame.h"
#include "desktop/pages/ask/source_panel.h"
#include "desktop/pages/ask/thread_view.h"
#include "desktop/pages/discover/discover_page.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/folder_rail_row.h"
#include "desktop/pages/library/library_page.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/notes/note_editor.h"
#include "desktop/pages/notes/note_rich_editor.h"
#include "desktop/pages/offline/offline_page.h"
#include "desktop/pages/overview/overview_page.h"
#include "desktop/pages/paper_detail/paper_detail_tabs.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/pages/people/people_page.h"
#include "desktop/pages/people/people_sections.h"
#include "desktop/pages/projects/projects_home_parts.h"
#include "desktop/pages/projects/projects_page.h"
#include "desktop/pages/reader/reader_document.h"
#include "desktop/pages/reader/reader_page.h"
#include "desktop/pages/settings/project_settings_page.h"
#include "desktop/pages/writing/file_tree.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_page_actions.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/desktop_shell.h"
#include "desktop/shell/toast_host.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "features/discover/discover_controller.h"
#include "features/library/library_controller.h"
#include "features/notes/notes_controller.h"
#include "features/people/people_controller.h"
#include "features/writing/writing_controller.h"
#include "fixture_script.h"
#include "launch/app_services.h"
#include "launch/native_launch.h"
#include "services/auth_service.h"
#include "services/yjs_bridge.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "state/toasts.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

const QString kThesis = QStringLiteral("demo-thesis");
const QString kReading = QStringLiteral("demo-reading");
constexpr qint64 kIsomath = 2001;

class DesktopRoads : public test::ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(support.isValid());
    nlohmann::json script = test::readScript(QUORVEL_DEMO_SCRIPT);
    test::moveScriptAddresses(script, "http://127.0.0.1:8787", service.origin());
    test::loadScript(service, script);
    service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
    setAssetsDirectory(QStringLiteral(QUORVEL_TEST_ASSETS_DIR));
    // The writing page edits live, as the program's start sets it up.
    YjsBridge::setBundlePath(assetPath(QStringLiteral("js/yjs_bridge.js")));
    window->setLayout(new QVBoxLayout);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->resize(1280, 820);
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
  }

  void TearDown() override {
    launch.reset();
    window.reset();
    // Work the program's teardown cut short (a page's load waiting for the
    // store or the service) is answered "closed" on a later turn of the
    // event loop and ends there; those turns are given before the next test
    // or the end of the process, as a running program would give them.
    // Jobs still on the pool finish first; posted events go before deferred
    // deletes, so the answers land before the objects that carry them go.
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 20; ++turn) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // The demo user's kept sign-in, then the launch to the projects page.
  void startSignedIn() {
    keys->setValue(AuthService::tokenKey, QStringLiteral("demo-token"));
    keys->setValue(AuthService::tokenIdKey, QStringLiteral("demo-token-id"));
    {
      auto store = test::await(LocalStore::open(storeOptions()));
      test::await(store->setValue(AuthService::detailsKey,
                                  R"({"id":"demo-token-id","scopes":["read"],"user_id":"demo-user"})"));
    }
    NativeLaunchOptions options;
    options.view = window.get();
    options.services.config = [this] {
      return AppConfig::fromValues(QString::fromStdString(service.origin() + "/api/v1"),
                                   QString::fromStdString(service.origin()), false);
    };
    options.services.openStore = [this]() -> QCoro::Task<std::unique_ptr<LocalStore>> {
      std::unique_ptr<LocalStore> store = co_await LocalStore::open(storeOptions());
      co_return store;
    };
    options.services.secureStorage = keys;
    options.platform.exitProcess = [](int) {};
    // A file dialog answers the paths a test hands it, or nothing.
    options.platform.fileDialog = [this](FileDialogRequest) -> QCoro::Task<QStringList> {
      co_return std::exchange(pickedFiles, {});
    };
    options.clock = &clock;
    launch = std::make_unique<NativeLaunch>(std::move(options));
    launch->boot().minimumLaunch = Clock::Duration(0);
    auto task = launch->run();
    ASSERT_TRUE(advanceUntil([&] { return task.isReady(); }));
    test::await(std::move(task));
    window->show();
    ASSERT_NE(launch->desktop(), nullptr);
    AppController& app = launch->services()->appController();
    ASSERT_TRUE(app.signedIn());
    ASSERT_TRUE(advanceUntil([&] { return !app.syncing(); }));
  }

  LocalStoreOptions storeOptions() {
    LocalStoreOptions result;
    result.keyStore = cacheKeys;
    result.supportDirectory = support.path();
    result.clock = &clock;
    return result;
  }

  // Waits while the fake clock moves on (test::advanceUntil).
  bool advanceUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    return test::advanceUntil(clock, condition, timeoutMs);
  }
  // Lets the pages finish what they started: animations, debounced loads.
  void settle() {
    QElapsedTimer real;
    real.start();
    advanceUntil([&] { return real.elapsed() > 300; });
  }

  DesktopApp& desktop() { return *launch->desktop(); }
  DesktopNavigator& navigator() { return desktop().navigator(); }
  template <class Page>
  Page* shown() {
    return qobject_cast<Page*>(desktop().currentPage());
  }
  // Goes to the route and waits for its page.
  template <class Page>
  Page* open(const DesktopRoute& route) {
    navigator().go(route);
    EXPECT_TRUE(advanceUntil([&] { return shown<Page>() != nullptr; }));
    settle();
    return shown<Page>();
  }

  static WorkspaceRoute workspace(const QString& project, WorkspaceMode mode,
                                  std::optional<QString> item = std::nullopt) {
    return WorkspaceRoute{project, mode, std::move(item), {}};
  }
  static ReaderRoute reader(qint64 paper) { return ReaderRoute{kThesis, paper, {}, {}, {}}; }

  // The reader of the route with its document open.
  ReaderPage* openReader(qint64 paper) {
    auto* page = open<ReaderPage>(reader(paper));
    if (page == nullptr) return nullptr;
    EXPECT_TRUE(advanceUntil([&] { return page->document() && page->document()->document(); }));
    settle();
    return page;
  }
  // The reader's own Back.
  void readerBack() {
    auto* page = shown<ReaderPage>();
    ASSERT_NE(page, nullptr);
    auto* back = page->findChild<QWidget*>(QStringLiteral("reader-back"));
    ASSERT_NE(back, nullptr);
    test::click(back);
    ASSERT_TRUE(advanceUntil([&] { return shown<ReaderPage>() == nullptr; }));
    settle();
  }

  WritingPage* openWriting() {
    auto* page =
        open<WritingPage>(workspace(kThesis, WorkspaceMode::writing, QStringLiteral("demo-w-thesis")));
    if (page == nullptr) return nullptr;
    EXPECT_TRUE(advanceUntil([&] { return page->controller() && page->controller()->detail().has_value(); }));
    settle();
    return page;
  }

  // Runs one of a page's dialogs and leaves it through the button labelled
  // `leave`, as a user does; the dialog's task must end.
  void throughDialog(QCoro::Task<> shown, const QString& leave) {
    ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
    settle();
    ModalRoute* route = ModalRoute::openRoutes().last();
    DButton* button = nullptr;
    for (DButton* candidate : route->findChildren<DButton*>())
      if (candidate->label() == leave && candidate->isVisible()) button = candidate;
    ASSERT_NE(button, nullptr) << "the dialog has no " << leave.toStdString();
    test::click(button);
    ASSERT_TRUE(advanceUntil([&] { return shown.isReady() && ModalRoute::openRoutes().isEmpty(); }));
    test::await(std::move(shown));
    settle();
  }

  // A click at the widget's point (its centre by default) and a key, both
  // given to the window as the user's hand gives them: the window finds the
  // widget under the pointer and the focus.
  void clickInWindow(QWidget* target, std::optional<QPoint> at = std::nullopt) {
    ASSERT_NE(target, nullptr);
    const QPoint local = at.value_or(target->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(window.get(), local));
  }
  void keyInWindow(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
  }

  // The library's Add paper → Manual entry, with `title` typed into it by
  // the window's keys.
  void openManualEntry(LibraryPage* library, const QString& typed, QPointer<QWidget>& dialog) {
    ASSERT_NE(library, nullptr);
    DButton* add = nullptr;
    for (DButton* button : library->findChildren<DButton*>())
      if (button->isVisible() && button->label() == QStringLiteral("Add paper")) add = button;
    ASSERT_NO_FATAL_FAILURE(clickInWindow(add));
    ASSERT_TRUE(advanceUntil([&] {
      for (QWidget* shown : QApplication::allWidgets())
        if (shown->isVisible() && shown->objectName() == QStringLiteral("add-paper-dialog")) dialog = shown;
      return dialog != nullptr;
    }));
    settle();
    ASSERT_NO_FATAL_FAILURE(
        clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-tab-manual"))));
    settle();
    auto* title = dialog->findChild<DTextField*>(QStringLiteral("add-paper-manual-title"));
    ASSERT_NE(title, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickInWindow(title->lineEdit()));
    for (const QChar c : typed) QTest::keyClick(window->windowHandle(), c.toLatin1());
    ASSERT_EQ(title->text(), typed);
  }

  // Projects home → New project, `name` typed by the window's keys and
  // Create project clicked: waits for the new project's workspace to open
  // with its session, the dialog gone, and gives its id in `made`.
  void makeProjectThroughWindow(const QString& name, QString& made) {
    ASSERT_NE(open<ProjectsPage>(ProjectsRoute{}), nullptr);
    DButton* newProject = nullptr;
    for (DButton* button : window->findChildren<DButton*>())
      if (button->isVisible() && button->label() == QStringLiteral("New project")) newProject = button;
    ASSERT_NO_FATAL_FAILURE(clickInWindow(newProject));
    ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
    settle();
    ModalRoute* dialog = ModalRoute::openRoutes().last();
    auto* field = dialog->findChild<DTextField*>(QStringLiteral("newProjectName"));
    ASSERT_NE(field, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickInWindow(field->lineEdit()));
    for (const QChar c : name) QTest::keyClick(window->windowHandle(), c.toLatin1());
    ASSERT_EQ(field->text(), name);
    ASSERT_NO_FATAL_FAILURE(clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("createProject"))));
    ASSERT_TRUE(advanceUntil([&] {
      const auto* route = std::get_if<WorkspaceRoute>(&navigator().current());
      if (route == nullptr || !ModalRoute::openRoutes().isEmpty()) return false;
      made = route->projectId;
      return desktop().shell()->session() != nullptr;
    }));
    settle();
    ASSERT_FALSE(made.isEmpty());
  }

  QTemporaryDir support;
  QTemporaryDir bibliography;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  std::shared_ptr<MemoryCacheKeyStore> cacheKeys = std::make_shared<MemoryCacheKeyStore>();
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<NativeLaunch> launch;
  QStringList pickedFiles;
};

// This computer → "Offline and sync" in the frame's aside → "This computer":
// the offline page sits in the same frame, its cards level with this
// computer's, and names itself once (the aside's title), with no back button
// of its own beside the aside's rows.
TEST_F(DesktopRoads, ThisComputerAndTheOfflinePageShareTheirFrame) {
  auto* account = open<AccountPage>(AccountRoute{AccountTab::computer, std::nullopt});
  ASSERT_NE(account, nullptr);
  auto* computer = qobject_cast<ComputerSettings*>(account->tabView());
  ASSERT_NE(computer, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return computer->frame()->body()->isVisible(); }));
  const int cardsTop = computer->frame()->body()->mapTo(window.get(), QPoint()).y();

  openNativeAccountSection(desktop().locator(), NativeAccountSection::computer,
                           NativeAccountSection::offline);
  ASSERT_TRUE(advanceUntil([&] { return shown<NativeAccountChrome>() != nullptr; }));
  settle();
  auto* frame = shown<NativeAccountChrome>();
  auto* offline = frame->findChild<OfflinePage*>();
  ASSERT_NE(offline, nullptr);
  int titles = 0;
  for (const TextLabel* label : frame->findChildren<TextLabel*>())
    if (label->isVisibleTo(frame) && label->text() == QStringLiteral("Offline and sync") &&
        label->accessibleRole() == QAccessible::Heading)
      ++titles;
  EXPECT_EQ(titles, 1) << "the aside's title only";
  for (const DIconButton* button : offline->findChildren<DIconButton*>())
    EXPECT_FALSE(button->isVisibleTo(offline) && button->accessibleName() == QStringLiteral("Back"));
  QWidget* firstCard = nullptr;
  for (QWidget* child : offline->findChildren<QWidget*>())
    if (child->isVisibleTo(offline) && child->inherits("quorvel::DSectionCard") &&
        (!firstCard || child->mapTo(offline, QPoint()).y() < firstCard->mapTo(offline, QPoint()).y()))
      firstCard = child;
  ASSERT_NE(firstCard, nullptr);
  EXPECT_EQ(firstCard->mapTo(window.get(), QPoint()).y(), cardsTop) << "level with this computer's cards";

  openNativeAccountSection(desktop().locator(), NativeAccountSection::offline,
                           NativeAccountSection::computer);
  EXPECT_TRUE(advanceUntil([&] { return shown<AccountPage>() != nullptr; }));
}

// Threads → a thread → "Open at p. 1" on its source → the reader's Back, three
// times: each reader shares the document the registry keeps while any view
// holds it.
TEST_F(DesktopRoads, AThreadsSourceOpensTheReaderAndBackReturnsToTheThread) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto* ask = open<AskPage>(workspace(kThesis, WorkspaceMode::ask, QStringLiteral("demo-ask-1")));
    ASSERT_NE(ask, nullptr);
    ASSERT_TRUE(advanceUntil([&] {
      return ask->threadView() && !ask->threadView()->answerViews().isEmpty() &&
             ask->ask()->state().conversation.has_value();
    }));
    ask->pick(*ask->ask()->state().conversation->questions().first().answer(), 1);
    ASSERT_TRUE(advanceUntil([&] { return ask->ask()->state().citation.has_value(); }));
    settle();
    DButton* openAt = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
      if (ask->sourcePanel() == nullptr) return false;
      for (DButton* button : ask->sourcePanel()->findChildren<DButton*>())
        if (button->label() == QStringLiteral("Open at p. 1")) openAt = button;
      return openAt != nullptr;
    }));
    openAt->doAccessibleAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(advanceUntil([&] { return shown<ReaderPage>() != nullptr; }));
    auto* page = shown<ReaderPage>();
    EXPECT_EQ(page->route().paperId, kIsomath);
    ASSERT_TRUE(advanceUntil([&] { return page->document() && page->document()->document(); }));
    settle();
    // The reader's Back leads to the library.
    ASSERT_NO_FATAL_FAILURE(readerBack());
  }
}

// Writing → Version history → Close, twice.
TEST_F(DesktopRoads, VersionHistoryClosesTwice) {
  auto* page = openWriting();
  ASSERT_NE(page, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(throughDialog(page->actions().history(), QStringLiteral("Close")));
  }
  EXPECT_EQ(shown<WritingPage>(), page);
}

// Edit writing details… → Cancel → New writing… → Cancel, then the
// checkpoints → Close.
TEST_F(DesktopRoads, CancellingTheDetailsThenOpeningNewWriting) {
  auto* page = openWriting();
  ASSERT_NE(page, nullptr);
  ASSERT_NO_FATAL_FAILURE(throughDialog(page->actions().editDetails(), QStringLiteral("Cancel")));
  ASSERT_NO_FATAL_FAILURE(throughDialog(page->actions().newWriting(), QStringLiteral("Cancel")));
  ASSERT_NO_FATAL_FAILURE(throughDialog(page->actions().checkpoints(), QStringLiteral("Close")));
  EXPECT_EQ(shown<WritingPage>(), page);
}

// A comparison's Selected papers → Cancel, twice, then another thread.
TEST_F(DesktopRoads, SelectedPapersCancelledTwiceThenAnotherThread) {
  auto* ask = open<AskPage>(
      WorkspaceRoute{kThesis, WorkspaceMode::ask, QStringLiteral("cmp-thesis-1"), QStringLiteral("compare")});
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return ask->compare() && ask->compare()->current().has_value(); }));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(throughDialog(ask->changePapers(), QStringLiteral("Cancel")));
  }
  navigator().go(workspace(kThesis, WorkspaceMode::ask, QStringLiteral("demo-ask-1")));
  ASSERT_TRUE(advanceUntil([&] {
    return shown<AskPage>() && shown<AskPage>()->threadView() &&
           !shown<AskPage>()->threadView()->answerViews().isEmpty();
  }));
  settle();
}

// A comparison's Selected papers → Save while the service never answers:
// Escape leaves the dialog at once, and the save that goes on ends within
// seconds in a toast that says why, though its dialog is gone.
TEST_F(DesktopRoads, APapersSaveTheServiceNeverAnswersIsLeftByEscapeAndEndsInAToast) {
  auto* ask = open<AskPage>(
      WorkspaceRoute{kThesis, WorkspaceMode::ask, QStringLiteral("cmp-thesis-1"), QStringLiteral("compare")});
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return ask->compare() && ask->compare()->current().has_value(); }));
  const std::string path = "/api/v1/comparisons/cmp-thesis-1";
  test::FixtureReply silent = test::FixtureReply::json(200, "{}");
  silent.stallBeforeHeaders = true;
  service.on("PATCH", path, silent);
  auto changing = ask->changePapers();
  ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
  settle();
  auto* save = ModalRoute::openRoutes().last()->findChild<DButton*>(QStringLiteral("papers-save"));
  ASSERT_NE(save, nullptr);
  ASSERT_NO_FATAL_FAILURE(clickInWindow(save));
  ASSERT_TRUE(advanceUntil([&] { return !service.requestsTo(path).empty(); }));
  keyInWindow(Qt::Key_Escape);
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "Escape leaves while the save waits";
  ASSERT_TRUE(advanceUntil([&] { return changing.isReady(); }));
  test::await(std::move(changing));
  const auto told = [&] {
    for (const ToastMessage& toast : desktop().toasts().toasts())
      // The save went out and heard nothing, so it may still be made.
      if (toast.danger && toast.title == QStringLiteral("The change of papers is not confirmed yet") &&
          toast.message.contains(QStringLiteral("The change may still go through")))
        return true;
    return false;
  };
  EXPECT_TRUE(advanceUntil(told)) << "the save that went on says how it ended";
  service.release();
  settle();
}

// Library → reader → the reader's Back; writing → library → writing.
TEST_F(DesktopRoads, LibraryReaderAndWritingRoundTrips) {
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis)), nullptr);
  ASSERT_NE(openReader(kIsomath), nullptr);
  ASSERT_NO_FATAL_FAILURE(readerBack());
  EXPECT_NE(shown<LibraryPage>(), nullptr);

  ASSERT_NE(openWriting(), nullptr);
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis)), nullptr);
  ASSERT_NE(openWriting(), nullptr);
}

// Library → writing → library → another project's library: the pages of one
// project are handed the controllers its session keeps, and the next project
// has its own.
TEST_F(DesktopRoads, PagesOfAProjectShareItsControllersAndTheNextProjectHasItsOwn) {
  LibraryPage* first = open<LibraryPage>(WorkspaceRoute::library(kThesis));
  ASSERT_NE(first, nullptr);
  const QPointer<LibraryController> library(&first->library());
  const QPointer<NotesController> notes(&first->notes());
  WritingPage* writing = openWriting();
  ASSERT_NE(writing, nullptr);
  const QPointer<WritingController> writings(writing->controller());
  LibraryPage* again = open<LibraryPage>(WorkspaceRoute::library(kThesis));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(&again->library(), library.data());
  EXPECT_EQ(&again->notes(), notes.data());
  WritingPage* writingAgain = openWriting();
  ASSERT_NE(writingAgain, nullptr);
  EXPECT_EQ(writingAgain->controller(), writings.data());

  navigator().go(WorkspaceRoute::library(kReading));
  ASSERT_TRUE(advanceUntil(
      [&] { return shown<LibraryPage>() && shown<LibraryPage>()->library().projectId() == kReading; }));
  settle();
  // The next project's page is handed that project's controllers.
  EXPECT_NE(&shown<LibraryPage>()->library(), library.data());
  EXPECT_NE(&shown<LibraryPage>()->notes(), notes.data());
}

// Discover in each project of the demo's list, switched to one after another
// and round again: each shows its own project's view, never the service's
// error, so a project added to the list without a Discover fails here.
TEST_F(DesktopRoads, DiscoverOpensInEveryProjectOfTheListAfterASwitch) {
  const nlohmann::json script = test::readScript(QUORVEL_DEMO_SCRIPT);
  QStringList projects;
  for (const auto& route : script.at("routes")) {
    const std::string path = route.value("path", std::string());
    if (route.value("method", std::string()) != "GET" || path.rfind("/api/v1/projects/page", 0) != 0)
      continue;
    for (const auto& project : route.at("body").at("projects"))
      projects << QString::fromStdString(project.at("id").get<std::string>());
  }
  ASSERT_GE(projects.size(), 7);
  for (int round = 0; round < 2; ++round) {
    for (const QString& project : projects) {
      SCOPED_TRACE(project.toStdString() + " round " + std::to_string(round));
      navigator().go(workspace(project, WorkspaceMode::discover));
      const auto settled = [&] {
        auto* page = shown<DiscoverPage>();
        DiscoverController* discover = page ? page->controller() : nullptr;
        return discover && discover->projectId() == project && !discover->loading() &&
               (discover->view() || discover->error());
      };
      ASSERT_TRUE(advanceUntil(settled));
      settle();
      DiscoverController* discover = shown<DiscoverPage>()->controller();
      EXPECT_FALSE(discover->error()) << discover->error().value_or(QString()).toStdString();
      ASSERT_TRUE(discover->view());
      EXPECT_FALSE(discover->view()->seeds().isEmpty());
    }
  }
}

// Switching project while a reader, a note and a writing were open, then back.
TEST_F(DesktopRoads, SwitchingProjectWithAReaderANoteAndAWritingOpen) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NE(openReader(kIsomath), nullptr);
    navigator().go(WorkspaceRoute::note(kThesis, QStringLiteral("demo-note-2002-a")));
    ASSERT_TRUE(advanceUntil([&] { return shown<ReaderPage>() == nullptr; }));
    settle();
    ASSERT_NE(openWriting(), nullptr);
    ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kReading)), nullptr);
    ASSERT_TRUE(advanceUntil([&] { return desktop().shell()->session() != nullptr; }));
    settle();
  }
}

// Three toasts over an open note, at the desktop widths: the column starts
// below the note's top bar (its save status) and its toolbar, so neither is
// covered while the toasts show.
TEST_F(DesktopRoads, ToastsOverANoteLeaveItsStatusAndToolbarInView) {
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::note(kThesis, QStringLiteral("demo-note-2002-a"))), nullptr);
  auto* editor = qobject_cast<NoteEditor*>(shown<LibraryPage>()->detail());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(
      advanceUntil([&] { return editor->findChild<QWidget*>(QStringLiteral("note-toolbar")) != nullptr; }));
  for (const int width : {1120, 1440, 1920}) {
    SCOPED_TRACE(width);
    window->resize(width, 820);
    settle();
    for (const char* message :
         {"First toast", "Second toast", "A third toast, long enough to wrap onto two lines"})
      desktop().toasts().show(QString::fromUtf8(message));
    settle();
    QWidget* host = nullptr;
    for (QWidget* each : window->findChildren<QWidget*>())
      if (qobject_cast<ToastCard*>(each) && each->isVisible()) host = each->parentWidget();
    ASSERT_NE(host, nullptr);
    const QRect toasts(host->mapTo(window.get(), QPoint(0, 0)), host->size());
    QList<QWidget*> bars;
    for (const char* name : {"note-top-bar", "note-toolbar"})
      if (auto* bar = editor->findChild<QWidget*>(QString::fromLatin1(name)); bar && bar->isVisible())
        bars << bar;
    ASSERT_EQ(bars.size(), 2);
    for (QWidget* bar : bars) {
      const QRect shownAt(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
      EXPECT_FALSE(toasts.intersects(shownAt)) << bar->metaObject()->className();
    }
    for (const ToastMessage& toast : desktop().toasts().toasts()) desktop().toasts().dismiss(toast.id);
    settle();
  }
}

// A note's paper chip opens the paper on its notes tab and the note is
// picked again, twice: the pane is made again with its bars and rows each time,
// and what the last pane left open (its tag field, the Markdown mode) does
// not reach into the paper's pane or outlive its own.
TEST_F(DesktopRoads, ANotesPaperChipOpensThePaperAndTheNoteOpensAgain) {
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::note(kThesis, QStringLiteral("demo-note-2002-a"))), nullptr);
  const auto editor = [&]() -> NoteEditor* {
    auto* page = shown<LibraryPage>();
    return page ? qobject_cast<NoteEditor*>(page->detail()) : nullptr;
  };
  const auto button = [](QWidget* in, const std::function<bool(DButton*)>& wanted) -> DButton* {
    for (DButton* candidate : in->findChildren<DButton*>())
      if (candidate->isVisible() && wanted(candidate)) return candidate;
    return nullptr;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(advanceUntil([&] { return editor() && editor()->showsNote(); }));
    settle();
    NoteEditor* pane = editor();
    pane->setMode(round == 0 ? QStringLiteral("markdown") : QStringLiteral("rich"));
    settle();
    DButton* tag = button(pane, [](DButton* b) { return b->label() == QStringLiteral("Tag"); });
    ASSERT_NE(tag, nullptr);
    test::click(tag);
    settle();
    DButton* chip =
        button(pane, [](DButton* b) { return b->toolTip().contains(QStringLiteral("Open paper")); });
    ASSERT_NE(chip, nullptr) << "the note's own paper";
    test::click(chip);
    ASSERT_TRUE(advanceUntil([&] { return shown<LibraryPage>() && editor() == nullptr; }));
    settle();
    // The note's row in the list, as the user picks it again.
    navigator().go(WorkspaceRoute::note(kThesis, QStringLiteral("demo-note-2002-a")));
  }
  ASSERT_TRUE(advanceUntil([&] { return editor() && editor()->showsNote(); }));
  settle();
}

// Typing in a note open on the library page reaches the note's pane alone:
// the rail keeps its rows and the list its notes while the drafts move. A
// note made elsewhere shows in the list at once; once typed in, its row
// shows the new title and text as they are saved, and it goes from the list
// once deleted.
TEST_F(DesktopRoads, TypingInALibraryNoteLeavesTheRailAndTheListUntilTheNoteIsSaved) {
  auto* page = open<LibraryPage>(WorkspaceRoute::library(kThesis));
  ASSERT_NE(page, nullptr);
  auto* model = qobject_cast<PaperListModel*>(page->list().model());
  ASSERT_NE(model, nullptr);
  const auto row = [&](const QString& noteId) -> const ProjectNote* {
    for (int i = 0; i < model->noteCount(); ++i)
      if (model->noteAt(i)->id() == noteId) return model->noteAt(i);
    return nullptr;
  };
  NotesController& notes = page->notes();
  auto made = notes.createNote(std::nullopt, std::nullopt, QStringLiteral("Made elsewhere"));
  ASSERT_TRUE(advanceUntil([&] { return made.isReady(); }));
  const std::optional<ProjectNote> note = test::await(std::move(made));
  ASSERT_TRUE(note.has_value());
  const QString id = note->id();
  ASSERT_TRUE(advanceUntil([&] { return row(id) != nullptr; })) << "a note made elsewhere shows at once";

  navigator().go(WorkspaceRoute::note(kThesis, id));
  const auto editor = [&] { return qobject_cast<NoteEditor*>(page->detail()); };
  ASSERT_TRUE(advanceUntil([&] { return editor() && editor()->showsNote(); }));
  settle();
  const qint64 version = row(id)->version();
  int resets = 0;
  QObject::connect(model, &QAbstractItemModel::modelReset, model, [&] { ++resets; });
  const auto typed = [&](QWidget* field, const QString& text) {
    ASSERT_FALSE(page->rail()->rows().isEmpty());
    const QPointer<QWidget> railRow = page->rail()->rows().constFirst();
    resets = 0;
    QTest::keyClicks(field, text);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notes.saveStatus(), QStringLiteral("UNSAVED"));
    EXPECT_FALSE(railRow.isNull()) << "the rail was built again for a key";
    EXPECT_EQ(resets, 0) << "the list was reset for a key";
  };

  QLineEdit* title = editor()->titleField()->lineEdit();
  title->setFocus();
  title->selectAll();
  typed(title, QStringLiteral("Plan for June"));
  EXPECT_EQ(notes.draftTitle(), QStringLiteral("Plan for June"));
  EXPECT_EQ(row(id)->title(), std::optional<QString>(QStringLiteral("Made elsewhere"))) << "not saved yet";
  ASSERT_TRUE(advanceUntil([&] {
    return notes.saveStatus() == u"SAVED" && row(id) && row(id)->title() == QStringLiteral("Plan for June");
  })) << "the saved title shows in the row";
  EXPECT_GT(row(id)->version(), version) << "the row shows the saved note";

  // The body in Markdown, typed at its end.
  editor()->setMode(QStringLiteral("markdown"));
  settle();
  QTextEdit* body = editor()->bodyField()->textEdit();
  ASSERT_NE(body, nullptr);
  body->setFocus();
  body->moveCursor(QTextCursor::End);
  typed(body, QStringLiteral(" Then chapter two."));
  ASSERT_TRUE(advanceUntil([&] {
    return notes.saveStatus() == u"SAVED" && row(id) && row(id)->bodyMd().endsWith(u"Then chapter two.");
  })) << "the saved text shows in the row's preview";

  auto deleted = notes.deleteNote(*row(id));
  ASSERT_TRUE(advanceUntil([&] { return deleted.isReady(); }));
  test::await(std::move(deleted));
  EXPECT_TRUE(advanceUntil([&] { return row(id) == nullptr; })) << "a deleted note leaves the list";
}

// Keys typed into a note in rich mode and a click on another note's row in
// the same turn of the event loop, before the rich editor has written its
// edits out: the note typed into keeps every key, on this computer and on
// the service, and the note opened is left as it was.
TEST_F(DesktopRoads, KeysAndAClickOnAnotherNoteInOneTurnStayInTheNoteTypedInto) {
  const QString typedInto = QStringLiteral("demo-note-2002-a");
  const QString next = QStringLiteral("demo-note-reading");
  auto* page = open<LibraryPage>(WorkspaceRoute::note(kThesis, typedInto));
  ASSERT_NE(page, nullptr);
  NotesController& notes = page->notes();
  const auto editor = [&] { return qobject_cast<NoteEditor*>(page->detail()); };
  ASSERT_TRUE(advanceUntil([&] {
    return editor() && editor()->showsNote() && editor()->richEditor() && editor()->richEditor()->opened() &&
           editor()->richEditor()->editor();
  }));
  settle();
  auto* model = qobject_cast<PaperListModel*>(page->list().model());
  ASSERT_NE(model, nullptr);
  int nextRow = -1;
  QString nextBody;
  for (int i = 0; i < model->noteCount(); ++i) {
    if (model->noteAt(i)->id() == next) {
      nextRow = i;
      nextBody = model->noteAt(i)->bodyMd();
    }
  }
  ASSERT_GE(nextRow, 0);
  const QString before = notes.draftBody();

  PlainEditor* shown = editor()->richEditor()->editor();
  ASSERT_NO_FATAL_FAILURE(clickInWindow(shown, QPoint(shown->width() / 2, 12)));
  QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
  settle();
  // The keys and the click reach the window with no turn of the event loop
  // between them, as when they come faster than a frame.
  const QString typed = QStringLiteral("zqx");
  for (const QChar c : typed) {
    const int key = c.toUpper().unicode();
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
  }
  QWidget* viewport = page->list().viewport();
  const QPoint at = viewport->mapTo(window.get(), page->list().visualRect(model->index(nextRow)).center());
  const QPointF global = window->windowHandle()->mapToGlobal(QPointF(at));
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  qt_handleMouseEvent(window->windowHandle(), at, global, Qt::LeftButton, Qt::LeftButton,
                      QEvent::MouseButtonPress, Qt::NoModifier, ++QTest::lastMouseTimestamp);
  qt_handleMouseEvent(window->windowHandle(), at, global, Qt::NoButton, Qt::LeftButton,
                      QEvent::MouseButtonRelease, Qt::NoModifier, ++QTest::lastMouseTimestamp);
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;

  ASSERT_TRUE(advanceUntil([&] { return editor() && editor()->noteId() == next && editor()->showsNote(); }));
  settle();
  EXPECT_EQ(notes.draftBody(), nextBody) << "the note opened took none of the keys";
  ASSERT_TRUE(advanceUntil([&] { return notes.saveStatus() == u"SAVED"; }));
  settle();
  const auto sentTo = [&](const QString& id) {
    std::string last;
    for (const auto& request : service.requestsTo(api("/notes/" + id.toStdString())))
      if (request.method == "PATCH" || request.method == "PUT") last = request.body;
    return last;
  };
  EXPECT_NE(sentTo(typedInto).find(typed.toStdString()), std::string::npos)
      << "the service has the keys of the note typed into";
  EXPECT_EQ(sentTo(next), "") << "nothing was sent for the note only opened";

  // Back in the first note, from this computer's copy: every key is there.
  navigator().go(WorkspaceRoute::note(kThesis, typedInto));
  ASSERT_TRUE(
      advanceUntil([&] { return editor() && editor()->noteId() == typedInto && editor()->showsNote(); }));
  settle();
  EXPECT_TRUE(notes.draftBody().contains(typed)) << notes.draftBody().toStdString();
  EXPECT_TRUE(notes.draftBody().startsWith(before.trimmed().left(20)));
}

// A reference known only by its title is searched for in the Add paper
// dialog: "Find" opens it on its search tab with the title typed in, and
// closing it leaves the paper as it was.
TEST_F(DesktopRoads, AReferencesFindOpensTheAddPaperSearchWithItsTitle) {
  const LibraryPlace place =
      LibraryPlace().withPaper(QStringLiteral("2002"), std::nullopt, paperTabKey(PaperTab::references));
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis, place)), nullptr);
  PaperPill* find = nullptr;
  ASSERT_TRUE(advanceUntil([&] {
    auto* page = shown<LibraryPage>();
    if (!page) return false;
    for (auto* pill : page->findChildren<PaperPill*>())
      if (pill->isVisible() && pill->options().label == QStringLiteral("Find")) find = pill;
    return find != nullptr;
  }));
  settle();
  test::click(find);
  QWidget* dialog = nullptr;
  DTextField* query = nullptr;
  ASSERT_TRUE(advanceUntil([&] {
    for (QWidget* shown : QApplication::allWidgets())
      if (shown->isVisible() && shown->objectName() == QStringLiteral("add-paper-dialog")) {
        dialog = shown;
        query = shown->findChild<DTextField*>(QStringLiteral("add-paper-query"));
      }
    return query != nullptr && query->isVisible();
  }));
  EXPECT_EQ(query->text(), QStringLiteral("A comprehensive (SI) units package"));
  test::click(dialog->findChild<QWidget*>(QStringLiteral("add-paper-close")));
  ASSERT_TRUE(
      advanceUntil([&] { return !QApplication::allWidgets().contains(dialog) || !dialog->isVisible(); }));
  settle();
  EXPECT_NE(shown<LibraryPage>(), nullptr);
}

// Files of the thesis opened from the tree by keyboard (the rows' arrows
// and Enter) and by mouse, live suggestions turned on and off, another
// writing (Typst, then Plain) and back, the library and back. Each switch
// ends the file's co-editing session while its editor is still on screen
// and painting its co-editors until the page hands the next one.
TEST_F(DesktopRoads, FilesAndWritingsSwitchedByKeyboardAndMouse) {
  WritingPage* page = openWriting();
  ASSERT_NE(page, nullptr);
  const auto tree = [&] {
    return shown<WritingPage>() ? shown<WritingPage>()->findChild<FileTree*>() : nullptr;
  };
  const auto rowOf = [&](const QString& id) -> int {
    const QList<TreeRow>& rows = tree()->rows();
    for (int i = 0; i < rows.size(); ++i)
      if (rows.at(i).node.id() == id) return i;
    return -1;
  };
  const auto opened = [&](const QString& id) {
    return advanceUntil([&] {
      auto* shownPage = shown<WritingPage>();
      WritingController* writing = shownPage ? shownPage->controller() : nullptr;
      return writing && writing->openFileId() == id && writing->liveSession() &&
             shownPage->findChild<QWidget*>(QStringLiteral("writing-source-editor"));
    });
  };
  const QString main = QStringLiteral("demo-f-main");
  const QString intro = QStringLiteral("demo-f-intro");
  const QString methods = QStringLiteral("demo-f-methods");
  ASSERT_TRUE(opened(main))
      << shown<WritingPage>()->controller()->fileNotice().value_or(QString()).toStdString();
  ASSERT_NE(tree(), nullptr);
  if (rowOf(intro) < 0) {
    ASSERT_NO_FATAL_FAILURE(
        clickInWindow(tree(), tree()->rowRect(QStringLiteral("demo-d-chapters")).center()));
    ASSERT_TRUE(advanceUntil([&] { return rowOf(intro) >= 0; }));
    settle();
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // By keyboard: the main file's row takes the focus, the arrows walk to
    // the introduction, Enter opens it; and back.
    for (const auto& [from, to] : {std::pair{main, intro}, std::pair{intro, main}}) {
      ASSERT_NO_FATAL_FAILURE(clickInWindow(tree(), tree()->rowRect(from).center()));
      ASSERT_TRUE(opened(from));
      // The opened file takes the focus; the tree takes it back as Tab
      // gives it, on the open file's row.
      tree()->setFocus(Qt::TabFocusReason);
      const int steps = rowOf(to) - rowOf(from);
      for (int step = 0; step < std::abs(steps); ++step) keyInWindow(steps > 0 ? Qt::Key_Down : Qt::Key_Up);
      keyInWindow(Qt::Key_Return);
      ASSERT_TRUE(opened(to));
      QCoreApplication::processEvents();
    }
    // By mouse, with the editor painting between the clicks.
    for (const QString& id : {methods, intro, main}) {
      ASSERT_NO_FATAL_FAILURE(clickInWindow(tree(), tree()->rowRect(id).center()));
      ASSERT_TRUE(opened(id));
      page->repaint();
    }
    // Live suggestions on and off by their key, then a switch.
    keyInWindow(Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    settle();
    ASSERT_NO_FATAL_FAILURE(clickInWindow(tree(), tree()->rowRect(intro).center()));
    keyInWindow(Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(opened(intro));
    settle();
    // Another writing and back; the library and back.
    for (const QString& other : {QStringLiteral("demo-w-poster"), QStringLiteral("demo-w-notes")}) {
      navigator().go(workspace(kThesis, WorkspaceMode::writing, other));
      ASSERT_TRUE(advanceUntil([&] {
        return shown<WritingPage>() && shown<WritingPage>()->controller()->detail() &&
               shown<WritingPage>()->controller()->detail()->id() == other;
      }));
      settle();
    }
    ASSERT_NE(openWriting(), nullptr);
    ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis)), nullptr);
    page = openWriting();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return tree() && rowOf(main) >= 0 && !tree()->rowRect(main).isEmpty(); }));
    settle();
    if (rowOf(intro) < 0) {
      ASSERT_NO_FATAL_FAILURE(
          clickInWindow(tree(), tree()->rowRect(QStringLiteral("demo-d-chapters")).center()));
      ASSERT_TRUE(advanceUntil([&] { return rowOf(intro) >= 0; }));
    }
  }
}

// Add paper → Manual entry → a title → Add paper, and the dialog closed by
// its close button while the service has not answered: the add still ends as the user
// asked, with its toast and the library's new first page, after its dialog
// and the dialog's own state are gone.
TEST_F(DesktopRoads, AnAddAnsweredAfterItsDialogClosedStillTellsAndRefreshes) {
  auto* library = open<LibraryPage>(WorkspaceRoute::library(kThesis));
  ASSERT_NE(library, nullptr);
  test::FixtureReply stalled = test::FixtureReply::json(
      201, R"({"id": 9901, "title": "Stalled on the wire", "project_id": "demo-thesis", "authors": []})");
  stalled.stallBeforeHeaders = true;
  service.on("POST", "/api/v1/projects/demo-thesis/papers", stalled);
  QPointer<QWidget> dialog;
  ASSERT_NO_FATAL_FAILURE(openManualEntry(library, QStringLiteral("Stalled on the wire"), dialog));
  const std::size_t pagesBefore = service.requestsTo("/api/v1/papers").size();
  ASSERT_NO_FATAL_FAILURE(clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-manual-add"))));
  ASSERT_TRUE(
      advanceUntil([&] { return !service.requestsTo("/api/v1/projects/demo-thesis/papers").empty(); }));
  ASSERT_NO_FATAL_FAILURE(clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-close"))));
  ASSERT_TRUE(advanceUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  for (int turn = 0; turn < 5; ++turn) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  service.release();
  ASSERT_TRUE(advanceUntil([&] {
    for (const ToastMessage& toast : desktop().toasts().toasts())
      if (toast.message == QStringLiteral("Added “Stalled on the wire”")) return true;
    return false;
  })) << "the add still tells its end";
  EXPECT_TRUE(advanceUntil([&] { return service.requestsTo("/api/v1/papers").size() > pagesBefore; }))
      << "and the library asks for its first page again";
  settle();
}

// Offline, the library's Add paper still opens its dialog, and a DOI pasted
// into it is kept on this computer: the dialog closes, a toast names it, and
// the queue holds one more change for the next sync.
TEST_F(DesktopRoads, OfflineAPaperAddedByItsLinkIsKeptForTheNextSync) {
  auto* library = open<LibraryPage>(WorkspaceRoute::library(kThesis));
  ASSERT_NE(library, nullptr);
  AppController& app = launch->services()->appController();
  service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
  ASSERT_FALSE(test::await(app.recheckOnline()));
  settle();
  const qsizetype pendingBefore = app.library().pendingCount();
  DButton* add = nullptr;
  for (DButton* button : library->findChildren<DButton*>())
    if (button->isVisible() && button->label() == QStringLiteral("Add paper")) add = button;
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isActionable()) << "Add paper stays on offline";
  ASSERT_NO_FATAL_FAILURE(clickInWindow(add));
  QPointer<QWidget> dialog;
  ASSERT_TRUE(advanceUntil([&] {
    for (QWidget* shown : QApplication::allWidgets())
      if (shown->isVisible() && shown->objectName() == QStringLiteral("add-paper-dialog")) dialog = shown;
    return dialog != nullptr;
  }));
  settle();
  ASSERT_NO_FATAL_FAILURE(clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-tab-link"))));
  settle();
  auto* link = dialog->findChild<DTextField*>(QStringLiteral("add-paper-link"));
  ASSERT_NE(link, nullptr);
  ASSERT_NO_FATAL_FAILURE(clickInWindow(link->lineEdit()));
  for (const QChar c : QStringLiteral("10.1000/offline.42"))
    QTest::keyClick(window->windowHandle(), c.toLatin1());
  ASSERT_NO_FATAL_FAILURE(clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-link-add"))));
  EXPECT_TRUE(advanceUntil([&] { return dialog.isNull() || !dialog->isVisible(); })) << "the dialog closes";
  EXPECT_TRUE(advanceUntil([&] {
    for (const ToastMessage& toast : desktop().toasts().toasts())
      if (toast.message == QStringLiteral("Importing 10.1000/offline.42")) return true;
    return false;
  }));
  EXPECT_TRUE(advanceUntil([&] { return app.library().pendingCount() > pendingBefore; }));
  settle();
}

// A removal refused by the service after its dialog went: the dialog and
// its form go while the request runs, and the refusal that lands later is
// told by the toasts, which outlive them.
TEST_F(DesktopRoads, ARemovalAnsweredAfterItsDialogWentTellsItsRefusal) {
  auto* people = open<PeoplePage>(WorkspaceRoute{kThesis, WorkspaceMode::people, std::nullopt, {}});
  ASSERT_NE(people, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return people->controller() && people->controller()->members(); }));
  std::optional<ProjectMemberRow> other;
  for (const ProjectMemberRow& row : people->controller()->members()->members)
    if (!row.isYou && !row.isOwner && row.id && !other) other = row;
  ASSERT_TRUE(other);
  test::FixtureReply refused =
      test::FixtureReply::json(403, R"({"error": {"code": "forbidden", "message": "Not yours to remove."}})");
  refused.stallBeforeHeaders = true;
  service.on("DELETE", "/api/v1/projects/demo-thesis/members/" + other->id->toStdString(), refused);
  auto removing = people->remove(*other);
  ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
  settle();
  DButton* confirm = nullptr;
  for (DButton* button : ModalRoute::openRoutes().last()->findChildren<DButton*>())
    if (button->objectName() == QStringLiteral("runDialogConfirm")) confirm = button;
  ASSERT_NO_FATAL_FAILURE(clickInWindow(confirm));
  ASSERT_TRUE(advanceUntil([&] {
    return !service.requestsTo("/api/v1/projects/demo-thesis/members/" + other->id->toStdString()).empty();
  }));
  // The window goes (closed, the program quitting) and takes the dialog with it.
  delete ModalRoute::openRoutes().last();
  ASSERT_TRUE(ModalRoute::openRoutes().isEmpty());
  for (int turn = 0; turn < 5; ++turn) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  service.release();
  ASSERT_TRUE(advanceUntil([&] { return removing.isReady(); }));
  test::await(std::move(removing));
  EXPECT_TRUE(advanceUntil([&] {
    for (const ToastMessage& toast : desktop().toasts().toasts())
      if (toast.message == QStringLiteral("Not yours to remove.")) return true;
    return false;
  }));
}

// An invitation revoked from its row while the service never answers, the
// roster drawn anew meanwhile, and the user gone on to the library: the
// revocation still ends within seconds in a toast that says why, though its
// row is gone.
TEST_F(DesktopRoads, ARevocationTheServiceNeverAnswersIsToldAfterTheUserLeftThePage) {
  auto* people = open<PeoplePage>(WorkspaceRoute{kThesis, WorkspaceMode::people, std::nullopt, {}});
  ASSERT_NE(people, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return people->controller() && people->controller()->members(); }));
  settle();
  const std::string path = "/api/v1/invitations/801";
  test::FixtureReply silent = test::FixtureReply::json(204, "");
  silent.stallBeforeHeaders = true;
  service.on("DELETE", path, silent);
  QWidget* revoke = nullptr;
  for (QWidget* button : people->findChildren<QWidget*>(QStringLiteral("invitationRevoke")))
    if (button->isVisible() && !revoke) revoke = button;
  ASSERT_NE(revoke, nullptr);
  // Scrolled to as the user does, so the click lands on it.
  for (QScrollArea* area : people->findChildren<QScrollArea*>())
    if (area->widget() && area->widget()->isAncestorOf(revoke)) area->ensureWidgetVisible(revoke);
  settle();
  ASSERT_NO_FATAL_FAILURE(clickInWindow(revoke));
  ASSERT_TRUE(advanceUntil([&] { return !service.requestsTo(path).empty(); }));
  // Meanwhile the roster is read again (another member's change came in)
  // and its rows are drawn anew, and the user goes on to the library.
  const QPointer<QWidget> row(revoke);
  startDetached(people->controller()->refreshMembers());
  ASSERT_TRUE(advanceUntil([&] { return row.isNull(); }));
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kReading)), nullptr);
  EXPECT_TRUE(advanceUntil([&] {
    for (const ToastMessage& toast : desktop().toasts().toasts())
      if (toast.danger && toast.message.contains(QStringLiteral("The change may still go through")))
        return true;
    return false;
  })) << "the revocation that went on says how it ended, as one that may still be made";
  service.release();
  settle();
}

// Leave the project, confirmed, and then, before the service answers, the
// user moves on: Cancel and another project, or a sign-out. The late answer
// takes nobody away from where they went: the other project stays on
// screen and says that the user left; the connect page stays.
class DesktopRoadsLateLeave : public DesktopRoads, public testing::WithParamInterface<bool> {};

TEST_P(DesktopRoadsLateLeave, TheAnswerLeavesTheUserWhereTheyWent) {
  const bool signOut = GetParam();
  auto* people = open<PeoplePage>(WorkspaceRoute{kThesis, WorkspaceMode::people, std::nullopt, {}});
  ASSERT_NE(people, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return people->controller() && people->controller()->members(); }));
  const std::string leave = "/api/v1/projects/demo-thesis/leave";
  test::FixtureReply left = test::FixtureReply::json(200, R"({"left": true})");
  left.stallBeforeHeaders = true;
  service.on("POST", leave, left);
  auto leaving = people->leave();
  ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
  settle();
  const auto dialogButton = [](const QString& name) -> DButton* {
    for (DButton* button : ModalRoute::openRoutes().last()->findChildren<DButton*>())
      if (button->objectName() == name) return button;
    return nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(clickInWindow(dialogButton(QStringLiteral("runDialogConfirm"))));
  ASSERT_TRUE(advanceUntil([&] { return !service.requestsTo(leave).empty(); }));
  AppController& app = launch->services()->appController();
  if (signOut) {
    test::await(app.signOut());
    ASSERT_TRUE(advanceUntil([&] { return holds<ConnectRoute>(navigator().current()); }));
  } else {
    ASSERT_NO_FATAL_FAILURE(clickInWindow(dialogButton(QStringLiteral("runDialogCancel"))));
    ASSERT_TRUE(advanceUntil([] { return ModalRoute::openRoutes().isEmpty(); }));
    ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kReading)), nullptr);
  }
  service.release();
  ASSERT_TRUE(advanceUntil([&] { return leaving.isReady(); }));
  test::await(std::move(leaving));
  settle();
  if (signOut) {
    EXPECT_TRUE(holds<ConnectRoute>(navigator().current()));
    EXPECT_FALSE(app.signedIn());
    return;
  }
  EXPECT_EQ(routeProjectId(navigator().current()), kReading) << "the other project stays on screen";
  bool told = false;
  for (const ToastMessage& toast : desktop().toasts().toasts())
    told = told || toast.message.startsWith(QStringLiteral("You left "));
  EXPECT_TRUE(told);
}

INSTANTIATE_TEST_SUITE_P(DesktopRoads, DesktopRoadsLateLeave, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "SignedOut" : "InAnotherProject");
                         });

// The session ends while a dialog is open over the window: the user signed
// out from the system's menu (which a modal dialog does not cover), or the
// service refused the key of the request the dialog itself was waiting for.
// The dialog closes with nothing written, the connect page shows, and work
// that answers after its dialog went ends quietly.
class DesktopRoadsSessionEnd : public DesktopRoads, public testing::WithParamInterface<bool> {};

TEST_P(DesktopRoadsSessionEnd, TheDialogOverTheWindowClosesWithNothingWritten) {
  const bool submitted = GetParam();  // the add was sent, and its answer refuses the key
  const std::string adds = "/api/v1/projects/demo-thesis/papers";
  test::FixtureReply refused =
      test::FixtureReply::json(401, R"({"error": {"code": "invalid_token", "message": "Signed out."}})");
  refused.stallBeforeHeaders = true;
  service.on("POST", adds, refused);
  QPointer<QWidget> dialog;
  ASSERT_NO_FATAL_FAILURE(openManualEntry(open<LibraryPage>(WorkspaceRoute::library(kThesis)),
                                          QStringLiteral("Not for now"), dialog));
  AppController& app = launch->services()->appController();
  if (submitted) {
    ASSERT_NO_FATAL_FAILURE(
        clickInWindow(dialog->findChild<QWidget*>(QStringLiteral("add-paper-manual-add"))));
    ASSERT_TRUE(advanceUntil([&] { return !service.requestsTo(adds).empty(); }));
    service.release();
  } else {
    test::await(app.signOut());
  }
  ASSERT_TRUE(advanceUntil([&] { return !app.signedIn(); }));
  EXPECT_TRUE(advanceUntil([&] { return holds<ConnectRoute>(navigator().current()); }));
  EXPECT_TRUE(advanceUntil([&] { return ModalRoute::openRoutes().isEmpty() && dialog.isNull(); }))
      << "no dialog stays over the connect page";
  settle();
  EXPECT_EQ(service.requestsTo(adds).size(), submitted ? 1u : 0u) << "nothing else was sent";
  for (const ToastMessage& toast : desktop().toasts().toasts())
    EXPECT_FALSE(toast.message.contains(QStringLiteral("Not for now"))) << toast.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DesktopRoads, DesktopRoadsSessionEnd, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "SentAndRefused" : "TypedNotSent");
                         });

// Tab from the threads page's question goes on past the page's last
// control to the controls around it: the page walks its own order inside,
// and leaving it once led back into the page, round and round.
TEST_F(DesktopRoads, TabLeavesTheThreadsPageAfterItsLastControl) {
  auto* page = open<AskPage>(workspace(kThesis, WorkspaceMode::ask));
  ASSERT_NE(page, nullptr);
  QWidget* question = nullptr;
  for (QTextEdit* edit : page->findChildren<QTextEdit*>())
    if (edit->isVisible() && edit->accessibleName() == QStringLiteral("Your question")) question = edit;
  ASSERT_NE(question, nullptr);
  question->setFocus(Qt::TabFocusReason);
  bool left = false;
  for (int step = 0; step < 60 && !left; ++step) {
    keyInWindow(Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    left = !page->isAncestorOf(now);
  }
  EXPECT_TRUE(left) << "Tab stays inside the page";
}

// Every page walked by Tab alone, as a keyboard user does: the walk comes
// back round to where it started (no control keeps the focus for itself) and
// passes every named control that takes the focus by Tab on the page.
TEST_F(DesktopRoads, TabWalksRoundEveryPageAndReachesEveryNamedControl) {
  const struct {
    const char* name;
    DesktopRoute route;
  } pages[] = {
      {"projects", ProjectsRoute{}},
      {"library", WorkspaceRoute::library(kThesis)},
      {"discover", workspace(kThesis, WorkspaceMode::discover)},
      {"writing", workspace(kThesis, WorkspaceMode::writing, QStringLiteral("demo-w-thesis"))},
      {"threads", workspace(kThesis, WorkspaceMode::ask)},
      {"overview", workspace(kThesis, WorkspaceMode::overview)},
      {"people", workspace(kThesis, WorkspaceMode::people)},
      {"project settings", workspace(kThesis, WorkspaceMode::settings)},
      {"reader", reader(kIsomath)},
      {"account", AccountRoute{}},
      {"this computer", AccountRoute{AccountTab::computer, {}}},
      {"offline", OfflineRoute{}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    navigator().go(page.route);
    ASSERT_TRUE(advanceUntil([&] { return desktop().currentPage() != nullptr; }));
    if (auto* writing = shown<WritingPage>()) {
      ASSERT_TRUE(
          advanceUntil([&] { return writing->controller() && writing->controller()->detail().has_value(); }));
    }
    settle();
    settle();
    // The named controls a Tab may stop at, on the page and its chrome.
    QSet<QWidget*> named;
    for (QWidget* each : window->findChildren<QWidget*>()) {
      if (!each->isVisibleTo(window.get()) || !each->isEnabled() || !(each->focusPolicy() & Qt::TabFocus))
        continue;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(each);
      if (node && !node->text(QAccessible::Name).trimmed().isEmpty()) named.insert(each);
    }
    ASSERT_FALSE(named.isEmpty());
    keyInWindow(Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr) << "Tab gives the focus to something";
    QSet<QWidget*> visited{first};
    bool round = false;
    QWidget* previous = first;
    for (int step = 0; step < 600 && !round; ++step) {
      keyInWindow(Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      // An editor takes Tab as text; Ctrl+Tab is its way out. (A label
      // keeps the focus while Tab walks its links.)
      if (now == previous && !qobject_cast<QLabel*>(now)) {
        keyInWindow(Qt::Key_Tab, Qt::ControlModifier);
        now = QApplication::focusWidget();
        ASSERT_NE(now, previous) << "neither Tab nor Ctrl+Tab leaves " << previous->metaObject()->className();
      }
      previous = now;
      ASSERT_NE(now, nullptr) << "the focus dropped to nothing after " << visited.size() << " stops";
      round = now == first;
      visited.insert(now);
    }
    EXPECT_TRUE(round) << "the walk never came back to its first stop, "
                       << QApplication::focusWidget()->metaObject()->className() << " holds it";
    // A control the page made again meanwhile (a count that changed) is
    // checked in its new form, which is in the walk too.
    const QList<QWidget*> alive = window->findChildren<QWidget*>();
    for (QWidget* control : std::as_const(named)) {
      if (visited.contains(control) || !alive.contains(control) || !control->isVisibleTo(window.get()))
        continue;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
      ADD_FAILURE() << "never reached: " << control->metaObject()->className() << " \""
                    << node->text(QAccessible::Name).toStdString() << "\"";
    }
  }
}

// A main action pressed by the keyboard leaves the focus on a control of the
// window, not on nothing: a button that goes busy, is made again or takes
// the user to another page hands the focus on, so the next Tab or key still
// acts where the user is.
TEST_F(DesktopRoads, AMainActionPressedByKeyLeavesTheFocusOnAControl) {
  const auto named = [this](const QString& name) -> QWidget* {
    for (QWidget* each : window->findChildren<QWidget*>()) {
      if (!each->isVisible() || !each->isEnabled() || !(each->focusPolicy() & Qt::TabFocus)) continue;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(each);
      if (node && node->text(QAccessible::Name).startsWith(name)) return each;
    }
    return nullptr;
  };
  const auto button = [this, named](const QString& label) -> QWidget* {
    for (DButton* each : window->findChildren<DButton*>())
      if (each->label() == label && each->isVisible() && each->isEnabled()) return each;
    return named(label);
  };
  const auto typeInto = [this](QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    for (const QChar ch : text) QTest::keyClick(window->windowHandle(), ch.toLatin1());
    settle();
  };
  struct Road {
    const char* name;
    DesktopRoute route;
    std::function<void()> prepare;
    std::function<QWidget*()> control;
    QString focusedAfter;              // the control's object name, or empty for the one pressed
    std::function<void()> leave = {};  // how the user leaves it, when the page does not
  };
  const Road roads[] = {
      {"compile",
       workspace(kThesis, WorkspaceMode::writing, QStringLiteral("demo-w-thesis")),
       {},
       [&] { return button(QStringLiteral("Compile PDF")); }},
      // The detail pane is made again with "Shortlisted".
      {"shortlist",
       workspace(kThesis, WorkspaceMode::discover),
       {},
       [&] { return button(QStringLiteral("Shortlist")); },
       QStringLiteral("discover-footer-shortlist")},
      // The next candidate shows, and the focus is on its own Not relevant.
      {"not relevant",
       workspace(kThesis, WorkspaceMode::discover),
       {},
       [&] { return button(QStringLiteral("Not relevant")); },
       QStringLiteral("discover-footer-dismiss")},
      {"save changes", AccountRoute{},
       [&] {
         QLineEdit* name = nullptr;
         for (QLineEdit* each : window->findChildren<QLineEdit*>())
           if (each->isVisible() && !name) name = each;
         typeInto(name, QStringLiteral("x"));
       },
       [&] { return button(QStringLiteral("Save changes")); }},
      {"send invite", workspace(kThesis, WorkspaceMode::people),
       [&] {
         auto* people = shown<PeoplePage>();
         ASSERT_NE(people, nullptr);
         ASSERT_NE(people->inviteSection(), nullptr);
         typeInto(people->inviteSection()->input(), QStringLiteral("new.member@uni.edu,"));
       },
       [&] { return button(QStringLiteral("Send invite")); }, QStringLiteral("inviteInput")},
      // The report replaces Preview import; the focus goes to the import it
      // offers, inside the dialog.
      {"preview import", WorkspaceRoute::library(kThesis),
       [&] {
         DesktopShell* shell = desktop().shell();
         ASSERT_TRUE(shell && shell->session());
         startDetached(
             showLibraryImportDialog(window.get(), desktop().locator(), *shell->session(), std::nullopt));
         QWidget* choose = nullptr;
         ASSERT_TRUE(advanceUntil([&] {
           return (choose = window->findChild<QWidget*>(
                       QStringLiteral("library-import-references-choose"))) != nullptr &&
                  choose->isVisible();
         }));
         settle();
         QFile bib(bibliography.filePath(QStringLiteral("thesis.bib")));
         ASSERT_TRUE(bib.open(QIODevice::WriteOnly));
         bib.write("@article{lamport78, title={Time, clocks}, year={1978}}\n");
         bib.close();
         pickedFiles = {bib.fileName()};
         ASSERT_NO_FATAL_FAILURE(clickInWindow(choose));
         ASSERT_TRUE(advanceUntil([&] {
           auto* preview = window->findChild<DButton*>(QStringLiteral("library-import-preview"));
           return preview && preview->isActionable();
         }));
       },
       [&] { return window->findChild<DButton*>(QStringLiteral("library-import-preview")); },
       QStringLiteral("library-import-start"),
       [&] {
         keyInWindow(Qt::Key_Escape);
         ASSERT_TRUE(advanceUntil([] { return ModalRoute::openRoutes().isEmpty(); }));
         settle();
       }},
      // The demo's paper has two pages: Next page reaches the last, has
      // nothing more to do, and hands the focus to Previous page.
      {"next page",
       reader(kIsomath),
       {},
       [&] { return window->findChild<QWidget*>(QStringLiteral("reader-next-page")); },
       QStringLiteral("reader-previous-page")},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    navigator().go(road.route);
    ASSERT_TRUE(advanceUntil([&] { return desktop().currentPage() != nullptr; }));
    settle();
    settle();
    if (road.prepare) {
      ASSERT_NO_FATAL_FAILURE(road.prepare());
    }
    QWidget* control = nullptr;
    ASSERT_TRUE(advanceUntil([&] { return (control = road.control()) != nullptr; }));
    const QString pressed = control->objectName();
    const QPointer<QWidget> pressedControl(control);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    keyInWindow(Qt::Key_Return);
    settle();
    settle();
    // Some presses wait on the service before the page is made again; give
    // the focus the time to settle where it goes (the checks below say where
    // it went when it does not).
    const QString expected = road.focusedAfter.isEmpty() ? pressed : road.focusedAfter;
    advanceUntil(
        [&] {
          QWidget* focused = QApplication::focusWidget();
          return focused && focused->objectName() == expected && focused->isVisible();
        },
        5000);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr) << "the focus dropped to nothing";
    EXPECT_EQ(now->window(), window.get());
    EXPECT_TRUE(now->isVisible() && (now->focusPolicy() & Qt::TabFocus))
        << "the focus sits on " << now->metaObject()->className() << ", not a control";
    EXPECT_EQ(now->objectName(), road.focusedAfter.isEmpty() ? pressed : road.focusedAfter)
        << now->metaObject()->className();
    if (!road.focusedAfter.isEmpty()) {
      EXPECT_NE(now, pressedControl.data()) << "the focus moved to another control";
    }
    if (road.leave) {
      ASSERT_NO_FATAL_FAILURE(road.leave());
    }
  }
}

// New thread at the narrow and the wide window: each scope card's meta line
// ("12 PAPERS · 2310 PASSAGES") reads whole, on one line or broken between
// its parts, and the card is tall enough for the lines it draws.
TEST_F(DesktopRoads, TheScopeCardsReadWholeAtTheNarrowAndTheWideWindow) {
  for (const int width : {1120, 1440}) {
    SCOPED_TRACE(width);
    window->resize(width, 820);
    auto* ask = open<AskPage>(workspace(kThesis, WorkspaceMode::ask, QStringLiteral("new")));
    ASSERT_NE(ask, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return ask->newQuestionView() != nullptr; }));
    QList<PickCard*> cards;
    ASSERT_TRUE(advanceUntil([&] {
      cards = ask->newQuestionView()->scopeCards();
      return cards.size() == 3 && cards[0]->isVisible() && cards[0]->options().meta.contains(u"PASSAGES");
    }));
    settle();
    for (PickCard* card : cards) {
      SCOPED_TRACE(card->objectName().toStdString());
      const QString meta = card->options().meta;
      const double room = PickCard::textWidthIn(card->width());
      const QStringList lines = card->metaLines(room);
      const QuorvelTextStyle style = PickCard::metaStyle(QuorvelType::of(card));
      for (const QString& line : lines)
        EXPECT_LE(textWidth(line, style), room) << line.toStdString() << " is cut at " << room;
      QString joined = lines.join(u' ');
      joined.replace(QStringLiteral(" · "), QStringLiteral(" "))
          .replace(QStringLiteral(" ·"), QStringLiteral(""));
      QString expected = meta;
      expected.replace(QStringLiteral(" · "), QStringLiteral(" "));
      EXPECT_EQ(joined, expected) << "every part of the meta is drawn";
      EXPECT_GE(card->height(), card->heightForWidth(card->width())) << "the card has room for its lines";
    }
    EXPECT_EQ(cards[0]->height(), cards[2]->height()) << "the row's cards share one height";
  }
}

// What a grab of the window shows of one theme's look: the share of its
// pixels painted in that theme's plain surfaces (the window's canvas, the
// panels' surface, the fills), and the labels whose text stands too faintly
// on what they sit on.
struct ThemeLeftovers {
  double share = 0;
  QStringList faintLabels;
};

// The share of the picture's pixels that are exactly one of the surfaces of
// `other`: a page painted in the theme in force shows none of them but for
// hairlines and small marks.
double shareOfSurfaces(const QImage& picture, const QuorvelTokens& other) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QSet<QRgb> surfaces{other.canvas.rgb(), other.surface.rgb(), other.fill.rgb(),
                            other.fillStrong.rgb()};
  qint64 hits = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) hits += surfaces.contains(line[x] | 0xFF000000u) ? 1 : 0;
  }
  return double(hits) / double(std::max<qint64>(1, qint64(image.width()) * image.height()));
}

// The best contrast any pixel of the box has with the box's most common
// colour (its background): a label's glyphs reach their full colour in their
// stems, so text that reads has one pixel that stands out.
double textContrastIn(const QImage& image, const QRect& box) {
  QHash<QRgb, int> counts;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
  return best;
}

// The labels measured are those under `labels` (the whole window by default).
ThemeLeftovers themeLeftovers(QWidget* window, const QuorvelTokens& other, QWidget* labels = nullptr) {
  ThemeLeftovers result;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  result.share = shareOfSurfaces(image, other);
  const QRect whole = image.rect();
  // The faintest ink a theme draws text in (timestamps, hints) is its own
  // choice; text in the other theme's ink on this one's surfaces reads far
  // below it (light ink on a dark panel measures 1.1 to 1.8).
  const QuorvelTokens& shown = QuorvelTokens::of(window);
  const double threshold = std::min(2.0, 0.75 * contrastRatio(shown.inkFaint, shown.canvas));
  for (QWidget* each : (labels ? labels : window)->findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(each)) text = label->text();
    if (auto* label = qobject_cast<TextLabel*>(each)) text = label->shownText();
    // A separator dot or a dash is a mark, not text to read.
    const bool words = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!words || !each->isVisibleTo(window)) continue;
    const QRect box = QRect(each->mapTo(window, QPoint()), each->size()).intersected(whole);
    // A label painted over by something on top of it (a popover's shadow)
    // or hidden by a clipping parent shows nothing to measure.
    if (box.width() < 4 || box.height() < 4 || each->visibleRegion().isEmpty()) continue;
    if (textContrastIn(image, box) < threshold)
      result.faintLabels << QStringLiteral("%1 \"%2\"").arg(each->metaObject()->className(), text.left(40));
  }
  return result;
}

// Every page followed through light → dark → light while it is shown, by the
// theme choice of the user menu as a user makes it: after each switch no large
// area keeps the other theme's surfaces and every label still stands out from
// what it sits on. The grabs of both themes at the two window sizes people
// use most are saved for a look.
TEST_F(DesktopRoads, EveryPageFollowsTheThemeChosenWhileItIsShown) {
  const auto choose = [this](ThemeMode mode) {
    UserMenu* menu = nullptr;
    for (UserMenu* each : window->findChildren<UserMenu*>())
      if (each->isVisibleTo(window.get())) menu = each;
    ASSERT_NE(menu, nullptr) << "no user menu in the window";
    ASSERT_NO_FATAL_FAILURE(clickInWindow(menu));
    ASSERT_TRUE(advanceUntil([&] { return menu->popover()->isOpen(); }));
    settle();
    auto* choice = menu->popover()->panel()->findChild<DSegmentedBase*>();
    ASSERT_NE(choice, nullptr);
    const int index = mode == ThemeMode::light ? 0 : 1;
    ASSERT_NO_FATAL_FAILURE(clickInWindow(choice, choice->segmentRects().at(index).center().toPoint()));
    const Brightness wanted = mode == ThemeMode::light ? Brightness::light : Brightness::dark;
    ASSERT_TRUE(
        advanceUntil([&] { return QuorvelTokens::of(desktop().currentPage()).brightness == wanted; }));
    keyInWindow(Qt::Key_Escape);
    ASSERT_TRUE(advanceUntil([&] { return !menu->popover()->isOpen(); }));
    settle();
  };
  const LibraryPlace folder{.folderId = 302};
  const auto paperTab = [](PaperTab tab, qint64 paper = kIsomath) {
    return WorkspaceRoute::library(
        kThesis, LibraryPlace{}.withPaper(QString::number(paper), std::nullopt, paperTabKey(tab)));
  };
  struct Page {
    QString name;
    DesktopRoute route;
  };
  QList<Page> pages{
      {"projects", ProjectsRoute{}},
      {"library", WorkspaceRoute::library(kThesis)},
      {"library-folder", WorkspaceRoute::library(kThesis, folder)},
      {"library-graph", WorkspaceRoute::graph(kThesis)},
      {"note", WorkspaceRoute::note(kThesis, QStringLiteral("demo-note-2002-a"))},
      {"reader", reader(kIsomath)},
      {"writing", workspace(kThesis, WorkspaceMode::writing, QStringLiteral("demo-w-thesis"))},
      {"threads", workspace(kThesis, WorkspaceMode::ask)},
      {"answer", workspace(kThesis, WorkspaceMode::ask, QStringLiteral("demo-ask-1"))},
      {"compare", WorkspaceRoute{kThesis, WorkspaceMode::ask, QStringLiteral("cmp-thesis-1"),
                                 QStringLiteral("compare")}},
      {"discover", workspace(kThesis, WorkspaceMode::discover)},
      {"overview", workspace(kThesis, WorkspaceMode::overview)},
      {"people", workspace(kThesis, WorkspaceMode::people)},
      {"project-settings", workspace(kThesis, WorkspaceMode::settings)},
      {"account", AccountRoute{}},
      {"account-settings", AccountRoute{AccountTab::settings, {}}},
      {"credits", AccountRoute{AccountTab::credits, {}}},
      {"this-computer", AccountRoute{AccountTab::computer, {}}},
      {"offline", OfflineRoute{}},
  };
  for (const PaperTab tab : kPaperTabs)
    pages.append(
        {QStringLiteral("paper-") + paperTabKey(tab).value_or(QStringLiteral("summary")), paperTab(tab)});

  const QList<QSize> sizes{{1440, 900}, {1120, 820}};
  window->resize(sizes.first());
  ASSERT_NO_FATAL_FAILURE(choose(ThemeMode::light));
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name.toStdString());
    navigator().go(page.route);
    ASSERT_TRUE(advanceUntil([&] { return desktop().currentPage() != nullptr; }));
    if (auto* writing = shown<WritingPage>()) {
      ASSERT_TRUE(
          advanceUntil([&] { return writing->controller() && writing->controller()->detail().has_value(); }));
    }
    settle();
    settle();
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
      ASSERT_NO_FATAL_FAILURE(choose(mode));
      const bool dark = mode == ThemeMode::dark;
      const QuorvelTokens& other = QuorvelTokens::builtIn(dark ? Brightness::light : Brightness::dark);
      const ThemeLeftovers left = themeLeftovers(window.get(), other);
      EXPECT_LT(left.share, 0.02) << (dark ? "dark" : "light") << ": " << qRound(left.share * 100)
                                  << "% of the window keeps the other theme's surfaces";
      EXPECT_TRUE(left.faintLabels.isEmpty())
          << (dark ? "dark" : "light")
          << ": text without contrast: " << left.faintLabels.join(", ").toStdString();
      for (const QSize size : sizes) {
        window->resize(size);
        settle();
        test::saveScreen(window.get(),
                         QStringLiteral("theme-%1-%2-%3x%4")
                             .arg(page.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                             .arg(size.width())
                             .arg(size.height()));
      }
      window->resize(sizes.first());
      settle();
    }
  }

  // The dialogs hold the window under their barrier, so the theme is chosen
  // before they open; each shows the theme in force, over the page in it.
  const auto button = [this](const QString& label) -> DButton* {
    for (DButton* each : window->findChildren<DButton*>())
      if (each->isVisibleTo(window.get()) && each->label() == label) return each;
    return nullptr;
  };
  const struct {
    QString name;
    DesktopRoute route;
    QString opener;
  } dialogs[] = {
      {"add-paper", WorkspaceRoute::library(kThesis), "Add paper"},
      {"add-paper-over-a-paper", paperTab(PaperTab::summary), "Add paper"},
  };
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    ASSERT_NO_FATAL_FAILURE(choose(brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light));
    for (const auto& dialog : dialogs) {
      SCOPED_TRACE(dialog.name.toStdString());
      navigator().go(dialog.route);
      ASSERT_TRUE(advanceUntil([&] { return button(dialog.opener) != nullptr; }));
      settle();
      ASSERT_NO_FATAL_FAILURE(clickInWindow(button(dialog.opener)));
      ASSERT_TRUE(advanceUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
      settle();
      settle();
      const bool dark = brightness == Brightness::dark;
      const ThemeLeftovers left =
          themeLeftovers(window.get(), QuorvelTokens::builtIn(dark ? Brightness::light : Brightness::dark),
                         ModalRoute::openRoutes().last()->content());
      EXPECT_LT(left.share, 0.02) << qRound(left.share * 100) << "% keeps the other theme's surfaces";
      EXPECT_TRUE(left.faintLabels.isEmpty())
          << "text without contrast: " << left.faintLabels.join(", ").toStdString();
      for (const QSize size : sizes) {
        window->resize(size);
        settle();
        test::saveScreen(window.get(),
                         QStringLiteral("theme-dialog-%1-%2-%3x%4")
                             .arg(dialog.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                             .arg(size.width())
                             .arg(size.height()));
      }
      window->resize(sizes.first());
      keyInWindow(Qt::Key_Escape);
      ASSERT_TRUE(advanceUntil([] { return ModalRoute::openRoutes().isEmpty(); }));
      settle();
    }
  }
}

// The reader opened and closed five times over the same paper. The reader's
// work on the document (its outline read on a worker) gives back every
// reference it took: a document someone still holds outlives the reader, and
// the next reader is handed a live one.
TEST_F(DesktopRoads, TheReaderOpensAndClosesFiveTimes) {
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis)), nullptr);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto* page = openReader(kIsomath);
    ASSERT_NE(page, nullptr);
    const std::shared_ptr<const PdfDocument> kept = page->document()->document();
    ASSERT_GT(kept->pageCount(), 0);
    const long whileOpen = kept.use_count();
    EXPECT_GE(whileOpen, 2);
    ASSERT_NO_FATAL_FAILURE(readerBack());
    EXPECT_GE(kept.use_count(), 1);
    EXPECT_LT(kept.use_count(), whileOpen);
    EXPECT_GT(kept->pageCount(), 0);
  }
}

// Projects home → New project, its name typed and Create pressed through
// the window → every page of the new project in turn, twice: each opens
// with no "Not found." anywhere on it, and the demo answers every request
// the pages make for the project.
TEST_F(DesktopRoads, AProjectMadeInTheDemoOpensEveryPage) {
  QString made;
  ASSERT_NO_FATAL_FAILURE(makeProjectThroughWindow(QStringLiteral("Field notes"), made));
  ASSERT_TRUE(made.startsWith(QStringLiteral("project-"))) << made.toStdString();

  const auto notFoundShown = [&] {
    QStringList shown;
    for (const TextLabel* label : window->findChildren<TextLabel*>())
      if (label->isVisible() && label->text().contains(QStringLiteral("Not found"))) shown << label->text();
    for (const QLabel* label : window->findChildren<QLabel*>())
      if (label->isVisible() && label->text().contains(QStringLiteral("Not found"))) shown << label->text();
    return shown.join(QStringLiteral(" | ")).toStdString();
  };
  const std::string base = "/api/v1/projects/" + made.toStdString();
  const auto refused = [&] {
    std::string listed;
    for (const auto& request : service.requests())
      if ((request.path == base || request.path.starts_with(base + "/")) && request.status >= 400)
        listed += " " + request.method + " " + request.target + " (" + std::to_string(request.status) + ")";
    return listed;
  };
  const struct {
    const char* name;
    WorkspaceRoute route;
  } pages[] = {
      {"library", WorkspaceRoute::library(made)},
      {"discover", workspace(made, WorkspaceMode::discover)},
      {"ask", workspace(made, WorkspaceMode::ask)},
      {"compare", WorkspaceRoute::compareDraft(made)},
      {"writing", workspace(made, WorkspaceMode::writing)},
      {"overview", WorkspaceRoute::overview(made)},
      {"people", workspace(made, WorkspaceMode::people)},
      {"settings", workspace(made, WorkspaceMode::settings)},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& page : pages) {
      SCOPED_TRACE(std::string(page.name) + " round " + std::to_string(round));
      navigator().go(page.route);
      ASSERT_TRUE(advanceUntil([&] {
        const auto* route = std::get_if<WorkspaceRoute>(&navigator().current());
        return route && route->projectId == made && route->mode == page.route.mode &&
               desktop().currentPage() != nullptr;
      }));
      settle();
      settle();
      EXPECT_EQ(notFoundShown(), "");
      EXPECT_EQ(refused(), "");
    }
  }
  EXPECT_NE(shown<ProjectSettingsPage>(), nullptr);
  EXPECT_FALSE(service.requestsTo(base + "/overview").empty()) << "the overview asked for its feed";
  EXPECT_FALSE(service.requestsTo(base + "/members").empty()) << "People asked for the roster";
  // Back on the projects home, the project just walked through is the one
  // to pick up where the user left off.
  ASSERT_NE(open<ProjectsPage>(ProjectsRoute{}), nullptr);
  const auto resumed = [&] {
    for (const ResumeCard* card : window->findChildren<ResumeCard*>())
      if (card->isVisible()) return card->project().id();
    return QString();
  };
  EXPECT_TRUE(advanceUntil([&] { return resumed() == made; }, 5000)) << resumed().toStdString();
}

// Projects → New project → a name typed → Create project, then every mode of
// the new project clicked in the chrome, round twice, then another project
// and back: a project made a moment ago (its record not yet in the list the
// session is opened from) has its pages and controllers like any other.
TEST_F(DesktopRoads, ANewProjectsModesClickedThroughAndAnotherProjectBetween) {
  QString made;
  ASSERT_NO_FATAL_FAILURE(makeProjectThroughWindow(QStringLiteral("Fresh project"), made));
  EXPECT_NE(made, kThesis);
  const auto walkModes = [&] {
    for (const WorkspaceMode mode : workspaceModes()) {
      SCOPED_TRACE(workspaceModeName(mode).toStdString());
      ModePill* pill = desktop().shell()->appChrome()->modeSwitch()->pill(mode);
      if (pill == nullptr || !pill->isVisible()) continue;
      ASSERT_NO_FATAL_FAILURE(clickInWindow(pill));
      ASSERT_TRUE(advanceUntil([&] {
        const auto* workspace = std::get_if<WorkspaceRoute>(&navigator().current());
        return workspace && workspace->projectId == made && workspace->mode == mode &&
               desktop().currentPage() != nullptr;
      }));
      settle();
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(walkModes());
  }
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(kThesis)), nullptr);
  ASSERT_NE(open<LibraryPage>(WorkspaceRoute::library(made)), nullptr);
  EXPECT_EQ(shown<LibraryPage>()->library().projectId(), made);
  ASSERT_NO_FATAL_FAILURE(walkModes());
}

}  // namespace
}  // namespace quorvel
