/*
 * Answers the people side of the demo projects (roles, members, invitations, the invite link,
 * activity, ownership offers and leaving) from one JSON state per project, and changes that state
 * as requests come in. answer() takes the lock, splits the path and parses the body, then hands
 * over to invitation() or project(), which look up the user's role through can() and assignable()
 * before the changes those guard. Changes worth showing go through record(), which adds to the
 * activity list and tells the project's event stream. memberRow() and presence() join the kept
 * members with the user's present name at reading time, so a rename needs no write here.
 */
#include "fixture_people.h"

#include "fixture_utc_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace quorvel::test {

namespace {

using nlohmann::json;

// Each refusal in this file takes this one shape, {"error": {"message": ...}}, so a client can
// read the text from the same place whatever the status.
FixtureReply peopleRefusal(int status, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"message", message}}}}.dump());
}

const std::vector<std::string> kRoleOrder = {"viewer", "commenter", "editor", "admin", "owner"};

// Turns a role key into its label: "editor" gives "Editor". The cast to unsigned char is needed
// because std::toupper is undefined for a negative char.
std::string titleOf(const std::string& role) {
  if (role.empty()) return role;
  std::string title = role;
  title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

// Returns a pointer into `list` itself, so callers can change the entry in place; adding to or
// erasing from the list makes it stale. An entry without `key` compares as null, and a null `list`
// simply has no entries. JSON numbers compare by value, so a signed id finds one that was parsed
// as unsigned.
json* byId(json& list, const std::string& key, const json& id) {
  for (json& entry : list) {
    if (entry.value(key, json()) == id) return &entry;
  }
  return nullptr;
}

}  // namespace

FixturePeople::FixturePeople(FixtureService& service, const json& kept)
    : _service(service),
      _roles(kept.value("roles", json::object())),
      _permissions(kept.value("permissions", json::array())) {
  // Held in a local because items() only refers to the object it walks; calling it on the
  // temporary that value() returns would leave the loop reading a destroyed object.
  const json projects = kept.value("projects", json::object());
  for (const auto& [id, state] : projects.items()) _projects.push_back({id, state});
}

// The list is built from the projects held at the time of the call, so one added later by
// addProject() appears only in a later call. "/members*" has to cover both the member list and a
// single member, which project() tells apart by the number of path segments.
std::vector<std::pair<std::string, std::string>> FixturePeople::routes(const std::string& apiBase) const {
  std::vector<std::pair<std::string, std::string>> out{{"GET", apiBase + "/roles"},
                                                       {"DELETE", apiBase + "/invitations/*"},
                                                       {"POST", apiBase + "/invitations/*"}};
  for (const Project& project : _projects) {
    const std::string base = apiBase + "/projects/" + project.id;
    out.emplace_back("GET", base + "/members*");
    out.emplace_back("PATCH", base + "/members/*");
    out.emplace_back("DELETE", base + "/members/*");
    out.emplace_back("POST", base + "/invitations");
    out.emplace_back("GET", base + "/invite-link");
    out.emplace_back("PUT", base + "/invite-link");
    out.emplace_back("POST", base + "/invite-link/rotate");
    out.emplace_back("GET", base + "/activity");
    out.emplace_back("POST", base + "/transfer-ownership");
    out.emplace_back("POST", base + "/leave");
  }
  return out;
}

// The user's own rights come from "your_role" alone: an owner holds every permission, an admin
// exactly the three named here, and other roles none. The overrides on member rows play no part in
// it. A state without a role counts as a viewer.
bool FixturePeople::can(const Project& project, const std::string& permission) const {
  const std::string role = project.state.value("your_role", std::string("viewer"));
  if (role == "owner") return true;
  if (role == "admin")
    return permission == "members.manage" || permission == "members.invite" ||
           permission == "invite_link.manage";
  return false;
}

// Each role may hand out only roles below its own, so an admin asking for "admin" is refused and
// "owner" is offered to nobody. Ownership has its own route in project().
json FixturePeople::assignable(const Project& project) const {
  const std::string role = project.state.value("your_role", std::string("viewer"));
  if (role == "owner") return json::array({"viewer", "commenter", "editor", "admin"});
  if (role == "admin") return json::array({"viewer", "commenter", "editor"});
  return json::array();
}

