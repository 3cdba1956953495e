#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_page_actions.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/plain_toolbar.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_conflict_dialog.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_layout.h"
#include "fixture_collab.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureCollab;
using test::FixtureReply;

// A thesis whose only text file is generated, so it opens read-only and
// needs no live session; and an image beside it.
Json thesis() {
  return Json::parse(R"({"id":"w1","title":"Thesis: part 1?","format":"latex","main_file_id":"f1",
    "engine":{"available":true,"label":"pdfLaTeX"},
    "files":[{"id":"d1","path":"chapters","kind":"folder"},
             {"id":"f1","path":"refs.bib","kind":"text","generated":true},
             {"id":"f2","path":"fig: one.png","kind":"binary","mime":"image/png"}]})");
}

class WritingPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis: part 1?","format":"latex"},
                                            {"id":"w2","title":"Poster","format":"typst"}])"));
    service.on("GET", api("/writings/w1"), FixtureReply::json(200, thesis().dump()));
    service.on("GET", api("/writings/w1/files/f1"),
               FixtureReply::json(
                   200, R"({"content":"Flow \\cite{a} and \\cite{a} in channels flow.","version":1})"));
    service.on("GET", api("/writings/w1/files/f2/raw"), FixtureReply::bytes(200, "not a png", "image/png"));
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, "null"));
    service.on("GET", api("/writings/w1/outline"),
               FixtureReply::json(200, R"({"sections":[],"word_count":3})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
  }
  void TearDown() override {
    // A page that goes hands its live session over to close on its own: it
    // finishes what it was doing (a reload after Keep mine, a draft being
    // written), stores and sends what is left, then goes. It must be gone
    // before the stack it writes to and sends through: a store answers a
    // write still waiting when it closes on a later turn, and the session
    // resumed there wrote again into the next test's event loop through the
    // store that went. On a loaded machine the close may take many seconds.
    QPointer<WritingCollabSession> closing = page ? page->controller()->liveSession() : nullptr;
    page.reset();
    if (session) session->dispose();
    session.reset();
    // What the close still waits for on the clock (a draft's batch window, a
    // send's retry) comes due as it would in use: the test's clock moves only
    // when told, and standing still it held the close for ever now and then.
    EXPECT_TRUE(test::waitUntil(
        [&] {
          clock.advance(std::chrono::milliseconds(100));
          return !closing;
        },
        60000))
        << "the live session outlived its page";
    EXPECT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
  void open(const std::string& role, std::optional<QString> item = QStringLiteral("w1"),
            std::optional<QString> place = std::nullopt, int width = 1440) {
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", role}}), "p1");
    session->setControllerInputs(*app, *locator);
    navigator.reset(WorkspaceRoute{"p1", WorkspaceMode::writing, item, place});
    page = std::make_unique<WritingPage>(*locator, *session);
    page->resize(width, 800);
    page->show();
  }
  // A one-file LaTeX writing, w3, open as its owner, its draft.tex co-edited
  // through a store kept alive by its routes, so that the session, which
  // outlives the page in the project session, never reaches a store that went.
  std::shared_ptr<test::FixtureCollab> openLiveDraft() {
    YjsBridge::setBundlePath(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    const auto collab = std::make_shared<test::FixtureCollab>("w3", "f5", "Hello");
    test::FixtureCollab::serve(collab, service);
    service.on("GET", api("/writings/w3"),
               FixtureReply::json(200, R"({"id":"w3","title":"Draft","format":"latex",
    "main_file_id":"f5","engine":{"available":true,"label":"pdfLaTeX"},
    "files":[{"id":"f5","path":"draft.tex","kind":"text","is_main":true}]})"));
    service.on("GET", api("/writings/w3/compiles/latest"), FixtureReply::json(200, "null"));
    service.on("GET", api("/writings/w3/outline"), FixtureReply::json(200, R"({"sections":[]})"));
    service.on("PUT", api("/writings/w3/state"), FixtureReply::json(200, "{}"));
    open("owner", QStringLiteral("w3"));
    return collab;
  }
  void openThesis(const std::string& role = "owner") {
    open(role);
    ASSERT_TRUE(test::waitUntil([&] {
      return page->controller()->detail() && page->controller()->mode() == FileMode::readOnly &&
             qobject_cast<WritingEditor*>(page->editorBody());
    }));
  }
  // What the chrome does with the field it shows: the text, then the handler.
  void typeFind(const QString& text) {
    page->findField()->setText(text);
    const ChromeClaim& claim = locator->workspaceChrome().current();
    ASSERT_TRUE(claim.search && claim.search->onChanged);
    claim.search->onChanged(text);
  }
  // The editor's view with the keyboard, in the active window.
  QWidget* focusEditor() {
    QApplication::setActiveWindow(page.get());
    QWidget* view = qobject_cast<WritingEditor*>(page->editorBody())->view();
    view->setFocus(Qt::OtherFocusReason);
    return view;
  }
  std::optional<ToastMessage> toastSaying(const QString& text) const {
    for (const ToastMessage& t : toasts.toasts())
      if (t.message == text) return t;
    return std::nullopt;
  }
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api(path))) n += request.method == method ? 1 : 0;
    return n;
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<WritingPage> page;
};

TEST_F(WritingPageTest, WithoutWritingsOffersANewOneOnlyWhileOnline) {
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(200, "[]"));
  open("owner", std::nullopt);
  const auto emptyState = [&]() -> EmptyState* { return page->noWritingView()->findChild<EmptyState*>(); };
  ASSERT_TRUE(test::waitUntil([&] {
    return emptyState() && emptyState()->titleLabel()->text() == u"Write your paper next to your library";
  }));
  auto* create = emptyState()->findChild<DButton*>();
  ASSERT_TRUE(create);
  EXPECT_TRUE(create->isEnabled());
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_TRUE(test::waitUntil([&] {
    auto* button = emptyState() ? emptyState()->findChild<DButton*>() : nullptr;
    return button && !button->isEnabled() && button->toolTip() == u"Creating a writing needs a connection";
  }));
}

