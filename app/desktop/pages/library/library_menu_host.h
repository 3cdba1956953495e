#pragma once

// The one context-menu host of a library page: it wraps the page's panes and
// opens every pointer-positioned menu of the page (paper menus, background
// menus, the detail pane's menu) at the pointer, one at a time. Menus that
// belong to a control are anchored to that control instead.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "desktop/widgets/d_overlays.h"

namespace quorvel {

class LibraryMenuHost : public QWidget {
  Q_OBJECT
 public:
  // `content` fills the host; the host owns it.
  explicit LibraryMenuHost(QWidget* content, QWidget* parent = nullptr);
  ~LibraryMenuHost() override;

  // The host that encloses the widget; asking outside one is a programming
  // error (every caller lies inside a library page).
  static LibraryMenuHost& of(const QWidget* widget);

  // Shows the items at the pointer's global position after the next frame.
  // No items: nothing opens and an open menu stays. An open menu is closed
  // first.
  void show(QPoint globalPosition, const QString& title, QList<DMenuItem> items, double width,
            bool checkColumn = false);

  [[nodiscard]] DMenu& menu() const { return *_menu; }
  [[nodiscard]] QWidget* anchor() const { return _anchor; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _content;
  QWidget* _anchor;
  std::unique_ptr<DMenu> _menu;
  quint64 _request = 0;
};

}  // namespace quorvel
