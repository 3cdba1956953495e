// The kit's gallery in both forms and themes: what it draws where, the
// keyboard's path through it, and the road from a project row through its
// sheet to the toast it leaves.

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "state/toasts.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit_gallery.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"

namespace quorvel::test {
namespace {

// The order and names matter to the tests below: the first entry is the row that gets tapped, and
// its name is expected word for word in the toast "Opened Thesis background".
const QList<KitGalleryProject> kGalleryTestProjects = {
    {QStringLiteral("Thesis background"), 29},
    {QStringLiteral("Reading list"), 1},
    {QStringLiteral("Seminar readings"), 2},
};

class KitGalleryTest : public KitTest {
 protected:
  // Objects handed to deleteLater wait for a DeferredDelete event. Sending those here destroys
  // them while the base fixture is still set up.
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KitTest::TearDown();
  }
  std::unique_ptr<KitGallery> show(KitGallery::Form form, QSize size, Brightness brightness) {
    // The theme is application-wide and is set before the gallery is built, so its widgets take
    // their first measurements with the right type scale and colours.
    applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::builtIn(brightness), true));
    auto gallery = std::make_unique<KitGallery>(form, toasts);
    gallery->setProjects(kGalleryTestProjects);
    gallery->resize(size);
    gallery->show();
    // Three steps settle the gallery: the events that show() posted, then the widgets waiting in
    // deleteLater, then whatever layout or paint work those deletions posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return gallery;
  }
  // Driven by the fixture's clock, so toasts age only when a test advances it. It outlives the
  // galleries, which hold it and are locals of the test bodies.
  ToastController toasts{clock, std::chrono::seconds(3)};
};

TEST_F(KitGalleryTest, BothFormsDrawTheirBarsAndCardsInEitherTheme) {
  struct Case {
    const char* name;
    KitGallery::Form form;
    QSize size;
  };
  const Case cases[] = {{"phone", KitGallery::Form::phone, {390, 844}},
                        {"tablet-portrait", KitGallery::Form::tablet, {1024, 1366}},
                        {"tablet-landscape", KitGallery::Form::tablet, {1366, 1024}}};
  for (const Case& c : cases) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      const QString name = QStringLiteral("kit_gallery_%1_%2")
                               .arg(QString::fromLatin1(c.name))
                               .arg(brightness == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      auto gallery = show(c.form, c.size, brightness);
      const QuorvelTokens& t = QuorvelTokens::builtIn(brightness);
      saveScreen(gallery.get(), name);
      const QImage image = render(gallery.get());
      const double ratio = image.devicePixelRatio();
      // Takes a point in widget coordinates and scales it to the image's device pixels: at a ratio
      // of 2, (5, 0) reads the pixel (10, 0).
      auto at = [&](QPoint p) { return image.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
      if (c.form == KitGallery::Form::phone) {
        TBottomBar* bar = gallery->bottomBar();
        ASSERT_NE(bar, nullptr);
        // QRect::bottom() is the last row inside the rectangle, so a bar flush with the foot of an
        // 844-high gallery ends at 843.
        EXPECT_EQ(bar->geometry().bottom(), c.size.height() - 1);
        // The bar's top line, then its surface.
        const QPoint barTop = bar->mapTo(gallery.get(), QPoint(5, 0));
        EXPECT_TRUE(near(at(barTop), t.border, 3));
        EXPECT_TRUE(near(at(barTop + QPoint(0, 30)), t.surface, 3));
        EXPECT_EQ(bar->buttons().size(), 5);
      } else {
        TRail* rail = gallery->rail();
        ASSERT_NE(rail, nullptr);
        EXPECT_EQ(rail->width(), 76);
        TNavButton* current = rail->buttons().constFirst();
        EXPECT_TRUE(
            near(at(current->mapTo(gallery.get(), QPoint(20, 3))), TTones::forTokens(t).accentTint, 3));
        // The page column keeps to 720 on a wide screen.
        EXPECT_LE(gallery->projectGroup()->width(), 720);
      }
      // The project card: surface inside its border, on the canvas.
      TGroup* group = gallery->projectGroup();
      // Six pixels down is still above the row's own 10 pixels of padding, so no text or chevron
      // can cover the sampled point.
      const QPoint inside = group->mapTo(gallery.get(), QPoint(group->width() - 40, 6));
      EXPECT_TRUE(near(at(inside), t.surface, 3));
      const QPoint outside = group->mapTo(gallery.get(), QPoint(group->width() / 2, -3));
      // The tolerance is 1 here, not 3, so that a canvas only slightly different from the surface
      // still counts as different.
      EXPECT_FALSE(near(at(outside), t.surface, 1));
      EXPECT_EQ(group->children().size(), 3);
    }
  }
}

