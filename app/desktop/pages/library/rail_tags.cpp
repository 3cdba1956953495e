/*
 * Shows a project's tags as a foldable section of filter chips and carries out what a tag's menu
 * offers: filter, recolour, rename, merge and delete. The library controller holds the tags, the
 * active filter and the fold state; rebuild reads them to make the widgets, and a press changes
 * the controller and not the chips. The four edits are coroutines that await a dialog, then the
 * controller, and then report by toast where there is something to say. The dialogs are passed in
 * as functions, and railTagDialogs makes the ones that open on screen. The section also sets its
 * own height, through fitHeight, whenever its content or width changes.
 */
#include "desktop/pages/library/rail_tags.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/library_page_panes.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

DMenuItem item(const QString& label, Action action, bool enabled = true) {
  DMenuItem row;
  row.label = label;
  row.onSelected = std::move(action);
  row.enabled = enabled;
  return row;
}

}  // namespace

// Builds the menu from plain values and callbacks, without a widget. Someone who cannot manage
// tags gets the two filter entries; a manager gets eight items, counting the two rules.
QList<DMenuItem> railTagMenuItems(bool filtered, bool canManage, qsizetype tagCount,
                                  const RailTagActions& a) {
  QList<DMenuItem> items{
      item(filtered ? QStringLiteral("Stop filtering by this tag") : QStringLiteral("Filter by this tag"),
           a.toggle),
      item(QStringLiteral("Show only this tag"), a.showOnly)};
  if (!canManage) return items;
  items << DMenuItem::rule();
  items << item(QStringLiteral("Change colour…"), a.recolour);
  items << item(QStringLiteral("Rename…"), a.rename);
  // With a single tag there is no other to merge into, so the entry is shown but cannot be chosen.
  items << item(QStringLiteral("Merge into…"), a.merge, tagCount >= 2);
  items << DMenuItem::rule();
  DMenuItem remove = item(QStringLiteral("Delete tag…"), a.remove);
  remove.danger = true;
  items << remove;
  return items;
}

// A count of 1 reads "1 paper"; any other count takes the plural, so 0 reads "0 papers".
QString deleteTagMessage(const TagCount& tag) {
  return QStringLiteral("This removes the tag from %1 %2. The papers stay in the library.")
      .arg(tag.count)
      .arg(tag.count == 1 ? QStringLiteral("paper") : QStringLiteral("papers"));
}

// Refuses blank text and a name that is unchanged once trimmed. For the tag "Ecology", typing
// "Ecology " with a space is refused, while "ecology" is allowed because the comparison minds
// case. The rename dialog and renameTag both ask here, so a name from another dialog is held to
// the same rule.
bool tagRenameAllowed(const QString& current, const QString& typed) {
  const QString trimmed = typed.trimmed();
  return !trimmed.isEmpty() && trimmed != current;
}

RailTags::RailTags(LibraryController& library, ToastController& toasts, RailTagDialogs dialogs,
                   QWidget* parent)
    : QWidget(parent), _library(library), _toasts(toasts), _dialogs(std::move(dialogs)) {
  setAccessibleName(QStringLiteral("Tags"));
  // The scroll area fills the section, set here rather than by a layout: the
  // section's height changes from its own fitHeight, often while its page is
  // hidden, and a layout of the section then kept the scroll area at the
  // height it had before, one row of chips under a scroll bar.
  auto* scroll = new QScrollArea(this);
  _scroll = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  // The body takes the viewport's width, so chips wrap to it; with the horizontal bar off,
  // whatever is too wide could not be reached by scrolling.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  _body = new QWidget;
  new QVBoxLayout(_body);
  // The scroll area keeps its content's layout requests to itself: the
  // section learns from them that its chips need another height.
  _body->installEventFilter(this);
  scroll->setWidget(_body);
  // Comes last because it fills the body's layout and ends in fitHeight, which uses both the body
  // and the scroll area.
  rebuild();
}

// The manage buttons are made together with the chips, so a change of this right needs a rebuild;
// the same value again costs nothing.
void RailTags::setCanManage(bool canManage) {
  if (_canManage == canManage) return;
  _canManage = canManage;
  rebuild();
}

