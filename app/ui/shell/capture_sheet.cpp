/*
 * Shows one capture and saves it, swapping a single page between the form and a project or folder
 * picker. The sheet's state object decides the titles, labels, notes and what is enabled, while
 * the widgets are thrown away and built again from it whenever the captures, the core or the
 * prices report a change. Taps change the state or the shared capture controller first and rebuild
 * afterwards, so the page is drawn from the newer values. Saving runs as a detached coroutine that
 * checks the sheet still exists after its wait, and closes the sheet only when the state returns a
 * toast.
 */
#include "ui/shell/capture_sheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/account/app_controllers.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/paper/cost_quotes.h"
#include "models/credit_catalogue.h"
#include "models/project.h"
#include "state/app_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

// The colour is resolved inside the style function, from the tokens handed to it at that moment,
// so the note takes its tint from the current tokens and not from those in force when it was
// created.
TextLabel* captureNote(const QString& text, ColourRef colour) {
  return new TextLabel(text, [colour](const QuorvelType& t) {
    return t.sans(13, {.colour = colour.resolve(t.tokens()), .height = 1.45});
  });
}

}  // namespace

CaptureSheet::CaptureSheet(MobileServices& services, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _state(std::make_unique<CaptureSheetState>(services.captures(), services.core())),
      _prices(services.controllers().prices(this)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // Only this signal goes through onCaptures, because a change in the captures must reach the
  // state object before the page is drawn. A change in the core or the prices needs just a redraw.
  connect(&_services.captures(), &ChangeNotifier::changed, this, &CaptureSheet::onCaptures);
  connect(&_services.core(), &ChangeNotifier::changed, this, &CaptureSheet::rebuild);
  connect(_prices, &ChangeNotifier::changed, this, &CaptureSheet::rebuild);
  // The load is not awaited, so the first page is built at once and may have no price yet. The
  // changed signal connected above redraws it when the catalogue arrives, which is why the
  // connection comes first.
  startDetached(_prices->load());
  rebuild();
}

CaptureSheet::~CaptureSheet() = default;

void CaptureSheet::onCaptures() {
  // The state has to catch up with the controller before the rebuild reads its labels and flags.
  // In the other order the page would show the previous capture values until the next change.
  _state->follow();
  rebuild();
}

void CaptureSheet::finish() {
  // Without an enclosing sheet layer this does nothing, so the widget can also stand on its own.
  // The same result, true, is passed whether the user dismissed the form or a save succeeded.
  if (TSheetLayer* layer = TSheetLayer::of(this)) layer->finish(QVariant(true));
}

void CaptureSheet::save() {
  QPointer<CaptureSheet> self(this);
  // The guarded pointer is a parameter and not a capture. Parameters are copied into the
  // coroutine's frame, while the captures of this temporary lambda would be gone once the
  // statement ends, before the coroutine resumes.
  startDetached([](QPointer<CaptureSheet> sheet) -> QCoro::Task<> {
    if (!sheet) co_return;
    MobileServices* services = &sheet->_services;
    const std::optional<CaptureToast> toast = co_await sheet->_state->save();
    // The user can close the sheet while the save is waiting, so the pointer is tested again
    // before anything of the sheet is touched. In that case no toast is shown from here either.
    if (!sheet) co_return;
    // No toast means there is nothing to announce and the sheet stays open. The rebuild then shows
    // whatever notes and button state the attempt left behind.
    if (!toast) {
      sheet->rebuild();
      co_return;
    }
    services->notify(toast->title, toast->message, false);
    sheet->finish();
  }(self));
}

void CaptureSheet::rebuild() {
  // The field keeps its focus and cursor while its own edit is handed on.
  if (_shown != nullptr && _field != nullptr && _field->focused() &&
      _state->mode() == CaptureCardMode::field && !_state->pick()) {
    // Replacing the page now would destroy the field under the user's cursor, so the existing main
    // button is updated in place. Its handler is set again as well, since an empty function is how
    // a disabled button is expressed here.
    if (_button != nullptr) {
      _button->setLabel(_state->buttonLabel());
      _button->setOnPressed(_state->buttonEnabled() ? std::function<void()>([this] { save(); })
                                                    : std::function<void()>());
      _button->setBusy(_state->buttonBusy());
    }
    return;
  }
  if (_shown != nullptr) {
    _column->removeWidget(_shown);
    // Deletion waits for the event loop because a rebuild is often started by a button or row on
    // this very page, whose handler is still running. Hiding it keeps the old page from being
    // drawn beside the new one meanwhile.
    _shown->hide();
    _shown->deleteLater();
  }
  // Both pointers refer to children of the page just retired. Only buildForm sets them again, so
  // field() and saveButton() return null while a picker is shown, and callers must allow for that.
  _field = nullptr;
  _button = nullptr;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (_services.navigator().formFactor() == FormFactor::phone) column->addWidget(new TSheetHandle);
  // The header: leading action, title, "Save". The two actions sit in
  // boxes of the same width, so the title is centred on the sheet and not on
  // the room the actions leave, whichever of them is wider or hidden.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(8, 0, 8, 0);
  header->setSpacing(0);
  TButtonOptions ghost;
  ghost.variant = TButtonVariant::ghost;
  QPointer<CaptureSheet> self(this);
  TButton* leading = nullptr;
  // Inside a picker the leading action goes one step back to the form. On the form it closes the
  // whole sheet.
  if (_state->pick()) {
    ghost.icon = icons::chevronLeft;
    leading = new TButton(
        _state->leadingLabel(),
        [self] {
          if (!self) return;
          self->_state->closePick();
          self->rebuild();
        },
        ghost);
  } else {
    leading = new TButton(
        _state->leadingLabel(),
        [self] {
          if (self) self->finish();
        },
        ghost);
  }
  auto* title =
      new TextLabel(_state->title(), [](const QuorvelType& t) { return t.sans(17, {.weight = 600}); });
  title->setAlignment(Qt::AlignHCenter);
  title->setAccessibleRole(QAccessible::Heading);
  title->setObjectName(QStringLiteral("capture-sheet-title"));
  TButtonOptions saveLook;
  saveLook.variant = TButtonVariant::ghost;
  auto* saveAction = new TButton(QStringLiteral("Save"),
                                 _state->saveEnabled() ? std::function<void()>([self] {
                                   if (self) self->save();
                                 })
                                                       : std::function<void()>(),
                                 saveLook);
  saveAction->setVisible(_state->saveShown());
  // With hints of 84 and 56 pixels both boxes become 84 wide. The hint is available for a hidden
  // "Save" too, so the title does not shift when that action comes or goes.
  const int side = std::max(leading->sizeHint().width(), saveAction->sizeHint().width());
  const auto sideBox = [side](QWidget* action, Qt::Alignment edge) {
    auto* box = new QWidget;
    box->setFixedWidth(side);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(action, 0, edge | Qt::AlignVCenter);
    return box;
  };
  header->addWidget(sideBox(leading, Qt::AlignLeft));
  header->addWidget(title, 1, Qt::AlignVCenter);
  header->addWidget(sideBox(saveAction, Qt::AlignRight));
  column->addLayout(header);
  column->addWidget(_state->pick() ? buildPicker(*_state->pick()) : buildForm());
  _shown = page;
  _column->addWidget(_shown);
}

namespace {

// The tallest the project and folder lists grow before they scroll: the
// sheet's header and the phone's top stay in view above them.
constexpr int kPickerHeight = 520;

// A text of the card, inset from its edges: a label draws over its whole
// rectangle, so the inset is the holder's.
QWidget* insetInCard(QWidget* label, QMargins margins) {
  auto* holder = new QWidget;
  auto* box = new QVBoxLayout(holder);
  box->setContentsMargins(margins);
  box->setSpacing(0);
  box->addWidget(label);
  return holder;
}

}  // namespace

QWidget* CaptureSheet::buildForm() {
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(20, 12, 20, 20);
  column->setSpacing(12);
  // The card.
  auto* card = new TGroup;
  if (_state->mode() == CaptureCardMode::field) {
    TTextFieldOptions options;
    options.autocorrect = false;
    options.onChanged = [this](const QString& text) { _state->identifierEdited(text); };
    _field = new TTextField(QStringLiteral("DOI, arXiv ID or link"), options);
    _field->setText(_state->fieldText());
    // Identifiers and links are not words, so the keyboard is asked for URL characters and for no
    // word prediction, which could alter what is typed.
    _field->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText);
    card->addChild(_field);
    if (_state->autofocus()) _field->lineEdit()->setFocus();
  } else {
    auto* source =
        new TextLabel(_state->cardTitle(), [](const QuorvelType& t) { return t.sans(15, {.weight = 600}); });
    source->setMaxLines(3);
    card->addChild(insetInCard(source, QMargins(16, 12, 16, 0)));
  }
  auto* meta = new TextLabel(_state->cardMeta(), [](const QuorvelType& t) {
    return t.mono(11, {.colour = t.tokens().inkTertiary});
  });
  card->addChild(insetInCard(meta, QMargins(16, 6, 16, 12)));
  column->addWidget(card);
  // The three notes are independent, and more than one can appear at a time. Rejection and failure
  // use the danger ink, while the gate note uses the milder warning ink.
  if (const auto note = _state->rejectedNote())
    column->addWidget(captureNote(*note, &QuorvelTokens::dangerInk));
  if (const auto note = _state->failedNote())
    column->addWidget(captureNote(*note, &QuorvelTokens::dangerInk));
  if (const auto note = _state->gateNote()) column->addWidget(captureNote(*note, &QuorvelTokens::warningInk));
  // The two choices.
  auto* choices = new TGroup;
  QPointer<CaptureSheet> self(this);
  TListRowOptions projectRow;
  projectRow.subtitle = _state->projectValue();
  projectRow.chevron = true;
  projectRow.divider = true;
  auto* project = new TListRow(QStringLiteral("Project"),
                               _state->projectChoiceEnabled() ? std::function<void()>([self] {
                                 if (!self) return;
                                 self->_state->openPick(CapturePick::project);
                                 self->rebuild();
                               })
                                                              : std::function<void()>(),
                               projectRow);
  // The spoken label joins the row's name and its value, for example "Project, Thesis", so both
  // are read as one phrase.
  project->setSemanticLabel(QStringLiteral("Project, ") + _state->projectValue());
  choices->addChild(project);
  TListRowOptions folderRow;
  folderRow.subtitle = _state->folderValue();
  folderRow.chevron = true;
  auto* folder = new TListRow(QStringLiteral("Folder"),
                              _state->folderChoiceEnabled() ? std::function<void()>([self] {
                                if (!self) return;
                                self->_state->openPick(CapturePick::folder);
                                self->rebuild();
                              })
                                                            : std::function<void()>(),
                              folderRow);
  folder->setSemanticLabel(QStringLiteral("Folder, ") + _state->folderValue());
  choices->addChild(folder);
  column->addWidget(choices);
  // The credit line comes from the price catalogue.
  std::optional<qint64> credits;
  // The quote stays empty until the catalogue has loaded, and the note below is then written
  // without a credit figure being passed in.
  if (_prices->catalogue()) credits = _prices->catalogue()->quoteForUpload(QStringLiteral("standard"));
  const bool online = _services.core().online();
  const QString device = _services.navigator().formFactor() == FormFactor::tablet ? QStringLiteral("tablet")
                                                                                  : QStringLiteral("phone");
  column->addWidget(
      captureNote(captureProcessingNote(online, credits, device),
                  online ? ColourRef(&QuorvelTokens::inkTertiary) : ColourRef(&QuorvelTokens::warningInk)));
  TButtonOptions primary;
  primary.expand = true;
  primary.height = 52;
  primary.busy = _state->buttonBusy();
  _button = new TButton(_state->buttonLabel(),
                        _state->buttonEnabled() ? std::function<void()>([self] {
                          if (self) self->save();
                        })
                                                : std::function<void()>(),
                        primary);
  column->addWidget(_button);
  return form;
}

