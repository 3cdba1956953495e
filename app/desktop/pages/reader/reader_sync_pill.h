#pragma once

// The reader's own sync pill in its header: how the open paper's marks stand
// with the service (syncing, synced, queued on this computer, in conflict),
// and a panel that explains the queue, offers a choice for each conflict and
// lists the user's devices with their last contact.

#include <QDateTime>
#include <QMargins>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "features/reader/reader_sync_view.h"
#include "models/json.h"

class QVBoxLayout;

namespace quorvel {

class AppController;
struct AnnotationDevice;
class ChromePopover;
class ChromePopoverController;
class ReaderSyncIndicator;
class ToastController;

// The pill in the reader's header: an icon and the state's title on a
// rounded box, and the popover of details it opens.
struct SyncPillStyle {
  int height = 36;
  double radius = 10;
  double padX = 12;
  double icon = 15;
  double iconGap = 9;
  // Where the title starts: past the padding, the icon and the gap.
  double textLeft = 36;
  double titleSize = 11;
  int titleWeight = 500;
  double popoverWidth = 326;
  double popoverGap = 8;
};
inline constexpr SyncPillStyle kSyncPillStyle;

// The details panel's geometry and type.
struct SyncPanelStyle {
  QMargins head{14, 10, 8, 10};
  double closeSize = 22;
  double closeIcon = 13;
  QMargins notice{14, 8, 14, 8};
  QMargins conflict{14, 10, 14, 10};
  // The buttons sit under the sentence, past its icon.
  QMargins conflictButtons{26, 4, 0, 0};
  double buttonHeight = 28;
  QMargins device{14, 8, 14, 8};
  int deviceSpacing = 10;
  // The box at the start of a device row, holding its kind's picture.
  int kindBox = 28;
  double kindRadius = 8;
  double kindIcon = 15;
  QMargins footer{14, 10, 14, 12};
  double titleSize = 11;
  double textSize = 12;
  double nameSize = 13;
  double noteSize = 11;
  double monoSize = 11;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
};
inline constexpr SyncPanelStyle kSyncPanelStyle;

// The status line of this computer's device row.
struct DeviceStatus {
  QString text;
  enum class Tone { danger, warning, success, muted } tone = Tone::muted;
  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};
// `lastSync` is the application's last sync; a paper never synced says so
// instead of claiming to be up to date.
DeviceStatus currentDeviceStatus(qsizetype conflicts, ReaderSyncState state, qsizetype queued,
                                 const std::optional<QDateTime>& lastSync, const QDateTime& now);
// "One note on page 7 was edited on this computer and on another at the same time."
QString conflictSentence(const Json& conflict);
// The queue notice of the panel.
QString queueNotice(const QList<Json>& payloads, qsizetype queued);
// The picture of a device row by the device's kind, compared exactly: a
// laptop, a tablet, a phone, or a monitor for any other kind ("desktop").
Icon deviceKindIcon(const QString& kind);

class ReaderSyncPill : public KitWidget {
  Q_OBJECT

 public:
  ReaderSyncPill(ReaderSyncIndicator& sync, AppController& app, ToastController& toasts,
                 ChromePopoverController& popover, QWidget* parent = nullptr);
  ~ReaderSyncPill() override;

  void refresh();
  // Opens the panel (when it is not open already) with the devices asked
  // for again, so it shows where the marks stand now.
  void openDetails();
  [[nodiscard]] const ReaderSyncView& view() const { return _view; }
  [[nodiscard]] ChromePopover* popover() const { return _popover; }
  void setOnSettings(std::function<void()> onSettings) { _onSettings = std::move(onSettings); }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Annotation sync: ") + _view.title;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The open panel is a host whose content is made again whenever what it
  // shows changes (devices answered, a settle ended, the queue moved).
  QWidget* buildPanel(QWidget* parent, std::function<void()> close);
  QWidget* buildPanelContent(QWidget* parent, const std::function<void()>& close);
  void addPanelHead(QVBoxLayout* column, const std::function<void()>& close);
  void addQueueNotice(QVBoxLayout* column);
  void addConflict(QVBoxLayout* column, const Json& conflict);
  void addDevice(QVBoxLayout* column, const AnnotationDevice& device, qsizetype conflicts,
                 const QDateTime& now);
  void addPanelFooter(QVBoxLayout* column, const std::function<void()>& close);
  void refillPanel();
  QCoro::Task<> settle(Json conflict, QString strategy);

  QPointer<ReaderSyncIndicator> _sync;
  AppController& _app;
  ToastController& _toasts;
  ChromePopover* _popover = nullptr;
  ReaderSyncView _view;
  // The pill has been drawn for some view (the first refresh always draws).
  bool _drawn = false;
  std::optional<QString> _settling;
  QPointer<QWidget> _panelHost;
  QPointer<QWidget> _panelContent;
  std::function<void()> _panelClose;
  std::function<void()> _onSettings;
};

}  // namespace quorvel
