#pragma once

// The reader's own sync pill in its header: how the open paper's marks stand
// with the service (syncing, synced, queued on this computer, in conflict),
// and a panel that explains the queue, offers a choice for each conflict and
// lists the user's devices with their last contact.

#include <QDateTime>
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
  std::optional<QString> _settling;
  QPointer<QWidget> _panelHost;
  QPointer<QWidget> _panelContent;
  std::function<void()> _panelClose;
  std::function<void()> _onSettings;
};

}  // namespace quorvel