// Caps the section's height, and content beyond the cap scrolls. The cap is never below 60 px, so
// a height of 20 is taken as 60. fitHeight has to follow, since sizeHint is bounded by the maximum
// set here.
void RailTags::setMaxHeight(int height) {
  setMaximumHeight(std::max(60, height));
  fitHeight();
}

// The rail's column would otherwise squeeze the section down to the minimum
// its scroll area asks for, a sliver with a scroll bar, and the chips would
// run under the footer.
void RailTags::fitHeight() {
  // sizeHint is already cut to the maximum height, so the minimum set from it cannot exceed that
  // maximum.
  const int wanted = sizeHint().height();
  if (minimumHeight() != wanted) setMinimumHeight(wanted);
  // Growing to a new minimum resizes the section at once, and a section
  // hidden with its page is sent no resize event for it when shown again.
  _scroll->setGeometry(rect());
  // Has the parent's layout ask for the size hint again.
  updateGeometry();
}

QSize RailTags::sizeHint() const {
  // Before its first layout the tags measure at the rail's default width.
  const int w = width() > 0 ? width() : int(kRailWidths.defaultWidth);
  QLayout* layout = _body->layout();
  // Wrapping chips have no single height, so the layout is asked for the height it needs at this
  // width. A layout without such a dependence gives its plain size hint.
  const int content =
      layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
  // With 300 px of content and a maximum of 200 the hint is 200, and the rest is reached by
  // scrolling.
  return {w, std::min(maximumHeight(), content)};
}

// Only listens: the event is passed on, so the body still handles its own layout request.
bool RailTags::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _body && event->type() == QEvent::LayoutRequest) fitHeight();
  return QWidget::eventFilter(watched, event);
}

// fitHeight may change the height and so cause another resize event. That one has the same width
// and stops at the comparison below, which keeps the two from calling each other without end.
void RailTags::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _scroll->setGeometry(rect());
  // The chips wrap anew at another width, and the height follows.
  if (event->size().width() != event->oldSize().width()) fitHeight();
}

// The number of active filters is added only while the section is folded and its chips are out of
// sight: two active tags read "Tags  2 active".
QString RailTags::foldLabel() const {
  const qsizetype active = _library.selectedTags().size();
  if (_library.tagsFolded() && active > 0) return QStringLiteral("Tags  %1 active").arg(active);
  return QStringLiteral("Tags");
}

bool RailTags::clearShown() const { return !_library.selectedTags().isEmpty(); }

