// The writing page's assistant column and suggestion margin: the column
// beside the editor at each width, the suggest-as-you-type key and the
// status bar's switch, and the keys of a suggestion card opened from its pin.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_draft_confirmation.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_sheet.h"
#include "features/writing/writing_assistant.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// One generated, so read-only, source file of six lines, with a clarity
// suggestion on line 2 and a coverage gap on line 5.
class WritingPageAssistantTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis","format":"latex"}])"));
    service.on("GET", api("/writings/w1"), FixtureReply::json(200, R"({"id":"w1","title":"Thesis",
      "format":"latex","main_file_id":"f1","engine":{"available":true},
      "files":[{"id":"f1","path":"intro.tex","kind":"text","generated":true}]})"));
    service.on("GET", api("/writings/w1/files/f1"),
               FixtureReply::json(200, R"({"content":"one\ntwo\nthree\nfour\nfive\nsix","version":1})"));
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, "null"));
    service.on("GET", api("/writings/w1/outline"), FixtureReply::json(200, R"({"sections":[]})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/writings/w1/ask"),
               FixtureReply::json(200, R"({"id":"c1","scope":{"kind":"library"},"questions":[]})"));
    service.on("GET", api("/writings/w1/assistant/quote"), FixtureReply::json(200, R"({"balance":30})"));
    service.on("GET", api("/billing/credit-catalogue"),
               FixtureReply::json(200, R"({"actions":{"writing.suggest":{"credits":1}}})"));
    service.on("GET", api("/writings/w1/suggestions"), FixtureReply::json(200, R"([
      {"id":"s-gap","file_id":"f1","status":"open","kind":"coverage_gap","line_start":5,
       "message":"Nothing cites the packages.","keys":["siunits"]},
      {"id":"s-clear","file_id":"f1","status":"open","kind":"clarity","line_start":2,
       "message":"Say what is measured.","rewrite":"Two, measured."}])"));
  }
  void TearDown() override {
    page.reset();
    if (session) session->dispose();
    session.reset();
    EXPECT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
  void open(int width = 1440) {
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    navigator.reset(WorkspaceRoute{"p1", WorkspaceMode::writing, QStringLiteral("w1"), std::nullopt});
    page = std::make_unique<WritingPage>(*locator, *session);
    page->resize(width, 820);
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(test::waitUntil([&] {
      return page->controller()->mode() == FileMode::readOnly && editor() && page->paneLayoutShown() &&
             page->width() == width && page->margin()->pins().size() == 2 &&
             page->controller()->assistant().prices();
    }));
  }
  WritingEditor* editor() const { return qobject_cast<WritingEditor*>(page->editorBody()); }
  QWidget* focusEditor() {
    QWidget* view = editor()->view();
    view->setFocus(Qt::OtherFocusReason);
    return view;
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<WritingPage> page;
};

TEST_F(WritingPageAssistantTest, TheColumnTakesTheWidthThePaneRuleGivesIt) {
  struct Case {
    int width;
    double assist;
    bool preview;
    double editor;
  };
  for (const Case c : {Case{1200, 300, false, 615}, Case{1280, 355, true, 360}, Case{1440, 380, true, 360},
                       Case{1920, 380, true, 735}}) {
    open(c.width);
    const PaneLayout& layout = *page->paneLayoutShown();
    EXPECT_EQ(layout.assistW, c.assist) << c.width;
    EXPECT_EQ(layout.previewShown, c.preview) << c.width;
    EXPECT_EQ(layout.editorW, c.editor) << c.width;
    ASSERT_TRUE(test::waitUntil([&] { return page->assistantPane()->isVisible(); })) << c.width;
    EXPECT_EQ(page->dock()->width(), int(c.assist)) << c.width;
    page.reset();
    session->dispose();
    session.reset();
  }
  // The pane's own collapse button folds the column; opening the assistant
  // again at 1200 puts the preview away, as both do not fit.
  open(1200);
  page->showPreview();
  ASSERT_TRUE(test::waitUntil([&] { return !page->assistantPane()->isVisible(); }));
  EXPECT_TRUE(page->paneLayoutShown()->previewShown);
  page->openAssistant();
  ASSERT_TRUE(test::waitUntil([&] { return page->assistantPane()->isVisible(); }));
  EXPECT_FALSE(page->paneLayoutShown()->previewShown);
  page->toggleAssistant();
  ASSERT_TRUE(test::waitUntil([&] { return !page->assistantPane()->isVisible(); }));
  EXPECT_FALSE(page->view()->assistOpen());
}

TEST_F(WritingPageAssistantTest, ShiftAltSTurnsSuggestingOnAndOffButNotOnWhileOffline) {
  open();
  QWidget* view = focusEditor();
  QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(page->view()->live());
  QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_FALSE(page->view()->live());
  // A read-only file cannot be checked: the status bar says why.
  ASSERT_TRUE(test::waitUntil([&] {
    return page->statusBar()->findChild<QWidget*>() &&
           page->statusBar()->inputs().checkTooltip ==
               u"Open an editable file to check it against the library";
  }));
  EXPECT_FALSE(page->statusBar()->inputs().check);

  QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
  ASSERT_TRUE(page->view()->live());
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->statusBar()->inputs().suggestTooltip == WritingAssistant::needsConnection; }));
  EXPECT_TRUE(page->statusBar()->inputs().toggleSuggest) << "a switch that is on can always be turned off";
  QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_FALSE(page->view()->live());
  QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_FALSE(page->view()->live()) << "offline it does not come on";
}

