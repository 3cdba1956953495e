/*
 * Exercises the theme builder and both ways of putting a theme in force: application-wide through
 * the fixture's useTheme, and per subtree through setWidgetTheme. The restyling tests create live
 * widgets first, switch brightness, then read the widgets' palettes or tokens and compare them
 * with the built-in light and dark sets. Pinned colours are followed through a switch and back,
 * because each switch looks a colour up in the set that was in force before it. The remaining
 * tests check appearance settings, tooltip padding, shortcut captions and licence text.
 */
#include "design/quorvel_theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include <gtest/gtest.h>

#include "design/colour_ref.h"
#include "design/kit_test_support.h"
#include "design/kit_widget.h"

namespace quorvel {
namespace {

class QuorvelThemeTest : public test::KitTest {};

// Counts theme changes and paints its token colour, as kit widgets do.
class Probe final : public KitWidget {
 public:
  using KitWidget::KitWidget;
  int changes = 0;
  // Read from the tokens on each call, so it shows the theme in force now and not the one at
  // construction.
  QColor seen() const { return tokens().canvas; }

 protected:
  void themeChanged() override { ++changes; }
};

TEST_F(QuorvelThemeTest, DesktopThemeHasNoTouchComponents) {
  // The touch settings are an optional that the builder fills only when its touch argument is
  // true.
  EXPECT_FALSE(buildQuorvelTheme(QuorvelTokens::light(), false)->components.touch);
  const auto touch = buildQuorvelTheme(QuorvelTokens::dark(), true);
  ASSERT_TRUE(touch->components.touch);
  EXPECT_EQ(touch->components.touch->switchTrackOn, QuorvelTokens::dark().success);
  EXPECT_EQ(touch->components.touch->sheetBarrier, QuorvelTokens::dark().sheetScrim);
  EXPECT_TRUE(touch->metrics.touch);
  EXPECT_EQ(touch->textTheme.titleMedium.size, 17);
}

TEST_F(QuorvelThemeTest, SwitchingThemesRestylesLiveWidgetsWithoutRecreatingThem) {
  QWidget window;
  auto* probe = new Probe(&window);
  auto* edit = new QLineEdit(&window);
  // Only growth over this baseline is checked, so changes counted before the switch do not matter.
  const int before = probe->changes;

  useTheme(Brightness::dark);
  EXPECT_GT(probe->changes, before);
  EXPECT_EQ(probe->seen(), QuorvelTokens::dark().canvas);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QuorvelTokens::dark().surface);
  EXPECT_EQ(edit->palette().color(QPalette::Highlight), withAlpha(QuorvelTokens::dark().focusRing, 0.22));

  useTheme(Brightness::light);
  EXPECT_EQ(probe->seen(), QuorvelTokens::light().canvas);
  EXPECT_EQ(edit->palette().color(QPalette::Text), QuorvelTokens::light().ink);
}

// Builds its children again on every theme change, as an answer view or a
// suggestion card does.
class Rebuilder final : public KitWidget {
 public:
  explicit Rebuilder(QWidget* parent) : KitWidget(parent) { build(); }
  QList<Probe*> children;

 protected:
  void themeChanged() override {
    // Runs inside the ThemeChangeEvent, while the restyle loop is still walking its list of
    // widgets. The deleted probes may come later in that list, where their QPointers are now null.
    // The list must be cleared before build() appends, or it would keep dangling pointers and grow
    // to 128.
    qDeleteAll(children);
    children.clear();
    build();
  }

