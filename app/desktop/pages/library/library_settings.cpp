/*
 * Shows three shared settings as switches over a LibrarySettingsController and runs the dialog
 * around them. The controller holds the state: a switch calls save(), the controller announces a
 * change, and redraw() writes every widget anew from what the controller then says.
 * showLibrarySettings() starts a load, waits until the dialog has closed and only then moves on to
 * the project's settings if asked.
 */
#include "desktop/pages/library/library_settings.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_settings_controller.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

// The first reason that applies wins, so the order of the checks matters. An owner who is offline
// is told to connect, but if the project is archived the archive is named instead, since
// connecting would not help.
std::optional<QString> librarySettingsNote(const LibrarySettingsController& controller) {
  if (!controller.hasProject())
    return QStringLiteral(
        "The project’s details have not loaded yet, so its library settings cannot be changed.");
  // This return comes before the archive check, so an archived project gets its note only when
  // canEdit() or online() is false.
  if (controller.canEdit() && controller.online()) return std::nullopt;
  if (controller.archived())
    return QStringLiteral("This project is archived, so its library settings are read-only.");
  // An editor who is online has already returned above, so being able to edit here means being
  // offline.
  if (controller.canEdit()) return QStringLiteral("Connect to change these shared project settings.");
  return QStringLiteral(
      "These are the same for everyone here. Changing them needs permission to edit the project.");
}

LibrarySettingsView::LibrarySettingsView(LibrarySettingsController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The callbacks capture and are guarded by the controller rather than the view, because it is
  // the controller they call.
  LibrarySettingsController* const owner = &controller;
  struct Toggle {
    QString title, description;
    std::function<void(bool)> change;
  };
  // The order here is the order of _toggles, and redraw() pairs its values with it by index; a new
  // setting has to go in the same place in both.
  const QList<Toggle> toggles{
      {QStringLiteral("Include papers from subfolders"),
       QStringLiteral("Selecting a folder also lists everything filed beneath it."),
       guardCallback(
           owner, [owner](bool on) { startDetached(owner->save(QStringLiteral("showChildPapers"), on)); })},
      {QStringLiteral("Match all selected tags"),
       QStringLiteral("On, a paper must carry every selected tag; off, any one is enough."),
       guardCallback(owner,
                     [owner](bool on) {
                       // This setting is kept as a text, not a boolean: on saves "AND" and off
                       // saves "OR".
                       startDetached(owner->save(QStringLiteral("tagFilterMode"), on ? "AND" : "OR"));
                     })},
      {QStringLiteral("Summarise on upload"),
       QStringLiteral("Newly added PDFs are queued for summarisation automatically."),
       guardCallback(owner,
                     [owner](bool on) { startDetached(owner->save(QStringLiteral("autoProcess"), on)); })}};
  for (const Toggle& toggle : toggles) {
    // The false is only a starting value; redraw() at the end of the constructor puts in the
    // controller's.
    auto* row = new DToggleRow(toggle.title, toggle.description, false, toggle.change, QMargins(0, 12, 0, 12),
                               true, this);
    _toggles << row;
    column->addWidget(row);
  }
  _status = new TextLabel(
      {}, [](const QuorvelType& type) { return type.small(); }, this);
  _note = new TextLabel(
      {}, [](const QuorvelType& type) { return type.small(); }, this);
  _note->setWrap(true);
  _error = new TextLabel(
      {}, [](const QuorvelType& type) { return type.small(); }, this);
  _error->setWrap(true);
  _retry = new DButton(QStringLiteral("Retry"),
                       guardCallback(owner, [owner] { startDetached(owner->load()); }), this);
  for (QWidget* each : {static_cast<QWidget*>(_status), static_cast<QWidget*>(_note),
                        static_cast<QWidget*>(_error), _retry}) {
    column->addSpacing(6);
    column->addWidget(each, 0, Qt::AlignLeft);
  }
  connect(&controller, &ChangeNotifier::changed, this, &LibrarySettingsView::redraw);
  // The signal reports later changes only, so the state the controller already has must be drawn
  // once by hand.
  redraw();
}

// An error keeps the switches off even when settings were loaded before, so values that may be out
// of date cannot be changed until it clears.
bool LibrarySettingsView::togglesEnabled() const {
  return _controller.enabled() && _controller.loaded() && !_controller.error();
}

QString LibrarySettingsView::noteText() const { return _note->text(); }
QString LibrarySettingsView::statusText() const { return _status->text(); }

void LibrarySettingsView::redraw() {
  const LibrarySettingsController& c = _controller;
  const QList<bool> values{c.showChildPapers(), c.matchAllTags(), c.autoProcess()};
  for (int i = 0; i < _toggles.size(); ++i) {
    // The value comes from the controller and not from the last press, so a switch always ends up
    // showing what the controller holds.
    _toggles[i]->setValue(values[i]);
    _toggles[i]->setEnabled(togglesEnabled());
  }
  // Saving is named first when both are under way; when neither is, the text is empty and the
  // label is hidden.
  const QString status = c.saving()    ? QStringLiteral("Saving…")
                         : c.loading() ? QStringLiteral("Loading…")
                                       : QString();
  _status->setText(status);
  _status->setVisible(!status.isEmpty());
  const std::optional<QString> note = librarySettingsNote(c);
  // The text is emptied as well as hidden, because noteText() reads it from the label.
  _note->setText(note.value_or(QString()));
  _note->setVisible(note.has_value());
  _error->setText(c.error().value_or(QString()));
  _error->setVisible(c.error().has_value());
  _retry->setVisible(c.error().has_value());
  // Retry appears with any error but can be pressed only when online and idle, so it cannot start
  // a load on top of a running load or save.
  _retry->setEnabled(c.online() && !c.loading() && !c.saving());
}

QCoro::Task<> showLibrarySettings(QWidget* context, LibrarySettingsController& controller,
                                  std::function<void()> openProjectSettings) {
  // The load is started but not awaited, so the dialog can open at once and fill in when the
  // answer arrives.
  startDetached(controller.load());
  // Becomes null if the controller is destroyed, in which case the dialog is built without the
  // settings view.
  const QPointer<LibrarySettingsController> guarded(&controller);
  // The dialog's callbacks write to this local by reference. That holds because the coroutine
  // stays suspended, with its locals alive, until the dialog is done.
  bool toSettings = false;
  auto shown = showDDialogRoute(context, [guarded, &toSettings](ModalRoute& route) -> QWidget* {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (guarded) column->addWidget(new LibrarySettingsView(*guarded, body));
    auto* all = new DButton(QStringLiteral("All project settings"), [&route, &toSettings] {
      // The flag is set before closing, since closing is what lets the coroutine go on and read
      // it.
      toSettings = true;
      route.close();
    });
    all->setHeight(30);
    auto* done = new DButton(QStringLiteral("Done"), [&route] { route.close(); });
    done->setHeight(30);
    // The way out to the project's settings sits at the left of the footer,
    // apart from the dialog's own "Done"; the row fills the footer for that.
    constexpr int kWidth = 520;
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(all);
    row->addStretch(1);
    row->addWidget(done);
    // 520 - 48 gives the row at least 472, so the stretch has room to push the two buttons apart.
    footer->setMinimumWidth(kWidth - 48);
    return new DDialog(QStringLiteral("Library settings"), body, {footer}, kWidth);
  });
  co_await std::move(shown);
  // Runs after the wait, so the project's settings do not open on top of this dialog. The
  // controller is not touched from here on, as it may be gone by now.
  if (toSettings && openProjectSettings) openProjectSettings();
}

}  // namespace quorvel

#include "moc_library_settings.cpp"
