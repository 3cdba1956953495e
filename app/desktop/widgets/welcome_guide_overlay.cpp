/*
 * Binds the shared guide layer to the desktop. The card's buttons become actions that ask the host
 * for the guide model on every use, because the host may have none. Moving forward or back can
 * also switch the desktop page, so that the widgets a step rings are on screen. Reopening works
 * without an overlay instance and needs just the host.
 */
#include "desktop/widgets/welcome_guide_overlay.h"

#include <QPointer>

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"

namespace quorvel {

QList<GuideTarget> DesktopWelcomeGuide::targets() {
  using C = GuideRing::Corners;
  // The position in this list is the step index: 0 rings nothing, 1 rings the exploreCard and 2
  // the paper row and detail. next() and back() test for 1 and 2 by number, so reordering the
  // entries means changing them too.
  return {
      {{}, {}},
      {{{GuideAnchorId::exploreCard, std::nullopt, C::all(18), 4}},
       {GuideSide::right, GuideSide::bottom, GuideSide::left, GuideSide::top}},
      {{{GuideAnchorId::paperRow, std::nullopt, C::all(6), 0},
        {GuideAnchorId::paperDetail, std::nullopt, C{0, 16, 16, 0}, 0}},
       {GuideSide::bottom, GuideSide::right, GuideSide::top}},
      {{{GuideAnchorId::modeBar, std::nullopt, C::all(22), 4}}, {GuideSide::bottom, GuideSide::top}},
      {{{GuideAnchorId::addPaper, std::nullopt, C::all(12), 4}},
       {GuideSide::bottom, GuideSide::left, GuideSide::top}},
  };
}

DesktopWelcomeGuide::DesktopWelcomeGuide(DesktopGuideHost* host, QWidget* window)
    : WelcomeGuideLayer(host->guide(), GuideForm::desktop, GuidePresentation::desktopCard, targets(), {},
                        window),
      _host(host) {
  GuideActions actions;
  // The button callback is synchronous while next() is a coroutine, so it is started without
  // anyone awaiting it.
  actions.next = guardCallback(this, [this] { startDetached(next()); });
  actions.back = guardCallback(this, [this] { back(); });
  actions.finish = guardCallback(this, [this](GuideOutcome outcome) {
    if (_host->guide()) _host->guide()->finish(outcome);
  });
  actions.readGuide = guardCallback(this, [this] {
    _host->openWebPage(QStringLiteral("/docs/getting-started/"));
    if (_host->guide()) _host->guide()->finish(GuideOutcome::completed);
  });
  // The card is built from the actions, so they are in place before it is.
  setActions(std::move(actions));
}

QCoro::Task<> DesktopWelcomeGuide::next() {
  // The overlay can be destroyed while the sample paper loads, so after the wait this pointer is
  // checked before any member is touched, and the model is fetched again.
  QPointer<DesktopWelcomeGuide> self(this);
  WelcomeGuideModel* guide = _host->guide();
  if (!guide) co_return;
  // Leaving the step that rings the sample project opens its library.
  if (guide->stepIndex() == 1) {
    if (const auto project = guide->sampleProjectId()) {
      const auto paper = co_await guide->loadSamplePaper();
      if (!self) co_return;
      guide = self->_host->guide();
      if (!guide || !guide->isOpen()) co_return;  // closed while the paper was looked up
      self->_host->goToLibrary(*project, paper);
    }
  }
  guide->next();
}

void DesktopWelcomeGuide::back() {
  WelcomeGuideModel* guide = _host->guide();
  if (!guide) return;
  // Going back from step 2 returns to the exploreCard, which belongs to the projects page, so the
  // page changes before the step does.
  if (guide->stepIndex() == 2 && !_host->showingProjects()) _host->goToProjects();
  guide->back();
}

QString DesktopWelcomeGuide::holdMessage(GuideHold hold) {
  switch (hold) {
    case GuideHold::offline:
      return QStringLiteral("The welcome guide opens once you’re back online");
    case GuideHold::paused:
      return QStringLiteral("The welcome guide waits until the platform pause ends");
    case GuideHold::support:
      return QStringLiteral("The welcome guide doesn’t open during a support session");
  }
  return {};
}

void DesktopWelcomeGuide::reopen(DesktopGuideHost& host) {
  WelcomeGuideModel* guide = host.guide();
  if (!guide) return;
  // A returned hold means the guide stayed closed: the reason is shown and the desktop stays on
  // its current page.
  if (const auto hold = guide->reopen(host.projects())) {
    host.showMessage(holdMessage(*hold));
    return;
  }
  if (!host.showingProjects()) host.goToProjects();
}

}  // namespace quorvel

#include "moc_welcome_guide_overlay.cpp"
