#pragma once

// The library page of one project, paper side: the paper list with its
// header, selection bar and menus inside the page's menu host. The folder
// rail and the detail pane are added beside the list by their own pages
// (setRail, setDetail); until then the list takes the whole width.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "desktop/navigation/library_place.h"
#include "desktop/pages/library/library_paper_actions.h"

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class AppController;
class DesktopServices;
class DIconButton;
class DSearchField;
class LibraryController;
class LibraryMenuHost;
class LibraryPaperSource;
class LibraryPaperActions;
class LibrarySelection;
class PaperListModel;
class PaperListView;
class ProjectSession;
class QuorvelApi;

class LibraryPage : public QWidget {
  Q_OBJECT
 public:
  LibraryPage(QuorvelApi& api, AppController& app, DesktopServices& services, QString projectId,
              LibraryPlace place, QWidget* parent = nullptr);
  ~LibraryPage() override;

  [[nodiscard]] LibraryController& library() const { return *_library; }
  [[nodiscard]] LibrarySelection& selection() const { return *_selection; }
  [[nodiscard]] LibraryPaperActions& actions() const { return *_actions; }
  [[nodiscard]] PaperListView& list() const { return *_list; }
  [[nodiscard]] LibraryMenuHost& menuHost() const { return *_host; }

  // The seams for the folder rail (left) and the detail pane (right).
  void setRail(QWidget* rail);
  void setDetail(QWidget* detail);

 private:
  void rebuild();
  void rebuildBar();
  void claimSearch(const QString& placeholder);
  void showPaperMenu(const class Paper& paper, QPoint global);
  void showBackgroundMenu(QPoint global);
  void openPaper(qint64 id);
  void exportList();
  void openBuilder();
  void openCiteExport(const LibraryPaperActionsDeps::CiteRequest& request);

  QuorvelApi& _api;
  AppController& _app;
  DesktopServices& _services;
  QString _projectId;
  LibraryPlace _place;
  std::unique_ptr<ProjectSession> _session;
  LibraryController* _library = nullptr;
  std::unique_ptr<LibrarySelection> _selection;
  std::unique_ptr<LibraryPaperActions> _actions;
  std::unique_ptr<LibraryPaperSource> _source;
  std::unique_ptr<PaperListModel> _model;
  LibraryMenuHost* _host = nullptr;
  QHBoxLayout* _panes = nullptr;
  QVBoxLayout* _column = nullptr;
  DSearchField* _search = nullptr;
  DIconButton* _selectToggle = nullptr;
  QStackedWidget* _body = nullptr;
  PaperListView* _list = nullptr;
  QWidget* _empty = nullptr;
  QWidget* _bar = nullptr;
  std::optional<qint64> _openPaperId;
  bool _barSelecting = false;
  qsizetype _barCount = -1;
  bool _barBusy = false;
};

}  // namespace quorvel
