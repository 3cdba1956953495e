/*
 * Runs the controller against scripted service replies and checks the list it ends with. Counting
 * the requests shows whether an answer caused another load.
 */
#include "features/projects/received_invitations_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class ReceivedInvitationsTest : public test::ServiceTest {
 protected:
  // Disposes the controller while the members it refers to still exist.
  void TearDown() override { invitations.dispose(); }

  QStringList names() const {
    QStringList out;
    for (const ReceivedInvitation& invitation : invitations.received()) out << invitation.projectName;
    return out;
  }

  // Declared before the controller, which holds a reference to it: members are built in this order
  // and destroyed in reverse.
  QuorvelApi quorvelApi{client};
  ReceivedInvitationsController invitations{quorvelApi};
};

TEST_F(ReceivedInvitationsTest, AcceptingRemovesTheInvitationGivesTheProjectAndLoadsTheListAgain) {
  // The second reply adds "New", which no local removal could produce, so seeing it proves the
  // reload.
  service.onSequence(
      "GET", api("/invitations"),
      {FixtureReply::json(200, R"([{"id":3,"project_name":"Graphs"},{"id":4,"project_name":"Owls"}])"),
       FixtureReply::json(200, R"([{"id":4,"project_name":"Owls"},{"id":5,"project_name":"New"}])")});
  service.on("POST", api("/invitations/3/accept"), FixtureReply::json(200, R"({"project_id":"p-graphs"})"));
  test::await(invitations.load());
  ASSERT_EQ(names(), (QStringList{"Graphs", "Owls"}));

  const auto joined = test::await(invitations.accept(invitations.received().first()));
  EXPECT_EQ(joined, QString("p-graphs"));
  EXPECT_EQ(names(), (QStringList{"Owls", "New"})) << "the list is loaded again after an accept";
  EXPECT_EQ(service.requestsTo(api("/invitations")).size(), 2u);
}

TEST_F(ReceivedInvitationsTest, AFailedAnswerKeepsTheInvitationAndPassesTheFailureOn) {
  service.on("GET", api("/invitations"), FixtureReply::json(200, R"([{"id":3,"project_name":"Graphs"}])"));
  service.on("POST", api("/invitations/3/decline"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"Declining failed"}})"));
  service.on("POST", api("/invitations/3/accept"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"Accepting failed"}})"));
  test::await(invitations.load());
  // The failed decline must leave invitation 3 in place, because the accept below takes the first
  // entry again.
  EXPECT_ANY_THROW(test::await(invitations.decline(invitations.received().first())));
  EXPECT_ANY_THROW((void)test::await(invitations.accept(invitations.received().first())));
  EXPECT_EQ(names(), QStringList{"Graphs"});
}

// Invitation 3 has no project name; were it still listed, names() would hold an extra empty
// string.
TEST_F(ReceivedInvitationsTest, DecliningRemovesTheInvitationWithoutLoadingAgain) {
  service.on("GET", api("/invitations"),
             FixtureReply::json(200, R"([{"id":3},{"id":4,"project_name":"Owls"}])"));
  service.on("POST", api("/invitations/3/decline"), FixtureReply::json(204, ""));
  test::await(invitations.load());
  test::await(invitations.decline(invitations.received().first()));
  EXPECT_EQ(names(), QStringList{"Owls"});
  // The single request is the load made before declining.
  EXPECT_EQ(service.requestsTo(api("/invitations")).size(), 1u);
}

TEST_F(ReceivedInvitationsTest, AFailedLoadLeavesTheListAsItWas) {
  service.onSequence("GET", api("/invitations"),
                     {FixtureReply::json(200, R"([{"id":3,"project_name":"Graphs"}])"),
                      FixtureReply::json(503, R"({"error":{"code":"down","message":"Down"}})")});
  test::await(invitations.load());
  // The 503 must not throw here, unlike a failed accept or decline, and "Graphs" from the first
  // reply must remain.
  test::await(invitations.load());
  EXPECT_EQ(names(), QStringList{"Graphs"});
}

}  // namespace
}  // namespace quorvel
