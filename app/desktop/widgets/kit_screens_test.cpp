// Renders galleries of the kit in light and dark into the build's screens
// folder for review, and checks that one live screen restyles itself across
// brightness, density and text size without being rebuilt.

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_panes.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/significance_pill.h"
#include "desktop/widgets/tag_chip.h"
#include "models/change_notifier.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/markdown_view.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {
namespace {

// Adds one helper to the kit's fixture. The tests that draw a whole gallery go through shoot,
// while the others need a live window to measure and repeat the same loop over light and dark
// themselves.
class KitScreensTest : public test::KitTest {
 protected:
  // Builds, shows and saves a page once for each brightness. It takes a builder, not a widget, so
  // that each picture comes from a page made under its own theme and freed before the next round.
  // A height of 0 or less means the page's own hint: QSize(1040, 0) gives a page 1040 wide and as
  // tall as sizeHint asks.
  void shoot(const std::function<QWidget*()>& build, const QString& name, QSize size) {
    for (auto brightness : {Brightness::light, Brightness::dark}) {
      // Comes before build(), so that whatever a widget reads from the theme while it is
      // constructed already belongs to this brightness.
      useTheme(brightness);
      std::unique_ptr<QWidget> page(build());
      page->resize(size.width(), size.height() > 0 ? size.height() : page->sizeHint().height());
      page->show();
      settle();
      const QString path =
          test::saveScreen(page.get(), name + (brightness == Brightness::dark ? "-dark" : "-light"));
      // Reads the picture back from disk: QImage is null for a path that is missing or can't be
      // decoded, so a failed save fails the test. The look of the page is not compared with
      // anything.
      EXPECT_FALSE(QImage(path).isNull());
    }
  }
};

// Stacks a caption over its content. The box comes back without a parent, but adding both widgets
// to its layout makes it their owner, so the caller has only the box to place. Its margins are
// zero so that a section lines up with the plain rows beside it on the page.
QWidget* section(const QString& caption, QWidget* content) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new MonoLabel(caption));
  column->addWidget(content);
  return box;
}

// Lines widgets up from the left, each at its own height and centred on the others. The stretch at
// the end takes the spare width, which would otherwise be shared out among the items. An empty
// list is allowed and leaves a layout that holds only that stretch.
QWidget* row(std::initializer_list<QWidget*> items) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return line;
}

// Gives the button a callback that does nothing, in contrast to the button labelled Disabled in
// the display gallery, which is made with no callback at all. A call without an icon sets an empty
// Icon.
DButton* button(const QString& label, DButtonVariant variant, const Icon& icon = {}) {
  auto* b = new DButton(label, [] {});
  b->setVariant(variant);
  b->setIcon(icon);
  return b;
}

// The padded column each tall gallery starts from. Callers fetch the layout back with an unchecked
// static_cast to QVBoxLayout, so the layout's type here and those casts must change together. The
// background is filled so that the saved picture has the theme's window colour behind the widgets.
QWidget* page() {
  auto* p = new QWidget;
  p->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(p);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  return p;
}

