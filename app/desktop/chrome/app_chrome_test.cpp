#include "desktop/chrome/app_chrome.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/chrome/app_bar_row.h"
#include "desktop/chrome/chrome_menubar.h"
#include "desktop/chrome/chrome_status_chip.h"
#include "desktop/chrome/import_drop_layer.h"
#include "desktop/chrome/mode_bar.h"
#include "desktop/chrome/mode_switch.h"
#include "desktop/chrome/search_pill.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/search/advanced_search_dialog.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "models/library_place.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

class AppChromeTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    FrameClock::instance().setReducedMotion(true);
  }
  void TearDown() override {
    window.reset();
    session.reset();
    kit.TearDown();
  }

  void makeChrome(const char* role, const QString& name) {
    Json record{{"id", "pa"}, {"name", name.toStdString()}, {"role", role}};
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(record), QStringLiteral("pa"));
    session->setControllerInputs(*app, *locator);
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    chrome = new AppChrome(*locator, {}, window.get());
    column->addWidget(chrome);
    column->addStretch(1);
    window->resize(1280, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chrome->setRoute(WorkspaceRoute::library("pa"), session.get());
  }
  void claim(ChromeClaim value) { locator->workspaceChrome().claim(this, std::move(value)); }
  void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }

  test::KitSetup kit;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
  AppChrome* chrome = nullptr;
};

TEST_F(AppChromeTest, ScreensShowTheSqueezeOrderAtThreeWidthsInLightAndDark) {
  makeChrome("viewer",
             QStringLiteral("Spectral methods for turbulent channel flow, a review of forty years"));
  ChromeClaim status;
  status.status =
      ChromeStatus{QStringLiteral("Saved to this computer"), ChromeStatusTone::saved, "All changes kept"};
  claim(status);
  settle();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    const QString tone = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    std::optional<bool> widerStatus;
    // Below 1120 the squeeze shows: at 900 the name is down to its 120 pixels beside
    // the chip and the badge; at 760 the chip has gone and the badge stays.
    for (const int width : {1920, 1280, 1120, 900, 760}) {
      window->resize(width, 200);
      settle();
      const AppBarPlacement& placed = chrome->appBarRow()->placement();
      EXPECT_GE(placed.nameMaxWidth, app_bar::nameMin) << width;
      EXPECT_LE(placed.nameMaxWidth, app_bar::nameMax) << width;
      // The chip goes before the badge: while the chip shows, the badge does.
      if (placed.statusShown) {
        EXPECT_TRUE(placed.badgeShown) << width;
      }
      // A narrower window never shows the chip a wider one hid.
      if (widerStatus && !*widerStatus) {
        EXPECT_FALSE(placed.statusShown) << width;
      }
      widerStatus = placed.statusShown;
      EXPECT_EQ(chrome->appBarRow()->status()->isVisible(), placed.statusShown) << width;
      const ModeBarPlacement& modes = chrome->modeBar()->placement();
      EXPECT_GE(modes.searchWidth, mode_bar::searchMin) << width;
      EXPECT_LE(modes.searchWidth, mode_bar::searchMax) << width;
      test::saveScreen(window.get(), QStringLiteral("app_chrome_%1_%2").arg(width).arg(tone));
    }
    window->resize(1920, 200);
    settle();
    EXPECT_TRUE(chrome->appBarRow()->placement().statusShown) << "a wide window shows the chip";
    EXPECT_TRUE(chrome->appBarRow()->placement().badgeShown);
    window->resize(640, 200);
    settle();
    EXPECT_FALSE(chrome->appBarRow()->placement().statusShown) << "a narrow window drops the chip first";
  }
}

// A detour's pill arrives selected, bolder and with its close button: the
// bar gives it its whole label, at every width a desktop window takes.
TEST_F(AppChromeTest, ADetoursPillShowsItsWholeLabel) {
  makeChrome("owner", QStringLiteral("Thesis"));
  for (int width : {1120, 1440, 1920}) {
    SCOPED_TRACE(width);
    window->resize(width, 200);
    chrome->setRoute(WorkspaceRoute::library("pa"), session.get());
    settle();
    chrome->setRoute(WorkspaceRoute{"pa", WorkspaceMode::settings, std::nullopt, std::nullopt},
                     session.get());
    settle();
    ModeSwitch* modes = chrome->modeSwitch();
    ModePill* pill = modes->pill(WorkspaceMode::settings);
    ASSERT_NE(pill, nullptr);
    EXPECT_GE(pill->width(), pill->sizeHint().width()) << "the label is cut";
    EXPECT_GE(modes->width(), modes->sizeHint().width());
  }
}

