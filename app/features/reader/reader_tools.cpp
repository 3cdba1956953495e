/*
 * Changes the active tool and the pen and colour settings on behalf of the reader. The setters
 * store the new value before they notify, so a listener that reads back during the notification
 * sees it.
 */
#include "features/reader/reader_tools.h"

#include <algorithm>

#include "features/reader/reader_controller.h"
#include "features/reader/reader_selection.h"

namespace quorvel {

ReaderTools::ReaderTools(ReaderController& reader) : QObject(&reader), _reader(reader) {}

void ReaderTools::setTool(ReaderTool tool) {
  // Compared with the tool before the call: pen while pen is active gives select.
  _tool = tool == _tool ? ReaderTool::select : tool;
  if (tool != ReaderTool::note) _reader.selectionPart().dropPendingNote();
  _reader.notify(ReaderController::toolChanged | ReaderController::noteChanged);
}

void ReaderTools::setColour(const QString& key) {
  _colourKey = key;
  _reader.notify(ReaderController::toolChanged);
}

void ReaderTools::setInk(const QString& hex) {
  _inkColour = hex;
  _reader.notify(ReaderController::toolChanged);
}

void ReaderTools::setInkWidth(int key) {
  // 0 becomes 1 and 9 becomes 3.
  _inkWidth = std::clamp(key, 1, 3);
  _reader.notify(ReaderController::toolChanged);
}

}  // namespace quorvel

#include "moc_reader_tools.cpp"
