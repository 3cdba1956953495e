/*
 * Builds the boot window's root view and keeps its theme in step with the system's brightness. The
 * constructor nests the title strip and launch page inside the close handler, applies the first
 * theme at once and then starts listening. Later changes arrive through the Linux signal, a theme
 * change event or a replaced brightness source, and all go through followSystemBrightness, which
 * ignores a value equal to the current one. A real change makes applyTheme subscribe to the frame
 * clock, and stepTransition then blends the colours on each frame until the transition time has
 * passed.
 */
#include "launch/launch_app.h"

#include <QEvent>
#include <QLocale>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/native/desktop_platform.h"
#ifdef Q_OS_LINUX
#include "desktop/native/linux/system_colour_scheme.h"
#endif
#include "desktop/pages/launch/launch_page.h"
#include "desktop/shell/native_title_strip.h"
#include "desktop/shell/window_close_request.h"
#include "state/boot_controller.h"

namespace quorvel {

namespace {
const char* const kBootProperty = "quorvelBootController";
}  // namespace

Brightness systemBrightness() {
#ifdef Q_OS_WIN
  // The "choose your app mode" setting of Windows; light when it cannot be read.
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? Brightness::dark
                                                                                : Brightness::light;
#elif defined(Q_OS_LINUX)
  // The desktop portal's preference, else the GTK theme's.
  return SystemColourScheme::process().prefersDark() ? Brightness::dark : Brightness::light;
#else
  return Brightness::light;
#endif
}

double systemTextScale() {
#ifdef Q_OS_WIN
  // Percent, 100 to 225, under the accessibility settings; absent at 100.
  const QSettings accessibility(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
                                QSettings::NativeFormat);
  const int percent = accessibility.value(QStringLiteral("TextScaleFactor"), 100).toInt();
  // A value outside the range counts as no scaling: 150 gives 1.5, while 300, or text that reads
  // as 0, gives 1.0.
  return percent >= 100 && percent <= 225 ? percent / 100.0 : 1.0;
#elif defined(Q_OS_LINUX)
  return SystemColourScheme::process().textScale();
#else
  return 1.0;
#endif
}

void followSystemBrightnessChanges(QObject* context, std::function<void()> onChange) {
#ifdef Q_OS_LINUX
  // With `context` as the receiver, Qt drops the connection when it is destroyed, so the callback
  // cannot outlive what it captured.
  QObject::connect(&SystemColourScheme::process(), &SystemColourScheme::changed, context,
                   std::move(onChange));
#else
  // Nothing is connected here; LaunchApp still hears of changes through changeEvent.
  Q_UNUSED(context);
  Q_UNUSED(onChange);
#endif
}

LaunchApp::LaunchApp(BootController& boot, DesktopPlatform* platform, QWidget* parent)
    : QWidget(parent), _boot(boot), _platform(platform), _brightnessSource(systemBrightness) {
  setWindowTitle(QStringLiteral("Quorvel"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // Stored as a plain QObject pointer, the type that bootControllerOf reads back before it casts.
  setProperty(kBootProperty, QVariant::fromValue(static_cast<QObject*>(&boot)));

  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  _strip = new NativeTitleStrip(platform, QStringLiteral("Quorvel"), column);
  // The version line names the platform the program runs on.
  _page = new LaunchPage(boot, LaunchPage::runningPlatformLabel(), column);
  if (platform) {
    // The page keeps this function, so it holds a guarded pointer that turns null once the
    // platform is destroyed. The lambda is not a coroutine itself, so its throw leaves the call
    // directly and not through the returned task.
    QPointer<DesktopPlatform> source(platform);
    _page->setVersionSource([source]() -> QCoro::Task<QString> {
      if (!source) throw std::runtime_error("the desktop platform is gone");
      return source->applicationVersion();
    });
  }
  stack->addWidget(_strip);
  stack->addWidget(_page, 1);

  // Closing the window while the first phase runs ends the process.
  std::function<void()> onClose;
  if (platform) {
    QPointer<DesktopPlatform> target(platform);
    onClose = [target] {
      if (target) target->quit();
    };
  }
  // Without a platform `onClose` is still an empty function here.
  _closeRequest = new WindowCloseRequest(std::move(onClose), column, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(_closeRequest);

  // The first theme is set without animation because `_shown` holds no theme yet to start from.
  // `_brightness` must be set before the listener is added, since followSystemBrightness compares
  // against it.
  _brightness = _brightnessSource();
  applyTheme(_brightness, false);
  followSystemBrightnessChanges(this, [this] { followSystemBrightness(); });
}

LaunchApp::~LaunchApp() = default;

BootController* LaunchApp::bootControllerOf(const QWidget* widget) {
  // The search starts at the widget itself and the nearest holder of the property wins; a null
  // widget gives null.
  for (const QWidget* at = widget; at; at = at->parentWidget()) {
    const QVariant value = at->property(kBootProperty);
    if (value.isValid()) return qobject_cast<BootController*>(value.value<QObject*>());
  }
  return nullptr;
}

void LaunchApp::setBrightnessSource(BrightnessSource source) {
  // An empty function restores the system's own setting.
  _brightnessSource = source ? std::move(source) : BrightnessSource(systemBrightness);
  followSystemBrightness();
}

void LaunchApp::followSystemBrightness() {
  const Brightness wanted = _brightnessSource();
  // One system change can be reported more than once; stopping here keeps a repeat from restarting
  // a running transition.
  if (wanted == _brightness) return;
  _brightness = wanted;
  applyTheme(wanted, true);
}

void LaunchApp::changeEvent(QEvent* event) {
  // The platform reports a change of the system's colours as a theme change.
  if (event->type() == QEvent::ThemeChange) followSystemBrightness();
  QWidget::changeEvent(event);
}

void LaunchApp::applyTheme(Brightness brightness, bool animated) {
  const QuorvelTokens& target = QuorvelTokens::builtIn(brightness);
  auto& clock = FrameClock::instance();
  // This path also ends a transition in progress, so no later frame can paint over the final
  // colours.
  if (!animated || clock.reducedMotion()) {
    _frames.reset();
    _shown = target;
    setWidgetTheme(this, buildDesktopTheme(target));
    return;
  }
  // A change during a transition starts from the colours shown now.
  _from = _shown;
  _transitionStart = clock.now();
  QPointer<LaunchApp> self(this);
  _frames = clock.subscribe(this, [self] {
    if (self) self->stepTransition();
  });
  // The first step runs now, without waiting for a frame.
  stepTransition();
}

void LaunchApp::stepTransition() {
  const QuorvelTokens& target = QuorvelTokens::builtIn(_brightness);
  const auto elapsed = FrameClock::instance().now() - _transitionStart;
  // 50 ms into the 200 ms transition gives 0.25; the clamp keeps a late frame from going past the
  // target colours.
  const double progress = std::clamp(double(elapsed.count()) / double(kThemeTransition.count()), 0.0, 1.0);
  const double t = ease(Curve::easeInOut, progress);
  // Starting from a copy of the target means that whatever is not a colour role takes its final
  // value on the first step.
  QuorvelTokens shown = target;
#define QUORVEL_LERP_ROLE(role, light, dark) shown.role = lerp(_from.role, target.role, t);
  QUORVEL_COLOUR_ROLES(QUORVEL_LERP_ROLE)
#undef QUORVEL_LERP_ROLE
  _shown = shown;
  setWidgetTheme(this, buildDesktopTheme(shown));
  // The subscription is dropped on a later turn, never inside its own callback.
  if (progress >= 1) {
    // A new transition may replace `_frames` before this queued call runs. It also moves
    // `_transitionStart` forward, so the elapsed time is then below 200 ms and the new
    // subscription stays.
    QPointer<LaunchApp> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          // Unless another transition started meanwhile.
          if (self && FrameClock::instance().now() - self->_transitionStart >= kThemeTransition)
            self->_frames.reset();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace quorvel

#include "moc_launch_app.cpp"
