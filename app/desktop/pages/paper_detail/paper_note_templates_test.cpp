#include "desktop/pages/paper_detail/paper_note_templates.h"

#include <QLineEdit>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/note_paper_picker.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_note_actions.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(NoteTemplateTexts, ABlankDescriptionReadsAsTheGeneralLine) {
  NoteTemplate shown;
  EXPECT_EQ(noteTemplateDescription(shown), "A reusable Markdown note structure for this project.");
  shown.description = QStringLiteral("   ");
  EXPECT_EQ(noteTemplateDescription(shown), "A reusable Markdown note structure for this project.");
  shown.description = QStringLiteral("  Claims first ");
  EXPECT_EQ(noteTemplateDescription(shown), "Claims first");
  EXPECT_EQ(newNoteTemplateBody().split(u'\n').first(), "# {{title}}");
  EXPECT_TRUE(newNoteTemplateBody().contains(QStringLiteral("**Authors:** {{authors}}  \n")));
}

class NoteTemplatesDialogTest : public test::PaperContentTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    PaperContentTest::SetUp();
    service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(200, R"([
        {"id":"t-reading","name":"Reading notes","body_md":"# {{title}}","built_in":true},
        {"id":"t-mine","name":"Claims","body_md":"## Claims","description":"What it claims"}])"));
  }
  void open(bool canWrite, int width = 1280, std::optional<qint64> folderId = std::nullopt) {
    window = std::make_unique<QWidget>();
    window->resize(width, 900);
    window->show();
    auto run = showNoteTemplatesDialog(window.get(), actions,
                                       {.canWrite = canWrite,
                                        .folderId = folderId,
                                        .paperId = 1,
                                        .paperTitle = QStringLiteral("Alpha"),
                                        .onCreated = [this](const QString& id) { created.append(id); }});
    ASSERT_TRUE(test::waitUntil([&] {
      return panel() && panel()->findChildren<QWidget*>(QStringLiteral("note-template-card")).size() == 2;
    }));
    QCoreApplication::processEvents();
  }
  NoteTemplatesPanel* panel() const {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (auto* found = route->findChild<NoteTemplatesPanel*>()) return found;
    return nullptr;
  }
  QWidget* card(const QString& name) const {
    for (QWidget* c : panel()->findChildren<QWidget*>(QStringLiteral("note-template-card")))
      if (c->accessibleName() == name) return c;
    return nullptr;
  }
  template <class T>
  static T* in(QWidget* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  void closeAll() {
    while (!ModalRoute::openRoutes().isEmpty()) {
      ModalRoute::openRoutes().last()->close();
      QCoreApplication::processEvents();
    }
    settle();
  }

  PaperNoteActions actions{quorvelApi.notes, host, QStringLiteral("p1"), 1};
  QStringList created;
};

TEST_F(NoteTemplatesDialogTest, ACardMakesANoteForThePaperAndClosesTheDialog) {
  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"note-9","title":"Alpha","body_md":"## Claims"})"));
  open(true);
  EXPECT_EQ(panel()->columns(), 3) << "the dialog is wide enough for three columns";
  EXPECT_EQ(panel()->paperButton()->label(), "Alpha") << "the paper on screen is chosen first";
  EXPECT_EQ(in<DIconButton>(card("Reading notes"), "note-template-edit"), nullptr) << "built-in: no edit";
  EXPECT_EQ(in<DIconButton>(card("Reading notes"), "note-template-delete"), nullptr);
  EXPECT_EQ(in<TextLabel>(card("Reading notes"), "note-template-kind")->text(), "Built in");
  EXPECT_EQ(in<TextLabel>(card("Claims"), "note-template-kind")->text(), "Custom");
  EXPECT_NE(in<DIconButton>(card("Claims"), "note-template-edit"), nullptr);
  EXPECT_EQ(in<DIconButton>(card("Claims"), "note-template-delete")->toolTip(), "Delete Claims");
  test::saveScreen(ModalRoute::openRoutes().last()->findChild<DDialog*>(),
                   QStringLiteral("note_templates_light"));

  auto* create = in<DButton>(card("Claims"), "note-template-create");
  create->setFocus(Qt::TabFocusReason);
  QTest::keyClick(create, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
  EXPECT_EQ(created, QStringList{"note-9"});
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "the dialog closes before the note opens";
  const auto made = service.requestsTo(api("/projects/p1/note-templates/t-mine/instantiate"));
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(Json::parse(made[0].body), Json::parse(R"({"file_id":1})"));
  settle();
}

