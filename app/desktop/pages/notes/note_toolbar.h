#pragma once

// The note pane's second bar: the body as rich blocks or as Markdown, the
// Markdown sub-tabs (Write, Preview) or the rich formatting row, and the
// reminder that "[[" links papers and notes. It holds no note data.

#include <functional>

#include "desktop/pages/notes/note_surfaces.h"

namespace quorvel {

class DButton;
class NoteFormatting;
class PlainEditorController;

class NoteToolbar : public NoteSurface {
 public:
  struct Actions {
    std::function<void(const QString& mode)> setMode;
    std::function<void(bool preview)> setPreviewTab;
    // Shows a short message (a refused link address).
    std::function<void(const QString&)> message;
  };

  NoteToolbar(PlainEditorController& editor, Actions actions, QWidget* parent = nullptr);

  // `formatting`: the rich formatting row runs here (an editable note
  // without inline images, in rich mode).
  void setValues(bool markdown, bool previewTab, bool formatting);

  [[nodiscard]] NoteFormatting* formatting() const { return _formatting; }

 private:
  DButton* _rich = nullptr;
  DButton* _markdown = nullptr;
  QWidget* _separator = nullptr;
  DButton* _write = nullptr;
  DButton* _preview = nullptr;
  NoteFormatting* _formatting = nullptr;
};

}  // namespace quorvel
