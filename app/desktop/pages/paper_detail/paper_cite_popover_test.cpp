/*
 * Drives the Cite control and its popover against a scripted service, a local store and a recorded
 * clipboard, then checks toasts, requests, stored values and the built widgets. A test first
 * scripts its replies or stored values, calls start() to build session, popover and window in that
 * order, and then acts on the style choice directly or by mouse. Style tests work on choice()
 * without opening the panel, while the long mouse test opens it and waits for its content between
 * steps. Both clipboard paths, plain text and HTML, end in the same fixture fields and fail
 * together on one flag.
 */
#include "desktop/pages/paper_detail/paper_cite_popover.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/store/local_store.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_citation_controller.h"
#include "models/paper_citation.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The style is pasted in unescaped, so pass a plain id. settingsState(3, "apa") gives version 3
// with citationStyle "apa".
std::string settingsState(int version, const std::string& style) {
  return R"({"version": )" + std::to_string(version) + R"(, "settings": {"citationStyle": ")" + style +
         R"("}})";
}

// The tests lean on three traits of this reply. "author" is listed twice in "missing", so the
// wording must name it once. Only apa and ieee have entries, so another style has to fall back.
// The apa runs joined together equal its text, which lets the HTML and plain copies be compared.
const char* kCitation =
    R"json({"cite_key":"velmor2017","provisional":true,"missing":["author","year","author"],
  "bibtex":"@article{velmor2017}",
  "styles":[
    {"style":"apa","name":"APA 7th edition","text":"Velmor, A. (2017). Attention.",
     "runs":[{"text":"Velmor, A. (2017). "},{"text":"Attention.","italic":true}],
     "in_text":[{"label":"Parenthetical","text":"(Velmor, 2017)"
},{"label":"LaTeX","text":"\\cite{velmor2017}"}]
},
    {"style":"ieee","name":"IEEE","text":"A. Velmor, Attention, 2017."}]
})json";

class PaperCitePopoverTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    // The screens are drawn in the bundled faces, as in the program.
    test::useTestAssets();
    signIn();
  }
  void TearDown() override {
    // The popover goes before the window. It is the window's child but is also held by a
    // unique_ptr, so destroying the window first would delete it twice. The session it refers to
    // is disposed last.
    cite.reset();
    window.reset();
    if (session) session->dispose();
  }
  // May be called again within a test, but reset cite first: the old session is replaced here
  // before the old popover would be, and the popover holds a reference to it.
  void start(bool mayEdit, bool archived = false) {
    Json project{
        {"id", "p1"},
        {"name", "P"},
        {"role", "member"},
        {"permissions", mayEdit ? Json::array({"export", "project.edit"}) : Json::array({"export"})}};
    // Set before the project is used, so the served record and the session's own project agree.
    if (archived) project["is_archived"] = true;
    // The settings controller reads the project's record with its settings.
    service.on("GET", api("/projects/p1"), FixtureReply::json(200, project.dump()));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(project), "p1");
    session->setControllerInputs(*app, *locator);
    cite = std::make_unique<PaperCitePopover>(
        PaperCiteInputs{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                        .services = *locator,
                        .session = *session,
                        .copyHtml = [this](const QString& html, const QString& text) {
                          // Throws before storing anything, so a failed copy leaves the recorded
                          // text and HTML as they were.
                          if (failClipboard) throw std::runtime_error("busy");
                          copiedHtml = html;
                          copiedText = text;
                        }});
    // A window with room below the control, where the panel opens.
    window = std::make_unique<QWidget>();
    // With the control's bottom edge at 60, the room is 900 - 60 - 20 = 820, above the cap, so the
    // panel may take its full 600.
    window->resize(900, 900);
    cite->setParent(window.get());
    cite->setGeometry(600, 20, 200, 40);
    window->show();
    // Copies without HTML arrive here and leave copiedHtml alone; those with HTML go through
    // copyHtml above.
    locator->setTextCopier([this](const QString& text) {
      if (failClipboard) throw std::runtime_error("busy");
      copiedText = text;
    });
  }
  // Needs start() first, since it loads through the popover's own controller. The panel stays
  // closed.
  void loadCitation(const char* body = kCitation) {
    service.on("GET", api("/papers/7/citation"), FixtureReply::json(200, body));
    test::await(cite->citation().load());
  }
  // Null when there is no toast, so a comparison fails instead of reading an empty list.
  QString lastToast() const { return toasts.toasts().isEmpty() ? QString() : toasts.toasts().last().message; }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<PaperCitePopover> cite;
  QString copiedText, copiedHtml;
  bool failClipboard = false;
};

