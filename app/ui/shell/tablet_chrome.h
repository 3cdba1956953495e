#pragma once

// The tablet's frame around its screens: the top bar (current project,
// search, notifications, account), the scrolling page frame with its large
// title, and the "More" drawer, a filterable list of every tablet screen and
// account action.

#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/mobile_shell/more_destinations.h"

class QVBoxLayout;

namespace quorvel {

class MobileServices;
class TTextField;
class TextLabel;

struct TabletTopBarActions {
  std::function<void()> onProject;
  std::function<void()> onSearch;
  std::function<void()> onNotifications;
  std::function<void()> onAccount;
};

class TabletTopBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int height = 60;
  TabletTopBar(std::optional<QString> projectName, bool unread, std::optional<QString> initials,
               TabletTopBarActions actions, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {800, height}; }
  [[nodiscard]] QWidget* projectButton() const { return _project; }
  [[nodiscard]] QWidget* searchPill() const { return _search; }
  [[nodiscard]] QWidget* bell() const { return _bell; }
  [[nodiscard]] QWidget* avatar() const { return _avatar; }
  [[nodiscard]] bool unread() const { return _unread; }
  [[nodiscard]] const std::optional<QString>& initials() const { return _initials; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool _unread;
  std::optional<QString> _initials;
  QWidget* _project;
  QWidget* _search;
  QWidget* _bell;
  QWidget* _avatar;
};

// The scrolling frame of the tablet's list screens: a title in serif 28, the
// subtitle, then the body at the content width (at most `maxWidth`).
class TabletPage : public KitWidget {
  Q_OBJECT
 public:
  TabletPage(const QString& title, const QString& subtitle, QWidget* body, double maxWidth,
             QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  void setBody(QWidget* body);
  [[nodiscard]] QWidget* body() const { return _body; }
  [[nodiscard]] TextLabel* subtitleLabel() const { return _subtitle; }
  // The width the body is laid out at.
  [[nodiscard]] int contentWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
  TextLabel* _subtitle;
  QWidget* _body = nullptr;
  int _bodyIndex = 0;
};

class MoreDrawer : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int width = 360;
  explicit MoreDrawer(MobileServices& services, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {width, 800}; }
  [[nodiscard]] TTextField* filterField() const { return _filter; }
  // The rows now shown, by label, and which is selected.
  [[nodiscard]] QStringList rowLabels() const;
  [[nodiscard]] std::optional<QString> selectedLabel() const;
  [[nodiscard]] bool signOutShown() const;
  void choose(MoreDestination destination);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  MobileServices& _services;
  TTextField* _filter;
  QWidget* _list = nullptr;
  QVBoxLayout* _column;
};

}  // namespace quorvel