// Throws the whole content away and builds it again from the controller's state, so no chip has to
// be kept in step with it. A change in the controller shows once this has run again.
void RailTags::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(_body->layout());
  // takeAt hands over the layout item but leaves the widget a child of the body, so both have to
  // go. The widget is hidden at once and deleted later, because a press on that very widget may
  // have led here and its handler may still be running.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const QList<TagCount>& tags = _library.counts().tags;
  // A project without tags: the section takes no space.
  setVisible(!tags.isEmpty());
  if (tags.isEmpty()) return;
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(8);
  auto* header = new QWidget(_body);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  const bool folded = _library.tagsFolded();
  // Icon, tooltip and handler all use the fold state read above, so a press sets the opposite of
  // what the button shows.
  auto* fold = new DButton(foldLabel(),
                           guardCallback(this, [this, folded] { _library.setTagsFolded(!folded); }), header);
  fold->setVariant(DButtonVariant::ghost);
  fold->setHeight(24);
  fold->setIcon(folded ? icons::chevronRight : icons::chevronDown);
  fold->setTooltip(folded ? QStringLiteral("Show tags") : QStringLiteral("Hide tags"));
  fold->setAccessibleName(folded ? QStringLiteral("Show tags") : QStringLiteral("Hide tags"));
  row->addWidget(fold);
  row->addStretch(1);
  if (clearShown()) {
    auto* clear = new DLink(QStringLiteral("Clear"),
                            guardCallback(this, [this] { _library.setSelectedTags({}); }), header);
    row->addWidget(clear);
  }
  column->addWidget(header);
  // Shown now, not a turn of the event loop later as a widget added to a
  // shown parent is: a frame drawn in between would show no tags.
  header->show();
  // Folded, the header is the whole content, and the section shrinks to it.
  if (folded) {
    fitHeight();
    return;
  }
  auto* flow = new ChipFlow(6, _body);
  // Its height follows the width it is given; the minimum it would report
  // is the height at its last, possibly narrower, width (beside a scroll
  // bar), which would keep the scroll bar up once the room is there.
  flow->setMinimumHeight(1);
  const QStringList active = _library.selectedTags();
  for (const TagCount& tag : tags) {
    auto* chip = new DTagChip(tag.name, tag.color, flow);
    // The filter is a list of names, so chips are matched to it by name and not by id.
    const bool selected = active.contains(tag.name);
    chip->setSelected(selected);
    chip->setCount(int(tag.count));
    // Named after the id, which stays the same when the tag is renamed.
    chip->setObjectName(QStringLiteral("rail-tag-") + QString::number(tag.id));
    chip->setTooltip(selected ? QStringLiteral("Remove ") + tag.name + QStringLiteral(" filter")
                              : QStringLiteral("Filter by ") + tag.name);
    // Copied because tag refers into the controller's list, which may be different by the time the
    // chip is tapped.
    const QString name = tag.name;
    chip->setOnTap(guardCallback(this, [this, name] { _library.toggleTag(name); }));
    chip->setContextMenuPolicy(Qt::CustomContextMenu);
    // The chip sends this signal itself, so the captured pointer is valid whenever the lambda
    // runs. The position arrives in the chip's coordinates and showMenu expects global ones.
    connect(chip, &QWidget::customContextMenuRequested, this,
            [this, tag, chip](const QPoint& at) { showMenu(tag, chip->mapToGlobal(at)); });
    if (_canManage) {
      // Made without an action at first: the handler needs the button's own pointer to place the
      // menu, and that exists only after this line.
      auto* manage = new DIconButton(icons::settings2, QStringLiteral("Manage ") + tag.name, {}, chip);
      manage->setOnPressed(guardCallback(this, [this, tag, manage] {
        // Opens 6 px below the button's lower left corner.
        showMenu(tag, manage->mapToGlobal(QPoint(0, manage->height() + 6)));
      }));
      manage->setAccessibleName(QStringLiteral("Manage ") + tag.name);
      chip->setTrailing(manage);
    }
  }
  column->addWidget(flow);
  flow->show();
  fitHeight();
}

// Binds the menu entries to one tag. The tag is copied, so an entry acts on it as it was when the
// menu opened. The edits are coroutines and are started detached, so the menu's callback returns
// while the dialog is still open.
QList<DMenuItem> RailTags::menuFor(const TagCount& tag) {
  RailTagActions a;
  const QString name = tag.name;
  a.toggle = guardCallback(this, [this, name] { _library.toggleTag(name); });
  // Replaces the whole filter with this tag, where toggle adds or removes it and leaves the
  // others.
  a.showOnly = guardCallback(this, [this, name] { _library.setSelectedTags({name}); });
  a.recolour = guardCallback(this, [this, tag] { startDetached(recolourTag(tag)); });
  a.rename = guardCallback(this, [this, tag] { startDetached(renameTag(tag)); });
  a.merge = guardCallback(this, [this, tag] { startDetached(mergeTag(tag)); });
  a.remove = guardCallback(this, [this, tag] { startDetached(deleteTag(tag)); });
  return railTagMenuItems(_library.selectedTags().contains(tag.name), _canManage,
                          _library.counts().tags.size(), a);
}

