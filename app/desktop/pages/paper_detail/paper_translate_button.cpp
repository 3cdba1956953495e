/*
 * Offers a whole paper for translation: a button opens a language menu, picking a language fetches
 * an estimate, and a confirmed estimate starts the job. translateInputsFor takes a snapshot of the
 * controller's state, and translateLanguages turns its two language codes into menu rows. Each row
 * starts ask() as a detached coroutine, which gets the quote from the controller, shows
 * quoteDialog and calls the controller again if the answer is true. _asking and disabledReason
 * together decide in refresh() whether the button reacts, so refresh() has to follow each change
 * of _asking.
 */
#include "desktop/pages/paper_detail/paper_translate_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_summary_text.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_detail_controller.h"
#include "services/local_error_log.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

// Codes are compared exactly, so they must be lower case like the fixed list. Paper "en" with
// preferred "pt" gives nine rows: pt, en (disabled), es and so on. With "fr" for both there are
// eight, because fr is already fixed.
QList<TranslateLanguage> translateLanguages(const QString& paperLanguage, const QString& preferredLanguage) {
  static const QStringList fixed{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
                                 QStringLiteral("de"), QStringLiteral("si"), QStringLiteral("ta"),
                                 QStringLiteral("zh"), QStringLiteral("ja")};
  QStringList codes;
  if (!preferredLanguage.isEmpty() && !fixed.contains(preferredLanguage)) codes << preferredLanguage;
  codes += fixed;
  QList<TranslateLanguage> rows;
  for (const QString& code : codes) {
    TranslateLanguage row{.code = code, .secondary = code};
    // The original is tested before the preferred language, so a code that is both reads
    // "Original" and stays disabled. An empty paperLanguage matches no row and leaves every
    // language enabled.
    if (code == paperLanguage) {
      row.secondary = QStringLiteral("Original \u00B7 ") + code;
      row.enabled = false;
    } else if (code == preferredLanguage) {
      row.secondary = QStringLiteral("Preferred \u00B7 ") + code;
    }
    rows << row;
  }
  return rows;
}

QList<std::pair<QString, QString>> translationQuoteRows(const PaperTranslationQuote& quote) {
  // Four decimals keep a small cost such as $0.0042 visible; 0.5 reads "about $0.5000". A charge
  // of zero still gets its row.
  return {{QStringLiteral("Estimated tokens"), formatCredits(quote.estimatedTokens())},
          {QStringLiteral("Provider cost"),
           QStringLiteral("about $") + QString::number(quote.estimatedCostUsd(), 'f', 4)},
          {QStringLiteral("Credit charge"), formatCredits(quote.credits()) + QStringLiteral(" credits")}};
}

PaperTranslateButton::Inputs translateInputsFor(const PaperDetailController& controller) {
  PaperTranslateButton::Inputs inputs;
  if (const auto& summaries = controller.summaries().value) {
    // Without lower case, "EN" would miss the fixed "en" and the original would be offered as a
    // target.
    inputs.paperLanguage = summaries->paperLanguage().toLower();
    inputs.preferredLanguage = summaries->preferredLanguage();
  } else {
    // Without summaries the paper's own record gives the language. preferredLanguage stays empty,
    // so no row is added or marked for it.
    inputs.paperLanguage = controller.paper().language().value_or(QString()).toLower();
  }
  // Read once: a button keeps this reason for life, so a changed answer needs a new button with
  // fresh inputs.
  inputs.disabledReason = controller.translations().translationBlockedReason();
  return inputs;
}

namespace {

QuorvelTextStyle bodyStyle(const QuorvelType& t) { return t.sans(13, {.height = 1.6}); }

// The estimate and its two answers; closes with true to translate.
QWidget* quoteDialog(ModalRoute& route, const PaperTranslationQuote& quote, const QString& languageName) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* intro = new TextLabel(
      QStringLiteral("Quorvel translates the extracted text section by section. Headings, equations, "
                     "citations and figure references are preserved. The original PDF is never changed."),
      bodyStyle, body);
  column->addWidget(intro);
  column->addSpacing(16);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, 128);
  grid->setColumnStretch(1, 1);
  int line = 0;
  for (const auto& [label, value] : translationQuoteRows(quote)) {
    auto* name = new TextLabel(
        label, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); }, body);
    auto* shown = new TextLabel(
        value, [](const QuorvelType& t) { return t.sans(13); }, body);
    shown->setObjectName(QStringLiteral("translate-quote-value"));
    grid->addWidget(name, line, 0);
    grid->addWidget(shown, line, 1);
    ++line;
  }
  column->addLayout(grid);
  column->addSpacing(10);
  column->addWidget(new TextLabel(
      QStringLiteral("If a section fails, completed sections stay saved and clearly labelled as partial. "
                     "Retrying resumes from the first unfinished section."),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.55}); }, body));

  // Both answers hold the route by reference, so these buttons must not outlive it.
  auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.closeWith(false); });
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(36);
  auto* confirm = new DButton(QStringLiteral("Translate paper"), [&route] { route.closeWith(true); });
  confirm->setObjectName(QStringLiteral("translate-confirm"));
  confirm->setVariant(DButtonVariant::primary);
  confirm->setHeight(36);
  confirm->setIcon(icons::languages);
  QWidget* action = confirm;
  // With a charge of 0 the confirm button stands alone; with 240 it is wrapped in a holder next to
  // a badge for 240.
  if (quote.credits() >= 1) {
    // The price rides beside the button that spends it.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* badge = new CostBadge(quote.credits(), false, holder);
    badge->setObjectName(QStringLiteral("translate-cost"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addWidget(confirm);
    action = holder;
  }
  return new DDialog(QStringLiteral("Translate the paper to ") + languageName + QStringLiteral("?"), body,
                     {cancel, action}, 460);
}

}  // namespace