TEST_F(PaperCitePopoverTest, APersonalStyleIsRestoredOnlyWhenItIsOneOfTheEight) {
  // Stored before start(), so the value is already there when restore() reads it.
  test::await(store->setValue(QStringLiteral("citation_style:p1"), QStringLiteral("bogus")));
  start(false);
  test::await(cite->choice().restore());
  EXPECT_EQ(cite->choice().kept(), std::nullopt);
  EXPECT_EQ(cite->choice().style(), "apa") << "the project's style";
  cite.reset();
  test::await(store->setValue(QStringLiteral("citation_style:p1"), QStringLiteral("ieee")));
  start(false);
  test::await(cite->choice().restore());
  EXPECT_EQ(cite->choice().style(), "ieee");
}

TEST_F(PaperCitePopoverTest, APersonalPickIsKeptOnThisComputerAndTheProjectIsUntouched) {
  start(false);
  EXPECT_FALSE(cite->choice().shared());
  test::await(cite->choice().pick(QStringLiteral("mla")));
  EXPECT_EQ(cite->choice().style(), "mla");
  EXPECT_EQ(test::await(store->value(QStringLiteral("citation_style:p1"))), QStringLiteral("mla"));
  // No settings reply is scripted in this test; a personal pick must not even ask for the shared
  // settings.
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/settings")).empty());
  EXPECT_FALSE(cite->choice().saving());
}

TEST_F(PaperCitePopoverTest, AnEditorOfAnActiveProjectChangesTheSharedSetting) {
  // The change reads version 3 and the PATCH answers with version 4, as a service that accepted it
  // would.
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, settingsState(3, "apa")));
  service.on("PATCH", api("/projects/p1/settings"), FixtureReply::json(200, settingsState(4, "nature")));
  start(true);
  ASSERT_TRUE(cite->choice().shared());
  test::await(cite->choice().pick(QStringLiteral("nature")));
  EXPECT_EQ(cite->choice().style(), "nature");
  EXPECT_EQ(cite->choice().projectStyle(), "nature");
  bool patched = false;
  // The whole "settings" object is compared, so a PATCH carrying any further key would fail. With
  // no PATCH at all the flag stays false.
  for (const auto& request : service.requests())
    if (request.method == "PATCH")
      patched = Json::parse(request.body)["settings"] == Json({{"citationStyle", "nature"}});
  EXPECT_TRUE(patched);
  // A shared change must leave no personal value behind on this computer.
  EXPECT_EQ(test::await(store->value(QStringLiteral("citation_style:p1"))), std::nullopt);
}

TEST_F(PaperCitePopoverTest, ARefusedSharedChangeKeepsTheStyleAndSaysWhy) {
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, settingsState(3, "apa")));
  service.on("PATCH", api("/projects/p1/settings"), FixtureReply::json(500, R"({"detail":"Server down"})"));
  start(true);
  test::await(cite->choice().pick(QStringLiteral("acm")));
  // The refused value must not linger: after the 500 the style in force is again the project's.
  EXPECT_EQ(cite->choice().style(), "apa");
  EXPECT_TRUE(lastToast().startsWith("The style did not change. ")) << lastToast().toStdString();
  EXPECT_FALSE(cite->choice().saving());
}

TEST_F(PaperCitePopoverTest, AnArchivedProjectOrOfflineEditorCannotChangeTheSharedStyle) {
  start(true, true);
  EXPECT_FALSE(cite->choice().shared()) << "archived: the pick is personal";
  cite.reset();
  // TearDown disposes only the session held at the end, so this one is disposed before start()
  // replaces it.
  session->dispose();
  start(true);
  goOffline();
  test::await(app->recheckOnline());
  EXPECT_FALSE(cite->choice().canPick());
  // Called although canPick() is false, to show that pick() itself refuses and does not rely on a
  // disabled button.
  test::await(cite->choice().pick(QStringLiteral("ieee")));
  EXPECT_EQ(cite->choice().style(), "apa") << "offline picks are ignored in the shared case";
}