// Opens a tag's menu at a point on the screen, for the right click and the manage button alike.
void RailTags::showMenu(const TagCount& tag, QPoint global) {
  DMenuOptions options;
  options.caption = tag.name;
  options.width = 230;
  // Kept in a member so that the menu lives on after this call; opening another one destroys the
  // one before.
  _menu = std::make_unique<DMenu>(menuFor(tag), options);
  // The menu opens against a widget and not a point, so a widget of one pixel stands in at that
  // place, in the window's coordinates. It has to last as long as the menu and is removed when
  // that closes.
  auto* anchor = new QWidget(window());
  anchor->setGeometry(QRect(window()->mapFromGlobal(global), QSize(1, 1)));
  anchor->show();
  _menu->setOnClose([anchor] { anchor->deleteLater(); });
  _menu->open(anchor);
}

// Takes the tag by value, since a reference could be dead by the time the coroutine resumes after
// a dialog.
QCoro::Task<> RailTags::deleteTag(TagCount tag) {
  if (!_dialogs.confirm) co_return;
  // Ties both waits to this widget. An empty result ends the coroutine before it uses a member
  // again.
  const OwnerGuard guard(this);
  auto asked =
      co_await awaitFor(guard, _dialogs.confirm(QStringLiteral("Delete “") + tag.name + QStringLiteral("”?"),
                                                deleteTagMessage(tag), QStringLiteral("Delete tag")));
  // Stops on an empty wait, a dialog that failed, or the answer no; the controller is called after
  // a clear yes only.
  if (!asked || !asked->ok() || !asked->value()) co_return;
  auto done = co_await awaitFor(guard, _library.deleteTag(tag));
  if (!done) co_return;
  if (done->ok()) {
    _toasts.show(QStringLiteral("Deleted ") + tag.name);
  } else {
    _toasts.error(apiErrorMessage(done->error()));
  }
}

QCoro::Task<> RailTags::renameTag(TagCount tag) {
  if (!_dialogs.rename) co_return;
  const OwnerGuard guard(this);
  auto named = co_await awaitFor(guard, _dialogs.rename(tag));
  // The name is checked again here because the dialog is supplied from outside and need not have
  // applied the rule.
  if (!named || !named->ok() || !named->value() || !tagRenameAllowed(tag.name, *named->value())) co_return;
  const QString name = named->value()->trimmed();
  auto done = co_await awaitFor(guard, _library.renameTag(tag, name));
  if (!done) co_return;
  if (done->ok()) {
    _toasts.show(QStringLiteral("Renamed ") + tag.name + QStringLiteral(" to ") + name);
  } else {
    _toasts.error(apiErrorMessage(done->error()));
  }
}

// Offers the other tags as targets and merges this one into the chosen one.
QCoro::Task<> RailTags::mergeTag(TagCount tag) {
  QList<TagCount> candidates;
  // The loop copies the other tags before the first wait, so no reference into the controller's
  // list is held while the dialog is open.
  for (const TagCount& other : _library.counts().tags) {
    if (other.id != tag.id) candidates << other;
  }
  // Without a candidate there is nothing to offer, and the merge dialog takes the first of the
  // list without checking.
  if (candidates.isEmpty() || !_dialogs.merge) co_return;
  const OwnerGuard guard(this);
  auto chosen = co_await awaitFor(guard, _dialogs.merge(tag, candidates));
  if (!chosen || !chosen->ok() || !chosen->value()) co_return;
  const TagCount target = *chosen->value();
  auto done = co_await awaitFor(guard, _library.mergeTag(tag, target));
  if (!done) co_return;
  if (done->ok()) {
    _toasts.show(QStringLiteral("Merged ") + tag.name + QStringLiteral(" into ") + target.name);
  } else {
    _toasts.error(apiErrorMessage(done->error()));
  }
}

QCoro::Task<> RailTags::recolourTag(TagCount tag) {
  if (!_dialogs.colour) co_return;
  const OwnerGuard guard(this);
  auto colour = co_await awaitFor(guard, _dialogs.colour(tag));
  if (!colour || !colour->ok() || !colour->value()) co_return;
  auto done = co_await awaitFor(guard, _library.recolourTag(tag, *colour->value()));
  if (!done) co_return;
  // Success shows no toast here, unlike the other edits, and a failure shows this fixed text
  // instead of the error's own message.
  if (!done->ok()) _toasts.error(QStringLiteral("The colour did not change. Try again."));
}

