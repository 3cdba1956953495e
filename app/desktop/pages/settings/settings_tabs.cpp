/*
 * Builds three settings panels: paper processing with a monthly credit cap, watched sources with a
 * relevance floor, and citation and export defaults. Each constructor lays out its widgets once,
 * connects to the controller's change signal and calls its refresh, which copies stored values
 * into the widgets and installs new callbacks. An edit runs the other way, as a detached coroutine
 * that patches the controller. The two sliders keep a draft that wins over the stored value until
 * the save ends, so a refresh in between does not move the thumb back. Refreshes do nothing until
 * the controller has state.
 */
#include "desktop/pages/settings/settings_tabs.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/pages/settings/summary_presets_section.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/projects/autosaved_settings_text.h"
#include "features/projects/project_settings_controller.h"
#include "features/projects/project_settings_copy.h"
#include "state/project_session.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The pointer and the text are taken by value because a coroutine keeps its parameters in its own
// frame; a reference could dangle across the wait. With the controller gone the task completes
// without sending anything.
QCoro::Task<> saveFileName(QPointer<ProjectSettingsController> controller, QString value) {
  if (!controller) co_return;
  co_await controller->patchSettingsKey(QStringLiteral("exportFileName"), Json(value.toStdString()));
}

// Runs a change and then, if the view is still there, `after`.
QCoro::Task<> settingsChangeThen(QPointer<QWidget> view, QCoro::Task<> change, std::function<void()> after) {
  // Both the view and the callback are parameters of this coroutine, so they last through the
  // wait. An exception that leaves this await ends the task here, and `after` is not run.
  co_await runSettingsChange(view, std::move(change));
  // The view is tested after the wait, not before it, because it may be destroyed while the change
  // is under way. An empty `after` is allowed.
  if (view && after) after();
}

TextLabel* label(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
  });
}

QWidget* divider() { return new SettingsDivider; }

// The change action of a toggle over one key, or none while the user may not edit.
std::function<void(bool)> keyToggle(ProjectSettingsController& controller, QWidget* view,
                                    const QString& key) {
  // An empty function is how the row learns that it has no change action. The right to edit is
  // read when the callback is made, not when it is used, so each refresh has to ask for a new one.
  if (!controller.canEdit()) return {};
  const QPointer<ProjectSettingsController> owner(&controller);
  const QPointer<QWidget> guard(view);
  // The callback is stored in a widget and may be called long after this function returns, so it
  // holds guarded pointers and its own copy of the key instead of the references passed in.
  return [owner, guard, key](bool value) {
    if (owner) startDetached(runSettingsChange(guard, owner->patchSettingsKey(key, Json(value))));
  };
}

// The string counterpart of the toggle action, used by the radio cards and pills: the chosen id is
// written as it stands under the key. It follows the same rule, giving an empty function while the
// user may not edit.
std::function<void(const QString&)> keyChoice(ProjectSettingsController& controller, QWidget* view,
                                              const QString& key) {
  if (!controller.canEdit()) return {};
  const QPointer<ProjectSettingsController> owner(&controller);
  const QPointer<QWidget> guard(view);
  return [owner, guard, key](const QString& value) {
    if (owner)
      startDetached(runSettingsChange(guard, owner->patchSettingsKey(key, Json(value.toStdString()))));
  };
}

}  // namespace

// Works out what can still be spent, or nothing when there is no figure to show. A positive cap
// comes first, then the session's balance, which counts just for a project owner. A missing cap is
// treated as zero, meaning no cap.
std::optional<qint64> settingsCreditsLeft(const ProjectSettingsController& controller,
                                          const ProjectSession& session) {
  if (!controller.state()) return std::nullopt;
  const qint64 cap = controller.state()->monthlyCreditCap.value_or(0);
  // The clamp keeps overspending from showing as a negative figure: a cap of 500 with 120 spent
  // leaves 380, while 620 spent gives -120, shown as 0. It needs its lower bound to be no greater
  // than its upper one, which the test for a positive cap ensures.
  if (cap > 0) return std::clamp(cap - controller.state()->spentThisMonth, qint64(0), cap);
  if (controller.project() && controller.project()->role() == u"owner" && session.balance()) {
    return session.balance()->balance;
  }
  // Someone other than the owner, in a project without a cap, ends up here, as does an owner whose
  // session has no balance yet. The caller then removes the link instead of showing zero.
  return std::nullopt;
}

