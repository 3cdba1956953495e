#include "desktop/widgets/d_fields.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {
namespace {

using test::Stage;

class DTextFieldTest : public test::KitTest {
 protected:
  static DTextField::Options lines(std::optional<int> maxLines, bool obscure = false) {
    DTextField::Options options;
    options.maxLines = maxLines;
    options.obscure = obscure;
    options.height = 76;
    return options;
  }
};

TEST_F(DTextFieldTest, AbsentMaxLinesGivesAMultiLineFrameAlignedAtTheTop) {
  auto* field = new DTextField(lines(std::nullopt));
  Stage stage(field, QSize(300, 76));
  EXPECT_TRUE(field->isMultiLine());
  ASSERT_NE(field->textEdit(), nullptr);
  EXPECT_EQ(field->editor()->geometry().topLeft(), QPoint(10, 10));
  EXPECT_EQ(field->editor()->geometry().bottom() + 1, 76 - 10);
}

TEST_F(DTextFieldTest, ObscuredFieldEditsOneLineInsideTheMultiLineFrame) {
  auto* field = new DTextField(lines(std::nullopt, true));
  Stage stage(field, QSize(300, 76));
  EXPECT_TRUE(field->isMultiLine());
  EXPECT_TRUE(field->editsOneLine());
  ASSERT_NE(field->lineEdit(), nullptr);
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->editor()->geometry().top(), 10);
}

TEST_F(DTextFieldTest, ObscuredSingleLineShowsBullets) {
  auto* field = new DTextField(lines(1, true));
  Stage stage(field, QSize(300, 36));
  field->setText(QStringLiteral("secret"));
  EXPECT_EQ(field->lineEdit()->displayText(), QString(6, QChar(0x2022)));
}

TEST_F(DTextFieldTest, GrowsWithItsTextUpToItsLineLimit) {
  auto options = lines(4);
  options.height = 40;
  DTextField field(options);
  field.resize(300, field.sizeHint().height());
  const int one = field.sizeHint().height();
  EXPECT_EQ(one, 40);
  field.setText(QStringLiteral("one\ntwo\nthree"));
  const int three = field.sizeHint().height();
  EXPECT_GT(three, one);
  field.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
  const int capped = field.sizeHint().height();
  field.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
  EXPECT_EQ(field.sizeHint().height(), capped);
}

// A multi-line field sets its text at 1.5 times its size and grows when the
// text wraps, so no line is cut at the bottom of the frame.
TEST_F(DTextFieldTest, AMultiLineFieldGrowsWithWrappedTextAtItsLineHeight) {
  auto options = lines(std::nullopt);
  options.height = 40;
  auto* field = new DTextField(options);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(field);
  column->addStretch(1);
  Stage stage(box, QSize(200, 400));
  const double line = 13 * 1.5;
  field->setText(QStringLiteral("one\ntwo"));
  QCoreApplication::processEvents();
  EXPECT_NEAR(field->textEdit()->document()->size().height(), 2 * line, 0.5)
      << "two lines at 1.5 line height";
  field->setText(
      QStringLiteral("A brief that runs on past the width of this narrow field and so wraps "
                     "onto several lines of text"));
  QCoreApplication::processEvents();
  const double text = field->textEdit()->document()->size().height();
  EXPECT_GE(text, 3 * line - 0.5) << "the text wraps";
  EXPECT_EQ(field->height(), int(std::ceil(text + 20))) << "the frame grows to the wrapped text";
  EXPECT_EQ(field->textEdit()->verticalScrollBar()->maximum(), 0) << "no line is cut off";
}

TEST_F(DTextFieldTest, BorderFollowsFocusAndStrength) {
  auto options = lines(1);
  options.height = 36;
  auto* strong = new DTextField(options);
  Stage stage(strong, QSize(300, 36));
  EXPECT_TRUE(test::near(stage.at(150, 0), tokens().borderStrong));
  strong->editor()->setFocus();
  QApplication::setActiveWindow(stage.window());
  strong->editor()->setFocus(Qt::MouseFocusReason);
  settle();
  ASSERT_TRUE(strong->editorHasFocus());
  EXPECT_TRUE(test::near(stage.at(150, 0), tokens().focusRing));
  // The soft ring shows for mouse focus too.
  EXPECT_TRUE(
      test::near(stage.at(150, -2), test::over(withAlpha(tokens().focusRing, 0.12), tokens().canvas)));

  options.strongBorder = false;
  auto* plain = new DTextField(options);
  Stage other(plain, QSize(300, 36));
  EXPECT_TRUE(test::near(other.at(150, 0), tokens().border));
}

