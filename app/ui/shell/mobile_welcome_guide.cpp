/*
 * Ties the guide's controller to the mobile navigator. Changes in the core, the guide, the gates
 * or the navigator run check(), which starts a due first run and then moves to the guide's opening
 * place. followForm() keeps one layer that fits the current form factor, and that layer's buttons
 * come back as next(), back() and the finish actions. These move the navigation first and the step
 * last. Work that waits holds the host through a QPointer, as the host may be gone when it
 * resumes.
 */
#include "ui/shell/mobile_welcome_guide.h"

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/platform_gates_controller.h"
#include "ui/kit/sheets.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

using namespace mobile;

// The list is indexed by the controller's zero-based step, so the order and the empty entries
// matter: entry 2 rings phonePaper on a phone, and entry 0 rings nothing. The phone entries name
// no sides, because its card is a sheet.
QList<GuideTarget> mobileGuideTargets(FormFactor form) {
  using C = GuideRing::Corners;
  if (form == FormFactor::phone) {
    return {
        {},
        {{{GuideAnchorId::phoneProject, std::nullopt, C::all(12), 4}}, {}},
        {{{GuideAnchorId::phonePaper, std::nullopt, C::all(14), 3}}, {}},
        {{{GuideAnchorId::phoneDiscoverTab, std::nullopt, C::all(14), -5},
          {GuideAnchorId::phoneNotificationsTab, std::nullopt, C::all(14), -5}},
         {}},
        {},
    };
  }
  return {
      {},
      {{{GuideAnchorId::exploreCard, std::nullopt, C::all(18), 4}},
       {GuideSide::right, GuideSide::bottom, GuideSide::left}},
      // The detail's ring hugs the pane's right corners; its left edge meets the list.
      {{{GuideAnchorId::paperRow, std::nullopt, C::all(6), 0},
        {GuideAnchorId::paperDetail, std::nullopt, C{0, 16, 16, 0}, 0}},
       {GuideSide::bottom, GuideSide::right, GuideSide::top}},
      {{{GuideAnchorId::railAsk, GuideAnchorId::railMore, C::all(18), 4}}, {GuideSide::right}},
      {{{GuideAnchorId::addPaper, std::nullopt, C::all(12), 4}},
       {GuideSide::bottom, GuideSide::left, GuideSide::top}},
  };
}

MobileWelcomeGuide::MobileWelcomeGuide(MobileServices& services, QWidget* shell)
    : QObject(shell), _services(services), _shell(shell) {
  // The layer has to exist before the first check can open the guide.
  followForm();
  for (ChangeNotifier* notifier :
       QList<ChangeNotifier*>{&services.core(), services.core().welcomeGuide().notifier(),
                              &services.core().gates(), &services.navigator()}) {
    connect(notifier, &ChangeNotifier::changed, this, &MobileWelcomeGuide::check);
  }
  // A window resized across the phone's width changes what the steps ring
  // and how the card stands.
  connect(&services.navigator(), &ChangeNotifier::changed, this, &MobileWelcomeGuide::followForm);
  QPointer<MobileWelcomeGuide> self(this);
  // Queued, so the first check runs from the event loop, after the shell's constructor, which
  // creates this host, has finished.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->check();
      },
      Qt::QueuedConnection);
}

void MobileWelcomeGuide::followForm() {
  const FormFactor form = _services.navigator().formFactor();
  // Runs on every navigator change, so an unchanged form keeps its layer. The test of _layer lets
  // the first call build one even when the form equals the default value of _form.
  if (_layer && _form == form) return;
  _form = form;
  // The step lives in the controller, not in the layer, so a layer replaced in mid-guide carries
  // on at the same step.
  delete _layer;
  const bool tablet = form == FormFactor::tablet;
  GuideActions actions;
  actions.next = [this] { next(); };
  actions.back = [this] { back(); };
  actions.finish = [this](GuideOutcome outcome) {
    // Read before finish(), so that the move below does not depend on what finish() leaves in the
    // controller.
    const std::optional<QString> sample = _services.core().welcomeGuide().sampleProjectId();
    _services.core().welcomeGuide().finish(outcome);
    if (_services.navigator().formFactor() == FormFactor::phone && sample) {
      _services.navigator().selectProject(*sample);
      _services.navigator().selectTab(MobileTab::library);
    }
  };
  actions.readGuide = [this] {
    _services.openOrOffer(_services.core().config().webUri(QStringLiteral("/docs/getting-started/")));
    // Goes straight to the controller, so reading the guide ends it without the phone's move to
    // the sample's library.
    _services.core().welcomeGuide().finish(GuideOutcome::completed);
  };
  _layer =
      new WelcomeGuideLayer(&_services.core().welcomeGuide(), tablet ? GuideForm::tablet : GuideForm::phone,
                            tablet ? GuidePresentation::tabletCard : GuidePresentation::sheet,
                            mobileGuideTargets(form), std::move(actions), _shell);
}

