/*
 * Checks the small display widgets by drawing them into images and reading pixels, and by
 * comparing size hints, geometries and the results of static functions. Each test builds its own
 * widgets, gives them a size where the layout matters, and compares what is drawn with the colours
 * of the current theme from tokens(). Expected numbers are mostly worked out from the sizes,
 * margins and ratios passed in, so a change to a widget's metrics has to be matched here. Two
 * kinds of state reach beyond a single widget, the tooltip and the registered fonts, and the tests
 * that touch them tidy up after themselves.
 */
#include "widgets/display.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include "design/assets.h"
#include "design/kit_test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

class DisplayTest : public test::KitTest {};

TEST_F(DisplayTest, MonoLabelIsUpperCaseOnOneElidedLine) {
  MonoLabel label(QStringLiteral("new"));
  EXPECT_EQ(label.shownText(), QStringLiteral("NEW"));
  label.setText(QStringLiteral("a caption far too long for the little space it is given"));
  // 80 px is far narrower than the caption, while the height stays the label's own, so only the
  // width can force the elision.
  label.resize(80, label.sizeHint().height());
  EXPECT_TRUE(label.isElided());
  EXPECT_EQ(label.sizeHint().height(), 12);  // one line of 10 × 1.2
  EXPECT_FALSE(label.hasHeightForWidth());
}

// A label's contents margins are its padding: the layout gives it room for
// them, and the text is drawn inside them, on one line or wrapped.
TEST_F(DisplayTest, ALabelsMarginsPadItsTextInTheLayoutAndOnScreen) {
  const QString words = QStringLiteral("No projects on this device yet, and none waiting to be kept.");
  for (const bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "wrapped" : "one line");
    TextLabel bare(words);
    TextLabel padded(words);
    bare.setWrap(wrap);
    padded.setWrap(wrap);
    padded.setContentsMargins(14, 18, 10, 6);
    // The horizontal margins add 14 + 10 = 24 and the vertical ones 18 + 6 = 24, so both sides of
    // the hint grow by the same amount.
    EXPECT_EQ(padded.sizeHint(), bare.sizeHint() + QSize(24, 24));
    EXPECT_EQ(padded.minimumSizeHint().height(), bare.minimumSizeHint().height() + 24);
    if (wrap) {
      // Of the 200 px given, 24 go to the side margins, so the text must wrap as a bare label does
      // at 176 px, plus 24 px of margin above and below.
      EXPECT_EQ(padded.heightForWidth(200), bare.heightForWidth(176) + 24);
    }

    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto* shown = new TextLabel(words);
    shown->setWrap(wrap);
    shown->setContentsMargins(14, 18, 10, 6);
    column->addWidget(shown);
    holder.resize(200, wrap ? shown->heightForWidth(200) : shown->sizeHint().height());
    // The label needs its final geometry both for the drawing and for shown->height() in the last
    // check.
    column->activate();
    const QImage image = test::render(&holder);
    // The image is in device pixels and the margins in logical ones, so each inked position is
    // divided by the ratio before it joins the rectangle.
    const double ratio = image.devicePixelRatio();
    // The corner lies inside the padding, where no text may be drawn, so it gives the ground
    // colour that ink is told apart from.
    const QColor ground = image.pixelColor(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != ground) ink |= QRect(int(x / ratio), int(y / ratio), 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 14);
    EXPECT_GE(ink.top(), 18);
    // QRect's right() and bottom() name the last pixel inside. The text area ends at x = 189, so
    // the limit of 190 leaves one pixel of play, and the bottom check does the same.
    EXPECT_LE(ink.right(), 200 - 10);
    EXPECT_LE(ink.bottom(), shown->height() - 6);
  }
}

TEST_F(DisplayTest, AvatarInitialsSizeFollowsTheAvatarSize) {
  // The size is 9 up to 26 px and at least 10 from 27 px on. Larger avatars scale: 56 × 0.29 =
  // 16.24, while 32 × 0.29 = 9.28 is still lifted to 10.
  EXPECT_EQ(DAvatar::initialsFontSize(26), 9);
  EXPECT_EQ(DAvatar::initialsFontSize(27), 10);
  EXPECT_EQ(DAvatar::initialsFontSize(32), 10);
  EXPECT_NEAR(DAvatar::initialsFontSize(56), 16.24, 1e-9);
}

