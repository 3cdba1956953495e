// The presence pill and its online list, over a roster with the user and
// five others: what the pill shows and announces, the list's header and
// rows, and the faces' colours.

#include "desktop/chrome/presence_stack.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/chrome/member_face.h"
#include "desktop/shell/chrome_popover.h"
#include "widgets/display.h"

namespace quorvel {
namespace {

PresenceMember member(const char* id, const char* name, Json extra = Json::object()) {
  Json fields{{"user_id", id}, {"name", name}};
  for (const auto& [key, value] : extra.items()) fields[key] = value;
  return PresenceMember(shareJson(std::move(fields)), QStringLiteral("me"));
}

class PresenceStackTest : public test::KitTest {
 protected:
  void open(QList<PresenceMember> members, int width = 1120) {
    window = std::make_unique<QWidget>();
    window->resize(width, 520);
    stack = new PresenceStack(nullptr, window.get());
    PresenceStackOptions options;
    options.members = std::move(members);
    options.projectId = QStringLiteral("p1");
    options.onPeople = [] {};
    options.onInvite = [] {};
    stack->setOptions(options);
    stack->move(width - stack->sizeHint().width() - 20, 12);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    KitTest::TearDown();
  }

  std::unique_ptr<QWidget> window;
  PresenceStack* stack = nullptr;
};

TEST_F(PresenceStackTest, TheListShowsTheUserFirstThenEveryoneWithTheirColoursAndDots) {
  const QList<PresenceMember> roster{
      member("me", "Ada Demo", {{"view", "library"}}),
      member("u2", "Bea Lin", {{"colour", "#2C5FA8"}, {"view", "writing"}, {"editing", true}}),
      member("u3", "Cy Moss", {{"colour", "not a colour"}, {"idle", true}, {"idle_for_seconds", 30}}),
      member("u4", "Dee Park", {{"view", "reader"}}),
      member("u5", "", {{"view", "ask"}}),
      member("u6", "Eli Stone", {{"view", "discover"}}),
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    for (const int width : {1120, 1920}) {
      open(roster, width);
      EXPECT_EQ(stack->accessibleName(), QString("5 other people in this project"));
      const auto faces = stack->findChildren<MemberFace*>();
      ASSERT_EQ(faces.size(), 3) << "three faces and the overflow";
      EXPECT_EQ(stack->findChild<QWidget*>("presenceOverflow")->property("text").toString(), QString("+2"));
      EXPECT_TRUE(faces[0]->showsOnlineDot());
      EXPECT_FALSE(faces[1]->showsOnlineDot()) << "an idle member has no dot";

      test::click(stack);
      ASSERT_TRUE(stack->popover()->isOpen());
      settle();
      QWidget* list = stack->popover()->panel();
      auto* header = list->findChild<ChromePopoverHeader*>();
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->title(), QString("In this project now"));
      ASSERT_NE(list->findChild<QWidget*>("presenceClose"), nullptr);
      QWidget* you = list->findChild<QWidget*>("presenceYou");
      ASSERT_NE(you, nullptr) << "the user's own row says so";
      // The first ink of "you" stands about 6 px after the name's box (its
      // glyph's own side bearing aside).
      const QWidget* youName = you->parentWidget()->findChild<QWidget*>("presenceName");
      const QImage row = you->parentWidget()->grab().toImage();
      const double ratio = row.devicePixelRatio();
      const QColor ground = row.pixelColor(int((youName->geometry().right() + 2) * ratio), 0);
      int ink = -1;
      for (int x = youName->geometry().right() + 1; x <= you->geometry().right() && ink < 0; ++x) {
        for (int y = you->y(); y <= you->geometry().bottom(); ++y) {
          if (!test::near(row.pixelColor(int(x * ratio), int(y * ratio)), ground, 40)) {
            ink = x;
            break;
          }
        }
      }
      ASSERT_GE(ink, 0);
      EXPECT_NEAR(ink - youName->geometry().right() - 1, 6, 2) << "the gap after the name";
      const auto rows = list->findChildren<QWidget*>("presenceRow");
      ASSERT_EQ(rows.size(), 6);
      // Bea's colour is her face's background, with on-accent initials.
      MemberFace* bea = rows[1]->findChild<MemberFace*>();
      const QImage face = bea->grab().toImage();
      EXPECT_TRUE(test::near(face.pixelColor(face.width() / 6, face.height() / 2), QColor("#2C5FA8"), 40));
      test::saveScreen(window.get(), QStringLiteral("presence_list_%1_%2")
                                         .arg(width)
                                         .arg(brightness == Brightness::dark ? "dark" : "light"));
      test::click(list->findChild<QWidget*>("presenceClose"));
      EXPECT_FALSE(stack->popover()->isOpen());
      window.reset();
    }
  }
}

TEST_F(PresenceStackTest, WhileReconnectingThePillCannotOpen) {
  open({member("me", "Ada Demo"), member("u2", "Bea Lin")});
  PresenceStackOptions options;
  options.members = {member("me", "Ada Demo")};
  options.reconnecting = true;
  stack->setOptions(options);
  EXPECT_EQ(stack->accessibleName(), QString("Reconnecting"));
  test::click(stack);
  EXPECT_FALSE(stack->popover()->isOpen());
}

}  // namespace
}  // namespace quorvel
