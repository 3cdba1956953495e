/*
 * Shows the scopes that can still be kept and carries out the choice. The body starts with a
 * spinner in the _content slot; load() fetches the candidates and show() swaps the slot for a list
 * of rows or a line of text. Tapping a row starts keep(), which toggles the scope, closes the
 * sheet and reports through MobileServices. Both coroutines wait through an OwnerGuard, so closing
 * the picker in the middle of a wait ends them without touching the widget.
 */
#include "ui/offline/offline_scope_picker.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "features/device/device_preferences.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

OfflineScopePickerBody::OfflineScopePickerBody(MobileServices& services, OfflineController& controller,
                                               bool tablet, QWidget* parent)
    : KitWidget(parent), _services(services), _controller(&controller) {
  setAccessibleName(QStringLiteral("Keep offline"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(tablet ? 20 : 0, tablet ? 20 : 0, tablet ? 20 : 0, tablet ? 20 : 0);
  column->setSpacing(0);
  // The form sheet gets no title from showOfflineScopePicker(), so on tablets the body draws its
  // own; on phones TSheetBody is given the text.
  if (tablet) {
    auto* title = new TextLabel(QStringLiteral("Keep offline"),
                                [](const QuorvelType& t) { return t.serif(20, {.weight = 600}); });
    title->setAccessibleRole(QAccessible::Heading);
    column->addWidget(title);
    column->addSpacing(14);
  }
  auto* spinner = new QWidget;
  auto* centred = new QVBoxLayout(spinner);
  centred->setContentsMargins(0, 40, 0, 40);
  centred->addWidget(new DSpinner(14, 2), 0, Qt::AlignCenter);
  _content = spinner;
  column->addWidget(_content);
  // A QCoro task runs at once up to its first suspension, so the spinner must already sit in
  // _content and in the layout before load() can reach show().
  startDetached(load());
}

QCoro::Task<> OfflineScopePickerBody::load() {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto reading = _controller->scopeCandidates();
  const auto outcome = co_await awaitFor(guard, std::move(reading));
  // Closed meanwhile: nothing is left to update.
  if (!outcome) co_return;
  // Two layers of result: an empty optional means the owner went away, while ok() tells whether
  // the read itself worked.
  if (!outcome->ok()) {
    show({}, apiErrorMessage(outcome->error()));
    co_return;
  }
  show(outcome->value());
}

void OfflineScopePickerBody::show(const QList<OfflineScopeCandidate>& candidates,
                                  const std::optional<QString>& failure) {
  _loading = false;
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->removeWidget(_content);
  // deleteLater() leaves the old widget a child until the event loop runs, so it is hidden first
  // and does not show beside its replacement.
  _content->hide();
  _content->deleteLater();
  // Rows from an earlier list go away with the old content, so their pointers must not stay here.
  _rows.clear();
  if (candidates.isEmpty()) {
    _emptyText = failure.value_or(QStringLiteral("Everything is already kept offline."));
    auto* text = new TextLabel(
        _emptyText, [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkMeta}); });
    text->setContentsMargins(20, 24, 20, 24);
    _content = text;
    column->addWidget(_content);
    _content->show();
    return;
  }
  auto* group = new TGroup;
  QPointer<OfflineScopePickerBody> self(this);
  for (qsizetype at = 0; at < candidates.size(); ++at) {
    // Copied for the row's callback: the list belongs to load()'s result and is gone by the time
    // of a tap.
    const OfflineScopeCandidate candidate = candidates.at(at);
    TListRowOptions options;
    options.subtitle = candidate.subtitle;
    options.icon = candidate.scope.kind == QStringLiteral("project") ? icons::bookOpen : icons::folder;
    options.divider = at + 1 < candidates.size();
    auto* row = new TListRow(
        candidate.title,
        [self, candidate] {
          if (self) startDetached(self->keep(candidate));
        },
        options);
    _rows << row;
    group->addChild(row);
  }
  auto* holder = new QWidget;
  auto* inner = new QVBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(group);
  // As high as its rows, up to 420; beyond that the list scrolls.
  _content = boundedScrollList(holder, 420);
  column->addWidget(_content);
  _content->show();
}

QCoro::Task<> OfflineScopePickerBody::keep(OfflineScopeCandidate candidate) {
  // toggleScope() also removes a scope that is kept, so a second tap must not reach it. The flag
  // is never cleared, because a finished keep closes the sheet.
  if (_keeping || !_controller) co_return;
  _keeping = true;
  const OwnerGuard guard(this);
  AppController* app = &_services.core();
  auto toggling = _controller->toggleScope(candidate.scope);
  const auto outcome = co_await awaitFor(guard, std::move(toggling));
  if (!outcome) co_return;
  // Read before the sheet closes, since this wait too depends on the widget being alive. A failed
  // read counts as not waiting for Wi‑Fi.
  auto asking = DevicePreferences(app->store()).wifiOnly();
  const auto wifi = co_await awaitFor(guard, std::move(asking));
  if (!wifi) co_return;
  const bool waitsForWifi = wifi->ok() && wifi->value();
  // A successful toggle is not taken as proof: the scope must also be present in the application
  // afterwards.
  const bool kept = outcome->ok() && app->hasScope(candidate.scope.kind, candidate.scope.scopeId);
  // Finishing the layer may end this widget, so everything after it works from locals and the
  // coroutine's own copy of the candidate.
  MobileServices* services = &_services;
  std::optional<QString> failure;
  if (!kept) {
    failure =
        !outcome->ok()
            ? apiErrorMessage(outcome->error())
            : app->message().value_or(candidate.confirmName + QStringLiteral(" could not be kept offline."));
  }
  if (TSheetLayer* layer = TSheetLayer::of(this)) layer->finish({});
  if (failure) {
    services->showMessage(*failure, {.error = true});
    co_return;
  }
  services->notify(
      QStringLiteral("Kept offline"),
      waitsForWifi
          ? candidate.confirmName +
                QStringLiteral(" downloads on Wi\u2011Fi, then reads and searches without a "
                               "connection.")
          : candidate.confirmName + QStringLiteral(" is readable and searchable without a connection."),
      false);
}

TSheetLayer* showOfflineScopePicker(QWidget* host, MobileServices& services, OfflineController& controller) {
  const bool tablet = services.navigator().formFactor() == mobile::FormFactor::tablet;
  auto* body = new OfflineScopePickerBody(services, controller, tablet);
  if (tablet) return showTFormSheet(host, body, 520);
  return showTSheet(host, new TSheetBody(body, QStringLiteral("Keep offline")));
}

}  // namespace quorvel

#include "moc_offline_scope_picker.cpp"
