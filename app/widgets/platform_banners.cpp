/*
 * Turns the application's state into a column of notice strips and sends clicks on them back to
 * the application. Each change the source announces leads to PlatformBanners::rebuild, which takes
 * a snapshot, lets planPlatformBanners decide, and matches the planned banners to the existing
 * strips by key. A strip only draws its banner and calls its handlers; act and dismissBanner route
 * those calls to the source or the host, and the strips change again only when the source next
 * notifies. One timer adds a rebuild at the announced end of maintenance. PlatformGateLifecycle
 * stands apart from this and switches polling on and off with the application's state.
 */
#include "widgets/platform_banners.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "models/change_notifier.h"
#include "services/local_error_log.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new glyph
// without an icon. Info leaves by break and shares the final return with any value outside the
// enum.
Icon iconOf(BannerGlyph glyph) {
  switch (glyph) {
    case BannerGlyph::keyLoss:
      return icons::keyRound;
    case BannerGlyph::maintenance:
      return icons::settings;
    case BannerGlyph::uploads:
      return icons::upload;
    case BannerGlyph::warning:
      return icons::triangleAlert;
    case BannerGlyph::email:
      return icons::mailWarning;
    case BannerGlyph::terms:
      return icons::fileText;
    case BannerGlyph::info:
      break;
  }
  return icons::info;
}

}  // namespace

// --- Strip --------------------------------------------------------------------------------------

PlatformStrip::PlatformStrip(PlatformBanner banner, Handlers handlers, QWidget* parent)
    : KitWidget(parent), _banner(std::move(banner)), _handlers(std::move(handlers)) {
  build();
}

// An equal banner returns early, which keeps the buttons as the same objects through the many
// rebuilds that change nothing for this strip. The handlers stay those given at construction.
void PlatformStrip::setContent(PlatformBanner banner) {
  if (banner == _banner) return;
  _banner = std::move(banner);
  // The old controls may be the sender of the click that led here: they go
  // with the next turn of the event loop.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  // A widget holds one layout at a time, so the old one must be gone before build() installs the
  // next. Deleting a layout does not delete the widgets in it; those are already hidden and
  // waiting for deletion.
  delete layout();
  // build() sets these pointers only when the banner asks for the control, and paintEvent reads
  // _dismiss. Left as they were, they would point at buttons about to be deleted.
  _action = nullptr;
  _dismiss = nullptr;
  build();
  update();
}

