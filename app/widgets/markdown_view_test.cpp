#include "widgets/markdown_view.h"
#include "widgets/outside_image.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

#include "design/kit_test_support.h"
#include "models/json.h"
#include "outside_pictures.h"
#include "test_support.h"
#include "widgets/markdown_builder.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

QList<NoteLink> paperLink(const QString& id, const QString& title) {
  auto json = std::make_shared<const Json>(
      Json{{"kind", "paper"}, {"id", id.toStdString()}, {"title", title.toStdString()}});
  return {NoteLink::fromJson(json)};
}

QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class QuorvelMarkdownTest : public test::KitTest {
 protected:
  QList<std::pair<QString, QString>> opened;
  OpenLink record() {
    return [this](const QString& kind, const QString& id) { opened.append({kind, id}); };
  }
};

TEST_F(QuorvelMarkdownTest, WikiLinksShowTheLinkTitleAndOpenTheirTarget) {
  QuorvelMarkdown view(QStringLiteral("Read [[paper:12|see this]] and [[note:abc]]."),
                       paperLink(QStringLiteral("12"), QStringLiteral("Attention")), record());
  EXPECT_EQ(view.plainText(), QStringLiteral("Read Attention and Unavailable link."));
  EXPECT_EQ(view.linkAddresses(),
            (QStringList{QStringLiteral("quorvel://paper/12"), QStringLiteral("quorvel://note/abc")}));
  view.activateLink(view.linkAddresses().first());
  view.activateLink(QStringLiteral("https://example.org/paper/12"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), std::make_pair(QStringLiteral("paper"), QStringLiteral("12")));
}

struct MathCase {
  const char* name;
  const char* markdown;
  const char* shown;
};

class MarkdownMathTest : public QuorvelMarkdownTest, public ::testing::WithParamInterface<MathCase> {};

// Without a typesetter, math that parses shows as its source without dollars;
// what is not math keeps its dollars.
TEST_P(MarkdownMathTest, MathOrPlainText) {
  QuorvelMarkdown view(QString::fromUtf8(GetParam().markdown), {});
  EXPECT_EQ(view.plainText(), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownMathTest,
    ::testing::Values(MathCase{"Inline", "Area $x^2$ here", "Area x^2 here"},
                      MathCase{"Display", "$$\\sum_i a_i$$", "\\sum_i a_i"},
                      MathCase{"OnlySpacesStayText", "cost $$ $$ here", "cost $$ $$ here"},
                      MathCase{"LineBreakIsNotInlineMath", "from $a\nto b$ end", "from $a to b$ end"}),
    test::CaseName());

TEST_F(QuorvelMarkdownTest, FailedMathShowsItsSourceInItalics) {
  QuorvelMarkdown view(QStringLiteral("Area $x^2$ here"), {});
  ASSERT_EQ(view.pieces().size(), 1);
  QTextCursor cursor(const_cast<QTextDocument*>(view.pieces().first().document));
  cursor.setPosition(QStringLiteral("Area x").size());
  EXPECT_TRUE(cursor.charFormat().fontItalic());
}

class BoxTexRenderer final : public TexRenderer {
 public:
  std::optional<QImage> render(const QString& tex, bool, const QFont&, const QColor&) override {
    if (tex.contains(QStringLiteral("\\bad"))) return std::nullopt;
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
  }
};

TEST_F(QuorvelMarkdownTest, TypesetMathBecomesAnImageAndRejectedMathStaysSource) {
  QuorvelMarkdown view(QStringLiteral("a $x$ b $\\bad$ c"), {});
  view.setTexRenderer(std::make_shared<BoxTexRenderer>());
  ASSERT_EQ(view.pieces().size(), 1);
  EXPECT_EQ(view.pieces().first().document->toPlainText(), QStringLiteral("a \uFFFC b \\bad c"));
}

TEST_F(QuorvelMarkdownTest, OnlyLowerCaseNoteAssetAddressesLoad) {
  const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  QStringList requested;
  LoadAsset load = [&](const QString& asset) -> QCoro::Task<QByteArray> {
    requested << asset;
    co_return pngBytes(QSize(40, 20));
  };
  QuorvelMarkdown view(
      QStringLiteral("![Figure 2](quorvel://note-asset/%1)\n\n![Upper](quorvel://note-asset/%2)\n\n"
                     "![](https://example.org/x.png)")
          .arg(id, id.toUpper()),
      {}, {}, true, load);
  ASSERT_EQ(view.assetImages().size(), 1);
  EXPECT_EQ(view.assetImages().first()->assetId(), id);
  EXPECT_TRUE(view.plainText().contains(QStringLiteral("Upper")));
  EXPECT_TRUE(view.plainText().contains(QStringLiteral("External image")));
}

TEST_F(QuorvelMarkdownTest, BlocksTakeTheirOwnShapes) {
  QuorvelMarkdown view(
      QStringLiteral(
          "# Title\n\n> quoted\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done"),
      {});
  EXPECT_EQ(view.quoteBoxes().size(), 1);
  const auto pieces = view.pieces();
  EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const QuorvelMarkdown::Piece& piece) {
    return piece.kind == QuorvelMarkdown::Piece::Kind::code && piece.document->toPlainText() == "code";
  }));
  const QString text = view.plainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Title")));
  EXPECT_TRUE(text.contains(QStringLiteral("code")));
  EXPECT_TRUE(text.contains(QStringLiteral("☑ done")));
  bool table = false;
  for (const QuorvelMarkdown::Piece& piece : pieces) {
    if (!piece.document) continue;
    for (QTextFrame* frame : piece.document->rootFrame()->childFrames())
      if (qobject_cast<QTextTable*>(frame)) table = true;
  }
  EXPECT_TRUE(table);
}