TEST_F(WritingPageAssistantTest, APinOpensItsCardWhoseKeysStepAndClose) {
  open();
  // The margin shows its pins on a turn after the page lays out, later on a
  // loaded machine.
  ASSERT_TRUE(test::waitUntil(
      [&] { return !page->margin()->pins().isEmpty() && page->margin()->pins()[0]->isVisible(); }));
  QList<SuggestionPin*> pins = page->margin()->pins();
  EXPECT_EQ(pins[0]->suggestion().id(), u"s-clear") << "pins follow the lines";
  QTest::mouseClick(pins[0], Qt::LeftButton, {}, pins[0]->rect().center());
  ASSERT_TRUE(test::waitUntil([&] { return page->margin()->card() && page->margin()->card()->isVisible(); }));
  EXPECT_EQ(page->view()->openSuggestion(), u"s-clear");
  SuggestionCard* card = page->margin()->card();
  ASSERT_TRUE(test::waitUntil([&] { return card->hasFocus(); }));

  // Nothing applies in a read-only file: Tab moves on and sends nothing.
  QTest::keyClick(card, Qt::Key_Tab);
  EXPECT_EQ(page->view()->openSuggestion(), u"s-clear");
  for (const auto& request : service.requestsTo(api("/writing-suggestions/s-clear/apply")))
    ADD_FAILURE() << request.method;

  // The card's next button steps to the gap and wraps back.
  const auto step = [&](const QString& tooltip) {
    for (auto* button : page->margin()->card()->findChildren<DIconButton*>())
      if (button->accessibleFallbackName() == tooltip) QTest::mouseClick(button, Qt::LeftButton);
  };
  step(QStringLiteral("Next suggestion"));
  ASSERT_TRUE(test::waitUntil([&] { return page->view()->openSuggestion() == u"s-gap"; }));
  // The card takes the gap on the page's next update: a step pressed before
  // that would step from the first suggestion again.
  ASSERT_TRUE(test::waitUntil([&] {
    return page->margin()->card() && page->margin()->card()->inputs().suggestion.id() == u"s-gap";
  }));
  step(QStringLiteral("Next suggestion"));
  ASSERT_TRUE(test::waitUntil([&] { return page->view()->openSuggestion() == u"s-clear"; }));

  // Without the right to apply, Escape closes the card and hands the keys
  // back to the editor.
  ASSERT_TRUE(test::waitUntil([&] { return page->margin()->card() && page->margin()->card()->hasFocus(); }));
  QTest::keyClick(page->margin()->card(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !page->view()->openSuggestion() && !page->margin()->card(); }));
  EXPECT_TRUE(test::waitUntil([&] { return editor()->view()->hasFocus(); }));
}