// Starts a project with the user as its owner and sole member. Their row is copied from the first
// kept project that lists them, so the user id, and a colour if there is one, stay the same across
// projects; if none does, the "demo-user" row stands.
void FixturePeople::addProject(const std::string& projectId, const std::string& events) {
  std::lock_guard lock(_mutex);
  // The user as the kept projects know them: their own row in one of them.
  json you{{"user_id", "demo-user"}, {"name", ""}, {"email", ""}};
  std::string youName;
  for (const Project& project : _projects) {
    const std::string userId = project.state.value("you", std::string());
    for (const json& member : project.state.value("members", json::array()))
      if (!userId.empty() && member.value("user_id", std::string()) == userId) you = member;
    // Read before the break below, so the project whose member row is taken can still supply the
    // name. The first name that is not empty wins.
    if (youName.empty()) youName = project.state.value("you_name", std::string());
    if (you.value("user_id", std::string()) == userId) break;
  }
  // The copied row still carries the other project's membership, so its id, role and overrides are
  // replaced or dropped. For project "p7" the row's id becomes "ms-p7", which is what the member
  // routes look up.
  you["id"] = "ms-" + projectId;
  you["role"] = "owner";
  you.erase("overrides");
  you["last_active_at"] = utcNow();
  json state{{"your_role", "owner"},
             {"you", you.value("user_id", std::string())},
             {"you_name", youName.empty() ? you.value("name", std::string()) : youName},
             {"events", events},
             {"members", json::array({you})},
             {"invitations", json::array()},
             {"link", {{"enabled", false}, {"role", "viewer"}}},
             {"activity", json::array()}};
  _projects.push_back({projectId, std::move(state)});
}

// Presence for a project that has no scripted listing: it builds one holding just the user, then
// passes it through presence() like a scripted one. If the user has no member row, the listing
// stays empty.
json FixturePeople::presenceOfMade(const std::string& projectId, const RecordedRequest& request) const {
  json scripted{{"members", json::array()}};
  // Where the user says they are, as the heartbeat sends it.
  const json sent = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  {
    // The lock lasts only for this block, because presence() takes the same lock itself.
    std::lock_guard lock(_mutex);
    for (const Project& project : _projects) {
      if (project.id != projectId) continue;
      const std::string you = project.state.value("you", std::string());
      for (const json& member : project.state.value("members", json::array()))
        if (member.value("user_id", std::string()) == you)
          scripted["members"].push_back({{"user_id", you},
                                         {"name", member.value("name", std::string())},
                                         {"colour", member.value("colour", std::string("#2F6FDE"))},
                                         {"has_avatar", false},
                                         {"view", "library"},
                                         {"idle", false}});
      // Only these keys are taken from the heartbeat, and a null leaves the value already there. A
      // body of {"view": "reader", "idle": null} changes the view and keeps idle false.
      if (sent.is_object() && !scripted["members"].empty())
        for (const char* key : {"view", "location", "detail", "editing", "idle"})
          if (sent.contains(key) && !sent[key].is_null()) scripted["members"].back()[key] = sent[key];
    }
  }
  return presence(projectId, std::move(scripted), request);
}

bool FixturePeople::keeps(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  return std::any_of(_projects.begin(), _projects.end(), [&](const Project& p) { return p.id == projectId; });
}

// No value means the project is not kept here, which differs from a kept project whose member list
// is empty and gives 0.
std::optional<std::int64_t> FixturePeople::memberCount(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  for (const Project& project : _projects)
    if (project.id == projectId) return std::int64_t(project.state.value("members", json::array()).size());
  return std::nullopt;
}

