#pragma once

// The places of a project's library and the panels built from them: the
// place list (all papers, the folder tree, smart folders, shelves), the card
// naming the project that opens the project switcher, the phone's folders
// panel with the account row at its foot, the project switcher itself, and
// the phone library's header. None keeps library state: each reads the
// controllers it is given and calls them.

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "ui/kit/pressable.h"

class QVBoxLayout;

namespace quorvel {

class AccountController;
class AppController;
class LibraryController;
class MobileNavigator;
class MobileServices;
class ProjectSession;
class TextLabel;

// Gives the open project's session, or null; asked again at every rebuild
// because the shell replaces the session when the project changes.
using SessionSource = std::function<ProjectSession*()>;

// One place: icon, label and, above 0, its count; indented by depth.
class LibraryNavRow : public TPressable {
  Q_OBJECT
 public:
  LibraryNavRow(const Icon& icon, const QString& label, qint64 count, int depth, bool selected,
                std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] qint64 count() const { return _count; }
  [[nodiscard]] int depth() const { return _depth; }
  [[nodiscard]] bool current() const { return _current; }
  // The count as drawn; empty for 0.
  [[nodiscard]] QString countText() const;

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  Icon _icon;
  QString _label;
  qint64 _count;
  int _depth;
  bool _current;
};

// The place list of one library controller; a choice selects the place in
// the controller first, then runs `picked` (closing a panel or sheet).
class LibraryPlaceList : public QScrollArea {
  Q_OBJECT
 public:
  explicit LibraryPlaceList(LibraryController& library, std::function<void()> picked = {},
                            QMargins padding = QMargins(12, 0, 12, 12), QWidget* parent = nullptr);
  [[nodiscard]] QList<LibraryNavRow*> rows() const;
  [[nodiscard]] LibraryNavRow* row(const QString& label) const;
  // The captions shown ("Folders", "Smart folders"), top to bottom.
  [[nodiscard]] QStringList captions() const;

 private:
  struct Entry;
  void rebuild();
  void pick(const std::function<void(LibraryController&)>& select);

  QPointer<LibraryController> _library;
  std::function<void()> _picked;
  QMargins _padding;
  QWidget* _content = nullptr;
  QList<QString> _shown;  // what the rows drew, to skip rebuilds that change nothing
};

// The card at the head of a place list: the project and "switch project".
class LibraryProjectCard : public TPressable {
  Q_OBJECT
 public:
  LibraryProjectCard(const QString& title, const QString& subtitle, std::function<void()> onTap,
                     QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const QString& subtitle() const { return _subtitle; }

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QString _title;
  QString _subtitle;
};

// The name and the second line of the account row; the plan only when the
// session already holds an account controller with its credit summary.
struct AccountFootText {
  QString name;
  std::optional<QString> line;
  bool personIcon = false;  // neither a name nor an e-mail address
};
AccountFootText accountFootText(const std::optional<QString>& userName,
                                const std::optional<QString>& userEmail, const AccountController* account,
                                const QDateTime& now);
// Writes wait in the outbox or conflicts wait to be settled.
bool libraryChangesWaiting(const AppController& app);

// The account row at the foot of the folders panel.
class LibraryAccountFoot : public TPressable {
  Q_OBJECT
 public:
  LibraryAccountFoot(AppController& app, SessionSource session, std::function<void()> onTap,
                     QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] const AccountFootText& text() const { return _text; }
  [[nodiscard]] bool changesWaiting() const { return _waiting; }

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QPointer<AppController> _app;
  SessionSource _session;
  AccountFootText _text;
  bool _waiting = false;
};

// "12 papers · switch project".
QString libraryProjectCardMeta(qint64 allCount);

// The project card over the place list, as the folder column, the folders
// panel and the tablet's folders sheet show them.
class LibraryFolderColumn : public QWidget {
  Q_OBJECT
 public:
  LibraryFolderColumn(ProjectSession& session, LibraryController& library, std::function<void()> onCard,
                      std::function<void()> picked, QWidget* parent = nullptr);
  [[nodiscard]] LibraryProjectCard* card() const { return _card; }
  [[nodiscard]] LibraryPlaceList* places() const { return _places; }
  // A line on the right edge, where the column stands beside the list.
  void setEdgeLine(bool shown);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _edgeLine = false;
  QPointer<LibraryController> _library;
  LibraryProjectCard* _card;
  LibraryPlaceList* _places;
};

// The phone's folders panel: 86 % of the screen, at most 308 wide.
class FoldersPanel : public KitWidget {
  Q_OBJECT
 public:
  FoldersPanel(MobileServices& services, SessionSource session, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] LibraryFolderColumn* column() const { return _column; }
  [[nodiscard]] LibraryAccountFoot* foot() const { return _foot; }
  static int widthFor(int screenWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  void rebuild();

  MobileServices& _services;
  SessionSource _source;
  QPointer<ProjectSession> _session;
  QVBoxLayout* _layout;
  LibraryFolderColumn* _column = nullptr;
  QWidget* _spacer = nullptr;
  LibraryAccountFoot* _foot = nullptr;
};

// One project of the switcher: name, `projectPickerMeta`, a check when current.
class LibraryProjectRow : public TPressable {
  Q_OBJECT
 public:
  LibraryProjectRow(const QString& id, const QString& name, const QString& meta, bool current,
                    std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] const QString& projectId() const { return _id; }
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] const QString& meta() const { return _meta; }
  [[nodiscard]] bool current() const { return _current; }

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QString _id, _name, _meta;
  bool _current;
};

// The project switcher: the projects stored on this device, most recently
// opened first; a tap opens that project and closes the sheet.
class ProjectsSheet : public KitWidget {
  Q_OBJECT
 public:
  explicit ProjectsSheet(MobileServices& services, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QList<LibraryProjectRow*> rows() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  MobileServices& _services;
  QScrollArea* _scroll;
  QWidget* _box = nullptr;
};

// The phone library's header: the folders button, the project's name
// (opening the switcher) and the search bar. Without a session only the
// folders button shows.
class PhoneLibraryHeader : public KitWidget {
  Q_OBJECT
 public:
  PhoneLibraryHeader(MobileServices& services, ProjectSession* session, QWidget* parent = nullptr);
  [[nodiscard]] TPressable* menuButton() const { return _menu; }
  [[nodiscard]] TPressable* projectTitle() const { return _title; }
  [[nodiscard]] TPressable* searchBar() const { return _search; }

 private:
  void refresh();

  MobileServices& _services;
  TPressable* _menu;
  TPressable* _title = nullptr;
  TPressable* _search = nullptr;
};

}  // namespace quorvel
