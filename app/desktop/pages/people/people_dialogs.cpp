/*
 * Each membership dialog fills a RunDialogSpec with its wording and hands it, with the caller's
 * action, to showRunDialog. That opens a modal route holding a RunForm, whose confirm button
 * starts a coroutine that awaits the action. Success closes the route with true, and the value
 * travels back through the co_await chain to the caller; Cancel closes it with false. The form may
 * be destroyed while the action is pending, so the code after that wait reaches the form, the
 * route and the toasts through QPointer.
 */
#include "desktop/pages/people/people_dialogs.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "desktop/pages/people/people_format.h"
#include "desktop/pages/people/people_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/projects_home_text.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct PeopleDialogStyle {
  int buttonHeight = 36;
  double buttonText = 13;
  int buttonInset = 14;
  double paragraphSize = 13;
  double paragraphHeight = 1.5;
  int bodyTop = 12;
  int noteRadius = 8;
  // Only the side inset is shared; each note passes its own vertical inset, 12 or 13 in the
  // dialogs below.
  int noteInsetH = 15;
  double removeWidth = 460;
  double transferWidth = 480;
  double leaveWidth = 420;
};
constexpr PeopleDialogStyle kStyle;

TextLabel* paragraph(const QString& text) {
  auto* label = new TextLabel(text, [](const QuorvelType& t) {
    return t.sans(kStyle.paragraphSize,
                  {.colour = t.tokens().inkSecondary, .height = kStyle.paragraphHeight});
  });
  label->setWrap(true);
  return label;
}

// A rounded box around one line, in the given tones.
class RunNote final : public KitWidget {
 public:
  // A caller may pass {} for a tone; the paint step then names the theme's surface and border as
  // the tones to resolve to.
  RunNote(QWidget* child, int inset, ColourRef background, ColourRef border)
      : _background(background), _border(border) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kStyle.noteInsetH, inset, kStyle.noteInsetH, inset);
    row->addWidget(child);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    painter.setPen(QPen(_border.resolve(t, &QuorvelTokens::border), 1));
    painter.setBrush(_background.resolve(t, &QuorvelTokens::surface));
    // A pen one unit wide is centred on its path, so the rectangle moves in by half a unit on each
    // side. For a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100;
    // without this the outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kStyle.noteRadius,
                            kStyle.noteRadius);
  }

 private:
  ColourRef _background;
  ColourRef _border;
};

QWidget* iconLine(const Icon& icon, ColourRef colour, const QString& text, ColourRef textColour) {
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(9);
  // Aligned to the top, the icon stays beside the first line when the text wraps.
  row->addWidget(new PeopleIcon(icon, 14, colour), 0, Qt::AlignTop);
  auto* label = new TextLabel(text, [textColour](const QuorvelType& t) {
    return t.sans(kStyle.paragraphSize,
                  {.colour = textColour.resolve(t.tokens(), &QuorvelTokens::inkSecondary)});
  });
  label->setWrap(true);
  row->addWidget(label, 1);
  return line;
}

// The body column has zero spacing, so the distance between its parts comes from these spacers
// alone.
QWidget* gap(int height) {
  auto* spacer = new QWidget;
  spacer->setFixedHeight(height);
  return spacer;
}

// Runs the action inside a coroutine, so a failure to start is a failure too.
QCoro::Task<> runAction(RunAction action) { co_await action(); }

// The frame: Cancel and the confirm button under the body; the confirm
// button runs the action while the route refuses to close.
class RunForm final : public KitWidget {
 public:
  RunForm(ModalRoute& route, const RunDialogSpec& spec, RunAction action, ToastController& toasts)
      : _route(&route), _action(std::move(action)), _toasts(&toasts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both buttons must exist before the DDialog below is built, since it receives them as its row
    // of actions.
    _cancel = button(QStringLiteral("Cancel"), DButtonVariant::secondary, [this] { cancel(); });
    _cancel->setObjectName(QStringLiteral("runDialogCancel"));
    _confirm = button(spec.confirmLabel, spec.danger ? DButtonVariant::danger : DButtonVariant::primary,
                      [this] { startDetached(confirm()); });
    _confirm->setObjectName(QStringLiteral("runDialogConfirm"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, kStyle.bodyTop, 0, 0);
    column->setSpacing(0);
    // Calling an empty std::function throws, so a spec without a body just gives an empty column.
    // The body is called here, once per form, and its widgets go to the column's layout, which
    // gives them their parent.
    if (spec.body) {
      for (QWidget* part : spec.body()) column->addWidget(part);
    }
    layout->addWidget(new DDialog(spec.title, body, {_cancel, _confirm}, spec.width));
  }

  [[nodiscard]] bool busy() const { return _busy; }

 private:
  static DButton* button(const QString& label, DButtonVariant variant, Action onPressed) {
    auto* made = new DButton(label, std::move(onPressed));
    made->setVariant(variant);
    made->setHeight(kStyle.buttonHeight);
    made->setFontSize(kStyle.buttonText);
    made->setHorizontalInset(kStyle.buttonInset);
    return made;
  }

  void cancel() {
    if (!_busy && _route) _route->closeWith(false);
  }

  // Everything that depends on a running action changes here together: the flag, the look of the
  // confirm button, the Cancel handler and whether the route may be dismissed. Passing false puts
  // each of them back, so a failed try leaves the form as it was before the press.
  void setBusy(bool busy) {
    _busy = busy;
    _confirm->setBusy(busy);
    _cancel->setOnPressed(busy ? Action() : Action([this] { cancel(); }));
    if (_route) _route->setDismissible(!busy);
  }

  QCoro::Task<> confirm() {
    // The flag is tested and set before the first suspension, so a second press during the request
    // returns here and the action is not started twice.
    if (_busy) co_return;
    setBusy(true);
    // Once the co_await below resumes, `this` may be gone. From there on only these local pointers
    // may be used, and each is tested first.
    const QPointer<RunForm> self(this);
    // A sign-out or the window's close frees the form during the request;
    // its failure is still told, by the toasts that outlive the form.
    const QPointer<ToastController> toasts = _toasts;
    // runAction takes the action by value, so its coroutine frame holds a copy. The captures of
    // the action therefore stay alive until it finishes, even if the form and its _action are
    // destroyed meanwhile. capture hands a failure back as a value, which the lines below test.
    const Outcome<> ran = co_await capture(runAction(_action));
    if (ran) {
      // Busy is left set on success, so neither button can act again while the dialog is closing.
      if (self && self->_route) self->_route->closeWith(true);
      co_return;
    }
    // The toast does not depend on the form; unlocking the buttons does, hence the separate tests.
    if (toasts) toasts->error(apiErrorMessage(ran.error()));
    if (self) self->setBusy(false);
  }

  QPointer<ModalRoute> _route;
  RunAction _action;
  QPointer<ToastController> _toasts;
  DButton* _cancel = nullptr;
  DButton* _confirm = nullptr;
  bool _busy = false;
};

}  // namespace

