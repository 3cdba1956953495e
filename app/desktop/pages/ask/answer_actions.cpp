/*
 * Builds the row once, in the constructor, from the inputs and the controller's state at that
 * moment; nothing here updates it afterwards. AnswerView makes a new row when something it shows
 * changes, such as the version count, the quote or a running insert. Presses go to the controller,
 * its asynchronous calls through startDetached, and the insert button goes by way of a draft
 * picker first. Handlers that reach the controller hold a QPointer and test it, as they may run
 * after it is gone.
 */
#include "desktop/pages/ask/answer_actions.h"

#include <QHBoxLayout>

#include "data/async/start_detached.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/ask/ask_styles.h"
#include "desktop/pages/reader/toolbar_wrap_layout.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Not a capturing coroutine lambda: the picker may drop its copy of the
// function while the load runs.
QCoro::Task<QList<WritingSummary>> writingsOf(QPointer<AskController> controller) {
  // Tested before the first await: the pointer may have cleared between opening the picker and
  // this load, which then yields an empty list.
  if (!controller) co_return {};
  co_return co_await controller->writings();
}

}  // namespace

AnswerActions::AnswerActions(AskController& controller, Inputs inputs, QWidget* parent)
    : QWidget(parent), _controller(&controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("answer-actions"));
  // Two groups on one line, the second kept to the right; on a narrow line
  // the second wraps below rather than squeezing the buttons' labels.
  auto* wrap = new ToolbarWrapLayout(this);
  // Both groups are made without a parent, so until the wrap layout is given them they belong to
  // this constructor.
  auto* leading = new QWidget;
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* trailing = new QWidget;
  auto* end = new QHBoxLayout(trailing);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(8);
  // Read from the member: the parameter was moved from in the initialiser list.
  const Answer& answer = _inputs.answer;
  const AnswerPolicy& policy = _inputs.policy;
  if (policy.canInsert && _inputs.hasCitations) row->addWidget(makeInsertButton());
  if (policy.canSaveNote) {
    // The answer is captured by value, so the press saves the one this row was built for, whatever
    // is shown by then.
    auto* save = new DButton(QStringLiteral("Save as note"), [controller = _controller, answer] {
      if (controller) startDetached(controller->saveAsNote(answer));
    });
    save->setObjectName(QStringLiteral("answer-save-note"));
    save->setVariant(DButtonVariant::secondary);
    save->setIcon(icons::stickyNote);
    row->addWidget(save);
  }
  // Added before copy and ask again, which gives the trailing group its order; a single version
  // gets no stepper.
  if (_inputs.versions > 1) addVersionSteps(*end);
  auto* copy =
      new DIconButton(icons::copy, QStringLiteral("Copy answer"), [controller = _controller, answer] {
        if (controller) controller->copyAnswer(answer);
      });
  copy->setObjectName(QStringLiteral("answer-copy"));
  end->addWidget(copy);
  // Read once: a stream that starts later does not remove the button from this row. AnswerView has
  // the streaming answer's id in its key for the row and so builds another.
  if (policy.canAskAgain && _inputs.isLast && !controller.state().streamingAnswerId)
    end->addWidget(makeAskAgain());
  // An empty group is not handed to the layout; having no parent, it has to be deleted here.
  if (row->count() > 0) {
    wrap->addLeading(leading);
  } else {
    delete leading;
  }
  wrap->setTrailing(trailing);
}

