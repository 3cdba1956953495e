#pragma once

// The dialogs that send a scope's papers to a Zotero collection or to the
// Notion database chosen on the web, over a controller each made for the
// dialog: the connection check (again when the window gets the focus), the
// destination, the start and the run until it ends. Closing during a run
// says that it goes on in the background.

#include <QPointer>

#include <QCoroTask>

#include <memory>

#include "desktop/pages/imports/integration_dialog.h"
#include "features/library/cite_export.h"
#include "models/send_scope.h"

namespace quorvel {

class AppController;
class DesktopPlatform;
class IntegrationSendController;
class NotionSendController;
class ProjectSession;
class ToastController;
class ZoteroSendController;

// What the citation export is opened with when the user prefers a file.
CiteExportRequest citeExportFor(const SendScope& scope);

// The frame both sends share: the controller's life, the online state, the
// window's focus and the background toast.
class SendDialogView : public IntegrationDialog {
  Q_OBJECT
 public:
  ~SendDialogView() override;
  // Says, once, that a started run goes on; called when the dialog closes.
  void closing();

 protected:
  SendDialogView(const QString& title, IntegrationSendController& controller, AppController& app,
                 DesktopPlatform* platform, ToastController* toasts, QString backgroundToast,
                 std::function<void(bool)> close, Action reconnect);
  virtual void rebuild() = 0;
  virtual void load() = 0;
  virtual void refresh() = 0;
  [[nodiscard]] virtual bool hasConnection() const = 0;
  [[nodiscard]] bool online() const;
  void close(bool useFileExport);
  // The steps of a send's constructor once it is whole: its parent and name,
  // the first load when online, and the first build.
  void open(QWidget* parent, const QString& name);
  QWidget* reconnectBanner(const QString& action);
  QWidget* runView(const QString& target);

  AppController& _app;
  std::function<void(bool)> _close;
  Action _reconnect;

 private:
  void appChanged();

  QPointer<IntegrationSendController> _base;
  QPointer<ToastController> _toasts;
  QString _backgroundToast;
  bool _wasOnline = true;
  bool _closed = false;
  // The run view is built again on every change; it is heard when it says something new.
  LiveRegionMemo _runSaid;
};

// The part of the frame that reads the send's own controller: its load and
// connection check, the body while there is no form to show, and the footer.
template <class Controller>
class SendDialogOf : public SendDialogView {
 public:
  ~SendDialogOf() override;
  [[nodiscard]] Controller& controller() const { return *_controller; }

 protected:
  // `service` names the destination in the dialog's texts ("Zotero").
  SendDialogOf(QString service, QString backgroundToast, std::unique_ptr<Controller> controller,
               AppController& app, DesktopPlatform* platform, ToastController* toasts,
               std::function<void(bool)> close, Action reconnect);
  void load() override;
  void refresh() override;
  [[nodiscard]] bool hasConnection() const override;
  // The run once started, the reconnect banner, offline, the check under way
  // or failed; null when the send's own form or state decides the body.
  [[nodiscard]] QWidget* statusBody();
  [[nodiscard]] QWidget* offlineBanner() const;
  // Cancel (Close once started) and, before the start, "Send papers".
  void setFooter(bool offerSend);

  QString _service;
  std::unique_ptr<Controller> _controller;
};

class ZoteroSendDialogView : public SendDialogOf<ZoteroSendController> {
  Q_OBJECT
 public:
  ZoteroSendDialogView(std::unique_ptr<ZoteroSendController> controller, AppController& app,
                       DesktopPlatform* platform, ToastController* toasts, std::function<void(bool)> close,
                       Action reconnect, QWidget* parent = nullptr);

 protected:
  void rebuild() override;

 private:
  QWidget* form();
  QWidget* disconnected();
};

class NotionSendDialogView : public SendDialogOf<NotionSendController> {
  Q_OBJECT
 public:
  NotionSendDialogView(std::unique_ptr<NotionSendController> controller, AppController& app,
                       DesktopPlatform* platform, ToastController* toasts, std::function<void(bool)> close,
                       Action reconnect, QWidget* parent = nullptr);

 protected:
  void rebuild() override;

 private:
  QWidget* form();
};

QCoro::Task<> showZoteroSendDialog(QWidget* context, SendScope scope, ProjectSession& session);
QCoro::Task<> showNotionSendDialog(QWidget* context, SendScope scope, ProjectSession& session);

enum class PaperSendTarget { zotero, notion };
// The send dialog for the papers a paper menu acts on, one paper titled by
// its title: every paper menu sends through this.
void startPapersSend(QWidget* context, ProjectSession& session, const QList<qint64>& paperIds,
                     const std::optional<QString>& title, PaperSendTarget target);

}  // namespace quorvel