TEST_F(AppChromeTest, AnEditorWithoutAPermissionListSeesNoBadge) {
  makeChrome("editor", QStringLiteral("Optics"));
  settle();
  EXPECT_FALSE(chrome->appBarRow()->placement().badgeShown);
  EXPECT_EQ(chrome->appBarRow()->name()->name(), "Optics");
}

TEST_F(AppChromeTest, FindFocusesTheSearchOnlyWhenTheChromeShowsOne) {
  makeChrome("editor", QStringLiteral("Optics"));
  chrome->ownSearch()->setText(QStringLiteral("lasers"));
  settle();
  ASSERT_TRUE(chrome->focusSearch());
  EXPECT_TRUE(chrome->ownSearch()->hasFocus());
  EXPECT_EQ(chrome->ownSearch()->selectedText(), "lasers");
  ChromeClaim none;
  none.showSearch = false;
  claim(none);
  settle();
  EXPECT_FALSE(chrome->focusSearch());
  EXPECT_FALSE(chrome->searchPill()->isVisible());
}

TEST_F(AppChromeTest, TabFromThePageGoesThroughTheAppBarAndBack) {
  makeChrome("owner", QStringLiteral("Optics"));
  auto* page = new QLineEdit(window.get());
  page->setAccessibleName(QStringLiteral("page field"));
  window->layout()->addWidget(page);
  window->resize(1280, 300);
  settle();
  page->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(page->hasFocus());
  QStringList reached;
  for (int step = 0; step < 40; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (focus == page) break;
    reached << (focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                  : focus->accessibleName());
  }
  EXPECT_EQ(QApplication::focusWidget(), page) << reached.join(QStringLiteral(" | ")).toStdString();
  // Every stop is a control with a name: no invisible frame holds the focus.
  EXPECT_FALSE(std::any_of(reached.begin(), reached.end(), [](const QString& name) {
    return name.startsWith(QLatin1Char('Q'));
  })) << reached.join(QStringLiteral(" | ")).toStdString();
  for (const char* stop : {"Go to home", "User menu", "Library", "Search"}) {
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(),
                            [&](const QString& name) { return name.startsWith(QLatin1String(stop)); }))
        << stop << " not reached: " << reached.join(QStringLiteral(" | ")).toStdString();
  }
}

// The first opening of the Cite menu makes the settings controller and loads
// it; the open menu then checks the project's style and offers the others.
TEST_F(AppChromeTest, OpeningTheCiteMenuLoadsTheStyleAndTheOpenMenuChecksIt) {
  service.on("GET", api("/projects/pa"),
             test::FixtureReply::json(200, R"({"id":"pa","name":"Optics","role":"owner"})"));
  service.on("GET", api("/projects/pa/settings"),
             test::FixtureReply::json(200, R"({"version":2,"settings":{"citationStyle":"ieee"}})"));
  signIn();
  makeChrome("owner", QStringLiteral("Optics"));
  settle();
  ChromeMenubar* bar = chrome->menubar();
  ASSERT_NE(bar, nullptr);
  bar->toggle(QStringLiteral("cite"));
  const auto entry = [&](const QString& label) -> std::optional<DMenuItem> {
    if (DMenu* open = bar->menu(QStringLiteral("cite")))
      for (const DMenuItem& item : open->items())
        if (item.label == label) return item;
    return std::nullopt;
  };
  ASSERT_TRUE(test::waitUntil([&] {
    const auto ieee = entry(QStringLiteral("IEEE"));
    return ieee && ieee->checked;
  })) << "the open menu never learnt the style";
  const auto nature = entry(QStringLiteral("Nature"));
  ASSERT_TRUE(nature);
  EXPECT_TRUE(nature->choosable());
  EXPECT_FALSE(nature->checked);
  EXPECT_EQ(service.requestsTo(api("/projects/pa/settings")).size(), 1u);
}

