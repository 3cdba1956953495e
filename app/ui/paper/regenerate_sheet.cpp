/*
 * Asks which preset a summary should be rewritten with, shows what that costs, and hands the
 * answer to a callback. confirm() puts the sheet in a layer; the constructor ties both change
 * signals to rebuild() and calls load(), which fetches the quote in a detached coroutine.
 * rebuild() discards the old body and makes a new one, so what must last between rebuilds lives in
 * _loading, _pickedId and the regeneration itself. Cancel, Manage presets and the primary button
 * end in finish(), which dismisses the layer or gives it a preset id; confirm()'s callback turns
 * that id back into a preset.
 */
#include "ui/paper/regenerate_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/paper/paper_regeneration.h"
#include "features/paper/summary_presets.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "ui/kit/controls.h"
#include "ui/kit/pressable.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

TextLabel* regenerateSheetText(const QString& text, StyleFn style) {
  auto* label = new TextLabel(text, std::move(style));
  label->setWrap(true);
  return label;
}

// The radio mark of a preset row.
class RegenerateSheetDot : public KitWidget {
 public:
  explicit RegenerateSheetDot(bool picked) : _picked(picked) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Half of the 1.5 pen falls outside the path, so the ring is drawn 0.75 in: on the 18 px
    // widget the path runs from 0.75 to 17.25 and the stroke ends exactly at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (_picked) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.accent);
      painter.drawEllipse(box);
      painter.setBrush(t.onAccent);
      painter.drawEllipse(QRectF(rect()).center(), 3.5, 3.5);
    } else {
      painter.setPen(QPen(t.borderHeavy, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box);
    }
  }

 private:
  bool _picked;
};

// One preset: its radio mark, name, "PROJECT DEFAULT" and the preview.
class RegenerateSheetOption : public TPressable {
 public:
  // The look, the preview's length and the selected state are fixed here from `picked`; a new pick
  // shows because the sheet's rebuild() makes new rows, not because a row changes.
  RegenerateSheetOption(const SummaryPreset& preset, bool picked, bool isDefault,
                        std::function<void()> onTap) {
    auto* body = new QWidget;
    // Presses pass through the whole body, children included, so the option itself receives them
    // wherever the row is touched.
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* dot = new QVBoxLayout;
    dot->addWidget(new RegenerateSheetDot(picked));
    // Keeps the mark level with the name when a wrapped preview makes the row taller.
    dot->addStretch(1);
    row->addLayout(dot);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* name = new TextLabel(preset.name, [](const QuorvelType& t) { return t.sans(15, {.weight = 500}); });
    name->setMaxLines(1);
    head->addWidget(name, 1);
    if (isDefault) {
      head->addWidget(new TextLabel(QStringLiteral("PROJECT DEFAULT"), [](const QuorvelType& t) {
        return t.mono(10, {.colour = t.tokens().inkMeta, .letterSpacing = 0.06, .weight = 600});
      }));
    }
    column->addLayout(head);
    auto* preview = new TextLabel(presetPreview(preset), [](const QuorvelType& t) {
      return t.sans(13, {.colour = t.tokens().inkTertiary, .height = 1.4});
    });
    // The picked preset shows its whole preview, the others one line, so picking another row also
    // changes the heights.
    if (picked) {
      preview->setWrap(true);
    } else {
      preview->setMaxLines(1);
    }
    column->addWidget(preview);
    row->addLayout(column, 1);
    setChild(body);
    setOnTap(std::move(onTap));
    setMinimumBox({kFullWidth, 56});
    setLook({picked ? ColourRef(TTones::of(this).accentTint) : ColourRef(&QuorvelTokens::surface),
             &QuorvelTokens::fill,
             Radii::all(12),
             picked ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::border),
             {}});
    setSemanticLabel(preset.name);
    setSelected(picked);
  }
  // Tells assistive tools that the row is one choice of a group; the label and selected state set
  // in the constructor complete it.
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
};

}  // namespace

// The regeneration and the app are kept as QPointers and checked before use, but the host is a
// plain reference and must outlive the sheet.
RegenerateSheet::RegenerateSheet(PaperRegeneration& regeneration, AppController& app, AppHost& host,
                                 std::optional<QUrl> settingsAddress, QWidget* parent)
    : KitWidget(parent),
      _regeneration(&regeneration),
      _app(&app),
      _host(host),
      _settingsAddress(std::move(settingsAddress)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&regeneration, &ChangeNotifier::changed, this, &RegenerateSheet::rebuild);
  connect(&app, &AppController::changed, this, &RegenerateSheet::rebuild);
  // Comes last because load() rebuilds at once, and rebuild() needs the layout made above. The
  // sheet thus has a body, in its loading state, when the constructor returns.
  load();
}

