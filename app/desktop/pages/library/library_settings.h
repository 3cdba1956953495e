#pragma once

// The "Library settings" dialog: the three shared library settings as
// toggles over the project's LibrarySettingsController, with why they are
// read-only when they are, and the last failure with "Retry".

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class DToggleRow;
class LibrarySettingsController;
class TextLabel;

// Why the toggles cannot be changed, or none when they can (and while the
// settings still load). Without a project record there is nothing to edit.
[[nodiscard]] std::optional<QString> librarySettingsNote(const LibrarySettingsController& controller);

class LibrarySettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit LibrarySettingsView(LibrarySettingsController& controller, QWidget* parent = nullptr);

  [[nodiscard]] bool togglesEnabled() const;
  [[nodiscard]] QString noteText() const;
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] DToggleRow* toggle(int index) const { return _toggles.value(index); }

 private:
  void redraw();

  LibrarySettingsController& _controller;
  QList<DToggleRow*> _toggles;
  TextLabel* _status = nullptr;
  TextLabel* _note = nullptr;
  TextLabel* _error = nullptr;
  QWidget* _retry = nullptr;
};

QCoro::Task<> showLibrarySettings(QWidget* context, LibrarySettingsController& controller,
                                  std::function<void()> openProjectSettings);

}  // namespace quorvel