PaperTranslateButton::PaperTranslateButton(PaperDetailController& controller, Inputs inputs, QWidget* parent)
    : QWidget(parent), _controller(controller), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-translate"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  _button = new DButton(QStringLiteral("Translate"));
  _button->setParent(this);
  _button->setObjectName(QStringLiteral("paper-translate-button"));
  _button->setVariant(DButtonVariant::secondary);
  _button->setHeight(28);
  _button->setIcon(icons::languages);
  _button->setTrailingIcon(icons::chevronDown);
  row->addWidget(_button);

  QList<DMenuItem> items;
  for (const TranslateLanguage& language : translateLanguages(_in.paperLanguage, _in.preferredLanguage)) {
    DMenuItem item;
    item.label = languageName(language.code);
    item.trailing = language.secondary;
    item.enabled = language.enabled;
    // The code is copied into the callback because the loop's row is gone by the time an entry is
    // picked. The coroutine runs detached, so picking returns at once.
    item.onSelected = guardCallback(this, [this, code = language.code] { startDetached(ask(code)); });
    items << item;
  }
  _menu = std::make_unique<DMenu>(
      items,
      DMenuOptions{.caption = QStringLiteral("Translate to"), .width = 220, .alignmentOffset = QPoint(0, 6)});
  // Comes last because it needs _button, and the press handler it installs uses _menu.
  refresh();
}

// Defined here because the header only declares DMenu, and destroying the unique_ptr needs the
// complete type.
PaperTranslateButton::~PaperTranslateButton() = default;

void PaperTranslateButton::refresh() {
  const bool blocked = _in.disabledReason.has_value() || _asking;
  _button->setTooltip(_in.disabledReason.value_or(QStringLiteral("Translate the paper")));
  _button->setBusy(_asking);
  if (blocked) {
    // An empty handler makes a press do nothing, so the menu cannot be opened from the button
    // while a quote is pending or a reason blocks it.
    _button->setOnPressed({});
    return;
  }
  _button->setOnPressed(guardCallback(this, [this] { _menu->toggle(_button); }));
}

// The code is taken by value, since the coroutine runs on after its caller has returned.
QCoro::Task<> PaperTranslateButton::ask(QString code) {
  const OwnerGuard guard(this);
  _asking = true;
  refresh();
  auto quoting = _controller.translations().quoteTranslation(code);
  auto quote = co_await awaitFor(guard, std::move(quoting));
  // An empty result ends the coroutine before any member is touched, as the widget may no longer
  // exist.
  if (!quote) co_return;
  // Reset before the quote is examined, so that a failed quote also leaves the button usable. It
  // is already false while the dialog is open.
  _asking = false;
  refresh();
  if (!quote->ok() || !quote->value()) co_return;
  const PaperTranslationQuote held = *quote->value();
  const QString name = held.targetLanguageName().value_or(languageName(code));
  // The builder carries its own copies of the quote and name and does not refer to the widget.
  DialogBuilder builder = [held, name](ModalRoute& route) -> QWidget* {
    return quoteDialog(route, held, name);
  };
  auto showing = showDDialog<bool>(this, std::move(builder));
  const std::optional<bool> confirmed = co_await std::move(showing);
  // Cancel gives false and dismissing the dialog gives no value; both stop here. The guard is
  // checked again because the widget can go away while the dialog is open.
  if (!guard || !confirmed.value_or(false)) co_return;
  // Sends the language named in the confirmed quote, not the code that was picked, so the start
  // matches the estimate the user saw.
  auto starting = _controller.translations().startTranslation(held.targetLanguage(), name);
  // The controller reports the start or its failure itself.
  const auto started = co_await awaitFor(guard, std::move(starting));
  Q_UNUSED(started);
}

}  // namespace quorvel

#include "moc_paper_translate_button.cpp"