TEST_F(DTextFieldTest, DisabledFieldSitsOnCanvasAndIgnoresTyping) {
  auto options = lines(1);
  options.height = 36;
  options.strongBorder = false;
  auto* field = new DTextField(options);
  Stage stage(field, QSize(300, 36));
  stage.window()->setPalette(QPalette(Qt::white));
  field->setFieldEnabled(false);
  settle();
  EXPECT_TRUE(test::near(stage.at(150, 18), tokens().canvas));
  EXPECT_TRUE(test::near(stage.at(150, 0), tokens().border));
  QTest::keyClicks(field->editor(), QStringLiteral("abc"));
  EXPECT_EQ(field->text(), QString());
}

TEST_F(DTextFieldTest, ClickOnTheIconFocusesTheEditorUnlessBare) {
  auto options = lines(1);
  options.height = 36;
  options.icon = icons::search;
  auto* framed = new DTextField(options);
  Stage stage(framed, QSize(300, 36));
  QApplication::setActiveWindow(stage.window());
  test::click(framed, QPoint(16, 18));
  EXPECT_TRUE(framed->editorHasFocus());

  options.bare = true;
  auto* bare = new DTextField(options);
  Stage other(bare, QSize(300, 36));
  QApplication::setActiveWindow(other.window());
  // The window hands its first editor the focus as it becomes active.
  bare->editor()->clearFocus();
  test::click(bare, QPoint(6, 18));
  EXPECT_FALSE(bare->editorHasFocus());
}

// A click into the text itself (not only the frame around it) and Tab both
// reach the editor, one line or several.
TEST_F(DTextFieldTest, TheEditorTakesTheFocusByClickAndByTab) {
  for (const std::optional<int> maxLines : {std::optional<int>(1), std::optional<int>(4)}) {
    SCOPED_TRACE(maxLines.value_or(0));
    auto options = lines(maxLines);
    options.height = 36;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* first = new DTextField(options, column);
    auto* second = new DTextField(options, column);
    layout->addWidget(first);
    layout->addWidget(second);
    Stage stage(column, QSize(300, 120));
    QApplication::setActiveWindow(stage.window());
    QWidget* editor = second->editor();
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(20, editor->height() / 2));
    EXPECT_TRUE(second->editorHasFocus()) << "a click into the text";
    QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("ab"));
    EXPECT_EQ(second->text(), "ab");

    first->editor()->setFocus();
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    EXPECT_TRUE(second->editorHasFocus()) << "Tab goes from field to field";
  }
}

TEST_F(DTextFieldTest, EnterSubmitsAndEditsReportEachChange) {
  auto options = lines(1);
  DTextField field(options);
  QStringList changes, submitted;
  field.setOnChanged([&](const QString& text) { changes << text; });
  field.setOnSubmitted([&](const QString& text) { submitted << text; });
  QTest::keyClicks(field.editor(), QStringLiteral("ab"));
  QTest::keyClick(field.editor(), Qt::Key_Return);
  EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
  EXPECT_EQ(submitted, QStringList{QStringLiteral("ab")});
  field.setText(QStringLiteral("set by the caller"));
  EXPECT_EQ(changes.size(), 2);  // programmatic text is not an edit
}

// A multi-line field keeps its text edit by edit rather than reading the
// document whole at each one: after every kind of edit the text handed to
// the change action and read back is the document's own.
TEST_F(DTextFieldTest, TheTextHandedOnIsTheDocumentsAfterEveryEdit) {
  auto* field = new DTextField(lines(std::nullopt));
  Stage stage(field, QSize(300, 200));
  QStringList changes;
  field->setOnChanged([&](const QString& text) { changes << text; });
  QTextEdit* edit = field->textEdit();
  QApplication::setActiveWindow(stage.window());
  edit->setFocus();
  const auto caretAt = [edit](int position, int anchor = -1) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(anchor < 0 ? position : anchor);
    if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
  };
  const std::function<void()> edits[] = {
      [&] { QTest::keyClicks(edit, QStringLiteral("first line")); },
      [&] { QTest::keyClick(edit, Qt::Key_Return); },
      [&] { QTest::keyClicks(edit, QStringLiteral("second\u00a0line")); },
      [&] {
        caretAt(3);
        QTest::keyClick(edit, Qt::Key_Backspace);
      },
      [&] {
        caretAt(2, 14);  // across the line end
        QTest::keyClicks(edit, QStringLiteral("X"));
      },
      [&] { edit->insertPlainText(QStringLiteral("pasted\nover\nlines")); },
      [&] { edit->undo(); },
      [&] { edit->redo(); },
      [&] {
        caretAt(0, int(edit->document()->characterCount()) - 1);  // everything
        QTest::keyClick(edit, Qt::Key_Delete);
      },
      [&] { QTest::keyClicks(edit, QStringLiteral("again")); },
      [&] { field->setText(QStringLiteral("set\nby the caller")); },
      [&] {
        caretAt(int(edit->document()->characterCount()) - 1);
        QTest::keyClicks(edit, QStringLiteral(" end"));
      },
  };
  for (std::size_t i = 0; i < std::size(edits); ++i) {
    const qsizetype before = changes.size();
    edits[i]();
    EXPECT_EQ(field->text(), edit->toPlainText()) << "edit " << i;
    if (changes.size() > before) {
      EXPECT_EQ(changes.back(), edit->toPlainText()) << "edit " << i;
    }
  }
  EXPECT_EQ(field->text(), QStringLiteral("set\nby the caller end"));
}