QCoro::Task<bool> showRunDialog(QWidget* context, RunDialogSpec spec, RunAction action,
                                ToastController& toasts) {
  // The builder borrows the spec, the action and the toasts by reference. They stay valid because
  // this coroutine's frame lives until the dialog has been answered. The action is moved out, so
  // the builder serves for one call only.
  DialogBuilder builder = [&spec, &action, &toasts](ModalRoute& route) {
    return new RunForm(route, spec, std::move(action), toasts);
  };
  auto showing = showDDialog<bool>(context, std::move(builder));
  const auto result = co_await std::move(showing);
  // A dialog that ends without an answer counts as not confirmed.
  co_return result.value_or(false);
}

// The member and the action are taken by value because the coroutine goes on after the caller's
// own variables may have ended; a reference could dangle while the dialog is open.
QCoro::Task<bool> showRemoveMemberDialog(QWidget* context, ProjectMemberRow member, RunAction onRemove,
                                         ToastController& toasts) {
  RunDialogSpec spec;
  spec.title = QStringLiteral("Remove ") + member.shownName() + u'?';
  spec.width = kStyle.removeWidth;
  spec.confirmLabel = QStringLiteral("Remove access");
  spec.danger = true;
  // This runs later, when the form is constructed, so it carries its own copy of the member.
  spec.body = [member] {
    auto* note = new TextLabel(member.email + QStringLiteral(" · ") + roleTitle(member.role),
                               [](const QuorvelType& t) { return t.sans(kStyle.paragraphSize); });
    return QList<QWidget*>{
        paragraph(QStringLiteral("They lose access to this project immediately, including any open session. "
                                 "Their comments, highlights and draft edits stay, attributed to them.")),
        gap(15), new RunNote(note, 13, {}, {})};
  };
  co_return co_await showRunDialog(context, std::move(spec), std::move(onRemove), toasts);
}

QCoro::Task<bool> showTransferOwnershipDialog(QWidget* context, ProjectMemberRow member, RunAction onTransfer,
                                              ToastController& toasts) {
  // The title shows the member's full shown name, while the body uses the shorter first name,
  // worked out here so that the lambda need only capture one string.
  const QString first = peopleFirstName(member.name, member.email);
  RunDialogSpec spec;
  spec.title = QStringLiteral("Make ") + member.shownName() + QStringLiteral(" the owner?");
  spec.width = kStyle.transferWidth;
  spec.confirmLabel = QStringLiteral("Transfer ownership");
  // danger keeps its default of false, so the confirm button is primary here, unlike in the remove
  // and leave dialogs. The first note below passes violet tones; the second passes {} and takes
  // the theme's own.
  spec.body = [first] {
    return QList<QWidget*>{
        paragraph(QStringLiteral("Ownership carries the project's credit balance and the right to rename, "
                                 "archive or delete it. You stay on as an Admin. ") +
                  first + QStringLiteral(" is asked first, and the project changes hands when they accept.")),
        gap(16),
        new RunNote(iconLine(icons::sparkles, &QuorvelTokens::violetInk,
                             QStringLiteral("AI tasks will start spending ") + first +
                                 QStringLiteral("'s credits, not yours."),
                             &QuorvelTokens::violetInk),
                    12, &QuorvelTokens::violetTint, &QuorvelTokens::violetBorder),
        gap(9),
        new RunNote(iconLine(icons::triangleAlert, &QuorvelTokens::warning,
                             QStringLiteral("Only the new owner can hand ownership back."), {}),
                    12, {}, {})};
  };
  co_return co_await showRunDialog(context, std::move(spec), std::move(onTransfer), toasts);
}

QCoro::Task<bool> showPeopleLeaveDialog(QWidget* context, RunAction onLeave, QString projectName,
                                        ToastController& toasts) {
  RunDialogSpec spec;
  spec.title = leaveProjectTitle(projectName);
  spec.width = kStyle.leaveWidth;
  spec.confirmLabel = QStringLiteral("Leave");
  spec.danger = true;
  // Nothing in this text depends on the project, so the lambda captures nothing; the name appears
  // in the title alone.
  spec.body = [] {
    return QList<QWidget*>{paragraph(QStringLiteral("You lose access until someone invites you again."))};
  };
  co_return co_await showRunDialog(context, std::move(spec), std::move(onLeave), toasts);
}

}  // namespace quorvel
