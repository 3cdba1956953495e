#include "widgets/platform_banners.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "models/change_notifier.h"
#include "models/json_helpers.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

bool systemUses24Hours() {
  const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
  return !format.contains(QLatin1String("AP"), Qt::CaseInsensitive);
}

QString timeOfDay(const QDateTime& time) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  return us.toString(time.toLocalTime().time(),
                     systemUses24Hours() ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}

std::optional<QDateTime> jsonTime(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return parseTime(*it);
}

QString jsonText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QString announcementText(const Json& announcement) {
  QString text = jsonText(announcement, "message");
  const auto starts = jsonTime(announcement, "maintenance_starts_at");
  const auto ends = starts ? std::nullopt : jsonTime(announcement, "maintenance_ends_at");
  const auto when = starts ? starts : ends;
  if (!when) return text;
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QDateTime local = when->toLocalTime();
  return text + QLatin1Char(' ') + (starts ? QStringLiteral("Starts") : QStringLiteral("Expected end")) +
         QStringLiteral(": ") + us.toString(local.date(), QStringLiteral("ddd, MMM d")) +
         QStringLiteral(", ") + timeOfDay(local) + QLatin1Char('.');
}

// --- Strip --------------------------------------------------------------------------------------

PlatformStrip::PlatformStrip(Content content, QWidget* parent)
    : KitWidget(parent), _content(std::move(content)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16 + 16 + 10, 8, 16, 8);
  row->setSpacing(10);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addWidget(new TextLabel(
      _content.text, [this](const QuorvelType& t) { return t.body().withColour(inkColour()); }, this));
  if (_content.detail)
    column->addWidget(new TextLabel(
        *_content.detail, [](const QuorvelType& t) { return t.body(); }, this));
  if (_content.actionLabel) {
    column->addSpacing(4);
    _action = new StandardButton(*_content.actionLabel, StandardButton::Kind::text, _content.onAction, this);
    _action->setColours(&QuorvelTokens::canvas, &QuorvelTokens::ink, &QuorvelTokens::warningBorder);
    _action->setMinimumButtonHeight(QuorvelMetrics::touchOf(this) ? 44 : 28);
    column->addWidget(_action, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
  if (_content.onDismiss) {
    auto* dismiss = new StandardButton(QString(), StandardButton::Kind::text, _content.onDismiss, this);
    const int side = QuorvelMetrics::touchOf(this) ? 44 : 28;
    dismiss->setFixedSize(side, side);
    dismiss->setToolTip(_content.dismissLabel);
    dismiss->setAccessibleName(_content.dismissLabel);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    _dismiss = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);
  }
  setAccessibleName(_content.text);
}

QColor PlatformStrip::fillColour() const {
  const auto& t = tokens();
  switch (_content.palette) {
    case Palette::info:
      return t.isDark() ? QColor(0x12, 0x20, 0x27) : QColor(0xEC, 0xF6, 0xFE);
    case Palette::urgent:
      return t.isDark() ? QColor(0x38, 0x2A, 0x1E) : QColor(0xFD, 0xF0, 0xE3);
    case Palette::standard:
      break;
  }
  return t.warningTint;
}

QColor PlatformStrip::inkColour() const {
  const auto& t = tokens();
  switch (_content.palette) {
    case Palette::info:
      return t.accentHover;
    case Palette::urgent:
      return t.isDark() ? QColor(0xF0, 0xC6, 0x8A) : QColor(0x5C, 0x3A, 0x10);
    case Palette::standard:
      break;
  }
  return t.warningInk;
}

void PlatformStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  QColor line = t.warningBorder;
  if (_content.palette == Palette::info)
    line = t.isDark() ? QColor(0x00, 0x49, 0x68) : QColor(0xA8, 0xD9, 0xF3);
  if (_content.palette == Palette::urgent)
    line = t.isDark() ? QColor(0x70, 0x4C, 0x2E) : QColor(0xF6, 0xDC, 0xBE);
  painter.fillRect(rect(), fillColour());
  painter.fillRect(QRect(0, height() - 1, width(), 1), line);
  const double lineHeight = type().body().lineHeight();
  paintIcon(painter, QRectF(16, 8 + 2 + (lineHeight - 16) / 2, 16, 16), _content.icon, 16, inkColour());
  if (_dismiss) paintIcon(painter, QRectF(_dismiss->geometry()), icons::x, 16, inkColour());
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
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  for (ChangeNotifier* notifier : source->notifiers())
    connect(notifier, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

PlatformBanners::~PlatformBanners() = default;

QList<PlatformStrip*> PlatformBanners::strips() const {
  QList<PlatformStrip*> list;
  for (int i = 0; i < _strips->count(); ++i)
    if (auto* strip = qobject_cast<PlatformStrip*>(_strips->itemAt(i)->widget())) list.append(strip);
  return list;
}

QSize PlatformBanners::sizeHint() const {
  // At most 40 % of the window's height; the strips scroll within it.
  const int natural = _column->sizeHint().height();
  const int limit = window() ? int(window()->height() * 0.4) : natural;
  return {200, std::min(natural, std::max(limit, 0))};
}

QSize PlatformBanners::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PlatformBanners::scheduleMaintenance(const PlatformStatus& status) {
  if (_scheduledFor == status.maintenanceUntil && (_maintenanceTimer || _reached || !status.maintenanceUntil))
    return;
  _maintenanceTimer.reset();
  _scheduledFor = status.maintenanceUntil;
  _reached = false;
  if (!status.maintenanceUntil) return;
  const qint64 remaining = _clock.now().msecsTo(*status.maintenanceUntil);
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
  while (QLayoutItem* item = _strips->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const auto add = [this](PlatformStrip::Content content) {
    _strips->addWidget(new PlatformStrip(std::move(content), _column));
  };
  const PlatformGateState g = _source->gates();
  const PlatformStatus& status = g.status;

  if (const auto notice = _source->keyLossNotice()) {
    add({icons::keyRound,
         *notice,
         std::nullopt,
         std::nullopt,
         {},
         PlatformStrip::Palette::urgent,
         [this] { _source->dismissKeyLossNotice(); },
         QStringLiteral("Dismiss")});
  }
  if (status.maintenance) {
    scheduleMaintenance(status);
    const QDateTime now = _reached && status.maintenanceUntil ? *status.maintenanceUntil : _clock.now();
    add({icons::settings,
         maintenanceBannerText(status, timeOfDay, now),
         std::nullopt,
         std::nullopt,
         {},
         PlatformStrip::Palette::urgent,
         {},
         {}});
  } else {
    _maintenanceTimer.reset();
    _scheduledFor.reset();
  }
  if (g.signedIn && !status.uploadsOpen) {
    add({icons::upload,
         QStringLiteral("Adding papers is paused for now. Your library is still readable."),
         std::nullopt,
         std::nullopt,
         {},
         PlatformStrip::Palette::standard,
         {},
         {}});
  }
  if (g.signedIn && (!status.generationAvailable || !status.embeddingsAvailable)) {
    add({icons::triangleAlert,
         status.generationAvailable
             ? QStringLiteral(
                   "AI indexing and recommendations are temporarily paused. Your library is still readable.")
             : QStringLiteral("AI features are temporarily paused. Reading, notes and search still work."),
         std::nullopt,
         std::nullopt,
         {},
         PlatformStrip::Palette::standard,
         {},
         {}});
  }
  if (g.signedIn && g.verificationRequired) {
    const QString text =
        QStringLiteral("Please confirm your email address to keep adding papers and using AI features. ") +
        (g.email ? QStringLiteral("Check for a link at ") + *g.email + QLatin1Char('.')
                 : QStringLiteral("Check your inbox for a link."));
    PlatformStrip::Content content{
        icons::mailWarning, text, std::nullopt, std::nullopt, {}, PlatformStrip::Palette::standard, {}, {}};
    if (g.deliverySuppressed) {
      content.detail = QStringLiteral(
          "We can't email this address right now because an earlier email to it bounced or "
          "was marked as spam. Contact Quorvel support so we can check it.");
      content.actionLabel = QStringLiteral("Contact support");
      content.onAction = [this] { _host->openSupportMail(); };
    } else if (g.resent) {
      content.detail = QStringLiteral("Link sent. Check your inbox.");
    } else {
      if (g.scopeMissing) {
        content.actionLabel = QStringLiteral("Open in browser");
        content.onAction = [this] { _host->openWebPage(QStringLiteral("/profile")); };
      } else if (g.resending) {
        content.actionLabel = QStringLiteral("Sending…");
      } else {
        content.actionLabel = QStringLiteral("Send link again");
        content.onAction = [this] { _source->resendVerification(); };
      }
      if (g.online) {
        content.detail = g.resendError;
      } else {
        content.detail = QStringLiteral("Connect to the internet to send a new link.");
        content.onAction = {};
      }
    }
    add(std::move(content));
  }
  if (_source->announcementsNeedReconnect()) {
    PlatformStrip::Content content{
        icons::info,  QStringLiteral("Reconnect this device to receive account announcements."),
        std::nullopt, QStringLiteral("Reconnect"),
        {},           PlatformStrip::Palette::urgent,
        {},           {}};
    if (_source->online() && !_source->busy()) content.onAction = [this] { reconnect(); };
    add(std::move(content));
  }
  if (g.signedIn && g.termsRequired) {
    PlatformStrip::Content content{
        icons::fileText,
        QStringLiteral(
            "Please accept the updated Terms in the browser. Your saved papers and queued changes are kept."),
        std::nullopt,
        QStringLiteral("Review Terms"),
        {},
        PlatformStrip::Palette::standard,
        {},
        {}};
    if (g.online) {
      content.onAction = [this] {
        if (!_host->openWebPage(QStringLiteral("/accept-terms")))
          _host->showMessage(QStringLiteral("Could not open the browser. Open Quorvel and review the Terms."),
                             true);
      };
    }
    add(std::move(content));
  }
  QSet<QString> shown;
  for (const JsonPtr& item : _source->announcements()) {
    if (!item || !item->is_object()) continue;
    const Json& a = *item;
    // An announcement of the maintenance the strip above already shows is left out.
    if (status.maintenance && status.maintenanceUntil) {
      const auto ends = jsonTime(a, "maintenance_ends_at");
      if (ends && *ends == *status.maintenanceUntil && jsonText(a, "message") == status.maintenanceMessage)
        continue;
    }
    const QString tone = jsonText(a, "tone");
    const QString id = jsonText(a, "id");
    PlatformStrip::Content content{
        tone == QLatin1String("maintenance") ? icons::settings
        : tone == QLatin1String("warning")   ? icons::triangleAlert
                                             : icons::info,
        announcementText(a),
        std::nullopt,
        std::nullopt,
        {},
        tone == QLatin1String("info") ? PlatformStrip::Palette::info : PlatformStrip::Palette::standard,
        {},
        QStringLiteral("Dismiss announcement")};
    const auto dismissible = a.find("dismissible");
    if (dismissible != a.end() && dismissible->is_boolean() && dismissible->get<bool>() && _source->online())
      content.onDismiss = [this, id] { dismiss(id); };
    add(std::move(content));
    shown.insert(id);
  }
  if (!shown.isEmpty()) {
    QPointer<PlatformBanners> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, shown] {
          if (self) self->_source->markAnnouncementsShown(shown);
        },
        Qt::QueuedConnection);
  }
  setVisible(!strips().isEmpty());
  updateGeometry();
}

