#pragma once

// Global hot keys on X11: a key grab on the root window for each combination
// (also with Caps Lock and Num Lock held, which X counts as modifiers), and
// the presses read from the X event stream. Under Wayland, or where X refuses
// the grab (another program holds the combination), registering answers false.

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

#include "desktop/native/platform_backends.h"

struct xcb_connection_t;

namespace quorvel {

class XcbHotKeys final : public HotKeyBackend, public QAbstractNativeEventFilter {
 public:
  XcbHotKeys();
  ~XcbHotKeys() override;

  // Whether this session is an X11 one this program is connected to.
  [[nodiscard]] bool available() const { return _connection != nullptr; }

  bool registerShortcut(const GlobalShortcut& shortcut, std::function<void()> onPressed) override;
  void unregisterAll() override;

  // The X key symbol of a Qt key, or 0 when it has none here.
  static uint32_t keysymOf(int qtKey);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    uint8_t keycode;
    uint16_t modifiers;
    std::function<void()> onPressed;
  };

  [[nodiscard]] uint8_t keycodeOf(uint32_t keysym) const;
  void ungrab(const Grab& grab);

  xcb_connection_t* _connection = nullptr;
  uint32_t _root = 0;
  bool _filtering = false;
  QList<Grab> _grabs;
};

}  // namespace quorvel
