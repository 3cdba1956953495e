#pragma once

// What the phone and tablet capture sheet shows, apart from its widgets: the
// capture it adopted, the way its card shows it, the picker that replaces the
// form, and every text and enabled state the form derives from the capture
// controller. The view owns one for as long as the sheet is open and asks it
// after each change of the controller or the application.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "features/mobile_shell/capture_format.h"

namespace quorvel {

class AppController;
class CaptureController;

enum class CaptureCardMode { file, reference, field };
enum class CapturePick { project, folder };

// "All papers" without a chosen folder, or for one the controller does not
// list; else the chosen folder's path label.
QString folderLabel(const CaptureController& captures);
// The last name of folderLabel.
QString folderLeaf(const CaptureController& captures);

class CaptureSheetState {
 public:
  // Reads a shared file's size; none when the file system cannot tell.
  using FileSize = std::function<std::optional<qint64>(const QString& path)>;

  // Adopts the controller's pending capture at once. Both objects outlive
  // the state.
  CaptureSheetState(CaptureController& captures, AppController& app, FileSize fileSize = {});

  // After a change of the controller: true when a new capture arrived and was
  // adopted (the view then sets its field to fieldText() and closes any
  // picker). A capture that replaced the pending one while the field's own
  // edit was handed on is only remembered, so the text being typed stays.
  bool follow();
  // The field's change handler.
  void identifierEdited(const QString& text);

  [[nodiscard]] CaptureCardMode mode() const;
  [[nodiscard]] bool autofocus() const { return _autofocus; }
  [[nodiscard]] const QString& fieldText() const { return _fieldText; }
  [[nodiscard]] std::optional<qint64> fileSize() const { return _fileSize; }

  [[nodiscard]] const std::optional<CapturePick>& pick() const { return _pick; }
  void openPick(CapturePick pick) { _pick = pick; }
  void closePick() { _pick.reset(); }

  // ---- The header
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString leadingLabel() const;
  [[nodiscard]] bool saveShown() const { return !_pick.has_value(); }
  [[nodiscard]] bool saveEnabled() const;

  // ---- The form
  [[nodiscard]] QString cardTitle() const;
  [[nodiscard]] QString cardMeta() const;
  [[nodiscard]] std::optional<QString> rejectedNote() const;
  [[nodiscard]] std::optional<QString> failedNote() const;
  [[nodiscard]] std::optional<QString> gateNote() const;
  [[nodiscard]] QString projectValue() const;
  [[nodiscard]] bool projectChoiceEnabled() const;
  [[nodiscard]] QString folderValue() const { return folderLabel(_captures); }
  [[nodiscard]] bool folderChoiceEnabled() const;
  [[nodiscard]] QString buttonLabel() const;
  [[nodiscard]] bool buttonEnabled() const;
  [[nodiscard]] bool buttonBusy() const;

  // Saves as the sheet's button and "Save" do: a failed attempt is retried,
  // nothing happens while the capture cannot be saved, and a capture saved
  // or queued answers its toast (the view then closes the sheet). Any other
  // end answers none and leaves the form to show it.
  QCoro::Task<std::optional<CaptureToast>> save();

 private:
  void adopt();

  CaptureController& _captures;
  AppController& _app;
  FileSize _readSize;
  // The controller's serial of the capture last adopted.
  std::optional<quint64> _adopted;
  CaptureCardMode _mode = CaptureCardMode::field;
  bool _autofocus = false;
  QString _fieldText;
  std::optional<qint64> _fileSize;
  std::optional<CapturePick> _pick;
  bool _editing = false;
};

}  // namespace quorvel