namespace {

// The tag dialogs' widths and spacing.
struct RailTagDialogStyle {
  int renameWidth = 400;
  int mergeWidth = 420;
  int mergeSelectWidth = 372;
  int colourWidth = 360;
  int swatchSpacing = 8;
};
constexpr RailTagDialogStyle kRailTagDialogStyle;

// The merge dialog's choice of target. The select shows the value its host
// gives it, so a choice puts a new select in its place (after the select's
// own press has ended).
class TagMergeChoice : public QWidget {
 public:
  // The list of candidates must not be empty, as its first entry becomes the initial choice. An
  // option reads like "Ecology · 3 papers".
  TagMergeChoice(const QList<TagCount>& candidates, QWidget* parent) : QWidget(parent) {
    for (const TagCount& each : candidates) {
      _options.append(
          {QVariant::fromValue(each.id),
           each.name + QStringLiteral(" · %1 %2")
                           .arg(each.count)
                           .arg(each.count == 1 ? QStringLiteral("paper") : QStringLiteral("papers"))});
    }
    _chosen = candidates.first().id;
    _slot = new QVBoxLayout(this);
    _slot->setContentsMargins(0, 0, 0, 0);
    place();
  }

  [[nodiscard]] qint64 chosen() const { return _chosen; }

 private:
  // Puts a select showing the present choice into the slot, after removing the one before it.
  void place() {
    while (QLayoutItem* item = _slot->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    _slot->addWidget(new LibrarySelect(
        _options, QVariant::fromValue(_chosen),
        [this](const QVariant& value) {
          // Stored at once, so a press on the merge button sends the new target even before the
          // new select is in place.
          _chosen = value.toLongLong();
          // Queued because this callback runs inside the select that place() removes. With this
          // object as context, the call is dropped if the dialog is gone by then.
          QMetaObject::invokeMethod(
              this, [this] { place(); }, Qt::QueuedConnection);
        },
        QStringLiteral("Merge into"), kRailTagDialogStyle.mergeSelectWidth, this));
  }

  LibrarySelect::Options _options;
  qint64 _chosen = 0;
  QVBoxLayout* _slot = nullptr;
};

QWidget* explanation(const QString& text, QWidget* body) {
  return new TextLabel(
      text, [](const QuorvelType& type) { return type.bodySecondary(); }, body);
}

// Closes its route with the trimmed name, or without a value on Cancel. The lambdas hold the route
// by reference, so it has to outlive the dialog's widgets.
QWidget* renameTagDialog(ModalRoute& route, const QString& current) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(
      explanation(QStringLiteral("The new name appears on every paper carrying this tag."), body));
  DTextField::Options options;
  options.semanticLabel = QStringLiteral("Tag name");
  options.autofocus = true;
  auto* field = new DTextField(options, body);
  field->setText(current);
  column->addWidget(field);
  auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.close(); });
  auto* rename = new DButton(QStringLiteral("Rename tag"));
  rename->setVariant(DButtonVariant::primary);
  // Checks the name itself, because Enter in the field comes here directly, whatever the button's
  // state.
  auto submit = [&route, field, current] {
    if (tagRenameAllowed(current, field->text())) route.closeWith(field->text().trimmed());
  };
  // Gives the button its action only while the name would be accepted, and an empty one otherwise.
  auto refresh = [rename, field, current, submit] {
    rename->setOnPressed(tagRenameAllowed(current, field->text()) ? Action(submit) : Action());
  };
  field->setOnChanged([refresh](const QString&) { refresh(); });
  field->setOnSubmitted([submit](const QString&) { submit(); });
  // Sets the button for the text the field starts with; that is the current name, so there is
  // nothing to submit yet.
  refresh();
  return new DDialog(QStringLiteral("Rename “") + current + QStringLiteral("”"), body, {cancel, rename},
                     kRailTagDialogStyle.renameWidth);
}