QCoro::Task<> PlatformBanners::dismiss(QString id) {
  QPointer<PlatformBanners> self(this);
  PlatformBannersSource* source = _source;
  try {
    co_await source->dismissAnnouncement(id);
  } catch (const std::exception&) {
    if (self) source->setNotice(QStringLiteral("Could not dismiss the announcement. Try again."));
  }
}

QCoro::Task<> PlatformBanners::reconnect() {
  QPointer<PlatformBanners> self(this);
  PlatformBannersSource* source = _source;
  co_await source->reconnect();
  if (!self) co_return;
  if (source->signedIn()) {
    _host->showMessage(
        source->message().value_or(QStringLiteral("Could not reconnect this device. Try again.")), true);
  }
}

// --- Lifecycle ----------------------------------------------------------------------------------

PlatformGateLifecycle::PlatformGateLifecycle(GateLifecycleSource* source, QObject* parent)
    : QObject(parent), _source(source) {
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

PlatformGateLifecycle::~PlatformGateLifecycle() {
  _source->setGatesActive(false);
  _source->setAnnouncementsActive(false);
}

void PlatformGateLifecycle::applicationStateChanged(Qt::ApplicationState state) {
  const bool active = state == Qt::ApplicationActive;
  _source->setGatesActive(active);
  _source->setAnnouncementsActive(active);
  if (active) _source->refreshPlatformState();
}

}  // namespace quorvel
