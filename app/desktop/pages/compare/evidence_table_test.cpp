#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "design/focus_highlight.h"
#include "design/kit_test_support.h"
#include "desktop/pages/compare/evidence_cell.h"
#include "desktop/pages/compare/evidence_grid.h"
#include "desktop/pages/compare/evidence_table.h"

namespace quorvel {
namespace {

using nlohmann::json;

// Two papers (the second unavailable) and the columns given; each cell's
// value, with a quote on page 1 in the first column of the first row.
struct Sent {
  qint64 paperId;
  QString key;
  QString value;
};

class EvidenceTableTest : public test::KitTest {
 protected:
  static TableResult tableOf(const std::vector<std::vector<std::string>>& values) {
    json columns = json::array();
    for (std::size_t c = 0; c < values.front().size(); ++c)
      columns.push_back({{"key", "k" + std::to_string(c)}, {"label", "Column " + std::to_string(c)}});
    json rows = json::array();
    for (std::size_t r = 0; r < values.size(); ++r) {
      json cells = json::object();
      for (std::size_t c = 0; c < values[r].size(); ++c)
        cells["k" + std::to_string(c)] = {{"value", values[r][c]}, {"reported", true}};
      if (r == 0) {
        cells["k0"]["quote"] = "A quote";
        cells["k0"]["page"] = 1;
      }
      rows.push_back({{"paper_id", r == 0 ? 1 : 2}, {"cells", cells}});
    }
    return TableResult::fromJson(shareJson(Json::parse(json({{"columns", columns}, {"rows", rows}}).dump())));
  }
  EvidenceTable::Options optionsOf(const std::vector<std::vector<std::string>>& values) {
    EvidenceTable::Options options;
    options.comparison = ComparisonWorkspace::fromJson(Json::parse(
        json({{"id", "c"},
              {"papers",
               {{{"id", 1}, {"title", "First"}}, {{"id", 2}, {"title", "Second"}, {"unavailable", true}}}}})
            .dump()));
    options.analysisId = QStringLiteral("t");
    options.result = tableOf(values);
    options.editable = true;
    options.onEditCell = [this](const QString&, qint64 paper, const QString& key, const QString& value) {
      sent.push_back({paper, key, value});
    };
    options.onOpenPaper = [this](qint64 paper, std::optional<qint64> page) {
      opened.emplace_back(paper, page);
    };
    return options;
  }
  // The table between two fields in a shown window.
  EvidenceTable* show(EvidenceTable::Options options, int width = 900) {
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    before = new QLineEdit;
    table = new EvidenceTable(std::move(options));
    after = new QLineEdit;
    column->addWidget(before);
    column->addWidget(table);
    column->addWidget(after);
    column->addStretch(1);
    window->resize(width, 900);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    // The pointer is wherever an earlier test left it: moved off the cells,
    // no field keeps an editor.
    test::hover(table->body(), QPoint(1, 1));
    QApplication::processEvents();
    return table;
  }
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QApplication::processEvents();
  }
  [[nodiscard]] QWidget* body() const { return table->body(); }

