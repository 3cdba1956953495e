#include "desktop/native/linux/xcb_hot_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvel {

namespace {

// The lock modifiers a grab must also cover: Caps Lock and Num Lock (Mod2).
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

uint16_t modifiersOf(const GlobalShortcut& shortcut) {
  uint16_t mask = 0;
  if (shortcut.primary) mask |= XCB_MOD_MASK_CONTROL;
  if (shortcut.shift) mask |= XCB_MOD_MASK_SHIFT;
  if (shortcut.alt) mask |= XCB_MOD_MASK_1;
  return mask;
}

}  // namespace

XcbHotKeys::XcbHotKeys() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return;
  _connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(_connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (screens.rem == 0) {
    _connection = nullptr;
    return;
  }
  _root = screens.data->root;
}

XcbHotKeys::~XcbHotKeys() { unregisterAll(); }

uint32_t XcbHotKeys::keysymOf(int qtKey) {
  // Printable keys are their Latin-1 character, letters in lower case.
  if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) return QChar(qtKey).toLower().unicode();
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return 0xffbe + static_cast<uint32_t>(qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Escape:
      return 0xff1b;
    case Qt::Key_Tab:
      return 0xff09;
    case Qt::Key_Backspace:
      return 0xff08;
    case Qt::Key_Return:
      return 0xff0d;
    case Qt::Key_Enter:
      return 0xff8d;
    case Qt::Key_Insert:
      return 0xff63;
    case Qt::Key_Delete:
      return 0xffff;
    case Qt::Key_Pause:
      return 0xff13;
    case Qt::Key_Print:
      return 0xff61;
    case Qt::Key_Home:
      return 0xff50;
    case Qt::Key_End:
      return 0xff57;
    case Qt::Key_Left:
      return 0xff51;
    case Qt::Key_Up:
      return 0xff52;
    case Qt::Key_Right:
      return 0xff53;
    case Qt::Key_Down:
      return 0xff54;
    case Qt::Key_PageUp:
      return 0xff55;
    case Qt::Key_PageDown:
      return 0xff56;
    case Qt::Key_Menu:
      return 0xff67;
    case Qt::Key_Help:
      return 0xff6a;
    default:
      return 0;
  }
}

uint8_t XcbHotKeys::keycodeOf(uint32_t keysym) const {
  const xcb_setup_t* setup = xcb_get_setup(_connection);
  const uint8_t first = setup->min_keycode;
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      _connection, xcb_get_keyboard_mapping(_connection, first, count), nullptr);
  if (mapping == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
  const int perCode = mapping->keysyms_per_keycode;
  uint8_t found = 0;
  for (int code = 0; code < count && found == 0; ++code) {
    for (int column = 0; column < perCode; ++column) {
      if (syms[code * perCode + column] == keysym) {
        found = static_cast<uint8_t>(first + code);
        break;
      }
    }
  }
  std::free(mapping);
  return found;
}

bool XcbHotKeys::registerShortcut(const GlobalShortcut& shortcut, std::function<void()> onPressed) {
  if (_connection == nullptr) return false;
  const uint32_t keysym = keysymOf(shortcut.key);
  const uint8_t keycode = keysym != 0 ? keycodeOf(keysym) : 0;
  if (keycode == 0) return false;
  const uint16_t modifiers = modifiersOf(shortcut);
  // Every variant is grabbed, or none: a half grab would fire only with some
  // lock keys.
  bool refused = false;
  QList<uint16_t> grabbed;
  for (const uint16_t lock : kLockMasks) {
    const auto cookie = xcb_grab_key_checked(_connection, 1, _root, modifiers | lock, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(_connection, cookie)) {
      std::free(error);
      refused = true;
      break;
    }
    grabbed << static_cast<uint16_t>(modifiers | lock);
  }
  if (refused) {
    for (const uint16_t mask : grabbed) xcb_ungrab_key(_connection, keycode, _root, mask);
    xcb_flush(_connection);
    return false;
  }
  xcb_flush(_connection);
  _grabs.append(Grab{keycode, modifiers, std::move(onPressed)});
  if (!_filtering && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    _filtering = true;
  }
  return true;
}

void XcbHotKeys::ungrab(const Grab& grab) {
  for (const uint16_t lock : kLockMasks)
    xcb_ungrab_key(_connection, grab.keycode, _root, grab.modifiers | lock);
}

void XcbHotKeys::unregisterAll() {
  if (_connection != nullptr) {
    for (const Grab& grab : _grabs) ungrab(grab);
    if (!_grabs.isEmpty()) xcb_flush(_connection);
  }
  _grabs.clear();
  if (_filtering && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  _filtering = false;
}

bool XcbHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  Q_UNUSED(result);
  if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
  const uint16_t held =
      press->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
  for (const Grab& grab : _grabs) {
    if (grab.keycode == press->detail && grab.modifiers == held) {
      // Copied: the callback may unregister every hot key.
      const auto onPressed = grab.onPressed;
      onPressed();
      return true;
    }
  }
  return false;
}

}  // namespace quorvel