struct LayoutCase {
  const char* name;
  const char* markdown;
  const char* shown;  // texts the view shows, in this order, separated by "|"
  int quotes;         // block quotes drawn
};

class MarkdownRegressionTest : public QuorvelMarkdownTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  static QString withAsset(const char* markdown) {
    return QString::fromUtf8(markdown).replace(
        QStringLiteral("ASSET"), QStringLiteral("quorvel://note-asset/0f8fad5b-d9cb-469f-a165-70867728950e"));
  }
};

// Inputs that once crashed the view (blocks of a new text document added to a
// list of the one already handed to a view, math drawn into no document): each
// is built, laid out at two widths and painted, and shows its texts in order.
TEST_P(MarkdownRegressionTest, BuildsLaysOutAndPaints) {
  LoadAsset undecodable = [](const QString&) -> QCoro::Task<QByteArray> { co_return QByteArray("no image"); };
  auto* view = new QuorvelMarkdown(withAsset(GetParam().markdown), {}, {}, true, undecodable);
  view->setTexRenderer(std::make_shared<BoxTexRenderer>());
  test::Stage stage(view, QSize(320, view->heightForWidth(320)));
  view->resize(180, view->heightForWidth(180));
  EXPECT_FALSE(stage.image().isNull());
  const QString text = view->plainText();
  qsizetype from = 0;
  for (const QString& part :
       QString::fromUtf8(GetParam().shown).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const qsizetype at = text.indexOf(part, from);
    EXPECT_GE(at, 0) << part.toStdString() << " in " << text.toStdString();
    if (at >= 0) from = at + part.size();
  }
  EXPECT_EQ(view->quoteBoxes().size(), GetParam().quotes);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MarkdownRegressionTest,
    ::testing::Values(
        LayoutCase{"QuoteInItemThenItem", "-\n  >\n-\n", "", 1}, LayoutCase{"QuoteAsItem", "- > q", "q", 1},
        LayoutCase{"QuotedItemsThenItems", "- a\n  > q\n- b\n- c", "a|q|b\nc", 1},
        LayoutCase{"CodeInItemThenItem", "- a\n  ```\n  code\n  ```\n- b", "a|code|b", 0},
        LayoutCase{"NumberedItemsAroundAQuote", "1. a\n   > q\n2. b", "1. a|q|2. b", 1},
        LayoutCase{"NestedListAfterQuote", "- a\n  > q\n  - b\n    > r\n  - c\n- d", "a|q|b|r|c\nd", 2},
        LayoutCase{"ImageInItemThenItem", "- ![Fig](ASSET) after\n- b", "Fig| after\nb", 0},
        LayoutCase{"ImageInTableCell", "| a | b |\n|---|--:|\n| ![Fig](ASSET) | 2 |\n\nnext",
                   "a|b|2|Fig|next", 0},
        LayoutCase{"DisplayMathAfterImage", "![Fig](ASSET)$$x$$ end", "Fig|\uFFFC| end", 0},
        LayoutCase{"QuoteInQuotedList", "> - a\n>   > b\n> - c", "a|b|c", 2},
        LayoutCase{"TaskItemWithQuote", "- [x] done\n  > why\n- [ ] next", "☑ done|why|next", 1}),
    test::CaseName());

