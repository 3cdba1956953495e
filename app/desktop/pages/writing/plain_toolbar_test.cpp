/*
 * Checks the pure builders first, comparing whole JSON values, and then one toolbar on a
 * controller that has no editor attached. The toolbar test works on a single bar in sequence: it
 * starts without images, replaces the inputs, and then presses buttons and reads the menus.
 * Counters and lists filled by the callbacks show what a press did.
 */
#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/pages/writing/plain_toolbar.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"

namespace quorvel {
namespace {

// 4 and -1 sit just outside the headings on either side and must read as a paragraph.
TEST(PlainToolbarTextTest, TheBlockLabelNamesHeadingsOneToThreeOnly) {
  const std::pair<int, const char*> cases[] = {{0, "Paragraph"}, {1, "Heading 1"}, {2, "Heading 2"},
                                               {3, "Heading 3"}, {4, "Paragraph"}, {-1, "Paragraph"}};
  for (const auto& [heading, label] : cases) EXPECT_EQ(plainBlockLabel(heading), label) << heading;
}

TEST(PlainToolbarTextTest, ATableHasAHeaderRowAndEveryCellOneEmptyParagraph) {
  const Json table = plainTableNode(3, QStringLiteral("Results"));
  EXPECT_EQ(table["type"], "table");
  EXPECT_EQ(table["attrs"], (Json{{"caption", "Results"}}));
  // The size is asserted, not just expected, so the indexing below cannot run past the array. The
  // inner check on the cells is the same.
  ASSERT_EQ(table["content"].size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    const Json& row = table["content"][r];
    EXPECT_EQ(row["type"], "tableRow");
    ASSERT_EQ(row["content"].size(), 3u);
    for (const Json& cell : row["content"]) {
      // Comparing the whole cell also fails on an extra attribute or a second child.
      EXPECT_EQ(cell, (Json{{"type", r == 0 ? "tableHeader" : "tableCell"},
                            {"content", Json::array({Json{{"type", "paragraph"}}})}}));
    }
  }
  EXPECT_EQ(plainTableNode(2, QString())["attrs"]["caption"], "") << "an empty caption is kept";
}

TEST(PlainToolbarTextTest, AnImageNodeCarriesTheFileCentredAtFullWidth) {
  const PlainImageFile image{"f9", "setup.png", "figures/setup.png", "https://svc/files/f9/raw"};
  EXPECT_EQ(plainImageNode(image, QStringLiteral("The rig")), (Json{{"type", "writingImage"},
                                                                    {"attrs",
                                                                     {{"fileId", "f9"},
                                                                      {"path", "figures/setup.png"},
                                                                      {"src", "https://svc/files/f9/raw"},
                                                                      {"alt", "setup.png"},
                                                                      {"caption", "The rig"},
                                                                      {"width", 100},
                                                                      {"align", "center"}}}}));
}

// The cases cover a new comment, a changed one, an emptied one, and an empty answer with nothing
// active, which still gives unsetMark. The first answer has spaces around it and expects them
// trimmed.
TEST(PlainToolbarTextTest, TheCommentAnswerAddsChangesOrRemovesTheComment) {
  struct Case {
    const char* active;
    const char* answer;
    PlainCommand expected;
  };
  const Case cases[] = {
      {"",
       "  Check this  ",
       {"setMark", Json::array({"writingComment", Json{{"id", "id-1"}, {"body", "Check this"}}})}},
      {"Old", "New body", {"updateAttributes", Json::array({"writingComment", Json{{"body", "New body"}}})}},
      {"Old", "   ", {"unsetMark", Json::array({"writingComment"})}},
      {"", "", {"unsetMark", Json::array({"writingComment"})}},
  };
  // The id is fixed, so whole commands can be compared. It shows up just in the first case, where
  // a mark is set; the active and answered texts name a failing case.
  for (const Case& c : cases)
    EXPECT_EQ(plainCommentCommand(c.active, c.answer, "id-1"), c.expected) << c.active << "|" << c.answer;
}

TEST(PlainToolbarTextTest, ALinkIsSetOnlyToASafeAddressAndAnEmptyOneRemovesIt) {
  // Folds both outcomes into one Json. A refusal becomes a plain string, which equals none of the
  // chains expected below, so an unexpected refusal fails the comparison.
  const auto chain = [](const QString& answer) {
    const auto outcome = plainLinkChain(answer);
    return std::holds_alternative<Json>(outcome) ? std::get<Json>(outcome) : Json("refused");
  };
  EXPECT_EQ(chain(QStringLiteral("  https://example.org/a  ")),
            Json::array({Json::array({"extendMarkRange", "link"}),
                         Json::array({"setLink", Json{{"href", "https://example.org/a"}}})}));
  // The first index picks the second step of the chain, the next one that step's argument. A place
  // in the document passes without a scheme.
  EXPECT_EQ(chain(QStringLiteral("#methods"))[1][1]["href"], "#methods");
  EXPECT_EQ(chain(QStringLiteral(" ")),
            Json::array({Json::array({"extendMarkRange", "link"}), Json::array({"unsetLink"})}));
  // Each of these schemes has to give a refusal and not a chain, and the exact wording is part of
  // the check because the user sees it.
  for (const char* unsafe : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"}) {
    const auto outcome = plainLinkChain(QString::fromUtf8(unsafe));
    ASSERT_TRUE(std::holds_alternative<PlainRefusal>(outcome)) << unsafe;
    EXPECT_EQ(std::get<PlainRefusal>(outcome).message,
              "A link can go to an http, https or mailto address, or to #a-place in the document.");
  }
}

class PlainToolbarTest : public test::KitTest {};

TEST_F(PlainToolbarTest, WithoutAnEditorNothingIsActiveAndTheImageMenuSaysToUploadFirst) {
  PlainEditorController controller;
  int cited = 0;
  QStringList messages;
  // The controller, the counter and the message list are declared before the bar, so they outlive
  // it: it holds a reference to the first, and its callbacks write to the others.
  PlainToolbar bar(controller, {.images = {},
                                .onCite = [&cited] { ++cited; },
                                .citeTooltip = QStringLiteral("Cite (CTRL ⇧C)"),
                                .showMessage = [&messages](const QString& m) { messages << m; }});
  bar.resize(700, PlainToolbar::barHeight);
  bar.show();
  EXPECT_EQ(bar.objectName(), "plain-toolbar");
  EXPECT_EQ(bar.blockLabel(), "Paragraph");
  for (WritingBarButton* button : {bar.boldButton(), bar.italicButton(), bar.listButton(), bar.linkButton(),
                                   bar.tableButton(), bar.commentButton()})
    EXPECT_FALSE(button->isActive());
  const QList<DMenuItem> none = bar.imageItems();
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none.first().label, "Upload an image in Files first.");
  // The hint is listed but cannot be chosen, so it starts no insert.
  EXPECT_FALSE(none.first().choosable());