// The service takes the connection and never answers the list: the page
// stops waiting within seconds, says so with a way to try again, and the
// device counts as offline so the header stops saying it is synced.
TEST_F(WritingPageTest, AListTheServiceNeverAnswersEndsInItsErrorStateAndTheDeviceGoesOffline) {
  FixtureReply silent = FixtureReply::json(200, "[]");
  silent.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/writings"), silent);
  open("owner", std::nullopt);
  const auto emptyState = [&]() -> EmptyState* { return page->noWritingView()->findChild<EmptyState*>(); };
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/projects/p1/writings") == 1; }));
  ASSERT_TRUE(app->online());
  ASSERT_TRUE(test::waitUntil([&] {
    clock.advance(std::chrono::seconds(5));
    return emptyState() && emptyState()->titleLabel()->text() == u"Writing could not load";
  }));
  EXPECT_EQ(emptyState()->messageLabel()->text(),
            QStringLiteral("Could not reach Quorvel. Check your connection and try again."));
  EXPECT_FALSE(app->online()) << "a request without an answer makes the device offline";

  service.release();
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(200, "[]"));
  auto* retry = emptyState()->findChild<DButton*>();
  ASSERT_TRUE(retry);
  QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {},
                    retry->mapTo(page.get(), retry->rect().center()));
  ASSERT_TRUE(test::waitUntil([&] {
    return emptyState() && emptyState()->titleLabel()->text() == u"Write your paper next to your library";
  }));
}

TEST_F(WritingPageTest, ReadOnlyFileShowsItsTextCountsAndViewOnlyStatus) {
  openThesis("viewer");
  EXPECT_EQ(qobject_cast<WritingEditor*>(page->editorBody())->mirror(),
            QStringLiteral("Flow \\cite{a} and \\cite{a} in channels flow."));
  EXPECT_EQ(page->counts().citations, 1);  // one key cited twice
  const ChromeClaim& claim = locator->workspaceChrome().current();
  ASSERT_TRUE(claim.status);
  EXPECT_EQ(claim.status->label, QStringLiteral("VIEW ONLY"));
  ASSERT_TRUE(claim.search);
  EXPECT_EQ(claim.search->field.data(), page->findField());
  EXPECT_EQ(claim.search->placeholder, WritingPage::kFindPlaceholder);
  // The controller's later changes leave the same status: no new claim.
  const int claims = page->chromeClaims();
  const int runs = page->countRuns();
  test::await(page->controller()->refreshOutline());
  QCoreApplication::processEvents();
  EXPECT_EQ(page->chromeClaims(), claims);
  EXPECT_EQ(page->countRuns(), runs);
}

TEST_F(WritingPageTest, ShortcutsFindAndStopFinding) {
  openThesis();
  QWidget* editor = focusEditor();
  typeFind(QStringLiteral("flow"));
  ASSERT_TRUE(
      test::waitUntil([&] { return page->handle().findState() && page->handle().findState()->count == 2; }));
  EXPECT_TRUE(page->findStrip()->isVisible());
  page->findField()->deselect();
  // Ctrl+F takes the find field with its whole text selected.
  QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(page->findField()->selectedText(), QStringLiteral("flow"));
  // Ctrl+H in a read-only file focuses the find field without the replace row.
  page->findField()->deselect();
  QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
  EXPECT_FALSE(page->replaceOpen());
  EXPECT_EQ(page->findField()->selectedText(), QStringLiteral("flow"));
  // Escape with text clears the find and closes the strip.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(page->findField(), &escape);
  EXPECT_TRUE(page->findField()->text().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !page->handle().findState(); }));
}

// The source editor keeps Tab as text; Ctrl+Tab leaves it forwards and
// Ctrl+Shift+Tab backwards, keys typed at the window.
TEST_F(WritingPageTest, TheSourceEditorKeepsTabAndCtrlTabLeavesIt) {
  const std::shared_ptr<test::FixtureCollab> collab = openLiveDraft();
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->controller()->liveSession() && page->controller()->liveSession()->editable(); },
      10000));
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<WritingEditor*>(page->editorBody()) != nullptr; }));
  auto* view = qobject_cast<WritingEditor*>(page->editorBody())->view();
  focusEditor();
  test::windowKey(page.get(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view) << "Tab is text here";
  EXPECT_TRUE(view->toPlainText().contains(QLatin1Char('\t')));
  test::windowKey(page.get(), Qt::Key_Tab, Qt::ControlModifier);
  QWidget* after = QApplication::focusWidget();
  ASSERT_NE(after, nullptr) << "the focus went to nothing";
  EXPECT_NE(after, view) << "Ctrl+Tab leaves the editor";
  EXPECT_FALSE(view->isAncestorOf(after));
  focusEditor();
  test::windowKey(page.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), view) << "Ctrl+Shift+Tab leaves it backwards";
  EXPECT_NE(QApplication::focusWidget(), after);
}