// Keeps the scripted entries whose user is still a member, in their scripted order, so somebody
// removed from the project also disappears from its presence. The listing of a project not kept
// here is returned unchanged.
json FixturePeople::presence(const std::string& projectId, json scripted,
                             const RecordedRequest& request) const {
  // Asked for before the lock is taken, so the callback does not run under it here. Without a
  // callback the kept names are used.
  const json user = _user ? _user(request) : json::object();
  std::lock_guard lock(_mutex);
  for (const Project& project : _projects) {
    if (project.id != projectId) continue;
    const std::string you = project.state.value("you", std::string());
    json present = json::array();
    for (json entry : scripted.value("members", json::array())) {
      const std::string userId = entry.value("user_id", std::string());
      for (const json& member : project.state.value("members", json::array())) {
        if (member.value("user_id", std::string()) != userId) continue;
        entry["name"] = member.value("name", entry.value("name", std::string()));
        if (userId == you && user.contains("name")) entry["name"] = user["name"];
        present.push_back(std::move(entry));
        break;
      }
    }
    scripted["members"] = std::move(present);
  }
  return scripted;
}

// Builds the row a client sees from the kept one: labels and flags are worked out on each read and
// not stored. The raw overrides are replaced by their count, and the full permission list is added
// only for a single member.
json FixturePeople::memberRow(const Project& project, const json& member, bool withPermissions) const {
  json row = member;
  if (_user && member.value("user_id", std::string()) == project.state.value("you", std::string())) {
    // Called under the lock; the user route's answer does not reach back here.
    const json user = _user(RecordedRequest{});
    for (const char* key : {"name", "email"})
      if (user.contains(key) && user[key].is_string()) row[key] = user[key];
  }
  const std::string role = member.value("role", std::string("viewer"));
  row["role_label"] = titleOf(role);
  row["is_owner"] = role == "owner";
  row["is_you"] = member.value("user_id", std::string()) == project.state.value("you", std::string());
  const json overrides = member.value("overrides", json::object());
  row["override_count"] = overrides.size();
  row.erase("overrides");
  if (withPermissions) {
    json permissions = json::array();
    for (const json& permission : _permissions) {
      const std::string key = permission.value("key", std::string());
      const json holders = permission.value("roles", json::array());
      // The role decides first, and an override then replaces its answer. With holders ["editor",
      // "admin"], an editor is granted the permission; an override of false turns that into
      // granted false with is_override true. An owner holds everything, and overrides on an
      // owner's row are ignored.
      const bool byRole = role == "owner" || std::find(holders.begin(), holders.end(), role) != holders.end();
      const bool overridden = overrides.contains(key) && role != "owner";
      permissions.push_back({{"key", key},
                             {"label", permission.value("label", key)},
                             {"group", permission.value("group", std::string())},
                             {"granted", overridden ? overrides.at(key).get<bool>() : byRole},
                             {"is_override", overridden},
                             {"grantable", permission.value("grantable", true)}});
    }
    row["permissions"] = permissions;
  }
  return row;
}

json FixturePeople::memberList(const Project& project) const {
  json members = json::array();
  for (const json& member : project.state.value("members", json::array()))
    members.push_back(memberRow(project, member, false));
  // In effect only an admin gets entries here, all three of them. For an owner the list is left
  // empty, so a reader has to go by "your_role" as well.
  json permissions = json::array();
  for (const char* key : {"members.manage", "members.invite", "invite_link.manage"})
    if (can(project, key) && project.state.value("your_role", std::string()) != "owner")
      permissions.push_back(key);
  return {{"members", members},
          {"invitations", project.state.value("invitations", json::array())},
          {"assignable_roles", assignable(project)},
          {"your_role", project.state.value("your_role", std::string("viewer"))},
          {"your_permissions", permissions}};
}

// Expects the caller to hold the lock. It may add "activity" to the project's state while callers
// keep references to "members" or "invitations"; those stay valid because nlohmann::json keeps its
// objects in a std::map by default.
void FixturePeople::record(Project& project, const std::string& what) {
  json& activity = project.state["activity"];
  if (!activity.is_array()) activity = json::array();
  // Inserted at the front, so the list runs newest first; the activity route relies on that when
  // it cuts the list to its limit.
  activity.insert(activity.begin(),
                  json{{"actor_user_id", project.state.value("you", std::string())},
                       {"actor_name", project.state.value("you_name", std::string("Ada Demo"))},
                       {"actor_colour", "#2F6FDE"},
                       {"what", what},
                       {"created_at", utcNow()}});
  // The event carries no data, only the signal that there is new activity to fetch. A project with
  // no stream name gets its entry without a push.
  const std::string events = project.state.value("events", std::string());
  if (!events.empty()) _service.push(events, "event: activity\ndata: {}\n\n");
}

