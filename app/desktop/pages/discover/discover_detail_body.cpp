/*
 * Builds the whole evidence column once, in the constructor, from top to bottom: warning, score
 * factors, matched passage, library links, abstract. The warning, passage and abstract leave no
 * trace when their text is missing or empty, while the factors and links keep their heading and
 * show a placeholder line instead. Nothing here updates the widgets afterwards, so a changed
 * candidate needs a new body. The only way out is the paper callback, which each link row calls
 * with its own paper id.
 */
#include "desktop/pages/discover/discover_detail_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/icons.h"
#include "desktop/pages/discover/discover_chips.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/pages/discover/discover_factor_row.h"
#include "desktop/pages/discover/discover_layout.h"
#include "desktop/pages/discover/discover_library_link_row.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_navigation.h"
#include "features/discover/discover_filters.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

DiscoverDetailBody::DiscoverDetailBody(const Candidate& candidate, std::function<void(qint64)> onOpenPaper,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  const DiscoverDetailPageStyle& s = kDiscoverDetailPage;
  column->setContentsMargins(s.bodyMargins);
  column->setSpacing(s.bodySpacing);
  const bool held = discoverIsHeld(candidate);
  // A missing warning and an empty one are treated alike. A held candidate shows no warning even
  // if the service sent one.
  if (const QString warning = candidate.warning().value_or(QString()); !warning.isEmpty() && !held) {
    auto* text = new QWidget;
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(s.warningSpacing);
    lines->addWidget(
        new TextLabel(QStringLiteral("Sits outside the brief"),
                      discoverDetailSans(s.textSize, &QuorvelTokens::warningInk, s.mediumWeight)));
    lines->addWidget(
        new TextLabel(warning, discoverDetailSans(s.secondarySize, &QuorvelTokens::inkSecondary)));
    column->addWidget(new DBanner(text, false, icons::triangleAlert));
    column->addSpacing(s.afterWarning);
  }

  column->addWidget(discoverCaps(QStringLiteral("Why this surfaced")));
  auto* factors = new DiscoverBox;
  auto* factorColumn = new QVBoxLayout(factors);
  factorColumn->setContentsMargins(s.boxMargins);
  factorColumn->setSpacing(s.factorSpacing);
  for (const DiscoverFactor& factor : candidate.factors())
    factorColumn->addWidget(new DiscoverFactorRow(factor));
  // The box is added either way, so an empty factor list still gives a framed section with this
  // line in it.
  if (candidate.factors().isEmpty()) {
    factorColumn->addWidget(new TextLabel(QStringLiteral("The service sent no factors for this match."),
                                          discoverDetailSans(s.smallSize, &QuorvelTokens::inkTertiary)));
  }
  column->addWidget(factors);

  // The matched terms are nested in this block: a candidate with terms but no passage shows
  // neither.
  if (const QString passage = candidate.passage().value_or(QString()); !passage.isEmpty()) {
    column->addSpacing(s.sectionGap);
    column->addWidget(discoverCaps(QStringLiteral("Passage that matched")));
    auto* box = new DiscoverBox;
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(s.boxMargins);
    inner->setSpacing(s.passageSpacing);
    auto* where = new QHBoxLayout;
    where->setSpacing(s.whereSpacing);
    where->addWidget(new DiscoverIcon(icons::fileText, s.metaIcon, &QuorvelTokens::inkTertiary));
    where->addWidget(new TextLabel(candidate.passageWhere().value_or(QStringLiteral("ABSTRACT")),
                                   discoverDetailSans(s.smallSize, &QuorvelTokens::inkTertiary)),
                     1);
    inner->addLayout(where);
    inner->addWidget(new TextLabel(passage, [](const QuorvelType& t) {
      return t.serif(kDiscoverDetailPage.passageSize, {.height = kDiscoverDetailPage.abstractHeight});
    }));
    if (const QList<QString> terms = candidate.terms(); !terms.isEmpty()) {
      // A box with no border and no radius, fixed to 1 pixel high, serves as the dividing line
      // between passage and terms.
      auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
      rule->setFixedHeight(1);
      inner->addWidget(rule);
      auto* flow = new ChipFlow(s.termsGap);
      auto* label = new TextLabel(QStringLiteral("Matched on"),
                                  discoverDetailSans(s.smallSize, &QuorvelTokens::ink, s.mediumWeight));
      // The flow takes its items as child widgets, not through an add call. Parenting the label
      // and the chips to it both places them there and makes the flow their owner.
      label->setParent(flow);
      for (const QString& term : terms) new DiscoverChipView({term, {}, DiscoverChipTone::yellow}, flow);
      inner->addWidget(flow);
    }
    column->addWidget(box);
  }

  column->addSpacing(s.sectionGap);
  // Read once, so that the pill, the placeholder and the rows agree on the same list. The pill
  // reads "0 links", "1 link" or "2 links".
  const QList<DiscoverLinkRow> links = candidate.links();
  auto* linksTitle = new QHBoxLayout;
  linksTitle->setSpacing(s.linksTitleSpacing);
  linksTitle->addWidget(discoverCaps(QStringLiteral("How it touches your library")));
  linksTitle->addWidget(
      new CountPill(QString::number(links.size()) +
                    (links.size() == 1 ? QStringLiteral(" link") : QStringLiteral(" links"))));
  linksTitle->addStretch(1);
  column->addLayout(linksTitle);
  if (links.isEmpty()) {
    column->addWidget(new TextLabel(QStringLiteral("No citation links into this library yet."),
                                    discoverDetailSans(s.smallSize, &QuorvelTokens::inkTertiary)));
  }
  // Moved out of the parameter once, then copied into each row's lambda. Moving it inside the loop
  // would leave the rows after the first without a callback.
  const auto openPaper = std::move(onOpenPaper);
  for (const DiscoverLinkRow& link : links) {
    // The id is captured by value because the row's lambda outlives both the loop variable and the
    // candidate reference. A link without a paper id passes 0 to the callback.
    const qint64 paperId = link.paperId().value_or(0);
    column->addWidget(new DiscoverLibraryLinkRow(link, [openPaper, paperId] {
      if (openPaper) openPaper(paperId);
    }));
  }

  if (const QString abstract = candidate.abstract().value_or(QString()); !abstract.isEmpty()) {
    column->addSpacing(s.sectionGap);
    column->addWidget(discoverCaps(QStringLiteral("Abstract")));
    column->addWidget(new TextLabel(abstract, discoverDetailSans(s.abstractSize, &QuorvelTokens::inkSecondary,
                                                                 s.regularWeight, s.abstractHeight)));
  }
  // Takes up spare height at the end, so short evidence stays at the top instead of its sections
  // spreading apart.
  column->addStretch(1);
}

}  // namespace quorvel

#include "moc_discover_detail_body.cpp"
