/*
 * Builds the library's modal dialogs and hands their answers back through coroutines. Each show
 * function wraps its widgets in a DialogBuilder, awaits the dialog and returns what its route was
 * closed with; the delete question goes through confirmDialog instead. Inside a builder the
 * callbacks reach the route through a QPointer and close it with the answer. The text functions at
 * the top depend only on a count or on the titles, and the dialogs take their wording from them.
 */
#include "desktop/pages/library/library_dialogs.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_panes.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// One paper is named without its number, so 1 gives "paper" while 0 gives "0 papers" and 3 gives
// "3 papers".
QString papersWord(qsizetype count) {
  return count == 1 ? QStringLiteral("paper") : QString::number(count) + QStringLiteral(" papers");
}

}  // namespace

QString moveDialogTitle(qsizetype count) {
  return QStringLiteral("Move ") + papersWord(count) + QStringLiteral(" to a folder");
}

// Each pronoun and verb follows the count. For 2 the text reads "They leave the folders they are
// in now. Nothing else about them changes."
QString moveDialogText(qsizetype count) {
  const bool one = count == 1;
  return (one ? QStringLiteral("It leaves") : QStringLiteral("They leave")) +
         QStringLiteral(" the folders ") + (one ? QStringLiteral("it is") : QStringLiteral("they are")) +
         QStringLiteral(" in now. Nothing else about ") +
         (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" changes.");
}

QString moveDialogAction(qsizetype count) { return QStringLiteral("Move ") + papersWord(count); }

QString tagDialogTitle(qsizetype count) {
  return count == 1 ? QStringLiteral("Add a tag")
                    : QStringLiteral("Tag ") + QString::number(count) + QStringLiteral(" papers");
}

QString deleteDialogTitle(qsizetype count) {
  return count == 1 ? QStringLiteral("Delete this paper?")
                    : QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" papers?");
}

// Names at most three titles and counts the rest: five titles give the first three in quotes, then
// " and 2 more go to Recently deleted".
QString deleteDialogMessage(const QStringList& titles) {
  const qsizetype n = titles.size();
  QStringList named;
  for (qsizetype i = 0; i < std::min<qsizetype>(3, n); ++i) {
    const QString& title = titles.at(i);
    // A title of 70 characters stays whole; one of 71 keeps its first 69 plus the ellipsis, so the
    // quoted part is never longer than 70.
    named << QStringLiteral("“") + (title.size() > 70 ? title.left(69) + QStringLiteral("…") : title) +
                 QStringLiteral("”");
  }
  QString text = named.join(QStringLiteral(", "));
  if (n > 3) text += QStringLiteral(" and ") + QString::number(n - 3) + QStringLiteral(" more");
  const bool one = n == 1;
  return text + (one ? QStringLiteral(" goes") : QStringLiteral(" go")) +
         QStringLiteral(" to Recently deleted, where ") +
         (one ? QStringLiteral("it can") : QStringLiteral("they can")) +
         QStringLiteral(" be restored until the project’s bin is emptied. Notes and drafts that cite ") +
         (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" keep their text.");
}

QString deleteDialogAction(qsizetype count) {
  return count == 1 ? QStringLiteral("Delete paper")
                    : QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" papers");
}

// The rows come in by value because the coroutine suspends while the dialog is open; a reference
// to the caller's list could dangle by then. The builder lambda takes its own copies for the same
// reason.
QCoro::Task<std::optional<FolderChoice>> showMovePapersDialog(QWidget* context, qsizetype count,
                                                              QList<FolderRow> rows) {
  DialogBuilder builder = [count, rows](ModalRoute& route) -> QWidget* {
    // Becomes null once the route is destroyed, so each callback below tests it before closing.
    const QPointer<ModalRoute> target(&route);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TextLabel(moveDialogText(count), {}, body));
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    // With rows 30 high, 288 shows nine of them and part of a tenth before the list scrolls.
    scroll->setMaximumHeight(288);
    auto* list = new QWidget;
    auto* options = new QVBoxLayout(list);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(0);
    scroll->setWidget(list);
    layout->addWidget(scroll);
    auto* confirm = new DButton(moveDialogAction(count));
    confirm->setVariant(DButtonVariant::primary);
    // The pick and the time of each option's last click, shared by the rows.
    struct State {
      // Empty until a row is clicked. That differs from a pick whose folder id is empty, which
      // means "Not in any folder".
      std::optional<FolderChoice> picked;
      QList<SelectableRow*> rows;
      // Runs parallel to rows, by index, in milliseconds; -1 means the row has not been clicked
      // yet.
      QList<qint64> lastClick;
    };
    // Shared ownership, because the tap handlers use the state long after the builder has
    // returned.
    auto state = std::make_shared<State>();
    // Captures by reference, which holds only because it is called while the builder still runs.
    // The tap handler it installs outlives the builder and so captures by value. As an example of
    // the indent, a folder at depth 2 starts its label at 36.
    const auto addOption = [&](const QString& label, int depth, const Icon& icon, std::optional<qint64> id) {
      Q_UNUSED(icon);
      auto* content = new QWidget;
      auto* line = new QHBoxLayout(content);
      // The label starts 14 in per level, plus 8.
      line->setContentsMargins(14 * depth + 8, 0, 8, 0);
      line->addWidget(new TextLabel(label, {}, content), 1);
      auto* row = new SelectableRow(content, false, {}, QMargins(0, 0, 0, 0), list);
      row->setFixedHeight(30);
      row->setAccessibleName(label);
      // Taken before the row is appended, so it is the row's own position in both lists.
      const int index = int(state->rows.size());
      state->rows.append(row);
      state->lastClick.append(-1);
      row->setOnTap([state, index, id, target, confirm] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A second click on the same row within 300 ms counts as a double click: clicks at 1000
        // and 1250 confirm at once, clicks at 1000 and 1300 only pick again. Times are kept per
        // row, so quick clicks on two different rows never confirm.
        const bool again = state->lastClick[index] >= 0 && now - state->lastClick[index] < 300;
        state->lastClick[index] = now;
        state->picked = FolderChoice{id};
        // Exactly one row stays selected, the one just clicked.
        for (int i = 0; i < state->rows.size(); ++i) state->rows[i]->setSelected(i == index);
        // The confirm button gets its action only here, so it does nothing until a folder has been
        // picked. Setting it again on later clicks is harmless, as the handler reads the current
        // pick from the shared state.
        confirm->setOnPressed([state, target] {
          if (target && state->picked) target->closeWith(*state->picked);
        });
        if (again && target) target->closeWith(*state->picked);
      });
      options->addWidget(row);
    };
    // The first option carries no id, which the answer passes on as a FolderChoice without a
    // folder.
    addOption(QStringLiteral("Not in any folder"), 0, icons::folderInput, std::nullopt);
    for (const FolderRow& folder : rows)
      addOption(folder.node.name(), folder.depth, icons::folder, folder.node.id());
    // Takes up spare height so that a short list stays at the top.
    options->addStretch();
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    return new DDialog(moveDialogTitle(count), body, {cancel, confirm}, 440);
  };
  std::optional<FolderChoice> choice = co_await showDDialog<FolderChoice>(context, std::move(builder));
  co_return choice;
}