// Lists the targets straight from the capture controller, marks the current one with a tick, and
// returns to the form after a tap. The state object only knows which picker is open; the choice
// itself is kept by the controller.
QWidget* CaptureSheet::buildPicker(CapturePick pick) {
  auto* picker = new QWidget;
  auto* column = new QVBoxLayout(picker);
  column->setContentsMargins(20, 12, 20, 20);
  auto* group = new TGroup;
  CaptureController* captures = &_services.captures();
  QPointer<CaptureSheet> self(this);
  const auto back = [self] {
    if (!self) return;
    self->_state->closePick();
    self->rebuild();
  };
  if (pick == CapturePick::project) {
    const QList<Project> projects = captures->targetProjects();
    for (qsizetype at = 0; at < projects.size(); ++at) {
      const Project& project = projects.at(at);
      TListRowOptions options;
      options.icon = icons::folder;
      options.subtitle = QString::number(project.paperCount()) +
                         (project.paperCount() == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
      options.divider = at + 1 < projects.size();
      if (captures->projectId() == project.id())
        options.trailing = new TIconTile(icons::check, 24, &QuorvelTokens::accent);
      // The id is copied because the project reference points into a list that ends with this
      // method, while the tap handler runs later.
      const QString id = project.id();
      group->addChild(new TListRow(
          project.name(),
          [captures, id, back] {
            // The selection is started and not awaited, so the form returns at once. Anything that
            // finishes later reaches the page through the controller's changed signal.
            startDetached(captures->selectProject(id));
            back();
          },
          options));
    }
  } else {
    TListRowOptions all;
    all.icon = icons::library;
    all.subtitle = QStringLiteral("The project, in no folder");
    all.divider = !captures->folders().isEmpty();
    if (!captures->folderId()) all.trailing = new TIconTile(icons::check, 24, &QuorvelTokens::accent);
    group->addChild(new TListRow(
        QStringLiteral("All papers"),
        [captures, back] {
          // "No folder" has no call of its own here: it is reached by toggling the chosen folder
          // off. When none is chosen there is nothing to toggle, and the tap only goes back.
          if (const auto chosen = captures->folderId()) captures->toggleFolder(*chosen);
          back();
        },
        all));
    const QList<CaptureFolder> folders = captures->folders();
    for (qsizetype at = 0; at < folders.size(); ++at) {
      const CaptureFolder& folder = folders.at(at);
      // The last part becomes the row's title and the rest its subtitle: "Methods / Imaging / MRI"
      // gives "MRI" over "Methods / Imaging". A label without the separator keeps its whole text
      // as title and has an empty subtitle. The split yields at least one part, so takeLast has
      // something to take.
      QStringList parts = folder.label.split(QStringLiteral(" / "));
      const QString leaf = parts.takeLast();
      TListRowOptions options;
      options.icon = icons::folder;
      options.subtitle = parts.join(QStringLiteral(" / "));
      options.divider = at + 1 < folders.size();
      if (captures->folderId() == folder.id)
        options.trailing = new TIconTile(icons::check, 24, &QuorvelTokens::accent);
      const qint64 id = folder.id;
      group->addChild(new TListRow(
          leaf,
          [captures, id, back] {
            // A second tap keeps the folder chosen.
            if (captures->folderId() != id) captures->toggleFolder(id);
            back();
          },
          options));
    }
  }
  // A project with many folders scrolls inside the sheet rather than
  // running past its bottom.
  auto* holder = new QWidget;
  auto* inner = new QVBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  // Rows that wrap make the list shorter than first measured; it stays at the top.
  inner->addWidget(group, 0, Qt::AlignTop);
  column->addWidget(boundedScrollList(holder, kPickerHeight));
  column->addStretch(1);
  return picker;
}

// Texts come grouped by widget kind and not in reading order. The search ignores visibility, so a
// hidden "Save" is listed too, but it covers only the current page and not one still waiting for
// deletion.
QStringList CaptureSheet::shownTexts() const {
  QStringList texts;
  if (_shown == nullptr) return texts;
  for (const TextLabel* label : _shown->findChildren<TextLabel*>()) texts.append(label->text());
  for (const TButton* button : _shown->findChildren<TButton*>()) texts.append(button->label());
  for (const TListRow* row : _shown->findChildren<TListRow*>()) texts.append(row->title());
  return texts;
}

}  // namespace quorvel

#include "moc_capture_sheet.cpp"