TEST_F(AppChromeTest, TheFileMenuOpensTheZoteroImportAndTheSendOverTheWindow) {
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  service.on("GET", api("/me/zotero"), test::FixtureReply::json(200, R"({"connected": false})"));
  signIn();
  makeChrome("owner", QStringLiteral("Optics"));
  // As in the program, the services belong to a root below the top-level
  // window, and dialogs open on the window above it.
  locator->provideTo(chrome);
  QList<QUrl> opened;
  locator->setWebOpener([&opened](const QUrl& address) {
    opened << address;
    return true;
  });
  settle();
  ChromeMenubar* bar = chrome->menubar();
  ASSERT_NE(bar, nullptr);
  const auto choose = [&](const QString& label) {
    bar->toggle(QStringLiteral("file"));
    DMenu* open = bar->menu(QStringLiteral("file"));
    ASSERT_NE(open, nullptr);
    for (const DMenuItem& item : open->items()) {
      if (item.label != label) continue;
      ASSERT_TRUE(item.choosable()) << label.toStdString();
      const Action run = item.onSelected;
      open->close();
      run();
      return;
    }
    ADD_FAILURE() << "no entry " << label.toStdString();
  };
  choose(QStringLiteral("Import from Zotero…"));
  ASSERT_TRUE(
      test::waitUntil([&] { return window->findChild<QWidget*>("zotero-import-dialog") != nullptr; }));
  for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
  settle();
  choose(QStringLiteral("Send to Zotero…"));
  ASSERT_TRUE(test::waitUntil([&] { return window->findChild<QWidget*>("zotero-send-dialog") != nullptr; }));
  // The hand-off inside the dialog reaches the browser through the services.
  ASSERT_TRUE(
      test::waitUntil([&] { return window->findChild<DButton*>("browser-handoff-button") != nullptr; }));
  test::click(window->findChild<DButton*>("browser-handoff-button"));
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened[0].query(), QStringLiteral("tab=connections"));
  for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
  settle();
}

TEST_F(AppChromeTest, AnotherModeClearsTheChromesOwnSearchAndAnotherFolderKeepsIt) {
  makeChrome("editor", QStringLiteral("Optics"));
  chrome->ownSearch()->setText(QStringLiteral("lasers"));
  LibraryPlace folder;
  folder.folderId = 4;
  chrome->setRoute(WorkspaceRoute::library("pa", folder), session.get());
  EXPECT_EQ(chrome->ownSearch()->text(), "lasers");
  WorkspaceRoute discover;
  discover.projectId = "pa";
  discover.mode = WorkspaceMode::discover;
  chrome->setRoute(discover, session.get());
  EXPECT_TRUE(chrome->ownSearch()->text().isEmpty());
}

TEST_F(AppChromeTest, SubmittingTheChromesOwnSearchOpensTheLibraryWithTheTrimmedText) {
  makeChrome("editor", QStringLiteral("Optics"));
  navigator.reset(WorkspaceRoute{"pa", WorkspaceMode::ask, std::nullopt, std::nullopt});
  chrome->setRoute(WorkspaceRoute{"pa", WorkspaceMode::ask, std::nullopt, std::nullopt}, session.get());
  settle();
  QLineEdit* field = chrome->searchPill()->field();
  ASSERT_EQ(field, chrome->ownSearch());
  field->setText(QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(holds<WorkspaceRoute>(navigator.current()));
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).mode, WorkspaceMode::ask)
      << "only spaces do nothing";
  field->setText(QStringLiteral("  lasers "));
  QTest::keyClick(field, Qt::Key_Return);
  const auto& route = std::get<WorkspaceRoute>(navigator.current());
  EXPECT_EQ(route.mode, WorkspaceMode::library);
  EXPECT_EQ(route.libraryPlace()->query, "lasers");
}

