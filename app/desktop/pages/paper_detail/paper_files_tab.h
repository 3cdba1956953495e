#pragma once

// The files tab: the paper's main PDF, its other attachments and the uploads
// under way. Everyone may download (the main PDF only with the export right);
// members who may edit the library add files by picking or dropping them,
// make a PDF attachment the main file and remove attachments. The dashed drop
// target is also offered to other tabs as PaperDropZone.

#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "models/paper_files.h"

class QLayout;

namespace quorvel {

class DButton;
class PaperDetailController;
struct PendingUpload;

// The dashed target files are dropped on (the files tab's, the poster
// tab's); a click anywhere on it runs its tap action. A drop target without
// one still shows the hand pointer; a zone that only tells where files would
// go (`dropTarget` off, no action) is plain text.
class PaperDropZone : public PaperTapTarget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString subtitle;
    Icon icon = icons::upload;
    std::function<void()> onTap;
    QMargins inset = QMargins(34, 58, 34, 58);
    // Lines the subtitle may wrap onto before it is cut.
    int subtitleLines = 1;
    bool dropTarget = true;
  };
  explicit PaperDropZone(Options options, QWidget* parent = nullptr);

  // Files are dragged over the zone.
  void setOver(bool over);
  [[nodiscard]] bool over() const { return _over; }
  [[nodiscard]] const Options& options() const { return _options; }

  [[nodiscard]] QString accessibleFallbackName() const override { return _options.title; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return tappable() ? QAccessible::Button : QAccessible::StaticText;
  }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options _options;
  bool _over = false;
};

// "Saved 1 file", "Saved 3 files".
QString savedFilesToast(int count);
// The percentage of an upload's row: "50%", "finishing" above 99.
QString uploadShare(double progress);

class PaperFilesTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr Clock::Duration flashTime = std::chrono::milliseconds(1400);
  struct Inputs {
    bool canEdit = false;
    bool canExport = false;
    std::function<void()> onRead;
    // The platform's dialogs: several files to attach (empty when
    // cancelled), a folder to save into (none when cancelled).
    std::function<QCoro::Task<QStringList>()> pickFiles;
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    std::function<void(const QString& text)> toast;
    // Asks before a removal.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
    // The main row's translate control, when the page offers one.
    std::function<QWidget*(QWidget* parent)> translateButton;
    Clock* clock = nullptr;
  };
  PaperFilesTab(PaperDetailController& controller, Inputs inputs, QWidget* parent = nullptr);
  ~PaperFilesTab() override;

  // The id of the row showing "Saved" ("main" for the main file).
  [[nodiscard]] const std::optional<QString>& flashed() const { return _flashed; }
  [[nodiscard]] PaperDropZone* dropZone() const { return _zone; }
  // Files dropped on the zone (what the drop target reports).
  void dropped(const QStringList& paths);
  void dragOver(bool over);

 private:
  void rebuild();
  // The steps of rebuild.
  QLayout* header(bool loadingFirst, bool exist);
  QLayout* loadingRow();
  QLayout* errorRow();
  QWidget* uploadRow(const PendingUpload& upload, QWidget* list);
  QWidget* dropTarget();
  QWidget* mainRow(const PaperMainFile& file, QWidget* parent);
  QWidget* fileRow(const PaperAttachment& attachment, QWidget* parent);
  QWidget* saveButton(const QString& name, bool saved, std::function<void()> press, QWidget* parent);
  void flash(const QString& id);
  QCoro::Task<> pick();
  QCoro::Task<> saveAll();
  QCoro::Task<> remove(PaperAttachment attachment);
  QCoro::Task<> saveOne(std::optional<PaperAttachment> attachment, QString name);

  PaperDetailController& _controller;
  Inputs _inputs;
  QWidget* _content = nullptr;
  PaperDropZone* _zone = nullptr;
  std::optional<QString> _flashed;
  std::unique_ptr<TimerHandle> _flashTimer;
  bool _over = false;
};

}  // namespace quorvel