// ---- Processing -------------------------------------------------------------------------------

ProcessingTab::ProcessingTab(ProjectSettingsController& controller, ProjectSession& session,
                             DesktopServices& services, QWidget* parent)
    : QWidget(parent), _controller(&controller), _session(session), _services(services) {
  setObjectName(QStringLiteral("settings-processing"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  auto* added = new SettingsSection(QStringLiteral("When a paper is added"));
  // The order of these rows matters. Refreshing pairs them by position with a list of keys and a
  // list of values, and puts cost tags on the first and the fifth, so a row added or moved here
  // must be matched there.
  const QList<std::pair<QString, QString>> rows{
      {QStringLiteral("Process it straight away"),
       QStringLiteral("Text and a summary are prepared on upload, with references and embedded images when "
                      "enabled below.")},
      {QStringLiteral("Apply suggested tags automatically"),
       QStringLiteral("Off by default. When on, up to five summary-based tag suggestions are filed without a "
                      "review click.")},
      {QStringLiteral("Extract embedded images"),
       QStringLiteral("Reads images already inside the PDF. The paid Figures and tables add-on is chosen "
                      "separately on each paper.")},
      {QStringLiteral("Resolve the reference list"),
       QStringLiteral("Match every citation to its record, so the graph and citation counts stay honest.")},
      {QStringLiteral("OCR scanned pages"),
       QStringLiteral("Slower and costs more. Only useful for photographed or scanned PDFs.")},
  };
  for (const auto& [title, description] : rows) {
    auto* row = new SettingsToggleRow(title, description, std::nullopt, true);
    _toggles.append(row);
    added->addChild(row);
  }
  column->addWidget(added);

  auto* depth = new SettingsSection(QStringLiteral("Paper processing depth"));
  _depth = new SettingsRadioCards({}, QStringLiteral("Paper processing depth"));
  _depth->setObjectName(QStringLiteral("settings-depth"));
  depth->addInsetBody()->addWidget(_depth);
  column->addWidget(depth);

  _presets = new SummaryPresetsSection(controller, services);
  column->addWidget(_presets);

  _ceiling = new SettingsSection(QStringLiteral("Credit ceiling for this project"));
  _ceiling->setObjectName(QStringLiteral("settings-ceiling"));
  QVBoxLayout* body = _ceiling->addInsetBody();
  auto* figureLine = new QHBoxLayout;
  figureLine->setSpacing(8);
  // Made empty, like the slider's upper end, the note and the spent line below; refreshCeiling
  // fills them once there is state.
  _capFigure = new TextLabel({}, [](const QuorvelType& type) {
    return type.mono(28, {.colour = type.tokens().ink, .weight = 500});
  });
  _capFigure->setObjectName(QStringLiteral("settings-cap-figure"));
  figureLine->addWidget(_capFigure, 0, Qt::AlignBottom);
  figureLine->addWidget(new TextLabel(QStringLiteral("credits per month"), settingsSmallText), 0,
                        Qt::AlignBottom);
  figureLine->addStretch(1);
  body->addLayout(figureLine);
  _slider = new DSlider(0, 0, 8000);
  _slider->setObjectName(QStringLiteral("settings-cap-slider"));
  _slider->setAccessibleName(QStringLiteral("Credit ceiling"));
  _slider->setShowTicks(false);
  body->addWidget(_slider);
  auto* ends = new QHBoxLayout;
  ends->addWidget(new TextLabel(QStringLiteral("NO CAP"), [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkTertiary});
  }));
  ends->addStretch(1);
  _sliderMax = new TextLabel(
      {}, [](const QuorvelType& type) { return type.mono(10, {.colour = type.tokens().inkTertiary}); });
  ends->addWidget(_sliderMax);
  body->addLayout(ends);
  _capNote = new TextLabel({}, settingsSmallText);
  body->addWidget(_capNote);
  _spent = new TextLabel({}, settingsSmallText);
  body->addWidget(_spent);
  column->addWidget(_ceiling);
  column->addStretch(1);

  // A controller change redraws the whole tab. A session change redraws the ceiling section alone,
  // since the credits left are the one thing here that depends on the session.
  connect(&controller, &ChangeNotifier::changed, this, &ProcessingTab::refresh);
  connect(&session, &ChangeNotifier::changed, this, &ProcessingTab::refreshCeiling);
  refresh();
}