TEST_F(PaperCitePopoverTest, CopiesTellWhatWasCopiedAndWhatTheReferenceLacks) {
  start(false);
  loadCitation();
  ASSERT_TRUE(cite->shownEntry());
  struct Case {
    QString text, message;
    std::optional<QString> html;
    bool withMissing;
    QString toast;
  };
  // The first two cases ask for the missing fields: author, year, author becomes "authors and
  // year", each named once. The last two do not ask, so their toasts stay short although the same
  // citation is loaded.
  const QList<Case> cases{
      {"ref", "Reference copied", std::nullopt, true,
       "Reference copied, without its authors and year. Ctrl+V to paste"},
      {"ref", "Reference copied with formatting", QStringLiteral("<i>x</i>"), true,
       "Reference copied with formatting, without its authors and year. Ctrl+V to paste"},
      {"@b", "BibTeX copied", std::nullopt, false, "BibTeX copied. Ctrl+V to paste"},
      {"k", "LaTeX command copied", std::nullopt, false, "LaTeX command copied. Ctrl+V to paste"},
  };
  for (const Case& c : cases) {
    // Cleared each round, so HTML left by the formatted case cannot hide in the plain ones after
    // it.
    copiedHtml.clear();
    cite->copy(c.text, c.message, c.html, c.withMissing);
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_EQ(copiedText, c.text);
    EXPECT_EQ(copiedHtml, c.html.value_or(QString()));
  }
  failClipboard = true;
  cite->copy("x", "Reference copied");
  EXPECT_EQ(lastToast(), "That did not reach the clipboard. Try again, or copy it by hand.");
}

TEST_F(PaperCitePopoverTest, AStyleTheServiceDidNotFormatShowsTheFirstEntry) {
  start(false);
  loadCitation();
  test::await(cite->choice().pick(QStringLiteral("ieee")));
  EXPECT_EQ(cite->shownEntry()->style(), "ieee");
  // The pick is accepted, but the loaded citation has no vancouver entry, so what is shown and
  // what is chosen differ.
  test::await(cite->choice().pick(QStringLiteral("vancouver")));
  EXPECT_EQ(cite->shownEntry()->style(), "apa") << "the first entry";
  EXPECT_EQ(cite->choice().style(), "vancouver") << "the chosen style stays";
}