// Looks the pick up afresh on each call. If the picked id is no longer among the presets, the
// default is answered, while _pickedId stays and counts again should that preset return.
SummaryPreset RegenerateSheet::picked() const {
  if (!_regeneration) return SummaryPreset::builtin();
  if (_pickedId) {
    for (const SummaryPreset& preset : _regeneration->presets())
      if (preset.id == *_pickedId) return preset;
  }
  return _regeneration->defaultPreset();
}

void RegenerateSheet::pick(const QString& presetId) {
  _pickedId = presetId;
  rebuild();
}

// Runs at construction and for Retry. The rebuild before the fetch shows the loading state and
// removes the Retry button of a failed attempt.
void RegenerateSheet::load() {
  _loading = true;
  const qint64 generation = ++_loadGeneration;
  rebuild();
  // The pointers and the run number are parameters, not captures: a coroutine keeps copies of its
  // parameters in its frame, while captures would vanish with this temporary lambda at the first
  // suspension.
  startDetached([](QPointer<RegenerateSheet> self, QPointer<PaperRegeneration> regeneration,
                   qint64 run) -> QCoro::Task<> {
    if (regeneration) co_await regeneration->loadQuote(true);
    // Only the latest run may end the loading state. If run 1 is still waiting when load() starts
    // run 2, run 1 finds 2 in _loadGeneration and leaves without touching the sheet.
    if (!self || self->_loadGeneration != run) co_return;
    self->_loading = false;
    self->rebuild();
  }(this, _regeneration, generation));
}

// Once the regeneration or the app is gone this returns early and the last body stays as it was.
void RegenerateSheet::rebuild() {
  if (!_regeneration || !_app) return;
  PaperRegeneration& regeneration = *_regeneration;
  RegenerateQuoteView quote;
  quote.loading = _loading;
  // An earlier quote does not count while a new one is being fetched. This gives three states:
  // loading, ready, and neither, which is the failed state that offers Retry below.
  quote.ready = !_loading && regeneration.quoteReady();
  quote.cost = regeneration.cost();
  quote.ownBalance = regeneration.ownBalance();
  quote.online = _app->online();
  quote.allowed = regeneration.maySpend();
  quote.regenerating = regeneration.running();
  quote.payerName = regeneration.payerName();
  quote.depth = regeneration.depth();
  const bool presetsShown = !_loading && regeneration.settingsShown();

  // Deleting the body deletes its buttons too, so the pointers handed out by the accessors are
  // cleared with it. Retry and Manage presets stay null unless this pass creates them.
  delete _body;
  _confirm = nullptr;
  _retry = nullptr;
  _manage = nullptr;
  _body = new QWidget(this);
  layout()->addWidget(_body);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);

  auto* title = new TextLabel(QStringLiteral("Regenerate this summary?"),
                              [](const QuorvelType& t) { return t.serif(20, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  title->setWrap(true);
  column->addWidget(title);
  column->addSpacing(8);
  column->addWidget(regenerateSheetText(
      QStringLiteral(
          "A new summary replaces this one once it is written. Until then this one stays on screen, "
          "and if the new run fails it stays for good and nothing is charged."),
      [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.5}); }));
  column->addSpacing(18);

  if (presetsShown) {
    auto* head = new QHBoxLayout;
    head->addWidget(new TextLabel(QStringLiteral("Write it with"),
                                  [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); }),
                    1);
    _manage = new TButton(QStringLiteral("Manage presets"), [this] { managePresets(); },
                          {.variant = TButtonVariant::ghost, .height = 36});
    head->addWidget(_manage);
    column->addLayout(head);
    column->addSpacing(8);
    const SummaryPreset chosen = picked();
    const QString defaultId = regeneration.defaultPreset().id;
    bool first = true;
    for (const SummaryPreset& preset : regeneration.presets()) {
      if (!first) column->addSpacing(8);
      first = false;
      // The tap handler outlives this loop, so it holds its own copy of the id instead of a
      // reference to the loop's preset.
      const QString id = preset.id;
      column->addWidget(new RegenerateSheetOption(preset, preset.id == chosen.id, preset.id == defaultId,
                                                  [this, id] { pick(id); }));
    }
    column->addSpacing(18);
  }

  auto* rule = new QWidget;
  rule->setFixedHeight(1);
  // A plain QWidget paints no background of its own; with auto fill it paints the palette's Window
  // colour set below.
  rule->setAutoFillBackground(true);
  QPalette palette = rule->palette();
  palette.setColor(QPalette::Window, tokens().divider);
  rule->setPalette(palette);
  column->addWidget(rule);
  column->addSpacing(10);

  auto addRow = [column](const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    auto* name = new TextLabel(
        label, [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkTertiary}); });
    // One fixed label width makes the values of all rows start at the same place.
    name->setFixedWidth(112);
    row->addWidget(name);
    auto* shown = new TextLabel(value, [](const QuorvelType& t) { return t.sans(14, {.weight = 500}); });
    shown->setWrap(true);
    row->addWidget(shown, 1);
    column->addLayout(row);
    column->addSpacing(8);
  };
  // Depth waits for a ready quote, whereas Cost and Paid from are shown in every state and their
  // texts are worked out from the quote's flags.
  if (quote.ready) addRow(QStringLiteral("Depth"), regenerateDepthText(quote));
  addRow(QStringLiteral("Cost"), regenerateCostText(quote));
  addRow(QStringLiteral("Paid from"), regeneratePaidFromText(quote));
  if (const std::optional<QString> after = regenerateBalanceAfterText(quote))
    addRow(QStringLiteral("Balance after"), *after);
  auto dangerStyle = [](const QuorvelType& t) {
    return t.sans(14, {.colour = t.tokens().danger, .height = 1.45});
  };
  if (const std::optional<QString> warning = regenerateShortWarning(quote))
    column->addWidget(regenerateSheetText(*warning, dangerStyle));
  if (!quote.loading && !quote.ready) {
    column->addWidget(regenerateSheetText(
        QStringLiteral("The regeneration price could not be loaded. This summary is unchanged."),
        dangerStyle));
    column->addSpacing(8);
    auto* retryRow = new QHBoxLayout;
    _retry = new TButton(QStringLiteral("Retry"), [this] { load(); }, {.variant = TButtonVariant::outline});
    retryRow->addWidget(_retry);
    retryRow->addStretch(1);
    column->addLayout(retryRow);
  }
  column->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* cancel = new TButton(QStringLiteral("Cancel"), [this] { finish(std::nullopt); },
                             {.variant = TButtonVariant::outline, .height = 48, .expand = true});
  // Stays empty when the quote cannot be confirmed, leaving the button no action to run. Otherwise
  // picked() is read at the tap, not now.
  std::function<void()> onConfirm;
  if (regenerateConfirmable(quote)) onConfirm = [this] { finish(picked()); };
  _confirm = new TButton(regenerateButtonText(quote), std::move(onConfirm), {.height = 48, .expand = true});
  buttons->addWidget(cancel, 1);
  buttons->addWidget(_confirm, 1);
  column->addLayout(buttons);
  // A child made under a parent that is already visible starts hidden, which is the case for each
  // rebuild after the sheet has opened.
  _body->show();
  updateGeometry();
}