void ProcessingTab::refresh() {
  if (!_controller || !_controller->state()) return;
  const ProjectSettingsValues& values = _controller->state()->values;
  // Costs may be missing, in which case each tag below is set to nothing, so a price from an
  // earlier refresh does not linger.
  const std::optional<ProcessingCosts> costs = processingCosts(_controller->catalogue(), values);
  const QStringList keys{QStringLiteral("autoProcess"), QStringLiteral("autoApplyTags"),
                         QStringLiteral("extractFigures"), QStringLiteral("resolveReferences"),
                         QStringLiteral("ocr")};
  // Must stay in step with `keys` above and with the order in which the constructor appended the
  // rows. Position 2, for example, joins the embedded images row, extractFigures() and the key
  // "extractFigures".
  const QList<bool> shown{values.autoProcess(), values.autoApplyTags(), values.extractFigures(),
                          values.resolveReferences(), values.ocr()};
  for (int i = 0; i < _toggles.size(); ++i) {
    _toggles.at(i)->setValue(shown.at(i));
    _toggles.at(i)->setOnChanged(keyToggle(*_controller, this, keys.at(i)));
  }
  _toggles.at(0)->setCostTag(costs ? std::optional(creditsTag(costs->upload, {})) : std::nullopt);
  _toggles.at(4)->setCostTag(costs ? std::optional(creditsTag(costs->ocr, QStringLiteral("+")))
                                   : std::nullopt);
  // Takes a pointer to a member so that one helper can read the price of whichever depth is asked
  // for. It is called at once while the choices are built, so capturing the local costs by
  // reference is sound.
  const auto tag = [&](qint64 ProcessingCosts::*field) {
    return costs ? std::optional(creditsTag((*costs).*field, {})) : std::nullopt;
  };
  _depth->setChoices({
      {QStringLiteral("brief"), QStringLiteral("Quick read"),
       QStringLiteral("One paragraph and the three contributions. Fast, cheap, enough for triage."),
       tag(&ProcessingCosts::brief)},
      {QStringLiteral("standard"), QStringLiteral("Full paper"),
       QStringLiteral("Paragraph, contributions, limitations, future work and a critique."),
       tag(&ProcessingCosts::standard)},
      {QStringLiteral("deep"), QStringLiteral("Deep"),
       QStringLiteral(
           "Adds method walkthrough, per-table reading and a comparison against the rest of the library."),
       tag(&ProcessingCosts::deep)},
  });
  // The ids given in the choices above are also the values stored under this key, so renaming one
  // would stop it matching settings already saved.
  _depth->setState(values.summaryDepth(), keyChoice(*_controller, this, QStringLiteral("summaryDepth")));
  refreshCeiling();
}

void ProcessingTab::refreshCeiling() {
  if (!_controller || !_controller->state()) return;
  const ProjectSettingsState& state = *_controller->state();
  const qint64 stored = state.monthlyCreditCap.value_or(0);
  // The draft is set during a drag and while a save is under way. Preferring it here means that a
  // change signal arriving in that time redraws the user's figure and not the old stored one.
  const qint64 current = _draft.value_or(stored);
  const qint64 largest = _controller->catalogue() ? _controller->catalogue()->largestPass() : 0;
  // The range is worked out from the stored cap and not from the draft, so the scale does not
  // shift under the thumb as it moves.
  const qint64 maximum = capMaximum(largest, stored);
  _capFigure->setText(capLabel(current));
  _slider->setRange(0, double(maximum));
  // One division for each full hundred credits: a maximum of 8000 gives 80 divisions.
  _slider->setDivisions(int(maximum / 100));
  _slider->setValue(double(current));
  // Handlers are set on every refresh because the right to edit can change while the tab is open.
  // The empty functions in the other branch take away those left by an earlier refresh.
  if (_controller->canEdit()) {
    _slider->setOnChanged(guardCallback(this, [this](double value) { dragCap(value); }));
    _slider->setOnChangeEnd(guardCallback(this, [this](double value) { commitCap(value); }));
  } else {
    _slider->setOnChanged({});
    _slider->setOnChangeEnd({});
  }
  _sliderMax->setText(formatCount(maximum));
  _capNote->setText(capNote(current));
  // The line is hidden when nothing was spent. Its text is still set, so it is current when it is
  // shown.
  _spent->setVisible(state.spentThisMonth > 0);
  _spent->setText(QStringLiteral("Spent this month: ") + formatCount(state.spentThisMonth) +
                  QStringLiteral(" credits."));
  if (const std::optional<qint64> left = settingsCreditsLeft(*_controller, _session)) {
    // The link needs the services and nothing from the tab, so their address is captured by value
    // and also used as the guard. Capturing the local pointer by reference would leave it dangling
    // after this function returns.
    DesktopServices* services = &_services;
    auto* link =
        new DLink(formatCount(*left) + QStringLiteral(" LEFT →"), guardCallback(services, [services] {
                    services->navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
                  }));
    link->setObjectName(QStringLiteral("settings-credits-left"));
    _ceiling->setTrailing(link);
  } else {
    _ceiling->setTrailing(nullptr);
  }
}