void PlatformStrip::build() {
  auto* row = new QHBoxLayout(this);
  // The icon is painted, not laid out, so the left margin reserves its room: 16 of padding, 16 of
  // icon and 10 of gap put the text at 42.
  row->setContentsMargins(16 + 16 + 10, 8, 16, 8);
  row->setSpacing(10);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addWidget(new TextLabel(
      _banner.text, [this](const QuorvelType& t) { return t.body().withColour(inkColour()); }, this));
  if (_banner.detail)
    column->addWidget(new TextLabel(
        *_banner.detail, [](const QuorvelType& t) { return t.body(); }, this));
  if (_banner.actionLabel) {
    column->addSpacing(4);
    // Stays empty when the banner has a label but no action, or when no handler was given: the
    // button then still shows its label, with nothing to call.
    std::function<void()> onAction;
    if (_banner.action != BannerAction::none && _handlers.onAction)
      // A copy: acting may show this strip in a new state at once.
      onAction = [this] { _handlers.onAction(PlatformBanner(_banner)); };
    _action = new StandardButton(*_banner.actionLabel, StandardButton::Kind::text, std::move(onAction), this);
    _action->setColours(&QuorvelTokens::canvas, &QuorvelTokens::ink, &QuorvelTokens::warningBorder);
    _action->setMinimumButtonHeight(QuorvelMetrics::touchOf(this) ? 44 : 28);
    column->addWidget(_action, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
  if (_banner.dismiss != BannerDismiss::none && _handlers.onDismiss) {
    // The button has no text. paintEvent draws the cross at the button's place, and the tooltip
    // and accessible name supply the words.
    auto* dismiss = new StandardButton(
        QString(), StandardButton::Kind::text, [this] { _handlers.onDismiss(PlatformBanner(_banner)); },
        this);
    const int side = QuorvelMetrics::touchOf(this) ? 44 : 28;
    dismiss->setFixedSize(side, side);
    dismiss->setToolTip(plainToolTip(_banner.dismissLabel));
    dismiss->setAccessibleName(_banner.dismissLabel);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    _dismiss = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);
  }
  setAccessibleName(_banner.text);
}

namespace {

// A strip's fill, bottom line and ink, all from the theme's roles: the
// informational strip from the accent (a custom accent included), the
// standard one from the warning roles, the urgent one halfway between the
// warning and the danger roles.
struct StripColours {
  QColor fill;
  QColor line;
  QColor ink;
};

// The info colours start at the surface and move a small share towards the accent, a larger share
// in dark themes: the fill goes 0.12 of the way there and 0.08 in light ones. The line goes
// further than the fill, so it stays distinct from it.
StripColours stripColours(const QuorvelTokens& t, BannerPalette palette) {
  switch (palette) {
    case BannerPalette::info: {
      const double tint = t.isDark() ? 0.12 : 0.08;
      const double edge = t.isDark() ? 0.35 : 0.3;
      return {lerp(t.surface, t.accent, tint), lerp(t.surface, t.accent, edge), t.accentHover};
    }
    case BannerPalette::urgent:
      return {lerp(t.warningTint, t.dangerTint, 0.5), lerp(t.warningBorder, t.dangerBorder, 0.5),
              lerp(t.warningInk, t.dangerInk, 0.5)};
    case BannerPalette::standard:
      break;
  }
  return {t.warningTint, t.warningBorder, t.warningInk};
}

}  // namespace

QColor PlatformStrip::fillColour() const { return stripColours(tokens(), _banner.palette).fill; }

QColor PlatformStrip::inkColour() const { return stripColours(tokens(), _banner.palette).ink; }

// Colours are worked out from the tokens at each paint and not stored, so a repaint is enough to
// take up another theme or banner.
void PlatformStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const StripColours colours = stripColours(tokens(), _banner.palette);
  painter.fillRect(rect(), colours.fill);
  painter.fillRect(QRect(0, height() - 1, width(), 1), colours.line);
  const double lineHeight = type().body().lineHeight();
  // Centres the icon on the first line of text: 8 is the layout's top margin, 2 a further offset,
  // and the rest splits the spare line height. With a line height of 20 the icon starts at 8 + 2 +
  // 2 = 12.
  paintIcon(painter, QRectF(16, 8 + 2 + (lineHeight - 16) / 2, 16, 16), iconOf(_banner.glyph), 16,
            colours.ink);
  // The button is a direct child of the strip, so its geometry is already in the painter's
  // coordinates.
  if (_dismiss) paintIcon(painter, QRectF(_dismiss->geometry()), icons::x, 16, colours.ink);
}

// --- Banners ------------------------------------------------------------------------------------

