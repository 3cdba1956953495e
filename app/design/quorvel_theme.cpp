#include "design/quorvel_theme.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include "design/assets.h"
#include "design/colour_ref.h"
#include "design/focus_highlight.h"
#include "design/quorvel_style.h"

namespace quorvel {

namespace {

// Never destroyed: fonts and palettes must not outlive the application object.
QuorvelThemePtr& applicationTheme() {
  static auto* theme = new QuorvelThemePtr();
  return *theme;
}

// Subtree themes by widget. Usually empty, so the lookup on every paint is a
// single emptiness test in the common case.
QHash<const QWidget*, QuorvelThemePtr>& scopedThemes() {
  static auto* themes = new QHash<const QWidget*, QuorvelThemePtr>();
  return *themes;
}

QList<LicenceEntry>& licences() {
  static QList<LicenceEntry> entries;
  return entries;
}

void restyle(QWidget* widget) {
  ThemeChangeEvent event;
  QCoreApplication::sendEvent(widget, &event);
  widget->updateGeometry();
  widget->update();
}

// The roles a palette's text roles are most often pinned to, tried first so
// that a colour two roles share in one set (ink and inkDark, accent and brand,
// onAccent and inkLight in the light set) is read as the text role it was.
constexpr ColourRole kTextRoles[] = {
    &QuorvelTokens::ink,     &QuorvelTokens::inkSecondary, &QuorvelTokens::inkTertiary,
    &QuorvelTokens::inkMeta, &QuorvelTokens::inkFaint,     &QuorvelTokens::accent,
    &QuorvelTokens::danger,  &QuorvelTokens::dangerInk,    &QuorvelTokens::warningInk,
    &QuorvelTokens::success, &QuorvelTokens::violetInk,    &QuorvelTokens::onAccent,
    &QuorvelTokens::onBrand};
constexpr ColourRole kAllRoles[] = {
#define QUORVEL_ROLE_POINTER(role, light, dark) &QuorvelTokens::role,
    QUORVEL_COLOUR_ROLES(QUORVEL_ROLE_POINTER)
#undef QUORVEL_ROLE_POINTER
};

bool isTextRole(QPalette::ColorRole role) {
  switch (role) {
    case QPalette::WindowText:
    case QPalette::Text:
    case QPalette::ButtonText:
    case QPalette::BrightText:
    case QPalette::HighlightedText:
    case QPalette::PlaceholderText:
    case QPalette::ToolTipText:
    case QPalette::Link:
    case QPalette::LinkVisited:
      return true;
    default:
      return false;
  }
}

// The colour in `to` of the role `colour` had in `from`, its own alpha kept
// when it was a role at another alpha; nothing when it is no role's colour.
std::optional<QColor> sameRoleIn(const QColor& colour, const QuorvelTokens& from, const QuorvelTokens& to,
                                 bool text) {
  const auto find = [&](auto matches) -> std::optional<QColor> {
    if (text) {
      for (ColourRole role : kTextRoles)
        if (matches(from.*role)) return to.*role;
    }
    for (ColourRole role : kAllRoles)
      if (matches(from.*role)) return to.*role;
    return std::nullopt;
  };
  if (auto exact = find([&](const QColor& c) { return c.rgba() == colour.rgba(); })) return exact;
  auto opaque = find([&](const QColor& c) { return c.alpha() == 255 && c.rgb() == colour.rgb(); });
  if (opaque) opaque->setAlphaF(colour.alphaF());
  return opaque;
}

// A widget's own palette pins the roles it set, so the application's palette
// no longer reaches them: a label coloured from the tokens at construction
// would keep the old set's colour after a switch. Each pinned colour that is
// a role of the old set moves to the same role of the new one.
void repinTokenColours(QWidget* widget, const QuorvelTokens& from, const QuorvelTokens& to) {
  if (!widget->testAttribute(Qt::WA_SetPalette)) return;
  QPalette palette = widget->palette();
  bool changed = false;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    const auto cg = QPalette::ColorGroup(group);
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto role = QPalette::ColorRole(r);
      if (role == QPalette::NoRole || !palette.isBrushSet(cg, role)) continue;
      const QBrush& brush = palette.brush(cg, role);
      if (brush.style() != Qt::SolidPattern) continue;
      const auto moved = sameRoleIn(brush.color(), from, to, isTextRole(role));
      if (!moved || *moved == brush.color()) continue;
      palette.setColor(cg, role, *moved);
      changed = true;
    }
  }
  if (changed) widget->setPalette(palette);
}