// The figure, the note and the slider follow the draft only; nothing else of
// the tab is redrawn while the thumb moves.
void ProcessingTab::dragCap(double value) {
  // The slider works in doubles and the cap in whole credits, so a thumb at 1234.6 becomes 1235.
  // The rounded number is what the figure, the note and the slider then show, and refreshCeiling
  // picks it up too.
  _draft = std::llround(value);
  _capFigure->setText(capLabel(*_draft));
  _capNote->setText(capNote(*_draft));
  _slider->setValue(double(*_draft));
}

// Runs when the drag ends. It saves the rounded figure if it differs from the stored cap and
// otherwise drops the draft without sending a change.
void ProcessingTab::commitCap(double value) {
  if (!_controller) return;
  const qint64 cap = std::llround(value);
  // A missing cap counts as 0, just as in refreshCeiling, so letting go at the zero end of a
  // project that has no cap is no change.
  const qint64 stored = _controller->state() ? _controller->state()->monthlyCreditCap.value_or(0) : 0;
  if (cap == stored) {
    _draft.reset();
    refreshCeiling();
    return;
  }
  // The draft stays in place while the change is being sent, so the tab keeps showing the new cap
  // before the controller holds it.
  _draft = cap;
  refreshCeiling();
  const QPointer<ProcessingTab> self(this);
  startDetached(settingsChangeThen(this, _controller->setCreditCap(cap), [self] {
    if (!self) return;
    // The draft must go before the redraw, because refreshCeiling would prefer it. The tab then
    // shows whatever cap the controller holds at that point.
    self->_draft.reset();
    self->refreshCeiling();
  }));
}

// ---- Sources ----------------------------------------------------------------------------------

namespace {

// One watched source: initials, name, note and a toggle. The row paints the line above itself and
// the box behind the initials, while child widgets supply the text. The toggle starts off with no
// action; SourcesTab::refresh gives it both its value and its callback.
class SourceRow : public KitWidget {
 public:
  SourceRow(const WatchedSource& source, bool first) : _first(first) {
    setObjectName(QStringLiteral("settings-source-") + source.key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    auto* initials = new TextLabel(source.initials, [](const QuorvelType& type) {
      return type.mono(11, {.colour = type.tokens().inkSecondary, .weight = 600});
    });
    initials->setAlignment(Qt::AlignCenter);
    initials->setFixedSize(30, 30);
    row->addWidget(initials);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(new TextLabel(source.name, [](const QuorvelType& type) {
      return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
    }));
    words->addWidget(new TextLabel(source.note, settingsSmallText));
    row->addLayout(words, 1);
    toggle = new DToggle(false, {}, this);
    toggle->setSemanticLabel(QStringLiteral("Watch ") + source.name);
    row->addWidget(toggle);
  }
  DToggle* toggle;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The first row has no line, so lines appear between rows and not at the top of the section.
    // It is drawn before antialiasing is turned on.
    if (!_first) {
      painter.setPen(QPen(tokens().divider, 1));
      painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().borderStrong, 1));
    painter.setBrush(tokens().fill);
    // The box lies under the initials label, which is 30 by 30 and starts at the left margin of
    // 20. The half-pixel offsets centre the one-pixel border on whole pixels: in a row 60 high it
    // runs from 15.5 to 44.5. Children paint after their parent, so the letters end up on top.
    painter.drawRoundedRect(QRectF(20.5, height() / 2.0 - 14.5, 29, 29), 6, 6);
  }

