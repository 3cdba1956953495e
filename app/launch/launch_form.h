#pragma once

// Which form the program starts in. On Linux `--form phone`, `--form tablet`
// or `--form tablet-landscape` (or the environment's QUORVEL_FORM, which the
// argument beats) starts the phone and tablet application in a window of that
// device's size, 390×844, 1024×1366 or 1366×1024 logical pixels; `--size WxH`
// gives another size, never below 320×480. Without either, and always on
// Windows, the desktop form starts.

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

struct MobileLaunchForm {
  static constexpr QSize minimumSize{320, 480};

  // "phone", "tablet" or "tablet-landscape".
  QString form;
  QSize size;

  friend bool operator==(const MobileLaunchForm&, const MobileLaunchForm&) = default;
};

// The phone or tablet form the arguments (after the program name) or the
// environment ask for, or none for the desktop. An unknown form name, or a
// size that does not read as WxH, is ignored.
std::optional<MobileLaunchForm> mobileLaunchForm(const QStringList& arguments,
                                                 const QProcessEnvironment& environment);

}  // namespace quorvel
