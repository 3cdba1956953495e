/*
 * Builds a row of six icon buttons that send commands to the editor controller and repaints them
 * from the controller's active state. The plain buttons run one named command and give focus back
 * to the editor. The link button starts a coroutine that asks for an address, checks it, and then
 * sets or removes the link. The controller's changed signal leads back to refresh, so a click
 * never paints its own button. The controller is held by reference and must outlive the row.
 */
#include "desktop/pages/notes/note_formatting.h"

#include <QHBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/format_icons.h"
#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "desktop/widgets/text_prompt.h"
#include "models/safe_href.h"
#include "services/local_error_log.h"

namespace quorvel {

NoteFormatting::NoteFormatting(PlainEditorController& editor, std::function<void(const QString&)> message,
                               QWidget* parent)
    : QWidget(parent), _editor(editor), _message(std::move(message)) {
  setObjectName(QStringLiteral("note-formatting"));
  auto* buttons = new QHBoxLayout(this);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(2);
  // Makes one click handler; the name and arguments are moved into it because it runs long after
  // the constructor has returned.
  const auto command = [this](QString name, Json args) {
    return guardCallback(this, [this, name = std::move(name), args = std::move(args)] {
      _editor.command(name, args);
      _editor.focus();
    });
  };
  // The order here is the order of the pressed states in refresh, which pairs them with the
  // buttons by index: Link is entry 5 in both.
  const struct {
    Icon icon;
    const char* tooltip;
    std::function<void()> run;
  } entries[] = {
      {icons::heading2, "Heading",
       command(QStringLiteral("toggleHeading"), Json::array({Json{{"level", 2}}}))},
      {icons::bold, "Bold", command(QStringLiteral("toggleBold"), Json::array())},
      {icons::italic, "Italic", command(QStringLiteral("toggleItalic"), Json::array())},
      {icons::list, "Bulleted list", command(QStringLiteral("toggleBulletList"), Json::array())},
      {icons::listOrdered, "Numbered list", command(QStringLiteral("toggleOrderedList"), Json::array())},
      {icons::link, "Link", guardCallback(this, [this] { startDetached(promptLink()); })},
  };
  for (const auto& entry : entries) {
    auto* button = new DIconButton(entry.icon, QString::fromUtf8(entry.tooltip), entry.run, this);
    button->setButtonSize(28);
    button->setIconSize(15);
    buttons->addWidget(button);
    _buttons << button;
  }
  connect(&_editor, &PlainEditorController::changed, this, &NoteFormatting::refresh);
}

void NoteFormatting::refresh() {
  if (isHidden()) return;
  const PlainActive active = _editor.active();
  // One state for each button, in button order. Only level 2 counts as a heading, because that is
  // the level the button toggles; a level 3 heading leaves it unpressed.
  const bool pressed[] = {active.heading == 2,
                          active.has(QStringLiteral("bold")),
                          active.has(QStringLiteral("italic")),
                          active.bulletList,
                          active.orderedList,
                          active.has(QStringLiteral("link"))};
  for (int i = 0; i < _buttons.size(); ++i) {
    DIconButton* button = _buttons[i];
    button->setColour(pressed[i] ? ColourRef(&QuorvelTokens::ink) : ColourRef(&QuorvelTokens::inkMeta));
    button->setBackground(pressed[i] ? ColourRef(&QuorvelTokens::chromeSelected) : ColourRef());
    button->setAccessibleDescription(pressed[i] ? QStringLiteral("on") : QString());
  }
}

QCoro::Task<> NoteFormatting::promptLink() {
  // The widget can be destroyed while the prompt is open, so the guard is taken before the wait
  // and checked before any member is touched again.
  const OwnerGuard guard(this);
  const QString current = _editor.active().link.value_or(QString());
  auto asking =
      promptText(this, QStringLiteral("Link to"), QStringLiteral("Address"),
                 current.isEmpty() ? QStringLiteral("https://") : current, QStringLiteral("Apply"), true);
  const std::optional<QString> answer = co_await std::move(asking);
  if (!guard.alive()) co_return;
  // A dismissed prompt gives no answer and leaves the link as it was, while an answer of only
  // spaces trims to empty and removes the link.
  if (answer) {
    const QString address = answer->trimmed();
    if (address.isEmpty()) {
      // The range is extended first, so that a caret standing inside a link acts on the whole link
      // and not on an empty selection.
      _editor.chain(Json::array({Json::array({"extendMarkRange", "link"}), Json::array({"unsetLink"})}));
    } else if (!isSafeHref(address)) {
      if (_message) _message(QStringLiteral("A link can go to an http, https or mailto address."));
    } else {
      _editor.chain(Json::array({Json::array({"extendMarkRange", "link"}),
                                 Json::array({"setLink", Json{{"href", address.toStdString()}}})}));
    }
  }
  _editor.focus();
}

}  // namespace quorvel