// Where a position of a text record is drawn, in the view's coordinates.
QPoint pointAt(const QuorvelMarkdown::Piece& piece, int position) {
  const QTextBlock block = piece.document->findBlock(position);
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout->lineForTextPosition(position - block.position());
  const QPointF local = layout->position() + QPointF(line.cursorToX(position - block.position()) + 1,
                                                     line.y() + line.height() / 2);
  return piece.textOrigin + local.toPoint();
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST_F(QuorvelMarkdownTest, ATapOnALinkOpensItAndADragSelectsAcrossRecords) {
  auto* view = new QuorvelMarkdown(
      QStringLiteral("Read [[paper:12|Attention]] now\n\n> quoted line\n\n```\ncode\n```\n\nafter"),
      paperLink(QStringLiteral("12"), QStringLiteral("Attention")), record());
  test::Stage stage(view, QSize(360, view->heightForWidth(360)));
  const auto pieces = view->pieces();
  ASSERT_EQ(pieces.size(), 4);
  test::click(view, pointAt(pieces[0], 7));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), std::make_pair(QStringLiteral("paper"), QStringLiteral("12")));
  EXPECT_TRUE(view->selectedText().isEmpty());

  // From inside "Read" to inside "after": the records between are whole.
  sendMouse(view, QEvent::MouseButtonPress, pointAt(pieces[0], 2), Qt::LeftButton);
  sendMouse(view, QEvent::MouseMove, pointAt(pieces[3], 3), Qt::LeftButton);
  sendMouse(view, QEvent::MouseButtonRelease, pointAt(pieces[3], 3), Qt::NoButton);
  EXPECT_EQ(opened.size(), 1);  // a drag over a link does not follow it
  EXPECT_EQ(view->selectedText(), QStringLiteral("ad Attention now\nquoted line\ncode\naft"));
  QApplication::clipboard()->clear();
  test::key(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), view->selectedText());
  view->selectAll();
  EXPECT_EQ(view->selectedText(), view->plainText());
}

TEST_F(QuorvelMarkdownTest, AViewThatIsNotSelectableStillFollowsLinks) {
  auto* view = new QuorvelMarkdown(QStringLiteral("[[note:7|Seven]] and more"), {}, record(), false);
  test::Stage stage(view, QSize(360, view->heightForWidth(360)));
  const auto piece = view->pieces().first();
  sendMouse(view, QEvent::MouseButtonPress, pointAt(piece, 0), Qt::LeftButton);
  sendMouse(view, QEvent::MouseMove, pointAt(piece, 12), Qt::LeftButton);
  sendMouse(view, QEvent::MouseButtonRelease, pointAt(piece, 12), Qt::NoButton);
  view->selectAll();
  EXPECT_TRUE(view->selectedText().isEmpty());
  test::click(view, pointAt(piece, 2));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), std::make_pair(QStringLiteral("note"), QStringLiteral("7")));
}

