/*
 * Builds the static card that explains the ranking: a heading, a title, an introduction, a row for
 * each factor weight and two closing notes. The constructor does all the work, with the library
 * count and the credit cost written into the text as it goes, so new numbers need a new widget.
 * Fonts and colours come from the shared detail style, partly as functions that a label calls with
 * the current type. The card paints its frame alone; its labels lie over it in an ordinary column
 * layout.
 */
#include "desktop/pages/discover/discover_how_it_ranks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/paint.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/pages/discover/discover_layout.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A sunken card at most 460 wide.
class RankingCard final : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget cannot paint outside its own rectangle, so the box is drawn smaller than the card
    // to leave the shadow room around it. The shadow goes first, and the fill then covers the part
    // of it that lies under the box.
    const double inset = kDiscoverDetailParts.rankingInset;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    paintShadows(painter, box, Radii::all(kDiscoverDetailParts.rankingRadius), tokens().shadows.resting);
    paintBox(painter, box, kDiscoverDetailParts.rankingRadius, tokens().surface, tokens().fillStrong);
  }
};

}  // namespace

// A count of 1 reads "the brief, the paper already here"; other counts carry their number, so 12
// gives "the 12 papers already here" and 0 gives "the 0 papers already here".
QString discoverRankingText(qint64 libraryCount) {
  const QString papers =
      libraryCount == 1 ? QStringLiteral("paper") : QString::number(libraryCount) + QStringLiteral(" papers");
  return QStringLiteral("Discover reads the brief, the ") + papers +
         QStringLiteral(
             " already here and the citations around them, then scores everything it can reach. Every "
             "result carries its reasoning, so you can judge the match instead of trusting a number.");
}

DiscoverHowItRanks::DiscoverHowItRanks(qint64 libraryCount, qint64 addCost, QWidget* parent)
    : QWidget(parent) {
  auto* centre = new QVBoxLayout(this);
  const DiscoverDetailPageStyle& s = kDiscoverDetailPage;
  centre->setContentsMargins(s.rankingMargins);
  centre->addStretch(1);
  auto* card = new RankingCard;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(s.rankingCardMargins);
  column->setSpacing(s.rankingSpacing);
  column->addWidget(discoverCaps(QStringLiteral("How Discover ranks")));
  auto* title = new TextLabel(
      QStringLiteral("Papers this project should probably cite, and why"), [](const QuorvelType& t) {
        return t.serif(kDiscoverDetailPage.rankingTitleSize, {.weight = kDiscoverDetailPage.strongWeight});
      });
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(new TextLabel(
      discoverRankingText(libraryCount),
      discoverDetailSans(s.textSize, &QuorvelTokens::inkSecondary, s.regularWeight, s.readingHeight)));
  // Plain text, not read from the scoring: a change to the ranking has to be repeated here by
  // hand. The four add up to 0.50 + 0.20 + 0.20 + 0.10 = 1.00.
  const QList<std::pair<QString, QString>> weights = {
      {QStringLiteral("0.50"),
       QStringLiteral(
           "How closely it matches the brief, paper, folder, reading history, citation pattern, trend or "
           "question")},
      {QStringLiteral("0.20"),
       QStringLiteral("How many citation links it has into the papers you already hold")},
      {QStringLiteral("0.20"), QStringLiteral("Citation impact, discounted for venue inflation")},
      {QStringLiteral("0.10"), QStringLiteral("Recency, softened so foundational work still surfaces")},
  };
  for (const auto& [weight, text] : weights) {
    auto* row = new QHBoxLayout;
    row->setSpacing(s.weightSpacing);
    row->addWidget(new TextLabel(weight,
                                 [](const QuorvelType& t) {
                                   return t.mono(kDiscoverDetailPage.monoSize, {.colour = t.tokens().ink});
                                 }),
                   0, Qt::AlignTop);
    // The stretch of 1 gives the explanation the width the number leaves over. The number is
    // aligned to the top, so it stays beside the first line when the text wraps.
    row->addWidget(new TextLabel(text, discoverDetailSans(s.secondarySize, &QuorvelTokens::inkSecondary)), 1);
    column->addLayout(row);
  }
  column->addWidget(new TextLabel(
      QStringLiteral(
          "A factor with nothing to measure yet, like links before the library has papers or impact from a "
          "source that reports no citations, is left out and the others are scaled up."),
      discoverDetailSans(s.smallSize, &QuorvelTokens::inkTertiary)));
  column->addWidget(new TextLabel(
      QStringLiteral(
          "Pick a result on the left to see its evidence. Adding a paper costs %1 credits — processing "
          "extracts the full text so Ask and the reader can use it.")
          .arg(addCost),
      discoverDetailSans(s.secondarySize, &QuorvelTokens::inkSecondary)));
  // Aligned items lose their height for width in a box layout: the card
  // takes the height its column needs at its width.
  card->setFixedWidth(s.rankingCardWidth);
  // Measured once, so it has to follow the last addition to the column: a row added after this
  // would not be counted in the height.
  card->setFixedHeight(column->totalHeightForWidth(s.rankingCardWidth));
  centre->addWidget(card, 0, Qt::AlignHCenter);
  // Spare height is shared between this stretch and the 1 above the card, which sets how far from
  // the middle the card sits.
  centre->addStretch(s.belowRankingStretch);
}

}  // namespace quorvel

#include "moc_discover_how_it_ranks.cpp"
