#pragma once

// The capture sheet: what will be saved (a shared file, a shared reference,
// or a field for a DOI, arXiv identifier or link), the target project and
// folder, and "Save". The sheet never clears the pending capture; the shell
// does when the sheet closes.

#include <memory>

#include "design/kit_widget.h"
#include "features/mobile_shell/capture_sheet_state.h"

class QVBoxLayout;

namespace quorvel {

class CostQuotes;
class MobileServices;
class TButton;
class TTextField;

class CaptureSheet : public KitWidget {
  Q_OBJECT
 public:
  explicit CaptureSheet(MobileServices& services, QWidget* parent = nullptr);
  ~CaptureSheet() override;

  [[nodiscard]] CaptureSheetState& state() const { return *_state; }
  [[nodiscard]] TTextField* field() const { return _field; }
  [[nodiscard]] TButton* saveButton() const { return _button; }
  [[nodiscard]] QStringList shownTexts() const;
  void save();

 private:
  void onCaptures();
  void rebuild();
  QWidget* buildForm();
  QWidget* buildPicker(CapturePick pick);
  void finish();

  MobileServices& _services;
  std::unique_ptr<CaptureSheetState> _state;
  CostQuotes* _prices;
  QVBoxLayout* _column;
  QWidget* _shown = nullptr;
  TTextField* _field = nullptr;
  TButton* _button = nullptr;
};

}  // namespace quorvel