 private:
  bool _first;
};

}  // namespace

SourcesTab::SourcesTab(ProjectSettingsController& controller, QWidget* parent)
    : QWidget(parent), _controller(&controller) {
  setObjectName(QStringLiteral("settings-sources"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  _watched = new SettingsSection(QStringLiteral("Watched sources"));
  bool first = true;
  // Rows are appended in table order, and refresh later finds each row's source by the same index.
  // Skipping or sorting entries here would tie toggles to the wrong sources.
  for (const WatchedSource& source : watchedSourceTable()) {
    auto* row = new SourceRow(source, first);
    first = false;
    _sourceToggles.append(row);
    _watched->addChild(row);
  }
  column->addWidget(_watched);

  auto* suggestions = new SettingsSection(QStringLiteral("Suggestions"));
  QVBoxLayout* body = suggestions->addInsetBody();
  _autoAdd = new SettingsToggleRow(
      QStringLiteral("Add strong matches to the library automatically"),
      QStringLiteral(
          "Off, new matches wait in Suggested until you accept them. Processing is still charged on accept."),
      std::nullopt, false);
  body->addWidget(_autoAdd);
  body->addWidget(divider());
  auto* floorLine = new QHBoxLayout;
  floorLine->addWidget(label(QStringLiteral("Relevance floor")));
  floorLine->addStretch(1);
  _floorValue = new TextLabel({}, [](const QuorvelType& type) {
    return type.mono(13, {.colour = type.tokens().ink, .weight = 500});
  });
  _floorValue->setObjectName(QStringLiteral("settings-floor-value"));
  floorLine->addWidget(_floorValue);
  body->addLayout(floorLine);
  _slider = new DSlider(75, 40, 95);
  _slider->setObjectName(QStringLiteral("settings-floor-slider"));
  _slider->setAccessibleName(QStringLiteral("Relevance floor"));
  // The range of 40 to 95 spans 55 points, so 11 divisions are 5 points each: 40, 45, 50 and so on
  // up to 95.
  _slider->setDivisions(11);
  body->addWidget(_slider);
  _floorNote = new TextLabel({}, settingsSmallText);
  body->addWidget(_floorNote);
  body->addWidget(divider());
  body->addWidget(label(QStringLiteral("Duplicates")));
  _duplicates = new SettingsPills({{QStringLiteral("ask"), QStringLiteral("Ask me")},
                                   {QStringLiteral("both"), QStringLiteral("Keep both")},
                                   {QStringLiteral("merge"), QStringLiteral("Merge automatically")}},
                                  QStringLiteral("Duplicates"));
  body->addWidget(_duplicates);
  body->addWidget(
      new TextLabel(QStringLiteral("Matching is on DOI first, then title and author similarity. Merging "
                                   "keeps your notes, tags and files from both copies."),
                    settingsSmallText));
  column->addWidget(suggestions);
  column->addStretch(1);
  connect(&controller, &ChangeNotifier::changed, this, &SourcesTab::refresh);
  refresh();
}

void SourcesTab::refresh() {
  if (!_controller || !_controller->state()) return;
  const ProjectSettingsValues& values = _controller->state()->values;
  // The summary is built anew from the current values on each refresh and replaces the section's
  // trailing widget.
  auto* summary = new TextLabel(watchedSummary(values), [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkTertiary, .letterSpacing = 0.04});
  });
  summary->setObjectName(QStringLiteral("settings-watched-summary"));
  _watched->setTrailing(summary);
  for (int i = 0; i < _sourceToggles.size(); ++i) {
    const WatchedSource& source = watchedSourceTable().at(i);
    // The list holds plain widget pointers, and the cast is valid because the constructor appends
    // nothing but SourceRow objects to it.
    auto* row = static_cast<SourceRow*>(_sourceToggles.at(i));
    row->toggle->setValue(values.watchedSource(source.key));
    // Each source has its own dotted key, so switching one sends that source's flag and not the
    // whole set.
    row->toggle->setOnChanged(keyToggle(*_controller, this, QStringLiteral("watchedSources.") + source.key));
  }
  _autoAdd->setValue(values.autoAddMatches());
  _autoAdd->setOnChanged(keyToggle(*_controller, this, QStringLiteral("autoAddMatches")));
  _duplicates->setState(values.duplicates(), keyChoice(*_controller, this, QStringLiteral("duplicates")));
  refreshFloor();
}

