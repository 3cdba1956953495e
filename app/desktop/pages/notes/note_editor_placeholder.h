#pragma once

// The note pane while no note can be shown: "Opening note…" while the note
// opens, or, once it is known to be gone, why and a way to close it.

#include <functional>

#include "desktop/pages/notes/note_surfaces.h"

namespace quorvel {

class DButton;
class TextLabel;

class NoteEditorPlaceholder : public NoteSurface {
 public:
  explicit NoteEditorPlaceholder(std::function<void()> close, QWidget* parent = nullptr);

  void setMissing(bool missing);

 private:
  TextLabel* _title = nullptr;
  TextLabel* _text = nullptr;
  DButton* _close = nullptr;
};

}  // namespace quorvel