TEST_F(WritingPageTest, CtrlEnterCompilesAndShowsThePreview) {
  service.on(
      "POST", api("/writings/w1/compile"),
      FixtureReply::json(200, R"({"id":"c1","status":"succeeded","created_at":"2026-02-06T09:00:00Z"})"));
  openThesis();
  QTest::keyClick(focusEditor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(test::waitUntil([&] { return count("POST", "/writings/w1/compile") == 1; }));
  EXPECT_TRUE(page->paneLayoutShown()->previewShown);
}

TEST_F(WritingPageTest, CiteRequestedBeforeCitingIsPossibleLeavesTheHistory) {
  open("owner", QStringLiteral("w1"), QStringLiteral("cite"));
  ASSERT_TRUE(test::waitUntil([&] {
    const auto route = navigator.workspace();
    return route && !route->place && page->citeRequested();
  }));
  EXPECT_EQ(navigator.history().size(), 1);
  EXPECT_EQ(navigator.workspace()->item, QStringLiteral("w1"));
  // A read-only file never allows citing: the picker stays shut.
  ASSERT_TRUE(test::waitUntil([&] { return page->controller()->mode() == FileMode::readOnly; }));
  EXPECT_FALSE(page->citeOpen());
}

TEST_F(WritingPageTest, PanesFollowTheWidth) {
  // At 1200 the assistant takes the room the preview would need.
  struct Case {
    int width;
    bool previewShown;
  };
  for (const Case c : {Case{1200, false}, Case{1440, true}, Case{1920, true}}) {
    openThesis();
    page->resize(c.width, 800);
    ASSERT_TRUE(test::waitUntil([&] {
      return page->paneLayoutShown() && page->width() == c.width &&
             page->paneLayoutShown()->editorW ==
                 c.width - 13 - page->paneStateShown().sideW - page->paneLayoutShown()->assistW -
                     (page->paneLayoutShown()->previewShown ? page->paneLayoutShown()->previewW : 0);
    })) << c.width;
    EXPECT_EQ(page->paneLayoutShown()->previewShown, c.previewShown) << c.width;
    EXPECT_EQ(page->previewPane()->isVisible(), c.previewShown);
    EXPECT_TRUE(page->sidebar()->isVisible());
    page.reset();
    session->dispose();
    session.reset();
  }
}

TEST_F(WritingPageTest, ClosingTheSidebarLeavesTheFoldedStripThatOpensTheOutline) {
  openThesis();
  page->setPanes({.sideOpen = false});
  ASSERT_TRUE(
      test::waitUntil([&] { return page->foldedRail()->isVisible() && !page->sidebar()->isVisible(); }));
  EXPECT_FALSE(preferences->sidePanelOpen);
  QTest::mouseClick(page->foldedRail()->buttons().last(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return page->sidebar()->isVisible(); }));
  EXPECT_EQ(page->view()->tab(), WritingSideTab::outline);
}

TEST_F(WritingPageTest, DeletingOffersUndoForTenSecondsAndUndoOpensItAgain) {
  service.on("DELETE", api("/writings/w1"), FixtureReply::json(204, ""));
  service.on("POST", api("/writings/w1/restore"), FixtureReply::json(200, thesis().dump()));
  openThesis();
  QStringList asked;
  page->confirm = [&asked](QString title, QString body) -> QCoro::Task<bool> {
    asked << title << body;
    co_return true;
  };
  test::await(page->actions().deleteWriting());
  EXPECT_EQ(asked,
            (QStringList{QStringLiteral("Delete \u201cThesis: part 1?\u201d?"),
                         QStringLiteral("This removes the writing and its 2 files for every member of the "
                                        "project.")}));
  const auto toast = toastSaying(QStringLiteral("Deleted \u201cThesis: part 1?\u201d"));
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->actionLabel, QStringLiteral("Undo"));
  EXPECT_EQ(toast->duration, std::chrono::seconds(10));
  EXPECT_EQ(navigator.workspace()->item, std::nullopt);
  EXPECT_EQ(count("DELETE", "/writings/w1"), 1u);
  toast->action();
  ASSERT_TRUE(test::waitUntil([&] { return count("POST", "/writings/w1/restore") == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return navigator.workspace()->item == QStringLiteral("w1"); }));
}

// A live file changed outside the shared editor while this computer held
// edits: the page offers the conflict dialog once per conflict, Decide later
// leaves it to the banner's button, and Keep mine stores the draft.
TEST_F(WritingPageTest, AConflictOffersTheConflictDialogOnceAndTheBannerReopensIt) {
  const std::shared_ptr<test::FixtureCollab> collab = openLiveDraft();
  const auto live = [&]() -> WritingCollabSession* { return page->controller()->liveSession(); };
  ASSERT_TRUE(test::waitUntil([&] { return live() && live()->editable(); }, 10000));
  const auto dialog = []() -> ConflictDialog* {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last()->findChild<ConflictDialog*>();
  };

  live()->localEdit(5, 0, QStringLiteral(" mine"));
  collab->replaceFile("Replaced");
  test::await(live()->sync());
  ASSERT_EQ(live()->state(), CollabState::conflict);
  ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return dialog()->serverText() == u"Replaced"; }));
  EXPECT_TRUE(dialog()->explanation().contains(QStringLiteral("draft.tex")));
  EXPECT_EQ(dialog()->mineText(), QStringLiteral("Hello mine"));
  test::click(dialog()->laterButton());
  ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }));

  // Later changes of the same conflict offer nothing more.
  page->view()->setSuggestionsOn(!page->view()->suggestionsOn());
  QTest::qWait(200);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(live()->state(), CollabState::conflict);
  DButton* recover = nullptr;
  for (DButton* button : page->findChildren<DButton*>())
    if (button->label() == u"Compare and recover" && button->isVisible()) recover = button;
  ASSERT_NE(recover, nullptr);
  test::click(recover);
  ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
  test::clickInWindow(dialog()->keepMineButton());
  ASSERT_TRUE(test::waitUntil([&] { return live()->state() != CollabState::conflict; }, 10000));
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return collab->content() == "Hello mine"; }, 10000))
      << "the draft replaced the server copy: " << collab->content();
  // The file reopened on the user's own draft: nothing changed elsewhere.
  // The reopening reads the file again on the test's clock, which moves only when told.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        clock.advance(std::chrono::milliseconds(100));
        return live() && live()->state() == CollabState::saved;
      },
      10000))
      << collabStateName(live() ? live()->state() : CollabState::closed).toStdString();
  EXPECT_FALSE(test::waitUntil(
      [&] {
        return toastSaying(QStringLiteral("This file changed outside the shared editor and was reloaded."))
            .has_value();
      },
      1000))
      << "Keep mine was announced as somebody else's change";
}

