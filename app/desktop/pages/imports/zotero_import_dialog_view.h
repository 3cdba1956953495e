#pragma once

// The content of the Zotero import dialog, apart from its opening so that
// tests can build it over a controller of their own.

#include <QPointer>

#include <optional>

#include "desktop/pages/imports/integration_dialog.h"

class QVBoxLayout;

namespace quorvel {

class AppController;
class DTextField;
class ModalRoute;
class ZoteroImportController;

class ZoteroImportDialogView : public IntegrationDialog {
  Q_OBJECT
 public:
  // `close` closes the dialog (its route); `reconnect` runs after it closed.
  ZoteroImportDialogView(ZoteroImportController& controller, AppController& app, bool canSpend, Action close,
                         Action reconnect, QWidget* parent = nullptr);
  ~ZoteroImportDialogView() override;

  [[nodiscard]] DTextField* keyField() const { return _key; }
  [[nodiscard]] DTextField* webdavUrlField() const { return _url; }
  [[nodiscard]] DTextField* webdavUserField() const { return _user; }
  [[nodiscard]] DTextField* webdavPasswordField() const { return _password; }
  [[nodiscard]] const std::optional<QString>& chosenFile() const { return _file; }
  // The platform's pick, for the RDF tab's button (tests give a path).
  void chooseFile(const QString& path);
  [[nodiscard]] bool sourceReady() const;
  void runPreview();

 private:
  void rebuild();
  void buildSourceForm();
  QWidget* buildPreview();
  QWidget* buildRun();
  QCoro::Task<> preview();
  QCoro::Task<> pickFile();

  QPointer<ZoteroImportController> _controller;
  AppController& _app;
  bool _canSpend;
  Action _close, _reconnect;
  QWidget* _content;
  QWidget* _top;
  QWidget* _source;
  QWidget* _apiPane;
  QWidget* _rdfPane;
  QWidget* _webdav;
  QWidget* _main;
  QWidget* _bottom;
  DTextField* _key;
  DTextField* _url;
  DTextField* _user;
  DTextField* _password;
  DButton* _webdavToggle;
  DButton* _fileButton;
  TextLabel* _fileName;
  QWidget* _tabs;
  std::optional<QString> _file;
  bool _webdavShown = false;
  // The run view is built again on every change; it is heard when it says something new.
  LiveRegionMemo _runSaid;
};

}  // namespace quorvel