  std::unique_ptr<QWidget> window;
  QLineEdit* before = nullptr;
  EvidenceTable* table = nullptr;
  QLineEdit* after = nullptr;
  std::vector<Sent> sent;
  std::vector<std::pair<qint64, std::optional<qint64>>> opened;
};

// The field a cell paints with no editor over it is the field its editor
// shows: the same lines in the same places, so the editor that comes with
// the pointer or the focus changes no pixel.
TEST_F(EvidenceTableTest, AFieldPaintsItsTextAsItsEditorShowsIt) {
  const std::vector<std::vector<std::string>> values = {
      {"Short", "A value long enough to wrap in its column, and then some more words to wrap again",
       "Line one\nLine two\r\nLine three\rLine four", ""},
      {"Averyveryverylongunbreakablewordthatmustbreakanywhereinsidethefieldbecauseitistoolong",
       "Tabs\tand  double  spaces",
       "Non\u00a0breaking\u00a0spaces\u00a0keep\u00a0their\u00a0words\u00a0together",
       "Trailing spaces   \n\n"}};
  show(optionsOf(values), 1100);
  // The other looks are put in force over the table already shown.
  QuorvelAppearance larger;
  larger.textSize = QuorvelTextSize::large;
  const std::pair<Brightness, QuorvelAppearance> looks[] = {
      {Brightness::light, {}}, {Brightness::dark, {}}, {Brightness::light, larger}};
  QList<QImage> firstFields;
  for (const auto& [brightness, appearance] : looks) {
    useTheme(brightness, appearance);
    QApplication::processEvents();
    firstFields.append(body()->grab(table->cell(0, 0)->fieldRect()).toImage());
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 4; ++c) {
        EvidenceCell* cell = table->cell(r, c);
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->field());
        const QRect field = cell->fieldRect();
        const QImage painted = body()->grab(field).toImage();
        const int height = body()->height();
        CellField* editor = cell->openEditor();
        QApplication::processEvents();
        EXPECT_EQ(editor->geometry(), field) << r << "," << c;
        EXPECT_EQ(editor->toPlainText(), cell->text());
        EXPECT_EQ(body()->height(), height) << "the editor's text takes the lines the painted one took";
        EXPECT_TRUE(body()->grab(field).toImage() == painted) << "cell " << r << "," << c;
        cell->dropEditor();
      }
    }
  }
  EXPECT_FALSE(firstFields[0] == firstFields[1]) << "the dark look paints in its own colours";
  EXPECT_GT(firstFields[2].height(), firstFields[0].height()) << "larger text, taller fields";
}

TEST_F(EvidenceTableTest, AnEditorComesWithThePointerAndLeavesItsTextInTheCell) {
  show(optionsOf({{"Stored", "Other"}, {"Third", "Fourth"}}));
  EvidenceCell* cell = table->cell(0, 0);
  EvidenceCell* other = table->cell(1, 1);
  test::hover(body(), cell->fieldRect().center());
  ASSERT_TRUE(cell->field()) << "the pointer over a field finds an editor there";
  EXPECT_EQ(cell->field()->toPlainText(), "Stored");
  test::hover(body(), other->fieldRect().center());
  ASSERT_TRUE(other->field());
  QTRY_VERIFY(!cell->field());

  // Typed, left for another field: sent, and the text stays painted in the
  // cell once the editor has gone.
  CellField* editor = cell->edit(Qt::MouseFocusReason);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Typed "));
  after->setFocus(Qt::MouseFocusReason);
  test::unhover(other->field());
  test::hover(body(), table->paperLinkRect(1).center());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value, "Typed");
  EXPECT_EQ(sent[0].paperId, 1);
  EXPECT_EQ(sent[0].key, "k0");
  QTRY_VERIFY(!cell->field() && !other->field());
  EXPECT_EQ(cell->text(), "Typed ");

  // No answer came (a failed save): the typed text is sent again the next
  // time the field lets go, even with no key pressed in between.
  cell->edit(Qt::MouseFocusReason);
  EXPECT_EQ(cell->field()->toPlainText(), "Typed ");
  after->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].value, "Typed");

  // The answer brings the saved value: the field shows it, and sends nothing more.
  EvidenceTable::Options saved = optionsOf({{"Typed", "Other"}, {"Third", "Fourth"}});
  table->setOptions(saved);
  QTRY_VERIFY(!cell->field());
  EXPECT_EQ(cell->text(), "Typed");
  cell->edit(Qt::MouseFocusReason);
  after->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(table->rebuilds(), 1);
}