TEST_F(WritingPageAssistantTest, DraftingFromAGapFillsTheComposerOfTheOpenColumn) {
  open(1200);
  page->setPanes({.assistOpen = false});
  ASSERT_TRUE(test::waitUntil([&] { return !page->assistantPane()->isVisible(); }));
  page->view()->setOpenSuggestion(QStringLiteral("s-gap"));
  ASSERT_TRUE(test::waitUntil([&] { return page->margin()->card(); }));
  DButton* draft = page->margin()->card()->actionButtons().value(0);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->label(), u"Draft a bridging paragraph");
  QTest::mouseClick(draft, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return page->assistantPane()->isVisible(); }));
  EXPECT_EQ(page->dock()->intent(), DockIntent::draft);
  EXPECT_EQ(page->dock()->prompt(), u"Write a paragraph for this section that brings in siunits.");
  EXPECT_EQ(page->view()->composer().toPlainText(), page->dock()->prompt()) << "the view keeps the prompt";
  EXPECT_EQ(page->controller()->assistant().draftRequest().target, u"paragraph");
  EXPECT_FALSE(page->view()->openSuggestion());
}

TEST_F(WritingPageAssistantTest, TheComposerGrowsWhenTheColumnNarrows) {
  // At 300 the draft chips and the hint take one more line each than at 380:
  // the composer grows, and no row of it runs into the next.
  open(1440);
  WritingDock* dock = page->dock();
  const auto rowsApart = [&] {
    auto* box = dock->findChild<QWidget*>(QStringLiteral("composer-box"));
    auto* chips = box ? box->findChild<AssistantFlow*>() : nullptr;
    DTextField* field = dock->promptField();
    if (!chips || !field) return false;
    const int chipsBottom = chips->mapTo(box, QPoint(0, chips->height())).y();
    const int fieldTop = field->mapTo(box, QPoint(0, 0)).y();
    const int fieldBottom = field->mapTo(box, QPoint(0, field->height())).y();
    return chipsBottom <= fieldTop && chips->height() >= chips->heightForWidth(chips->width()) &&
           field->height() >= field->heightForWidth(field->width()) && fieldBottom <= box->height();
  };
  EXPECT_TRUE(test::waitUntil(rowsApart));
  for (const int width : {1200, 1440, 1200}) {
    page->resize(width, 820);
    EXPECT_TRUE(test::waitUntil([&] {
      return page->width() == width && page->paneLayoutShown() &&
             dock->width() == int(page->paneLayoutShown()->assistW) && rowsApart();
    })) << width
        << " " << dock->width();
  }
}

// The page open while the theme switches, as the user menu and the
// preferences switch it: the text made before keeps no colour of the old set.
TEST_F(WritingPageAssistantTest, ALiveThemeSwitchRecoloursTheAssistantAndTheEditorText) {
  service.on("GET", api("/writings/w1/ask"), FixtureReply::json(200, R"({"id":"c1",
    "scope":{"kind":"library"},"questions":[{"id":"q1","ordinal":1,"text":"What is measured?",
    "answer":{"id":"a1","status":"complete","text":"The length.","citations":[]}}]})"));
  open();
  const auto labelSaying = [&](const QString& text) -> QLabel* {
    for (QLabel* label : page->dock()->findChildren<QLabel*>())
      if (label->text() == text && label->isVisible()) return label;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return labelSaying(QStringLiteral("What is measured?")); }));
  struct Case {
    const char* what;
    std::function<QWidget*()> widget;
    QPalette::ColorRole role;
  };
  const Case cases[] = {
      {"the assistant's title", [&] { return labelSaying(QStringLiteral("Assistant")); },
       QPalette::WindowText},
      {"the question bubble", [&] { return labelSaying(QStringLiteral("What is measured?")); },
       QPalette::WindowText},
      {"the editor text", [&] { return editor()->view(); }, QPalette::Text},
  };
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
      // A row the dock builds again shows its new label a turn later.
      QWidget* widget = nullptr;
      ASSERT_TRUE(test::waitUntil([&] { return (widget = c.widget()) != nullptr; })) << c.what;
      EXPECT_EQ(widget->palette().color(c.role), QuorvelTokens::builtIn(brightness).ink)
          << c.what << (brightness == Brightness::dark ? " in dark" : " back in light");
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    test::saveScreen(page.get(), QStringLiteral("writing_page_assistant_live_%1")
                                     .arg(brightness == Brightness::dark ? "dark" : "light"));
  }
}

