// The project and presence operations against the scripted service, the
// gathering of the whole project list, and the presence roster's reading.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/api/endpoint_table_test.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// A project read from an unusable answer has no id and the default name, so it prints as
// ":Untitled project"; several cases below rely on that text.
std::string projectText(const Project& project) { return str(project.id()) + ":" + str(project.name()); }

// Puts every field of the page into one line, parted by bars, so that a single string comparison
// covers them all. An absent resume or next cursor prints as "-", while an empty cursor leaves
// nothing between its bars.
std::string pageText(const ProjectPage& page) {
  std::string out;
  for (const Project& project : page.projects) out += projectText(project) + ",";
  out += "|";
  // QMap iterates in key order, so the counts print as active, archived, deleted whatever order
  // they were inserted in.
  for (auto it = page.counts.cbegin(); it != page.counts.cend(); ++it) {
    out += str(it.key()) + "=" + std::to_string(it.value()) + ",";
  }
  out += "|" + std::to_string(page.activePaperCount) + "|" + (page.resume ? projectText(*page.resume) : "-") +
         "|" + std::to_string(page.purgeAfterDays) + "|" + std::to_string(page.total) + "|" +
         std::to_string(page.page) + "|" + str(page.cursor) + "|" +
         (page.nextCursor ? str(*page.nextCursor) : "-");
  return out;
}

// A member without an id prints with nothing before the colon, as in ":In the project;".
std::string rosterText(const QList<PresenceMember>& roster) {
  std::string out;
  for (const PresenceMember& member : roster) {
    out += str(member.userId()) + (member.isYou() ? "(you)" : "") + ":" + str(member.location()) + ";";
  }
  return out;
}

// A JSON answer without a value.
using test::noValue;

// Must stay above the table: both are built at start-up in the order they are written, and the
// rows copy this text into their replies.
const std::string projectJson = R"({"id": "p1", "name": "Thesis", "paper_count": 4, "role": "owner"})";

