/*
 * Answers HTTP requests about question threads, their streamed answers and suggested edits to
 * writings, from a JSON store loaded at construction. answer() takes the lock, route() picks a
 * handler from the path segments, and the threads are then saved if the request may have changed
 * them. A posted question first gets an empty answer with status "writing"; its text comes from
 * the scripted reply once the event stream is read, where the first connection is cut short and
 * the next one stores the finished answer. Handlers work through pointers into _threads, which
 * hold only until the next insertion. Nothing is written to disk until keepIn() has named a file.
 */
#include "fixture_ask.h"

#include "fixture_kept_file.h"
#include "fixture_utc_time.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace quorvel::test {

namespace {

using nlohmann::json;

// The error code follows from the status: 409 gives "conflict", 422 gives "invalid", and any other
// status gives "not_found". A new kind of refusal needs its own case here.
FixtureReply refusal(int status, const std::string& message) {
  const char* code = status == 409 ? "conflict" : status == 422 ? "invalid" : "not_found";
  return FixtureReply::json(status, json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

// Also the answer for paths and methods that no handler takes, not just for a missing thread.
FixtureReply notHere() { return refusal(404, "That thread is not in this project."); }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold for bytes outside ASCII.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Missing keys, nulls, values of another type and a non-object parent all read as an empty string,
// so callers can compare without checking first. The result cannot tell a missing field from an
// empty one.
std::string textOf(const json& object, const char* key) {
  const json& value = object.is_object() ? object.value(key, json()) : json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A key holding null counts as not set. Restoring or unarchiving a thread relies on this, since it
// writes null instead of erasing the key.
bool set(const json& object, const char* key) { return object.contains(key) && !object.at(key).is_null(); }

// When a parameter is repeated the first value wins; an absent one reads as empty.
std::string param(const RecordedRequest& request, const std::string& key) {
  const auto values = request.paramValues(key);
  return values.empty() ? std::string() : values.front();
}

// Builds one server-sent event. A compact dump() escapes newlines inside strings, so a single data
// line is enough, and the blank line ends the event.
std::string event(const std::string& name, const json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every `from` in `text` becomes `to`. A place that already reads `to` is
// passed over whole, so a wording inside the chosen one is not rewritten in it.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` would match at every position without moving `at` forward, so the loop would
  // never end.
  if (from.empty() || from == to) return;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // Testing `to` before `from` matters when one contains the other. With "data set" to become
    // "data sets", the text "data sets, data set" turns into "data sets, data sets"; without this
    // branch the first would read "data setss".
    if (!to.empty() && text.compare(at, to.size(), to) == 0) {
      out += to;
      at += to.size();
    } else if (text.compare(at, from.size(), from) == 0) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

// `cite` put before the closing full stop of the 1-based `line` (or at its
// end); false when the file has no such line with text on it.
bool citeAtLine(std::string& text, std::int64_t line, const std::string& cite) {
  if (line < 1) return false;
  std::size_t start = 0;
  for (std::int64_t n = 1; n < line; ++n) {
    start = text.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  // From the line's end, `at` moves back over trailing blanks, including the carriage return of a
  // CRLF ending, so the cite lands against the last visible character. "It works. " with " @lee"
  // becomes "It works @lee. ".
  std::size_t at = end;
  while (at > start && std::isspace(static_cast<unsigned char>(text[at - 1]))) --at;
  // Just blanks on this line, so there is no claim to attach the cite to.
  if (at == start) return false;
  if (text[at - 1] == '.') --at;
  text.insert(at, cite);
  return true;
}

// A file's text once a suggestion is applied to it, or why it cannot be.
struct Rewritten {
  std::string text;
  // The default lets a plain `{std::move(text)}` mean success. Refusals set 409 or 422 and leave
  // the text empty, so the status has to be checked before the text is used.
  int status = 200;
  // The message shown to the caller; filled when the status is not 200.
  std::string refused;
};

// Works on its own copy of the text and touches no stored state; suggestion() decides what to
// write back. Any kind other than the two named here is treated as a quote to be replaced by its
// rewrite.
Rewritten rewritten(const json& suggestion, const json& choice, const std::string& path, std::string text) {
  const std::string kind = textOf(suggestion, "kind");
  if (kind == "consistency") {
    // A choice that is absent or not a string becomes empty, and an empty choice is never accepted
    // as offered, so it ends in the 422 below.
    const std::string chosen = choice.is_string() ? choice.get<std::string>() : std::string();
    const json options = suggestion.value("options", json::array());
    const bool offered = std::any_of(options.begin(), options.end(), [&](const json& option) {
      return !chosen.empty() && textOf(option, "value") == chosen;
    });
    if (!offered) return {{}, 422, "Choose one of the wordings this suggestion offers."};
    // Variants are replaced one after another. If the chosen wording is itself listed as a
    // variant, replaceAll returns at once for it.
    for (const json& variant : suggestion.value("variants", json::array()))
      replaceAll(text, textOf(variant, "text"), chosen);
    return {std::move(text)};
  }
  if (kind == "unsupported_claim") {
    const std::string key = textOf(suggestion, "key");
    const json line = suggestion.value("line_start", json());
    // The file extension picks the citation syntax: for key "lee", a .tex file gets "~\cite{lee}"
    // and a .typ file gets " @lee". Other extensions leave `cite` empty.
    const std::string cite = endsWith(path, ".tex")   ? "~\\cite{" + key + "}"
                             : endsWith(path, ".typ") ? " @" + key
                                                      : std::string();
    // With no key, no known syntax or no whole-number line there is nothing to insert; the text
    // comes back unchanged with status 200, so the suggestion still counts as applied.
    if (key.empty() || cite.empty() || !line.is_number_integer()) return {std::move(text)};
    if (!citeAtLine(text, line.get<std::int64_t>(), cite))
      return {{}, 409, "The claim is no longer in the file; the suggestion was withdrawn."};
    return {std::move(text)};
  }
  const std::string quote = textOf(suggestion, "quote");
  const std::string replacement = textOf(suggestion, "rewrite");
  // A suggestion without a replacement (a coverage gap) changes no text.
  if (quote.empty() || replacement.empty()) return {std::move(text)};
  // The first occurrence is the one replaced; later copies of the same passage stay as they are.
  const std::size_t at = text.find(quote);
  if (at == std::string::npos)
    return {{}, 409, "The passage has changed since this was suggested; the suggestion was withdrawn."};
  text.replace(at, quote.size(), replacement);
  return {std::move(text)};
}

}  // namespace

// Each section of the store is optional and falls back to an empty value, so a test can script
// just the parts it needs.
FixtureAsk::FixtureAsk(json store)
    : _projectId(store.value("project_id", std::string())),
      _versions(store.value("versions", json::object())),
      _citations(store.value("citations", json::object())),
      _retrieval(store.value("retrieval", json::object())),
      _reply(store.value("reply", json::object())),
      _suggestions(store.value("suggestions", json::object())),
      _rewrites(store.value("rewrites", json::object())) {
  for (const json& thread : store.value("threads", json::array())) {
    // Remembers which ids came from the script, so that keepIn() can tell newly scripted threads
    // from ones the saved file already knew.
    _scripted.insert(textOf(thread, "id"));
    _threads.push_back(thread);
  }
}

// Merges the saved state over the scripted one, then turns saving on. The lock is held throughout,
// so no request sees a half-restored state.
void FixtureAsk::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  restoreKeptFile(file, [this](const json& saved) {
    // Everything read before anything changes: a file of the wrong shape
    // leaves the threads as scripted.
    const auto knewScripted = saved.at("scripted").get<std::set<std::string>>();
    std::vector<json> threads;
    std::set<std::string> ids;
    for (const json& thread : saved.at("threads")) {
      const std::string id = textOf(thread, "id");
      // Other methods look threads up by id and append to "questions", so a saved thread must have
      // both.
      if (id.empty() || !thread.at("questions").is_array())
        throw std::invalid_argument("a thread without its id or questions");
      ids.insert(id);
      threads.push_back(thread);
    }
    // Adds a scripted thread that the saved file has never heard of. If the file knew ids A and B
    // and the script now has A, B and C, C is appended; a B that is missing from the saved threads
    // stays missing.
    for (const json& thread : _threads) {
      const std::string id = textOf(thread, "id");
      if (_scripted.count(id) && !knewScripted.count(id) && !ids.count(id)) threads.push_back(thread);
    }
    json versions = saved.at("versions");
    if (!versions.is_object()) throw std::invalid_argument("versions that are not an object");
    // Saved versions win; the script fills in just those questions the file does not mention.
    for (const auto& [questionId, list] : _versions.items())
      if (!versions.contains(questionId)) versions[questionId] = list;
    // Read before the assignments below, because a missing or mistyped "next" throws and must not
    // leave the threads half replaced.
    const auto next = saved.at("next").get<std::int64_t>();
    _threads = std::move(threads);
    _versions = std::move(versions);
    // The counter must never go back, or ids already given to restored threads and answers would
    // be issued again. A saved 12 against a current 5 gives 12.
    _next = std::max(_next, next);
  });
  // Set after the restore, since this name is what makes save() start writing.
  _keptFile = std::move(file);
}

// Expects the caller to hold the lock, as answer() does. Suggestions, connection counts and the
// position in the alternative rewrites are not part of the saved state, so they begin afresh with
// a new object.
void FixtureAsk::save() const {
  if (_keptFile.empty()) return;
  writeKeptFile(
      _keptFile,
      json{{"next", _next}, {"scripted", _scripted}, {"threads", _threads}, {"versions", _versions}});
}

// Lists method and path pairs for registration, with "*" standing for the rest of a path. Paths of
// writings come from the threads and suggestions present at the time of the call.
std::vector<std::pair<std::string, std::string>> FixtureAsk::routes(const std::string& apiBase) const {
  const std::string list = apiBase + "/projects/" + _projectId + "/ask/conversations";
  std::vector<std::pair<std::string, std::string>> out{{"GET", list}, {"POST", list}};
  for (const char* method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
    out.emplace_back(method, apiBase + "/ask/conversations/*");
  out.emplace_back("GET", apiBase + "/ask/answers/*");
  out.emplace_back("POST", apiBase + "/ask/answers/*");
  out.emplace_back("GET", apiBase + "/ask/questions/*");
  std::vector<std::string> writings;
  for (const json& thread : _threads)
    if (thread.contains("writing_id")) writings.push_back(textOf(thread, "writing_id"));
  for (const auto& [writingId, unused] : _suggestions.items()) writings.push_back(writingId);
  for (const std::string& writingId : writings) {
    out.emplace_back("GET", apiBase + "/writings/" + writingId + "/ask");
    out.emplace_back("POST", apiBase + "/writings/" + writingId + "/ask");
    out.emplace_back("GET", apiBase + "/writings/" + writingId + "/suggestions");
  }
  // Rewrites are registered for writings with scripted suggestions, matching rewrite(), which
  // refuses a writing that has none.
  for (const auto& [writingId, unused] : _suggestions.items())
    out.emplace_back("POST", apiBase + "/writings/" + writingId + "/rewrite");
  if (!_suggestions.empty()) out.emplace_back("POST", apiBase + "/writing-suggestions/*");
  return out;
}

// Entry point for requests and the place where the lock is taken for them; the handlers below do
// not lock and rely on this. The prefix test also guarantees that route() can cut apiBase off the
// path.
FixtureReply FixtureAsk::answer(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return notHere();
  std::lock_guard lock(_mutex);
  FixtureReply answered = route(apiBase, request);
  // Every write is kept, and an answer's events too: the stream that
  // finishes an answer stores it.
  if (request.method != "GET" || endsWith(request.path, "/events")) save();
  return answered;
}

FixtureReply FixtureAsk::route(const std::string& apiBase, const RecordedRequest& request) {
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  // An empty body reads as an empty object. Malformed JSON gives a discarded value instead of an
  // exception, and textOf() reads that as empty strings.
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (parts.size() == 4 && parts[0] == "projects" && parts[2] == "ask") {
    if (parts[1] != _projectId && !_otherProjects.count(parts[1])) return notHere();
    // On this path any method other than GET creates a thread.
    return request.method == "GET" ? list(parts[1], request) : create(parts[1], body);
  }
  if (parts.size() >= 3 && parts[0] == "ask" && parts[1] == "conversations")
    return thread(parts, request, body);
  if (parts.size() >= 3 && parts[0] == "ask" && parts[1] == "answers") return answerRoute(parts, request);
  if (parts.size() == 3 && parts[0] == "writings") return writing(parts, request, body);
  if (parts.size() == 3 && parts[0] == "writing-suggestions") return suggestion(parts, body);
  if (parts.size() == 4 && parts[0] == "ask" && parts[1] == "questions" && parts[3] == "answers") {
    const auto [question, owner] = [&]() -> std::pair<json*, json*> {
      for (json& thread : _threads)
        for (json& q : thread["questions"])
          if (textOf(q, "id") == parts[2]) return {&q, &thread};
      return {nullptr, nullptr};
    }();
    if (!question) return notHere();
    // A copy, so adding the current answer does not alter _versions. Earlier versions come first
    // and the current answer last.
    json all = _versions.value(parts[2], json::array());
    if (question->contains("answer")) all.push_back(question->at("answer"));
    return FixtureReply::json(200, all.dump());
  }
  return notHere();
}

// Lists carry the number of questions in place of the questions themselves; the stored thread is
// left untouched.
json FixtureAsk::summaryOf(const json& thread) {
  json summary = thread;
  summary["question_count"] = thread.value("questions", json::array()).size();
  summary.erase("questions");
  return summary;
}

// Takes a function instead of a fixed name, so the name is looked up when a question is charged.
// Adding the same id again replaces the function.
void FixtureAsk::addProject(const std::string& projectId, std::function<std::string()> projectName) {
  std::lock_guard lock(_mutex);
  _otherProjects[projectId] = std::move(projectName);
}

bool FixtureAsk::keeps(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  return projectId == _projectId || _otherProjects.count(projectId) > 0;
}

// Threads without a project_id belong to the main project. Conversations created by writing()
// depend on this, as they carry none.
std::string FixtureAsk::projectOf(const json& thread) const {
  const std::string named = textOf(thread, "project_id");
  return named.empty() ? _projectId : named;
}

FixtureReply FixtureAsk::list(const std::string& projectId, const RecordedRequest& request) const {
  // A missing view means "active", and so does any unknown value, because the choice below falls
  // through to it. A thread both archived and deleted appears under "deleted" alone.
  const std::string view = param(request, "view").empty() ? "active" : param(request, "view");
  const std::string query = lower(param(request, "query"));
  std::vector<json> shown;
  for (const json& thread : _threads) {
    const bool deleted = set(thread, "deleted_at");
    const bool archived = set(thread, "archived_at");
    const bool inView = view == "deleted"    ? deleted
                        : view == "archived" ? archived && !deleted
                                             : !archived && !deleted;
    // A writing's own conversation is reached from its writing, not listed with the project's threads.
    if (!inView || thread.contains("writing_id") || projectOf(thread) != projectId) continue;
    // Case-insensitive search in the title: "PROT" finds "Protein folding". An empty query filters
    // nothing.
    if (!query.empty() && lower(textOf(thread, "title")).find(query) == std::string::npos) continue;
    shown.push_back(summaryOf(thread));
  }
  // Newest first, comparing times as text, so the time format must sort in date order. Threads
  // with equal times keep their order in _threads, where new ones are put at the front.
  std::stable_sort(shown.begin(), shown.end(), [](const json& a, const json& b) {
    return textOf(a, "last_used_at") > textOf(b, "last_used_at");
  });
  return FixtureReply::json(200, json{{"data", shown}, {"total", shown.size()}}.dump());
}

FixtureReply FixtureAsk::create(const std::string& projectId, const json& body) {
  const json scope = body.value("scope", json{{"kind", "library"}});
  // One counter serves threads, questions, answers and notes, so a number is not reused between
  // them; with _next at 7 this thread becomes "demo-thread-7".
  json thread{{"id", "demo-thread-" + std::to_string(_next++)},
              {"project_id", projectId},
              {"title", "Untitled thread"},
              {"scope", scope},
              {"scope_label", textOf(scope, "kind") == "library" ? "Whole library" : "Chosen papers"},
              {"is_mine", true},
              {"author_name", "Ada Demo"},
              {"created_at", utcNow()},
              {"last_used_at", utcNow()},
              {"credits_spent", 0},
              {"questions", json::array()}};
  // Inserting at the front shifts the other threads, so pointers obtained from findThread() or
  // findAnswer() must not be used afterwards.
  _threads.insert(_threads.begin(), thread);
  return FixtureReply::json(201, thread.dump());
}

// Finds deleted and archived threads too, which is what lets "restore" reach them. The pointer
// leads into _threads and is null for an unknown id.
json* FixtureAsk::findThread(const std::string& id) {
  for (json& thread : _threads)
    if (textOf(thread, "id") == id) return &thread;
  return nullptr;
}

// The fourth path segment is the action, and an empty one addresses the thread itself. A pair of
// action and method with no branch here ends in a 404.
FixtureReply FixtureAsk::thread(const std::vector<std::string>& parts, const RecordedRequest& request,
                                const json& body) {
  json* thread = findThread(parts[2]);
  if (!thread) return notHere();
  const std::string action = parts.size() > 3 ? parts[3] : std::string();
  const std::string& method = request.method;
  if (action.empty() && method == "GET") return FixtureReply::json(200, thread->dump());
  if (action.empty() && method == "PATCH") {
    // Fields that are missing or of the wrong type are skipped without an error, so a PATCH
    // changes just what it names correctly.
    if (body.contains("title") && body["title"].is_string()) (*thread)["title"] = body["title"];
    if (body.contains("pinned") && body["pinned"].is_boolean()) (*thread)["pinned"] = body["pinned"];
    // The client sends a boolean but the thread stores a time or null, which is the form list()
    // tests with set().
    if (body.contains("archived") && body["archived"].is_boolean())
      (*thread)["archived_at"] = body["archived"].get<bool>() ? json(utcNow()) : json();
    return FixtureReply::json(200, thread->dump());
  }
  // Deletion only marks the thread; it stays in _threads so that the deleted view can show it and
  // "restore" can bring it back.
  if (action.empty() && method == "DELETE") {
    (*thread)["deleted_at"] = utcNow();
    return FixtureReply::json(204, "");
  }
  if (action == "restore" && method == "POST") {
    (*thread)["deleted_at"] = json();
    (*thread)["archived_at"] = json();
    return FixtureReply::json(200, thread->dump());
  }
  if (action == "duplicate" && method == "POST") {
    // The copy starts with no questions and unpinned, under a new id and new times; other fields
    // carry over from the source thread.
    json copy = *thread;
    copy["id"] = "demo-thread-" + std::to_string(_next++);
    copy["title"] = textOf(*thread, "title") + " (copy)";
    copy["questions"] = json::array();
    copy["pinned"] = false;
    copy["created_at"] = copy["last_used_at"] = utcNow();
    // `thread` is not read after this point, since the insertion moves the element it points to.
    _threads.insert(_threads.begin(), copy);
    return FixtureReply::json(201, copy.dump());
  }
  if (action == "scope" && method == "PUT") {
    (*thread)["scope"] = body.value("scope", json{{"kind", "library"}});
    return FixtureReply::json(200, thread->dump());
  }
  if (action == "notes" && method == "POST") {
    json notes = json::array();
    const json ids = body.value("answer_ids", json::array());
    // One note per answer id given, or one per question when none are given: a thread with three
    // questions and no ids yields three notes. The notes are not stored; only the counter moves
    // on.
    const std::size_t count = ids.empty() ? thread->value("questions", json::array()).size() : ids.size();
    for (std::size_t i = 0; i < count; ++i)
      notes.push_back({{"id", "demo-ask-note-" + std::to_string(_next++)}});
    return FixtureReply::json(201, json{{"notes", notes}}.dump());
  }
  if (action == "export" && method == "GET") {
    std::ostringstream out;
    out << "# " << textOf(*thread, "title") << "\n";
    // A question whose answer is missing or still being written exports with an empty body under
    // its heading.
    for (const json& question : thread->value("questions", json::array())) {
      out << "\n## " << textOf(question, "text") << "\n\n"
          << textOf(question.value("answer", json()), "text") << "\n";
    }
    return FixtureReply::text(200, out.str(), "text/markdown");
  }
  if (action == "questions" && method == "POST") {
    json& questions = (*thread)["questions"];
    // Question and answer share one number, so 12 gives "demo-q-12" and "demo-an-12".
    const std::string number = std::to_string(_next++);
    // The ordinal is taken before the question is appended, so the first one gets 1. Its answer
    // has no text yet; events() supplies that when the client opens the stream.
    json question{{"id", "demo-q-" + number},
                  {"ordinal", questions.size() + 1},
                  {"text", textOf(body, "question")},
                  {"created_at", utcNow()},
                  {"answer", writingAnswer("demo-an-" + number, 1, 1)}};
    questions.push_back(question);
    (*thread)["last_used_at"] = utcNow();
    // The first question names the thread while it still has the placeholder title. A title set
    // through PATCH is therefore kept.
    if (textOf(*thread, "title") == "Untitled thread")
      (*thread)["title"] = textOf(body, "question").substr(0, 60);
    // The stored question keeps its answer, but the response leaves it out and gives answer_id,
    // which the client uses to open the stream.
    json posted = question;
    posted.erase("answer");
    return FixtureReply::json(201, json{{"answer_id", "demo-an-" + number},
                                        {"conversation_id", textOf(*thread, "id")},
                                        {"question", posted}}
                                       .dump());
  }
  return notHere();
}

FixtureReply FixtureAsk::writing(const std::vector<std::string>& parts, const RecordedRequest& request,
                                 const json& body) {
  const std::string& writingId = parts[1];
  if (parts[2] == "suggestions") {
    const std::string fileId = param(request, "file_id");
    json shown = json::array();
    // Without a file_id the writing's suggestions are shown for every file.
    for (const json& item : _suggestions.value(writingId, json::array()))
      if (fileId.empty() || textOf(item, "file_id") == fileId) shown.push_back(item);
    return FixtureReply::json(200, shown.dump());
  }
  if (parts[2] == "rewrite" && request.method == "POST") return rewrite(writingId, body);
  if (parts[2] != "ask") return notHere();
  json* conversation = nullptr;
  // Deleted conversations are passed over, so asking again after a deletion starts a new one.
  // Should several match, the last in _threads is used.
  for (json& thread : _threads)
    if (textOf(thread, "writing_id") == writingId && !set(thread, "deleted_at")) conversation = &thread;
  // A writing without a conversation is not an error: the reply is 200 with the JSON value null.
  if (request.method == "GET") return FixtureReply::json(200, conversation ? conversation->dump() : "null");
  if (!conversation) {
    json made{{"id", "demo-ask-w-" + std::to_string(_next++)},
              {"title", "Untitled thread"},
              {"writing_id", writingId},
              {"scope", body.value("scope", json{{"kind", "library"}})},
              {"scope_label", "Whole library"},
              {"questions", json::array()},
              {"pinned", false},
              {"created_at", utcNow()},
              {"last_used_at", utcNow()}};
    _threads.insert(_threads.begin(), made);
    // The pointer is taken after the insertion, from the new element's place at the front.
    conversation = &_threads.front();
  }
  // Hands over to the ordinary "questions" action through a made-up path, so questions on a
  // writing get the same ids, titles and pending answer as those in a thread.
  return thread({"ask", "conversations", textOf(*conversation, "id"), "questions"}, request, body);
}

void FixtureAsk::keepFile(const std::string& writingId, const std::string& fileId, std::string path,
                          std::shared_ptr<FixtureCollab> file) {
  // Shares ownership of the file, so it stays alive while suggestions may still be applied to it.
  // A second call for the same writing and file replaces the earlier entry.
  std::lock_guard lock(_mutex);
  _files[{writingId, fileId}] = KeptFile{std::move(path), std::move(file)};
}

// The path holds only the suggestion id, so every writing is searched. Erasing invalidates `it`,
// which is why each erase is followed by a return before the iterator is used again.
FixtureReply FixtureAsk::suggestion(const std::vector<std::string>& parts, const json& body) {
  for (auto& [writingId, items] : _suggestions.items()) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (textOf(*it, "id") != parts[1]) continue;
      if (parts[2] == "dismiss") {
        items.erase(it);
        return FixtureReply::json(200, "{}");
      }
      if (parts[2] != "apply") return notHere();
      // Stays empty when the file was never registered with keepFile() or its text does not
      // change; the suggestion is resolved as applied all the same.
      json files = json::array();
      const auto kept = _files.find({writingId, textOf(*it, "file_id")});
      if (kept != _files.end()) {
        const std::string before = kept->second.file->content();
        Rewritten after = rewritten(*it, body.is_object() ? body.value("choice", json()) : json(),
                                    kept->second.path, before);
        // A 409 means the text has moved on, so the suggestion is withdrawn. A 422 is a wrong
        // choice, and the suggestion stays open for another try.
        if (after.status == 409) items.erase(it);
        if (after.status != 200) return refusal(after.status, after.refused);
        // Unchanged text is not written back, which leaves the file alone and out of the reply.
        if (after.text != before) {
          kept->second.file->replaceFile(after.text);
          files.push_back({{"file_id", kept->first.second},
                           {"path", kept->second.path},
                           {"content", after.text},
                           {"version", kept->second.file->version()}});
        }
      }
      // Copied before the erase, because the reply still has to show the suggestion.
      json resolved = *it;
      resolved["status"] = "applied";
      items.erase(it);
      return FixtureReply::json(200, json{{"files", files}, {"suggestion", resolved}}.dump());
    }
  }
  return refusal(404, "That suggestion is no longer open.");
}

// Offers the next scripted alternative for a suggestion and stores it in place, so a later "apply"
// uses the wording last shown.
FixtureReply FixtureAsk::rewrite(const std::string& writingId, const json& body) {
  const std::string id = textOf(body, "suggestion_id");
  if (!_suggestions.contains(writingId)) return notHere();
  for (json& item : _suggestions[writingId]) {
    if (textOf(item, "id") != id) continue;
    const json others = _rewrites.value(id, json::array());
    if (!others.empty()) {
      std::size_t& given = _rewritesGiven[id];
      // Cycles through the alternatives: with three of them, successive calls give 0, 1, 2 and
      // then 0 again.
      item["rewrite"] = others.at(given % others.size());
      ++given;
    }
    return FixtureReply::json(200, json{{"suggestion", item}}.dump());
  }
  return refusal(404, "That suggestion is no longer open.");
}

// Returns the question and its thread, or two nulls. It sees current answers only; replaced ones
// live in _versions.
std::pair<json*, json*> FixtureAsk::findAnswer(const std::string& answerId) {
  for (json& thread : _threads)
    for (json& question : thread["questions"])
      if (question.contains("answer") && textOf(question["answer"], "id") == answerId)
        return {&question, &thread};
  return {nullptr, nullptr};
}

// The status "writing" is what makes events() stream the reply and lets "stop" take effect.
json FixtureAsk::writingAnswer(const std::string& id, std::int64_t version, std::int64_t versions) const {
  return {{"id", id},           {"status", "writing"},  {"text", ""},          {"citations", json::array()},
          {"version", version}, {"versions", versions}, {"retrieved_count", 0}};
}

// Only the main project has the scripted reply. Other projects get a fixed text with no citations
// and zero counts, while the remaining settings, such as chunk_words, are still taken from the
// script.
json FixtureAsk::replyIn(const json& thread) const {
  if (projectOf(thread) == _projectId) return _reply;
  json reply = _reply;
  reply["text"] =
      "No passage of this project's library answers this yet, so nothing can be cited. "
      "Add papers to the project, and ask again once they are processed.";
  reply["citations"] = json::array();
  reply["retrieved"] = 0;
  reply["scope_papers"] = 0;
  reply["cited_papers"] = 0;
  return reply;
}

json FixtureAsk::finishedAnswer(const json& writing, const json& reply) const {
  // Starts from the pending answer so that its id and version numbers survive.
  json done = writing;
  done["status"] = "complete";
  done["text"] = reply.value("text", std::string());
  done["citations"] = reply.value("citations", json::array());
  done["retrieved_count"] = reply.value("retrieved", 0);
  done["scope_paper_count"] = reply.value("scope_papers", 0);
  done["cited_paper_count"] = reply.value("cited_papers", 0);
  // The price comes from the credits object once chargeTo() has set one, otherwise from the
  // script, with 2 as the fallback.
  done["credits_charged"] = _credits ? _credits->price("ask.question") : reply.value("credits", 2);
  done["grounded"] = true;
  return done;
}

// Cuts after every `per`-th space and keeps the spaces, so joining the chunks gives the text back
// exactly. With 3 words per chunk, "one two three four" becomes "one two three " and "four".
std::vector<std::string> FixtureAsk::replyChunks(const json& reply) {
  const std::string text = reply.value("text", std::string());
  // A chunk_words of 0 is raised to 1; otherwise the word count could never equal it and the text
  // would stay in one piece.
  const std::size_t per = std::max<std::size_t>(1, reply.value("chunk_words", 3));
  std::vector<std::string> chunks;
  std::string chunk;
  std::size_t words = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    chunk += text[at];
    if (text[at] == ' ' && ++words == per) {
      chunks.push_back(chunk);
      chunk.clear();
      words = 0;
    }
  }
  // The last words usually have no space after them and would be lost without this.
  if (!chunk.empty()) chunks.push_back(chunk);
  return chunks;
}

// Imitates a connection lost midway. The first connection to a pending answer gets the opening
// chunks and is dropped; the next gets the text so far, the rest and the finished answer. An
// answer no longer being written gets a single event with its outcome.
FixtureReply FixtureAsk::events(const std::string& answerId) {
  auto [question, owner] = findAnswer(answerId);
  if (!question) return notHere();
  json& stored = (*question)["answer"];
  const std::string status = textOf(stored, "status");
  FixtureReply reply = FixtureReply::events({}, FixtureReply::End::hold);
  if (status == "stopped" || status == "failed") {
    reply.chunks.push_back(event(status, json::object()));
    return reply;
  }
  if (status != "writing") {
    reply.chunks.push_back(event("answer", {{"answer", stored}}));
    return reply;
  }
  const json replied = replyIn(*owner);
  const std::vector<std::string> chunks = replyChunks(replied);
  // Capped so the loops below stay within the chunks: with 5 chunks and the default of 8, the
  // first connection sends all 5 and still ends in a drop, without the closing "answer" event.
  const std::size_t dropAfter = std::min<std::size_t>(_reply.value("drop_after", 8), chunks.size());
  const std::int64_t retrieved = _reply.value("retrieved", 0);
  reply.chunkGap = std::chrono::milliseconds(_reply.value("chunk_gap_ms", 120));
  // Yields the old count, so the first connection sees 0. The count is per answer id, so a
  // regenerated answer goes through the drop again.
  const int connection = _connections[answerId]++;
  if (connection == 0) {
    for (std::size_t i = 0; i < dropAfter; ++i)
      reply.chunks.push_back(event("delta", {{"text", chunks[i]}, {"retrieved", retrieved}}));
    reply.end = FixtureReply::End::drop;
    return reply;
  }
  // Connected again: the whole text so far first, then the rest.
  std::string sofar;
  for (std::size_t i = 0; i < dropAfter; ++i) sofar += chunks[i];
  reply.chunks.push_back(event("delta", {{"text", sofar}, {"retrieved", retrieved}}));
  for (std::size_t i = dropAfter; i < chunks.size(); ++i)
    reply.chunks.push_back(event("delta", {{"text", chunks[i]}, {"retrieved", retrieved}}));
  const json done = finishedAnswer(stored, replied);
  reply.chunks.push_back(event("answer", {{"answer", done}}));
  // Stored while the reply is being built, not when its last chunk is sent. Later connections find
  // the status "complete" and return early, which keeps the answer from being charged twice.
  stored = done;
  (*owner)["credits_spent"] = owner->value("credits_spent", 0) + done.value("credits_charged", 0);
  if (_credits) {
    const auto other = _otherProjects.find(projectOf(*owner));
    // The thread's own project supplies the name if it was added with addProject(), otherwise the
    // name from chargeTo() is used. The function is called with _mutex held, and an unset one
    // gives an empty name.
    const auto& name = other == _otherProjects.end() ? _projectName : other->second;
    _credits->charge(done.value("credits_charged", std::int64_t{0}), "Question", textOf(*question, "text"),
                     name ? name() : std::string(), "message-square");
  }
  return reply;
}

// Until this is called, answers still record a scripted price in credits_spent, but nothing is
// charged anywhere.
void FixtureAsk::chargeTo(std::shared_ptr<FixtureCredits> credits, std::function<std::string()> projectName) {
  std::lock_guard lock(_mutex);
  _credits = std::move(credits);
  _projectName = std::move(projectName);
}

FixtureReply FixtureAsk::answerRoute(const std::vector<std::string>& parts, const RecordedRequest& request) {
  const std::string& id = parts[2];
  const std::string action = parts.size() > 3 ? parts[3] : std::string();
  if (action == "events") return events(id);
  auto [question, owner] = findAnswer(id);
  // Replaced answers can be read by their id but not stopped, regenerated or asked for citations.
  if (!question) {
    // An earlier version, kept apart.
    for (const auto& [questionId, list] : _versions.items()) {
      for (const json& version : list)
        if (textOf(version, "id") == id && action.empty()) return FixtureReply::json(200, version.dump());
    }
    return notHere();
  }
  json& stored = (*question)["answer"];
  if (action.empty() && request.method == "GET") return FixtureReply::json(200, stored.dump());
  if (action == "stop" && request.method == "POST") {
    // Stopping an answer that is already finished or stopped changes nothing and still returns
    // 200.
    if (textOf(stored, "status") == "writing") {
      stored["status"] = "stopped";
      const std::vector<std::string> chunks = replyChunks(owner ? replyIn(*owner) : _reply);
      std::string partial;
      // The partial text is the first four chunks at most, whatever the stream had sent by then:
      // up to 12 words with the default chunk size.
      for (std::size_t i = 0; i < std::min<std::size_t>(4, chunks.size()); ++i) partial += chunks[i];
      stored["text"] = partial;
    }
    return FixtureReply::json(200, "{}");
  }
  if (action == "regenerate" && request.method == "POST") {
    // Regenerating version 1 of 1 moves it to _versions, marks it as 1 of 2 and puts an empty
    // version 2 of 2 in its place.
    const std::int64_t versions = stored.value("versions", 1) + 1;
    json earlier = stored;
    json& kept = _versions[textOf(*question, "id")];
    // Indexing creates a null entry for a question regenerated for the first time, so it is made
    // an array before the push.
    if (!kept.is_array()) kept = json::array();
    kept.push_back(earlier);
    // Every kept version carries the total, so the older ones have to be updated along with the
    // new answer.
    for (json& version : kept) version["versions"] = versions;
    const std::string fresh = "demo-an-" + std::to_string(_next++);
    // Overwrites the answer inside its question; the old one was copied into _versions above. The
    // new id is what the client streams next.
    stored = writingAnswer(fresh, versions, versions);
    return FixtureReply::json(201, json{{"answer_id", fresh}}.dump());
  }
  if (action == "citations" && parts.size() == 5) {
    // A scripted detail for this answer and marker takes precedence; otherwise one is assembled
    // from the answer's own citation.
    if (_citations.contains(id) && _citations[id].contains(parts[4]))
      return FixtureReply::json(200, _citations[id][parts[4]].dump());
    for (const json& citation : stored.value("citations", json::array())) {
      // Markers are numbers in the answer but text in the path, so they are compared as text:
      // marker 2 matches the segment "2".
      if (std::to_string(citation.value("marker", 0)) != parts[4]) continue;
      json detail{{"answer_id", id},
                  {"marker", citation.value("marker", 0)},
                  {"paper_id", citation.value("paper_id", json())},
                  {"passage_id", citation.value("passage_id", json())},
                  {"paper_title", textOf(citation, "paper_title")},
                  {"locus", {{"page", citation.value("page", json())}}},
                  {"hit", textOf(citation, "quote")},
                  {"score", citation.value("score", json())},
                  {"in_library", true}};
      return FixtureReply::json(200, detail.dump());
    }
    return refusal(404, "That citation is not in this answer.");
  }
  if (action == "retrieval") {
    // Scripted retrieval rows win. Without them the rows are built from the citations, so each row
    // is marked as cited and the "read" and "cited" totals are equal.
    if (_retrieval.contains(id)) return FixtureReply::json(200, _retrieval[id].dump());
    json rows = json::array();
    for (const json& citation : stored.value("citations", json::array())) {
      rows.push_back({{"paper_title", textOf(citation, "paper_title")},
                      {"paper_id", citation.value("paper_id", json())},
                      {"passage_id", citation.value("passage_id", json())},
                      {"locus", {{"page", citation.value("page", json())}}},
                      {"text", textOf(citation, "quote")},
                      {"score", citation.value("score", json())},
                      {"cited", true}});
    }
    return FixtureReply::json(
        200, json{{"answer_id", id}, {"rows", rows}, {"read", rows.size()}, {"cited", rows.size()}}.dump());
  }
  return notHere();
}

}  // namespace quorvel::test
