/*
 * Answers the demo's Dropbox requests from memory, with no timer or worker thread behind the
 * imports. Each request under the API base takes the one mutex, then brings the imports up to date
 * from the steady clock, and only then is matched to a handler, so handlers see current counts. An
 * import's JSON record is both its state and what the status reply lists. Starting an import adds
 * a record, the clock moves it on, and newly counted PDFs go to the paper library when one is
 * attached.
 */
#include "fixture_dropbox.h"

#include <fstream>
#include <iterator>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace quorvel::test {

using nlohmann::json;

namespace {

// Splits a path at slashes and drops empty parts, so leading, doubled and trailing slashes make no
// difference: "/projects//p1/" gives "projects" and "p1".
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::stringstream stream(path);
  std::string part;
  while (std::getline(stream, part, '/'))
    if (!part.empty()) out.push_back(part);
  return out;
}

FixtureReply notFound() { return FixtureReply::json(404, R"({"detail":"Not found."})"); }

// The form names no action, so the browser posts it back to the page's own address; that POST is
// what answer() takes as the approval.
const char* kApprovalPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Connect Dropbox (demo)</title>
<style>body{font-family:sans-serif;max-width:34rem;margin:4rem auto;color:#222}
button{font-size:1rem;padding:.5rem 1.2rem}</style></head>
<body><h1>Connect Dropbox</h1>
<p>This is the demo service's stand-in for Dropbox's own approval page. Quorvel asks to read files and
folders in your Dropbox, to import PDFs from the folder you choose.</p>
<form method="post"><button type="submit">Allow</button></form></body></html>)";

const char* kConnectedPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Dropbox connected (demo)</title></head>
<body style="font-family:sans-serif;max-width:34rem;margin:4rem auto">
<h1>Dropbox is connected</h1><p>Go back to Quorvel: it checks again when its window has the focus.</p>
</body></html>)";

}  // namespace

// Keys missing from the store get defaults: not connected, empty trees, 1.5 seconds per PDF after
// 1 second in the queue. A store that is not a JSON object makes value() throw.
FixtureDropbox::FixtureDropbox(json store)
    : _projects(store.value("projects", std::vector<std::string>())),
      _connected(store.value("connected", false)),
      _folders(store.value("folders", json::object())),
      _pdfs(store.value("pdfs", json::object())),
      _failing(store.value("failing", std::vector<std::string>())),
      _secondsPerPdf(store.value("seconds_per_pdf", 1.5)),
      _queuedSeconds(store.value("queued_seconds", 1.0)),
      _files(store.value("files", std::vector<std::string>())) {}

// The "*" takes the place of the import id. Reads _projects without the lock, which holds as long
// as nothing changes that list after construction.
std::vector<std::pair<std::string, std::string>> FixtureDropbox::routes(const std::string& apiBase) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& project : _projects) {
    const std::string base = apiBase + "/projects/" + project + "/integrations/dropbox";
    out.emplace_back("GET", base);
    out.emplace_back("POST", base + "/imports");
    out.emplace_back("DELETE", base + "/imports/*");
  }
  out.emplace_back("GET", apiBase + "/integrations/dropbox/folders");
  out.emplace_back("DELETE", apiBase + "/integrations/dropbox");
  out.emplace_back("GET", apiBase + "/integrations/dropbox/start");
  out.emplace_back("POST", apiBase + "/integrations/dropbox/start");
  return out;
}

// Matches the request by the number of path parts and their words, and gives 404 for what fits no
// branch.
FixtureReply FixtureDropbox::answer(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return notFound();
  const std::vector<std::string> parts = segments(request.path.substr(apiBase.size()));
  // Held for the whole request. The private handlers below rely on it and must not lock again,
  // since std::mutex is not recursive.
  std::lock_guard lock(_mutex);
  // Must come before the handlers: start() refuses by status, stop() freezes the counts as they
  // stand, and status() copies the records out.
  advance();
  if (parts.size() >= 4 && parts[0] == "projects" && parts[2] == "integrations" && parts[3] == "dropbox") {
    const std::string& project = parts[1];
    // Checked once here, so status(), start() and stop() can take the project as known.
    if (std::find(_projects.begin(), _projects.end(), project) == _projects.end()) return notFound();
    if (parts.size() == 4 && request.method == "GET") return status(project);
    if (parts.size() == 5 && parts[4] == "imports" && request.method == "POST")
      return start(project, request);
    if (parts.size() == 6 && parts[4] == "imports" && request.method == "DELETE")
      return stop(project, parts[5]);
    return notFound();
  }
  if (parts.size() == 3 && parts[0] == "integrations" && parts[1] == "dropbox") {
    if (parts[2] == "folders") return folders(request);
    // GET shows the page; a request with another method counts as pressing Allow and connects the
    // account.
    if (parts[2] == "start") {
      if (request.method == "GET") return approvalPage(request);
      _connected = true;
      return FixtureReply::text(200, kConnectedPage, "text/html; charset=utf-8");
    }
  }
  if (parts.size() == 2 && parts[0] == "integrations" && parts[1] == "dropbox" &&
      request.method == "DELETE") {
    // Running imports are not cancelled here: advance() still carries them to done, but without a
    // watch. Connecting again does not bring the watches back.
    _connected = false;
    // Every watch of the account ends with the connection.
    for (Import& import : _imports) import.record["watching"] = false;
    return FixtureReply::json(204, "");
  }
  return notFound();
}