TEST_F(WritingPageTest, ABrokenEditOfAnotherMemberIsReportedAndTheFileStaysEditable) {
  const std::shared_ptr<test::FixtureCollab> collab = openLiveDraft();
  const auto live = [&]() -> WritingCollabSession* { return page->controller()->liveSession(); };
  ASSERT_TRUE(test::waitUntil([&] { return live() && live()->editable(); }, 10000));

  collab->addUpdate("this is not base64!", "u7", "2026-12-01T10:00:00Z");
  EXPECT_TRUE(test::await(live()->sync()));
  const auto banner = [&]() -> DBanner* {
    for (DBanner* shown : page->findChildren<DBanner*>(QStringLiteral("writing-banner"))) {
      for (TextLabel* label : shown->findChildren<TextLabel*>())
        if (label->text().contains(u"could not be applied")) return shown;
    }
    return nullptr;
  };
  // The page builds the banner on a later turn than the report, and a widget
  // added to a shown layout is shown, and laid out, on the turn after that.
  ASSERT_TRUE(test::waitUntil([&] { return banner() != nullptr && banner()->isVisible(); }))
      << "the skipped edit was not reported in a shown banner";
  EXPECT_FALSE(banner()->isDanger()) << "nothing of this computer's was lost";
  EXPECT_EQ(live()->state(), CollabState::saved);
  // The banner sits above the editor, which still takes typing. The column
  // settles over the turns after the banner is shown.
  ASSERT_NE(page->editorBody(), nullptr);
  const auto bottomAndTop = [&]() -> std::optional<std::pair<int, int>> {
    DBanner* shown = banner();
    QWidget* editor = page->editorBody();
    if (!shown || !editor) return std::nullopt;
    return std::pair(shown->mapTo(page.get(), QPoint(0, shown->height())).y(),
                     editor->mapTo(page.get(), QPoint(0, 0)).y());
  };
  EXPECT_TRUE(test::waitUntil(
      [&] {
        const auto at = bottomAndTop();
        return at && at->first <= at->second;
      },
      5000))
      << "the banner ends at " << bottomAndTop().value_or(std::pair(-1, -1)).first
      << ", below the editor's top at " << bottomAndTop().value_or(std::pair(-1, -1)).second;
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("writing_page_skipped_edit"));
  live()->localEdit(5, 0, QStringLiteral(" again"));
  ASSERT_TRUE(test::waitUntil([&] { return collab->headSeq() == 2; }, 10000));
}

// A key that moves only the live text brings what follows the text up to
// date on its own turn: a suggestion on line 3 of a one-line file sits on
// the file's last line, and on line 3 once two line breaks are typed, the
// second of them a key into a file already dirty.
// The live editor shows while the file is still opening, and a user may type
// into it then: the opening's end leaves that editor, its caret and its text.
TEST_F(WritingPageTest, TheLiveEditorShownWhileTheFileOpensIsKeptWhenTheOpeningEnds) {
  openLiveDraft();
  QPointer<WritingEditor> first;
  bool seen = false;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        if (!seen && page->controller()->fileLoading()) {
          first = qobject_cast<WritingEditor*>(page->editorBody());
          seen = first;
        }
        return seen && !page->controller()->fileLoading();
      },
      10000))
      << "no live editor was shown while the file opened";
  WritingCollabSession* live = page->controller()->liveSession();
  ASSERT_TRUE(test::waitUntil([&] { return live->editable(); }));
  ASSERT_TRUE(first) << "the opening's end made a new editor";
  EXPECT_EQ(page->editorBody(), first.data());
  QWidget* view = first->view();
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClick(view, Qt::Key_Exclam);
  EXPECT_EQ(live->text(), QStringLiteral("Hello!"));
}

TEST_F(WritingPageTest, TheMarginFollowsTheLinesTypedInTheLiveFile) {
  service.on("GET", api("/writings/w3/suggestions"), FixtureReply::json(200, R"([{"id":"s1","file_id":"f5",
    "status":"open","kind":"clarity","line_start":3,"message":"Say what is measured."}])"));
  openLiveDraft();
  const auto editor = [&] { return qobject_cast<WritingEditor*>(page->editorBody()); };
  WritingCollabSession* live = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        live = page->controller()->liveSession();
        return live && live->editable() && editor() && page->margin()->pins().size() == 1 &&
               page->margin()->pins().first()->isVisible();
      },
      10000));
  const auto pinTop = [&] { return page->margin()->pins().first()->y(); };
  const auto lineTop = [&](int line) { return page->handle().lineAnchor(line).value_or(LineAnchor{}).top; };
  const int onFirst = pinTop();
  QWidget* view = editor()->view();
  QApplication::setActiveWindow(page.get());
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(
      test::waitUntil([&] { return live->state() == CollabState::dirty && lineTop(2) > lineTop(1); }));
  const int updates = page->updates();
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_EQ(live->text(), QStringLiteral("Hello\n\n"));
  ASSERT_TRUE(test::waitUntil([&] { return page->updates() > updates && pinTop() > onFirst; }));
  EXPECT_NEAR(pinTop() - onFirst, lineTop(3) - lineTop(1), 1.0);
}

