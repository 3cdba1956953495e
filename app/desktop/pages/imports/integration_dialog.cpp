/*
 * Supplies the dialog frame, small body parts, browser hand-off and send progress view shared by
 * the integration dialogs. A dialog hands IntegrationDialog a subtitle, a body and footer actions;
 * replaced widgets are deleted later, and the body height is fitted again when the content, its
 * layout or the window changes. Web pages are opened by coroutines that offer the address to the
 * user when the browser does not open. The check row and the send view show the values they were
 * built with, so a new state needs a new widget.
 */
#include "desktop/pages/imports/integration_dialog.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_controls.h"
#include "state/app_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The widget has no parent yet; the frame's constructor passes such widgets to DDialog before its
// own body runs and finds the footer again by this name.
QWidget* namedWidget(const char* name) {
  auto* widget = new QWidget;
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The colour is looked up each time the style is evaluated, not when it is made, so it can follow
// a change of theme.
StyleFn secondaryText() {
  return [](const QuorvelType& type) { return type.small().withColour(type.tokens().inkSecondary); };
}

StyleFn dangerText() {
  return [](const QuorvelType& type) { return type.small().withColour(type.tokens().danger); };
}

}  // namespace

// A scroll area draws nothing of its own: the dialog's surface shows through
// in either theme (the style would fill it with the palette's base colour).
void clearScrollBackground(QScrollArea* scroll) {
  // The viewport is a widget with its own palette, so clearing the scroll area alone would still
  // leave a filled rectangle behind the content.
  for (QWidget* part : {static_cast<QWidget*>(scroll), scroll->viewport()}) {
    QPalette palette = part->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    part->setPalette(palette);
    part->setAutoFillBackground(false);
  }
  // QScrollArea::setWidget() turns this fill on for its content, so call this function after the
  // content is set. With no content yet, only the frame and viewport are cleared.
  if (QWidget* content = scroll->widget()) content->setAutoFillBackground(false);
}

namespace {

// Takes items from the front until none is left. Spacers and nested layouts have no widget and are
// simply deleted.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree at once (a search finds only what shows), deleted
      // once its own event, perhaps the click that replaced it, is over.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt() hands the item to the caller, and a widget item does not own its widget, so the two
    // are deleted separately.
    delete item;
  }
}

}  // namespace

// ---- Frame -------------------------------------------------------------------------------

IntegrationDialog::IntegrationDialog(const QString& title, double width, QWidget* parent)
    : DDialog(title, namedWidget("integration-column"), {namedWidget("integration-footer")}, width,
              QMargins(24, 24, 24, 24), parent) {
  setObjectName(QStringLiteral("integration-dialog"));
  // body() is the "integration-column" widget given to DDialog above; the subtitle and scroll area
  // are stacked in it, while the footer stays outside the scrolling part.
  auto* column = new QVBoxLayout(body());
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(12);
  _subtitle = new TextLabel({}, secondaryText(), body());
  _subtitle->setObjectName(QStringLiteral("integration-subtitle"));
  _subtitle->setMaxLines(2);
  column->addWidget(_subtitle);
  _scroll = new QScrollArea(body());
  _scroll->setObjectName(QStringLiteral("integration-body"));
  _scroll->setFrameShape(QFrame::NoFrame);
  // The content is kept as wide as the viewport, so text wraps; with the horizontal bar off,
  // anything wider could not be reached.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(_scroll);
  column->addWidget(_scroll);
  // The footer was created inside the base class call and no pointer to it was kept, hence the
  // lookup by name.
  _footer = findChild<QWidget*>(QStringLiteral("integration-footer"));
  auto* row = new QHBoxLayout(_footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // An empty body from the start means that the scroll area has content before the first real
  // setBody().
  setBody(new QWidget);
}

// Leaves 240 pixels for the rest of the dialog and the window: a 640 high window gives 400. A 900
// high one would give 660 and is held to 560, and a 300 high one is raised to 160.
int IntegrationDialog::bodyHeightLimit(int windowHeight) { return std::clamp(windowHeight - 240, 160, 560); }

void IntegrationDialog::setSubtitle(const QString& subtitle) { _subtitle->setText(subtitle); }

QWidget* IntegrationDialog::bodyContent() const { return _scroll->widget(); }

void IntegrationDialog::setBody(QWidget* content) {
  // Taken out first because QScrollArea::setWidget() deletes the content it replaces at once, and
  // the old body may hold the very button whose click led here.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  _scroll->setWidget(content);
  // The scroll area fills what it holds; the dialog's surface shows through.
  content->setAutoFillBackground(false);
  // Lets eventFilter() see the layout requests of this content, so a label that grows later also
  // changes the height of the dialog.
  content->installEventFilter(this);
  fitBody();
}

// The earlier buttons are scheduled for deletion, so pass newly made widgets each time and keep no
// pointer to the old ones. An empty list leaves the footer empty.
void IntegrationDialog::setActions(const QList<QWidget*>& actions) {
  clearLayout(_footer->layout());
  for (QWidget* action : actions) _footer->layout()->addWidget(action);
}

void IntegrationDialog::showEvent(QShowEvent* event) {
  DDialog::showEvent(event);
  // The enclosing window is settled only once the dialog is shown, and it can differ at the next
  // show. The filter moves along, so the dialog follows just the window it is in.
  if (window() != _watchedWindow) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    // A dialog that is its own window needs no filter on itself; fitBody() then works with a fixed
    // height.
    if (_watchedWindow && _watchedWindow != this) _watchedWindow->installEventFilter(this);
  }
  fitBody();
}