// Holds the lock for the whole request, so the private methods it calls must not take it again. A
// path such as apiBase + "/projects/p1/members/ms-4" becomes the parts "projects", "p1",
// "members", "ms-4".
FixtureReply FixturePeople::answer(const std::string& apiBase, const RecordedRequest& request) {
  std::lock_guard lock(_mutex);
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return peopleRefusal(404, "Not found.");
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  if (parts.empty()) return peopleRefusal(404, "Not found.");
  json body = json::object();
  // An empty body counts as an empty object, so later lookups fall back to their defaults. The
  // check comes before routing, so malformed JSON gets 400 on each route here, even one that reads
  // no body.
  if (!request.body.empty()) {
    body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return peopleRefusal(400, "The request body is not JSON.");
  }
  if (parts[0] == "roles") return FixtureReply::json(200, _roles.dump());
  if (parts[0] == "invitations") return invitation(request.method, parts);
  // The size check is what allows project() to read parts[2] without testing it again.
  if (parts[0] == "projects" && parts.size() >= 3) {
    for (Project& kept : _projects) {
      if (kept.id == parts[1]) return project(kept, request.method, parts, body, request);
    }
  }
  return peopleRefusal(404, "Not found.");
}

// The path names no project, so the projects are searched for the one holding the id, and the
// user's role in that project decides. Text that is not a number becomes id 0.
FixtureReply FixturePeople::invitation(const std::string& method, const std::vector<std::string>& parts) {
  if (parts.size() < 2) return peopleRefusal(404, "Not found.");
  const json id = std::strtoll(parts[1].c_str(), nullptr, 10);
  for (Project& kept : _projects) {
    json& invitations = kept.state["invitations"];
    json* found = byId(invitations, "id", id);
    if (!found) continue;
    if (!can(kept, "members.invite"))
      return peopleRefusal(403, "Your role does not let you manage invitations.");
    if (method == "DELETE" && parts.size() == 2) {
      // Copied out first, since `found` points into the list that the next line changes.
      const std::string email = found->value("email", std::string());
      invitations.erase(std::remove(invitations.begin(), invitations.end(), *found), invitations.end());
      record(kept, "revoked the invitation to " + email);
      return FixtureReply::json(204, "");
    }
    if (method == "POST" && parts.size() == 3 && parts[2] == "resend") {
      (*found)["status"] = "pending";
      (*found)["last_sent_at"] = utcNow();
      // Resending keeps the same invitation and id. With its status pending again, a new invite to
      // that address is answered as already invited.
      record(kept, "sent the invitation to " + found->value("email", std::string()) + " again");
      return FixtureReply::json(200, found->dump());
    }
  }
  return peopleRefusal(404, "No such invitation.");
}