QWidget* mergeTagDialog(ModalRoute& route, const TagCount& tag, const QList<TagCount>& candidates) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(explanation(
      QStringLiteral("Every paper keeps one tag assignment. The target tag’s name and colour are kept."),
      body));
  auto* choice = new TagMergeChoice(candidates, body);
  column->addWidget(choice);
  auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.close(); });
  // The choice is read when the button is pressed, not when the dialog is built. The route is
  // closed with an id, which railTagDialogs turns back into a tag.
  auto* merge =
      new DButton(QStringLiteral("Merge tags"), [&route, choice] { route.closeWith(choice->chosen()); });
  merge->setVariant(DButtonVariant::primary);
  return new DDialog(QStringLiteral("Merge “") + tag.name + QStringLiteral("”"), body, {cancel, merge},
                     kRailTagDialogStyle.mergeWidth);
}

// Has no buttons: a tap on a swatch closes the dialog with that colour's name. The colour the tag
// has now carries the check mark.
QWidget* colourTagDialog(ModalRoute& route, const TagCount& tag) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kRailTagDialogStyle.swatchSpacing);
  const TagColour present = asTagColour(tag.color, tag.name);
  for (TagColour colour : {TagColour::blue, TagColour::green, TagColour::purple, TagColour::orange,
                           TagColour::pink, TagColour::teal, TagColour::red, TagColour::yellow}) {
    // The plain name ("green"): the service stores it and the chips read it.
    const QString name = tagColourName(colour);
    auto* swatch = new DTagChip(colour == present ? QStringLiteral("✓") : QStringLiteral(" "), name, body);
    swatch->setSelected(colour == present);
    swatch->setTooltip(tagColourName(colour));
    swatch->setAccessibleName(tagColourName(colour));
    swatch->setOnTap([&route, name] { route.closeWith(name); });
    row->addWidget(swatch);
  }
  return new DDialog(QStringLiteral("Colour for “") + tag.name + QStringLiteral("”"), body, {},
                     kRailTagDialogStyle.colourWidth);
}

}  // namespace

// The context is held by a QPointer, so these functions may outlive it. Each one checks it before
// opening anything and, if it is gone, answers as for a cancelled dialog: false or no value.
RailTagDialogs railTagDialogs(QWidget* context) {
  const QPointer<QWidget> guarded(context);
  RailTagDialogs dialogs;
  dialogs.confirm = [guarded](QString title, QString message, QString confirm) -> QCoro::Task<bool> {
    if (!guarded) co_return false;
    const bool yes = co_await confirmDialog(guarded, title, message, confirm, true);
    co_return yes;
  };
  dialogs.rename = [guarded](TagCount tag) -> QCoro::Task<std::optional<QString>> {
    if (!guarded) co_return std::nullopt;
    const QString current = tag.name;
    auto shown = showDDialog<QString>(
        guarded, [current](ModalRoute& route) -> QWidget* { return renameTagDialog(route, current); });
    std::optional<QString> name = co_await std::move(shown);
    co_return name;
  };
  dialogs.merge = [guarded](TagCount tag,
                            QList<TagCount> candidates) -> QCoro::Task<std::optional<TagCount>> {
    if (!guarded) co_return std::nullopt;
    auto shown = showDDialog<qint64>(guarded, [tag, candidates](ModalRoute& route) -> QWidget* {
      return mergeTagDialog(route, tag, candidates);
    });
    const std::optional<qint64> id = co_await std::move(shown);
    if (!id) co_return std::nullopt;
    // Finds the chosen id among the candidates the dialog was given, so the result is always one
    // of them; an id that is not there counts as no choice.
    for (const TagCount& each : candidates) {
      if (each.id == *id) co_return each;
    }
    co_return std::nullopt;
  };
  dialogs.colour = [guarded](TagCount tag) -> QCoro::Task<std::optional<QString>> {
    if (!guarded) co_return std::nullopt;
    auto shown = showDDialog<QString>(
        guarded, [tag](ModalRoute& route) -> QWidget* { return colourTagDialog(route, tag); });
    std::optional<QString> colour = co_await std::move(shown);
    co_return colour;
  };
  return dialogs;
}

}  // namespace quorvel

#include "moc_rail_tags.cpp"