 private:
  void build() {
    for (int i = 0; i < 64; ++i) children.append(new Probe(this));
  }
};

// The restyle reaches every widget alive when it began; those a rebuild
// deleted meanwhile are not sent to, and their replacements show the theme.
// Both ways a theme changes: the whole application's, and a window's own
// theme (the one the preferences set on the main window).
TEST_F(QuorvelThemeTest, AWidgetThatBuildsItsChildrenAgainOnARestyleDeletesNoneStillToBeSent) {
  {
    SCOPED_TRACE("the application's theme");
    QWidget window;
    auto* rebuilder = new Rebuilder(&window);
    useTheme(Brightness::dark);
    useTheme(Brightness::light);
    ASSERT_EQ(rebuilder->children.size(), 64);
    for (Probe* probe : rebuilder->children) EXPECT_EQ(probe->seen(), QuorvelTokens::light().canvas);
  }
  {
    SCOPED_TRACE("a window's own theme");
    QWidget window;
    auto* rebuilder = new Rebuilder(&window);
    // The window is restyled first, then its descendants from a list taken beforehand. The
    // rebuilder precedes its probes in that list, so its rebuild deletes all 64 before their turn.
    setWidgetTheme(&window, buildDesktopTheme(Brightness::dark, {}));
    setWidgetTheme(&window, buildDesktopTheme(Brightness::light, {}));
    ASSERT_EQ(rebuilder->children.size(), 64);
    for (Probe* probe : rebuilder->children) EXPECT_EQ(probe->seen(), QuorvelTokens::light().canvas);
  }
}

// Labels and editors coloured from the tokens when they were made, the way
// the views pin a text style's colour on a widget's own palette.
TEST_F(QuorvelThemeTest, ColoursPinnedFromTheTokensFollowALiveSwitch) {
  struct Case {
    const char* what;
    QPalette::ColorRole role;
    ColourRole token;  // null: a colour of no role, which stays
    QColor fixed;
  };
  const Case cases[] = {
      {"ink title", QPalette::WindowText, &QuorvelTokens::ink, {}},
      {"secondary note", QPalette::WindowText, &QuorvelTokens::inkSecondary, {}},
      // Accent shares its light value with brand, which is lighter in dark.
      {"accent key", QPalette::WindowText, &QuorvelTokens::accent, {}},
      {"editor text", QPalette::Text, &QuorvelTokens::ink, {}},
      {"warning note", QPalette::WindowText, &QuorvelTokens::warningInk, {}},
      {"clear editor base", QPalette::Base, nullptr, QColor(Qt::transparent)},
      {"fixed colour", QPalette::WindowText, nullptr, QColor(0x12, 0x34, 0x56)},
  };
  QWidget window;
  QList<QWidget*> widgets;
  for (const Case& c : cases) {
    auto* widget = new QLabel(&window);
    QPalette palette = widget->palette();
    // Pinned from the light set, so the first switch must start from light or from no theme, which
    // counts as light. A colour missing from the previous set would be left as it is.
    palette.setColor(c.role, c.token ? QuorvelTokens::light().*c.token : c.fixed);
    // Setting the palette marks it as the widget's own (WA_SetPalette); repinTokenColours skips
    // widgets without that mark.
    widget->setPalette(palette);
    widgets.append(widget);
  }
  // A faded role keeps its fading.
  auto* faded = new QLabel(&window);
  QPalette fadedPalette = faded->palette();
  // No exact match is expected at this alpha, so the lookup falls back to an opaque role with the
  // same RGB and puts the 0.25 back on the new colour.
  fadedPalette.setColor(QPalette::Text, withAlpha(QuorvelTokens::light().accent, 0.25));
  faded->setPalette(fadedPalette);

  // The way back to light starts from the colours the dark pass wrote, so a role misread in either
  // direction shows up here.
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    useTheme(brightness);
    const QuorvelTokens& now = QuorvelTokens::builtIn(brightness);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
      // Widgets were appended in the order of the cases, so one index serves both.
      const Case& c = cases[i];
      EXPECT_EQ(widgets[i]->palette().color(c.role), c.token ? now.*c.token : c.fixed)
          << c.what << (brightness == Brightness::dark ? " in dark" : " back in light");
    }
    EXPECT_EQ(faded->palette().color(QPalette::Text), withAlpha(now.accent, 0.25));
  }
}