// A row gives the test name, the method and path the service answers, its reply, the call, then
// the expected target, body and result text. The answered path is written unescaped ("/projects/p
// 1") and the expected target escaped ("/projects/p%201"), so a row also checks the escaping.
const EndpointCase projectCases[] = {
    {"pageWithTrimmedSearchAndCursor", "GET", "/projects/page",
     ok(R"({"projects": [{"id": "p1", "name": "Thesis"}, 7, {"id": "p2"}],
            "counts": {"active": 2, "archived": 1.9, "deleted": "3"}, "active_paper_count": 12,
            "resume": {"id": "p2", "name": "Notes"}, "purge_after_days": 14, "total": 3, "page": 2,
            "cursor": "c1", "next_cursor": "c2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The blanks around the search are trimmed and the inner one is escaped. In the answer the
       // entry 7 is dropped, p2 gets the default name, 1.9 archived reads as 1 and the text "3" as
       // 0.
       co_return pageText(co_await a.projects.page(QStringLiteral("c1"), 20, QStringLiteral("  deep nets "),
                                                   QStringLiteral("archived"), QStringLiteral("name")));
     },
     "/projects/page?tab=archived&search=deep%20nets&sort=name&page_size=20&cursor=c1", "",
     "p1:Thesis,p2:Untitled project,|active=2,archived=1,deleted=0,|12|p2:Notes|14|3|2|c1|c2"},
    {"pageWithBlankSearchAndNoJsonValue", "GET", "/projects/page", noValue(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A blank search leaves no parameter behind, and the omitted sort goes out as "recent".
       // With no value to read, the page holds its defaults: 30 days before the purge, page 1 and
       // no next cursor.
       co_return pageText(
           co_await a.projects.page(std::nullopt, 50, QStringLiteral("   "), QStringLiteral("active")));
     },
     "/projects/page?tab=active&sort=recent&page_size=50", "",
     "|active=0,archived=0,deleted=0,|0|-|30|0|1||-"},
    {"getOfNoJsonValue", "GET", "/projects/p1", noValue(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return projectText(co_await a.projects.get("p1")); },
     "/projects/p1", "", ":Untitled project"},
    {"get", "GET", "/projects/p 1", ok(projectJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return projectText(co_await a.projects.get("p 1")); },
     "/projects/p%201", "", "p1:Thesis"},
    {"createSendsAnEmptyDescription", "POST", "/projects", ok(projectJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return projectText(co_await a.projects.create("Thesis"));
     },
     "/projects", R"({"name":"Thesis","description":""})", "p1:Thesis"},
    {"createAnsweredWithAList", "POST", "/projects", ok("[1]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A list where an object belongs does not fail here; it reads as a project with defaults
       // only.
       co_return projectText(co_await a.projects.create("Thesis", "Chapter one"));
     },
     "/projects", R"({"name":"Thesis","description":"Chapter one"})", ":Untitled project"},
    {"renameOnly", "PATCH", "/projects/p1", ok(projectJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return projectText(co_await a.projects.update("p1", QStringLiteral("Thesis")));
     },
     "/projects/p1", R"({"name":"Thesis"})", "p1:Thesis"},
    {"archiveOnly", "PATCH", "/projects/p1", ok(R"({"id": "p1", "is_archived": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The name is passed as absent, not as empty text, so the body holds is_archived alone and
       // the project keeps its name.
       const Project project = co_await a.projects.update("p1", std::nullopt, true);
       co_return project.isArchived() ? "archived" : "active";
     },
     "/projects/p1", R"({"is_archived":true})", "archived"},
    {"updateNothingSendsAnEmptyObject", "PATCH", "/projects/p1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With both values absent the request still goes out, with {} as its body.
       co_return projectText(co_await a.projects.update("p1"));
     },
     "/projects/p1", "{}", ":Untitled project"},
    {"deleteToTrashSendsNoQuery", "DELETE", "/projects/p1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.projects.deleteProject("p1", false);
       co_return "done";
     },
     "/projects/p1", "", "done"},
    {"deletePermanently", "DELETE", "/projects/p1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.projects.deleteProject("p1", true);
       co_return "done";
     },
     "/projects/p1?permanent=true", "", "done"},
    {"restore", "POST", "/projects/p1/restore", ok(projectJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return projectText(co_await a.projects.restore("p1"));
     },
     "/projects/p1/restore", "{}", "p1:Thesis"},
    {"leaveIgnoresTheAnswer", "POST", "/projects/p1/leave", ok(R"({"left": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The reply carries a value on purpose: leave must finish without reading it.
       co_await a.projects.leave("p1");
       co_return "done";
     },
     "/projects/p1/leave", "", "done"},
    {"visitSendsNoBody", "POST", "/projects/p1/visit", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.projects.visit("p1");
       co_return "done";
     },
     "/projects/p1/visit", "", "done"},
    {"memberAvatar", "GET", "/projects/p1/members/u/2/avatar",
     FixtureReply::bytes(200, "\x89PNG", "image/png"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The slash inside the id is escaped to %2F, so it does not split the segment. The first
       // byte is not valid UTF-8 on its own, which shows that the bytes come back without a text
       // conversion.
       co_return (co_await a.projects.memberAvatar("p1", "u/2")).toStdString();
     },
     "/projects/p1/members/u%2F2/avatar", "", "\x89PNG"},
    {"memberAvatarWithoutBody", "GET", "/projects/p1/members/u2/avatar", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return std::to_string((co_await a.projects.memberAvatar("p1", "u2")).size());
     },
     "/projects/p1/members/u2/avatar", "", "0"},
    {"heartbeatPostsTheBodyUnchanged", "POST", "/projects/p1/presence",
     ok(R"({"members": [{"user_id": "u1", "view": "reader", "location": "Reading", "detail": "page 3"},
                        "ghost", {"user_id": "u2", "view": "ask"}, {"view": "elsewhere"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const Json body =
           Json::parse(R"({"connection_id": "c9", "view": "reader", "paper_id": 4, "page": 3})");
       // The expected text covers four entries: u1 joins location and detail, "ghost" is dropped
       // as a non-object, u2 is the signed-in user and shows its view, and the last has no id and
       // an unknown view.
       co_return rosterText(co_await a.presence.heartbeat("p1", body, QStringLiteral("u2")));
     },
     "/projects/p1/presence", R"({"connection_id":"c9","view":"reader","paper_id":4,"page":3})",
     "u1:Reading · page 3;u2(you):ask;:In the project;"},
    {"heartbeatWithoutMembers", "POST", "/projects/p1/presence", ok(R"({"ok": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const Json body = Json::parse(R"({"connection_id": "c9"})");
       // Missing members give an empty roster, whereas members of the wrong type fail, as a later
       // test shows.
       co_return std::to_string((co_await a.presence.heartbeat("p1", body)).size());
     },
     "/projects/p1/presence", R"({"connection_id":"c9"})", "0"},
    {"leavePresence", "DELETE", "/projects/p1/presence/c 9", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.presence.leave("p1", "c 9");
       co_return "done";
     },
     "/projects/p1/presence/c%209", "", "done"},
};