// The events are only observed: the base class still decides whether to stop them.
bool IntegrationDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _watchedWindow && event->type() == QEvent::Resize) ||
      (watched == _scroll->widget() && event->type() == QEvent::LayoutRequest))
    fitBody();
  return DDialog::eventFilter(watched, event);
}

// The body takes the height its content needs up to the limit and scrolls
// beyond it.
void IntegrationDialog::fitBody() {
  QWidget* content = _scroll->widget();
  if (!content) return;
  const QWidget* top = window();
  // Without an enclosing window 800 is assumed, which gives the upper limit of 560.
  const int windowHeight = top && top != this ? top->height() : 800;
  const int limit = bodyHeightLimit(windowHeight);
  // Before the first layout the scroll area has no useful width, so it is worked out from the
  // dialog less its side margins of 24 each.
  const int width = std::max(1, _scroll->width() > 1 ? _scroll->width() : this->width() - 48);
  // Wrapped text grows taller as it gets narrower, so its height is asked for at the real width;
  // the size hint serves content without that relation.
  const int needed =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  // In a 640 high window the limit is 400: content that needs 120 gets 120, and content that needs
  // 700 gets 400 and scrolls.
  const int height = std::min(std::max(needed, 0), limit);
  // Stops the round of setting a height, getting a layout request and fitting again. The minimum
  // is compared as well, because a height that matches by chance has not been fixed yet.
  if (_scroll->height() == height && _scroll->minimumHeight() == height) return;
  _scroll->setFixedHeight(height);
}

// ---- Lines -------------------------------------------------------------------------------

QWidget* integrationNote(const QString& text, bool error, QWidget* parent) {
  auto* note = new TextLabel(text, error ? dangerText() : secondaryText(), parent);
  // Errors and plain notes get different names, so a search by name can tell them apart as well as
  // the colour does.
  note->setObjectName(error ? QStringLiteral("integration-error") : QStringLiteral("integration-note"));
  return note;
}

QWidget* integrationLoading(const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("integration-loading"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 20, 0, 20);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(new DSpinner(16, 2, {}, {}, box));
  row->addWidget(new TextLabel(text, secondaryText(), box));
  row->addStretch(1);
  return box;
}

QWidget* integrationOfflineBanner(const QString& text, QWidget* parent) {
  auto* banner = new DBanner(text, false, icons::cloudOff, nullptr, parent);
  banner->setObjectName(QStringLiteral("integration-offline"));
  banner->setAccessibleName(text);
  return banner;
}

