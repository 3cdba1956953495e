/*
 * Drives a dialog from four pieces of state: the loaded list, the chosen checkpoint, an error text
 * and a busy flag. Handlers change that state and then call refresh(), which sets every widget
 * from it and rebuilds the rows. create() and restoreChosen() both go through run(), which holds
 * the busy flag and turns a failure into the error text. load() works outside run() and uses its
 * own counter, so that an older answer cannot replace a newer one. The constructor ends by
 * starting load().
 */
#include "desktop/pages/writing/writing_checkpoint_dialog.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "desktop/pages/writing/writing_rows.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_texts.h"
#include "models/wire/writing_wire.h"
#include "services/local_error_log.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The colour is kept as a member pointer and looked up in the tokens of the type passed in, so the
// style holds no fixed colour and follows whichever tokens it is called with.
StyleFn checkpointText(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .height = 1.45, .weight = weight});
  };
}

DButton* compactButton(const QString& label, DButtonVariant variant, Action action) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(30);
  return button;
}

}  // namespace

QString checkpointSubtitle(const WritingCheckpoint& checkpoint) {
  const WritingCheckpointWire wire(checkpoint.raw());
  // A payload without a file count is shown as zero files, and one without a time leaves nothing
  // after the dot.
  return countedNoun(wire.fileCount().value_or(0), QStringLiteral("file")) + QStringLiteral(" \u00B7 ") +
         wire.createdAt().value_or(QString());
}