// GoogleTest needs the generated names to be unique and made of letters, digits and underscores,
// so a new row needs a fresh name of that kind.
INSTANTIATE_TEST_SUITE_P(Projects, EndpointTable, ::testing::ValuesIn(projectCases), test::CaseName());

// An unescaped slash would add a segment and an unescaped question mark would start the query.
// "../u" becomes "..%2Fu", one segment that cannot climb to the parent path.
TEST(ProjectsPaths, AvatarAndEventPathsPlaceEachIdAsOneSegment) {
  EXPECT_EQ(ProjectsApi::memberAvatarPath("p1", "u2"), "/projects/p1/members/u2/avatar");
  EXPECT_EQ(ProjectsApi::memberAvatarPath("p/1", "../u"), "/projects/p%2F1/members/..%2Fu/avatar");
  EXPECT_EQ(PresenceApi::eventsPath("p1"), "/projects/p1/events");
  EXPECT_EQ(PresenceApi::eventsPath("p?1"), "/projects/p%3F1/events");
}

// ---- the whole active list ---------------------------------------------------

std::string pageOf(const std::string& projects, const std::string& next) {
  // Both arguments are raw JSON, so a text cursor is passed with its own quotes, while null and 7
  // go in bare. An empty next leaves the field out altogether.
  std::string out = R"({"projects": [)" + projects + "]";
  if (!next.empty()) out += R"(, "next_cursor": )" + next;
  return out + "}";
}

std::string listText(const QList<Project>& projects) {
  std::string out;
  for (const Project& project : projects) out += projectText(project) + ",";
  return out;
}

// The message of the failure a task ends with; empty when it succeeds.
template <class T>
std::string failureMessage(QCoro::Task<T>&& task) {
  try {
    (void)test::await(std::move(task));
  } catch (const ApiException& error) {
    // A failure raised by the listing itself has no HTTP status; one with a status would come from
    // an answer and does not belong here.
    EXPECT_FALSE(error.statusCode().has_value());
    return str(error.message());
  } catch (...) {
    // The prefix keeps other exception types apart from ApiException even when their messages
    // match.
    return "other: " + str(apiErrorMessage(std::current_exception()));
  }
  return {};
}

class ProjectsList : public test::ServiceTest {
 protected:
  void script(std::vector<FixtureReply> pages) {
    // The replies are handed out in order, one for each request, so the nth entry is the nth page.
    service.onSequence("GET", api("/projects/page"), std::move(pages));
  }

  // Gives one entry for each page request, with "-" where no cursor was sent, and checks on the
  // way that the other parameters are the same on every page.
  [[nodiscard]] std::vector<std::string> cursorsSent() const {
    std::vector<std::string> out;
    for (const auto& request : service.requestsTo(api("/projects/page"))) {
      EXPECT_EQ(request.paramValues("tab"), std::vector<std::string>{"active"});
      EXPECT_EQ(request.paramValues("sort"), std::vector<std::string>{"recent"});
      EXPECT_EQ(request.paramValues("page_size"), std::vector<std::string>{"100"});
      EXPECT_FALSE(request.params.contains("search"));
      const auto cursor = request.paramValues("cursor");
      out.push_back(cursor.empty() ? "-" : cursor.front());
    }
    return out;
  }

  // Made after the base class, so the client it refers to already exists.
  ProjectsApi projects{client};
};

// Traces the merge: page one puts a at 0 and b at 1, page two adds c at 2 and replaces b in place,
// page three adds d at 3 and replaces a. The order is that of the first sighting, the names those
// of the last.
TEST_F(ProjectsList, FollowsCursorsAndListsEachProjectOnceWhereFirstSeen) {
  script({ok(pageOf(R"({"id": "a", "name": "A"}, {"id": "b", "name": "B old"})", R"("c1")")),
          ok(pageOf(R"({"id": "c", "name": "C"}, {"id": "b", "name": "B new"})", R"("c2")")),
          ok(pageOf(R"({"id": "d", "name": "D"}, {"id": "a", "name": "A new"})", "null"))});

  const QList<Project> all = test::await(projects.list());

  EXPECT_EQ(listText(all), "a:A new,b:B new,c:C,d:D,");
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c1", "c2"}));
}

