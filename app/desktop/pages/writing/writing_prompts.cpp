/*
 * Asks what to do when an uploaded file's name is already taken. askClash opens the dialog that
 * buildClashDialog makes around the text of clashBody, and the button pressed closes the route
 * with a ClashChoice, which the coroutine returns.
 */
#include "desktop/pages/writing/writing_prompts.h"

#include <QVBoxLayout>

#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

QString clashBody(const UploadClash& clash) {
  // An empty folder stands for the top level and is given words, so the sentence still reads
  // whole.
  const QString folder = clash.folder.isEmpty() ? QStringLiteral("the top folder") : clash.folder;
  return QStringLiteral("A file called ") + clash.name + QStringLiteral(" is already in ") + folder +
         QStringLiteral(". Replace it, or keep both and name the new one ") + clash.suggestedName + u'.';
}

QWidget* buildClashDialog(ModalRoute& route, const UploadClash& clash) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 10, 0, 0);
  auto* text = new TextLabel(clashBody(clash), [](const QuorvelType& type) {
    return type.sans(14, {.colour = type.tokens().inkSecondary, .height = 1.55});
  });
  text->setWrap(true);
  column->addWidget(text);
  // Each button holds a reference to the route, so the route must outlive the dialog.
  const auto button = [&route](const QString& label, DButtonVariant variant, ClashChoice choice) {
    auto* made = new DButton(label, [&route, choice] { route.closeWith(choice); });
    made->setVariant(variant);
    made->setHeight(36);
    made->setFontSize(13);
    return made;
  };
  return new DDialog(QStringLiteral("Replace ") + clash.name + u'?', body,
                     {button(QStringLiteral("Cancel"), DButtonVariant::secondary, ClashChoice::cancel),
                      button(QStringLiteral("Keep both"), DButtonVariant::secondary, ClashChoice::keepBoth),
                      button(QStringLiteral("Replace"), DButtonVariant::danger, ClashChoice::replace)},
                     440);
}

// The clash is taken by value because the coroutine is suspended while the dialog is open.
QCoro::Task<ClashChoice> askClash(QWidget* context, UploadClash clash) {
  // Named before it is awaited: g++ 12 destroys a lambda temporary inside a
  // co_await expression twice.
  DialogBuilder builder = [clash](ModalRoute& route) { return buildClashDialog(route, clash); };
  const std::optional<ClashChoice> choice = co_await showDDialog<ClashChoice>(context, std::move(builder));
  // Closing without a choice counts as cancel, so a file is replaced only on an explicit press.
  co_return choice.value_or(ClashChoice::cancel);
}

}  // namespace quorvel
