/*
 * Draws the body of a confirmation dialog, throwing its content away and building it again
 * whenever the regeneration object, the choice or the loading state changes. Control starts in
 * confirmRegenerate, which opens the route and suspends; the dialog's constructor draws a loading
 * state and starts load, and the finished quote leads to a fresh drawing. The price lines and the
 * confirm button read the same quote and balance, so they have to agree on what counts as too
 * little. Confirming closes the route with a preset id, which confirmRegenerate turns back into a
 * preset.
 */
#include "desktop/pages/paper_detail/paper_regenerate_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/pages/settings/summary_presets_section.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_regeneration.h"
#include "services/local_error_log.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

// An empty ownBalance means the balance is not known here: it yields neither a shortfall nor a
// "Balance after" row. A cost of 1250 against 5000 gives "3,750" left, while against 1 that row is
// dropped and the shortfall text is filled instead.
RegeneratePriceLines regeneratePriceLines(bool loading, bool ready, const QString& depth, qint64 cost,
                                          const std::optional<qint64>& ownBalance,
                                          const std::optional<QString>& payer) {
  RegeneratePriceLines lines;
  // Strictly less, so a balance of 40 covers a cost of 40 and leaves 0.
  const bool isShort = ready && ownBalance && *ownBalance < cost;
  // A depth other than "brief" or "deep" reads as Standard.
  if (ready)
    lines.rows.append({QStringLiteral("Depth"), depth == u"brief"  ? QStringLiteral("Brief")
                                                : depth == u"deep" ? QStringLiteral("Deep")
                                                                   : QStringLiteral("Standard")});
  lines.rows.append({QStringLiteral("Cost"), ready     ? formatCredits(cost) + QStringLiteral(" credits")
                                             : loading ? QStringLiteral("Loading settings and prices\u2026")
                                                       : QStringLiteral("Price unavailable")});
  lines.rows.append({QStringLiteral("Paid from"),
                     payer ? *payer + QStringLiteral("\u2019s credits") : QStringLiteral("your credits")});
  if (ready && ownBalance && !isShort)
    lines.rows.append({QStringLiteral("Balance after"), formatCredits(*ownBalance - cost)});
  if (isShort) lines.shortfall = regenerateShortfallText(cost, *ownBalance);
  lines.failed = !loading && !ready;
  return lines;
}