QWidget* integrationReconnectBanner(const QString& action, Action onReconnect, QWidget* parent) {
  auto* button = new DButton(QStringLiteral("Reconnect"), std::move(onReconnect));
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(28);
  button->setObjectName(QStringLiteral("integration-reconnect-button"));
  // The action completes the sentence, so callers pass a phrase with a small first letter and no
  // full stop.
  const QString text = QStringLiteral("Reconnect this computer to ") + action + QStringLiteral(".");
  auto* banner = new DBanner(text, true, icons::triangleAlert, button, parent);
  banner->setObjectName(QStringLiteral("integration-reconnect"));
  banner->setAccessibleName(text);
  return banner;
}

DButton* integrationPrimaryButton(bool busy, const QString& label, Action onPressed) {
  auto* button = new DButton(label, std::move(onPressed));
  button->setVariant(DButtonVariant::primary);
  button->setHeight(36);
  // A busy button keeps its label and callback; only its state differs, so callers can build it
  // the same way before and during the work.
  button->setBusy(busy);
  return button;
}

DButton* integrationFooterButton(const QString& label, Action onPressed) {
  auto* button = new DButton(label, std::move(onPressed));
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(36);
  return button;
}

// ---- Check row ---------------------------------------------------------------------------

IntegrationCheckRow::IntegrationCheckRow(const QString& label, const QString& detail, bool value,
                                         std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), _label(label), _value(value), _onChanged(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  // The row takes the clicks and the focus; the box only shows the state.
  auto* box = new DCheckbox(value, {}, this);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  row->addWidget(box, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new TextLabel(label, {}, this));
  texts->addWidget(new TextLabel(detail, secondaryText(), this));
  row->addLayout(texts, 1);
  if (actionable()) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  } else {
    setFocusPolicy(Qt::NoFocus);
    // The effect dims the whole row, texts and box together, and is owned by the row.
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setOpacity(0.6);
    setGraphicsEffect(dim);
  }
}

// The child box takes no focus or clicks, so the row itself has to report the checkbox state to
// assistive tools.
QAccessible::State IntegrationCheckRow::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  state.disabled = !actionable();
  state.focusable = actionable();
  return state;
}

QStringList IntegrationCheckRow::accessibleActionNames() const {
  // A row that cannot be changed offers no action, in line with its disabled state.
  return actionable() ? QStringList{QAccessibleActionInterface::toggleAction()} : QStringList{};
}

void IntegrationCheckRow::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::toggleAction()) toggle();
}

// Only asks for the opposite value; neither _value nor the box changes here. The owner has to
// build a row with the new value, and until then a second click reports the same value again.
void IntegrationCheckRow::toggle() {
  if (!_onChanged) return;
  // The callback may replace the body and destroy this row, so a copy is called that does not live
  // inside it.
  const auto onChanged = _onChanged;
  onChanged(!_value);
}

void IntegrationCheckRow::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the row does nothing, so a press can be called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void IntegrationCheckRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    toggle();
    return;
  }
  // Other keys go on to the base class, so the row does not swallow keys such as Tab or Escape.
  KitWidget::keyPressEvent(event);
}

// ---- Browser -----------------------------------------------------------------------------

QCoro::Task<bool> openConnectionsInBrowser(QPointer<DesktopServices> services, BrowserOpener open) {
  if (!services) co_return false;
  const QUrl address = services->app().config().webUri(
      QStringLiteral("/settings"), {{QStringLiteral("tab"), QStringLiteral("connections")}});
  // An opener given by the caller replaces the normal way out entirely, and its answer decides
  // whether the address is offered below.
  const bool opened = open ? open(address) : services->openWeb(address);
  // Checked a second time because the opener is the caller's code and may have taken the services
  // down.
  if (!opened && services) {
    offerUnopenedAddress(
        *services, address,
        QStringLiteral("Could not open your browser. Open this address and choose Connections:"));
  }
  co_return opened;
}

QCoro::Task<> openRunLink(QPointer<DesktopServices> services, QString link, BrowserOpener open) {
  if (!services) co_return;
  // StrictMode refuses a malformed link where the tolerant mode would try to mend it. A refused
  // link ends the task with nothing shown.
  const QUrl address(link, QUrl::StrictMode);
  // Only the service's own https pages; nothing else the service sends opens.
  if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) co_return;
  const bool opened = open ? open(address) : services->openWeb(address);
  if (!opened && services)
    offerUnopenedAddress(*services, address, QStringLiteral("Could not open your browser."));
}