TEST_F(EvidenceTableTest, AFieldGrowsItsRowWhileTyping) {
  show(optionsOf({{"One", "Two"}, {"Three", "Four"}}));
  EvidenceCell* cell = table->cell(0, 1);
  const int height = body()->height();
  const int below = table->cell(1, 0)->rect().top();
  CellField* editor = cell->edit(Qt::MouseFocusReason);
  editor->moveCursor(QTextCursor::End);
  for (const QString& line :
       {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}) {
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, line);
  }
  QApplication::processEvents();
  EXPECT_GT(body()->height(), height);
  EXPECT_GT(table->cell(1, 0)->rect().top(), below) << "the rows below move down";
  EXPECT_EQ(editor->geometry(), cell->fieldRect());
  EXPECT_EQ(table->scrollArea()->height(), body()->height());
  EXPECT_EQ(editor->verticalScrollBar()->value(), 0) << "the whole text shows";
}

// A pane narrowed below the table's width scrolls it sideways, and the table
// grows by its scroll bar so that the last row is not under it.
TEST_F(EvidenceTableTest, ANarrowPaneKeepsRoomForTheScrollBar) {
  show(optionsOf({{"A", "B"}, {"C", "D"}}), 900);
  EXPECT_EQ(table->scrollArea()->height(), body()->height());
  window->resize(500, 900);
  QApplication::processEvents();
  EXPECT_EQ(table->columnWidth(), 210) << "the columns keep their narrowest width";
  EXPECT_GT(body()->width(), table->width());
  EXPECT_EQ(table->scrollArea()->height(),
            body()->height() + table->scrollArea()->horizontalScrollBar()->sizeHint().height());
}

// Tab walks the table in reading order: each row's paper link, then each
// cell's field, evidence line and page link; Return presses a link; past
// either end Tab goes on to what lies around the table.
TEST_F(EvidenceTableTest, TabWalksTheLinksAndFieldsAndLeavesTheTable) {
  show(optionsOf({{"A", "B"}, {"C", "D"}}));
  setKeyboardNavigation(true);
  before->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), body()) << "the first paper's link";
  EXPECT_TRUE(test::accessibleParts(body()).contains(QStringLiteral("First [focused]")));
  press(Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::pair<qint64, std::optional<qint64>>{1, std::nullopt}));

  press(Qt::Key_Tab);
  ASSERT_TRUE(table->cell(0, 0)->field());
  EXPECT_EQ(QApplication::focusWidget(), table->cell(0, 0)->field());
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), body()) << "the evidence line";
  press(Qt::Key_Space);
  EXPECT_TRUE(table->cell(0, 0)->evidenceOpen());
  press(Qt::Key_Tab);
  press(Qt::Key_Return);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], (std::pair<qint64, std::optional<qint64>>{1, 1})) << "the page link";
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table->cell(0, 1)->field());
  // The editor a Tab left goes.
  QTRY_VERIFY(!table->cell(0, 0)->field());
  // The unavailable paper's link is no stop; its cells' fields are.
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table->cell(1, 0)->field());
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table->cell(1, 1)->field());
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), table->cell(1, 1)->field());
  press(Qt::Key_Backtab);
  press(Qt::Key_Backtab);
  press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), body());
  EXPECT_TRUE(test::accessibleParts(body()).contains(QStringLiteral("Open page 1 [focused]")));
  EXPECT_TRUE(sent.empty()) << "fields walked through send nothing";
}

TEST_F(EvidenceTableTest, ATableOfReadOnlyCellsTakesTabOnlyAtItsLinks) {
  EvidenceTable::Options options = optionsOf({{"A"}, {"B"}});
  options.editable = false;
  show(std::move(options));
  before->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), body()) << "the evidence line, past the read-only field";
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);

  EvidenceTable::Options inert = optionsOf({{"A"}, {"B"}});
  inert.editable = false;
  inert.onOpenPaper = {};
  inert.result = TableResult::fromJson(shareJson(Json::parse(
      json({{"columns", {{{"key", "k0"}}}}, {"rows", {{{"paper_id", 1}, {"cells", json::object()}}}}})
          .dump())));
  table->setOptions(std::move(inert));
  EXPECT_EQ(body()->focusPolicy(), Qt::NoFocus) << "nothing to reach";
}