// The road from the chrome's own search to a passage in the reader.
TEST_F(AppChromeTest, AdvancedSearchOpensWithTheTrimmedTextAndAPassageOpensTheReader) {
  service.on("GET", api("/projects/pa/folders/tree"), test::FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/pa/search"),
             test::FixtureReply::json(200, R"({"match_total":1,"results":[{"paper_id":31,"title":"Lasers",
               "hits":[{"kind":"text","page":6,"snippet":"a laser cavity"}]}]})"));
  makeChrome("editor", QStringLiteral("Optics"));
  navigator.reset(WorkspaceRoute{"pa", WorkspaceMode::ask, std::nullopt, std::nullopt});
  chrome->setRoute(WorkspaceRoute{"pa", WorkspaceMode::ask, std::nullopt, std::nullopt}, session.get());
  settle();
  chrome->ownSearch()->setText(QStringLiteral("  laser "));
  QTest::mouseClick(chrome->modeBar()->advanced(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
  ModalRoute* route = ModalRoute::openRoutes().last();
  auto* view = route->findChild<AdvancedSearchView*>();
  ASSERT_TRUE(view);
  ASSERT_TRUE(test::waitUntil([&] { return !view->controller().rows().isEmpty(); }));
  EXPECT_EQ(service.requestsTo(api("/projects/pa/search")).at(0).paramValues("q"),
            std::vector<std::string>{"laser"});
  settle();
  QWidget* hit = view->findChild<QWidget*>("advanced-search-hit");
  ASSERT_TRUE(hit);
  QTest::mouseClick(hit, Qt::LeftButton);
  ASSERT_TRUE(holds<ReaderRoute>(navigator.current()));
  EXPECT_EQ(std::get<ReaderRoute>(navigator.current()).paperId, 31);
  EXPECT_EQ(std::get<ReaderRoute>(navigator.current()).page, 6);
  ASSERT_TRUE(test::waitUntil([] { return ModalRoute::openRoutes().isEmpty(); }));
}

TEST_F(AppChromeTest, AClaimedSearchWithoutASubmitHandlerSubmitsNothing) {
  makeChrome("editor", QStringLiteral("Optics"));
  navigator.reset(WorkspaceRoute{"pa", WorkspaceMode::ask, std::nullopt, std::nullopt});
  QLineEdit pageField;
  ChromeClaim claimed;
  claimed.search = ChromeSearch{std::nullopt, &pageField, nullptr, {}, {}};
  claim(claimed);
  settle();
  ASSERT_EQ(chrome->searchPill()->field(), &pageField);
  EXPECT_EQ(pageField.placeholderText(), defaultSearchPlaceholder(WorkspaceMode::library));
  pageField.setText(QStringLiteral("lasers"));
  QTest::keyClick(&pageField, Qt::Key_Return);
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).mode, WorkspaceMode::ask);
  locator->workspaceChrome().release(this);
  settle();
}

// A page keeps its kit search field hidden and lends the editor to the pill;
// the field's own layout must not pull the editor back to its frame's size.
TEST_F(AppChromeTest, ABorrowedKitFieldEditorFillsThePillUntilItGoesBack) {
  makeChrome("editor", QStringLiteral("Optics"));
  navigator.reset(WorkspaceRoute::library("pa"));
  QWidget holder;
  auto* field = new DSearchField(QStringLiteral("Filter this folder…"), {}, &holder);
  field->hide();
  ChromeClaim claimed;
  claimed.search = ChromeSearch{QStringLiteral("Filter this folder…"), field->lineEdit(), nullptr, {}, {}};
  claim(claimed);
  settle();
  QLineEdit* editor = field->lineEdit();
  ASSERT_EQ(chrome->searchPill()->field(), editor);
  const QRect placed = editor->geometry();
  EXPECT_GT(placed.width(), editor->fontMetrics().horizontalAdvance(editor->placeholderText()));

  // A hidden widget's resize arrives late (on a grab, say): delivered here at once.
  field->resize(120, 36);
  QResizeEvent resized(QSize(120, 36), QSize(100, 30));
  QCoreApplication::sendEvent(field, &resized);
  settle();
  EXPECT_EQ(editor->geometry(), placed) << "the hidden frame's resize leaves the borrowed editor alone";

  locator->workspaceChrome().release(this);
  settle();
  ASSERT_EQ(editor->parentWidget(), field);
  EXPECT_LE(editor->geometry().right(), field->width()) << "back home, it sits in its frame again";
}