// Uses _controller unchecked, which holds because it runs inside the constructor, while the
// caller's reference is alive. The later callbacks have no such guarantee and test their copies.
QWidget* AnswerActions::makeInsertButton() {
  auto* insert = new DButton(QStringLiteral("Insert with citations"));
  insert->setObjectName(QStringLiteral("answer-insert"));
  insert->setVariant(DButtonVariant::primary);
  insert->setIcon(icons::fileText);
  insert->setBusy(_controller->state().inserting);
  DraftPickerOptions options;
  options.title = QStringLiteral("Insert into");
  options.loadDrafts = [controller = _controller] { return writingsOf(controller); };
  // Two values meet here: the answer fixed when the row was built and the writing chosen at the
  // time of the pick.
  options.onPick = [controller = _controller, answer = _inputs.answer](const WritingSummary& writing) {
    if (controller) startDetached(controller->insertWithCitations(answer, writing.id(), writing.title()));
  };
  options.onStartDraft = [onStartDraft = _inputs.onStartDraft] {
    if (onStartDraft) onStartDraft();
  };
  // Keeps the button drawn as selected for as long as the picker is open.
  options.onOpenChanged = [trigger = QPointer<DButton>(insert)](bool open) {
    if (trigger) trigger->setSelected(open);
  };
  auto* picker = new DraftPicker(insert, options, insert);
  insert->setOnPressed([picker] { picker->toggle(); });
  return insert;
}

void AnswerActions::addVersionSteps(QHBoxLayout& end) {
  const AskQuestion& question = _inputs.question;
  const qint64 version = _inputs.answer.version();
  const qint64 versions = _inputs.versions;
  auto* earlier = new DIconButton(icons::chevronLeft, QStringLiteral("Earlier version"));
  earlier->setObjectName(QStringLiteral("answer-version-earlier"));
  // At either end the button stays in the row but gets no handler. With 3 versions, version 1 can
  // only go later, version 2 both ways and version 3 only earlier.
  if (version > 1) {
    // Passes a direction and the question, not a target version number: which version comes next
    // is left to the controller.
    earlier->setOnPressed([controller = _controller, question] {
      if (controller) startDetached(controller->stepAnswerVersion(question, -1));
    });
  }
  auto* counter =
      new TextLabel(QString::number(version) + QStringLiteral(" OF ") + QString::number(versions),
                    [](const QuorvelType& type) { return ThreadsType::monoMeta(type, std::nullopt, 0.04); });
  counter->setObjectName(QStringLiteral("answer-version-counter"));
  counter->setWrap(false);
  counter->setAlignment(Qt::AlignVCenter);
  counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // Measured after wrapping is turned off, so the minimum is the width of the whole counter on one
  // line, such as "2 OF 3".
  counter->setMinimumWidth(counter->sizeHint().width());
  auto* later = new DIconButton(icons::chevronRight, QStringLiteral("Later version"));
  later->setObjectName(QStringLiteral("answer-version-later"));
  if (version < versions) {
    later->setOnPressed([controller = _controller, question] {
      if (controller) startDetached(controller->stepAnswerVersion(question, +1));
    });
  }
  end.addWidget(earlier);
  end.addWidget(counter, 0, Qt::AlignVCenter);
  end.addWidget(later);
}

// Like the insert button, relies on being called from the constructor for a live controller. The
// state reference is used only within this call; the handler captures the controller instead.
QWidget* AnswerActions::makeAskAgain() {
  const AskState& state = _controller->state();
  QString tooltip;
  Action action;
  // When blocked, the reason takes the tooltip's place and the action stays an empty function.
  if (_inputs.policy.askAgainBlocked) {
    tooltip = *_inputs.policy.askAgainBlocked;
  } else {
    // A quote of 5 credits reads "Ask again · 5 CR"; without a quote no price is shown.
    tooltip = state.quote ? QStringLiteral("Ask again · ") + QString::number(state.quote->credits()) +
                                QStringLiteral(" CR")
                          : QStringLiteral("Ask again");
    action = [controller = _controller, question = _inputs.question] {
      if (controller) startDetached(controller->regenerateAnswer(question));
    };
  }
  auto* again = new DIconButton(icons::refreshCw, tooltip, action);
  again->setObjectName(QStringLiteral("answer-ask-again"));
  return again;
}

}  // namespace quorvel

#include "moc_answer_actions.cpp"
