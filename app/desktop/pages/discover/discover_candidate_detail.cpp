/*
 * Assembles a pane from a fixed header, a scrolling body and a fixed footer, or from a single
 * explanatory widget when there is no candidate. All of it is built in the constructor from inputs
 * that the pane keeps, and painting later reads the same inputs to choose the background.
 */
#include "desktop/pages/discover/discover_candidate_detail.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/quorvel_tokens.h"
#include "desktop/pages/discover/discover_detail_body.h"
#include "desktop/pages/discover/discover_detail_footer.h"
#include "desktop/pages/discover/discover_detail_header.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

DiscoverCandidateDetailPane::DiscoverCandidateDetailPane(DiscoverDetailInputs inputs,
                                                         DiscoverDetailHandlers handlers, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _handlers(std::move(handlers)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!_inputs.candidate) {
    // This path leaves _folderMenu null, so callers of folderMenu() must allow for that.
    column->addWidget(new DiscoverHowItRanks(_inputs.libraryCount, _inputs.addCost), 1);
    return;
  }
  const Candidate& candidate = *_inputs.candidate;
  setAccessibleName(candidate.title());
  // Made on the pane, whose theme gives the band its colour.
  column->addWidget(new DiscoverDetailHeader(candidate, _handlers.onOpenSource, this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport does not fill itself, which leaves the pane's own painted colour as the backdrop.
  scroll->viewport()->setAutoFillBackground(false);
  // The scroll area takes ownership of the body, so it is made without a parent.
  scroll->setWidget(new DiscoverDetailBody(candidate, _handlers.onOpenPaper));
  // The stretch gives the body all spare height, keeping header and footer at their own size.
  column->addWidget(scroll, 1);
  auto* footer = new DiscoverDetailFooter(candidate, _inputs, _handlers, this);
  // The menu is made inside the footer; the pane keeps only a guarded pointer to it.
  _folderMenu = footer->folderMenu();
  column->addWidget(footer);
}

DiscoverCandidateDetailPane::~DiscoverCandidateDetailPane() = default;

void DiscoverCandidateDetailPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), _inputs.candidate ? t.surface : t.canvas);
}

}  // namespace quorvel

#include "moc_discover_candidate_detail.cpp"
