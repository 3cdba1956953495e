#pragma once

// The notes of the demo's projects, following the writes sent to them with
// versions, so that a note made, saved, pinned or deleted settles as it does
// against the service, and a write over a stale base version is refused.
//
// It answers the listing (GET "/projects/{id}/notes", the "q" parameter
// matched against title and body), creating (POST "/projects/{id}/notes"),
// reading, changing and deleting one note (GET, PATCH and DELETE
// "/notes/{id}", the delete's "base_version" in the query) and pinning (POST
// "/notes/{id}/pin"). A PATCH, pin or delete whose "base_version" is not the
// note's version gets 409 with {"error": {"code": "conflict", "details":
// {"current_version"}}}.
//
// A note given to editElsewhere() was changed on another device just before
// the first write sent to it here: that write finds the other device's
// version in place and, its base being stale, is refused as above; later
// writes from the new version go through.
//
// A quote appended from the reader (POST "/papers/{id}/notes/append" with
// {"quote", "page"}) lands at the end of the user's note on that paper, made
// when there is none; GET "/projects/{id}/notes/export" answers the
// project's notes as one Markdown file ("markdown"), a Word document
// ("docx") or a zip of one Markdown file a note ("obsidian").
//
// It keeps the projects' note templates too: listing and creating them (GET
// and POST "/projects/{id}/note-templates"), changing and deleting one
// (PATCH and DELETE "/note-templates/{id}", refused with 403 for a built-in
// one) and making a note for a paper from one (POST
// "/projects/{id}/note-templates/{template}/instantiate" with {"file_id"}),
// whose "{{title}}", "{{authors}}" and "{{year}}" come from the papers given
// to addPaper() and whose "{{summary.…}}" sections say that no summary is
// kept here.
//
// Given the accounts (setCurrentUser), each note belongs to one: a note made
// here to the account whose token made it, a scripted one with "is_mine"
// true to the scripted user (the account a request without a token reads),
// any other to its "author_name". Every answer is then the asking account's:
// another's private note is neither listed, exported, linked to nor found
// (404), and "is_mine" says whether the asker owns the note. Without the
// accounts every note is everyone's, "is_mine" as stored.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureNotes {
 public:
  // Keeps `note` (an object with a text "id") in `projectId`.
  void addNote(const std::string& projectId, nlohmann::json note);
  // The note as stored now; null when there is none.
  [[nodiscard]] nlohmann::json note(const std::string& id) const;
  // A project's notes as `request`'s account sees them now, newest first.
  [[nodiscard]] std::vector<nlohmann::json> notesOf(const std::string& projectId,
                                                    const RecordedRequest& request) const;
  // Keeps `noteTemplate` (an object with a text "id") in `projectId`.
  void addTemplate(const std::string& projectId, nlohmann::json noteTemplate);
  // The template as stored now; null when there is none.
  [[nodiscard]] nlohmann::json noteTemplate(const std::string& id) const;
  // Lays `fields` (with their "updated_at") over note `id`, as a new
  // version, just before the first write to it arrives.
  void editElsewhere(const std::string& id, nlohmann::json fields);
  // Starts the notes of a project made while the service runs: none yet,
  // and the built-in templates every project offers (copies of those kept,
  // under ids of their own).
  void startProject(const std::string& projectId);
  // What templates fill in for a paper: its "id", "title", "authors" ({"full_name"}) and "year".
  void addPaper(nlohmann::json paper);

  // Where a paper's project and title are read (the paper store), for the
  // quotes appended to it; none when the paper is not held.
  // The account a request signs in as (its "id" and "name"), so that each
  // account is answered its own private notes only.
  using CurrentUser = std::function<nlohmann::json(const RecordedRequest&)>;
  void setCurrentUser(CurrentUser user);

  void setPaperSource(std::function<std::optional<nlohmann::json>(std::int64_t)> source) {
    std::lock_guard lock(_mutex);
    _paperSource = std::move(source);
  }

  // Keeps the notes and templates in `file` (fixture_kept_file.h) from now
  // on, called once the scripted ones and the made projects' are in: those
  // kept there take the place of the ones the store started with (one the
  // script gained since stays), and every change after is written to it.
  // Nothing is kept for an empty name.
  void keepIn(std::string file);

  // Answers a request whose path lies under `apiBase` ("/api/v1").
  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  // The routes (method, path as the service matches it) that answer() serves.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase);
  // Serves the routes on `service` for as long as the store is shared.
  static void serve(const std::shared_ptr<FixtureNotes>& notes, FixtureService& service,
                    const std::string& apiBase = "/api/v1");

 private:
  // Who asks: the account's id and name, both empty without the accounts.
  struct Asker {
    std::string id;
    std::string name;
  };
  [[nodiscard]] Asker askerOf(const RecordedRequest& request) const;
  [[nodiscard]] std::string ownerOf(const nlohmann::json& note) const;
  [[nodiscard]] bool mine(const nlohmann::json& note, const Asker& asker) const;
  [[nodiscard]] bool visible(const nlohmann::json& note, const Asker& asker) const;
  // The note as `asker` is answered it.
  [[nodiscard]] nlohmann::json shown(const nlohmann::json& note, const Asker& asker) const;
  FixtureReply route(const std::string& apiBase, const RecordedRequest& request);
  // Writes the store to its kept file; the caller holds _mutex.
  void save() const;
  FixtureReply list(const std::string& projectId, const RecordedRequest& request, const Asker& asker) const;
  FixtureReply create(const std::string& projectId, const nlohmann::json& body, const Asker& asker);
  FixtureReply change(const std::string& id, const nlohmann::json& body, bool pin, const Asker& asker);
  FixtureReply remove(const std::string& id, const RecordedRequest& request);
  FixtureReply templates(const std::string& projectId) const;
  FixtureReply createTemplate(const std::string& projectId, const nlohmann::json& body);
  FixtureReply changeTemplate(const std::string& id, const nlohmann::json& body, bool remove);
  FixtureReply instantiate(const std::string& projectId, const std::string& templateId,
                           const nlohmann::json& body, const Asker& asker);
  std::string now();
  FixtureReply appendQuote(std::int64_t paperId, const nlohmann::json& body, const Asker& asker);
  FixtureReply exported(const std::string& projectId, const RecordedRequest& request,
                        const Asker& asker) const;

  mutable std::mutex _mutex;
  std::map<std::string, nlohmann::json> _notes;      // by id
  std::vector<std::string> _order;                   // ids in the order made
  std::map<std::string, nlohmann::json> _templates;  // by id
  std::vector<std::string> _templateOrder;
  std::map<std::int64_t, nlohmann::json> _papers;    // by id
  std::map<std::string, nlohmann::json> _elsewhere;  // edits waiting for a note's first write, by id
  std::function<std::optional<nlohmann::json>(std::int64_t)> _paperSource;
  CurrentUser _user;
  Asker _scriptedUser;  // the owner of the scripted notes marked "is_mine"
  std::int64_t _nextId = 1000;
  std::int64_t _tick = 0;           // the last save's time, in seconds since 1970
  std::set<std::string> _scripted;  // the ids of the notes and templates the script gave
  std::string _keptFile;
};

}  // namespace quorvel::test