// Counting the live file while it is typed in: the count waits for the
// typing to pause and runs on a worker that the tests hold back with a gate.
class WritingPageCountsTest : public WritingPageTest {
 protected:
  void SetUp() override {
    WritingPageTest::SetUp();
    pool.setMaxThreadCount(1);
  }
  void TearDown() override {
    openGate();
    pool.waitForDone();
    QCoreApplication::processEvents();
    WritingPageTest::TearDown();
  }
  WritingCollabSession* live() const { return page ? page->controller()->liveSession() : nullptr; }
  // The live draft open, counted once, its later counts run on `pool`.
  void openCounted() {
    openLiveDraft();
    ASSERT_TRUE(
        test::waitUntil([&] { return live() && live()->editable() && page->counts().words == 1; }, 10000));
    page->countOn(pool);
  }
  // Holds every later count on the worker until openGate.
  void closeGate() {
    pool.start([this] { gate.acquire(); });
    gateClosed = true;
  }
  void openGate() {
    if (gateClosed) gate.release();
    gateClosed = false;
  }
  // A key typed at the end of the text, and the page's update after it. The
  // update comes a few event-loop turns after the key, more of them on a
  // loaded machine, so a fixed number of turns would sometimes let the clock
  // move on before the page saw the key.
  void typeAtEnd(const QString& text) {
    const int before = page->updates();
    live()->localEdit(int(live()->text().size()), 0, text);
    ASSERT_TRUE(test::waitUntil([&] { return page->updates() > before; }, 10000));
  }
  void wait(std::chrono::milliseconds span) {
    clock.advance(span);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  QThreadPool pool;
  QSemaphore gate;
  bool gateClosed = false;
};

// Typing keeps pushing the count back, however long it goes on; once it
// pauses the counts are those of the last text typed.
TEST_F(WritingPageCountsTest, CountsWaitForTypingToPauseAndShowTheLastText) {
  openCounted();
  const int runs = page->countRuns();
  const QStringList keys{QStringLiteral(" \\cite{a}"), QStringLiteral(" two"), QStringLiteral(" \\cite{b}"),
                         QStringLiteral(" three"), QStringLiteral(" \\cite{a}")};
  for (const QString& key : keys) {
    typeAtEnd(key);
    wait(WritingPage::kCountPause / 2);
  }
  // Two and a half pauses of typing, and nothing counted yet.
  EXPECT_EQ(page->countRuns(), runs);
  EXPECT_FALSE(page->counting());
  EXPECT_EQ(page->counts(), (FileCounts{0, 1}));

  wait(WritingPage::kCountPause);
  ASSERT_TRUE(test::waitUntil([&] { return page->countRuns() == runs + 1; }));
  EXPECT_EQ(page->counts(), countSource(WritingFormat::latex, live()->text()));
  EXPECT_EQ(page->counts().citations, 2);  // a and b, a cited twice
  // The page shows what was counted.
  ASSERT_TRUE(test::waitUntil([&] { return page->statusBar()->citedText() == u"CITED 2"; }))
      << page->statusBar()->citedText().toStdString();
  // Counted, a pause without keys counts nothing more.
  wait(WritingPage::kCountPause * 2);
  EXPECT_EQ(page->countRuns(), runs + 1);
}

// A count asked for before a newer key answers after it: its answer is
// dropped, and only the count of the newer text is taken.
TEST_F(WritingPageCountsTest, AStaleCountNeverOverwritesANewerOne) {
  openCounted();
  const int runs = page->countRuns();
  closeGate();
  typeAtEnd(QStringLiteral(" \\cite{old}"));
  wait(WritingPage::kCountPause + std::chrono::milliseconds(1));
  ASSERT_TRUE(page->counting());
  typeAtEnd(QStringLiteral(" \\cite{new} \\cite{newer}"));
  wait(WritingPage::kCountPause + std::chrono::milliseconds(1));
  openGate();
  ASSERT_TRUE(test::waitUntil([&] { return !page->counting(); }));
  EXPECT_EQ(page->countRuns(), runs + 1) << "the stale count was taken";
  EXPECT_EQ(page->counts().citations, 3);
  EXPECT_EQ(page->counts(), countSource(WritingFormat::latex, live()->text()));
}

// The page goes while its worker counts: the answer finds no page, and
// nothing of the page is touched.
TEST_F(WritingPageCountsTest, ThePageClosedWhileACountRunsDoesNotCrash) {
  openCounted();
  closeGate();
  typeAtEnd(QStringLiteral(" \\cite{late}"));
  wait(WritingPage::kCountPause + std::chrono::milliseconds(1));
  ASSERT_TRUE(page->counting());
  QPointer<WritingCollabSession> closing = live();
  page.reset();
  openGate();
  pool.waitForDone();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  wait(WritingPage::kCountPause * 2);
  // The session the page handed over closes before the stack it writes to.
  session->dispose();
  session.reset();
  EXPECT_TRUE(test::waitUntil([&] { return !closing; }, 10000));
}

TEST_F(WritingPageTest, DownloadsOfferASafeNameAndRefuseEmptyBytes) {
  service.on("GET", api("/writings/w1/files/f2/raw"), FixtureReply::bytes(200, "PNG", "image/png"));
  openThesis();
  QStringList offered;
  page->saveFile = [&offered](QString name, QByteArray,
                              QStringList extensions) -> QCoro::Task<std::optional<QString>> {
    offered << name << extensions;
    co_return QStringLiteral("/home/ada/fig one.png");
  };
  test::await(page->actions().downloadFile(page->controller()->detail()->files().at(2)));
  EXPECT_EQ(offered, (QStringList{QStringLiteral("fig  one.png"), QStringLiteral("png")}));
  EXPECT_TRUE(toastSaying(QStringLiteral("Saved fig one.png")));
  service.on("GET", api("/writings/w1/export"), FixtureReply::bytes(200, "", "application/pdf"));
  test::await(page->actions().exportWriting(QStringLiteral("pdf")));
  EXPECT_TRUE(toastSaying(QStringLiteral("The export came back empty. Compile the writing and try again.")));
  EXPECT_EQ(offered.size(), 2);
}

TEST_F(WritingPageTest, UploadsNeedTheRightAndAConnection) {
  openThesis("viewer");
  test::await(page->actions().uploadPaths({QStringLiteral("/tmp/a.tex")}, QString()));
  EXPECT_TRUE(toastSaying(QStringLiteral("You can read this writing but not add files to it.")));
  EXPECT_EQ(count("POST", "/writings/w1/files/upload"), 0u);
}

TEST_F(WritingPageTest, AnImageThatCannotBeDecodedSaysSo) {
  openThesis();
  startDetached(page->actions().openFile(page->controller()->detail()->files().at(2)));
  ASSERT_TRUE(test::waitUntil([&] {
    const auto labels =
        page->editorBody() ? page->editorBody()->findChildren<TextLabel*>() : QList<TextLabel*>();
    return !labels.isEmpty() && labels.first()->text() == u"fig: one.png could not be shown.";
  }));
}

TEST_F(WritingPageTest, LeavingThePageReleasesTheChrome) {
  openThesis();
  EXPECT_TRUE(locator->workspaceChrome().holds(page.get()));
  const void* owner = page.get();
  page.reset();
  EXPECT_FALSE(locator->workspaceChrome().holds(owner));
}

// The Plain writing's document: a heading and a paragraph.
const char* const kReadingNotes =
    R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Reading notes"}]},)"
    R"({"type":"paragraph","content":[{"type":"text","text":"The algorithms bundle defines the float."}]}]})";

// A Plain writing whose one file is co-edited live.
class WritingPagePlainBase : public WritingPageTest {
 protected:
  explicit WritingPagePlainBase(std::string document = kReadingNotes)
      : notes{"w3", "f9", std::move(document)} {}
  void SetUp() override {
    WritingPageTest::SetUp();
    YjsBridge::setBundlePath(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w3","title":"Reading notes","format":"plain"}])"));
    service.on(
        "GET", api("/writings/w3"),
        FixtureReply::json(200, R"({"id":"w3","title":"Reading notes","format":"plain","main_file_id":"f9",
                 "files":[{"id":"f9","path":"notes","kind":"text","is_main":true},
                          {"id":"d2","path":"figures","kind":"folder"},
                          {"id":"f10","path":"figures/flow.png","kind":"binary","mime":"image/png"},
                          {"id":"f11","path":"data.csv","kind":"binary","mime":"text/csv"}]})"));
    service.on("GET", api("/writings/w3/outline"),
               FixtureReply::json(200, R"({"sections":[],"word_count":2})"));
    service.on("PUT", api("/writings/w3/state"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    notes.install(service);
  }
  void TearDown() override {
    WritingPageTest::TearDown();
    notes.settle();
  }
  FixtureCollab notes;
};

class WritingPagePlainTest : public WritingPagePlainBase, public ::testing::WithParamInterface<bool> {};
using WritingPagePlainReaderTest = WritingPagePlainBase;

TEST_P(WritingPagePlainTest, APlainFileOpensEditableUnderItsToolbar) {
  const bool dark = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  open("owner", QStringLiteral("w3"), std::nullopt, 1280);
  PlainEditor* editor = nullptr;
  PlainToolbar* toolbar = page->plainToolbar();
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::live && editor && editor->editable() &&
               toolbar->isVisible();
      },
      10000));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(toolbar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Formatting"));
  EXPECT_EQ(bar->role(), QAccessible::ToolBar);
  // The bar runs across the editor column right under the top bar, the
  // document below it; the editor area starts under the bar, so overlays
  // placed from the editor's coordinates land where the editor draws.
  QWidget* column = page->editorColumn();
  EXPECT_EQ(toolbar->parentWidget(), column);
  EXPECT_EQ(toolbar->geometry().top(), page->topBar()->geometry().bottom() + 1);
  EXPECT_EQ(toolbar->width(), column->width());
  EXPECT_EQ(toolbar->height(), PlainToolbar::barHeight);
  EXPECT_GT(editor->mapTo(column, QPoint(0, 0)).y(), toolbar->geometry().bottom());
  EXPECT_EQ(editor->mapTo(page->editorBody(), QPoint(0, 0)).y(), 0);
  EXPECT_EQ(editor->layout().blocks().size(), 2);
  // Only the uploaded images are offered for insertion, by path.
  const QList<DMenuItem> images = toolbar->imageItems();
  ASSERT_EQ(images.size(), 1);
  EXPECT_EQ(images[0].label, QStringLiteral("figures/flow.png"));
  EXPECT_EQ(toolbar->citeButton()->toolTip(),
            QStringLiteral("Insert citation (") + shortcutLabel(QStringLiteral("C"), true) + u')');
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("writing_page_plain_%1").arg(dark ? "dark" : "light"));

  // Bold from the toolbar reaches the shared document and goes out once the
  // session's send pause has passed.
  editor->setSelection(PlainSelection::text(16, 19));
  toolbar->boldButton()->press();
  ASSERT_TRUE(test::waitUntil([&] { return toolbar->boldButton()->isActive(); }));
  WritingCollabSession* live = page->controller()->liveSession();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->state(), CollabState::dirty);
  ASSERT_TRUE(test::waitUntil(
      [&] {
        clock.advance(std::chrono::milliseconds(50));
        return notes.headSeq() == 1;
      },
      10000));
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

