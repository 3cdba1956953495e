#pragma once

// The block editor's side of the writing page's editor handle: each handle
// operation forwards to the page's PlainEditorController, top-level blocks
// standing for lines; while attached, the controller's caret, geometry and
// find status are mirrored into the handle. The block editor has no
// replacing and no search options, so those report unavailable.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "desktop/pages/writing/writing_editor_handle.h"

namespace quorvel {

class PlainEditorController;

class PlainEditorSurface : public EditorSurface {
 public:
  PlainEditorSurface(PlainEditorController& controller, WritingEditorHandle& handle);
  ~PlainEditorSurface() override;
  PlainEditorSurface(const PlainEditorSurface&) = delete;
  PlainEditorSurface& operator=(const PlainEditorSurface&) = delete;

  void attach();
  void detach();
  [[nodiscard]] bool listening() const { return _listening; }

  void goToLine(int line) override;
  void revealLine(int line) override;
  bool insertAtCursor(const QString& text) override;
  bool insertHtml(const QString& html) override;
  bool insertBlock(const QString& text) override;
  void find(const QString& query, const WritingSearchOptions& options) override;
  void findStep(int delta) override;
  [[nodiscard]] QString selectedText() const override;
  [[nodiscard]] QString beforeCursor(int count) const override;
  [[nodiscard]] int cursorLine() const override;
  [[nodiscard]] std::optional<QPointF> caretPoint() const override;
  [[nodiscard]] std::optional<LineAnchor> lineAnchor(int line) const override;
  bool setGhost(const std::optional<QString>& text) override;
  [[nodiscard]] bool hasGhost() const override;
  [[nodiscard]] std::optional<int> ghostLine() const override;
  [[nodiscard]] std::optional<QRectF> ghostHintRect() const override;
  void focus() override;

 private:
  void mirrorCursor();
  void mirrorFind();

  QPointer<PlainEditorController> _controller;
  WritingEditorHandle& _handle;
  bool _listening = false;
  QList<QMetaObject::Connection> _links;
};

// Keeps the surface attached exactly while the block editor it wraps is
// shown: attached when first shown, detached when removed.
class PlainEditorAttachment : public QWidget {
 public:
  PlainEditorAttachment(PlainEditorSurface* surface, QWidget* child, QWidget* parent = nullptr);
  ~PlainEditorAttachment() override;
  // Rebuilt with another surface: the old one detaches, the new attaches.
  void setSurface(PlainEditorSurface* surface);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PlainEditorSurface* _surface = nullptr;
  QWidget* _child = nullptr;
  bool _shown = false;
};

}  // namespace quorvel