QStringList RegenerateSheet::shownTexts() const {
  QStringList texts;
  if (!_body) return texts;
  // Visibility is judged relative to the body, so the texts are found even while the sheet itself
  // is not on screen.
  for (const TextLabel* label : _body->findChildren<TextLabel*>())
    if (label->isVisibleTo(_body)) texts << label->text();
  return texts;
}

void RegenerateSheet::managePresets() {
  // The address and the host are taken before finish(), and no member is read after it, so the
  // rest still works if closing destroys the sheet.
  const std::optional<QUrl> address = _settingsAddress;
  AppHost& host = _host;
  finish(std::nullopt);
  const QString failure = QStringLiteral("Quorvel couldn’t open the browser.");
  if (address) {
    host.openOrOffer(*address, failure);
    return;
  }
  AppHost::MessageOptions options;
  options.error = true;
  host.showMessage(failure, options);
}

// Does nothing when the sheet sits in no layer. Only the id travels as the layer's value; no
// preset means a dismissal.
void RegenerateSheet::finish(std::optional<SummaryPreset> preset) {
  TSheetLayer* layer = TSheetLayer::of(this);
  if (!layer) return;
  if (preset) {
    layer->finish(QVariant(preset->id));
  } else {
    layer->dismiss();
  }
}

TSheetLayer* RegenerateSheet::confirm(QWidget* host, PaperRegeneration& regeneration, AppController& app,
                                      AppHost& services, std::optional<QUrl> settingsAddress,
                                      std::function<void(std::optional<SummaryPreset>)> done) {
  auto* sheet = new RegenerateSheet(regeneration, app, services, std::move(settingsAddress));
  QPointer<QWidget> alive(host);
  QPointer<PaperRegeneration> source(&regeneration);
  return showTFormSheet(host, sheet, 520, [alive, source, done](std::optional<QVariant> value) {
    // The answer depends on what is still alive: without the host nobody is called, and without a
    // value or the regeneration the answer is none.
    if (!alive || !done) return;
    if (!value || !source) {
      done(std::nullopt);
      return;
    }
    const QString id = value->toString();
    for (const SummaryPreset& preset : source->presets()) {
      if (preset.id == id) {
        done(preset);
        return;
      }
    }
    // Reached when the chosen preset left the list before the answer came; the caller then gets
    // the current default, as picked() would give.
    done(source->defaultPreset());
  });
}

}  // namespace quorvel

#include "moc_regenerate_sheet.cpp"