TEST_F(WritingPagePlainReaderTest, SeesTheDocumentWithoutTheToolbar) {
  open("viewer", QStringLiteral("w3"), std::nullopt, 1280);
  PlainEditor* editor = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::plain && editor;
      },
      10000));
  EXPECT_FALSE(editor->editable());
  EXPECT_EQ(editor->layout().blocks().size(), 2);
  EXPECT_FALSE(page->plainToolbar()->isVisible());
  // Nothing is left above the document where the bar would be.
  EXPECT_EQ(page->editorBody()->mapTo(page->editorColumn(), QPoint(0, 0)).y(),
            page->topBar()->geometry().bottom() + 1);
}

// The Plain editor is a text to assistive technology, with the document's
// text and the caret; Tab reaches it, Tab inside it is the document's and
// Ctrl+Tab leaves it.
TEST_F(WritingPagePlainReaderTest, ThePlainEditorIsAnAccessibleTextTabReachesAndCtrlTabLeaves) {
  open("owner", QStringLiteral("w3"), std::nullopt, 1280);
  PlainEditor* editor = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::live && editor && editor->editable();
      },
      10000));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(editor);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role(), QAccessible::EditableText);
  QAccessibleTextInterface* text = node->textInterface();
  ASSERT_TRUE(text) << "no text interface";
  EXPECT_EQ(text->text(0, text->characterCount()),
            QStringLiteral("Reading notes\nThe algorithms bundle defines the float."));
  QApplication::setActiveWindow(page.get());
  ASSERT_TRUE(test::tabUntil(page.get(), [&](QWidget* w) { return w == editor; })) << "Tab skips the editor";
  ASSERT_EQ(editor->layout().textblocks().size(), 2u);
  const qint64 paragraph = editor->layout().textblocks()[1]->start();
  editor->setSelection(PlainSelection::text(paragraph + 4, paragraph + 4));
  QCoreApplication::processEvents();
  EXPECT_EQ(text->cursorPosition(), 18) << "after \"Reading notes\n\" and \"The \"";
  test::windowKey(page.get(), Qt::Key_Tab, Qt::ControlModifier);
  QWidget* after = QApplication::focusWidget();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, editor) << "Ctrl+Tab leaves the editor";
}

