/*
 * Draws the sync state of a paper's marks as a small pill and, on a click, opens a popover with
 * the queue, the conflicts and the devices. Changes of the indicator or the application lead to
 * refresh(), which redraws the pill if its view moved and refills an open panel. The panel is a
 * lasting host whose content is rebuilt whole each time, so its widgets keep no state of their
 * own. Choosing how to settle a conflict runs a coroutine that marks it as settling, waits for the
 * answer and then refreshes.
 */
#include "desktop/pages/reader/reader_sync_pill.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/reader_format.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "features/reader/reader_sync_indicator.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/reader_sync_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

// The first case that holds wins: conflicts, then a queue, then the lack of any sync, then the
// time of the last one. With 1 conflict and 3 queued writes the text is "CONFLICTING EDIT · 1
// MARK" and the queue is not mentioned; with 0 conflicts in the queued state it is "OFFLINE · 3
// QUEUED".
DeviceStatus currentDeviceStatus(qsizetype conflicts, ReaderSyncState state, qsizetype queued,
                                 const std::optional<QDateTime>& lastSync, const QDateTime& now) {
  if (conflicts > 0) {
    return {
        QStringLiteral("CONFLICTING EDIT \u00B7 %1 %2").arg(conflicts).arg(conflicts == 1 ? "MARK" : "MARKS"),
        DeviceStatus::Tone::danger};
  }
  if (state == ReaderSyncState::queued)
    return {QStringLiteral("OFFLINE \u00B7 %1 QUEUED").arg(queued), DeviceStatus::Tone::warning};
  // Without any sync yet there is nothing to be up to date with.
  if (!lastSync) return {QStringLiteral("NOT SYNCED YET"), DeviceStatus::Tone::muted};
  return {QStringLiteral("UP TO DATE \u00B7 ") + relativeWhen(*lastSync, now).toUpper(),
          DeviceStatus::Tone::success};
}

// Any kind not listed here, an empty one included, gets the monitor.
Icon deviceKindIcon(const QString& kind) {
  if (kind == u"laptop") return icons::laptop;
  if (kind == u"tablet") return icons::tablet;
  if (kind == u"smartphone") return icons::smartphone;
  return icons::monitor;
}

namespace {

// The box at the start of a device row, holding its kind's picture.
class DeviceKindBox : public KitWidget {
 public:
  DeviceKindBox(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) {
    setFixedSize(kSyncPanelStyle.kindBox, kSyncPanelStyle.kindBox);
    setObjectName(QStringLiteral("reader-sync-device-kind"));
  }
  [[nodiscard]] const Icon& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(t.canvas);
    // The half pixel inset keeps the one pixel border wholly inside the widget and on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSyncPanelStyle.kindRadius,
                            kSyncPanelStyle.kindRadius);
    paintIcon(painter, QRectF(rect()), _icon, kSyncPanelStyle.kindIcon, t.inkSecondary);
  }

 private:
  Icon _icon;
};

}  // namespace

// Words the conflict from the server's side of it. A server mark of another kind with the body
// "see fig. 2" on page 4 gives "One note on page 4", because a body with text counts as a note; a
// body of spaces does not. Without a server object the sentence falls back to a mark on page 1.
QString conflictSentence(const Json& conflict) {
  const std::optional<JsonPtr> raw = ReaderConflictWire(shareJson(conflict)).server();
  std::optional<AnnotationWire> server;
  // The value may be absent, a null pointer or something other than an object, and each is ruled
  // out before the wire type reads it.
  if (raw && *raw && (*raw)->is_object()) server.emplace(*raw);
  const bool note = server && (server->kind().value_or(QString()) == QStringLiteral("note") ||
                               !server->body().value_or(QString()).trimmed().isEmpty());
  const qint64 page = server ? server->page().value_or(1) : 1;
  return QStringLiteral("One %1 on page %2 was edited on this computer and on another at the same time.")
      .arg(note ? QStringLiteral("note") : QStringLiteral("mark"))
      .arg(page);
}