// Here the last page leaves next_cursor out instead of sending null; both end the listing.
TEST_F(ProjectsList, ClientCallGathersTheSameList) {
  script({ok(pageOf(R"({"id": "a"})", R"("c1")")), ok(pageOf(R"({"id": "b"})", ""))});

  EXPECT_EQ(listText(test::await(client.listProjects())), "a:Untitled project,b:Untitled project,");
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c1"}));
}

struct BadCursorCase {
  std::string name;
  std::vector<std::string> nextCursors;  // JSON of each page's "next_cursor"
  // Requests made up to the failure, counting the one whose answer held the bad cursor.
  std::size_t requests;
};

// The fixture already is a GoogleTest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second one.
class ProjectsListCursor : public ProjectsList, public ::testing::WithParamInterface<BadCursorCase> {};

TEST_P(ProjectsListCursor, FailsOnTheInvalidCursor) {
  std::vector<FixtureReply> pages;
  for (const std::string& next : GetParam().nextCursors) pages.push_back(ok(pageOf(R"({"id": "a"})", next)));
  script(pages);

  EXPECT_EQ(failureMessage(projects.list()), "The project list returned an invalid cursor.");
  // Shows that the bad cursor is caught on arrival and never sent back to the service.
  EXPECT_EQ(service.requestsTo(api("/projects/page")).size(), GetParam().requests);
}

// In the first row "first" and "second" are new, and the third page names "first" again, so it
// fails after 3 requests. Comparing with the previous cursor alone would miss that circle.
const BadCursorCase badCursorCases[] = {
    {"RepeatedEarlierCursor", {R"("first")", R"("second")", R"("first")"}, 3},
    {"SameCursorAgain", {R"("first")", R"("first")"}, 2},
    {"EmptyCursor", {R"("")"}, 1},
    {"EmptyCursorAfterAGoodOne", {R"("first")", R"("")"}, 2},
};

INSTANTIATE_TEST_SUITE_P(ProjectsCursors, ProjectsListCursor, ::testing::ValuesIn(badCursorCases),
                         test::CaseName());

TEST_F(ProjectsList, ANonTextCursorEndsTheListing) {
  // A cursor of the wrong type reads as absent: the listing is complete.
  script({ok(pageOf(R"({"id": "a"})", "7"))});

  EXPECT_EQ(listText(test::await(projects.list())), "a:Untitled project,");
}

TEST_F(ProjectsList, PageFailurePropagatesAsTheClientRaisedIt) {
  script({ok(pageOf(R"({"id": "a"})", R"("c1")")),
          FixtureReply::json(500, R"({"error": {"message": "Down"}})")});

  // The first page had already been gathered, but no partial list comes back: the failure of the
  // second page ends the task.
  const RequestFailure failure = test::failureOf(projects.list());
  EXPECT_EQ(failure.statusCode(), 500);
}

TEST_F(ProjectsList, ANonObjectPageFails) {
  script({ok("[]")});

  // A list in place of the page object fails, unlike an answer without any value, which reads as
  // an empty page.
  EXPECT_THROW(test::await(projects.list()), JsonTypeError);
}

// A token set while a page is under way: the page itself may succeed (the same
// token set again) or be dropped by the client (another token); either way the
// listing gives nothing of what it gathered.
struct AccountChangeCase {
  std::string name;
  // Absent means signed out.
  std::optional<QString> newToken;
  std::string message;
};

class ProjectsListAccountChange : public ProjectsList,
                                  public ::testing::WithParamInterface<AccountChangeCase> {};

TEST_P(ProjectsListAccountChange, FailsWhenTheTokenChangesMidListing) {
  // Set before the listing starts, so that the first row really sets the same token again.
  client.setToken(QStringLiteral("first-token"));
  FixtureReply stalled = ok(pageOf(R"({"id": "b"})", ""));
  // Holds the second answer back until release(), which leaves time to change the token while that
  // request is open.
  stalled.stallBeforeHeaders = true;
  script({ok(pageOf(R"({"id": "a"})", R"("c1")")), stalled});

  auto listing = client.listProjects();
  // The task runs without being awaited. Two requests mean that page one has been gathered and
  // page two is under way, the moment this test needs.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/projects/page")).size() == 2; }));
  // The token must change before the release; the other way round, page two could finish under the
  // old token and the listing would succeed.
  client.setToken(GetParam().newToken);
  service.release();

  EXPECT_EQ(failureMessage(std::move(listing)), GetParam().message);
}