// The assistant's header is made anew when its conversation changes (a
// quote that arrives, a question asked): the keyboard stays on the button it
// was on, so a Tab or Ctrl+Tab pressed meanwhile still has a place to go on
// from.
TEST_F(WritingPagePlainReaderTest, TheAssistantsHeaderKeepsTheFocusWhenItIsMadeAnew) {
  open("owner", QStringLiteral("w3"), std::nullopt, 1280);
  auto* dock = page->findChild<WritingDock*>(QStringLiteral("writing-assistant"));
  ASSERT_NE(dock, nullptr);
  const auto collapse = [&]() -> DIconButton* {
    for (auto* button : dock->findChildren<DIconButton*>())
      if (button->accessibleFallbackName() == QStringLiteral("Collapse assistant")) return button;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        PlainEditor* editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::live && editor && editor->editable() && collapse() &&
               collapse()->isVisible();
      },
      10000));
  QApplication::setActiveWindow(page.get());
  // Where the keyboard left it (Tab through the live editor would type).
  test::keyboardFocus(collapse());
  ASSERT_EQ(QApplication::focusWidget(), collapse());
  const QPointer<DIconButton> before = collapse();
  // The draft options opened elsewhere (the composer's own button) bring the
  // whole pane up to date, its header with it.
  dock->toggleOptions();
  EXPECT_TRUE(before.isNull()) << "the header was made anew";
  ASSERT_NE(QApplication::focusWidget(), nullptr) << "the focus went to nothing";
  EXPECT_EQ(QApplication::focusWidget(), collapse());
  test::windowKey(page.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), nullptr) << "the keys go on from there";
}

// A reader of a Plain writing sees its figures: the read-only editor loads
// an image node's bytes through the page as the live editor does.
class WritingPagePlainFigureTest : public WritingPagePlainBase {
 protected:
  WritingPagePlainFigureTest()
      : WritingPagePlainBase(
            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Flow"}]},)"
            R"({"type":"writingImage","attrs":{"fileId":"f10","alt":"Flow chart"}}]})") {}
};

TEST_F(WritingPagePlainFigureTest, AReaderSeesTheDocumentsImages) {
  QImage figure(24, 16, QImage::Format_RGB32);
  figure.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  figure.save(&buffer, "PNG");
  service.on("GET", api("/writings/w3/files/f10/raw"),
             FixtureReply::bytes(200, png.toStdString(), "image/png"));
  open("viewer", QStringLiteral("w3"), std::nullopt, 1280);
  PlainEditor* editor = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::plain && editor;
      },
      10000));
  EXPECT_FALSE(editor->editable());
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/writings/w3/files/f10/raw") == 1; }, 10000))
      << "the read-only editor never asked for the figure";
  EXPECT_EQ(editor->imageLoadCount(), 1);
  EXPECT_TRUE(test::waitUntil(
      [&] { return test::containsColour(editor->viewport()->grab().toImage(), QColor(Qt::red), 12); }, 10000))
      << "the figure is not drawn";
}

// The outline's word count is the service's, of the file as last stored:
// typing moves it by the words the file gained, and the outline made after
// the save takes over from there.
TEST_F(WritingPagePlainReaderTest, WordsFollowTypingInTheLiveFile) {
  open("owner", QStringLiteral("w3"), std::nullopt, 1280);
  PlainEditor* editor = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* body = page->editorBody();
        editor = body ? body->findChild<PlainEditor*>() : nullptr;
        return page->controller()->mode() == FileMode::live && editor && editor->editable() &&
               page->statusBar()->wordsText() == u"WORDS 2";
      },
      10000));
  QApplication::setActiveWindow(page.get());
  editor->setFocus();
  // After "The algorithms bundle defines the float."
  editor->setSelection(PlainSelection::text(40, 40));
  const auto typeThenShow = [&](const QString& keys, const QString& words) {
    QTest::keyClicks(editor, keys);
    return test::waitUntil(
        [&] {
          clock.advance(std::chrono::milliseconds(50));
          return page->statusBar()->wordsText() == words;
        },
        10000);
  };
  EXPECT_TRUE(typeThenShow(QStringLiteral(" more words here"), QStringLiteral("WORDS 5")))
      << page->statusBar()->wordsText().toStdString();

  // Saved, the service counts the stored file in the next outline.
  service.on("GET", api("/writings/w3/outline"),
             FixtureReply::json(200, R"({"sections":[],"word_count":11})"));
  EXPECT_TRUE(test::waitUntil(
      [&] {
        clock.advance(std::chrono::milliseconds(100));
        return count("GET", "/writings/w3/outline") >= 2 && page->statusBar()->wordsText() == u"WORDS 11";
      },
      10000))
      << page->statusBar()->wordsText().toStdString();
  EXPECT_TRUE(typeThenShow(QStringLiteral(" again"), QStringLiteral("WORDS 12")))
      << page->statusBar()->wordsText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, WritingPagePlainTest, ::testing::Values(false, true));

