#pragma once

// What a route shows while its page is not part of this build yet: the name
// of the place, a plain line saying there is nothing here yet, and a way
// back. It shows no content of its own.

#include <QWidget>

#include <functional>

#include "desktop/navigation/desktop_route.h"

namespace quorvel {

class DButton;
class TextLabel;

// "Library", "Reader", "Account · Profile", "Offline and sync", ...
QString emptyWorkspaceTitle(const DesktopRoute& route);

class EmptyWorkspacePage : public QWidget {
  Q_OBJECT

 public:
  EmptyWorkspacePage(const DesktopRoute& route, std::function<void()> onBack, QWidget* parent = nullptr);
  ~EmptyWorkspacePage() override;

  [[nodiscard]] TextLabel* title() const { return _title; }
  [[nodiscard]] TextLabel* line() const { return _line; }
  [[nodiscard]] DButton* backButton() const { return _back; }

 private:
  TextLabel* _title = nullptr;
  TextLabel* _line = nullptr;
  DButton* _back = nullptr;
};

}  // namespace quorvel
