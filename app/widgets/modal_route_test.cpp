#include "widgets/modal_route.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class ModalRouteTest : public test::KitTest {};

// A closed route answers every later await with its value until it goes:
// the answer is a copy, never the value moved out of the route.
TEST_F(ModalRouteTest, EveryAwaitAfterTheCloseGetsTheSameValue) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  QPointer<ModalRoute> route = ModalRoute::open(&window);
  ASSERT_NE(route, nullptr);
  route->closeWith(QStringLiteral("kept"));
  for (int await = 0; await < 3; ++await) {
    SCOPED_TRACE(await);
    ASSERT_NE(route, nullptr);
    const std::optional<QVariant> result = QCoro::waitFor(route->result());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toString(), QStringLiteral("kept"));
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(route, nullptr);
}

}  // namespace
}  // namespace quorvel