// A paragraph that opens with a citation chip of papers 7 and 8.
class WritingPagePlainWiringTest : public WritingPagePlainBase, public ::testing::WithParamInterface<bool> {
 protected:
  WritingPagePlainWiringTest()
      : WritingPagePlainBase(
            R"({"type":"doc","content":[{"type":"paragraph","content":[)"
            R"({"type":"citation","attrs":{"paperIds":"7,8","keys":"knuth84","label":"[1]"}},)"
            R"({"type":"text","text":" Typesetting rules the float."}]}]})") {}
  void SetUp() override {
    WritingPagePlainBase::SetUp();
    service.on("GET", api("/writings/w3/suggestions"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/writings/w3/cite-search"),
               FixtureReply::json(200, R"([{"paper_id": 7, "key": "knuth84", "title": "The TeXbook"}])"));
    service.on("POST", api("/writings/w3/suggest"),
               FixtureReply::json(
                   200, R"({"ghost": " and the rest follows.", "grounded_count": 2, "suggestions": []})"));
  }
  PlainEditor* openEditable() {
    open("owner", QStringLiteral("w3"), std::nullopt, 1280);
    PlainEditor* editor = nullptr;
    EXPECT_TRUE(test::waitUntil(
        [&] {
          QWidget* body = page->editorBody();
          editor = body ? body->findChild<PlainEditor*>() : nullptr;
          return page->controller()->mode() == FileMode::live && editor && editor->editable();
        },
        10000));
    return editor;
  }
};

// Typing in a Plain writing runs suggest-as-you-type like the source
// editor: one pass after the pause, whose ghost suggestion shows with its
// hint card; the pointer over a citation chip opens the card of its papers.
TEST_P(WritingPagePlainWiringTest, TypingSuggestsAndAChipOpensItsCitationCard) {
  const bool dark = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  PlainEditor* editor = openEditable();
  ASSERT_TRUE(editor);
  page->view()->setLive(true);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  editor = page->editorBody()->findChild<PlainEditor*>();
  ASSERT_TRUE(editor);
  QApplication::setActiveWindow(page.get());
  editor->setFocus();
  editor->setSelection(PlainSelection::text(31, 31));  // the end of the paragraph
  QTest::keyClicks(editor, QStringLiteral(" now"));
  EXPECT_EQ(count("POST", "/writings/w3/suggest"), 0u) << "not while typing";
  ASSERT_TRUE(test::waitUntil([&] { return page->controller()->liveSession()->text().contains("now"); }))
      << page->controller()->liveSession()->text().toStdString();
  ASSERT_TRUE(page->view()->live());
  // The edits reach the page on turns of their own; the pause then runs.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        clock.advance(std::chrono::milliseconds(500));
        return count("POST", "/writings/w3/suggest") == 1;
      },
      10000));
  ASSERT_TRUE(test::waitUntil([&] { return page->ghostHint() && page->ghostHint()->isVisible(); }, 10000));
  GhostHint* hint = page->ghostHint();
  EXPECT_EQ(hint->label()->text(), GhostHint::labelFor(2).toUpper());
  // "Open in assistant" only while the assistant column is closed.
  ASSERT_TRUE(page->paneLayoutShown());
  EXPECT_EQ(hint->openButton()->isVisible(), !page->paneLayoutShown()->assistShown);
  // The card sits inside the editor area, under the text.
  GhostHintLayout* layer = page->ghostHintLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->geometry(), page->editorBody()->geometry()) << "the layer lies over the editor";
  const QRect card(hint->mapTo(layer, QPoint()), hint->size());
  EXPECT_TRUE(layer->rect().contains(card));
  EXPECT_GT(card.height(), 0);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("writing_page_plain_ghost_%1").arg(dark ? "dark" : "light"));

  // Over the chip at the start of the paragraph.
  QWidget* viewport = editor->viewport();
  for (int y = 2; y < 120 && !page->citationCard(); y += 3) {
    for (int x = 2; x < 200 && !page->citationCard(); x += 4) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
  }
  ASSERT_TRUE(page->citationCard()) << "no card opened over the chip";
  ASSERT_TRUE(test::waitUntil([&] { return page->peek() && !page->peek()->loading; }));
  EXPECT_EQ(page->peek()->key, QStringLiteral("knuth84"));
  ASSERT_EQ(page->peek()->papers.size(), 1);
  EXPECT_EQ(page->peek()->papers.first().paperId(), 7);
  const auto lookup = service.requestsTo(api("/writings/w3/cite-search")).back();
  EXPECT_EQ(lookup.paramValues("paper_ids"), (std::vector<std::string>{"7", "8"}));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("writing_page_plain_peek_%1").arg(dark ? "dark" : "light"));
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

INSTANTIATE_TEST_SUITE_P(Themes, WritingPagePlainWiringTest, ::testing::Values(false, true));

class WritingPageScreens : public WritingPageTest,
                           public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(WritingPageScreens, OpenWritingAtEachWidth) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  openThesis();
  page->resize(width, 820);
  ASSERT_TRUE(test::waitUntil([&] { return page->paneLayoutShown() && page->width() == width; }));
  typeFind(QStringLiteral("flow"));
  ASSERT_TRUE(test::waitUntil([&] { return page->findStrip()->isVisible(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("writing_page_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  // The panes fill the page: the rail, the editor column and the preview.
  const PaneLayout& layout = *page->paneLayoutShown();
  EXPECT_TRUE(page->sidebar()->isVisible());
  EXPECT_EQ(page->previewPane()->isVisible(), layout.previewShown);
  EXPECT_NEAR(page->editorColumn()->width(), layout.editorW, 24);
  // The find strip sits at the editor area's top right.
  const QRect strip = page->findStrip()->geometry();
  EXPECT_EQ(strip.top(), 8);
  EXPECT_EQ(page->findStrip()->parentWidget()->width() - strip.right() - 1, 12);
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

INSTANTIATE_TEST_SUITE_P(Widths, WritingPageScreens,
                         ::testing::Values(std::pair{1200, false}, std::pair{1200, true},
                                           std::pair{1280, false}, std::pair{1280, true},
                                           std::pair{1440, false}, std::pair{1440, true},
                                           std::pair{1600, false}, std::pair{1600, true},
                                           std::pair{1920, false}, std::pair{1920, true}));

}  // namespace
}  // namespace quorvel