MobileWelcomeGuide::~MobileWelcomeGuide() = default;

WelcomeGuideLayer* MobileWelcomeGuide::layer() const { return _layer.data(); }

bool MobileWelcomeGuide::covered() const {
  if (_services.navigator().panel()) return true;
  return _shell && _shell->window()->findChild<TSheetLayer*>() != nullptr;
}

void MobileWelcomeGuide::check() {
  if (_starting || !_shell) return;
  WelcomeGuideController& guide = _services.core().welcomeGuide();
  const QList<Project> projects = _services.core().library().projects();
  if (!guide.firstRunDue(projects, covered())) return;
  // Set before the coroutine starts, because changes notified during the start come back into
  // check() and would start a second run.
  _starting = true;
  QPointer<MobileWelcomeGuide> self(this);
  // The lambda captures nothing and takes its state as parameters: those are copied into the
  // coroutine's frame, while captures would die with the temporary lambda.
  startDetached([](QPointer<MobileWelcomeGuide> host, WelcomeGuideController* controller, QList<Project> list,
                   bool cover) -> QCoro::Task<> {
    try {
      co_await controller->startFirstRun(list, cover);
    } catch (...) {
      // A failed start ends like a finished one.
    }
    if (!host) co_return;
    // Cleared after a failure too, so a later change can try again if the first run is still due.
    host->_starting = false;
    if (controller->isOpen()) host->toStart();
  }(self, &guide, projects, covered()));
}

void MobileWelcomeGuide::toStart() { goToStart(_services); }

void MobileWelcomeGuide::goToStart(MobileServices& services) {
  MobileNavigator& navigator = services.navigator();
  if (navigator.formFactor() == FormFactor::tablet) {
    navigator.showPanel(std::nullopt);
    navigator.selectTab(MobileTab::projects);
    while (navigator.currentTab() == MobileTab::projects && navigator.canPop()) navigator.pop();
    return;
  }
  // Without a sample project the current project stays chosen and only the tab changes.
  if (const auto sample = services.core().welcomeGuide().sampleProjectId()) navigator.selectProject(*sample);
  navigator.selectTab(MobileTab::library);
  while (navigator.currentTab() == MobileTab::library && navigator.canPop()) navigator.pop();
  startDetached(services.core().welcomeGuide().loadSamplePaper());
}

void MobileWelcomeGuide::next() {
  WelcomeGuideController& guide = _services.core().welcomeGuide();
  MobileNavigator& navigator = _services.navigator();
  if (guide.stepIndex() == 1) {
    // The tablet's step 2 rings a paper's row and its detail, so the paper is loaded and shown
    // before the step changes.
    if (navigator.formFactor() == FormFactor::tablet && guide.sampleProjectId()) {
      QPointer<MobileWelcomeGuide> self(this);
      startDetached([](QPointer<MobileWelcomeGuide> host, WelcomeGuideController* controller,
                       MobileNavigator* nav) -> QCoro::Task<> {
        const std::optional<qint64> paper = co_await controller->loadSamplePaper();
        // The guide may have been closed during the load; then neither the navigation nor the step
        // may move.
        if (!host || !controller->isOpen()) co_return;
        if (const auto sample = controller->sampleProjectId()) nav->selectProject(*sample);
        // Without a paper the guide still goes on, with just the library beside it.
        if (!paper) {
          nav->selectTab(MobileTab::library);
        } else {
          nav->showDetail(PaperRoute{*paper, PaperTab::summary, MobileTab::library, std::nullopt});
        }
        controller->next();
      }(self, &guide, &navigator));
      // The coroutine advances the step itself; falling through would advance it twice, from 1 to
      // 3.
      return;
    }
    if (navigator.formFactor() == FormFactor::phone) {
      while (navigator.currentTab() == MobileTab::library && navigator.canPop()) navigator.pop();
    }
  }
  guide.next();
}

void MobileWelcomeGuide::back() {
  WelcomeGuideController& guide = _services.core().welcomeGuide();
  // Undoes the tablet's move made by next(): step 1 rings the explore card, so the projects tab
  // has to be in front again.
  if (_services.navigator().formFactor() == FormFactor::tablet && guide.stepIndex() == 2) {
    _services.navigator().selectTab(MobileTab::projects);
  }
  guide.back();
}

}  // namespace quorvel

#include "moc_mobile_welcome_guide.cpp"
