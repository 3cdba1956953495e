#pragma once

// The phone's account page: who is signed in, the plan and credits, the way
// to this phone's offline page and settings, the profile on the web, the
// welcome guide, feedback, account deletion and sign-out. It owns its
// account controller, which loads everything once when the page is made.

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"

class QScrollArea;

namespace quorvel {

class AccountController;
class MobileServices;
class TextLabel;

// What the shell lends the page; an action left empty shows its row
// disabled.
struct AccountScreenActions {
  std::function<void()> sendFeedback;
  std::function<void()> reopenWelcomeGuide;
};

class AccountScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kNote = QStringLiteral(
      "The phone is for reading, discovering, highlighting and discussing. Projects, drafts, folders and "
      "settings are edited on the web, desktop or tablet.");
  static inline const QString kReconnectText =
      QStringLiteral("Reconnect this phone to change account settings.");

  explicit AccountScreen(MobileServices& services, AccountScreenActions actions = {},
                         QWidget* parent = nullptr);
  ~AccountScreen() override;

  [[nodiscard]] AccountController& controller() const { return *_controller; }
  // What the page shows now, for tests and assistive technology.
  [[nodiscard]] bool showsPageSpinner() const { return _pageSpinner; }
  [[nodiscard]] QString shownName() const;
  [[nodiscard]] QString shownDetail() const;
  [[nodiscard]] std::optional<QString> waitingBadge() const { return _badge; }

  // The "Edit profile" row: a notice naming the web host, then the browser.
  void editOnWeb(const QString& path, const QString& label);

 private:
  void rebuild();
  [[nodiscard]] QWidget* buildBody();
  [[nodiscard]] QWidget* buildProfileCard();
  [[nodiscard]] QWidget* buildPlanCard();
  [[nodiscard]] QWidget* buildRows();
  void reconnect();

  MobileServices& _services;
  AccountScreenActions _actions;
  AccountController* _controller;
  QScrollArea* _scroll;
  bool _pageSpinner = false;
  QPointer<TextLabel> _name;
  QPointer<TextLabel> _detail;
  std::optional<QString> _badge;
  bool _rebuildQueued = false;
};

}  // namespace quorvel
