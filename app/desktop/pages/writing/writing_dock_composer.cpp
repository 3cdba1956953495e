/*
 * Draws the band where the user writes a question or a draft request. The constructor lays down a
 * lasting frame once, with the prompt field in it, and refresh() empties and refills the hosts
 * around that field from the assistant's present state, so typed text outlives a rebuild. Taps and
 * Enter leave through the DockComposerActions callbacks or go straight to the assistant and its
 * ask object. Nothing here calls refresh() itself, so a change shows only when the owner calls it.
 * Until the first call there is no send button.
 */
#include "desktop/pages/writing/writing_dock_composer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"

namespace quorvel {

// The inputs are kept by reference and must outlive the composer, while the assistant is held
// through a QPointer that turns null when it is destroyed. The order of the addWidget() calls
// below is the order on screen, top to bottom.
DockComposer::DockComposer(WritingAssistant& assistant, const WritingDockInputs& inputs,
                           DockComposerActions actions, QWidget* pane)
    : DockBand(false, pane),
      _assistant(&assistant),
      _inputs(inputs),
      _actions(std::move(actions)),
      _pane(pane) {
  auto* composerColumn = new QVBoxLayout(this);
  composerColumn->setContentsMargins(12, 10, 12, 10);
  composerColumn->setSpacing(0);
  _top = new QWidget(this);
  _topHost = new QVBoxLayout(_top);
  _topHost->setContentsMargins(0, 0, 0, 0);
  composerColumn->addWidget(_top);
  _box = new ComposerBox(this);
  _box->setObjectName(QStringLiteral("composer-box"));
  auto* inBox = new QVBoxLayout(_box);
  inBox->setContentsMargins(14, 10, 12, 10);
  inBox->setSpacing(6);
  _chips = new QWidget(_box);
  _chipsHost = new QHBoxLayout(_chips);
  _chipsHost->setContentsMargins(0, 0, 0, 0);
  _chipsHost->setSpacing(6);
  inBox->addWidget(_chips);
  DTextField::Options options;
  options.maxLines = 5;
  options.minLines = 2;
  options.bare = true;
  options.fontSize = 13;
  _prompt = new DTextField(options, _box);
  _prompt->setMinimumHeight(36);
  // The starters and the Ask button both depend on this text, yet the change is only reported
  // here; they catch up at the next refresh().
  _prompt->setOnChanged([this](const QString&) {
    if (_actions.promptChanged) _actions.promptChanged();
  });
  // Key presses go to the inner editor that has the focus, not to the field around it, so
  // eventFilter() has to sit on the editor to see Enter.
  if (QWidget* editor = _prompt->editor()) editor->installEventFilter(this);
  inBox->addWidget(_prompt);
  _bottom = new QHBoxLayout();
  _bottom->setSpacing(8);
  inBox->addLayout(_bottom);
  composerColumn->addWidget(_box);
  composerColumn->addSpacing(8);
  _footer = new QWidget(this);
  auto* footerRow = new QHBoxLayout(_footer);
  footerRow->setContentsMargins(2, 0, 0, 0);
  composerColumn->addWidget(_footer);
}

// refresh() tests the pointer once, and the builders it calls rely on that test when they come
// through here.
WritingAsk& DockComposer::ask() const { return _assistant->ask(); }

// Stores the intent and the options' state before anything else, because the builders read them
// from the fields and not from arguments. The spend block is read once and passed on, so the
// button and the footer speak of the same reason.
void DockComposer::refresh(DockIntent intent, bool optionsOpen) {
  if (!_assistant) return;
  _intent = intent;
  _optionsOpen = optionsOpen;
  const bool drafting = _intent == DockIntent::draft;
  const DraftRequest& request = _assistant->draftRequest();
  const std::optional<QString> block = _assistant->spendBlock();
  clearDockLayout(_topHost);
  // The text is not trimmed here: a single space already hides the starters, while askButton()
  // trims and still treats that prompt as empty.
  if (_prompt->text().isEmpty()) addStarters(request);
  if (drafting && _optionsOpen) addOptionsPanel(request);
  buildChips(request);
  _prompt->setHint(
      drafting ? QStringLiteral("Describe what to write \u2014 e.g. contrast recurrent and attention-only "
                                "models, end on our contribution")
               : QStringLiteral("Ask about the library, the selection, or this section\u2026"));
  _prompt->setAccessibleName(drafting ? QStringLiteral("What to write") : QStringLiteral("Question"));
  buildBottomRow(request, block);
  _box->setDrafting(drafting);
  buildFooter(block);
  // Has to come last, since the height depends on the chips, starters and footer that were just
  // built.
  remeasure();
}

void DockComposer::addStarters(const DraftRequest& request) {
  const bool drafting = _intent == DockIntent::draft;
  auto* starters = new AssistantFlow(dockmetrics::kChipGap, _top);
  // Trimmed so that a selection of nothing but spaces or line breaks counts as no selection when
  // the starters are chosen.
  const QString selection = _inputs.selection ? _inputs.selection().trimmed() : QString();
  for (const auto& [label, full] :
       dockStarters(_intent, request, dockGrounding(ask(), request), _inputs.topSection, _inputs.nextSection,
                    !selection.isEmpty())) {
    // The pill's lambda lives on after the list of starters is gone, so it captures a copy of the
    // full prompt. The pill shows the short label; the tap hands over this longer text.
    const QString text = full;
    auto* pill = new DockPill(
        label, drafting ? icons::penLine : icons::messageSquare, {}, dockmetrics::kStarterHeight,
        [this, text] {
          if (_actions.setPrompt) _actions.setPrompt(text);
        },
        QString(), starters);
    // starterLabels() finds the pills by this name, so the two strings must stay the same.
    pill->setObjectName(QStringLiteral("starter"));
    starters->add(pill);
  }
  _topHost->addWidget(starters);
  _topHost->addSpacing(8);
}

void DockComposer::addOptionsPanel(const DraftRequest& request) {
  // The panel's height is the pane's less 360, held between 80 and 300: a pane 600 high gives 240,
  // one 400 high gives 80 instead of 40, and one 800 high gives 300 instead of 440.
  auto* panel = new DraftOptionsPanel(
      std::clamp(double(_pane->height()) - 360, 80.0, 300.0), request,
      [this](const DraftRequest& changed) {
        // The panel outlives this call and may report a change later, so the pointer is tested
        // again here. The change goes to the assistant alone; the chips show it after the next
        // refresh().
        if (_assistant) _assistant->setDraftRequest(changed);
      },
      ask().folders(), _assistant->libraryTags(), _top);
  _topHost->addWidget(panel);
  _topHost->addSpacing(9);
}

void DockComposer::buildChips(const DraftRequest& request) {
  clearDockLayout(_chipsHost);
  // The chips wrap in a narrow pane rather than run into each other; the
  // small words sit on the chips' middle line.
  auto* flow = new AssistantFlow(dockmetrics::kChipGap, _chips);
  // The stretch gives the flow all the spare width, which pushes the options button that
  // addDraftChips() puts after it to the right edge.
  _chipsHost->addWidget(flow, 1);
  if (_intent == DockIntent::draft)
    addDraftChips(flow, request);
  else
    addScopeChip(flow);
}

// Reads as a sentence, "Write … from …", whose pills all toggle the one options panel. They carry
// no menus of their own, so each is drawn expanded while that panel is open.
void DockComposer::addDraftChips(AssistantFlow* flow, const DraftRequest& request) {
  const QuorvelTextStyle words =
      QuorvelType::of(this).sans(11, {.colour = QuorvelTokens::of(this).inkTertiary});
  const auto [write, writeRow] = chipLead(flow, QStringLiteral("Write"), words);
  auto* target = new DockPill(
      draftTargetName(request.target), {}, icons::chevronDown, dockmetrics::kChipHeight,
      [this] {
        if (_actions.toggleOptions) _actions.toggleOptions();
      },
      QStringLiteral("What to write"), write);
  target->setExpanded(_optionsOpen);
  writeRow->addWidget(target);
  const auto [source, sourceRow] = chipLead(flow, QStringLiteral("from"), words);
  auto* from = new DockPill(
      dockGrounding(ask(), request), icons::library, {}, dockmetrics::kChipHeight,
      [this] {
        if (_actions.toggleOptions) _actions.toggleOptions();
      },
      QStringLiteral("What the draft is grounded in"), source);
  from->setExpanded(_optionsOpen);
  sourceRow->addWidget(from);
  // The length chip is left out for a paragraph and for an outline; for other targets it shows the
  // request's length.
  if (request.target != QLatin1String("paragraph") && request.target != QLatin1String("outline")) {
    QString length = request.length;
    // Indexing an empty string is not allowed, hence the test. A length of "short" is shown as
    // "Short"; the request itself keeps its own spelling because this works on a copy.
    if (!length.isEmpty()) length[0] = length[0].toUpper();
    auto* chip = new DockPill(
        length, {}, {}, dockmetrics::kChipHeight,
        [this] {
          if (_actions.toggleOptions) _actions.toggleOptions();
        },
        QStringLiteral("Length"), flow);
    chip->setExpanded(_optionsOpen);
    flow->add(chip);
  }
  auto* options = new DIconButton(
      icons::settings2, QStringLiteral("Draft options"),
      [this] {
        if (_actions.toggleOptions) _actions.toggleOptions();
      },
      _chips);
  options->setButtonSize(dockmetrics::kChipHeight);
  options->setIconSize(13);
  if (_optionsOpen) options->setBackground(&QuorvelTokens::rowHover);
  // Added to the row and not to the flow, and aligned to the top, so it keeps its corner when the
  // chips wrap onto a second line.
  _chipsHost->addWidget(options, 0, Qt::AlignTop);
}

void DockComposer::addScopeChip(AssistantFlow* flow) {
  const QuorvelTextStyle words =
      QuorvelType::of(this).sans(11, {.colour = QuorvelTokens::of(this).inkTertiary});
  const auto [asking, askRow] = chipLead(flow, QStringLiteral("Ask"), words);
  QString scope = ask().scopeName();
  // With no count known, the scope's name stands alone. A count of 1 adds "1 paper" after the dot,
  // and 0 or 12 adds "0 papers" or "12 papers".
  if (const auto papers = ask().scopePapers()) {
    scope += QStringLiteral(" \u00B7 ") + QString::number(*papers) +
             (*papers == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
  }
  auto* menu = new DMenu({}, DMenuOptions{.width = 256, .checkable = true}, _chips);
  auto* picker = new DockPill(scope, icons::library, icons::chevronDown, dockmetrics::kChipHeight, {},
                              QStringLiteral("Change what answers may draw on"), asking);
  // The pill sits in the flow that the next rebuild clears, so the callbacks hold it through a
  // QPointer, which reads null once the pill is destroyed. The tap is set after construction
  // because it needs this pointer to its own pill.
  QPointer<DockPill> anchor(picker);
  picker->setOnTap([this, menu, anchor] {
    if (!anchor) return;
    // The items are made at each tap, not with the chip, so the folders, counts and check mark are
    // those of the moment the menu opens.
    menu->setItems(scopeMenuItems());
    menu->toggle(anchor);
  });
  menu->setOnOpen([anchor] {
    if (anchor) anchor->setExpanded(true);
  });
  menu->setOnClose([anchor] {
    if (anchor) anchor->setExpanded(false);
  });
  askRow->addWidget(picker);
}

QList<DMenuItem> DockComposer::scopeMenuItems() {
  QList<DMenuItem> items;
  // The check marks follow the effective scope, so the menu marks what answers draw on now,
  // whether or not the user picked it here.
  const AskScope current = ask().effectiveScope();
  DMenuItem whole;
  whole.label = QStringLiteral("Whole library");
  whole.checked = current.kind() == QLatin1String("library");
  whole.onSelected = [this] { ask().chooseScope(std::nullopt); };
  items.append(whole);
  for (const FlatFolder& entry : ask().folders()) {
    DMenuItem item;
    // Nesting is shown with four spaces for each level, so a folder at depth 2 is set in by eight.
    item.label = QString(entry.depth * 4, QLatin1Char(' ')) + entry.folder.name();
    // The total from the ask object's counts is preferred; a folder missing from them falls back
    // to the paper count it carries itself.
    const auto counts = ask().folderCounts().constFind(entry.folder.id());
    item.trailing = QString::number(counts != ask().folderCounts().constEnd() ? counts->total
                                                                              : entry.folder.paperCount());
    item.checked = current.kind() == QLatin1String("folder") && current.folderId() == entry.folder.id();
    // The entry is a reference that ends with the loop step, so the callback takes the id by
    // value.
    const qint64 id = entry.folder.id();
    item.onSelected = [this, id] { ask().chooseScope(AskScope::folder(id, true)); };
    items.append(item);
  }
  return items;
}

void DockComposer::buildBottomRow(const DraftRequest& request, const std::optional<QString>& block) {
  // The intent switch and the send button.
  clearDockLayout(_bottom);
  // Under 300 pixels the two segments drop their icons and keep their words. The width is read
  // only while building, so a resize changes this at the next refresh().
  const bool wide = _pane->width() >= 300;
  auto* intents = new DSegmented<int>(
      {DOption<int>{int(DockIntent::draft), QStringLiteral("Draft"), wide ? icons::penLine : Icon(),
                    QStringLiteral("Write cited prose into the document")},
       DOption<int>{int(DockIntent::ask), QStringLiteral("Ask"), wide ? icons::messageSquare : Icon(),
                    QStringLiteral("Get a cited answer from the library")}},
      int(_intent), {}, nullptr);
  intents->setOnChanged([this](int value) {
    // Put off to the next turn of the event loop: changing the intent can lead to a refresh(),
    // which clears this row and with it the switch whose callback is still running. With the
    // composer as context, the call is dropped if the composer is destroyed first.
    QTimer::singleShot(0, this, [this, value] {
      if (_actions.setIntent) _actions.setIntent(DockIntent(value));
    });
  });
  _bottom->addWidget(intents);
  _bottom->addStretch(1);
  // The intent is looked at first, so an answer that is still streaming shows Stop only under Ask;
  // under Draft the draft button stays.
  if (_intent == DockIntent::draft)
    _send = draftButton(request, block);
  else if (ask().streamingAnswerId())
    _send = stopButton();
  else
    _send = askButton(block);
  _send->setHeight(30);
  // The buttons are made without a parent, and adding them to the layout gives them to the box.
  _bottom->addWidget(_send);
}

// A spend block or a running generation leaves the button with an empty action, so a tap sends
// nothing. Unlike askButton(), this one does not look at the prompt's text.
DButton* DockComposer::draftButton(const DraftRequest& request, const std::optional<QString>& block) {
  auto* button = new DButton(_assistant->draft() ? QStringLiteral("Draft again") : QStringLiteral("Draft"),
                             block || _assistant->generating() ? Action() : Action([this] {
                               if (_actions.send) _actions.send();
                             }),
                             nullptr);
  button->setVariant(DButtonVariant::primary);
  button->setIcon(icons::penLine);
  button->setBusy(_assistant->generating());
  // An unknown cost leaves the label off. The price is marked as an estimate: 120 is shown as
  // "~120 CR".
  if (const auto price = _assistant->costOf(request.actionKey()))
    button->setTrailing(
        priceLabel(QStringLiteral("~") + QString::number(*price) + QStringLiteral(" CR"), this));
  QString tip = QStringLiteral("Price this draft and confirm it");
  if (request.target != QLatin1String("outline"))
    tip += QStringLiteral(" \u00B7 ") + draftTargetName(request.target);
  // A block's reason takes the place of the whole tooltip, which tells the user why the button
  // does nothing.
  button->setTooltip(block.value_or(tip));
  return button;
}

// Once stopping has begun the action is empty and the button busy, so a second tap cannot start
// another stop. The stop runs detached, and the tap does not wait for it.
DButton* DockComposer::stopButton() {
  auto* button =
      new DButton(QStringLiteral("Stop"),
                  ask().stopping() ? Action() : Action([this] { startDetached(ask().stop()); }), nullptr);
  button->setVariant(DButtonVariant::dangerSecondary);
  button->setIcon(icons::pause);
  button->setBusy(ask().stopping());
  button->setTooltip(QStringLiteral("Stop this answer"));
  return button;
}

DButton* DockComposer::askButton(const std::optional<QString>& block) {
  // Needs both canAsk() and a prompt with more than blanks in it. The block is not tested here; it
  // only changes the tooltip.
  const bool ready = ask().canAsk() && !_prompt->text().trimmed().isEmpty();
  auto* button = new DButton(QStringLiteral("Ask"),
                             ready ? Action([this] {
                               if (_actions.send) _actions.send();
                             })
                                   : Action(),
                             nullptr);
  button->setVariant(DButtonVariant::primary);
  button->setIcon(icons::send);
  button->setBusy(ask().sending());
  const auto price = ask().price();
  if (price) button->setTrailing(priceLabel(QString::number(*price) + QStringLiteral(" CR"), this));
  button->setTooltip(block.value_or(price ? QStringLiteral("Each question costs ") + QString::number(*price) +
                                                QStringLiteral(" credits")
                                          : QStringLiteral("Ask the library")));
  return button;
}

void DockComposer::buildFooter(const std::optional<QString>& block) {
  // In a narrow pane the line wraps rather than being cut at the edge.
  clearDockLayout(_footer->layout());
  _footer->layout()->addWidget(assistantLabel(
      dockFooter(_intent, block, _assistant->controller().format(), _assistant->quote()),
      QuorvelType::of(this).mono(10, {.colour = QuorvelTokens::of(this).inkTertiary, .letterSpacing = 0.04}),
      _footer, true));
}

// Begins at the chips, whose wrapping drives the height, and marks each level up to the pane as
// changed, so that the height asked for below is worked out anew and not taken from a cached
// layout.
void DockComposer::remeasure() {
  // The dock's column does not always ask the composer again for its height
  // when the pane narrows, and keeps the one it had at the wider width: the
  // chips and the hint wrap onto more lines and run into each other. The
  // composer's height for the current width is therefore also its least.
  for (QWidget* level = _chips; level && level != _pane; level = level->parentWidget())
    level->updateGeometry();
  const int least = heightForWidth(_pane->width());
  // heightForWidth() gives -1 when there is no such height, which must not become a minimum. The
  // second test avoids another layout pass when nothing changed. The minimum also goes down again
  // when the pane widens.
  if (least > 0 && least != minimumHeight()) setMinimumHeight(least);
}

bool DockComposer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == _prompt->editor()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, so it is masked out, and Alt is ignored
    // too. Shift+Enter or Ctrl+Enter leaves a modifier held and goes on to the base class instead
    // of sending.
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::KeypadModifier | Qt::AltModifier);
    // Repeats of a key held down are left out, so one long press sends once.
    if (enter && !key->isAutoRepeat() && held == Qt::NoModifier) {
      if (_actions.send) _actions.send();
      // Swallows the key, so the editor does not also put a line break into the prompt. This holds
      // even when no send callback is set.
      return true;
    }
  }
  return DockBand::eventFilter(watched, event);
}

QStringList DockComposer::starterLabels() const {
  QStringList out;
  // Gives the labels in the pills' accessible names, looked up at any depth under the top area.
  for (auto* pill : _top->findChildren<KitWidget*>(QStringLiteral("starter"))) out << pill->accessibleName();
  return out;
}

}  // namespace quorvel