QCoro::Task<std::optional<QString>> showTagPapersDialog(QWidget* context, qsizetype count,
                                                        QList<TagCount> tags) {
  DialogBuilder builder = [count, tags](ModalRoute& route) -> QWidget* {
    const QPointer<ModalRoute> target(&route);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Choosing a tag is already the answer: the callback closes the dialog with the name, so there
    // is no button row below.
    layout->addWidget(new LibraryTagPicker(tags, {}, [target](const QString& name) {
      if (target) target->closeWith(name);
    }));
    layout->addWidget(new TextLabel(
        QStringLiteral("A new tag takes the next free colour; change it from the tag rail."), {}, body));
    return new DDialog(tagDialogTitle(count), body, {}, 400);
  };
  std::optional<QString> name = co_await showDDialog<QString>(context, std::move(builder));
  co_return name;
}

// The number of titles sets the wording of the question, the message and the button, so the three
// agree.
QCoro::Task<bool> confirmDeletePapers(QWidget* context, QStringList titles) {
  const qsizetype n = titles.size();
  QString title = deleteDialogTitle(n);
  QString message = deleteDialogMessage(titles);
  QString action = deleteDialogAction(n);
  auto asked = confirmDialog(context, std::move(title), std::move(message), std::move(action), true, 420);
  const bool confirmed = co_await std::move(asked);
  co_return confirmed;
}

// Answers with the trimmed name. When canSave is false the dialog still opens and says which
// filters are needed, but neither the button nor the field can submit.
QCoro::Task<std::optional<QString>> showSaveSmartFolderDialog(QWidget* context, bool canSave,
                                                              QString suggestedName) {
  DialogBuilder builder = [canSave, suggestedName](ModalRoute& route) -> QWidget* {
    const QPointer<ModalRoute> target(&route);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TextLabel(
        QStringLiteral("This private folder stays up to date as papers and notes change."), {}, body));
    DTextField::Options options;
    options.hint = QStringLiteral("e.g. Unread papers with notes");
    options.height = 38;
    options.autofocus = true;
    options.semanticLabel = QStringLiteral("Name");
    auto* field = new DTextField(options);
    field->setText(suggestedName);
    layout->addWidget(new DFormField(QStringLiteral("Name"), field, false, {}, body));
    if (!canSave) {
      layout->addWidget(new TextLabel(
          QStringLiteral("Add an advanced, text, tag, status, area or custom date filter before saving."), {},
          body));
    }
    auto* save = new DButton(QStringLiteral("Save smart folder"));
    save->setVariant(DButtonVariant::primary);
    // Repeats the tests that refresh makes for the button, because the field's submit signal
    // arrives here without going through the button.
    const auto submit = [target, field, canSave] {
      const QString name = field->text().trimmed();
      if (name.isEmpty() || !canSave || !target) return;
      target->closeWith(name);
    };
    // Gives the button its action only while the name has visible text and saving is allowed; a
    // name of spaces alone trims to nothing and leaves it without one.
    const auto refresh = [save, field, canSave, submit] {
      save->setOnPressed(canSave && !field->text().trimmed().isEmpty() ? Action(submit) : Action());
    };
    field->setOnChanged([refresh](const QString&) { refresh(); });
    field->setOnSubmitted([submit](const QString&) { submit(); });
    // Needed once by hand: the suggested name was set before the change handler was installed, so
    // the button has not seen it yet.
    refresh();
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    return new DDialog(QStringLiteral("Save as smart folder"), body, {cancel, save}, 440);
  };
  std::optional<QString> name = co_await showDDialog<QString>(context, std::move(builder));
  co_return name;
}

}  // namespace quorvel
