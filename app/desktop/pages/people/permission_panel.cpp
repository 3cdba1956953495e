/*
 * Shows one member's permissions in a modal dialog and passes each switch or reset to a controller
 * that lives as long as the dialog. showPermissionPanel creates that controller, starts its load
 * and waits for the dialog to close, while makePermissionPanel joins a status label, a scrolling
 * body and a Done button. The body is built anew from the controller's state at each change
 * notice, so its rows keep no state of their own: a tap calls the controller, and the next notice
 * brings the new picture.
 */
#include "desktop/pages/people/permission_panel.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "design/quorvel_tokens.h"
#include "desktop/chrome/member_face.h"
#include "desktop/pages/people/people_format.h"
#include "desktop/pages/people/people_parts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/people/member_permissions_controller.h"
#include "features/people/people_controller.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"

namespace quorvel {

// A window 600 high gives 392; one 300 high would give 92 and is raised to 160; from 848 up the
// result stays at 640.
int permissionPanelHeight(int windowHeight) { return std::clamp(windowHeight - 208, 160, 640); }

namespace {

// The body, made again whenever the controller tells of a change.
class PermissionBody final : public QWidget {
 public:
  // The status label sits beside the Done button, outside this widget, and must exist beforehand
  // because the first rebuild already writes to it.
  PermissionBody(MemberPermissionsController& controller, DesktopServices& services, TextLabel* status)
      : _controller(&controller), _services(services), _status(status) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    // With this body as the context object, the connection ends when the body is destroyed.
    connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
  }

 private:
  void rebuild() {
    // takeAt gives up ownership of the layout item, so it is deleted here; its widget is handled
    // apart by retireWidget, since a rebuild can start from a tap on one of these same widgets.
    while (QLayoutItem* item = _column->takeAt(0)) {
      retireWidget(item->widget(), this);
      delete item;
    }
    // Once the controller is gone the column stays empty and the status keeps its last text.
    if (!_controller) return;
    MemberPermissionsController& c = *_controller;
    const SaveStatus status = c.status();
    _status->setText(status.text);
    _status->setStyle([tone = status.tone](const QuorvelType& t) {
      const QColor colour = tone == SaveStatusTone::danger    ? t.tokens().danger
                            : tone == SaveStatusTone::success ? t.tokens().success
                                                              : t.tokens().inkTertiary;
      return t.sans(12, {.colour = colour});
    });
    // An error takes the body's place only while no member is loaded; after that the rows stay,
    // and the status line alone reports trouble.
    if (!c.member()) {
      if (c.error()) {
        auto* retry = new DLink(QStringLiteral("Retry"), guardCallback(_controller.data(), [c = _controller] {
                                  if (c) startDetached(c->load());
                                }));
        _column->addWidget(new DBanner(*c.error(), true, icons::triangleAlert, retry));
      } else {
        _column->addWidget(new DSpinner(16), 0, Qt::AlignCenter);
      }
      return;
    }
    const ProjectMemberRow& member = *c.member();
    MemberFaceOptions face;
    face.userId = member.userId;
    face.name = member.shownName();
    face.hasAvatar = member.hasAvatar;
    face.size = 32;
    face.colour = member.colour;
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11);
    row->addWidget(new MemberFace(face, &_services.memberPhotos()));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(peopleText(member.shownName(), 14, {}, 600));
    words->addWidget(peopleText(member.email + QStringLiteral(" · ") + roleLabel(member.role), 12,
                                &QuorvelTokens::inkTertiary));
    row->addLayout(words, 1);
    if (c.canResetAll()) {
      // During a save the button keeps its place but gets an empty action, so a second reset
      // cannot start from it.
      auto* reset =
          new DButton(QStringLiteral("Reset to ") + roleTitle(member.role),
                      c.saving() ? Action() : Action(guardCallback(_controller.data(), [ctl = _controller] {
                        if (ctl) startDetached(ctl->resetAll());
                      })));
      reset->setVariant(DButtonVariant::secondary);
      reset->setObjectName(QStringLiteral("permissionsResetAll"));
      row->addWidget(reset);
    }
    _column->addWidget(header);
    // The owner's panel ends here, without groups or switches.
    if (member.isOwner) {
      _column->addWidget(peopleText(
          QStringLiteral("The owner holds every permission in the project, and that cannot be narrowed."), 13,
          &QuorvelTokens::inkSecondary));
      return;
    }
    const QList<PermissionGroup> groups = c.groups();
    for (qsizetype g = 0; g < groups.size(); ++g) {
      _column->addWidget(peopleMono(groups[g].group.toUpper(), 10, &QuorvelTokens::inkTertiary, 600));
      for (const PermissionState& permission : groups[g].keys) {
        auto* line = new QWidget;
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 2, 0, 2);
        cells->setSpacing(10);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(1);
        labels->addWidget(peopleText(permission.label, 13));
        if (permission.key == QLatin1String("credits.spend") && permission.granted)
          labels->addWidget(peopleText(QStringLiteral("Tasks ") + member.shownName() +
                                           QStringLiteral(" starts are paid from the owner's balance."),
                                       11, &QuorvelTokens::inkTertiary));
        cells->addLayout(labels, 1);
        // The switch and the reset link treat a save differently from a missing right. For an
        // override the manager may toggle, a running save leaves both in the row without a
        // handler, so the row keeps its shape; without the right, the link is not made at all.
        const bool toggle = c.canToggle(permission) && !c.saving();
        if (permission.isOverride && c.canToggle(permission)) {
          auto* reset = new DLink(
              QStringLiteral("reset"),
              c.saving()
                  ? Action()
                  : Action(guardCallback(_controller.data(), [ctl = _controller, key = permission.key] {
                      // No value means reset, where the switch below passes true or false. The key
                      // is copied because the list of groups is local to this rebuild.
                      if (ctl) startDetached(ctl->setKey(key, std::nullopt));
                    })));
          reset->setFontSize(12);
          cells->addWidget(reset);
        }
        auto* source = peopleMono(
            peoplePermissionSource(permission.grantable, permission.isOverride, member.role).toUpper(), 10,
            permission.isOverride ? ColourRef(&QuorvelTokens::warningInk)
                                  : ColourRef(&QuorvelTokens::inkFaint));
        cells->addWidget(source);
        // A right that cannot be granted shows a lock instead of a switch, whatever its granted
        // value.
        if (permission.grantable) {
          auto* sw = new DToggle(permission.granted);
          sw->setSemanticLabel(permission.label);
          sw->setObjectName(QStringLiteral("permission:") + permission.key);
          if (toggle)
            sw->setOnChanged(
                guardCallback(_controller.data(), [ctl = _controller, key = permission.key](bool on) {
                  if (ctl) startDetached(ctl->setKey(key, on));
                }));
          cells->addWidget(sw);
        } else {
          auto* lock = new PeopleIcon(icons::lock, 14, &QuorvelTokens::inkFaint);
          lock->setToolTip(QStringLiteral("Locked"));
          cells->addWidget(lock);
        }
        _column->addWidget(line);
      }
      // Dividers go only between groups: three groups get two.
      if (g + 1 < groups.size()) _column->addWidget(new DMenuDivider);
    }
    // Takes up the spare height, so that a short list stays at the top of the scroll area.
    _column->addStretch(1);
  }

  QPointer<MemberPermissionsController> _controller;
  DesktopServices& _services;
  TextLabel* _status;
  QVBoxLayout* _column;
};

}  // namespace