TEST_F(DisplayTest, AvatarWithoutColoursIsOnAccentOnAccent) {
  DAvatar avatar(QStringLiteral("AL"), 40);
  const QImage image = test::render(&avatar);
  EXPECT_TRUE(test::near(image.pixelColor(20, 6), tokens().accent));
  EXPECT_TRUE(test::containsColour(image, tokens().onAccent, 12));
}

TEST_F(DisplayTest, AvatarWithAnImageDrawsNoInitials) {
  // The photo is neither square nor 40 px wide, so it has to be fitted to the avatar. Being one
  // flat colour, it makes any initials drawn over it show up as a pixel that differs.
  QImage photo(10, 20, QImage::Format_RGB32);
  photo.fill(QColor(0x30, 0x90, 0x40));
  DAvatar avatar(QStringLiteral("AL"), 40, {}, {}, {}, photo);
  const QImage image = test::render(&avatar);
  for (int y = 8; y < 32; ++y)
    for (int x = 8; x < 32; ++x)
      ASSERT_TRUE(test::near(image.pixelColor(x, y), QColor(0x30, 0x90, 0x40), 3)) << x << "," << y;
}

TEST_F(DisplayTest, AvatarForNameTakesAHexColourOrTheSeed) {
  // forName() hands back a bare pointer, which the test takes ownership of.
  std::unique_ptr<DAvatar> seeded(DAvatar::forName(QStringLiteral("Ada Lovelace"), 32));
  EXPECT_EQ(seeded->initials(), QStringLiteral("AL"));
  const auto expected = AvatarColours::forSeed(QStringLiteral("Ada Lovelace"));
  EXPECT_TRUE(test::near(test::pixelAt(seeded.get(), QPoint(16, 3)), expected.background));
  std::unique_ptr<DAvatar> tinted(DAvatar::forName(QStringLiteral("Ada"), 32, QStringLiteral("#FF0000")));
  // Red comes out as a pale tint: 18 % of it over white leaves green and blue at 255 × 0.82 = 209,
  // which is 0xD1.
  EXPECT_TRUE(test::near(test::pixelAt(tinted.get(), QPoint(16, 3)), QColor(0xFF, 0xD1, 0xD1), 2));
}

TEST_F(DisplayTest, ProgressBarClampsItsValue) {
  // 1.5 has to act as 1, so even the pixel near the right end is filled. Below, -0.2 acts as 0 and
  // leaves the track colour near the left end.
  DProgressBar full(1.5, 8, {}, {}, 100.0);
  full.resize(100, 8);
  EXPECT_TRUE(test::near(test::pixelAt(&full, QPoint(97, 4)), tokens().accent));
  DProgressBar empty(-0.2, 8, {}, {}, 100.0);
  empty.resize(100, 8);
  EXPECT_TRUE(test::near(test::pixelAt(&empty, QPoint(3, 4)), tokens().fill));
  DProgressBar half(0.5, 8, &QuorvelTokens::danger, &QuorvelTokens::border, 100.0);
  half.resize(100, 8);
  const QImage image = test::render(&half);
  // Half of 100 px ends at 50, so the samples at 40 and 60 lie clearly on either side of the
  // boundary.
  EXPECT_TRUE(test::near(image.pixelColor(40, 4), tokens().danger));
  EXPECT_TRUE(test::near(image.pixelColor(60, 4), tokens().border));
}

TEST_F(DisplayTest, IndeterminateSegmentCrossesTheTrackEachCycle) {
  // The left edge starts 0.4 of the width before the track (0.4 × 220 = 88) and ends at its far
  // side. Halfway along a 100 px track it is at (-40 + 100) / 2 = 30.
  EXPECT_DOUBLE_EQ(DIndeterminateBar::segmentLeft(0, 220), -88);
  EXPECT_DOUBLE_EQ(DIndeterminateBar::segmentLeft(1, 220), 220);
  EXPECT_NEAR(DIndeterminateBar::segmentLeft(0.5, 100), 30, 1e-6);
}

TEST_F(DisplayTest, IndeterminateBarAnimatesOnlyWhileShown) {
  QWidget window;
  // The bar is a child of the window, so it is shown and hidden with it. The test never starts or
  // stops the animation itself.
  auto* bar = new DIndeterminateBar(180, &QuorvelTokens::border, &window);
  window.show();
  EXPECT_TRUE(bar->animating());
  window.hide();
  EXPECT_FALSE(bar->animating());
}