TEST(ModeRestartRoute, ReselectingRestartsTheGraphNotesAndComparisonsOnly) {
  LibraryPlace graph;
  graph.graph = true;
  EXPECT_EQ(modeRestartRoute(WorkspaceRoute::library("p", graph), WorkspaceMode::library),
            WorkspaceRoute::library("p"));
  LibraryPlace folder;
  folder.folderId = 3;
  EXPECT_FALSE(modeRestartRoute(WorkspaceRoute::library("p", folder), WorkspaceMode::library));
  EXPECT_TRUE(modeRestartRoute(WorkspaceRoute::note("p", "n1"), WorkspaceMode::library));
  const WorkspaceRoute compare = WorkspaceRoute::compareDraft("p", {1, 2});
  ASSERT_TRUE(compare.isComparison());
  const auto restart = modeRestartRoute(compare, WorkspaceMode::ask);
  ASSERT_TRUE(restart);
  EXPECT_FALSE(restart->item);
  EXPECT_FALSE(modeRestartRoute(compare, WorkspaceMode::library)) << "another mode switches";
}

class ModeSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override { kit.SetUp(); }
  void TearDown() override { kit.TearDown(); }
  test::KitSetup kit;
};

class SearchPillTest : public ModeSwitchTest {};

// A page's field shown in the pill and holding the focus is destroyed while
// shown (its page deleted it): its focus leaving reaches the pill from the
// half-destroyed field, which the pill must not read as a line edit any more.
TEST_F(SearchPillTest, AFocusedFieldDestroyedWhileShownLeavesThePillWhole) {
  auto* pill = new SearchPill;
  test::Stage stage(pill, QSize(381, 36));
  auto* page = new QWidget(stage.window());
  auto* field = new QLineEdit(page);
  pill->setField(field, QStringLiteral("Search"), {}, {});
  QApplication::setActiveWindow(stage.window());
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(field->hasFocus());
  delete field;
  EXPECT_EQ(pill->field(), nullptr);
  EXPECT_FALSE(stage.controlImage().isNull());
  // The next field is watched as the first was.
  auto* next = new QLineEdit(page);
  pill->setField(next, QStringLiteral("Search"), {}, {});
  next->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(pill->field(), next);
}

TEST_F(ModeSwitchTest, ArrowsWrapAndOnlyTheSelectedPillIsATabStop) {
  auto* switcher = new ModeSwitch(QStringLiteral("Project mode"));
  ModeSwitch& modes = *switcher;
  QList<WorkspaceMode> changed;
  QList<WorkspaceMode> reselected;
  modes.setOnChanged([&](WorkspaceMode mode) {
    changed << mode;
    modes.setOptions(workspaceModeOptions(WorkspaceMode::settings), mode);
  });
  modes.setOnReselect([&](WorkspaceMode mode) { reselected << mode; });
  modes.setOptions(workspaceModeOptions(WorkspaceMode::settings), WorkspaceMode::settings);
  test::Stage stage(switcher);
  ASSERT_EQ(modes.pills().size(), 6);
  ASSERT_NE(modes.closeButton(), nullptr) << "the detour is closable";
  for (ModePill* pill : modes.pills())
    EXPECT_EQ(pill->focusPolicy() == Qt::StrongFocus, pill->selected()) << pill->option().label.toStdString();
  modes.pill(WorkspaceMode::settings)->setFocus();
  test::key(modes.pill(WorkspaceMode::settings), Qt::Key_Right);
  EXPECT_EQ(changed, QList<WorkspaceMode>{WorkspaceMode::library}) << "right on the last goes to the first";
  EXPECT_EQ(modes.pill(WorkspaceMode::library)->labelWeight(), 600);
  EXPECT_EQ(modes.pill(WorkspaceMode::discover)->labelWeight(), 500);
  test::key(modes.pill(WorkspaceMode::library), Qt::Key_Left);
  EXPECT_EQ(changed.last(), WorkspaceMode::settings);
  test::click(modes.pill(WorkspaceMode::settings));
  EXPECT_EQ(reselected, QList<WorkspaceMode>{WorkspaceMode::settings});
  EXPECT_EQ(changed.size(), 2) << "pressing the selected pill only reselects";
}

// People to Settings swaps one detour pill for the other in the same place:
// the one that left is out of sight at once, not drawn under the new one
// until its deletion comes round.
TEST_F(ModeSwitchTest, APillThatLeavesTheOptionsIsRemoved) {
  auto* switcher = new ModeSwitch(QStringLiteral("Project mode"));
  ModeSwitch& modes = *switcher;
  modes.setOptions(workspaceModeOptions(WorkspaceMode::people), WorkspaceMode::people);
  test::Stage stage(switcher);
  QPointer<ModePill> people = modes.pill(WorkspaceMode::people);
  ASSERT_TRUE(people);
  EXPECT_TRUE(people->isVisible());
  modes.setOptions(workspaceModeOptions(WorkspaceMode::settings), WorkspaceMode::settings);
  EXPECT_EQ(modes.pill(WorkspaceMode::people), nullptr);
  ASSERT_TRUE(people) << "deleted later";
  EXPECT_FALSE(people->isVisible());
  modes.setOptions(workspaceModeOptions(WorkspaceMode::library), WorkspaceMode::library);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(people);
  EXPECT_EQ(modes.closeButton(), nullptr);
}

class DropLayerTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    imports = locator->registerAs(std::make_shared<ImportCoordinator>(*locator));
    ASSERT_TRUE(folder.isValid());
    pdf = folder.filePath("paper.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
  }
  void TearDown() override {
    window.reset();
    kit.TearDown();
  }
  void makeLayer() {
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    layer = new ImportDropLayer(*locator, window.get());
    layer->setGeometry(0, 0, 800, 600);
    auto* page = new QWidget;
    layer->setPage(page);
    region = new QWidget(page);
    region->setGeometry(500, 100, 200, 200);
    new DropRegion(region, [this](const QStringList& paths, const QPoint&) { regionDrops << paths; });
    layer->setProject("pa", "Thesis");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void drag(QEvent::Type type, QPoint at) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pdf)});
    if (type == QEvent::DragEnter) {
      QDragEnterEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(layer, &event);
    } else if (type == QEvent::DragMove) {
      QDragMoveEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(layer, &event);
    } else {
      QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(layer, &event);
    }
  }

  test::KitSetup kit;
  QTemporaryDir folder;
  QString pdf;
  ImportCoordinator* imports = nullptr;
  std::unique_ptr<QWidget> window;
  ImportDropLayer* layer = nullptr;
  QWidget* region = nullptr;
  QList<QStringList> regionDrops;
};

TEST_F(DropLayerTest, ADropOverThePageReachesTheImportCoordinator) {
  makeLayer();
  drag(QEvent::DragEnter, {100, 100});
  EXPECT_TRUE(imports->dragging());
  drag(QEvent::DragMove, {100, 100});
  EXPECT_TRUE(layer->overlay()->isVisible()) << "dragging shows where the files land";
  EXPECT_FALSE(layer->overlay()->pending());
  drag(QEvent::Drop, {100, 100});
  // The drop is sorted off the event loop.
  ASSERT_TRUE(test::waitUntil([&] { return imports->pendingDrop().has_value(); }));
  EXPECT_EQ(imports->pendingDrop()->projectId, "pa");
  EXPECT_EQ(imports->pendingDrop()->files, QStringList{pdf});
  EXPECT_TRUE(layer->overlay()->pending());
  EXPECT_EQ(layer->overlay()->confirmLabel(), "Import 1 PDF");
  EXPECT_TRUE(layer->overlay()->text().startsWith("They land in Thesis · Inbox"));
  // Escape cancels the pending drop.
  test::key(layer->overlay(), Qt::Key_Escape);
  EXPECT_FALSE(imports->pendingDrop());
  EXPECT_FALSE(layer->overlay()->isVisible());
}

TEST_F(DropLayerTest, ADropOverAPageRegionDoesNotReachTheCoordinator) {
  makeLayer();
  drag(QEvent::DragEnter, {100, 100});
  drag(QEvent::DragMove, {600, 200});
  EXPECT_TRUE(layer->overRegion());
  EXPECT_FALSE(layer->overlay()->isVisible()) << "a region keeps the page clear";
  drag(QEvent::Drop, {600, 200});
  EXPECT_FALSE(imports->pendingDrop());
  // Back out of the region, the overlay shows again.
  drag(QEvent::DragEnter, {100, 100});
  drag(QEvent::DragMove, {100, 100});
  EXPECT_FALSE(layer->overRegion());
  EXPECT_TRUE(layer->overlay()->isVisible());
}