const QString BrowserHandoff::waitingNote = QStringLiteral(
    "Finish in your browser, then come back to this window. Quorvel checks again when you do.");

BrowserHandoff::BrowserHandoff(const QString& message, const QString& buttonLabel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("browser-handoff"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new TextLabel(message, {}, this));
  // A click handler cannot await, so the task is started on its own. The button is a child of this
  // widget, so the captured pointer is valid whenever it is clicked.
  _button = new DButton(buttonLabel, [this] { startDetached(openBrowser()); });
  _button->setVariant(DButtonVariant::secondary);
  _button->setIcon(icons::externalLink);
  _button->setObjectName(QStringLiteral("browser-handoff-button"));
  auto* row = new QHBoxLayout;
  row->addWidget(_button);
  row->addStretch(1);
  column->addLayout(row);
}

QCoro::Task<> BrowserHandoff::openBrowser() {
  // The widget can be deleted while the task is suspended, so members are touched after the
  // co_await only if this pointer still holds.
  const QPointer<BrowserHandoff> self(this);
  const bool opened = co_await openConnectionsInBrowser(DesktopServices::of(this));
  // Pressing again opens the browser again, but _opened keeps a second waiting note from being
  // added.
  if (!self || !opened || _opened) co_return;
  _opened = true;
  auto* note = integrationNote(waitingNote, false, this);
  layout()->addWidget(note);
  _note = note;
}

QWidget* browserHandoffLink(QWidget* parent) {
  auto* link = new DLink(QStringLiteral("Change database in browser"), {}, parent);
  link->setIcon(icons::externalLink);
  link->setObjectName(QStringLiteral("browser-handoff-link"));
  const QPointer<DLink> self(link);
  // The services are looked up at the tap, not now, when the link may not yet be inside a window
  // that provides them. The guarded pointer avoids a strong tie from the link's own callback back
  // to the link.
  link->setOnTap([self] {
    if (self) startDetached(openConnectionsInBrowser(DesktopServices::of(self)));
  });
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  // The box becomes the link's owner, so deleting the returned widget removes both.
  link->setParent(box);
  row->addWidget(link);
  row->addStretch(1);
  return box;
}

// ---- Send run ----------------------------------------------------------------------------

QString sendRunHeadline(const std::optional<SendRun>& run) {
  // No run yet means that the papers are still being prepared. With 8 of 10 sent and 2 failed the
  // text is "8 of 10 sent · 2 failed"; the last part is dropped when nothing failed.
  if (!run) return QStringLiteral("Preparing your papers…");
  QString text = QString::number(run->succeeded) + QStringLiteral(" of ") + QString::number(run->total) +
                 QStringLiteral(" sent");
  if (run->failed >= 1)
    text += QStringLiteral(" · ") + QString::number(run->failed) + QStringLiteral(" failed");
  return text;
}

QString sendRunStatusLine(const std::optional<SendRun>& run, const QString& target) {
  const QString status = run ? run->status : QString();
  // A missing run and an empty status both count as waiting.
  if (status.isEmpty() || status == QLatin1String("queued")) return QStringLiteral("Waiting to begin");
  if (status == QLatin1String("running")) return QStringLiteral("Sending to ") + target;
  if (status == QLatin1String("completed")) return QStringLiteral("Sent to ") + target;
  if (status == QLatin1String("partial")) return QStringLiteral("Some papers could not be sent");
  // Any status not named above ends here as a failure, so a new one from the service needs its own
  // line before this.
  return QStringLiteral("The send failed");
}

QString sendRunRowOutcome(const SendRunItem& item) {
  // The service's own error text wins over the status. Without one, everything except "failed"
  // reads as sent, so this suits settled items only.
  if (!item.error.isEmpty()) return item.error;
  return item.status == QLatin1String("failed") ? QStringLiteral("Failed") : QStringLiteral("Sent");
}