void SourcesTab::refreshFloor() {
  // The controller and its state are used here without a check, so callers must make sure that
  // both exist. refresh, commitFloor and the callback after a save each test them first.
  const qint64 stored = _controller->state()->values.relevanceFloor();
  const qint64 current = _draft.value_or(stored);
  _floorValue->setText(QString::number(current) + u'%');
  _slider->setValue(double(current));
  _floorNote->setText(floorDescription(current));
  if (_controller->canEdit()) {
    _slider->setOnChanged(guardCallback(this, [this](double value) { dragFloor(value); }));
    _slider->setOnChangeEnd(guardCallback(this, [this](double value) { commitFloor(value); }));
  } else {
    _slider->setOnChanged({});
    _slider->setOnChangeEnd({});
  }
}

void SourcesTab::dragFloor(double value) {
  // Redraws from the rounded draft alone while the thumb moves, with no patch sent: 72.6 is shown
  // as 73%. The draft also keeps refreshFloor from going back to the stored floor during the drag.
  _draft = std::llround(value);
  _floorValue->setText(QString::number(*_draft) + u'%');
  _slider->setValue(double(*_draft));
  _floorNote->setText(floorDescription(*_draft));
}

void SourcesTab::commitFloor(double value) {
  if (!_controller || !_controller->state()) return;
  const qint64 floor = std::llround(value);
  // Letting go on the stored floor sends nothing. The draft is cleared before the redraw so that
  // the stored value is shown again.
  if (floor == _controller->state()->values.relevanceFloor()) {
    _draft.reset();
    refreshFloor();
    return;
  }
  _draft = floor;
  refreshFloor();
  const QPointer<SourcesTab> self(this);
  startDetached(settingsChangeThen(
      this, _controller->patchSettingsKey(QStringLiteral("relevanceFloor"), Json(floor)), [self] {
        // Both the tab and the controller can disappear during the save, and refreshFloor reads
        // the controller's state unchecked, so all three are tested before it is called.
        if (!self || !self->_controller || !self->_controller->state()) return;
        self->_draft.reset();
        self->refreshFloor();
      }));
}

// ---- Citations --------------------------------------------------------------------------------