// Describes the writes themselves when their payloads are at hand and otherwise falls back to the
// count: 1 gives "1 change is held on this computer", 3 gives "3 changes are held on this
// computer".
QString queueNotice(const QList<Json>& payloads, qsizetype queued) {
  const QString what =
      !payloads.isEmpty()
          ? describeQueue(payloads)
          : QStringLiteral("%1 %2").arg(queued).arg(queued == 1 ? "change is" : "changes are");
  return what + QStringLiteral(
                    " held on this computer. They upload the moment the connection returns \u2014 keep "
                    "reading.");
}

ReaderSyncPill::ReaderSyncPill(ReaderSyncIndicator& sync, AppController& app, ToastController& toasts,
                               ChromePopoverController& popover, QWidget* parent)
    : KitWidget(parent), _sync(&sync), _app(app), _toasts(toasts) {
  setObjectName(QStringLiteral("reader-sync-pill"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  ChromePopoverOptions options;
  options.width = kSyncPillStyle.popoverWidth;
  options.alignEnd = true;
  options.gap = kSyncPillStyle.popoverGap;
  options.padding = QMargins(0, 0, 0, 0);
  options.semanticLabel = QStringLiteral("Annotation sync");
  // The builder holds the pill weakly, and if the pill is gone by the time a panel is asked for it
  // answers with an empty widget.
  QPointer<ReaderSyncPill> self(this);
  _popover = new ChromePopover(
      this,
      [self](QWidget* host, std::function<void()> close) -> QWidget* {
        return self ? self->buildPanel(host, std::move(close)) : new QWidget(host);
      },
      options, &popover, this);
  // The indicator tells only what the pill shows (the marks' queue, the
  // devices), once a turn and only when it moved, so the pill no longer
  // follows every change of the reader.
  connect(&sync, &ReaderSyncIndicator::changed, this, &ReaderSyncPill::refresh);
  connect(&app, &ChangeNotifier::changed, this, &ReaderSyncPill::refresh);
  // This has to follow the creation of _popover, because refresh() asks it whether it is open.
  refresh();
}

ReaderSyncPill::~ReaderSyncPill() = default;

void ReaderSyncPill::refresh() {
  if (!_sync) return;
  // The application tells of every change of its own (a notice, a sync
  // step); the pill is drawn again only when what it shows moved. An open
  // panel also shows the application's last sync, so it is filled again
  // either way.
  ReaderSyncView view = _sync->syncView();
  // _drawn forces the first pass through even if the first view equals the default one, so the
  // tooltip and size are set at least once.
  if (!_drawn || view != _view) {
    _drawn = true;
    _view = std::move(view);
    setToolTip(plainToolTip(_view.detail));
    updateGeometry();
    // sizeHint() measures the title in _view, so the new view must be stored before the size is
    // fixed.
    setFixedSize(sizeHint());
    update();
  }
  if (_popover->isOpen()) refillPanel();
}

// The width is the sum of both pads, the icon, its gap and the title, rounded up so that the title
// is not cut by a fraction of a pixel. If these were 8, 8, 12, 6 and 80.3, the sum of 114.3 would
// become 115. The font must stay the same as the one paintEvent() draws with.
QSize ReaderSyncPill::sizeHint() const {
  const QFontMetricsF metrics(
      type().mono(kSyncPillStyle.titleSize, {.weight = kSyncPillStyle.titleWeight}).font());
  const SyncPillStyle& pill = kSyncPillStyle;
  return {int(std::ceil(pill.padX + pill.icon + pill.iconGap + metrics.horizontalAdvance(_view.title) +
                        pill.padX)),
          pill.height};
}

void ReaderSyncPill::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QColor ink = t.inkSecondary, fill = t.fill, border = t.border;
  Icon icon = icons::circleCheck;
  // The colours and icon set above are those of the synced state; syncing changes the icon alone.
  switch (_view.state) {
    case ReaderSyncState::conflict:
      ink = t.dangerInk, fill = t.dangerTint, border = t.dangerBorder, icon = icons::triangleAlert;
      break;
    case ReaderSyncState::queued:
      ink = t.warningInk, fill = t.warningTint, border = t.warningBorder, icon = icons::cloudOff;
      break;
    case ReaderSyncState::syncing:
      icon = icons::refreshCw;
      break;
    case ReaderSyncState::synced:
      break;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  const SyncPillStyle& pill = kSyncPillStyle;
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pill.radius, pill.radius);
  const QPixmap pixmap = iconPixmap(icon, pill.icon, ink, devicePixelRatioF());
  // Centres the icon vertically: in a height of 24 an icon of 12 starts at 6. The whole pixmap is
  // drawn into this logical size, whatever its size in device pixels.
  painter.drawPixmap(QRectF(pill.padX, height() / 2.0 - pill.icon / 2, pill.icon, pill.icon), pixmap,
                     pixmap.rect());
  painter.setFont(type().mono(pill.titleSize, {.weight = pill.titleWeight}).font());
  // The painter still has the border pen here, so it needs the ink before the title is drawn.
  painter.setPen(ink);
  // textLeft is a constant of its own, while sizeHint() adds up padX, icon and iconGap. The two
  // must be kept in step, or the title no longer fits the width reserved for it.
  painter.drawText(QRectF(pill.textLeft, 0, width() - pill.textLeft, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, _view.title);
}

// An open popover is closed by toggle(); a closed one goes through openDetails(), so that the
// devices are loaded anew.
void ReaderSyncPill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_sync) return;
  if (_popover->isOpen()) {
    _popover->toggle();
  } else {
    openDetails();
  }
}