TEST_F(KitGalleryTest, TabVisitsEveryLiveControlAndNamesThem) {
  auto gallery = show(KitGallery::Form::phone, {390, 844}, Brightness::light);
  QList<QWidget*> live;
  // The expected set is gathered from the widget tree and not from a list kept by hand, so a
  // control added to the gallery is covered at once. isVisibleTo also takes in controls that are
  // scrolled out of view.
  for (QWidget* w : gallery->findChildren<QWidget*>()) {
    auto* pressable = qobject_cast<TPressable*>(w);
    if (pressable && pressable->tapEnabled() && pressable->isVisibleTo(gallery.get())) live.append(w);
  }
  // Without this floor an empty list would let the loop at the end pass without checking anything.
  ASSERT_GT(live.size(), 10);
  QSet<QWidget*> reached;
  gallery->projectGroup()->children().constFirst()->setFocus(Qt::TabFocusReason);
  // Tab wraps round at the end of the focus chain, so controls that come before the starting row
  // are reached too. The 200 presses are simply more than the chain needs.
  for (int i = 0; i < 200; ++i) {
    if (QWidget* focus = QApplication::focusWidget()) {
      reached.insert(focus);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  for (QWidget* w : live) {
    SCOPED_TRACE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString());
    EXPECT_TRUE(reached.contains(w));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty());
  }
}

TEST_F(KitGalleryTest, ProjectRowOpensItsSheetWhoseButtonLeavesAToast) {
  // Both passes share the fixture's toasts and clock. The first pass ends by letting its toasts
  // expire, so the second does not start with old ones.
  for (KitGallery::Form form : {KitGallery::Form::phone, KitGallery::Form::tablet}) {
    SCOPED_TRACE(int(form));
    auto gallery =
        show(form, form == KitGallery::Form::phone ? QSize(390, 844) : QSize(1366, 1024), Brightness::light);
    auto* row = qobject_cast<TListRow*>(gallery->projectGroup()->children().at(0));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    auto* sheet = gallery->findChild<TSheetLayer*>();
    ASSERT_NE(sheet, nullptr);
    // QRect::center() halves left plus right, and right is one less than left plus width. A panel
    // of even width centred in 1366 therefore gives 1365 / 2 = 682, which is 1366 / 2 - 1.
    if (form == KitGallery::Form::tablet)
      EXPECT_EQ(sheet->panelGeometry().center().x(), 1366 / 2 - 1);
    else
      EXPECT_EQ(sheet->panelGeometry().bottom(), 843);
    TButton* open = nullptr;
    for (TButton* b : sheet->findChildren<TButton*>())
      if (b->label() == u"Open project") open = b;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
    // A sheet closed through deleteLater would still be found as a child until its deferred delete
    // has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gallery->findChild<TSheetLayer*>(), nullptr);
    ASSERT_FALSE(toasts.toasts().isEmpty());
    EXPECT_EQ(toasts.toasts().constLast().message, "Opened Thesis background");
    EXPECT_EQ(gallery->toastOverlay()->cards().size(), toasts.toasts().size());
    // The project list is replaced while a sheet of one of its rows is open.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    // The open sheet has to survive the loss of the row it came from, so it is looked up again
    // once the deferred deletes have run. The row pointer is not used after this call.
    gallery->setProjects({{QStringLiteral("Only one"), 3}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(gallery->findChild<TSheetLayer*>(), nullptr);
    gallery->findChild<TSheetLayer*>()->dismiss();
    // One second more than the three a toast is given.
    clock.advance(std::chrono::seconds(4));
    EXPECT_TRUE(gallery->toastOverlay()->cards().isEmpty());
  }
}

}  // namespace
}  // namespace quorvel::test
