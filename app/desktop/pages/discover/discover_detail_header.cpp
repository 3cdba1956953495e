/*
 * Builds the header once from a candidate: title and wrapping meta items on the left, match box
 * and source button on the right, then a row of chips and a closing rule. Small lambdas pair each
 * meta item with its icon, and items without data are left out. Most colours are passed as token
 * roles, while the band's dot gets a colour already parsed from the candidate. The source button
 * is the only part that calls back to the page.
 */
#include "desktop/pages/discover/discover_detail_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "desktop/pages/discover/discover_authors_disclosure.h"
#include "desktop/pages/discover/discover_chips.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The band colour's dot of the match box.
class BandDot final : public KitWidget {
 public:
  // The fixed size is square, which makes the ellipse drawn into the full rect a circle.
  explicit BandDot(QColor colour) : _colour(colour) {
    setFixedSize(kDiscoverDetailParts.bandDot, kDiscoverDetailParts.bandDot);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_colour);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _colour;
};

}  // namespace

DiscoverDetailHeader::DiscoverDetailHeader(const Candidate& candidate,
                                           std::function<void(const QString&)> onOpenSource, QWidget* parent)
    : DiscoverBox(&QuorvelTokens::surface, {}, 0, parent) {
  // Made without a parent at first and handed to the header further down; it must reach that call,
  // or nothing would own it.
  auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
  auto* column = new QVBoxLayout(this);
  const DiscoverDetailPageStyle& s = kDiscoverDetailPage;
  column->setContentsMargins(s.headerMargins);
  column->setSpacing(s.headerSpacing);
  auto* top = new QHBoxLayout;
  top->setSpacing(s.headerTopSpacing);
  auto* left = new QVBoxLayout;
  left->setSpacing(s.titleSpacing);
  auto* title = new TextLabel(candidate.title(), [](const QuorvelType& t) {
    return t.serif(kDiscoverDetailPage.titleSize, {.weight = kDiscoverDetailPage.strongWeight});
  });
  // The title is an ordinary label, so the role is what lets assistive tools find it as a heading.
  title->setAccessibleRole(QAccessible::Heading);
  left->addWidget(title);
  auto* meta = new ChipFlow(s.metaGap);
  // Each icon and its text share one child widget of the flow, so a line wrap can fall between
  // items but not between an icon and its text. Margins are zeroed so that only the flow's gap
  // separates the items.
  auto metaItem = [&](const Icon& icon, QWidget* view) {
    auto* item = new QWidget(meta);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(s.metaItemSpacing);
    row->addWidget(new DiscoverIcon(icon, s.metaIcon, &QuorvelTokens::inkTertiary));
    row->addWidget(view);
  };
  auto metaText = [&](const Icon& icon, const QString& text) {
    auto* label = new TextLabel(text, discoverDetailSans(s.textSize, &QuorvelTokens::inkSecondary));
    // One unwrapped line keeps a long venue from growing into a block inside the meta row.
    label->setMaxLines(1);
    label->setWrap(false);
    metaItem(icon, label);
  };
  // Authors and citations are shown for each candidate; year and venue only when the candidate has
  // them.
  metaItem(icons::users, new DiscoverAuthorsDisclosure(candidate.authors(), candidate.authorLine(),
                                                       s.authorsShown, s.textSize));
  if (const auto year = candidate.year()) metaText(icons::calendar, QString::number(*year));
  if (const QString venue = candidate.venue().value_or(QString()); !venue.isEmpty())
    metaText(icons::bookOpen, venue);
  metaText(icons::quote, discoverFmt(candidate.citedBy()) + QStringLiteral(" citations"));
  left->addWidget(meta);
  top->addLayout(left, 1);

  auto* right = new QHBoxLayout;
  right->setSpacing(s.rightSpacing);
  auto* match = new DiscoverBox(&QuorvelTokens::canvas, &QuorvelTokens::borderStrong, s.matchRadius);
  match->setFixedHeight(s.matchHeight);
  auto* matchRow = new QHBoxLayout(match);
  matchRow->setContentsMargins(s.matchMargins);
  matchRow->setSpacing(s.matchSpacing);
  // A band colour that is not six hex digits, with or without "#", becomes the tertiary ink, so
  // the dot is still drawn.
  const QColor band = discoverHexColor(candidate.bandColor(), QuorvelTokens::of(this));
  matchRow->addWidget(new BandDot(band), 0, Qt::AlignVCenter);
  matchRow->addWidget(new TextLabel(QStringLiteral("MATCH"),
                                    [](const QuorvelType& t) {
                                      return t.mono(kDiscoverDetailPage.monoSize,
                                                    {.colour = t.tokens().inkTertiary,
                                                     .weight = kDiscoverDetailPage.strongWeight});
                                    }),
                      0, Qt::AlignVCenter);
  matchRow->addWidget(
      new TextLabel(QString::number(candidate.score()),
                    [](const QuorvelType& t) {
                      return t.mono(kDiscoverDetailPage.scoreSize,
                                    {.colour = t.tokens().ink, .weight = kDiscoverDetailPage.strongWeight});
                    }),
      0, Qt::AlignVCenter);
  // Gives the box one spoken name, such as "Match 87", in place of a separate dot, caption and
  // number.
  match->setAccessibleName(QStringLiteral("Match %1").arg(candidate.score()));
  right->addWidget(match, 0, Qt::AlignTop);
  // Without an address there is no button at all. With an address but no source name the label
  // falls back to "Source".
  if (const QString url = candidate.sourceUrl().value_or(QString()); !url.isEmpty()) {
    const QString name = candidate.sourceName();
    // The callback and the address are held by the button's lambda, so they outlive the
    // constructor's arguments. An empty callback makes the press do nothing.
    const auto open = std::move(onOpenSource);
    auto* source = new DButton(name.isEmpty() ? QStringLiteral("Source") : name, [open, url] {
      if (open) open(url);
    });
    source->setHeight(s.sourceHeight);
    source->setTrailingIcon(icons::externalLink);
    source->setTooltip(QStringLiteral("Open the record at ") + name);
    right->addWidget(source, 0, Qt::AlignTop);
  }
  top->addLayout(right);
  column->addLayout(top);

  QList<DiscoverChip> chips = discoverChipsFor(candidate);
  // Three cases: true adds a teal chip, false a yellow one, and an unknown value adds none, so
  // missing data is not shown as paywalled. The chip is appended and therefore comes after the
  // source chip.
  if (const auto open = candidate.openAccess()) {
    chips.append(*open ? DiscoverChip{QStringLiteral("Open access"), icons::lock, DiscoverChipTone::teal}
                       : DiscoverChip{QStringLiteral("Paywalled"), icons::lock, DiscoverChipTone::yellow});
  }
  column->addWidget(new DiscoverChipsRow(chips));
  // The divider under the header.
  rule->setParent(this);
  rule->setFixedHeight(1);
  // These 4 pixels come on top of the column's own spacing of 10.
  column->addSpacing(s.aboveRule);
  column->addWidget(rule);
  // Replaces the margins set at the start: left, top and right stay the same, but the bottom goes
  // from 16 to 0 so that the rule lies on the header's lower edge.
  column->setContentsMargins(s.headerMargins.left(), s.headerMargins.top(), s.headerMargins.right(),
                             s.headerBottom);
}

}  // namespace quorvel

#include "moc_discover_detail_header.cpp"