CitationsTab::CitationsTab(ProjectSettingsController& controller, DesktopServices& services,
                           std::function<void(bool)> onDirty, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _services(services),
      _onDirty(std::move(onDirty)),
      _leaving(_onDirty) {
  setObjectName(QStringLiteral("settings-citations"));
  // The option callbacks below are kept by the autosave object, so they hold guarded pointers and
  // test them on each call. With the controller gone, the stored text reads as empty and saving is
  // reported as not possible.
  const QPointer<ProjectSettingsController> owner(&controller);
  const QPointer<DesktopServices> toasts(&services);
  const QPointer<CitationsTab> self(this);
  AutosavedSettingsText::Options options;
  options.stored = [owner] {
    return owner && owner->state() ? owner->state()->values.exportFileName() : QString();
  };
  options.save = [owner](QString value) { return saveFileName(owner, std::move(value)); };
  options.canSave = [owner] { return owner && owner->canEdit(); };
  options.onDirtyChanged = [self] {
    if (self) self->reportDirty();
  };
  options.onError = [toasts](std::exception_ptr error) {
    if (toasts) toasts->toasts().error(apiErrorMessage(error));
  };
  options.onSettledAfterDispose = _leaving.settled();
  options.drafts = owner ? owner->textDrafts() : nullptr;
  // This name identifies the draft among the controller's text drafts. It is separate from the
  // settings key "exportFileName", under which saveFileName writes the text.
  options.field = QStringLiteral("file_name_pattern");
  _fileName = std::make_unique<AutosavedSettingsText>(services.clock(), std::move(options));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  auto* style = new SettingsSection(QStringLiteral("Citation style"));
  QVBoxLayout* styleBody = style->addInsetBody();
  _styles = new SettingsRadioCards(
      {
          {QStringLiteral("apa"), QStringLiteral("APA 7"),
           QStringLiteral("Brevandt, L., et al. (2017). Attention is all you need. NeurIPS."), std::nullopt,
           true},
          {QStringLiteral("mla"), QStringLiteral("MLA 9"),
           QStringLiteral("Brevandt, Lioran, et al. “Attention Is All You Need.” NeurIPS, 2017."),
           std::nullopt, true},
          {QStringLiteral("chicago"), QStringLiteral("Chicago 17"),
           QStringLiteral("Brevandt, Lioran, et al. “Attention Is All You Need.” NeurIPS (2017)."),
           std::nullopt, true},
          {QStringLiteral("ieee"), QStringLiteral("IEEE"),
           QStringLiteral("[1] L. Brevandt et al., “Attention is all you need,” NeurIPS, 2017."),
           std::nullopt, true},
      },
      QStringLiteral("Citation style"));
  _styles->setObjectName(QStringLiteral("settings-styles"));
  styleBody->addWidget(_styles);
  styleBody->addWidget(new TextLabel(
      QStringLiteral("Used by the menu bar, the citation popover, exports and the draft in writing mode."),
      settingsSmallText));
  column->addWidget(style);

  auto* exports = new SettingsSection(QStringLiteral("Export defaults"));
  QVBoxLayout* body = exports->addInsetBody();
  body->addWidget(label(QStringLiteral("Bibliography format")));
  _formats = new SettingsPills({{QStringLiteral("bibtex"), QStringLiteral("BibTeX")},
                                {QStringLiteral("ris"), QStringLiteral("RIS")},
                                {QStringLiteral("csljson"), QStringLiteral("CSL JSON")}},
                               QStringLiteral("Bibliography format"), true);
  body->addWidget(_formats);
  body->addWidget(label(QStringLiteral("File name")));
  DTextField::Options field;
  field.mono = true;
  field.semanticLabel = QStringLiteral("File name");
  _fileNameField = new DTextField(field);
  _fileNameField->setObjectName(QStringLiteral("settings-file-name"));
  // The text goes in before the change handler is attached, so filling the field for the first
  // time does not count as typing.
  _fileNameField->setText(_fileName->text());
  _fileNameField->setOnChanged([this](const QString& text) {
    // While `_applying` is set, the field is being written by code. Passing that text on would
    // make the autosave treat it as an edit by the user.
    if (!_applying) _fileName->changed(text);
  });
  // Submitting the field flushes the autosave, so the text does not wait for its usual delay.
  _fileNameField->setOnSubmitted([this](const QString&) { _fileName->flush(); });
  // Focus events go to the inner editor and not to the field around it, so that is the widget to
  // watch. eventFilter compares against the same pointer.
  if (QWidget* editor = _fileNameField->editor()) editor->installEventFilter(this);
  // The way back from the autosave to the field: when it replaces its text, the field follows,
  // with the flag raised so that the new text is not reported as typed.
  connect(_fileName.get(), &AutosavedSettingsText::textReplaced, this, [this](const QString& text) {
    _applying = true;
    _fileNameField->setText(text);
    _applying = false;
  });
  // Started after the connection above, so that any text replacement it causes reaches the field.
  startDetached(recoverSettingsText(_fileName.get(), toasts, QStringLiteral("the file-name pattern")));
  body->addWidget(_fileNameField);
  body->addWidget(new TextLabel(
      QStringLiteral("Left empty, each export is named after the project, the folder it holds and the day."),
      settingsSmallText));
  // The order here must match the flags in refresh, which are paired with these rows by index.
  const QList<std::pair<QString, QString>> includes{
      {QStringLiteral("Include DOIs and URLs"),
       QStringLiteral("Adds doi and url fields to every entry that has them.")},
      {QStringLiteral("Include abstracts"),
       QStringLiteral("Useful for handover, noisy inside a LaTeX bibliography.")},
      {QStringLiteral("Include my notes as annotations"),
       QStringLiteral("Your notes travel with the export as annote fields.")},
  };
  for (const auto& [title, description] : includes) {
    auto* row = new SettingsToggleRow(title, description, std::nullopt, false);
    _includes.append(row);
    body->addWidget(row);
  }
  column->addWidget(exports);
  column->addStretch(1);
  connect(&controller, &ChangeNotifier::changed, this, &CitationsTab::refresh);
  refresh();
  // Shown again, the tab starts from the stored value: an old mark goes.
  reportDirty();
}

// The body of a destructor runs before its members are destroyed, so the autosave is still alive
// when it is handed over here.
CitationsTab::~CitationsTab() { _leaving.leave({_fileName.get()}); }

bool CitationsTab::eventFilter(QObject* watched, QEvent* event) {
  // Tells the autosave whether the user is in the field. The event is not consumed: it goes on to
  // the base class, so the editor still handles its own focus.
  if (watched == _fileNameField->editor() &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    _fileName->setFocused(event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

void CitationsTab::reportDirty() {
  // The callback is optional, so an empty one is skipped.
  if (_onDirty) _onDirty(_fileName->dirty());
}

void CitationsTab::refresh() {
  if (!_controller || !_controller->state()) return;
  const ProjectSettingsValues& values = _controller->state()->values;
  const bool canEdit = _controller->canEdit();
  _fileName->adoptStored();
  // The fallback affects what is shown as selected. Nothing is written until the user picks a
  // style, and the same holds for the format below.
  const QString style = values.citationStyle().isEmpty() ? QStringLiteral("apa") : values.citationStyle();
  _styles->setState(style, keyChoice(*_controller, this, QStringLiteral("citationStyle")));
  const QString format = values.exportFormat().isEmpty() ? QStringLiteral("bibtex") : values.exportFormat();
  std::function<void(const QString&)> pick;
  // Picking a format does not use keyChoice, because it may have to change the file name as well.
  // Without the right to edit, `pick` stays empty.
  if (canEdit) pick = guardCallback(this, [this](const QString& value) { pickFormat(value); });
  _formats->setState(format, std::move(pick));
  // Kept as it is typed, offline too, and sent once it can be.
  _fileNameField->setFieldEnabled(_controller->canEditTexts());
  // The field follows canEditTexts while the autosave's canSave follows canEdit, so text can be
  // typed when it cannot yet be sent. This call tells the autosave on each refresh that the answer
  // may have changed.
  _fileName->savableChanged();
  // The first ten characters of an ISO timestamp are its yyyy-mm-dd part. The day is in UTC, so
  // near midnight it can differ from the local one.
  const QString day = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(10);
  // The hint shows a generated name for the current format, project and day, which is why it is
  // set again on every refresh. With no project loaded, the project name is passed as empty.
  _fileNameField->setHint(
      exportFileName(format, _controller->project() ? _controller->project()->name() : QString(), day));
  // Read back nested, written as single dotted keys.
  const QList<std::pair<const char*, bool>> flags{{"dois", values.exportDois()},
                                                  {"abstracts", values.exportAbstracts()},
                                                  {"notes", values.exportNotes()}};
  for (int i = 0; i < _includes.size(); ++i) {
    _includes.at(i)->setValue(flags.at(i).second);
    // The first row, for example, writes its flag to "exportInclude.dois", leaving the other two
    // flags out of the patch.
    _includes.at(i)->setOnChanged(keyToggle(
        *_controller, this, QStringLiteral("exportInclude.") + QString::fromLatin1(flags.at(i).first)));
  }
}

void CitationsTab::pickFormat(const QString& format) {
  if (!_controller) return;
  // Starts from the autosave's current text and not the stored name, so an edit that has not been
  // saved yet is carried into the new format.
  const QString name = fileNameForFormat(_fileName->text(), format);
  _applying = true;
  _fileNameField->setText(name);
  _applying = false;
  // The field's own text follows without starting its autosave: the name
  // travels in the same patch as the format.
  _fileName->replaceTextQuietly(name);
  Json patch = Json::object();
  patch["exportFormat"] = format.toStdString();
  // An empty name is left out, so the patch then changes the format alone. Otherwise both go in
  // one patch, and the stored name and format change together.
  if (!name.isEmpty()) patch["exportFileName"] = name.toStdString();
  const QPointer<CitationsTab> self(this);
  // The quiet replacement above bypasses the usual route for edits, so the unsaved mark is
  // reported by hand once the change has finished.
  startDetached(settingsChangeThen(this, _controller->patchSettings(std::move(patch)), [self] {
    if (self) self->reportDirty();
  }));
}

}  // namespace quorvel

#include "moc_settings_tabs.cpp"
