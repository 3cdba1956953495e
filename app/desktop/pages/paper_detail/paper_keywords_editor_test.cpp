/*
 * Drives a keywords editor through its public calls and checks what it shows and what it hands to
 * its save callback. Each test builds its editor through the fixture, whose callback appends every
 * list it receives to a shared record, so a test reads requests back from there. Nothing feeds a
 * saved list back into the editor, so its keywords stay as setKeywords left them.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/pages/paper_detail/paper_record_lists.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

class PaperKeywordsEditorTest : public ::testing::Test {
 protected:
  std::unique_ptr<PaperKeywordsEditor> make(bool canEdit) {
    // The callback captures the fixture, so an editor must not outlive it. It never suspends, so
    // the list is recorded by the time the callback returns.
    auto editor = std::make_unique<PaperKeywordsEditor>(PaperKeywordsEditor::Inputs{
        .canEdit = canEdit, .onSave = [this](QList<QString> list) -> QCoro::Task<> {
          saved.append(list);
          co_return;
        }});
    return editor;
  }
  QList<QList<QString>> saved;
};

TEST_F(PaperKeywordsEditorTest, AddingCollapsesSpacesAndSkipsWhatIsThere) {
  auto editor = make(true);
  editor->setKeywords({"SI units", "physics"});
  struct Case {
    QString typed;
    std::optional<QList<QString>> sent;
  };
  for (const Case& c : QList<Case>{
           {"  dimensional   analysis ", QList<QString>{"SI units", "physics", "dimensional analysis"}},
           {"PHYSICS", std::nullopt},
           {"si  UNITS", std::nullopt},
           {"   ", std::nullopt}}) {
    // Each case starts from the same two keywords, because an earlier add was only a request.
    saved.clear();
    editor->add(c.typed);
    if (c.sent)
      EXPECT_EQ(saved, QList<QList<QString>>{*c.sent}) << c.typed.toStdString();
    else
      EXPECT_TRUE(saved.isEmpty()) << c.typed.toStdString();
  }
}

TEST_F(PaperKeywordsEditorTest, RemovingAChipRemovesEveryExactCopy) {
  auto editor = make(true);
  // Removal compares exactly: both "a" entries go and "A" stays. Adding, by contrast, treats
  // "PHYSICS" as already there.
  editor->setKeywords({"a", "b", "a", "A"});
  editor->remove("a");
  EXPECT_EQ(saved, (QList<QList<QString>>{{"b", "A"}}));
  EXPECT_EQ(editor->findChildren<DTagChip*>().size(), 4) << "the chips follow the record, not the request";
}

TEST_F(PaperKeywordsEditorTest, ManyChipsWrapInsideTheCardAndTheAddButtonAdds) {
  auto editor = make(true);
  QList<QString> many;
  for (int i = 0; i < 24; ++i) many << QStringLiteral("keyword %1").arg(i);
  editor->setKeywords(many);
  editor->resize(360, 400);
  editor->show();
  // Chip positions mean something only once the pending show, resize and layout events have run.
  QApplication::processEvents();
  for (auto* chip : editor->findChildren<DTagChip*>()) {
    if (!chip->isVisible()) continue;
    EXPECT_LE(chip->mapTo(editor.get(), QPoint(chip->width(), 0)).x(), editor->width()) << "a chip ran out";
  }
  editor->addField()->setText("units");
  test::click(editor->findChild<DButton*>(QStringLiteral("paper-keyword-add")));
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].last(), "units");
  EXPECT_EQ(editor->addField()->text(), "");
}

TEST_F(PaperKeywordsEditorTest, TheEmptyTextSaysWhetherYouMayAdd) {
  for (bool canEdit : {true, false}) {
    auto editor = make(canEdit);
    editor->setKeywords({});
    QStringList texts;
    for (auto* label : editor->findChildren<TextLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(canEdit ? "No keywords yet — add the terms you want this paper to match on."
                                       : "No keywords recorded."))
        << canEdit;
    // A reader without edit rights gets no add field at all, so callers must expect null.
    EXPECT_EQ(editor->addField() != nullptr, canEdit);
  }
}

}  // namespace
}  // namespace quorvel