// Setting the same token again lets the page through, so the generation check in list() is what
// fails. With another token or none the client drops the request first, with its own message and
// another exception type, hence "other: ".
const AccountChangeCase accountChangeCases[] = {
    {"SameTokenSetAgain", QStringLiteral("first-token"), "The account changed while loading projects."},
    {"SignedOut", std::nullopt, "other: The account changed during this request."},
    {"OtherAccount", QStringLiteral("second-token"), "other: The account changed during this request."},
};

INSTANTIATE_TEST_SUITE_P(ProjectsTokens, ProjectsListAccountChange, ::testing::ValuesIn(accountChangeCases),
                         test::CaseName());

// ---- presence ------------------------------------------------------------------

TEST_F(ProjectsList, HeartbeatWithMembersThatAreNotAListFails) {
  service.on("POST", api("/projects/p1/presence"), ok(R"({"members": {"user_id": "u1"}})"));
  PresenceApi presence(client);

  EXPECT_THROW(test::await(presence.heartbeat("p1", Json::object())), JsonTypeError);
}

struct RosterCase {
  std::string name;
  std::string member;
  // Absent means nobody is signed in, which differs from an empty id.
  std::optional<QString> signedIn;
  std::string location;
  bool isYou;
};

class PresenceRoster : public ::testing::TestWithParam<RosterCase> {};

TEST_P(PresenceRoster, ReadsWhereTheMemberIs) {
  const PresenceMember member(shareJson(Json::parse(GetParam().member)), GetParam().signedIn);
  EXPECT_EQ(str(member.location()), GetParam().location);
  EXPECT_EQ(member.isYou(), GetParam().isYou);
}

// Location and detail come first, joined when both are usable; the view counts only without them,
// and an unknown one becomes "In the project". A member is you only if its id is text and a
// signed-in id is given: the number 5 does not match "5", but an empty id matches a null QString,
// since Qt compares the two as equal.
const RosterCase rosterCases[] = {
    {"LabelAndDetail", R"({"user_id": "u1", "location": "Library", "detail": "Folder A", "view": "ask"})",
     "u1", "Library · Folder A", true},
    {"LabelOnly", R"({"location": "Library", "detail": ""})", "u1", "Library", false},
    {"DetailOnly", R"({"location": 3, "detail": "Chapter 2"})", std::nullopt, "Chapter 2", false},
    {"KnownView", R"({"view": "ask"})", std::nullopt, "ask", false},
    {"UnknownView", R"({"view": "kitchen"})", std::nullopt, "In the project", false},
    {"EmptyUserIdWithoutSignedInUser", R"({"user_id": ""})", std::nullopt, "In the project", false},
    {"EmptyUserIdMatchesEmptySignedInUser", R"({"user_id": ""})", QString(), "In the project", true},
    {"NonTextUserId", R"({"user_id": 5})", QStringLiteral("5"), "In the project", false},
};

INSTANTIATE_TEST_SUITE_P(PresenceMembers, PresenceRoster, ::testing::ValuesIn(rosterCases), test::CaseName());

TEST(PresenceMemberFlags, OnlyTheJsonTrueCounts) {
  const PresenceMember busy(
      shareJson(
          Json::parse(R"({"idle": true, "editing": true, "has_avatar": true, "idle_for_seconds": 61.7})")),
      std::nullopt);
  EXPECT_TRUE(busy.idle());
  EXPECT_TRUE(busy.editing());
  EXPECT_TRUE(busy.hasAvatar());
  // The fraction is cut, not rounded: 61.7 gives 61.
  EXPECT_EQ(busy.idleForSeconds(), 61);

  const PresenceMember vague(
      shareJson(
          Json::parse(R"({"idle": "true", "editing": 1, "has_avatar": null, "idle_for_seconds": "5"})")),
      std::nullopt);
  // The text "true", the number 1 and null all count as false; only a JSON true sets a flag.
  EXPECT_FALSE(vague.idle());
  EXPECT_FALSE(vague.editing());
  EXPECT_FALSE(vague.hasAvatar());
  // Text is not read as a number, so "5" gives no value instead of 5 or 0.
  EXPECT_FALSE(vague.idleForSeconds().has_value());
}

}  // namespace
}  // namespace quorvel