// Does nothing when the panel is already open, since toggle() would close it.
void ReaderSyncPill::openDetails() {
  if (!_sync || _popover->isOpen()) return;
  // The panel opens without waiting for the devices. It shows what the indicator holds now, and a
  // later change from the indicator refills it through refresh().
  startDetached(_sync->loadDevices());
  _popover->toggle();
}

// Called by the popover for a panel. The host and its layout stay while the panel is open, and
// refillPanel() swaps only the content inside.
QWidget* ReaderSyncPill::buildPanel(QWidget* parent, std::function<void()> close) {
  auto* host = new QWidget(parent);
  host->setObjectName(QStringLiteral("reader-sync-panel-host"));
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  _panelHost = host;
  // Cleared so that refillPanel() takes the new host as empty and does not hide and delete content
  // of an earlier one.
  _panelContent = nullptr;
  // Kept because later refills build new buttons that need the same close callback.
  _panelClose = std::move(close);
  refillPanel();
  return host;
}

void ReaderSyncPill::refillPanel() {
  if (!_panelHost) return;
  // The old content may hold the button whose click led here: it goes at
  // the next turn of the event loop, not inside its own handler.
  if (_panelContent) {
    // Deletion comes later and the old content stays in the layout until then. Hidden, it takes no
    // room beside the new content.
    _panelContent->hide();
    _panelContent->deleteLater();
  }
  _panelContent = buildPanelContent(_panelHost, _panelClose);
  _panelHost->layout()->addWidget(_panelContent);
}

namespace {

// The colour is passed as a member of the tokens and looked up when the style is applied, so the
// label takes it from the theme in force then rather than from the one at build time.
StyleFn sansIn(double size, ColourRole colour, int weight = kSyncPanelStyle.regularWeight) {
  return [size, colour, weight](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .weight = weight});
  };
}

StyleFn monoIn(ColourRole colour, int weight = kSyncPanelStyle.regularWeight) {
  return [colour, weight](const QuorvelType& t) {
    return t.mono(kSyncPanelStyle.monoSize, {.colour = t.tokens().*colour, .weight = weight});
  };
}

ColourRole toneRole(DeviceStatus::Tone tone) {
  switch (tone) {
    case DeviceStatus::Tone::danger:
      return &QuorvelTokens::dangerInk;
    case DeviceStatus::Tone::warning:
      return &QuorvelTokens::warningInk;
    case DeviceStatus::Tone::success:
      return &QuorvelTokens::success;
    case DeviceStatus::Tone::muted:
      // Muted leaves the switch and takes the tertiary ink below, the same ink a device other than
      // this one gets.
      break;
  }
  return &QuorvelTokens::inkTertiary;
}

}  // namespace