// Puts the buttons, badges, chips, bars and banners on one page, with each variant next to its
// siblings so that a picture shows them side by side. The page is returned without a parent, and
// shoot deletes it together with its children.
QWidget* buildDisplayGallery() {
  auto* p = page();
  auto* column = static_cast<QVBoxLayout*>(p->layout());
  column->addWidget(new QuorvelLockup(36, 9, 18));
  auto* busy = button(QStringLiteral("Saving"), DButtonVariant::primary);
  busy->setBusy(true);
  auto* menuButton = button(QStringLiteral("Sort"), DButtonVariant::secondary, icons::list);
  menuButton->setTrailingIcon(icons::chevronDown);
  auto* ask = button(QStringLiteral("Ask"), DButtonVariant::primary, icons::sparkles);
  ask->setTrailing(new CostBadge(240));
  column->addWidget(
      section(QStringLiteral("Buttons"),
              row({button(QStringLiteral("Create folder"), DButtonVariant::primary, icons::folderPlus),
                   button(QStringLiteral("Cancel"), DButtonVariant::secondary), menuButton, ask,
                   button(QStringLiteral("Ghost"), DButtonVariant::ghost, icons::sparkles),
                   button(QStringLiteral("Subtle"), DButtonVariant::subtle)})));
  column->addWidget(row({button(QStringLiteral("Delete"), DButtonVariant::danger, icons::trash2),
                         button(QStringLiteral("Remove"), DButtonVariant::dangerGhost),
                         button(QStringLiteral("Leave project"), DButtonVariant::dangerSecondary), busy,
                         new DButton(QStringLiteral("Disabled")),
                         new DIconButton(icons::copy, QStringLiteral("Copy"), [] {}),
                         new DIconButton(icons::x, QStringLiteral("Close")),
                         new DLink(QStringLiteral("Open the guide"), [] {})}));
  // The badges and pills are given values far apart, among them a cost of 0 and a pill made with
  // no value, so that the picture covers the ends of the range and the empty form as well as the
  // middle.
  column->addWidget(section(
      QStringLiteral("Display"),
      row({new MonoLabel(QStringLiteral("new")), StatusChip::danger(QStringLiteral("Failed")),
           new OfflinePill, DAvatar::forName(QStringLiteral("Ada Lovelace"), 32),
           DAvatar::forName(QStringLiteral("Grace Hopper"), 26), new DAvatar(QStringLiteral("QR"), 40),
           new DSpinner(18), new CostBadge(0), new CostBadge(1200, true), new SignificancePill(80),
           new SignificancePill(55), new SignificancePill(20), new SignificancePill()})));
  // Starts from an empty row because the chips are set up one at a time below. They are then put
  // in by index, which keeps them ahead of the row's closing stretch.
  auto* chipRow = row({});
  auto* chips = static_cast<QHBoxLayout*>(chipRow->layout());
  int i = 0;
  for (const char* name : {"Methods", "Survey", "Transformers", "Vision", "Datasets", "Ethics"}) {
    auto* chip = new DTagChip(QString::fromLatin1(name));
    // Spreads the chip's states over six names. Chips 0, 2 and 4 have a selection state set, and
    // only 2, Transformers, is selected; 1 carries a count of 12; 3 can be removed; 5 is left as
    // constructed. The odd chips never get setSelected, so the picture also shows a chip without
    // that state.
    if (i % 2 == 0) chip->setSelected(i == 2);
    if (i == 1) chip->setCount(12);
    if (i == 3) chip->setOnRemove([] {});
    // With i chips already in place the stretch sits at index i, so inserting there pushes it one
    // step to the right. addWidget would put the chips after the stretch and so against the right
    // edge.
    chips->insertWidget(i++, chip);
  }
  column->addWidget(section(QStringLiteral("Tags"), chipRow));
  column->addWidget(row({new DProgressBar(0.62, 8, {}, {}, 220.0, true), new DIndeterminateBar(180)}));
  column->addWidget(new DBanner(
      QStringLiteral("Storage is almost full. Free space in owned projects, including Recently deleted."),
      false));
  column->addWidget(new DBanner(QStringLiteral("This note could not be saved."), true, icons::circleAlert,
                                button(QStringLiteral("Retry"), DButtonVariant::secondary)));
  column->addWidget(row(
      {new StatCard(QStringLiteral("Papers"), QStringLiteral("1,284"), QStringLiteral("12 added this week")),
       new EmptyState(
           QStringLiteral("No notes yet"), QStringLiteral("Write your first note about this paper."),
           button(QStringLiteral("New note"), DButtonVariant::primary, icons::plus), icons::fileText)}));
  column->addStretch(1);
  return p;
}

