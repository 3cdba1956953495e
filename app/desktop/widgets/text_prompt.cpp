/*
 * Builds a one-field dialog and hands its trimmed text back through the modal route. Enter in the
 * field and the confirm button both close the route with the text, while Cancel closes it without
 * a value. The confirm button follows the field: each change of the text decides again whether it
 * has an action.
 */
#include "desktop/widgets/text_prompt.h"

#include <QPointer>
#include <QVBoxLayout>

#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

namespace {

// The prompt's dialog: it owns the field (and so the text) for its lifetime.
class TextPrompt final : public DDialog {
 public:
  TextPrompt(ModalRoute& route, const QString& title, QWidget* body, DTextField* field, DButton* cancel,
             DButton* confirm, bool allowEmpty)
      : DDialog(title, body, {cancel, confirm}, 420),
        _route(&route),
        _field(field),
        _confirm(confirm),
        _allowEmpty(allowEmpty) {
    // Enter does not go through the confirm button, so the empty check is repeated here; text of
    // spaces alone trims to empty and leaves the dialog open.
    const auto submit = [this] {
      const QString text = _field->text().trimmed();
      if (text.isEmpty() && !_allowEmpty) return;
      if (_route) _route->closeWith(text);
    };
    _field->setOnSubmitted([submit](const QString&) { submit(); });
    _field->setOnChanged([this](const QString&) { refresh(); });
    // Sets the button for the starting text, which promptText has put in the field before
    // constructing the dialog.
    refresh();
  }

 private:
  void refresh() {
    // The action is rebuilt on every change of the text.
    const bool ready = !_field->text().trimmed().isEmpty() || _allowEmpty;
    // An empty Action leaves the button with nothing to run. With allowEmpty it has an action from
    // the start, and confirming an empty field returns an empty string, not an absent value.
    _confirm->setOnPressed(ready ? Action([this] {
      const QString text = _field->text().trimmed();
      if (_route) _route->closeWith(text);
    })
                                 : Action());
  }

  QPointer<ModalRoute> _route;
  DTextField* _field;
  DButton* _confirm;
  bool _allowEmpty;
};

}  // namespace

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString title, QString label,
                                               QString initial, QString action, bool allowEmpty) {
  auto dialog = [&](ModalRoute& route) -> QWidget* {
    DTextField::Options options;
    options.height = 36;
    options.fontSize = 13;
    options.maxLines = 1;
    options.autofocus = true;
    options.strongBorder = true;
    options.maxLength = 255;
    auto* field = new DTextField(options);
    // The starting text is cut to the same 255 characters that the field's maxLength sets for
    // typing.
    field->setText(initial.left(255));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 0);
    column->addWidget(new DFormField(label, field));
    const auto sized = [](DButton* button) {
      button->setHeight(36);
      button->setFontSize(13);
      button->setIconSize(14);
      return button;
    };
    QPointer<ModalRoute> target(&route);
    auto* cancel = sized(new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    }));
    auto* confirm = sized(new DButton(action));
    confirm->setVariant(DButtonVariant::primary);
    return new TextPrompt(route, title, body, field, cancel, confirm, allowEmpty);
  };
  co_return co_await showDDialog<QString>(context, dialog);
}

}  // namespace quorvel
