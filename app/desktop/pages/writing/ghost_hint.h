#pragma once

// The small card under a ghost suggestion: where it comes from and which
// keys act on it; and the layer over the editor that places it below the
// line in which the suggestion ends (or where the block editor says).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class DIconButton;
class TextLabel;
class WritingEditorHandle;

class GhostHint : public QWidget {
  Q_OBJECT
 public:
  // `grounding`: the library papers the suggestion rests on; the callback,
  // when given, opens the suggestion in the assistant.
  explicit GhostHint(int grounding = 0, std::function<void()> openInAssistant = {},
                     QWidget* parent = nullptr);
  void setGrounding(int grounding, std::function<void()> openInAssistant);

  static QString labelFor(int grounding);
  [[nodiscard]] TextLabel* label() const { return _label; }
  [[nodiscard]] DIconButton* openButton() const { return _open; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextLabel* _label = nullptr;
  DIconButton* _open = nullptr;
};

// Lays one hint over the editor area; moves it whenever the handle's
// geometry changes.
class GhostHintLayout : public QWidget {
  Q_OBJECT
 public:
  GhostHintLayout(WritingEditorHandle& handle, QWidget* parent = nullptr);
  void setHint(QWidget* hint);
  // Where the hint goes in this widget, or none when it is not shown.
  [[nodiscard]] std::optional<QRect> hintGeometry() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  WritingEditorHandle& _handle;
  QPointer<QWidget> _hint;
};

}  // namespace quorvel