FixtureReply FixtureDropbox::approvalPage(const RecordedRequest&) const {
  return FixtureReply::text(200, kApprovalPage, "text/html; charset=utf-8");
}

// Copies the records out as they are, so a field added to a record in start() shows up in this
// reply too.
FixtureReply FixtureDropbox::status(const std::string& projectId) {
  json imports = json::array();
  // Newest first, as the service lists them.
  for (auto it = _imports.rbegin(); it != _imports.rend(); ++it)
    if (it->projectId == projectId) imports.push_back(it->record);
  return FixtureReply::json(200, json{{"configured", true},
                                      {"available", true},
                                      {"connected", _connected},
                                      {"imports", std::move(imports)}}
                                     .dump());
}

// Lists one level of the tree. Without a "path" parameter it lists the root, whose key is the
// empty string; a child of the root named "A" therefore gets the path "/A".
FixtureReply FixtureDropbox::folders(const RecordedRequest& request) const {
  if (!_connected) return FixtureReply::json(401, R"({"detail":"Connect Dropbox first."})");
  const auto values = request.paramValues("path");
  const std::string path = values.empty() ? std::string() : values.front();
  // A folder counts as existing if either map has it, so one with PDFs but no subfolder entry
  // gives an empty list and not a 404. The root is accepted even if neither map names it.
  if (!path.empty() && !_folders.contains(path) && !_pdfs.contains(path))
    return FixtureReply::json(404, R"({"detail":"That Dropbox folder no longer exists."})");
  json listed = json::array();
  for (const auto& name : _folders.value(path, json::array()))
    listed.push_back({{"name", name}, {"path", path + "/" + name.get<std::string>()}});
  return FixtureReply::json(200, json{{"folders", std::move(listed)}, {"has_more", false}}.dump());
}

// Adds the folder's own PDFs to those of its subfolders, recursively. With folders {"": ["A"]} and
// pdfs {"/A": 3}, the root gives 0 + 3 = 3. A path in neither map counts as 0.
int FixtureDropbox::pdfsUnder(const std::string& path) const {
  int count = _pdfs.value(path, 0);
  for (const auto& name : _folders.value(path, json::array()))
    count += pdfsUnder(path + "/" + name.get<std::string>());
  return count;
}

// The order of checks matters: a replayed key is answered before the body and the duplicate rule
// are looked at, or a repeat of a successful start would be refused as already importing.
FixtureReply FixtureDropbox::start(const std::string& projectId, const RecordedRequest& request) {
  if (!_connected) return FixtureReply::json(409, R"({"detail":"Connect Dropbox first."})");
  const std::string key = request.header("Idempotency-Key");
  if (!key.empty()) {
    if (const auto seen = _started.find(key); seen != _started.end())
      return FixtureReply::json(200, json{{"id", seen->second}}.dump());
  }
  // Parsing with exceptions off turns malformed JSON into a discarded value, which is not an
  // object and so gets the 422. An empty body is read as {} and fails for want of source_path.
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (!body.is_object() || !body.contains("source_path") || !body["source_path"].is_string())
    return FixtureReply::json(422, R"({"detail":"Choose a Dropbox folder."})");
  const std::string path = body["source_path"].get<std::string>();
  // Only a queued, running or watched import of the same path in the same project blocks a new
  // one. A finished, failed or cancelled import without a watch can be started again.
  for (const Import& import : _imports) {
    const bool busy = import.record["status"] == "queued" || import.record["status"] == "running";
    if (import.projectId == projectId && import.record["source_path"] == path &&
        (busy || import.record.value("watching", false)))
      return FixtureReply::json(409, R"({"detail":"This folder is already being imported or watched."})");
  }
  // The total and the failing flag are fixed at this moment; from here on advance() needs nothing
  // but the time passed since the start.
  Import import;
  import.projectId = projectId;
  import.started = std::chrono::steady_clock::now();
  import.total = pdfsUnder(path);
  import.failing = std::find(_failing.begin(), _failing.end(), path) != _failing.end();
  const std::string id = "dbx-" + std::to_string(_nextId++);
  import.record = {{"id", id},
                   {"source_path", path},
                   {"folder_id", body.value("folder_id", json())},
                   {"watching", body.value("watch", false)},
                   {"status", "queued"},
                   {"imported_count", 0},
                   {"skipped_count", 0},
                   { "last_error",
                     "" }};
  _imports.push_back(std::move(import));
  // Remembered only after the import exists, so a start that was refused can be sent again with
  // the same key and be tried afresh.
  if (!key.empty()) _started[key] = id;
  return FixtureReply::json(201, json{{"id", id}}.dump());
}

