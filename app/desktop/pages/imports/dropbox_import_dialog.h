#pragma once

// The "Import from Dropbox" dialog: connect Dropbox through the browser,
// choose a Dropbox folder and a folder of the project, import its PDFs once
// or keep watching it, and follow, stop or repeat the project's recent
// Dropbox imports. All state and every request belong to the dialog's own
// DropboxImportController, made when it opens and disposed when it closes;
// the view draws that state and forwards choices.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AppController;
class DesktopPlatform;
class DesktopServices;
class DropboxImportController;
class ProjectSession;

// One line of an import row under its path: what the service reports, the
// counts, whether it watches, and the project folder it files into.
QString dropboxImportLine(const QString& status, qint64 imported, qint64 skipped, bool watching,
                          const std::optional<QString>& folderLabel);

class DropboxImportView : public KitWidget {
  Q_OBJECT
 public:
  struct Inputs {
    AppController* app = nullptr;
    // Its window events: a focus reads the status again.
    DesktopPlatform* platform = nullptr;
    std::function<void()> close;
  };
  DropboxImportView(std::unique_ptr<DropboxImportController> controller, Inputs inputs,
                    QWidget* parent = nullptr);
  ~DropboxImportView() override;

  // Attaches the controller for the folder the dialog was opened for.
  void attach(std::optional<qint64> folderId);
  [[nodiscard]] DropboxImportController& controller() const { return *_controller; }
  [[nodiscard]] QSize sizeHint() const override;
  // The size is the hint's: the window decides it, not the wrapped texts.
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void scheduleRebuild();
  void rebuild();
  [[nodiscard]] QString signature() const;
  QWidget* buildBody();
  void addConnectCard(QVBoxLayout* column, QWidget* body);
  void addChooser(QVBoxLayout* column, QWidget* body);
  void addImports(QVBoxLayout* column, QWidget* body);
  QWidget* disconnectButton(QWidget* parent, bool ghost);
  QCoro::Task<> confirmDisconnect();

  std::unique_ptr<DropboxImportController> _controller;
  Inputs _inputs;
  QScrollArea* _scroll = nullptr;
  QString _shown;
  bool _rebuildPosted = false;
};

// Shows the dialog over the window of `context` for the project of `session`,
// starting with `folderId` as the target; completes when it closes.
// `openBrowser` opens the Dropbox connect page and answers whether the
// browser opened (the system browser when not given).
QCoro::Task<> showDropboxImportDialog(QWidget* context, std::optional<qint64> folderId,
                                      DesktopServices& services, ProjectSession& session,
                                      std::function<bool(const QUrl&)> openBrowser = {});

}  // namespace quorvel