// Puts the input, choice and navigation widgets on one page. Their callbacks are empty, so nothing
// outside a control reacts to it. The live restyling test builds this page too and appends widgets
// to its layout, so it has to return a page whose layout accepts addWidget.
QWidget* buildFormGallery() {
  auto* p = page();
  auto* column = static_cast<QVBoxLayout*>(p->layout());
  column->addWidget(new DSearchField(QStringLiteral("Search the library…")));
  DTextField::Options name;
  name.hint = QStringLiteral("Untitled project");
  auto* field = new DTextField(name);
  field->setText(QStringLiteral("Attention survey"));
  auto* form =
      new DFormField(QStringLiteral("Project name"), field, true, QStringLiteral("Shown to every member."));
  DTextField::Options mono;
  mono.mono = true;
  mono.hint = QStringLiteral("#RRGGBB");
  auto* accent = new DFormField(QStringLiteral("Accent"), new DTextField(mono));
  // Set after construction, so that this field shows its error while the one beside it shows its
  // help text.
  accent->setError(QStringLiteral("Enter a colour as # and six hexadecimal digits."));
  DTextField::Options area;
  area.maxLines = std::nullopt;
  area.height = 76;
  area.hint = QStringLiteral("What is this project about?");
  column->addWidget(row({form, accent}));
  column->addWidget(new DFormField(QStringLiteral("Brief"), new DTextField(area)));
  QList<DOption<QuorvelDensity>> densities;
  // Taken from QuorvelDensity::values(), so that the control offers whatever densities exist
  // without a second list to keep in step.
  for (auto d : QuorvelDensity::values()) densities.append({d, d.label()});
  auto* density =
      new DSegmented<QuorvelDensity>(densities, QuorvelDensity::comfortable, [](QuorvelDensity) {});
  auto* views = new DSegmented<bool>({{false, QStringLiteral("List view"), icons::list},
                                      {true, QStringLiteral("Graph view"), icons::layoutGrid}},
                                     false, [](bool) {});
  views->setShowIcons(true);
  auto* checked = new DCheckbox(true, [](bool) {});
  column->addWidget(
      section(QStringLiteral("Choices"),
              row({density, views, new DToggle(true, [](bool) {}), new DToggle(false, [](bool) {}),
                   new DToggle(true), checked, new DCheckbox(false, [](bool) {})})));
  auto* slider = new DSlider(40, 0, 100, [](double) {});
  slider->setFixedWidth(240);
  column->addWidget(row({slider}));
  column->addWidget(new DToggleRow(
      QStringLiteral("Include papers from subfolders"),
      QStringLiteral("Selecting a folder also lists everything filed beneath it."), true, [](bool) {},
      QMargins(0, 12, 0, 12), true));
  // Each tab after the first shows a different optional part: a small count, a count of three
  // digits, a false last flag and a text badge. The value 1 passed after the list is the id of the
  // chosen tab, Summary, and not its position.
  auto* tabs = new UnderlineTabs<int>({{1, QStringLiteral("Summary"), icons::fileText},
                                       {2, QStringLiteral("Notes"), {}, 4},
                                       {3, QStringLiteral("References"), {}, 128},
                                       {4, QStringLiteral("Original"), {}, {}, {}, false},
                                       {5, QStringLiteral("Citations"), {}, {}, QStringLiteral("NEW")}},
                                      1, [](int) {});
  column->addWidget(tabs);
  column->addWidget(new SectionDivider(QStringLiteral("Library shape")));
  auto* nav =
      new SideNav<int>(QStringLiteral("Settings"),
                       QStringLiteral("This account only. Plan and credits live under Plan & credits."),
                       {{1, QStringLiteral("Profile"), icons::user},
                        {2, QStringLiteral("Security"), icons::lock},
                        {3, QStringLiteral("Appearance"), icons::sun},
                        {4, QStringLiteral("Notifications"), icons::messageSquare}},
                       3, [](int) {});
  auto* rowA = new SelectableRow(new TextLabel(QStringLiteral("Ada Lovelace · Owner")), true, [] {});
  auto* rowB = new SelectableRow(new TextLabel(QStringLiteral("Grace Hopper · Editor")), false, [] {});
  auto* card =
      new DSectionCard(QStringLiteral("Members"), {rowA, rowB}, new DLink(QStringLiteral("Invite"), [] {}));
  card->setFixedWidth(360);
  auto* navRows = new QWidget;
  auto* navColumn = new QVBoxLayout(navRows);
  navColumn->addWidget(new NavRow(QStringLiteral("Attention survey"), true, [] {}));
  navColumn->addWidget(new NavRow(QStringLiteral("Vision transformers"), false, [] {}));
  navRows->setFixedWidth(220);
  column->addWidget(row({nav, card, navRows}));
  column->addStretch(1);
  return p;
}