  // The callbacks are passed again because setInputs() replaces the whole set.
  bar.setInputs({.images = {{"f1", "a.png", "figures/a.png", "u1"}, {"f2", "b.png", "b.png", "u2"}},
                 .onCite = [&cited] { ++cited; },
                 .citeTooltip = QStringLiteral("Cite (CTRL ⇧C)"),
                 .showMessage = [&messages](const QString& m) { messages << m; }});
  QStringList labels;
  for (const DMenuItem& item : bar.imageItems()) labels << item.label;
  // Entries are named by path, not by file name: a.png appears with its folder.
  EXPECT_EQ(labels, (QStringList{"figures/a.png", "b.png"}));

  test::click(bar.citeButton());
  // One click gives one call, though refresh() has set the action more than once by now.
  EXPECT_EQ(cited, 1);
  EXPECT_EQ(bar.citeButton()->toolTip(), "Cite (CTRL ⇧C)");

  // A comment needs a selection (or a comment at the caret).
  bar.commentButton()->press();
  // The message is there right after the press: the coroutine reports and returns before it would
  // open a prompt, so the test need not wait.
  EXPECT_EQ(messages, QStringList{"Select the text you want to comment on."});

  QStringList tables;
  for (const DMenuItem& item : bar.tableMenu()->items()) tables << item.label;
  EXPECT_EQ(tables, (QStringList{"2 × 2 table", "3 × 3 table", "4 × 4 table"}));
  QStringList blocks;
  for (const DMenuItem& item : bar.blockMenu()->items()) blocks << item.label;
  EXPECT_EQ(blocks, (QStringList{"Paragraph", "Heading 1", "Heading 2", "Heading 3"}));
  // The toolbar gives the button an icon and a tooltip but no separate name, so the tooltip text
  // has to serve as the accessible name.
  QAccessibleInterface* bold = QAccessible::queryAccessibleInterface(bar.boldButton());
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->text(QAccessible::Name), "Bold");
}

}  // namespace
}  // namespace quorvel