TEST_F(EvidenceTableTest, AssistiveTechnologySeesEveryPaintedPart) {
  EvidenceTable::Options options = optionsOf({{"Value", "Other"}, {"", ""}});
  Json record = *options.result->raw();
  record["columns"][0]["description"] = "What the paper reports";
  record["rows"][1]["cells"]["k0"]["reported"] = false;
  options.result = TableResult::fromJson(shareJson(record));
  show(std::move(options));
  QAccessibleInterface* head = test::findAccessible(table->body(), QAccessible::ColumnHeader, "Column 0");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->text(QAccessible::Description), "What the paper reports");
  QAccessibleInterface* link = test::findAccessible(table->body(), QAccessible::Button, "First");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->state().disabled);
  QAccessibleInterface* inert = test::findAccessible(table->body(), QAccessible::StaticText, "Second");
  ASSERT_TRUE(inert);
  EXPECT_TRUE(inert->state().disabled);
  EXPECT_TRUE(test::findAccessible(table->body(), QAccessible::StaticText, "NOT REPORTED"));

  // A field is named by its column and its paper, and its text is its value.
  EXPECT_FALSE(test::findAccessible(table->body(), QAccessible::EditableText, "Cell"));
  QAccessibleInterface* field =
      test::findAccessible(table->body(), QAccessible::EditableText, "Column 0, First");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(QAccessible::Value), "Value");
  EXPECT_TRUE(test::findAccessible(table->body(), QAccessible::EditableText, "Column 1, Second"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(table->body())->role(), QAccessible::Table);
  EXPECT_EQ(test::unnamedControls(table->body()), QStringList());
  EXPECT_FALSE(field->state().readOnly);
  ASSERT_TRUE(test::runAccessibleAction(field, QAccessibleActionInterface::pressAction()));
  ASSERT_TRUE(table->cell(0, 0)->field());
  EXPECT_EQ(QApplication::focusWidget(), table->cell(0, 0)->field()) << "pressing the field edits it";

  QAccessibleInterface* evidence = test::findAccessible(table->body(), QAccessible::Button, "Evidence");
  ASSERT_TRUE(evidence);
  EXPECT_EQ(evidence->text(QAccessible::Description), "Evidence · p. 1");
  EXPECT_FALSE(evidence->state().expanded);
  ASSERT_TRUE(test::runAccessibleAction(evidence, QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(table->cell(0, 0)->evidenceOpen());
  EXPECT_TRUE(test::findAccessible(table->body(), QAccessible::StaticText, "“A quote”"));
  QAccessibleInterface* page = test::findAccessible(table->body(), QAccessible::Button, "Open page 1");
  ASSERT_TRUE(page);
  ASSERT_TRUE(test::runAccessibleAction(page, QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(opened, (std::vector<std::pair<qint64, std::optional<qint64>>>{{1, 1}}));
}

// A new table shape (a column added) while a field is being edited: the
// cells are made anew, the old editor goes without sending, and the focus
// stays in the table rather than jumping to the next field.
TEST_F(EvidenceTableTest, ANewShapeWhileEditingDropsTheEditorAndSendsNothing) {
  show(optionsOf({{"A", "B"}, {"C", "D"}}));
  CellField* editor = table->cell(0, 0)->edit(Qt::MouseFocusReason);
  QTest::keyClicks(editor, QStringLiteral("typed"));
  const QPointer<CellField> gone(editor);
  table->setOptions(optionsOf({{"A", "B", "E"}, {"C", "D", "F"}}));
  EXPECT_EQ(table->rebuilds(), 2);
  EXPECT_FALSE(table->cell(0, 0)->field());
  EXPECT_EQ(table->cell(0, 0)->text(), "A");
  EXPECT_EQ(QApplication::focusWidget(), body());
  QTRY_VERIFY(!gone);
  EXPECT_TRUE(sent.empty());

  // And the table closed while a field holds typed text sends nothing either.
  QTest::keyClicks(table->cell(1, 2)->edit(Qt::MouseFocusReason), QStringLiteral("more"));
  delete std::exchange(table, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace quorvel