// Shows three panes joined in one sheet: an empty folder panel behind its resizer, a rendered note
// and an empty detail pane. The resizer's first number, 240, repeats the panel's fixed width, so
// the two should change together.
QWidget* buildWorkspaceGallery() {
  auto* folders = new QWidget;
  folders->setFixedWidth(240);
  // One text that runs through the renderer's main forms: heading, bold, a link to a paper, inline
  // maths, quote, list, code block and table. The blank lines between them are part of the
  // Markdown and keep the blocks apart.
  auto* list = new QuorvelMarkdown(
      QStringLiteral(
          "# Reading notes\n\nThe **transformer** replaces recurrence with attention, see "
          "[[paper:12|Attention]] "
          "and the cost $O(n^2)$.\n\n> Attention is all you need.\n\n- first finding\n- second finding\n\n"
          "```\nsoftmax(QK^T / sqrt(d)) V\n```\n\n| Model | BLEU |\n|---|---|\n| Base | 27.3 |"),
      {});
  auto* detail = new QWidget;
  auto* resizer =
      new PaneResizer(folders, 240, 220, 400, PaneEdge::right, QStringLiteral("Resize the folder panel"));
  auto* strip = new FoldedStrip([] {}, QStringLiteral("Show papers"), QStringLiteral("Papers"), 128,
                                {{icons::folderPlus, QStringLiteral("Add folder"), {}}});
  auto* sheet = WorkspaceSheet::panes({resizer, list, detail}, strip);
  return sheet;
}

TEST_F(KitScreensTest, GalleriesInLightAndDark) {
  shoot(buildDisplayGallery, QStringLiteral("kit-display"), QSize(1040, 0));
  shoot(buildFormGallery, QStringLiteral("kit-forms"), QSize(1040, 0));
  // Given a height of its own, unlike the two tall galleries: two of its panes are empty widgets,
  // which have no useful height to ask for.
  shoot(buildWorkspaceGallery, QStringLiteral("kit-workspace"), QSize(1000, 560));
}

// Opens a menu and then a confirmation over one window, measuring each while it is open and before
// its picture is saved. The window, the menu and the dialog are made anew for each brightness.
TEST_F(KitScreensTest, MenuDialogAndGuideInLightAndDark) {
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(900, 600);
    auto* anchor = new DButton(
        QStringLiteral("Add to folder"), [] {}, &window);
    anchor->move(40, 30);
    window.show();
    // Covers the kinds of row a menu can hold: plain with trailing text, current, a rule with a
    // caption, a rule without one, dangerous, and disabled with no action. The width of 260 is
    // what the check on the panel expects.
    DMenu menu({{.label = QStringLiteral("Rename"),
                 .icon = icons::pencil,
                 .trailing = QStringLiteral("F2"),
                 .onSelected = [] {}},
                {.label = QStringLiteral("Keep offline"),
                 .icon = icons::cloudOff,
                 .onSelected = [] {},
                 .current = true},
                DMenuItem::rule(QStringLiteral("Translate the summary")),
                {.label = QStringLiteral("French"), .onSelected = [] {}},
                DMenuItem::rule(),
                {.label = QStringLiteral("Delete paper"),
                 .icon = icons::trash2,
                 .onSelected = [] {},
                 .danger = true},
                {.label = QStringLiteral("Applies to the next question only"), .enabled = false}},
               {.caption = QStringLiteral("Paper"),
                .title = QStringLiteral("Attention is all you need"),
                .width = 260});
    menu.open(anchor);
    settle();
    // The panel opens 6 below its anchor at its own width; rows are 32 high.
    const QRect panel = menu.panel()->geometry();
    // The anchor was moved to (40, 30), so a button 36 high would put the panel at (40, 72). The
    // button's real height is used so that a change to the button's metrics does not break the
    // check.
    EXPECT_EQ(panel.topLeft(), QPoint(40, 30 + anchor->height() + 6));
    EXPECT_EQ(panel.width(), 260);
    EXPECT_EQ(menu.panel()->rowRect(0).height(), 32);
    test::saveScreen(&window, brightness == Brightness::dark ? QStringLiteral("kit-menu-dark")
                                                             : QStringLiteral("kit-menu-light"));
    // Closed before the dialog opens, so that the menu is not in the dialog's picture.
    menu.close();
    // The task is kept and not awaited here, because the dialog has to be measured and saved while
    // it is still open. It is awaited further down, once its route has been closed.
    auto confirm = confirmDialog(
        &window, QStringLiteral("Delete this note?"),
        QStringLiteral("Links from other notes will no longer resolve. This can’t be undone here."),
        QStringLiteral("Delete note"), true);
    settle();
    // 420 wide, centred, the title 24 in from the panel's corner.
    QWidget* dialog = ModalRoute::openRoutes().last()->content();
    EXPECT_EQ(dialog->width(), 420);
    // QRect::center works in whole pixels and rounds, so the two centres may differ by one when
    // one side is odd and the other even.
    EXPECT_NEAR(dialog->geometry().center().x(), window.rect().center().x(), 1);
    EXPECT_NEAR(dialog->geometry().center().y(), window.rect().center().y(), 1);
    auto* title = dialog->findChild<TextLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry().topLeft(), QPoint(24, 24));
    test::saveScreen(&window, brightness == Brightness::dark ? QStringLiteral("kit-dialog-dark")
                                                             : QStringLiteral("kit-dialog-light"));
    ModalRoute::openRoutes().last()->close();
    test::await(std::move(confirm));
  }
}