TEST_F(NoteTemplatesDialogTest, APickedPaperGetsTheNoteAndTheNoteGoesInThePanesFolder) {
  service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, R"([
      {"kind":"paper","id":"42","title":"Beta","detail":"Ng, 2021"},
      {"kind":"note","id":"n-1","title":"A note"},
      {"kind":"paper","id":"x9","title":"Gamma"}])"));
  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"note-9","title":"Beta","body_md":"x","version":3})"));
  service.on(
      "PATCH", api("/notes/note-9"),
      FixtureReply::json(200, R"({"id":"note-9","title":"Beta","body_md":"x","version":4,"folder_id":5})"));
  open(true, 1280, 5);
  auto* paper = panel()->paperButton();
  paper->setFocus(Qt::TabFocusReason);
  QTest::keyClick(paper, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return panel()->paperPicker()->panel() != nullptr; }));
  NotePaperPickerPanel* picker = panel()->paperPicker()->panel();
  EXPECT_TRUE(paper->isPressed() || panel()->paperPicker()->isOpen());
  ASSERT_TRUE(test::waitUntil([&] { return picker->rowTitles().size() == 2; }));
  EXPECT_EQ(picker->rowTitles(), (QStringList{"Beta", "Gamma"})) << "only papers are offered";
  test::saveScreen(picker, QStringLiteral("note_template_paper_picker_light"));
  QWidget* beta = picker->findChildren<QWidget*>(QStringLiteral("note-paper-row")).first();
  test::click(beta);
  ASSERT_TRUE(test::waitUntil([&] { return !panel()->paperPicker()->isOpen(); }));
  EXPECT_EQ(paper->label(), "Beta");
  EXPECT_EQ(panel()->paperId(), 42);

  test::click(in<DButton>(card("Claims"), "note-template-create"));
  ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
  const auto made = service.requestsTo(api("/projects/p1/note-templates/t-mine/instantiate"));
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(Json::parse(made[0].body), Json::parse(R"({"file_id":42})"));
  const auto moved = service.requestsTo(api("/notes/note-9"));
  ASSERT_EQ(moved.size(), 1U) << "the service's note was moved into the folder";
  EXPECT_EQ(Json::parse(moved[0].body), Json::parse(R"({"base_version":3,"folder_id":5})"));
  settle();
}

TEST_F(NoteTemplatesDialogTest, APaperWithoutANumberCannotGetANote) {
  service.on("GET", api("/projects/p1/note-link-targets"),
             FixtureReply::json(200, R"([{"kind":"paper","id":"x9","title":"Gamma"}])"));
  open(true);
  test::click(panel()->paperButton());
  ASSERT_TRUE(test::waitUntil([&] {
    auto* picker = panel()->paperPicker()->panel();
    return picker && picker->rowTitles() == QStringList{"Gamma"};
  }));
  test::click(panel()->paperPicker()->panel()->findChild<QWidget*>(QStringLiteral("note-paper-row")));
  ASSERT_TRUE(test::waitUntil([&] { return !panel()->paperPicker()->isOpen(); }));
  EXPECT_EQ(panel()->paperButton()->label(), "Gamma");
  EXPECT_EQ(panel()->paperId(), std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return card("Claims") != nullptr; }));
  EXPECT_FALSE(in<DButton>(card("Claims"), "note-template-create")->isActionable());
  closeAll();
}

TEST_F(NoteTemplatesDialogTest, WithoutTheRightToWriteEveryControlIsOff) {
  open(false, 900);
  EXPECT_FALSE(in<DButton>(panel(), "note-template-custom")->isActionable());
  for (const char* name : {"Reading notes", "Claims"})
    EXPECT_FALSE(in<DButton>(card(name), "note-template-create")->isActionable()) << name;
  EXPECT_FALSE(in<DIconButton>(card("Claims"), "note-template-edit")->isActionable());
  EXPECT_FALSE(in<DIconButton>(card("Claims"), "note-template-delete")->isActionable());
  closeAll();
}

TEST_F(NoteTemplatesDialogTest, TheEditorSavesANewTemplateOnceItHasAName) {
  service.on("POST", api("/projects/p1/note-templates"),
             FixtureReply::json(201, R"({"id":"t-new","name":"Methods","body_md":"x"})"));
  open(true);
  const auto gets = [&] {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api("/projects/p1/note-templates")))
      n += request.method == "GET";
    return n;
  };
  const std::size_t listed = gets();
  test::click(in<DButton>(panel(), "note-template-custom"));
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().size() == 2; }));
  QWidget* editor = ModalRoute::openRoutes().last();
  auto* save = in<DButton>(editor, "note-template-save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isActionable()) << "no name, no save";
  auto* name = in<QWidget>(editor, "note-template-name")->findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  name->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(name, QStringLiteral("  Methods "));
  EXPECT_TRUE(save->isActionable());
  test::saveScreen(editor->findChild<DDialog*>(), QStringLiteral("note_template_editor_light"));
  test::click(save);
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().size() == 1; }))
      << "the editor closes once the service took the template";
  Json body;
  for (const auto& request : service.requestsTo(api("/projects/p1/note-templates")))
    if (request.method == "POST") body = Json::parse(request.body);
  EXPECT_EQ(body["name"], "Methods") << "the name is trimmed";
  EXPECT_TRUE(body["description"].is_null()) << "a blank description is not sent";
  EXPECT_EQ(QString::fromStdString(body["body_md"].get<std::string>()), newNoteTemplateBody());
  EXPECT_EQ(gets(), listed + 1) << "the list is loaded again after the save";
  EXPECT_TRUE(host.messages.contains("Template saved"));
  closeAll();
}

}  // namespace
}  // namespace quorvel