// Markup from the note's author is text, never interpreted.
TEST_F(QuorvelMarkdownTest, HtmlInANoteShowsAsWritten) {
  QuorvelMarkdown view(QStringLiteral("<img src=\"file:///etc/passwd\"> and <b>bold</b>"), {});
  EXPECT_EQ(view.plainText(), QStringLiteral("<img src=\"file:///etc/passwd\"> and <b>bold</b>"));
}

// A long note once made a widget of every quote and code block (5,000 blocks
// took 41 s and 560 MB): the view is one widget over records, and only the
// note's images are widgets of their own.
TEST_F(QuorvelMarkdownTest, ManyBlocksAreRecordsOfOneWidget) {
  const auto childrenFor = [](int blocks) {
    QString markdown;
    for (int i = 0; i < blocks; ++i)
      markdown +=
          i % 2 ? QStringLiteral("> quote %1\n\n").arg(i) : QStringLiteral("```\ncode %1\n```\n\n").arg(i);
    QuorvelMarkdown view(markdown, {});
    view.resize(400, view.heightForWidth(400));
    EXPECT_EQ(view.pieces().size(), blocks);
    EXPECT_EQ(view.quoteBoxes().size(), blocks / 2);
    EXPECT_EQ(view.accessibleItemCount(), blocks);
    EXPECT_EQ(view.accessibleItem(blocks - 1).name, QStringLiteral("quote %1").arg(blocks - 1));
    // Stacked in reading order, each below the last.
    const auto pieces = view.pieces();
    for (qsizetype i = 1; i < pieces.size(); ++i) EXPECT_GT(pieces[i].box.top(), pieces[i - 1].box.bottom());
    EXPECT_EQ(view.heightForWidth(400), pieces.last().box.bottom() + 1 + 8);  // a quote's padding below
    return view.findChildren<QWidget*>().size();
  };
  EXPECT_EQ(childrenFor(5000), 0);
  EXPECT_EQ(childrenFor(2), 0);
}

// 4,000 bold spans in one paragraph took 4.7 s, against 66 ms as separate
// paragraphs: every insertion laid the whole paragraph out again to place
// the cursor (the time is measured in bench/markdown_view_bench). The build
// lays nothing out, and the paragraph is one block with every span's format.
TEST_F(QuorvelMarkdownTest, AParagraphOfManySpansIsOneBlockWithEverySpan) {
  QStringList spans;
  for (int i = 0; i < 4000; ++i) spans << QStringLiteral("**bold %1**").arg(i);
  const QString markdown = spans.join(QLatin1Char(' '));
  std::vector<MarkdownItem> items;
  const MarkdownStyles styles;
  MarkdownBuilder builder(styles, nullptr, {}, nullptr, items);
  builder.parse(markdown);
  ASSERT_EQ(items.size(), 1u);
  const QTextDocument* document = items.front().document();
  EXPECT_EQ(document->blockCount(), 1);
  EXPECT_EQ(document->begin().layout()->lineCount(), 0);
  int bold = 0;
  for (auto it = document->begin().begin(); !it.atEnd(); ++it)
    if (it.fragment().charFormat().fontWeight() == 600) ++bold;
  EXPECT_EQ(bold, 4000);

  QuorvelMarkdown view(markdown, {});
  EXPECT_TRUE(view.plainText().endsWith(QStringLiteral("bold 3998 bold 3999")));
  EXPECT_EQ(view.pieces().size(), 1);
  EXPECT_EQ(view.findChildren<QWidget*>().size(), 0);
}

