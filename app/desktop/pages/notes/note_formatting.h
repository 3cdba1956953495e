#pragma once

// The rich-mode formatting row of the note toolbar: heading, bold, italic,
// the two lists and a link, each drawn pressed while its state holds at the
// rich selection. The commands act on the rich document through the editor's
// controller; the link asks for an address and refuses one that is unsafe.

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace quorvel {

class DIconButton;
class PlainEditorController;

class NoteFormatting : public QWidget {
 public:
  NoteFormatting(PlainEditorController& editor, std::function<void(const QString&)> message,
                 QWidget* parent = nullptr);

  // Reads what is active at the rich selection; a hidden row waits.
  void refresh();
  // Asks for a link address and puts it on the rich selection.
  QCoro::Task<> promptLink();

 private:
  PlainEditorController& _editor;
  std::function<void(const QString&)> _message;
  QList<DIconButton*> _buttons;
};

}  // namespace quorvel