PlatformBanners::PlatformBanners(PlatformBannersSource* source, PlatformBannersHost* host, Clock& clock,
                                 QWidget* parent)
    : KitWidget(parent), _source(source), _host(host), _clock(clock) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _column = new QWidget;
  _strips = new QVBoxLayout(_column);
  _strips->setContentsMargins(0, 0, 0, 0);
  _strips->setSpacing(0);
  _scroll->setWidget(_column);
  outer->addWidget(_scroll);
  // The strips set the height (sizeHint); the scroll area's own minimum, two
  // lines of a generic view, would otherwise stretch a single strip.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  // With Maximum, the height from sizeHint is the most a layout gives this widget, so spare room
  // goes to its neighbours.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // Passing this as the context ends the connections with the widget, so a later notification
  // cannot reach a destroyed one. The notifiers are asked for once, here.
  for (ChangeNotifier* notifier : source->notifiers())
    connect(notifier, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

PlatformBanners::~PlatformBanners() = default;

// Reads the layout and not the children of _column: a strip that rebuild has taken out may still
// exist as a child until the event loop deletes it, and must not be counted. The order is the
// order on screen.
QList<PlatformStrip*> PlatformBanners::strips() const {
  QList<PlatformStrip*> list;
  for (int i = 0; i < _strips->count(); ++i)
    if (auto* strip = qobject_cast<PlatformStrip*>(_strips->itemAt(i)->widget())) list.append(strip);
  return list;
}

QSize PlatformBanners::sizeHint() const {
  // At most 40 % of the window's height; the strips scroll within it.
  const int natural = _column->sizeHint().height();
  // In a window 600 high the limit is 240: strips needing 300 get 240 and scroll, strips needing
  // 40 get 40.
  const int limit = window() ? int(window()->height() * 0.4) : natural;
  return {200, std::min(natural, std::max(limit, 0))};
}

// The minimum height equals the preferred one, so a crowded layout cannot squeeze the strips away;
// the width may shrink freely.
QSize PlatformBanners::minimumSizeHint() const { return {0, sizeHint().height()}; }

// Keeps at most one timer, for the end time last seen, and records in _reached whether that time
// has passed. Without maintenance both the timer and the remembered time are dropped, so a later
// maintenance is scheduled afresh.
void PlatformBanners::scheduleMaintenance(const PlatformStatus& status) {
  if (!status.maintenance) {
    _maintenanceTimer.reset();
    _scheduledFor.reset();
    return;
  }
  // Rebuilds are frequent, and the same end time needs no new timer. This also holds for the
  // rebuild that the timer itself starts: _reached is set by then, so the handle is not reset
  // while its callback runs.
  if (_scheduledFor == status.maintenanceUntil && (_maintenanceTimer || _reached || !status.maintenanceUntil))
    return;
  _maintenanceTimer.reset();
  _scheduledFor = status.maintenanceUntil;
  _reached = false;
  if (!status.maintenanceUntil) return;
  const qint64 remaining = _clock.now().msecsTo(*status.maintenanceUntil);
  // An end time that has already passed gets no timer; the rebuild in progress sees _reached at
  // once.
  if (remaining <= 0) {
    _reached = true;
    return;
  }
  // The text changes by itself when the announced time passes.
  _maintenanceTimer = _clock.singleShot(Millis(remaining), [this] {
    _reached = true;
    rebuild();
  });
}

void PlatformBanners::rebuild() {
  PlatformBannerInputs inputs{
      .keyLossNotice = _source->keyLossNotice(),
      .gates = _source->gates(),
      .online = _source->online(),
      .busy = _source->busy(),
      .announcementsNeedReconnect = _source->announcementsNeedReconnect(),
      .announcements = _source->announcements(),
      .formatTime = bannerTimeOfDay,
  };
  const PlatformStatus& status = inputs.gates.status;
  // Must come before the next line, which reads the _reached this call may change.
  scheduleMaintenance(status);
  // Once the end is reached, the announced time itself serves as the present, so the plan does not
  // depend on what the clock reads when the timer fires.
  inputs.maintenanceNow = _reached && status.maintenanceUntil ? *status.maintenanceUntil : _clock.now();
  PlatformBannerPlan plan = planPlatformBanners(inputs);

  // Strips still wanted are kept (and shown in their new state), the others go,
  // new ones are made; then the column takes the planned order.
  QHash<QString, PlatformStrip*> kept;
  // strips() returns a list of its own, so taking widgets out of the layout does not disturb the
  // loop. Every strip is taken out, kept ones too, because adding them again in turn is what gives
  // the planned order.
  for (PlatformStrip* strip : strips()) {
    _strips->removeWidget(strip);
    const bool wanted =
        std::any_of(plan.banners.cbegin(), plan.banners.cend(),
                    [strip](const PlatformBanner& b) { return b.key == strip->content().key; });
    if (wanted) {
      kept.insert(strip->content().key, strip);
    } else {
      strip->hide();
      // Deleted later because the click that caused this rebuild may come from a button inside
      // this very strip.
      strip->deleteLater();
    }
  }
  const PlatformStrip::Handlers handlers{
      [this](const PlatformBanner& banner) { act(banner); },
      [this](const PlatformBanner& banner) { dismissBanner(banner); },
  };
  for (PlatformBanner& banner : plan.banners) {
    PlatformStrip* strip = kept.value(banner.key);
    if (strip) {
      strip->setContent(std::move(banner));
    } else {
      strip = new PlatformStrip(std::move(banner), handlers, _column);
    }
    _strips->addWidget(strip);
    strip->show();
  }
  if (!plan.shownAnnouncements.isEmpty()) {
    // After the frame; the call is dropped with this widget.
    QMetaObject::invokeMethod(
        this, [this, shown = std::move(plan.shownAnnouncements)] { _source->markAnnouncementsShown(shown); },
        Qt::QueuedConnection);
  }
  // With no strips the whole widget hides and leaves no gap in its parent's layout. The sizeHint
  // depends on the strips, so updateGeometry tells that layout to ask for it again.
  setVisible(!strips().isEmpty());
  updateGeometry();
}

void PlatformBanners::act(const PlatformBanner& banner) {
  switch (banner.action) {
    case BannerAction::contactSupport:
      _host->openSupportMail();
      break;
    case BannerAction::openProfile:
      _host->openWebPage(QStringLiteral("/profile"));
      break;
    case BannerAction::resendLink:
      _source->resendVerification();
      break;
    case BannerAction::reconnect:
      startDetached(reconnect());
      break;
    case BannerAction::reviewTerms:
      _host->openWebPage(QStringLiteral("/accept-terms"),
                         QStringLiteral("Could not open the browser. Open Quorvel and review the Terms."));
      break;
    case BannerAction::none:
      break;
  }
}

void PlatformBanners::dismissBanner(const PlatformBanner& banner) {
  switch (banner.dismiss) {
    case BannerDismiss::keyLossNotice:
      _source->dismissKeyLossNotice();
      break;
    case BannerDismiss::announcement:
      // The id goes into the coroutine by value, since the banner is only a reference here and may
      // be gone when the coroutine resumes.
      startDetached(dismiss(banner.announcementId));
      break;
    case BannerDismiss::none:
      break;
  }
}

QCoro::Task<> PlatformBanners::dismiss(QString id) {
  const OwnerGuard guard(this);
  const auto dismissed = co_await awaitFor(guard, _source->dismissAnnouncement(std::move(id)));
  // Reached only when a result came back and it is a failure. An empty result ends the coroutine
  // without touching any member.
  if (dismissed && !dismissed->ok())
    _source->setNotice(QStringLiteral("Could not dismiss the announcement. Try again."));
}

QCoro::Task<> PlatformBanners::reconnect() {
  const OwnerGuard guard(this);
  co_await _source->reconnect();
  // The widget may have been destroyed during the wait, so the guard is checked before _source or
  // _host is read.
  if (!guard) co_return;
  // Still being signed in after the attempt is what calls for a message: the source's own if it
  // has one, otherwise the fixed text.
  if (_source->signedIn()) {
    _host->showMessage(
        _source->message().value_or(QStringLiteral("Could not reconnect this device. Try again.")), true);
  }
}

// --- Lifecycle ----------------------------------------------------------------------------------

PlatformGateLifecycle::PlatformGateLifecycle(GateLifecycleSource* source, QObject* parent)
    : QObject(parent), _source(source) {
  // The cast fails for an application object without a GUI. No state changes arrive then, and
  // polling stays on as set below.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
  }
  if (ChangeNotifier* notifier = source->notifier())
    connect(notifier, &ChangeNotifier::changed, this, [this] { _source->configureGates(); });
  _source->configureGates();
  _source->setGatesActive(true);
  _source->setAnnouncementsActive(true);
}

// Stops polling along with this object, so the source must outlive it.
PlatformGateLifecycle::~PlatformGateLifecycle() {
  _source->setGatesActive(false);
  _source->setAnnouncementsActive(false);
}

// Only the active state counts as foreground; inactive, hidden and suspended all switch polling
// off. The refresh comes after both are on again, to catch up on what changed meanwhile.
void PlatformGateLifecycle::applicationStateChanged(Qt::ApplicationState state) {
  const bool active = state == Qt::ApplicationActive;
  _source->setGatesActive(active);
  _source->setAnnouncementsActive(active);
  if (active) _source->refreshPlatformState();
}

}  // namespace quorvel

#include "moc_platform_banners.cpp"