// A record keeps the steps that write its document until the document is
// needed, and estimates its height from them: those estimates must be the
// ones its written document gives, block for block, or a long note's
// scroll range would jump as records are written.
TEST_F(QuorvelMarkdownTest, EstimatesFromTheStepsAreThoseOfTheWrittenDocument) {
  const QString cases[] = {
      QStringLiteral("# Title\n\nA paragraph with **bold** and *italic*,\nsoft broken.  \nHard broken.\n\n"
                     "## Second\n\ntext"),
      QStringLiteral("- one\n- two\n  - nested **bold**\n\n1. first\n2. second\n\n- [ ] task\n- [x] done"),
      QStringLiteral("> quoted\n> lines\n\n> - an item in a quote\n\nafter"),
      QStringLiteral("```\nline one\nline two\n\nline four\n```\n\n```\n```"),
      QStringLiteral("a paragraph separator\u2029inside, and a\r\nline ending"),
      QStringLiteral("`code` and [a link](https://e.org) and ~~gone~~ in one line ") + QString(300, u'x'),
  };
  const MarkdownStyles styles;
  for (const QString& markdown : cases) {
    std::vector<MarkdownItem> fromSteps;
    std::vector<MarkdownItem> written;
    MarkdownBuilder(styles, nullptr, {}, nullptr, fromSteps).parse(markdown);
    MarkdownBuilder(styles, nullptr, {}, nullptr, written).parse(markdown);
    ASSERT_EQ(fromSteps.size(), written.size()) << markdown.toStdString();
    int texts = 0;
    for (size_t i = 0; i < written.size(); ++i) {
      if (!written[i].hasText()) continue;
      ++texts;
      ASSERT_FALSE(fromSteps[i].isWritten()) << markdown.toStdString();
      EXPECT_EQ(fromSteps[i].textLength(), written[i].document()->characterCount()) << markdown.toStdString();
      for (const int width : {80, 240, 720}) {
        EXPECT_EQ(fromSteps[i].estimatedHeightFor(width), written[i].estimatedHeightFor(width))
            << markdown.toStdString() << ", record " << i << " at " << width;
      }
      EXPECT_EQ(fromSteps[i].estimatedIdealWidth(), written[i].estimatedIdealWidth())
          << markdown.toStdString() << ", record " << i;
      EXPECT_FALSE(fromSteps[i].isWritten()) << "an estimate wrote the document";
    }
    EXPECT_GT(texts, 0) << markdown.toStdString();
  }
}

// A long note opens at the cost of its first screen: records away from it
// take an estimated height until idle slices lay them out, and what is drawn
// is what the note laid out whole shows. A short note lays out whole at once.
// Paragraphs, quotes with lists and code blocks, over `length` characters in
// all: long enough that the view estimates what is off screen.
QString longNote(qsizetype length) {
  QString markdown;
  for (int i = 0; markdown.size() <= length; ++i) {
    if (i % 3 == 0)
      markdown += QStringLiteral(
                      "A paragraph %1 with **bold** and *italic* words, long enough to wrap "
                      "at this width once or twice over.\n\n")
                      .arg(i);
    else if (i % 3 == 1)
      markdown +=
          QStringLiteral("> A quoted passage %1\n> on two lines.\n\n- an item\n  - nested\n\n").arg(i);
    else
      markdown += QStringLiteral("```\nint value = %1;\nreturn value * 2;\n```\n\n").arg(i);
  }
  return markdown;
}