QPalette paletteFor(const QuorvelTokens& t) {
  QPalette p;
  const auto set = [&p](QPalette::ColorRole role, const QColor& colour) {
    p.setColor(QPalette::All, role, colour);
  };
  set(QPalette::Window, t.canvas);
  set(QPalette::WindowText, t.ink);
  set(QPalette::Base, t.surface);
  set(QPalette::AlternateBase, t.fill);
  set(QPalette::Text, t.ink);
  set(QPalette::PlaceholderText, t.inkTertiary);
  set(QPalette::Button, t.surface);
  set(QPalette::ButtonText, t.ink);
  set(QPalette::BrightText, t.onAccent);
  set(QPalette::Highlight, withAlpha(t.focusRing, 0.22));
  set(QPalette::HighlightedText, t.ink);
  set(QPalette::ToolTipBase, t.brand);
  set(QPalette::ToolTipText, t.onBrand);
  set(QPalette::Link, t.accent);
  set(QPalette::LinkVisited, t.accentHover);
  set(QPalette::Light, t.surface);
  set(QPalette::Midlight, t.fill);
  set(QPalette::Mid, t.borderStrong);
  set(QPalette::Dark, t.borderHeavy);
  set(QPalette::Shadow, t.ink);
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, t.inkFaint);
  p.setColor(QPalette::Disabled, QPalette::Base, t.canvas);
  return p;
}

}  // namespace

QEvent::Type ThemeChangeEvent::eventType() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

bool QuorvelMetrics::touchOf(const QWidget* widget) {
  const QuorvelTheme* theme = QuorvelTheme::of(widget);
  return theme && theme->metrics.touch;
}

const QuorvelTheme* QuorvelTheme::of(const QWidget* widget) {
  const auto& scoped = scopedThemes();
  if (!scoped.isEmpty()) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
      const auto it = scoped.constFind(w);
      if (it != scoped.constEnd()) return it->get();
    }
  }
  return applicationTheme().get();
}

QuorvelThemePtr QuorvelTheme::application() { return applicationTheme(); }

QuorvelThemePtr QuorvelTheme::withTextScale(double scale) const {
  return buildQuorvelTheme(tokens, metrics.touch, scale);
}

QuorvelThemePtr buildQuorvelTheme(const QuorvelTokens& tokens, bool touch, double textScale) {
  auto theme = std::make_shared<QuorvelTheme>();
  theme->tokens = tokens;
  theme->metrics.touch = touch;
  theme->textScale = textScale;
  const QuorvelType type(theme->tokens, touch, textScale);
  const auto& t = theme->tokens;

  auto& scheme = theme->colourScheme;
  scheme.brightness = t.brightness;
  scheme.primary = t.accent;
  scheme.onPrimary = scheme.onSecondary = scheme.onError = t.onAccent;
  scheme.secondary = t.success;
  scheme.error = t.danger;
  scheme.surface = scheme.surfaceContainerLowest = t.surface;
  scheme.onSurface = t.ink;
  scheme.surfaceContainerLow = t.canvas;
  scheme.surfaceContainer = t.fill;
  scheme.surfaceContainerHigh = t.fillStrong;
  scheme.outline = t.borderStrong;
  scheme.outlineVariant = t.border;

  auto& text = theme->textTheme;
  text.titleLarge = type.title();
  text.titleMedium = type.sans(touch ? 17 : 15, {.weight = 600});
  text.bodyLarge = type.sans(touch ? 15 : 14, {.height = 1.5});
  text.bodyMedium = type.body();
  text.bodySmall = type.small();
  text.labelLarge = type.button();

  auto& c = theme->components;
  c.scaffold = t.canvas;
  c.canvas = t.surface;
  c.divider = t.border;
  c.hover = t.fill;
  c.focus = withAlpha(t.focusRing, 0.12);
  c.selection = {t.ink, withAlpha(t.focusRing, 0.22), t.accent};
  c.scrollBar.thumb = t.borderHeavy;
  c.toolTip.background = t.brand;
  c.toolTip.text = type.sans(12, {.colour = t.onBrand});
  c.menu.background = t.surface;
  c.menu.border = t.border;
  c.menu.text = type.sans(13);
  c.dialog = {t.surface, 12, t.scrim};
  c.progress = {t.accent, t.fillStrong, t.divider};
  if (touch) {
    QuorvelComponentTheme::Touch touchTheme;
    touchTheme.switchThumb = t.surface;
    touchTheme.switchTrackOn = t.success;
    touchTheme.switchTrackOff = t.borderStrong;
    touchTheme.sheetBackground = t.canvas;
    touchTheme.sheetBarrier = t.sheetScrim;
    c.touch = touchTheme;
  }

  theme->palette = paletteFor(t);
  theme->font = type.body().font();
  return theme;
}