// A guide model frozen on one step, so that the layer has something steady to draw. Moving on,
// going back and finishing do nothing, and it serves as its own notifier.
class ScreenGuide final : public ChangeNotifier, public WelcomeGuideModel {
 public:
  bool isOpen() const override { return true; }
  // Counts from 0 while the steps are numbered from 1, so this is step 2 of 5. The test fills
  // targets[1] to match; another index here would leave the step without a ring.
  int stepIndex() const override { return 1; }
  std::optional<QList<GuideStep>> steps(GuideForm) const override {
    QList<GuideStep> list;
    for (int i = 1; i <= 5; ++i)
      list.append(
          {i, QStringLiteral("Start with the sample project"),
           QStringLiteral(
               "It holds a few papers with summaries, notes and highlights, so you can look around.")});
    return list;
  }
  void next() override {}
  void back() override {}
  void finish(GuideOutcome) override {}
  std::optional<QString> sampleProjectId() const override { return std::nullopt; }
  QCoro::Task<std::optional<qint64>> loadSamplePaper() override { co_return std::nullopt; }
  std::optional<GuideHold> reopen(const QList<Project>&) override { return std::nullopt; }
  ChangeNotifier* notifier() override { return this; }
};

// Rings a card and checks the guide's placement beside it. The card spans 60 to 320 across, the
// ring grows that to 324, and the gap of 14 puts the guide's left edge at 338. At 360 wide it ends
// at 698, well within the window's 1000, so the first choice of side, right, has room.
TEST_F(KitScreensTest, WelcomeGuideInLightAndDark) {
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(1000, 600);
    auto* card = new DCard(new TextLabel(QStringLiteral("Sample project · 12 papers")),
                           QMargins(16, 16, 16, 16), true, &window);
    card->setGeometry(60, 80, 260, 140);
    new GuideAnchor(GuideAnchorId::exploreCard, card);
    ScreenGuide guide;
    // One entry for each of the model's five steps. Only the entry for the current step is filled,
    // and the rest stay default-made.
    QList<GuideTarget> targets(5);
    targets[1] = {{{GuideAnchorId::exploreCard, std::nullopt, GuideRing::Corners::all(18), 4}},
                  {GuideSide::right, GuideSide::bottom}};
    new WelcomeGuideLayer(&guide, GuideForm::desktop, GuidePresentation::desktopCard, targets, {}, &window);
    window.show();
    for (int i = 0; i < 4; ++i) advance(FrameClock::kFrame);
    settle();
    // The desktop card is 360 wide, beside the ringed card with its gap of 14
    // from the ring (the card's box grown by 4).
    auto* layer = window.findChild<WelcomeGuideLayer*>();
    ASSERT_NE(layer, nullptr);
    const QRectF cardBox = layer->cardRect();
    EXPECT_EQ(cardBox.width(), 360);
    // An ASSERT, since first() on an empty list is not allowed and the lines below depend on it.
    ASSERT_EQ(layer->ringRects().size(), 1);
    EXPECT_EQ(layer->ringRects().first(), QRectF(card->geometry()).adjusted(-4, -4, 4, 4));
    EXPECT_NEAR(cardBox.left(), layer->ringRects().first().right() + 14, 1);
    test::saveScreen(&window, brightness == Brightness::dark ? QStringLiteral("kit-guide-dark")
                                                             : QStringLiteral("kit-guide-light"));
  }
}