TEST_F(QuorvelMarkdownTest, ALongNoteLaysOutWhatIsDrawnFirstAndTheRestWhenIdle) {
  const QString markdown = longNote(2 * QuorvelMarkdown::kExactTextLength);
  QuorvelMarkdown whole(markdown, {});
  const auto exactHeight = [&whole](int width) {
    whole.resize(width, 600);
    (void)whole.pieces();  // lays every record out
    return whole.heightForWidth(width);
  };
  const int exact360 = exactHeight(360);
  // The pieces' documents are for reading at once: a long note gives them
  // back once the event loop turns.
  EXPECT_EQ(whole.writtenDocuments(), whole.textRecords());
  QCoreApplication::processEvents();
  EXPECT_EQ(whole.writtenDocuments(), 0);

  auto* view = new QuorvelMarkdown(markdown, {});
  const int estimated = view->heightForWidth(360);
  EXPECT_FALSE(view->isLaidOut());
  EXPECT_EQ(view->writtenDocuments(), 0);  // estimates need no document
  EXPECT_NEAR(estimated, exact360, exact360 / 10);
  view->resize(360, 600);
  EXPECT_EQ(test::render(view), test::render(&whole));
  EXPECT_FALSE(view->isLaidOut());  // only what was drawn
  const int drawn = view->writtenDocuments();
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, view->textRecords() / 4);

  test::Stage stage(view, QSize(360, 600));
  const auto settleSlices = [view] {
    for (int turn = 0; turn < 10000 && !view->isLaidOut(); ++turn) QCoreApplication::processEvents();
  };
  settleSlices();
  EXPECT_TRUE(view->isLaidOut());
  EXPECT_EQ(view->heightForWidth(360), exact360);
  // The records laid out away from the screen gave their documents back, and
  // what they hold is still read and selected whole.
  EXPECT_LE(view->writtenDocuments(), drawn);
  // Placed in a window, the view grabs with an alpha channel: the pixels are
  // what is compared.
  EXPECT_EQ(test::render(view).convertToFormat(QImage::Format_RGB32), test::render(&whole));
  view->selectAll();
  EXPECT_EQ(view->selectedText(), whole.plainText());
  EXPECT_EQ(view->plainText(), whole.plainText());
  EXPECT_EQ(view->accessibleItem(view->accessibleItemCount() - 1).name,
            whole.accessibleItem(whole.accessibleItemCount() - 1).name);
  // Reading it whole wrote each record's document only while it was read.
  EXPECT_LE(view->writtenDocuments(), drawn);

  // Another width lays out again from the top.
  view->resize(300, 600);
  EXPECT_FALSE(view->isLaidOut());
  settleSlices();
  EXPECT_TRUE(view->isLaidOut());
  EXPECT_EQ(view->heightForWidth(300), exactHeight(300));

  QuorvelMarkdown brief(markdown.left(2000), {});
  (void)brief.heightForWidth(360);
  EXPECT_TRUE(brief.isLaidOut());
}

TEST_F(QuorvelMarkdownTest, AJumpDeepIntoALongNoteKeepsTheReadersPlaceWhileTheRestLaysOut) {
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.setWidgetResizable(true);
  auto* view = new QuorvelMarkdown(longNote(8 * QuorvelMarkdown::kExactTextLength), {});
  area.setWidget(view);
  area.resize(380, 600);
  area.show();
  // The area takes the estimated height; the idle slices have not run yet.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QScrollBar* bar = area.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 20000);
  bar->setValue(bar->maximum() / 2);
  ASSERT_FALSE(view->isLaidOut());
  const QImage before = test::render(area.viewport());

  // Every record above the place seen trades its estimate for its height.
  for (int turn = 0; turn < 10000 && !view->isLaidOut(); ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(view->isLaidOut());
  EXPECT_EQ(test::render(area.viewport()), before);
}

// Reading through a long note writes each record's document as it comes on
// screen; those far behind give theirs back, and coming back draws them as
// they were.
TEST_F(QuorvelMarkdownTest, ReadingThroughALongNoteKeepsTheDocumentsOfAFewScreens) {
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.setWidgetResizable(true);
  auto* view = new QuorvelMarkdown(longNote(8 * QuorvelMarkdown::kExactTextLength), {});
  area.setWidget(view);
  area.resize(380, 600);
  area.show();
  for (int turn = 0; turn < 10000 && !view->isLaidOut(); ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(view->isLaidOut());
  const QImage top = test::render(area.viewport());
  QScrollBar* bar = area.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 20 * QuorvelMarkdown::kKeptMargin);
  int most = 0;
  while (bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + 600);
    // Painting is what lays the newly shown records out and writes their documents.
    const QImage shown = test::render(area.viewport());
    ASSERT_FALSE(shown.isNull());
    QCoreApplication::processEvents();
    most = std::max(most, view->writtenDocuments());
  }
  EXPECT_GT(most, 0);
  EXPECT_LT(most, view->textRecords() / 8);
  bar->setValue(0);
  EXPECT_EQ(test::render(area.viewport()), top);
}