// Ends the watch and cancels an import still under way; one that is done stays done. Stopping it
// again gives 204 too, while an id belonging to another project gives 404.
FixtureReply FixtureDropbox::stop(const std::string& projectId, const std::string& importId) {
  for (Import& import : _imports) {
    if (import.projectId != projectId || import.record["id"] != importId) continue;
    import.record["watching"] = false;
    if (import.record["status"] == "queued" || import.record["status"] == "running")
      import.record["status"] = "cancelled";
    return FixtureReply::json(204, "");
  }
  return notFound();
}

// Works out each import's state from its age, so it makes no difference how often it runs. With 1
// second queued, 1.5 per PDF and 3 PDFs: running from 1.0, counts of 1 at 2.5 and 2 at 4.0, done
// at 5.5 with 2 imported and 1 skipped.
void FixtureDropbox::advance() {
  const auto now = std::chrono::steady_clock::now();
  for (Import& import : _imports) {
    json& record = import.record;
    const std::string state = record["status"].get<std::string>();
    // "done" is not left out here, because a finished import with a watch goes on growing.
    if (state == "cancelled" || state == "failed") continue;
    const double seconds = std::chrono::duration<double>(now - import.started).count();
    if (seconds < _queuedSeconds) continue;
    // A failing import never reaches the normal count. It runs until 2.5 seconds after its start,
    // queue time included, then fails with one PDF imported, which addImported() still hands over.
    if (import.failing) {
      if (seconds >= 2.5) {
        record["status"] = "failed";
        record["imported_count"] = 1;
        record["last_error"] = "Dropbox stopped answering while the folder was listed. Try again.";
      } else {
        record["status"] = "running";
      }
      continue;
    }
    const int imported =
        _secondsPerPdf <= 0
            ? import.total
            : std::min(import.total, static_cast<int>((seconds - _queuedSeconds) / _secondsPerPdf));
    // One PDF of the folder was already in the project.
    const int skipped = import.total > 1 && imported == import.total ? 1 : 0;
    // Counts only grow: a stopped watch keeps what it imported.
    const int counted = record["imported_count"].get<int>();
    record["imported_count"] = std::max(counted, imported - skipped);
    record["skipped_count"] = skipped;
    // A folder without PDFs has a total of 0, so it passes this test and is done as soon as its
    // queue time is over.
    if (imported < import.total) {
      record["status"] = "running";
      continue;
    }
    record["status"] = "done";
    // A watch picks up one new PDF every so often while it lasts.
    if (record.value("watching", false) && _connected) {
      // Time since the last PDF of the folder came in. For the 3 PDFs done at 5.5 seconds, the
      // first extra one counts at 25.5: 3 - 1 + 1 = 3 imported.
      const double watchedFor = seconds - _queuedSeconds - import.total * _secondsPerPdf;
      record["imported_count"] =
          std::max(counted, imported - skipped + static_cast<int>(std::floor(watchedFor / 20.0)));
    }
  }
  // Runs after all counts are settled and covers cancelled and failed imports too, so PDFs counted
  // before the end still become papers.
  for (Import& import : _imports) addImported(import);
}

// Closes the gap between the PDFs already handed over and the count in the record, so repeated
// calls add no paper twice.
void FixtureDropbox::addImported(Import& import) {
  const int imported = import.record.value("imported_count", 0);
  // Without a library or files the PDFs are marked as handed over, so attaching a library later
  // brings in only those counted from then on.
  if (!_library || _files.empty()) {
    import.added = imported;
    return;
  }
  for (; import.added < imported; ++import.added) {
    // The position is shared by all imports and wraps around: with 2 files, the third PDF is the
    // first file again.
    const std::string& file = _files[_nextFile++ % _files.size()];
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PDF brings its file name; the title is the name without its extension.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    // A path without a slash is its own name, as npos + 1 wraps to 0, and a name without a dot
    // becomes the title whole. The paper goes into a folder only if the import was started with an
    // integer folder_id; null leaves the list empty.
    json paper{{"project_id", import.projectId},
               {"title", name.substr(0, name.find_last_of('.'))},
               {"file_name", name},
               {"source", "dropbox"},
               {"source_path", import.record.value("source_path", std::string())},
               {"folder_ids", import.record.value("folder_id", json()).is_number_integer()
                                  ? json::array({import.record["folder_id"]})
                                  : json::array()}};
    _library->add(std::move(paper), std::move(bytes));
  }
}

}  // namespace quorvel::test
