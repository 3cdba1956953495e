#pragma once

// The body of the phone and tablet library screen: the place's name, the
// line under it (place, count and sort) and the paper list. Offline, only
// papers kept on the device show, and the tablet says so in a banner. While
// the first papers load a spinner stands in for the list; with none to show,
// the phone says so in a line and the tablet in an empty state whose words
// tell a narrowed list from an empty project. On phones a pull down past the top of the list
// loads the place again (re-testing the connection first when offline) and
// a reload that failed, or found the service still out of reach, says so
// under the count.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class AppController;
class DBanner;
class DSpinner;
class LibraryController;
class MobileLibraryList;
class Paper;
class PullToRefresh;
class TEmpty;
class TextLabel;
enum class GuideAnchorId;

class MobileLibraryScreen : public QWidget {
  Q_OBJECT
 public:
  MobileLibraryScreen(LibraryController& library, AppController& app, bool tablet, QWidget* parent = nullptr);
  void setOpenHandler(std::function<void(const Paper&)> open);
  [[nodiscard]] MobileLibraryList& list() const { return *_list; }
  [[nodiscard]] QString metaText() const;
  // How many papers the list shows (offline, only those kept here).
  [[nodiscard]] qint64 shownCount() const;
  // Whether the first papers of the place are still on their way.
  [[nodiscard]] bool waitingForPapers() const;
  // Phones only; null on tablets.
  [[nodiscard]] PullToRefresh* pullToRefresh() const { return _pull; }
  // What the last pulled reload ended with, when it did not load the place.
  [[nodiscard]] QString refreshProblem() const;

 private:
  void refresh();
  QCoro::Task<> reload();

  QPointer<LibraryController> _library;
  QPointer<AppController> _app;
  TextLabel* _title;
  TextLabel* _meta;
  TextLabel* _empty;
  TextLabel* _problem;
  QWidget* _emptyRow;
  // Tablets only: the offline banner and the empty state.
  DBanner* _offline = nullptr;
  TEmpty* _tabletEmpty = nullptr;
  QWidget* _spinnerRow;
  MobileLibraryList* _list;
  PullToRefresh* _pull = nullptr;
  GuideAnchorId _guideAnchor;
};

}  // namespace quorvel