PaperRegenerateDialog::PaperRegenerateDialog(PaperRegeneration& regeneration, ModalRoute* route,
                                             std::function<void()> onManagePresets, QWidget* parent)
    : QWidget(parent),
      _regeneration(regeneration),
      _route(route),
      _onManagePresets(std::move(onManagePresets)) {
  setObjectName(QStringLiteral("paper-regenerate-dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const QPointer<ModalRoute> target(route);
  _cancel = new DButton(QStringLiteral("Cancel"), [target] {
    if (target) target->close();
  });
  _cancel->setObjectName(QStringLiteral("regenerate-cancel"));
  _cancel->setVariant(DButtonVariant::secondary);
  _cancel->setHeight(36);
  _cancel->setFontSize(14);
  // Has to exist before the first rebuild below, which sets its action and badge through this
  // pointer.
  _regenerate = new DButton(QStringLiteral("Regenerate"));
  _regenerate->setObjectName(QStringLiteral("regenerate-confirm"));
  _regenerate->setVariant(DButtonVariant::primary);
  _regenerate->setHeight(36);
  _regenerate->setFontSize(14);
  _regenerate->setIcon(icons::refreshCw);
  // With this as the context object, Qt drops the connection when the dialog is destroyed, even if
  // the regeneration object lives on.
  connect(&_regeneration, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(load());
}

// The stored id is looked up afresh on each call, so a picked preset that has since left the list
// falls back to the project's default.
SummaryPreset PaperRegenerateDialog::picked() const {
  if (_picked)
    for (const SummaryPreset& preset : _regeneration.presets())
      if (preset.id == *_picked) return preset;
  return _regeneration.defaultPreset();
}

void PaperRegenerateDialog::pick(const QString& presetId) {
  _picked = presetId;
  // The confirm button holds the id captured at the last rebuild; without this redraw it would
  // still answer the earlier choice.
  rebuild();
}

QCoro::Task<> PaperRegenerateDialog::load() {
  const OwnerGuard guard(this);
  // On a retry this takes the failure text away and blocks confirming until the new quote is in,
  // because rebuild treats nothing as ready while loading.
  _loading = true;
  rebuild();
  auto ready = co_await awaitFor(guard, _regeneration.loadQuote(true));
  // The dialog can be destroyed during the wait, so the guarded result is tested before any member
  // is touched. Whether the quote succeeded is read later, through quoteReady in rebuild.
  if (!ready) co_return;
  _loading = false;
  rebuild();
}

// The two buttons live outside _content and survive a redraw; just their action and trailing badge
// are updated here.
void PaperRegenerateDialog::rebuild() {
  const bool ready = !_loading && _regeneration.quoteReady();
  const bool presetsShown = !_loading && _regeneration.settingsShown();
  const qint64 cost = _regeneration.cost();
  const std::optional<qint64> own = _regeneration.ownBalance();
  // The same comparison as in regeneratePriceLines. Change both together, or the button could be
  // enabled beside a shortfall text.
  const bool isShort = ready && own && *own < cost;
  const SummaryPreset chosen = picked();
  const SummaryPreset byDefault = _regeneration.defaultPreset();

  // A press on a preset card or on Retry can lead here, and both sit inside the old content. It is
  // handed to retireLater instead of being deleted while its own handler is still running.
  retireLater(_content);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* lead = new TextLabel(
      QStringLiteral(
          "A new summary replaces this one once it is written. Until then this one stays on screen, and "
          "if the new run fails it stays for good and nothing is charged."),
      [](const QuorvelType& t) { return t.sans(13, {.height = 1.6}); }, _content);
  lead->setWrap(true);
  column->addWidget(lead);
  if (presetsShown) addPresets(column, chosen, byDefault);
  column->addSpacing(19);
  column->addWidget(priceBlock(ready, cost, own));
  layout()->addWidget(_content);

  // An unknown balance does not block confirming, since isShort stays false when own is empty;
  // this covers the case where someone else pays.
  const bool enabled =
      ready && !isShort && _regeneration.online() && _regeneration.maySpend() && !_regeneration.running();
  const QPointer<ModalRoute> target(_route);
  const QString chosenId = chosen.id;
  // Captures the route pointer and a copy of the id, not the dialog, so a press needs nothing from
  // this object. When confirming is not allowed the button gets an empty action.
  _regenerate->setOnPressed(enabled ? Action([target, chosenId] {
    if (target) target->closeWith(chosenId);
  })
                                    : Action());
  _regenerate->setTrailing(ready && cost > 0 ? new CostBadge(cost) : nullptr);
}

// "Write it with" and the presets to choose from, with the way to manage them.
void PaperRegenerateDialog::addPresets(QVBoxLayout* column, const SummaryPreset& chosen,
                                       const SummaryPreset& byDefault) {
  column->addSpacing(19);
  auto* head = new QHBoxLayout;
  auto* heading = new TextLabel(
      QStringLiteral("Write it with"), [](const QuorvelType& t) { return t.sans(13, {.weight = 500}); },
      _content);
  heading->setAccessibleRole(QAccessible::Heading);
  head->addWidget(heading, 1);
  auto* manage = new DLink(QStringLiteral("Manage presets"),
                           guardCallback(this,
                                         [this] {
                                           // Closing the route may end this dialog: nothing of it is used
                                           // after.
                                           const std::function<void()> then = _onManagePresets;
                                           // Closes without a value, so the waiting
                                           // confirmRegenerate answers none even if a card had
                                           // been picked.
                                           if (_route) _route->close();
                                           if (then) then();
                                         }),
                           _content);
  manage->setObjectName(QStringLiteral("regenerate-manage-presets"));
  manage->setFontSize(12);
  manage->setFontWeight(500);
  head->addWidget(manage);
  column->addLayout(head);
  column->addSpacing(9);
  bool first = true;
  for (const SummaryPreset& preset : _regeneration.presets()) {
    if (!first) column->addSpacing(7);
    first = false;
    const QString id = preset.id;
    // The same card as the project's summary instructions: the picked one
    // shows its whole instructions, the others one line.
    QList<QWidget*> badges;
    // The badge follows the project's default and not the choice: with p-crit as default and
    // p-short picked, p-crit keeps the badge while p-short is shown as picked.
    if (preset.id == byDefault.id) badges << summaryPresetMarker(QStringLiteral("PROJECT DEFAULT"));
    const bool picked = preset.id == chosen.id;
    auto* card = new SummaryPresetCard(preset, picked, guardCallback(this, [this, id] { pick(id); }), badges,
                                       picked ? std::nullopt : std::optional<int>(1), nullptr, _content);
    card->setObjectName(QStringLiteral("regenerate-preset-") + preset.id);
    card->setHoverHighlight(true);
    column->addWidget(card);
  }
}

// The price lines, the shortfall, and a failed quote with its retry.
QWidget* PaperRegenerateDialog::priceBlock(bool ready, qint64 cost, std::optional<qint64> own) {
  // Parented to _content, so rebuild must have put the new content widget in place before calling
  // this.
  auto* price = new QWidget(_content);
  price->setObjectName(QStringLiteral("regenerate-price"));
  auto* priceColumn = new QVBoxLayout(price);
  priceColumn->setContentsMargins(0, 16, 0, 0);
  priceColumn->setSpacing(6);
  const RegeneratePriceLines lines =
      regeneratePriceLines(_loading, ready, _regeneration.depth(), cost, own, _regeneration.payerName());
  for (const auto& [label, value] : lines.rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* name = new TextLabel(
        label, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); }, price);
    name->setFixedWidth(96);
    row->addWidget(name);
    auto* shown = new TextLabel(
        value, [](const QuorvelType& t) { return t.sans(13); }, price);
    // The object name comes from the label: "Balance after" becomes "regenerate-balance-after".
    // Rewording a label therefore also changes the name that lookups depend on.
    shown->setObjectName(QStringLiteral("regenerate-") + label.toLower().replace(u' ', u'-'));
    row->addWidget(shown, 1);
    priceColumn->addLayout(row);
  }
  const auto danger = [](const QuorvelType& t) {
    return t.sans(13, {.colour = t.tokens().danger, .height = 1.6});
  };
  // This and the failure block below exclude each other, as a shortfall needs a ready quote and a
  // failure needs one that is not ready.
  if (!lines.shortfall.isEmpty()) {
    auto* text = new TextLabel(lines.shortfall, danger, price);
    text->setObjectName(QStringLiteral("regenerate-shortfall"));
    text->setWrap(true);
    priceColumn->addWidget(text);
  }
  if (lines.failed) {
    auto* text = new TextLabel(
        QStringLiteral("The regeneration price could not be loaded. This summary is unchanged."), danger,
        price);
    text->setObjectName(QStringLiteral("regenerate-failed"));
    text->setWrap(true);
    priceColumn->addWidget(text);
    priceColumn->addSpacing(2);
    auto* retry =
        new DButton(QStringLiteral("Retry"), guardCallback(this, [this] { startDetached(load()); }));
    retry->setObjectName(QStringLiteral("regenerate-retry"));
    retry->setVariant(DButtonVariant::secondary);
    retry->setHeight(30);
    retry->setFontSize(14);
    priceColumn->addWidget(retry, 0, Qt::AlignLeft);
  }
  return price;
}

QCoro::Task<std::optional<SummaryPreset>> confirmRegenerate(QWidget* context, PaperRegeneration& regeneration,
                                                            std::function<void()> onManagePresets) {
  // The regeneration object may go away while the dialog is open, so a QPointer is kept across the
  // wait and tested on both sides of it.
  QPointer<PaperRegeneration> held(&regeneration);
  DialogBuilder builder = [held, onManagePresets](ModalRoute& route) -> QWidget* {
    // The builder has to return a widget, so an empty one stands in when there is nothing left to
    // confirm.
    if (!held) return new QWidget;
    auto* body = new PaperRegenerateDialog(*held, &route, onManagePresets);
    return new DDialog(QStringLiteral("Regenerate this summary?"), body,
                       {body->cancelButton(), body->regenerateButton()}, 520);
  };
  const std::optional<QString> id = co_await showDDialog<QString>(context, std::move(builder));
  if (!id || !held) co_return std::nullopt;
  // Looks the id up in the list as it is now, so edits made while the dialog was open are picked
  // up. A preset that has been removed meanwhile gives the project's default.
  for (const SummaryPreset& preset : held->presets())
    if (preset.id == *id) co_return preset;
  co_return held->defaultPreset();
}

}  // namespace quorvel

#include "moc_paper_regenerate_dialog.cpp"