// Builds the page once and changes only the theme afterwards, so a widget that kept its metrics or
// colours from construction would fail here. The three probes are children of the page and go with
// it.
TEST_F(KitScreensTest, OneScreenFollowsBrightnessDensityAndTextSizeLive) {
  std::unique_ptr<QWidget> screen(buildFormGallery());
  auto* chip = new DTagChip(QStringLiteral("Methods"));
  chip->setSelected(false);
  auto* body = new TextLabel(QStringLiteral("Body text that follows the text size."));
  auto* primary = button(QStringLiteral("Create"), DButtonVariant::primary);
  screen->layout()->addWidget(chip);
  screen->layout()->addWidget(body);
  screen->layout()->addWidget(primary);
  screen->resize(1040, screen->sizeHint().height());
  screen->show();

  QList<int> chipHeights;
  for (auto density : QuorvelDensity::values()) {
    // A fresh appearance for each round, so that density is the only setting that differs between
    // the heights. The hint is read straight after the theme change, with no settle between, so it
    // has to be up to date by then.
    QuorvelAppearance appearance;
    appearance.density = density;
    useTheme(Brightness::light, appearance);
    chipHeights << chip->sizeHint().height();
  }
  // Relies on values() listing at least three densities, from the tightest to the loosest.
  EXPECT_LT(chipHeights[0], chipHeights[1]);
  EXPECT_LT(chipHeights[1], chipHeights[2]);

  QList<int> bodyHeights;
  for (auto size : QuorvelTextSize::values()) {
    QuorvelAppearance appearance;
    appearance.textSize = size;
    useTheme(Brightness::dark, appearance);
    bodyHeights << body->sizeHint().height();
  }
  // Compares neighbours, so any number of text sizes will do as long as values() lists them from
  // small to large. Equal heights fail too.
  for (int i = 1; i < bodyHeights.size(); ++i) EXPECT_GT(bodyHeights[i], bodyHeights[i - 1]);

  useTheme(Brightness::dark);
  settle();
  // Samples 4 in from the left edge at half height, which lies on the button's fill and clear of
  // its label. The settle before it lets the new theme be applied before the pixel is read.
  EXPECT_TRUE(
      test::near(test::pixelAt(primary, QPoint(4, primary->height() / 2)), QuorvelTokens::dark().accent));
  useTheme(Brightness::light);
  settle();
  EXPECT_TRUE(
      test::near(test::pixelAt(primary, QPoint(4, primary->height() / 2)), QuorvelTokens::light().accent));
  // An accent chosen by the user has to replace the theme's own: #D04A02 is red 208, green 74,
  // blue 2, the same colour the check spells out in hexadecimal.
  QuorvelAppearance custom;
  custom.accent = QStringLiteral("#D04A02");
  useTheme(Brightness::light, custom);
  settle();
  EXPECT_TRUE(test::near(test::pixelAt(primary, QPoint(4, primary->height() / 2)), QColor(0xD0, 0x4A, 0x02)));
}

}  // namespace
}  // namespace quorvel