// The height at the editor's own width is its own layout's; other widths
// are measured on a copy, and follow the text as it changes.
TEST_F(DTextFieldTest, HeightsAtEveryWidthFollowTheText) {
  auto options = lines(std::nullopt);
  options.height = 40;
  options.bare = true;
  auto* field = new DTextField(options);
  Stage stage(field, QSize(300, 200));
  const auto fresh = [&](int width) {
    DTextField copy(options);
    copy.setText(field->text());
    return copy.heightForWidth(width);
  };
  for (const QString& text : {QStringLiteral("one"), QString(400, u'w'), QStringLiteral("a\nb\nc\nd\ne")}) {
    field->setText(text);
    QCoreApplication::processEvents();
    for (const int width : {300, 120, 300, 120})
      EXPECT_EQ(field->heightForWidth(width), fresh(width)) << width;
  }
}

TEST_F(DTextFieldTest, LengthLimitCutsPastedText) {
  for (std::optional<int> maxLines : {std::optional<int>(1), std::optional<int>()}) {
    auto options = lines(maxLines);
    options.maxLength = 255;
    DTextField field(options);
    QApplication::clipboard()->setText(QString(300, QLatin1Char('x')));
    if (field.lineEdit())
      field.lineEdit()->paste();
    else
      field.textEdit()->paste();
    EXPECT_EQ(field.text().size(), 255);
  }
}

TEST_F(DTextFieldTest, TrailingButtonSitsAtTheRightEnd) {
  auto options = lines(1);
  auto* field = new DTextField(options);
  auto* trailing = new DIconButton(icons::calendar, QStringLiteral("Choose due date"), [] {});
  trailing->setButtonSize(24);
  field->setTrailing(trailing);
  Stage stage(field, QSize(300, 36));
  EXPECT_EQ(trailing->geometry().right() + 1, 300 - 10);
  EXPECT_EQ(field->editor()->geometry().right() + 1, 300 - 10 - 24 - 8);
}

TEST_F(DTextFieldTest, HintNamesTheEditorForAssistiveTechnology) {
  auto options = lines(1);
  options.hint = QStringLiteral("Search projects…");
  DTextField field(options);
  EXPECT_EQ(field.editor()->accessibleName(), QStringLiteral("Search projects…"));
  options.semanticLabel = QStringLiteral("Project filter");
  DTextField named(options);
  EXPECT_EQ(named.editor()->accessibleName(), QStringLiteral("Project filter"));
}

class DFormFieldTest : public test::KitTest {};

TEST_F(DFormFieldTest, ErrorReplacesHelpAndRequiredAddsARedStar) {
  DFormField form(QStringLiteral("Project name"), new DTextField, true, QStringLiteral("Shown to members."));
  EXPECT_EQ(form.shownNote(), QStringLiteral("Shown to members."));
  form.setError(QStringLiteral("Enter a name."));
  EXPECT_EQ(form.shownNote(), QStringLiteral("Enter a name."));
  form.setError(QString());
  EXPECT_EQ(form.shownNote(), QStringLiteral("Shown to members."));
  auto* star = form.findChild<QWidget*>(QStringLiteral("required"));
  ASSERT_NE(star, nullptr);
  form.resize(320, form.sizeHint().height());
  EXPECT_TRUE(test::containsColour(test::render(star), tokens().danger, 20));
  DFormField optional(QStringLiteral("Brief"), new DTextField);
  EXPECT_EQ(optional.findChild<QWidget*>(QStringLiteral("required")), nullptr);
}

TEST_F(DFormFieldTest, NoNoteMeansNoGapUnderTheField) {
  auto* field = new DTextField;
  DFormField form(QStringLiteral("Email"), field);
  form.resize(320, form.sizeHint().height());
  test::render(&form);
  EXPECT_EQ(form.height(), field->geometry().bottom() + 1);
}

class DSearchFieldTest : public test::KitTest {};

TEST_F(DSearchFieldTest, ReportsEveryKeystrokeWithoutDelay) {
  QStringList changes;
  DSearchField search(QStringLiteral("Search the library…"), [&](const QString& text) { changes << text; });
  EXPECT_EQ(search.sizeHint().height(), 36);
  EXPECT_FALSE(search.options().strongBorder);
  EXPECT_EQ(search.options().icon, icons::search);
  QTest::keyClicks(search.editor(), QStringLiteral("gan"));
  EXPECT_EQ(changes, (QStringList{QStringLiteral("g"), QStringLiteral("ga"), QStringLiteral("gan")}));
}

}  // namespace
}  // namespace quorvel