TEST_F(QuorvelThemeTest, ASubtreeThemeKeepsItsPinnedColoursAndMovesThemWhenItChanges) {
  QWidget window;
  auto* preview = new QWidget(&window);
  setWidgetTheme(preview, buildDesktopTheme(Brightness::dark, {}));
  auto* label = new QLabel(preview);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QuorvelTokens::dark().inkTertiary);
  label->setPalette(palette);

  useTheme(Brightness::dark);
  // This second switch is the telling one: the application now moves from dark to light, so
  // without the subtree check the label's dark inkTertiary would match the old set and turn light.
  useTheme(Brightness::light);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QuorvelTokens::dark().inkTertiary)
      << "the application's switch is not the preview's";

  setWidgetTheme(preview, buildDesktopTheme(Brightness::light, {}));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QuorvelTokens::light().inkTertiary);
  // The preview falls back to the application's light theme. That is another theme object with the
  // same inkTertiary, so the label's pin maps to itself; clearing the preview's own palette does
  // not remove a descendant's pin.
  setWidgetTheme(preview, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QuorvelTokens::light().inkTertiary);
}

TEST_F(QuorvelThemeTest, DesktopThemeCarriesTheAppearance) {
  QuorvelAppearance appearance;
  appearance.textSize = QuorvelTextSize::larger;
  appearance.accent = QStringLiteral("#D04A02");
  appearance.density = QuorvelDensity::compact;
  const auto theme = buildDesktopTheme(Brightness::dark, appearance);
  EXPECT_EQ(theme->textScale, 1.25);
  EXPECT_EQ(theme->tokens.density, QuorvelDensity::compact);
  EXPECT_EQ(theme->tokens.accent, *accentColour(QStringLiteral("#D04A02")));
  EXPECT_EQ(theme->colourScheme.primary, theme->tokens.accent);
  // The 13 pixel body size scaled by 1.25 is 16.25 pixels, and at 0.75 points per pixel that gives
  // 12.1875 points.
  EXPECT_NEAR(theme->font.pointSizeF(), 13 * 1.25 * 0.75, 1e-6);
}

// A tooltip has 8 pixels of padding at its sides and 5 above and below.
TEST_F(QuorvelThemeTest, TooltipsArePaddedEightAcrossAndFiveDown) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  QToolTip::showText(owner.mapToGlobal(QPoint(20, 20)), QStringLiteral("Drag to resize"), &owner);
  QLabel* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) tip = qobject_cast<QLabel*>(top);
  ASSERT_NE(tip, nullptr);
  const QRect text =
      tip->contentsRect().adjusted(tip->margin(), tip->margin(), -tip->margin(), -tip->margin());
  EXPECT_EQ(text.left(), 8);
  // QRect::right() is the last column inside the rectangle, hence the extra 1: a tip 100 wide
  // whose text ends at column 91 has 100 - 1 - 91 = 8 pixels left.
  EXPECT_NEAR(tip->width() - 1 - text.right(), 8, 1);
  EXPECT_EQ(text.top(), 5);
  QToolTip::hideText();
}

TEST_F(QuorvelThemeTest, ShortcutLabelNamesTheModifierFirst) {
  EXPECT_EQ(shortcutLabel(QStringLiteral("P")), QStringLiteral("CTRL P"));
  EXPECT_EQ(shortcutLabel(QStringLiteral("P"), true), QStringLiteral("CTRL ⇧P"));
}

TEST_F(QuorvelThemeTest, FontLicenceTextLoadsFromTheAssets) {
  const auto entries = registeredLicences();
  // Stops the test here when nothing is registered, since first() must not be called on an empty
  // list.
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_TRUE(entries.first().packages.contains(QStringLiteral("IBM Plex Sans")));
  // The file is opened by this call, not at registration; a file that cannot be opened yields an
  // empty string and fails the check.
  EXPECT_TRUE(entries.first().text().contains(QStringLiteral("SIL Open Font License")));
}

}  // namespace
}  // namespace quorvel