// The title and close button, what waits, each conflict with its choices,
// each device with its state, and the closing note.
QWidget* ReaderSyncPill::buildPanelContent(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("reader-sync-panel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The one test of _sync for the whole build: the helpers called below use it without asking
  // again.
  if (!_sync) return panel;
  addPanelHead(column, close);
  // The state comes from the view stored by refresh(), whereas the conflicts, devices and queued
  // writes are read from the indicator at this moment.
  if (_view.state == ReaderSyncState::queued) addQueueNotice(column);
  const QList<Json> conflicts = _sync->conflicts();
  for (const Json& conflict : conflicts) addConflict(column, conflict);
  // One time serves all rows, so that their relative times are measured from the same instant.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const AnnotationDevice& device : _sync->devices()) addDevice(column, device, conflicts.size(), now);
  addPanelFooter(column, close);
  return panel;
}

void ReaderSyncPill::addPanelHead(QVBoxLayout* column, const std::function<void()>& close) {
  const SyncPanelStyle& style = kSyncPanelStyle;
  // The column was created on the panel, so its parent widget is the panel. The helpers give this
  // parent to their widgets directly, because a nested layout has none until it is added to the
  // column.
  QWidget* panel = column->parentWidget();
  auto* head = new QHBoxLayout();
  head->setContentsMargins(style.head);
  head->addWidget(new TextLabel(
                      QStringLiteral("ANNOTATION SYNC"),
                      [](const QuorvelType& t) {
                        return t.mono(kSyncPanelStyle.titleSize, {.weight = kSyncPanelStyle.strongWeight});
                      },
                      panel),
                  1);
  auto* closeButton = new DIconButton(icons::x, QStringLiteral("Close"), close, panel);
  closeButton->setButtonSize(style.closeSize);
  closeButton->setIconSize(style.closeIcon);
  head->addWidget(closeButton);
  column->addLayout(head);
}

void ReaderSyncPill::addQueueNotice(QVBoxLayout* column) {
  QList<Json> payloads;
  // The payloads give the detailed wording; the count passed along with them matters only when
  // this list is empty.
  for (const QueuedWrite& write : _sync->queuedWrites()) payloads << write.payload;
  auto* notice =
      new TextLabel(queueNotice(payloads, _sync->queuedCount()),
                    sansIn(kSyncPanelStyle.textSize, &QuorvelTokens::warningInk), column->parentWidget());
  notice->setObjectName(QStringLiteral("reader-sync-queue"));
  notice->setWrap(true);
  notice->setContentsMargins(kSyncPanelStyle.notice);
  column->addWidget(notice);
}

void ReaderSyncPill::addConflict(QVBoxLayout* column, const Json& conflict) {
  const SyncPanelStyle& style = kSyncPanelStyle;
  const std::optional<QString> id = ReaderConflictWire(shareJson(conflict)).id();
  // The test of id comes first because two empty optionals compare equal: without it, a conflict
  // lacking an id would look as if it were settling whenever nothing is.
  const bool settling = id && _settling == id;
  auto* block = new QWidget(column->parentWidget());
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(style.conflict);
  auto* sentence =
      new TextLabel(conflictSentence(conflict), sansIn(style.textSize, &QuorvelTokens::dangerInk), block);
  sentence->setWrap(true);
  blockColumn->addWidget(sentence);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(style.conflictButtons);
  for (const auto& [label, strategy] :
       {std::pair{QStringLiteral("Keep both"), QStringLiteral("keep_both")},
        std::pair{QStringLiteral("Keep newest"), QStringLiteral("keep_newest")}}) {
    // The click comes after the loop's pairs and the list of conflicts are gone, so the callback
    // keeps its own copies of the strategy and the conflict.
    const QString chosen = strategy;
    // While this conflict is being settled its buttons get an empty action, so they cannot start a
    // second settlement. The refill at the end of settle() gives them their action back.
    auto* button = new DButton(
        label,
        settling ? Action()
                 : Action(guardCallback(
                       this, [this, conflict, chosen] { startDetached(settle(conflict, chosen)); })),
        block);
    button->setHeight(style.buttonHeight);
    button->setVariant(strategy == u"keep_both" ? DButtonVariant::primary : DButtonVariant::secondary);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  blockColumn->addLayout(buttons);
  column->addWidget(block);
}

// This computer's row is worded from the live sync state, the others from when they were last
// seen. With no conflicts, a queued state and 2 writes waiting, the current device reads "OFFLINE
// · 2 QUEUED" in the warning ink.
void ReaderSyncPill::addDevice(QVBoxLayout* column, const AnnotationDevice& device, qsizetype conflicts,
                               const QDateTime& now) {
  const SyncPanelStyle& style = kSyncPanelStyle;
  QWidget* panel = column->parentWidget();
  auto* row = new QHBoxLayout();
  row->setContentsMargins(style.device);
  row->setSpacing(style.deviceSpacing);
  row->addWidget(new DeviceKindBox(deviceKindIcon(device.kind), panel), 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout();
  text->addWidget(
      new TextLabel(device.name, sansIn(style.nameSize, &QuorvelTokens::ink, style.mediumWeight), panel));
  QString status;
  ColourRole tone = &QuorvelTokens::inkTertiary;
  if (device.current) {
    const DeviceStatus current =
        currentDeviceStatus(conflicts, _view.state, _sync->queuedCount(), _app.library().lastSyncAt(), now);
    status = current.text;
    tone = toneRole(current.tone);
  } else {
    status = device.lastSeenAt
                 ? QStringLiteral("LAST SEEN \u00B7 ") + relativeWhen(*device.lastSeenAt, now).toUpper()
                 : QStringLiteral("LAST SEEN");
  }
  auto* line = new TextLabel(status, monoIn(tone, style.mediumWeight), panel);
  // Only the current device's line gets an object name, which keeps that name unique within the
  // panel.
  line->setObjectName(device.current ? QStringLiteral("reader-sync-this-device") : QString());
  text->addWidget(line);
  row->addLayout(text, 1);
  if (device.current)
    row->addWidget(new TextLabel(QStringLiteral("this one"), monoIn(&QuorvelTokens::inkTertiary), panel));
  column->addLayout(row);
}

void ReaderSyncPill::addPanelFooter(QVBoxLayout* column, const std::function<void()>& close) {
  QWidget* panel = column->parentWidget();
  auto* footer = new QVBoxLayout();
  footer->setContentsMargins(kSyncPanelStyle.footer);
  auto* note = new TextLabel(
      QStringLiteral(
          "Page positions, colours and note text sync per paper. Ink strokes sync as vectors, not images."),
      sansIn(kSyncPanelStyle.noteSize, &QuorvelTokens::inkTertiary), panel);
  note->setWrap(true);
  footer->addWidget(note);
  footer->addWidget(new DLink(QStringLiteral("Settings"),
                              guardCallback(this,
                                            [this, close] {
                                              // The panel closes before the settings callback
                                              // runs, so it is not left open over what that shows.
                                              // Without a callback the link only closes the panel.
                                              close();
                                              if (_onSettings) _onSettings();
                                            }),
                              panel),
                    0, Qt::AlignLeft);
  column->addLayout(footer);
}

// The conflict and strategy are taken by value, because the refill below discards the button that
// started this coroutine while it still needs them.
QCoro::Task<> ReaderSyncPill::settle(Json conflict, QString strategy) {
  const OwnerGuard guard(this);
  if (!_sync) co_return;
  // Set before the refill, which reads it to take the actions off this conflict's buttons before
  // the settlement starts.
  _settling = ReaderConflictWire(shareJson(conflict)).id();
  refillPanel();
  auto settling = _sync->settleConflict(conflict, strategy);
  auto settled = co_await awaitFor(guard, std::move(settling));
  // No result means the pill is gone, so no member may be touched from here on.
  if (!settled) co_return;
  if (!settled->ok())
    _toasts.error(QStringLiteral("That could not be settled. Try again once you are online."));
  // Cleared after a failure as well, and before refresh(), so that an open panel is rebuilt with
  // working buttons and the user can try again.
  _settling.reset();
  refresh();
}

}  // namespace quorvel

#include "moc_reader_sync_pill.cpp"