QuorvelThemePtr buildDesktopTheme(Brightness brightness, const QuorvelAppearance& appearance) {
  return buildDesktopTheme(QuorvelTokens::builtIn(brightness).withAppearance(appearance),
                           appearance.textSize.scale());
}

void applyApplicationTheme(QuorvelThemePtr theme) {
  const QuorvelThemePtr previous = applicationTheme();
  applicationTheme() = std::move(theme);
  const auto& current = applicationTheme();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installFocusHighlightTracker();
  if (!qobject_cast<QuorvelStyle*>(QApplication::style())) QApplication::setStyle(new QuorvelStyle());
  if (current) {
    QApplication::setPalette(current->palette);
    QApplication::setFont(current->font);
    QToolTip::setPalette(current->palette);
    QToolTip::setFont(current->components.toolTip.text.font());
  }
  // Qt sends its own palette and font changes only once the event loop runs;
  // resolving them here keeps a restyle synchronous in every state.
  QEvent paletteChange(QEvent::ApplicationPaletteChange);
  QEvent fontChange(QEvent::ApplicationFontChange);
  // A widget may build its children again on a restyle, deleting some not
  // reached yet: those are skipped (the ones built in their place already
  // carry the new theme).
  QList<QPointer<QWidget>> widgets;
  for (QWidget* widget : QApplication::allWidgets()) widgets.append(widget);
  // Without a theme the widgets drew with the built-in light set.
  const QuorvelTokens& before = previous ? previous->tokens : QuorvelTokens::light();
  const bool repin = current && previous != current;
  for (const QPointer<QWidget>& widget : widgets) {
    // A widget under a subtree theme keeps it: its colours did not change.
    if (widget && repin && QuorvelTheme::of(widget) == current.get())
      repinTokenColours(widget, before, current->tokens);
    if (widget) QCoreApplication::sendEvent(widget, &paletteChange);
    if (widget) QCoreApplication::sendEvent(widget, &fontChange);
    if (widget) restyle(widget);
  }
}

void setWidgetTheme(QWidget* widget, QuorvelThemePtr theme) {
  if (!widget) return;
  const QuorvelTheme* before = QuorvelTheme::of(widget);
  // Kept alive while the subtree's colours move from it.
  const QuorvelThemePtr kept = scopedThemes().value(widget);
  const QuorvelTokens from = before ? before->tokens : QuorvelTokens::light();
  auto& scoped = scopedThemes();
  if (!theme) {
    scoped.remove(widget);
    widget->setPalette(QPalette());
    widget->setFont(QFont());
  } else {
    if (!scoped.contains(widget)) {
      QObject::connect(widget, &QObject::destroyed, widget, [widget] { scopedThemes().remove(widget); });
    }
    widget->setPalette(theme->palette);
    widget->setFont(theme->font);
    scoped.insert(widget, std::move(theme));
  }
  const QuorvelTheme* after = QuorvelTheme::of(widget);
  // A widget that rebuilds its content on the change deletes children later
  // in this list, so each is held weakly and skipped once gone.
  QList<QPointer<QWidget>> children;
  for (QWidget* child : widget->findChildren<QWidget*>()) children.append(child);
  if (before && after && before != after) {
    // The root's palette was just set whole; its descendants may pin roles.
    for (const QPointer<QWidget>& child : std::as_const(children))
      if (child && QuorvelTheme::of(child) == after) repinTokenColours(child, from, after->tokens);
  }
  QPointer<QWidget> root(widget);
  restyle(widget);
  if (!root) return;
  for (const QPointer<QWidget>& child : std::as_const(children))
    if (child) restyle(child);
}

QString shortcutLabel(const QString& key, bool shift) {
  return kModifierLabel + (shift ? QStringLiteral("⇧") : QString()) + key;
}

void registerFontLicences() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  const auto load = [](QString path) {
    return [path] {
      QFile file(assetPath(path));
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
  };
  licences().append(
      {{QStringLiteral("IBM Plex Sans"), QStringLiteral("IBM Plex Serif"), QStringLiteral("IBM Plex Mono")},
       load(QStringLiteral("fonts/ibm_plex/OFL.txt"))});
  // The reading font ships under its own copyright notice, which the licence
  // asks to travel with the font.
  licences().append({{QStringLiteral("Atkinson Hyperlegible")},
                     load(QStringLiteral("fonts/atkinson_hyperlegible/OFL.txt"))});
}

QList<LicenceEntry> registeredLicences() { return licences(); }

}  // namespace quorvel