// Works on one kept project, with `what` choosing the group of routes. A known name with a method
// it does not serve falls through to the 404 at the end.
FixtureReply FixturePeople::project(Project& kept, const std::string& method,
                                    const std::vector<std::string>& parts, const json& body,
                                    const RecordedRequest& request) {
  json& state = kept.state;
  const std::string& what = parts[2];
  const auto refuse = [] {
    return peopleRefusal(403, "Your role in this project does not allow this change.");
  };
  if (what == "members") {
    if (parts.size() == 3 && method == "GET") return FixtureReply::json(200, memberList(kept).dump());
    if (parts.size() != 4) return peopleRefusal(404, "Not found.");
    json& members = state["members"];
    // Members are addressed by the id of their membership row, not by "user_id"; the ownership
    // route further down uses the latter.
    json* member = byId(members, "id", parts[3]);
    if (!member) return peopleRefusal(404, "No such member.");
    if (method == "GET") return FixtureReply::json(200, memberRow(kept, *member, true).dump());
    // Reading a member, above, is open to every role; from here on the request changes one and
    // needs the right to manage members.
    if (!can(kept, "members.manage")) return refuse();
    const bool owner = member->value("role", std::string()) == "owner";
    if (owner || member->value("user_id", std::string()) == state.value("you", std::string()))
      return peopleRefusal(403, "The owner and your own membership cannot be changed here.");
    // Taken as a copy before any change, because the activity text still needs it after the row is
    // gone. The email stands in when the row has no name.
    const std::string name = member->value("name", member->value("email", std::string()));
    if (method == "DELETE") {
      members.erase(std::remove(members.begin(), members.end(), *member), members.end());
      record(kept, "removed " + name + " from the project");
      return FixtureReply::json(204, "");
    }
    if (body.contains("role")) {
      const std::string role = body.value("role", std::string());
      // Checked against what this user may hand out, not against all roles: an admin can make
      // somebody an editor but gets 403 for "admin".
      const json allowed = assignable(kept);
      if (std::find(allowed.begin(), allowed.end(), role) == allowed.end())
        return peopleRefusal(403, "You cannot hand out the " + titleOf(role) + " role.");
      // Overrides are exceptions to a role's permissions, so a new role starts with none. Sending
      // the role the member already has keeps the overrides and records nothing.
      if (role != member->value("role", std::string())) {
        (*member)["role"] = role;
        (*member)["overrides"] = json::object();
        record(kept,
               "made " + name + " " + (role == "admin" || role == "editor" ? "an " : "a ") + titleOf(role));
      }
    }
    if (body.contains("overrides") && body["overrides"].is_object()) {
      json& overrides = (*member)["overrides"];
      if (!overrides.is_object()) overrides = json::object();
      for (const auto& [key, value] : body["overrides"].items()) {
        if (!can(kept, key) && kept.state.value("your_role", std::string()) != "owner")
          return peopleRefusal(403, "You can only change permissions you hold yourself.");
        // Null removes the override, so the role decides again; true or false sets it. Other
        // values are ignored, which keeps what is stored here readable by the get<bool>() in
        // memberRow().
        if (value.is_null()) {
          overrides.erase(key);
        } else if (value.is_boolean()) {
          overrides[key] = value;
        }
      }
      record(kept, "adjusted the permissions of " + name);
    }
    return FixtureReply::json(200, memberRow(kept, *member, true).dump());
  }
  if (what == "invitations" && method == "POST") {
    if (!can(kept, "members.invite")) return refuse();
    const std::string role = body.value("role", std::string("commenter"));
    json outcomes = json::array();
    json& invitations = state["invitations"];
    // Each address gets its own outcome, so one that is already known does not stop the rest.
    // Entries that are not strings are passed over without an outcome.
    for (const json& address : body.value("emails", json::array())) {
      if (!address.is_string()) continue;
      std::string email = address.get<std::string>();
      std::string lower = email;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      // Compares without regard to letter case, and serves both lists below since members and
      // invitations each keep an "email".
      const auto same = [&lower](const json& entry) {
        std::string other = entry.value("email", std::string());
        std::transform(other.begin(), other.end(), other.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return other == lower;
      };
      const json& members = state["members"];
      if (std::any_of(members.begin(), members.end(), same)) {
        outcomes.push_back({{"email", email}, {"result", "already_member"}});
        continue;
      }
      // Only a pending invitation blocks a new one. As each new invitation is stored before the
      // next address is looked at, an address repeated within one request is sent once and then
      // reported as already invited.
      if (std::any_of(invitations.begin(), invitations.end(), [&](const json& entry) {
            return same(entry) && entry.value("status", "") == "pending";
          })) {
        outcomes.push_back({{"email", email}, {"result", "already_invited"}});
        continue;
      }
      // The counter is shared with the invite links, so numbers given to invitations may have gaps
      // but are not handed out twice.
      const std::int64_t id = ++_nextId;
      invitations.push_back({{"id", id},
                             {"email", email},
                             {"role", role},
                             {"status", "pending"},
                             {"last_sent_at", utcNow()},
                             {"invited_by_name", state.value("you_name", std::string("Ada Demo"))}});
      outcomes.push_back({{"email", lower}, {"result", "sent"}, {"invitation_id", id}});
      record(kept, "invited " + email + " as " + titleOf(role));
    }
    return FixtureReply::json(200, json{{"outcomes", outcomes}}.dump());
  }
  if (what == "invite-link") {
    if (!can(kept, "invite_link.manage")) return refuse();
    json& link = state["link"];
    if (!link.is_object()) link = json{{"enabled", false}, {"role", "viewer"}};
    // Each call uses up a number, so a replaced link differs from the one before it.
    const auto fresh = [this] { return "http://127.0.0.1:8787/join/demo-" + std::to_string(++_nextId); };
    if (method == "GET") return FixtureReply::json(200, link.dump());
    if (method == "PUT") {
      if (body.contains("role")) {
        const std::string role = body.value("role", std::string());
        // Stricter than assignable(): even an owner cannot let the link give more than the
        // commenter role. The refusal comes before anything in the link is changed.
        if (role != "viewer" && role != "commenter")
          return peopleRefusal(422, "The invite link gives the Viewer or the Commenter role.");
        link["role"] = role;
        record(kept, "set the invite link to join as " + titleOf(role));
      }
      if (body.contains("enabled") && body["enabled"].is_boolean()) {
        link["enabled"] = body["enabled"];
        // An address is made only the first time the link is turned on. Turning it off leaves the
        // address in place, so turning it on again brings back the same one unless it was rotated
        // in between.
        if (link["enabled"].get<bool>() && !link.contains("url")) link["url"] = fresh();
        record(kept,
               link["enabled"].get<bool>() ? "turned the invite link on" : "turned the invite link off");
      }
      return FixtureReply::json(200, link.dump());
    }
    if (method == "POST" && parts.size() == 4 && parts[3] == "rotate") {
      link["url"] = fresh();
      link["rotated_at"] = utcNow();
      record(kept, "replaced the invite link");
      return FixtureReply::json(200, link.dump());
    }
  }
  if (what == "activity" && method == "GET") {
    const std::vector<std::string> limits = request.paramValues("limit");
    // Without a limit, 20 entries are given. A negative limit is raised to 0 and text that is not
    // a number reads as 0, both giving an empty list.
    const std::size_t limit = limits.empty() ? 20 : std::size_t(std::max(0LL, std::atoll(limits[0].c_str())));
    // A copy, so cutting it leaves the kept history whole. With 12 entries and a limit of 5, the
    // five newest are returned, as they stand first.
    json activity = state.value("activity", json::array());
    if (activity.size() > limit) activity.erase(activity.begin() + std::ptrdiff_t(limit), activity.end());
    return FixtureReply::json(200, activity.dump());
  }
  if (what == "transfer-ownership" && method == "POST") {
    if (state.value("your_role", std::string()) != "owner")
      return peopleRefusal(403, "Only the owner can offer ownership.");
    // This only marks the member as having been offered ownership; no role changes, and the user
    // stays owner.
    json* member = byId(state["members"], "user_id", body.value("user_id", json()));
    if (!member) return peopleRefusal(404, "No such member.");
    (*member)["ownership_offered"] = true;
    record(kept, "offered ownership to " + member->value("name", std::string("a member")));
    return FixtureReply::json(200, "{}");
  }
  if (what == "leave" && method == "POST") {
    if (state.value("your_role", std::string()) == "owner")
      return peopleRefusal(403, "The owner cannot leave; hand ownership on first.");
    json& members = state["members"];
    const std::string you = state.value("you", std::string());
    // Matched by user id, as the request names no membership row. The member count and the
    // presence listing follow from this list, so both reflect the departure on their next read.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&you](const json& m) { return m.value("user_id", std::string()) == you; }),
                  members.end());
    return FixtureReply::json(204, "");
  }
  return peopleRefusal(404, "Not found.");
}

}  // namespace quorvel::test
