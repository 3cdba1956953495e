#pragma once

// What the parts of the Discover candidate detail are drawn with: the sizes
// of its painted parts and the spacing of its page, each in one block.

#include <QMargins>
#include <QPoint>

#include <optional>

#include "design/colour_ref.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "widgets/text_label.h"

namespace quorvel {

// The detail's painted parts: each has its own block.
struct DiscoverDetailPartsStyle {
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  double textSize = 13;
  double smallSize = 12;
  double monoSize = 11;
  double microSize = 10;
  double focusPen = 2;
  double radius = 8;
  // The footer's buttons.
  int footerButtonHeight = 36;
  double footerButtonText = 13;
  // A factor of the score: the label row, the bar under it, its detail.
  int factorHintWidth = 300;
  double factorLine = 20;
  double factorTrackGap = 6;
  double factorTrack = 4;
  double factorTrackRadius = 2;
  double factorDetailGap = 4;
  double factorDetailBottom = 4;
  double factorTextSlack = 2;
  double factorLabelGap = 16;
  double factorWeightGap = 10;
  // A citation link into the library.
  int linkHeight = 52;
  double linkIconLeft = 12;
  double linkIconTop = 18;
  double linkIcon = 16;
  double linkTextLeft = 38;
  double linkTextRight = 34;
  double linkTitleTop = 8;
  double linkTitleHeight = 20;
  double linkVerbTop = 28;
  double linkVerbHeight = 16;
  double linkArrowRight = 28;
  // The split Add button: the main half and the folder half.
  int splitHeight = 36;
  double splitPad = 12;
  double splitIcon = 15;
  double splitIconTop = 10.5;
  double splitIconGap = 6;
  double splitCostGap = 8;
  double splitSpinnerStroke = 2;
  QPoint splitSpinnerAt{12, 10};
  double splitDisabledOpacity = 0.6;
  double splitCostAlpha = 0.7;
  double splitRuleInset = 6;
  double splitRuleAlpha = 0.2;
  double splitFolderAlpha = 0.8;
  double splitFolderMaxWidth = 190;
  double splitFolderTextRight = 36;
  double splitChevron = 12;
  double splitChevronPad = 10;
  // The held candidate's badge.
  int badgeHeight = 34;
  double badgePad = 12;
  double badgeIconTop = 10;
  double badgeIcon = 14;
  double badgeIconGap = 6;
  double badgeTextRight = 8;
  // The band's dot and the ranking card.
  int bandDot = 6;
  double rankingInset = 8;
  double rankingRadius = 12;
  // The author line that opens to all names.
  int authorsPadX = 4;
  int authorsPadY = 2;
  int authorsMinWidth = 40;
  int authorsMeasureWidth = 10000;
};
inline constexpr DiscoverDetailPartsStyle kDiscoverDetailParts;

// The detail pane's page: the ranking card, the header, the body, the footer.
struct DiscoverDetailPageStyle {
  double readingHeight = 1.5;
  double abstractHeight = 1.55;
  double secondarySize = 12.5;
  double smallSize = 12;
  double textSize = 13;
  double monoSize = 11;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  // How Discover ranks: a card centred in the pane.
  QMargins rankingMargins{24, 24, 24, 24};
  QMargins rankingCardMargins{32, 30, 32, 30};
  int rankingSpacing = 12;
  double rankingTitleSize = 17;
  int weightSpacing = 12;
  int rankingCardWidth = 460;
  int belowRankingStretch = 2;
  // The header: the title, the meta items, the match box and the source.
  QMargins headerMargins{28, 22, 28, 16};
  int headerSpacing = 10;
  int headerTopSpacing = 16;
  int titleSpacing = 8;
  double titleSize = 20;
  int metaGap = 14;
  int metaItemSpacing = 5;
  double metaIcon = 13;
  int authorsShown = 3;
  int rightSpacing = 8;
  double matchRadius = 8;
  int matchHeight = 32;
  QMargins matchMargins{10, 0, 12, 0};
  int matchSpacing = 6;
  double scoreSize = 13;
  int sourceHeight = 32;
  int aboveRule = 4;
  int headerBottom = 0;
  // The body: the warning, the factors, the passage, the links and the abstract.
  QMargins bodyMargins{28, 20, 28, 28};
  int bodySpacing = 10;
  int warningSpacing = 2;
  int afterWarning = 6;
  QMargins boxMargins{16, 14, 16, 14};
  int factorSpacing = 16;
  int sectionGap = 8;
  int passageSpacing = 8;
  int whereSpacing = 6;
  double passageSize = 15;
  int termsGap = 5;
  int linksTitleSpacing = 8;
  double abstractSize = 13.5;
  // The footer and its folder menu.
  QMargins footerMargins{28, 12, 28, 12};
  int footerSpacing = 8;
  double folderMenuWidth = 268;
  QPoint folderMenuOffset{0, 6};
};
inline constexpr DiscoverDetailPageStyle kDiscoverDetailPage;

// Sans of that size, colour role, weight and line height.
inline StyleFn discoverDetailSans(double size, ColourRole colour = &QuorvelTokens::ink,
                                  int weight = kDiscoverDetailParts.regularWeight,
                                  std::optional<double> height = {}) {
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = height, .weight = weight});
  };
}

}  // namespace quorvel