TEST_F(PaperCitePopoverTest, TheOpenPanelCopiesByMouseAndSaysWhenNothingLoaded) {
  // A successful reply with no styles: the citation exists but has no entry to show, and the panel
  // must treat that as a failed load.
  service.on("GET", api("/papers/7/citation"), FixtureReply::json(200, R"({"styles":[]})"));
  start(false);
  auto* anchor = cite->findChild<DButton*>(QStringLiteral("paper-cite"));
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->label(), "Cite");
  test::click(anchor);
  ASSERT_TRUE(cite->popover().isOpen());
  // Both conditions are needed, as loading() alone may also be false before the load begins.
  ASSERT_TRUE(test::waitUntil([&] { return !cite->citation().loading() && cite->citation().citation(); }));
  QWidget* panel = cite->popover().panel();
  ASSERT_TRUE(
      test::waitUntil([&] { return panel->findChild<TextLabel*>(QStringLiteral("paper-cite-failed")); }));
  EXPECT_EQ(panel->findChild<TextLabel*>(QStringLiteral("paper-cite-failed"))->text(),
            "This citation did not load.");
  cite->popover().close();

  // Replaces the empty reply before the control is pressed again; the second opening has to load
  // anew to show it.
  service.on("GET", api("/papers/7/citation"), FixtureReply::json(200, kCitation));
  test::click(anchor);
  // Taken again after reopening, because the pointer from the first opening may no longer be the
  // panel shown.
  panel = cite->popover().panel();
  // Content built into a shown panel shows on the turn after it is added,
  // and the panel takes its size a turn after that: a grab before both is
  // of an empty panel.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* copy = panel ? panel->findChild<DButton*>(QStringLiteral("paper-cite-copy-formatted")) : nullptr;
    return copy && copy->isVisible() &&
           panel->rect().contains(QRect(copy->mapTo(panel, QPoint()), copy->size()));
  }));
  auto* missing = panel->findChild<TextLabel*>(QStringLiteral("paper-cite-missing"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->text(), "No authors and year on record, so the reference goes without.");
  EXPECT_EQ(panel->findChild<TextLabel*>(QStringLiteral("paper-cite-key"))->text(), "@velmor2017");
  EXPECT_NE(panel->findChild<TextLabel*>(QStringLiteral("paper-cite-provisional")), nullptr);
  test::click(panel->findChild<DButton*>(QStringLiteral("paper-cite-copy-formatted")));
  // Only the run marked italic is wrapped in a tag; the plain form beside it carries none.
  EXPECT_EQ(copiedHtml, "Velmor, A. (2017). <i>Attention.</i>");
  EXPECT_EQ(copiedText, "Velmor, A. (2017). Attention.");
  EXPECT_EQ(panel->findChild<TextLabel*>(QStringLiteral("paper-cite-where"))->text(),
            "Your pick stays on this computer; the project cites in APA 7.");
  // True when the height survives five rounds of events unchanged; waitUntil repeats it until
  // then, so the saved picture is not of a panel still resizing.
  const auto settled = [&] {
    const int before = panel->height();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return panel->height() == before;
  };
  ASSERT_TRUE(test::waitUntil(settled));
  test::saveScreen(cite->popover().panel(), QStringLiteral("paper_cite_popover_light"));
  applyApplicationTheme(buildDesktopTheme(Brightness::dark, {}));
  QCoreApplication::processEvents();
  // The reference's own colour follows the switch, both ways.
  const auto referenceInk = [&] {
    // Looked up at each call, since a theme switch may rebuild the label. Without one the colour
    // is invalid and the comparison fails without a crash.
    auto* reference = panel->findChild<QLabel*>(QStringLiteral("paper-cite-reference"));
    return reference ? reference->palette().color(QPalette::WindowText) : QColor();
  };
  EXPECT_EQ(referenceInk(), QuorvelTokens::dark().ink);
  test::saveScreen(cite->popover().panel(), QStringLiteral("paper_cite_popover_dark"));
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  QCoreApplication::processEvents();
  EXPECT_EQ(referenceInk(), QuorvelTokens::light().ink);
  // A pick by mouse changes the style in force. The panel follows its
  // restyled content on a later turn: until then the style's button may lie
  // outside it, where a press closes the popover as a press elsewhere does.
  auto* mla = panel->findChild<DButton*>(QStringLiteral("paper-cite-style-mla"));
  ASSERT_NE(mla, nullptr);
  ASSERT_TRUE(test::waitUntil(
      [&] { return panel->rect().contains(QRect(mla->mapTo(panel, QPoint()), mla->size())); }));
  test::click(mla);
  // Waits for the save as well as the style, so the test does not end with the pick still being
  // written.
  ASSERT_TRUE(test::waitUntil([&] { return cite->choice().style() == u"mla" && !cite->choice().saving(); }));
  EXPECT_TRUE(cite->popover().isOpen()) << "a pick keeps the popover open";
}

TEST(PaperCitePopoverLimits, ThePanelFitsBetween180And600) {
  // The room is 1000 - 100 - 20 = 880, cut to 600; then 900 - 500 - 20 = 380, kept as it is; then
  // 900 - 850 - 20 = 30, raised to 180.
  EXPECT_EQ(PaperCitePopover::heightLimitFor(100, 1000), 600);
  EXPECT_EQ(PaperCitePopover::heightLimitFor(500, 900), 380);
  EXPECT_EQ(PaperCitePopover::heightLimitFor(850, 900), 180);
  EXPECT_EQ(citeStyleShort("chicago"), "Chicago 17");
  EXPECT_EQ(citeStyleShort("unknown"), "APA 7");
}

}  // namespace
}  // namespace quorvel