// The given member supplies only the title; the rows read the controller's own member. The height
// starts at 592, for a window of 800, until the caller sets another.
QWidget* makePermissionPanel(MemberPermissionsController& controller, const ProjectMemberRow& member,
                             DesktopServices& services, std::function<void()> onDone) {
  auto* status = peopleText({}, 12, &QuorvelTokens::inkTertiary);
  status->setObjectName(QStringLiteral("permissionsStatus"));
  auto* body = new PermissionBody(controller, services, status);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  scroll->setFixedHeight(permissionPanelHeight(800));
  auto* done = new DButton(QStringLiteral("Done"), std::move(onDone));
  done->setVariant(DButtonVariant::secondary);
  done->setObjectName(QStringLiteral("permissionsDone"));
  return new DDialog(QStringLiteral("Permissions for ") + member.shownName(), scroll, {status, done}, 560);
}

// The member is taken by value because the coroutine outlives the call; people and services are
// references, so the caller must keep both alive until the task ends.
QCoro::Task<> showPermissionPanel(QWidget* context, ProjectMemberRow member, PeopleController& people,
                                  DesktopServices& services) {
  // Without an id there is nothing to load, and no dialog opens.
  if (!member.id || member.id->isEmpty()) co_return;
  auto controller = std::make_unique<MemberPermissionsController>(*member.id, people);
  // The load runs beside the dialog; if it is unfinished when the body is built, the spinner shows
  // first.
  startDetached(controller->load());
  // The coroutine's frame keeps ownership across the wait, and the builder only borrows this
  // pointer.
  MemberPermissionsController* kept = controller.get();
  DesktopServices* locator = &services;
  DialogBuilder builder = [kept, member, locator](ModalRoute& route) {
    QPointer<ModalRoute> target(&route);
    QWidget* panel = makePermissionPanel(*kept, member, *locator, [target] {
      if (target) target->close();
    });
    if (QWidget* window = route.window()) {
      // The height is taken from the window once, as the dialog is built.
      if (auto* scroll = panel->findChild<QScrollArea*>())
        scroll->setFixedHeight(permissionPanelHeight(window->height()));
    }
    return panel;
  };
  auto showing = showDDialog<bool>(context, std::move(builder));
  // A failure is held back here so that the controller is disposed of on either path, and is
  // thrown on only afterwards.
  const Outcome<std::optional<bool>> closed = co_await capture(std::move(showing));
  controller->dispose();
  closed.rethrowIfFailed();
}

}  // namespace quorvel
