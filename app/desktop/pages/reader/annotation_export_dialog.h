#pragma once

// The annotation export dialog: where the notes go, what each mark includes
// and what the export covers, with a preview the service renders after every
// choice; its primary button saves the file, copies the text or appends to a
// writing draft. A preview answer is shown only while it answers the latest
// choice: a slower older answer never replaces a newer one.

#include <QMap>
#include <QMargins>
#include <QPoint>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "desktop/pages/reader/annotation_export_choices.h"
#include "desktop/pages/reader/reader_dialog_frame.h"
#include "desktop/pages/reader/reader_services.h"
#include "features/reader/annotation_export_controller.h"
#include "models/writing.h"

namespace quorvel {

class DButton;
class DMenu;
class ExportOptionRow;
class ReaderController;
class TextLabel;
template <class T>
class DSegmented;

// The export dialog: its option rows (a destination with icon, label and
// description, or a checkbox), the options' and the preview's columns, and
// the footer's buttons.
struct AnnotationExportStyle {
  int destinationHeight = 50;
  int checkboxHeight = 28;
  double rowRadius = 8;
  double focusPen = 2;
  // A destination row.
  double iconLeft = 12;
  double icon = 16;
  double textLeft = 40;
  // The room kept at the right of the text for the check.
  double textRightRoom = 36;
  double labelTop = 8;
  double labelHeight = 18;
  double descriptionTop = 27;
  double descriptionHeight = 16;
  double checkRight = 28;
  double check = 14;
  // A checkbox row.
  double boxLeft = 2;
  double box = 16;
  double boxRadius = 4;
  double boxCheck = 12;
  double boxTextLeft = 28;
  // Type.
  double labelSize = 13;
  int labelWeight = 500;
  double smallSize = 11;
  double noteSize = 12;
  double capsSize = 10;
  double capsSpacing = 0.08;
  int capsWeight = 600;
  double previewSize = 11;
  double previewHeight = 1.75;
  // The options' column.
  QMargins columnMargins{24, 20, 24, 20};
  int capsGap = 9;
  int destinationGap = 7;
  QMargins chooserMargins{0, 2, 0, 10};
  int chooserSpacing = 8;
  double chooserHeight = 32;
  int includeGap = 8;
  int scopeGap = 16;
  double menuWidth = 300;
  QPoint menuOffset{0, 4};
  // The preview's column.
  int previewSpacing = 10;
  int headingSpacing = 8;
  int previewMinHeight = 200;
  int previewMaxHeight = 440;
  int previewStretch = 10;
  // The footer.
  int footerSpacing = 8;
  double buttonHeight = 36;
};
inline constexpr AnnotationExportStyle kAnnotationExportStyle;

class AnnotationExportDialog : public ReaderDialogFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 820;
  static constexpr Clock::Duration kDebounce = std::chrono::milliseconds(250);
  static inline const QString kFailed = QStringLiteral("The export did not complete. Try again.");

  AnnotationExportDialog(AnnotationExportController controller, std::optional<qint64> markCount,
                         ExportDestination initialDestination, std::optional<ExportFolder> folder,
                         ReaderServices services, ModalRoute* route, QWidget* parent = nullptr);
  ~AnnotationExportDialog() override;

  // Choices, as a click on their rows makes them.
  void chooseDestination(ExportDestination destination);
  void toggleInclude(const QString& key);
  void chooseScope(ExportScope scope);
  void chooseWriting(const QString& writingId);
  void run();

  [[nodiscard]] ExportDestination destination() const { return _target; }
  [[nodiscard]] ExportScope scope() const { return _scope; }
  [[nodiscard]] const Json& include() const { return _include; }
  [[nodiscard]] bool preparing() const { return _preparing; }
  [[nodiscard]] bool running() const { return _running; }
  [[nodiscard]] const std::optional<Json>& preview() const { return _preview; }
  [[nodiscard]] qint64 count() const;
  [[nodiscard]] std::optional<WritingSummary> chosenWriting() const;
  [[nodiscard]] QList<ExportScopeOption> scopeOptions() const;
  [[nodiscard]] bool canRun() const;

 private:
  void changed(bool immediately = false);
  QCoro::Task<> loadPreview();
  QCoro::Task<> loadWritings();
  QCoro::Task<> runAction();
  // The message to show, or none when the user cancelled the save.
  QCoro::Task<std::optional<QString>> save();
  QCoro::Task<std::optional<QString>> copy();
  QCoro::Task<std::optional<QString>> append();
  [[nodiscard]] Json request(const QString& format) const;
  void refresh();
  void buildBody();
  void buildFooter();
  void openWritingMenu();

  AnnotationExportController _controller;
  std::optional<qint64> _markCount;
  std::optional<ExportFolder> _folder;
  ReaderServices _services;
  QPointer<ModalRoute> _route;

  ExportDestination _target;
  ExportScope _scope;
  Json _include;
  std::optional<QString> _writingId;
  std::optional<QList<WritingSummary>> _writings;
  bool _writingsFailed = false;
  bool _writingsLoading = false;
  std::optional<Json> _preview;
  bool _preparing = true;
  std::unique_ptr<TimerHandle> _debounce;
  qint64 _generation = 0;
  bool _running = false;

  QMap<ExportDestination, ExportOptionRow*> _targetRows;
  QMap<QString, ExportOptionRow*> _includeRows;
  QWidget* _draftChooser = nullptr;
  TextLabel* _draftNote = nullptr;
  DButton* _draftBox = nullptr;
  DMenu* _writingMenu = nullptr;
  DSegmented<ExportScope>* _scopes = nullptr;
  TextLabel* _extension = nullptr;
  TextLabel* _previewText = nullptr;
  TextLabel* _summary = nullptr;
  DButton* _runButton = nullptr;
};

// Opens the dialog for the reader's paper and colour filter over the window of
// `context`; completes once it closed.
QCoro::Task<> showReaderExportDialog(QWidget* context, ExportDestination destination,
                                     std::optional<ExportFolder> folder, ReaderController& reader,
                                     ReaderServices services);

}  // namespace quorvel
