#pragma once

// The body of the phone and tablet library screen: the place's name, the
// line under it (count and sort) and the paper list. Offline, only papers
// kept on the device show.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class AppController;
class LibraryController;
class MobileLibraryList;
class Paper;
class TextLabel;
enum class GuideAnchorId;

class MobileLibraryScreen : public QWidget {
  Q_OBJECT
 public:
  MobileLibraryScreen(LibraryController& library, AppController& app, bool tablet, QWidget* parent = nullptr);
  void setOpenHandler(std::function<void(const Paper&)> open);
  [[nodiscard]] MobileLibraryList& list() const { return *_list; }
  [[nodiscard]] QString metaText() const;

 private:
  void refresh();

  QPointer<LibraryController> _library;
  QPointer<AppController> _app;
  TextLabel* _title;
  TextLabel* _meta;
  TextLabel* _empty;
  QWidget* _emptyRow;
  MobileLibraryList* _list;
  GuideAnchorId _guideAnchor;
};

}  // namespace quorvel