TEST_F(DisplayTest, EmptyStateShowsOnlyWhatItIsGiven) {
  EmptyState bare(QStringLiteral("No papers yet"));
  EXPECT_EQ(bare.messageLabel(), nullptr);
  // The search covers all descendants, so the title is the sole widget: a message that is not
  // given gets no hidden label either.
  EXPECT_EQ(bare.findChildren<QWidget*>().size(), 1);

  auto* action = new QWidget;
  action->setFixedSize(80, 28);
  EmptyState full(QStringLiteral("No papers yet"), QStringLiteral("Add a PDF to start."), action,
                  icons::fileText);
  full.resize(360, full.sizeHint().height());
  // The image is not used. The call is there so that the children are laid out before their
  // geometries are read.
  test::render(&full);
  ASSERT_NE(full.messageLabel(), nullptr);
  EXPECT_LT(full.titleLabel()->geometry().bottom(), full.messageLabel()->geometry().top());
  // bottom() is the message's last row, so + 1 is the first row below it, and the action starts 14
  // px further down.
  EXPECT_EQ(full.messageLabel()->geometry().bottom() + 1 + 14, action->geometry().top());
}

TEST_F(DisplayTest, AStatCardCutShortTellsItsValueAndCaptionOnHover) {
  auto* card = new StatCard(QStringLiteral("READ BY THE TEAM"), QStringLiteral("12"),
                            QStringLiteral("Marked read by an active member · whole project"));
  test::Stage wide(card, QSize(480, 90));
  EXPECT_TRUE(card->cutText().isEmpty());
  card->resize(150, 90);
  // Once something is cut, the text gives the value and the caption together, even though "12"
  // alone would fit. The heading is not part of it.
  EXPECT_EQ(card->cutText(), QStringLiteral("12\nMarked read by an active member · whole project"));
  // The help event is sent straight to the card, so the test does not wait for a real hover.
  QHelpEvent hover(QEvent::ToolTip, QPoint(20, 60), card->mapToGlobal(QPoint(20, 60)));
  QCoreApplication::sendEvent(card, &hover);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("12\nMarked read by an active member · whole project"));
  // The tooltip is shared by the whole application and would otherwise still be there for the next
  // test.
  QToolTip::hideText();
}

TEST_F(DisplayTest, ListBoxDrawsDividersOnlyBetweenRows) {
  const auto rowAt = [](int height) {
    auto* row = new QWidget;
    row->setFixedHeight(height);
    return row;
  };
  DListBox one;
  one.addRow(rowAt(30));
  one.resize(200, one.sizeHint().height());
  const QImage single = test::render(&one);
  // The range test is part of the condition, so only y = 3 to 29, inside the single row, can fail.
  // The rows next to the box's edges pass whatever their colour.
  for (int y = 2; y < single.height() - 2; ++y)
    EXPECT_FALSE(test::near(single.pixelColor(100, y), tokens().divider, 0) && y > 2 && y < 30) << y;

  DListBox two;
  two.addRow(rowAt(30));
  two.addRow(rowAt(30));
  two.resize(200, two.sizeHint().height());
  const QImage pair = test::render(&two);
  // With a 1 px edge at y = 0 the first row covers 1 to 30, which puts the divider at 31.
  EXPECT_TRUE(test::near(pair.pixelColor(100, 31), tokens().divider, 0));
  EXPECT_TRUE(test::near(pair.pixelColor(100, 20), tokens().surface, 0));
}

TEST_F(DisplayTest, BannerTakesTheDangerOrWarningLook) {
  DBanner warning(QStringLiteral("Storage is almost full."), false);
  warning.resize(320, warning.sizeHint().height());
  EXPECT_TRUE(test::near(test::pixelAt(&warning, QPoint(160, 3)), tokens().warningTint));
  DBanner danger(QStringLiteral("Sync failed."), true);
  danger.resize(320, danger.sizeHint().height());
  EXPECT_TRUE(test::near(test::pixelAt(&danger, QPoint(160, 3)), tokens().dangerTint));
  EXPECT_GE(danger.height(), 10 + 19 + 10);
}

TEST_F(DisplayTest, MarkStrokeThickensAtSmallSizes) {
  // The factor changes between 18 and 19, so the smaller mark gets the thicker stroke: about 1.27
  // px against 0.89 px.
  EXPECT_DOUBLE_EQ(QuorvelMark::strokeWidth(18), 4.5 * 18 / 64);
  EXPECT_DOUBLE_EQ(QuorvelMark::strokeWidth(19), 3.0 * 19 / 64);
}