TEST_F(DropLayerTest, ARegionScrolledPartlyOutOfItsListCoversOnlyItsVisiblePart) {
  window = std::make_unique<QWidget>();
  window->resize(800, 600);
  layer = new ImportDropLayer(*locator, window.get());
  layer->setGeometry(0, 0, 800, 600);
  auto* page = new QWidget;
  layer->setPage(page);
  auto* scroller = new QScrollArea(page);
  scroller->setGeometry(0, 0, 800, 300);
  auto* content = new QWidget;
  content->resize(780, 1000);
  region = new QWidget(content);
  region->setGeometry(0, 200, 300, 300);  // 200..500 of a list that shows 0..300
  scroller->setWidget(content);
  new DropRegion(region, {});
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(layer->regionCovers({100, 250}));
  EXPECT_FALSE(layer->regionCovers({100, 350})) << "the hidden part of the region is the page's";
}

// The menus are set again on every rebuild of the chrome; each time the keys
// of the last set go, wholly: a shortcut left among the bar's children (freed
// or not) would be walked by the next tab order and answer a stale key.
TEST_F(AppChromeTest, MenusSetAgainLeaveOnlyTheirOwnKeysOnTheBar) {
  makeChrome("owner", QStringLiteral("Optics"));
  settle();
  ChromeMenubar* bar = chrome->menubar();
  ASSERT_NE(bar, nullptr);
  const QList<ChromeMenu> menus = bar->menus();
  ASSERT_FALSE(menus.isEmpty());
  const auto keys = [&] { return bar->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly).size(); };
  const qsizetype once = keys();
  EXPECT_EQ(once, menus.size() + 1) << "F10 and one Alt letter a menu";
  for (int round = 0; round < 3; ++round) bar->setMenus(menus);
  EXPECT_EQ(keys(), once);
  QApplication::setActiveWindow(window.get());
  test::windowKey(window.get(), Qt::Key_F10);
  settle();
  EXPECT_EQ(bar->openId(), std::optional<QString>(menus.first().id)) << "the keys of the last set answer";
}

// The menus are reached by keys as in any desktop program: F10 opens the
// first, Alt with a menu's letter opens that one, Left and Right move
// between them, Escape gives the focus back to the page.
TEST_F(AppChromeTest, TheMenusOpenByF10AndAltLetterThroughTheWindow) {
  makeChrome("owner", QStringLiteral("Optics"));
  auto* page = new QLineEdit(window.get());
  window->layout()->addWidget(page);
  settle();
  QApplication::setActiveWindow(window.get());
  page->setFocus(Qt::OtherFocusReason);
  ChromeMenubar* bar = chrome->menubar();
  ASSERT_NE(bar, nullptr);
  const auto panelHasFocus = [&](const char* id) {
    DMenu* open = bar->menu(QString::fromLatin1(id));
    return open && open->isOpen() && open->panel() && open->panel()->hasFocus();
  };
  test::windowKey(window.get(), Qt::Key_F10);
  settle();
  EXPECT_EQ(bar->openId(), std::optional<QString>(QStringLiteral("file")));
  EXPECT_TRUE(panelHasFocus("file")) << "the open menu takes the keys";
  test::windowKey(window.get(), Qt::Key_Right);
  settle();
  EXPECT_EQ(bar->openId(), std::optional<QString>(QStringLiteral("edit")));
  test::windowKey(window.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(bar->openId());
  EXPECT_TRUE(page->hasFocus()) << "Escape gives the focus back";
  for (const auto& [letter, id] :
       {std::pair{Qt::Key_F, "file"}, {Qt::Key_E, "edit"}, {Qt::Key_C, "cite"}, {Qt::Key_V, "view"}}) {
    test::windowKey(window.get(), letter, Qt::AltModifier);
    settle();
    EXPECT_EQ(bar->openId(), std::optional<QString>(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(panelHasFocus(id)) << id;
    test::windowKey(window.get(), Qt::Key_Escape);
    settle();
  }
  // Down and Enter choose a row: the File menu's first row runs by keys alone.
  test::windowKey(window.get(), Qt::Key_F, Qt::AltModifier);
  settle();
  DMenu* file = bar->menu(QStringLiteral("file"));
  ASSERT_NE(file, nullptr);
  bool ran = false;
  QList<DMenuItem> items = file->items();
  for (DMenuItem& item : items) {
    if (!item.choosable()) continue;
    item.onSelected = [&ran] { ran = true; };
    break;
  }
  file->setItems(items);
  test::windowKey(window.get(), Qt::Key_Down);
  test::windowKey(window.get(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(ran) << "Enter in the open menu runs its row";
  for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
  settle();
}

}  // namespace
}  // namespace quorvel