TEST_F(WritingPageAssistantTest, TheColumnAtEachWidthInBothThemes) {
  for (const int width : {1200, 1280, 1440, 1920}) {
    for (const bool dark : {false, true}) {
      applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
      open(width);
      page->view()->setOpenSuggestion(QStringLiteral("s-clear"));
      ASSERT_TRUE(
          test::waitUntil([&] { return page->margin()->card() && page->assistantPane()->isVisible(); }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      test::saveScreen(
          page.get(), QStringLiteral("writing_page_assistant_%1_%2").arg(width).arg(dark ? "dark" : "light"));
      // The column ends at the sheet's right edge, inside the page's inset;
      // the card stays in the editor area.
      const QRect pane = page->assistantPane()->geometry();
      EXPECT_EQ(page->assistantPane()->mapTo(page.get(), QPoint(pane.width(), 0)).x(),
                width - int(WorkspaceSheet::kInset))
          << width;
      const QRect card = page->margin()->card()->geometry();
      EXPECT_TRUE(page->margin()->rect().contains(card)) << width;
      page.reset();
      session->dispose();
      session.reset();
    }
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// The price confirmation of a draft is the page's: it opens while the
// assistant confirms, with the assistant column closed too, shows the
// estimate, and the confirmation ends however the dialog closes; a page
// that goes takes its dialog with it.
TEST_F(WritingPageAssistantTest, ThePageConfirmsADraftsPriceAndTheConfirmationEndsWithTheDialog) {
  service.on("POST", api("/writings/w1/drafts/estimate"),
             FixtureReply::json(200, R"({"credits":12,"usable_count":2,"balance":30})"));
  open(1200);
  page->setPanes({.assistOpen = false});
  ASSERT_TRUE(test::waitUntil([&] { return !page->assistantPane()->isVisible(); }));
  WritingAssistant& assistant = page->controller()->assistant();
  const auto shownDialog = [&]() -> DraftConfirmDialog* {
    DraftConfirmDialog* dialog = page->draftConfirmation()->dialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
  };

  startDetached(assistant.askToGenerate(assistant.draftRequest()));
  ASSERT_TRUE(test::waitUntil([&] {
    return shownDialog() && shownDialog()->confirmButton()->isActionable();
  })) << "the estimate reaches the dialog and may be confirmed";
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1);
  // Dismissed other than by its buttons: the assistant stops confirming.
  ModalRoute::openRoutes().first()->close();
  ASSERT_TRUE(
      test::waitUntil([&] { return !assistant.confirming() && !page->draftConfirmation()->dialog(); }));
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());

  // Cancelled from the assistant's side: the dialog closes.
  startDetached(assistant.askToGenerate(assistant.draftRequest()));
  ASSERT_TRUE(test::waitUntil([&] { return shownDialog() != nullptr; }));
  assistant.cancelConfirm();
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));

  startDetached(assistant.askToGenerate(assistant.draftRequest()));
  ASSERT_TRUE(test::waitUntil([&] { return shownDialog() != nullptr; }));
  page.reset();
  EXPECT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));
}

}  // namespace
}  // namespace quorvel