WritingCheckpointDialog::WritingCheckpointDialog(bool canChange, CheckpointOperations operations,
                                                 ModalRoute* route, QWidget* parent)
    : QWidget(parent), _canChange(canChange), _operations(std::move(operations)), _route(route) {
  setObjectName(QStringLiteral("writing-checkpoint-dialog"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* intro =
      new TextLabel(QStringLiteral("Save all files, folders, assets, main-file choice and writing settings "
                                   "together. Restoring keeps the current writing as a checkpoint first."),
                    checkpointText(13, &QuorvelTokens::inkSecondary));
  intro->setWrap(true);
  column->addWidget(intro);
  // Without the right to change, _name and _save stay null; create() and refresh() test for that.
  if (_canChange) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _name = new DTextField({.hint = QStringLiteral("Name this writing checkpoint"),
                            .height = 32,
                            .maxLength = 255,
                            .semanticLabel = QStringLiteral("Checkpoint name")});
    _name->setOnChanged([this](const QString&) { refresh(); });
    // Submitting from the field does not pass through the Save button, so its disabled state is no
    // protection here: create() repeats the checks itself.
    _name->setOnSubmitted([this](const QString&) { startDetached(create()); });
    row->addWidget(_name, 1);
    _save = compactButton(QStringLiteral("Save checkpoint"), DButtonVariant::secondary,
                          [this] { startDetached(create()); });
    row->addWidget(_save);
    column->addLayout(row);
  }
  _errorBox = new QWidget;
  auto* errorRow = new QHBoxLayout(_errorBox);
  errorRow->setContentsMargins(0, 0, 0, 0);
  _errorText = new TextLabel(QString(), checkpointText(13, &QuorvelTokens::danger));
  _errorText->setWrap(true);
  errorRow->addWidget(_errorText, 1);
  _retry =
      compactButton(QStringLiteral("Retry"), DButtonVariant::secondary, [this] { startDetached(load()); });
  errorRow->addWidget(_retry);
  column->addWidget(_errorBox);
  _loading = new TextLabel(QStringLiteral("Loading checkpoints\u2026"),
                           checkpointText(13, &QuorvelTokens::inkTertiary));
  column->addWidget(_loading);
  _emptyText = new TextLabel(QStringLiteral("No writing checkpoints yet."),
                             checkpointText(13, &QuorvelTokens::inkTertiary));
  column->addWidget(_emptyText);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(280);
  scroll->viewport()->setAutoFillBackground(false);
  _rows = new QWidget;
  _rows->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(_rows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  scroll->setWidget(_rows);
  // _rowsBox is the scroll area and _rows its content. refresh() hides and sizes the first and
  // refills the second.
  _rowsBox = scroll;
  column->addWidget(scroll);
  _confirm = new TextLabel(QString(), checkpointText(13, &QuorvelTokens::ink, 500));
  _confirm->setWrap(true);
  column->addWidget(_confirm);

  // Closing with false tells whoever opened the route that nothing was restored; only
  // restoreChosen() closes with true.
  _close = compactButton(QStringLiteral("Close"), DButtonVariant::secondary, [this] {
    if (_route && !_busy) _route->closeWith(false);
  });
  _cancelRestore = compactButton(QStringLiteral("Cancel restore"), DButtonVariant::secondary, [this] {
    _chosen.reset();
    refresh();
  });
  _restore = compactButton(QStringLiteral("Restore whole writing"), DButtonVariant::primary,
                           [this] { startDetached(restoreChosen()); });
  auto* dialog =
      new DDialog(QStringLiteral("Whole writing checkpoints"), body, {_close, _cancelRestore, _restore}, 680);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  refresh();
  startDetached(load());
}

// Finds the buttons by the object name refresh() gives them. They are replaced at each refresh(),
// so the returned pointers must not be kept across one.
QList<DButton*> WritingCheckpointDialog::rowRestoreButtons() const {
  return _rows->findChildren<DButton*>(QStringLiteral("checkpoint-restore"));
}

QCoro::Task<> WritingCheckpointDialog::load() {
  const OwnerGuard guard(this, _loads);
  ++_loads;
  // Taken after the increment, so it stands for this load. A later load() raises _loads again, and
  // the answer to this one is then dropped.
  const OwnerGuard current(this, _loads);
  // With both the list and the error unset, refresh() shows the loading line. An unset list also
  // disables Save and makes create() return at once.
  _list.reset();
  _error.reset();
  refresh();
  QCoro::Task<QList<WritingCheckpoint>> listing = _operations.list();
  const auto listed = co_await awaitFor(current, std::move(listing));
  if (!listed) co_return;
  if (!listed->ok()) {
    _error = apiErrorMessage(listed->error());
  } else {
    _list = listed->value();
  }
  refresh();
}

// The result is true only when the operation finished without an error and the dialog still
// exists. A call made while another operation runs is refused and leaves that operation's state
// alone.
QCoro::Task<bool> WritingCheckpointDialog::run(std::function<QCoro::Task<>()> operation) {
  if (_busy) co_return false;
  const OwnerGuard guard(this);
  setBusy(true);
  _error.reset();
  refresh();
  QCoro::Task<> running = operation();
  const auto done = co_await awaitFor(guard, std::move(running));
  // The dialog is gone, so no member may be touched from here on, not even to clear the busy flag.
  if (!done) co_return false;
  // The list is left as it was, so the error appears above rows that can still be used. Retry
  // calls load(), whichever operation raised the error.
  if (!done->ok()) _error = apiErrorMessage(done->error());
  setBusy(false);
  refresh();
  co_return done->ok();
}

QCoro::Task<> WritingCheckpointDialog::create() {
  // A new checkpoint is put at the head of the loaded list, so nothing is created before a load
  // has succeeded.
  if (!_name || !_list) co_return;
  const QString name = _name->text().trimmed();
  if (name.isEmpty() || _busy) co_return;
  const OwnerGuard guard(this);
  // run() takes operations without a result, so the new checkpoint comes back through this local.
  std::optional<WritingCheckpoint> made;
  // Named before it is awaited: g++ 12 destroys a lambda temporary inside a
  // co_await expression twice.
  std::function<QCoro::Task<>()> making = [this, name, &made]() -> QCoro::Task<> {
    QCoro::Task<WritingCheckpoint> creating = _operations.create(name);
    made = co_await std::move(creating);
  };
  const bool ok = co_await run(std::move(making));
  // The guard is tested first because everything below uses members of the dialog.
  if (!guard || !ok || !made) co_return;
  // load() can clear the list while the creation runs; the new checkpoint then starts a list of
  // its own.
  if (!_list) _list = QList<WritingCheckpoint>{};
  _list->prepend(*made);
  _name->setText(QString());
  refresh();
}

QCoro::Task<> WritingCheckpointDialog::restoreChosen() {
  if (!_chosen || !_canChange || _busy) co_return;
  // The id is copied before the wait, so the request does not depend on _chosen staying set.
  const QString id = _chosen->requestId();
  const OwnerGuard guard(this);
  std::function<QCoro::Task<>()> restoring = [this, id]() -> QCoro::Task<> {
    QCoro::Task<> restore = _operations.restore(id);
    co_await std::move(restore);
  };
  const bool ok = co_await run(std::move(restoring));
  // After a failure the choice is kept, so the confirmation stays up beside the error and the
  // restore can be pressed again.
  if (!guard || !ok) co_return;
  if (_route) _route->closeWith(true);
}

void WritingCheckpointDialog::choose(const WritingCheckpoint& checkpoint) {
  if (!_canChange || _busy) return;
  _chosen = checkpoint;
  refresh();
}

void WritingCheckpointDialog::setBusy(bool busy) {
  _busy = busy;
  // The filter sits on the route only while an operation runs. If the dialog is destroyed
  // meanwhile, Qt drops the filter with it.
  if (_route && busy) _route->installEventFilter(this);
  if (_route && !busy) _route->removeEventFilter(this);
}

bool WritingCheckpointDialog::eventFilter(QObject* watched, QEvent* event) {
  // While a creation or restore runs, Escape and a click on the barrier do
  // not close the dialog.
  if (_busy && watched == _route) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      return true;
    // The press position is relative to the route and geometry() to this widget's parent, so the
    // test relies on the dialog lying directly in the route. Presses inside the dialog go through.
    if (event->type() == QEvent::MouseButtonPress &&
        !geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

void WritingCheckpointDialog::refresh() {
  // _name and _save are created together, so testing _save covers both.
  if (_save) _save->setEnabled(!_busy && _list && !_name->text().trimmed().isEmpty());
  _errorBox->setVisible(_error.has_value());
  if (_error) {
    _errorText->setText(*_error);
    _errorText->setAccessibleName(QStringLiteral("Checkpoint error: ") + *_error);
  }
  _retry->setEnabled(!_busy);
  _loading->setVisible(!_list && !_error);
  _emptyText->setVisible(_list && _list->isEmpty());
  _rowsBox->setVisible(_list && !_list->isEmpty());

  QLayout* rows = _rows->layout();
  clearRows(rows);
  if (_list) {
    for (const WritingCheckpoint& checkpoint : *_list) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 6, 0, 6);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(new TextLabel(checkpoint.name(), checkpointText(13.5, &QuorvelTokens::ink, 500)));
      texts->addWidget(
          new TextLabel(checkpointSubtitle(checkpoint), checkpointText(12, &QuorvelTokens::inkTertiary)));
      line->addLayout(texts, 1);
      if (_canChange) {
        // The handler keeps its own copy of the checkpoint, because the loop variable refers into
        // _list, which a later load() replaces.
        auto* restore = compactButton(QStringLiteral("Restore"), DButtonVariant::secondary,
                                      [this, checkpoint] { choose(checkpoint); });
        restore->setObjectName(QStringLiteral("checkpoint-restore"));
        restore->setEnabled(!_busy);
        line->addWidget(restore);
      }
      rows->addWidget(row);
    }
  }
  // The list takes the height of its rows, up to 280, and scrolls past that.
  // New rows are not shown yet, so the layout would count them as empty:
  // their own size hints are summed instead.
  int listHeight = 0;
  // Three rows of 44 give a height of 132; eight give 352, which is cut to 280 and scrolls.
  for (int i = 0; i < rows->count(); ++i)
    if (QWidget* row = rows->itemAt(i)->widget()) listHeight += row->sizeHint().height();
  _rowsBox->setFixedHeight(std::min(280, listHeight));
  const bool confirming = _chosen && _canChange;
  _confirm->setVisible(confirming);
  if (confirming)
    _confirm->setText(QStringLiteral("Restore ") + _chosen->name() +
                      QStringLiteral("? Every file will be restored. Current work will be kept."));
  _close->setEnabled(!_busy);
  _cancelRestore->setVisible(confirming);
  _cancelRestore->setEnabled(!_busy);
  _restore->setVisible(confirming);
  _restore->setEnabled(!_busy);
}

}  // namespace quorvel

#include "moc_writing_checkpoint_dialog.cpp"