TEST_F(DisplayTest, WordmarkIsTintedWithTheRole) {
  useTheme(Brightness::dark);
  QuorvelWordmark wordmark(20);
  const QImage image = test::render(&wordmark);
  ASSERT_GT(image.width(), 40);
  EXPECT_TRUE(test::containsColour(image, tokens().wordmark, 4));
  // Finding the dark colour is not enough: the light one must be absent too, or the tint would not
  // have followed the theme.
  EXPECT_FALSE(test::containsColour(image, QuorvelTokens::light().wordmark, 4));
}

// The start registers the wordmark's face after the launch page may have
// measured it; once the face is there the wordmark takes the face's width, the
// width a wordmark first measured with it has.
TEST_F(DisplayTest, TheWordmarkIsMeasuredAgainWhenItsFaceIsRegisteredLater) {
  // Heights no other test measures, so nothing cached before this test hides the fault.
  constexpr double kHeight = 23.5;
  // Declared before the fonts are removed, so it is destroyed last, also when an ASSERT leaves the
  // test early.
  const test::ShippedFontsRestorer restorer;
  const QStringList shipped = shippedFontFiles();
  ASSERT_FALSE(shipped.isEmpty());
  QFontDatabase::removeAllApplicationFonts();
  QuorvelWordmark early(kHeight);
  const int measuredWithout = early.sizeHint().width();
  ASSERT_GT(measuredWithout, 0);
  for (const QString& file : shipped)
    ASSERT_GE(QFontDatabase::addApplicationFont(file), 0) << file.toStdString();
  // Events queued by the registration are delivered before the early wordmark is asked for its
  // size again.
  QCoreApplication::processEvents();

  // Twice the height measured only now, with the face: twice the letters' width.
  const QuorvelWordmark twice(2 * kHeight);
  // Size hints are whole pixels, and doubling one doubles its rounding error, hence the tolerance
  // of 2.
  EXPECT_NEAR(2 * early.sizeHint().width(), twice.sizeHint().width(), 2)
      << "measured " << measuredWithout << " wide without the face";
}

TEST_F(DisplayTest, DashedBorderLeavesGapsAndRepaintsOnColourOrRadius) {
  QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter painter(&image);
    DashedBorderPainter{.colour = QColor(Qt::black), .radius = 8, .strokeWidth = 1, .dash = 5, .gap = 4}
        .paint(painter, QSizeF(100, 40), tokens());
  }
  // A run is counted where ink follows a blank pixel. The scan goes from 10 to 89 to keep clear of
  // the corners of radius 8.
  int runs = 0;
  bool inked = false;
  for (int x = 10; x < 90; ++x) {
    const bool now = qAlpha(image.pixel(x, 0)) > 100;
    if (now && !inked) ++runs;
    inked = now;
  }
  EXPECT_GE(runs, 7);  // 80 px of edge at 9 px a period
  EXPECT_LE(runs, 10);

  const DashedBorderPainter base;
  auto other = base;
  other.dash = 9;
  // A change of dash alone does not ask for a repaint. The next check keeps that dash and changes
  // the radius, so the radius must be what triggers it.
  EXPECT_FALSE(other.shouldRepaint(base));
  other.radius = 10;
  EXPECT_TRUE(other.shouldRepaint(base));
  auto hovered = base;
  hovered.colour = &QuorvelTokens::inkFaint;
  EXPECT_TRUE(hovered.shouldRepaint(base));
}

TEST_F(DisplayTest, ShortPathDrawsOneCutPiece) {
  QImage image(6, 6, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // The outline of a 6 × 6 box is at most 24 px round, far less than the dash of 100, so the
    // first dash is cut off at the path's end and no gap is reached.
    DashedBorderPainter{.colour = QColor(Qt::black), .radius = 1, .strokeWidth = 1, .dash = 100, .gap = 2}
        .paint(painter, QSizeF(6, 6), tokens());
  }
  // The one piece runs all the way round: every edge is inked.
  EXPECT_GT(qAlpha(image.pixel(3, 0)), 100);
  EXPECT_GT(qAlpha(image.pixel(0, 3)), 100);
  EXPECT_GT(qAlpha(image.pixel(5, 3)), 100);
  EXPECT_GT(qAlpha(image.pixel(3, 5)), 100);
}

}  // namespace
}  // namespace quorvel