SendRunView::SendRunView(const std::optional<SendRun>& run, const QString& target,
                         const std::optional<QString>& error, bool offline,
                         std::function<void(const QString& link)> onOpen, QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("send-run"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QString headline = sendRunHeadline(run);
  const QString status = sendRunStatusLine(run, target);
  // Joined into one sentence pair for the accessible name set at the end, for example "8 of 10
  // sent · 2 failed. Some papers could not be sent".
  _summary = headline + QStringLiteral(". ") + status;
  auto* title = new TextLabel(
      headline, [](const QuorvelType& type) { return type.body().withWeight(500); }, this);
  title->setObjectName(QStringLiteral("send-run-headline"));
  column->addWidget(title);
  auto* statusLine = new TextLabel(status, secondaryText(), this);
  statusLine->setObjectName(QStringLiteral("send-run-status"));
  column->addWidget(statusLine);
  if (run) {
    // Only a run that failed as a whole turns the bar red; a partial one keeps the default colour
    // and shows its failures in the rows.
    const bool failed = run->status == QLatin1String("failed");
    auto* bar = new DProgressBar(run->progress(), 6, failed ? ColourRef(&QuorvelTokens::danger) : ColourRef(),
                                 {}, {}, true, this);
    bar->setObjectName(QStringLiteral("send-run-bar"));
    column->addWidget(bar);
    // The error may be present but empty, and that must not leave a blank red line.
    if (run->error && !run->error->isEmpty()) column->addWidget(integrationNote(*run->error, true, this));
  }
  // Being offline hides the refresh error, since failed refreshes are expected then and the banner
  // already explains them.
  if (offline) {
    column->addWidget(integrationOfflineBanner(
        QStringLiteral(
            "You are offline. The send keeps going on Quorvel’s servers; this view updates when you "
            "are back online."),
        this));
  } else if (error) {
    column->addWidget(
        integrationNote(QStringLiteral("Could not refresh this send. Trying again. ") + *error, true, this));
  }
  // Papers still on their way are left out, and with none settled the list is not built at all.
  const QList<SendRunItem> settled = run ? run->settledItems() : QList<SendRunItem>{};
  if (!settled.isEmpty()) {
    auto* list = new DListBox;
    list->setObjectName(QStringLiteral("send-run-rows"));
    for (const SendRunItem& item : settled) {
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("send-run-row"));
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(12, 8, 12, 8);
      QString left = QStringLiteral("Paper ") + item.paperId;
      if (!item.warning.isEmpty()) left += QStringLiteral(" · ") + item.warning;
      auto* name = new TextLabel(left, {}, line);
      name->setMaxLines(1);
      row->addWidget(name, 1);
      // A link takes the place of the outcome text, so an item with both a link and an error shows
      // only the link here; a warning still appears on the left.
      if (!item.url.isEmpty()) {
        // Copied because the item belongs to a list that ends with this constructor, while the
        // link can be clicked much later.
        const QString link = item.url;
        auto* open = new DLink(QStringLiteral("Open in ") + target, [onOpen, link] {
          if (onOpen) onOpen(link);
        });
        open->setIcon(icons::externalLink);
        row->addWidget(open);
      } else {
        // An error text marks the row as failed even when the status says otherwise, matching the
        // wording chosen by sendRunRowOutcome().
        const bool bad = !item.error.isEmpty() || item.status == QLatin1String("failed");
        auto* outcome = new TextLabel(sendRunRowOutcome(item), bad ? dangerText() : secondaryText(), line);
        outcome->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(outcome);
      }
      list->addRow(line);
    }
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(list);
    // Has to follow setWidget(), which switches the list's background fill back on.
    clearScrollBackground(scroller);
    scroller->setMaximumHeight(240);
    // The list keeps its natural height up to 240: a hint of 120 gives a minimum of 120, while a
    // hint of 900 gives 240 and scrolls inside the dialog.
    scroller->setMinimumHeight(std::min(240, list->sizeHint().height()));
    column->addWidget(scroller);
  }
  setAccessibleName(_summary);
}

}  // namespace quorvel

#include "moc_integration_dialog.cpp"
