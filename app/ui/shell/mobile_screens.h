#pragma once

// The widget of each page of the phone and tablet shell, and the tablet's
// own screens: the projects grid, the writings of the open project, and the
// hand-off to a page of the web application. Screens that other parts of
// the form bring (the library, a paper, the reader, Discover, Ask, ...) are
// named by an empty state until they come.

#include <QList>

#include <optional>

#include "design/kit_widget.h"
#include "features/mobile/mobile_pages.h"

class QGridLayout;
class QUrl;

namespace quorvel {

class BiometricAuthenticator;
class MobileServices;
class ShellScreen;
class TabletPage;
class TabletWritings;
class TextLabel;

// A page widget that follows changes of its page's arguments in place (the
// same key with another paper or section) instead of being made again.
class ShellPageFollower {
 public:
  virtual ~ShellPageFollower() = default;
  virtual void pageChanged(const mobile::MobilePage& page) = 0;
};

// A page that may keep itself on a back request (input not yet saved, say).
// It answers true to stay; it may ask the user first and then leave by itself.
class ShellBackGuard {
 public:
  virtual ~ShellBackGuard() = default;
  virtual bool refuseBack() = 0;
};

struct MobileScreenContext {
  MobileServices& services;
  ShellScreen& shell;
  BiometricAuthenticator& authenticator;
};

QWidget* makeMobileScreen(const mobile::MobilePage& page, const MobileScreenContext& context);
// Opens a page of the web application in the browser, or says that it cannot
// (no address, or the browser did not open).
void screensOpenInBrowser(MobileServices& services, const std::optional<QUrl>& address);
// The side panels: the phone's folders and the project picker.
QWidget* makeFoldersPanel(MobileServices& services, ShellScreen& shell);
QWidget* makeProjectsPanel(MobileServices& services);
// The title of the empty state that stands for a screen still to come.
QString mobileScreenTitle(mobile::MobileScreen screen);

// The grid of the active projects: ⌊(width + 16) / 296⌋ columns in 1…6,
// rows 16 apart, the last row filled up with empty cells.
class ProjectsGrid : public KitWidget {
  Q_OBJECT
 public:
  explicit ProjectsGrid(QList<QWidget*> cards, QWidget* parent = nullptr);
  [[nodiscard]] int columns() const { return _columns; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);
  [[nodiscard]] static int cardHeight(const QWidget* card, int width);
  [[nodiscard]] QList<int> rowHeights(int width) const;
  QList<QWidget*> _cards;
  int _columns = 1;
};

class ProjectsScreen : public KitWidget {
  Q_OBJECT
 public:
  explicit ProjectsScreen(MobileServices& services, QWidget* parent = nullptr);
  [[nodiscard]] TabletPage* page() const { return _page; }
  [[nodiscard]] ProjectsGrid* grid() const { return _grid; }

 private:
  void rebuild();
  MobileServices& _services;
  TabletPage* _page;
  ProjectsGrid* _grid = nullptr;
};

class WritingScreen : public KitWidget {
  Q_OBJECT
 public:
  WritingScreen(MobileServices& services, ShellScreen& shell, QWidget* parent = nullptr);
  [[nodiscard]] TabletWritings& writings() const { return *_writings; }
  [[nodiscard]] QStringList shownTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void followSession();
  void rebuild();
  void edit(const QString& writingId);

  MobileServices& _services;
  ShellScreen& _shell;
  TabletWritings* _writings;
  QWidget* _shown = nullptr;
};

class WebHandoffScreen : public KitWidget {
  Q_OBJECT
 public:
  WebHandoffScreen(MobileServices& services, mobile::WebPlace place, QWidget* parent = nullptr);
  [[nodiscard]] QStringList shownTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  MobileServices& _services;
  mobile::WebPlace _place;
  QWidget* _body = nullptr;
};

}  // namespace quorvel