class NoteAssetImageTest : public test::KitTest {
 protected:
  int failuresLeft = 0;
  QByteArray bytes = pngBytes(QSize(80, 40));
  LoadAsset loader() {
    return [this](const QString&) -> QCoro::Task<QByteArray> {
      co_await clock.sleep(Millis(100));
      if (failuresLeft > 0) {
        --failuresLeft;
        throw std::runtime_error("offline");
      }
      co_return bytes;
    };
  }
  // The decoding runs on the pool: lets it answer.
  static void decoded(NoteAssetImage* image) {
    QElapsedTimer waited;
    waited.start();
    while (image->state() == NoteAssetImage::State::loading && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

TEST_F(NoteAssetImageTest, LoadingFailureRetryAndSuccess) {
  failuresLeft = 1;
  auto* image = new NoteAssetImage(QStringLiteral("a"), QStringLiteral("Figure 2"), loader());
  test::Stage stage(image, QSize(200, 120));
  EXPECT_EQ(image->message(), QStringLiteral("Loading image…"));
  advance(Millis(100));
  EXPECT_EQ(image->state(), NoteAssetImage::State::failed);
  EXPECT_EQ(image->message(), QStringLiteral("Figure 2 unavailable. Reconnect and retry."));
  ASSERT_TRUE(image->retryButton()->isVisible());
  test::click(image->retryButton());
  EXPECT_EQ(image->state(), NoteAssetImage::State::loading);
  advance(Millis(100));
  decoded(image);
  EXPECT_EQ(image->state(), NoteAssetImage::State::shown);
  EXPECT_EQ(image->image().size(), QSize(80, 40));
  EXPECT_EQ(image->heightForWidth(40), 20);  // contained, aspect kept
  EXPECT_EQ(image->loadsStarted(), 2);
}

// An image is the view's one child widget: placed in its record's box, and
// the records below move once it has loaded and takes another height.
TEST_F(NoteAssetImageTest, TheViewMakesRoomForAnImageOnceItLoads) {
  const QString markdown =
      QStringLiteral("before\n\n![Fig](quorvel://note-asset/0f8fad5b-d9cb-469f-a165-70867728950e)\n\nafter");
  auto* view = new QuorvelMarkdown(markdown, {}, {}, true, loader());
  test::Stage stage(view, QSize(300, view->heightForWidth(300)));
  ASSERT_EQ(view->assetImages().size(), 1);
  NoteAssetImage* image = view->assetImages().first();
  const int loading = view->heightForWidth(300);
  EXPECT_TRUE(image->isVisible());
  advance(Millis(100));
  decoded(image);
  QCoreApplication::processEvents();
  ASSERT_EQ(image->state(), NoteAssetImage::State::shown);
  const auto pieces = view->pieces();
  ASSERT_EQ(pieces.size(), 3);
  EXPECT_EQ(pieces[1].kind, QuorvelMarkdown::Piece::Kind::image);
  EXPECT_EQ(pieces[1].box, image->geometry());
  EXPECT_EQ(pieces[1].box.height(), image->heightForWidth(view->width()));
  EXPECT_EQ(pieces[2].box.top(), pieces[1].box.bottom() + 1 + kMarkdownSpacing);
  EXPECT_NE(view->heightForWidth(300), loading);
  EXPECT_EQ(view->findChildren<NoteAssetImage*>().size(), 1);
}

TEST_F(NoteAssetImageTest, SameIdKeepsItsLoadAndAStaleAnswerIsDropped) {
  auto* image = new NoteAssetImage(QStringLiteral("a"), QString(), loader());
  test::Stage stage(image, QSize(200, 120));
  image->setAssetId(QStringLiteral("a"));
  EXPECT_EQ(image->loadsStarted(), 1);
  image->setAssetId(QStringLiteral("b"));
  EXPECT_EQ(image->loadsStarted(), 2);
  bytes = QByteArray("not an image");
  advance(Millis(100));
  decoded(image);
  EXPECT_EQ(image->state(), NoteAssetImage::State::undecodable);
  EXPECT_EQ(image->message(), QStringLiteral("Image could not be displayed"));
}

TEST_F(NoteAssetImageTest, ImageRemovedWhileLoadingIsLeftAlone) {
  auto* image = new NoteAssetImage(QStringLiteral("a"), QString(), loader());
  { test::Stage stage(image, QSize(200, 120)); }
  advance(Millis(100));  // the answer arrives after the image is gone
  SUCCEED();
}

// A rebuild of the view deletes its images while their loads run; the loader
// (a coroutine whose captures live in the image's copy of it) must still be
// alive when it resumes.
TEST_F(NoteAssetImageTest, RebuildDuringALoadLeavesTheOldLoadSafe) {
  const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  QStringList answered;
  const QString tag = QStringLiteral("loader");
  LoadAsset load = [this, &answered, tag](const QString& asset) -> QCoro::Task<QByteArray> {
    co_await clock.sleep(Millis(100));
    answered << tag + QLatin1Char(':') + asset;
    co_return QByteArray(bytes);  // a copy: the compiler may move a member named in co_return
  };
  const QString markdown = QStringLiteral("![Fig](quorvel://note-asset/%1)").arg(id);
  auto* view = new QuorvelMarkdown(markdown, {}, {}, true, load);
  test::Stage stage(view, QSize(300, 200));
  ASSERT_EQ(view->assetImages().size(), 1);
  view->setMarkdown(markdown + QStringLiteral("\n\nmore"), {});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ASSERT_EQ(view->assetImages().size(), 1);
  advance(Millis(100));
  EXPECT_EQ(answered, (QStringList{QStringLiteral("loader:") + id, QStringLiteral("loader:") + id}));
  decoded(view->assetImages().first());
  EXPECT_EQ(view->assetImages().first()->state(), NoteAssetImage::State::shown);
}

// What is decoded is capped twice: the file's bytes, and the picture its
// header claims, which a small file can make enormous.
TEST(DecodeOutsideImage, RefusesWhatIsNotAPictureOrTooLarge) {
  const QByteArray hugeBytes = test::sparsePng();
  ASSERT_LT(hugeBytes.size(), kOutsideImageMaxBytes);
  const QByteArray declared = test::pngDeclaring(100'000, 100'000);
  ASSERT_LT(declared.size(), 100);
  {
    QBuffer header;
    header.setData(declared);
    header.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&header).size(), QSize(100'000, 100'000)) << "a header a reader believes";
  }
  QByteArray oversized = pngBytes(QSize(4, 4));
  oversized.append(QByteArray(kOutsideImageMaxBytes, '\0'));
  const struct {
    const char* name;
    QByteArray bytes;
    QSize size;
  } cases[] = {
      {"a picture", pngBytes(QSize(80, 40)), QSize(80, 40)},
      {"nothing", QByteArray(), QSize(0, 0)},
      {"no picture", QByteArray("not an image"), QSize(0, 0)},
      {"too many pixels", hugeBytes, QSize(0, 0)},
      {"a tiny file declaring 100,000 × 100,000", declared, QSize(0, 0)},
      {"too many bytes", oversized, QSize(0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeOutsideImage(c.bytes).size(), c.size) << c.name;
}

}  // namespace
}  // namespace quorvel
