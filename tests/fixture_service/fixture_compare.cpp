/*
 * Serves comparisons of papers and the paid analyses run on them, from JSON held in memory. Each
 * request goes through answer, which takes the lock, lets advance bring the runs up to date, and
 * then hands over to the route for lists, comparisons or analyses. No timer is involved: a run
 * finishes when the first request after its time has passed finds it due, and its result comes
 * from the prepared store. Starting a run goes from quoteFor, which prices it, to startRun, which
 * charges and records it. The routes work on pointers into the stored JSON, which is why the lock
 * is held until the reply is built.
 */
#include "fixture_compare.h"

#include "fixture_utc_time.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace quorvel::test {

namespace {

using nlohmann::json;

FixtureReply refusal(int status, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"code", "not_found"}, {"message", message}}}}.dump());
}

FixtureReply notHere() { return refusal(404, "That comparison is not in this project."); }

// Gives an empty string for a missing key, a null, a value of another type or a non-object.
// Reading with value() and a string default would throw on a null or a number.
std::string textAt(const json& object, const char* key) {
  const json& value = object.is_object() ? object.value(key, json()) : json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Counts a null as absent, which matters for "archived_at": restoring a comparison writes null
// there and leaves the key in place.
bool present(const json& object, const char* key) {
  return object.contains(key) && !object.at(key).is_null();
}

// Takes the first of a repeated parameter. Missing and empty look the same to the caller.
std::string firstParam(const RecordedRequest& request, const std::string& key) {
  const auto values = request.paramValues(key);
  return values.empty() ? std::string() : values.front();
}

// The JSON is dumped on one line, so it fits a single "data:" field, and the blank line closes the
// event.
std::string sseEvent(const std::string& name, const json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// Quotes a field just when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A line break would end the table row and a bare pipe would open a new cell, so the first becomes
// a space and the second gets a backslash.
std::string markdownField(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Keeps the papers' order and skips entries without an integer id. The order matters to the caller
// that compares two lists to see whether the papers changed.
std::vector<std::int64_t> paperIdsOf(const json& comparison) {
  std::vector<std::int64_t> ids;
  for (const json& paper : comparison.value("papers", json::array()))
    if (paper.contains("id") && paper.at("id").is_number_integer())
      ids.push_back(paper.at("id").get<std::int64_t>());
  return ids;
}

}  // namespace

// Missing keys take the defaults given here, but `store` itself has to be a JSON object, because
// value() throws on any other type.
FixtureCompare::FixtureCompare(json store)
    : _projectId(store.value("project_id", std::string())),
      _papers(store.value("papers", json::object())),
      _results(store.value("results", json::object())),
      _prices(store.value("prices", json::object())),
      _summaryCredits(store.value("summary_credits", std::int64_t{0})),
      _balance(store.value("balance", std::int64_t{0})),
      _payer(store.value("payer_name", std::string("you"))),
      _queued(store.value("queued_ms", std::int64_t{1500})),
      _running(store.value("running_ms", std::int64_t{4500})) {
  for (const json& comparison : store.value("comparisons", json::array())) _comparisons.push_back(comparison);
}

std::vector<std::pair<std::string, std::string>> FixtureCompare::routes(const std::string& apiBase) const {
  const std::string list = apiBase + "/projects/" + _projectId + "/comparisons";
  std::vector<std::pair<std::string, std::string>> out{{"GET", list}, {"POST", list}};
  // The patterns are coarse on purpose of the lookup: answer splits the path itself, and a
  // combination it does not know ends in its own 404.
  for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) {
    out.emplace_back(method, apiBase + "/comparisons/*");
    out.emplace_back(method, apiBase + "/analyses/*");
  }
  return out;
}

FixtureReply FixtureCompare::answer(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return notHere();
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  // An empty body is read as an empty object, so a POST without one still gets the defaults.
  // Malformed JSON becomes a discarded value here instead of an exception.
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  std::lock_guard lock(_mutex);
  // Comes before any route, so that each answer, lists and exports included, shows the states that
  // the elapsed time calls for.
  advance();
  if (parts.size() == 3 && parts[0] == "projects" && parts[2] == "comparisons") {
    // Accepts the main project and those in _otherProjects. Anything but a GET on this path
    // creates a comparison.
    if (parts[1] != _projectId && !_otherProjects.count(parts[1])) return notHere();
    return request.method == "GET" ? list(parts[1], request) : create(parts[1], body);
  }
  if (parts.size() >= 2 && parts[0] == "comparisons") return comparisonRoute(parts, request, body);
  if (parts.size() >= 3 && parts[0] == "analyses") return analysisRoute(parts, request, body);
  return notHere();
}

json FixtureCompare::summaryOf(const json& comparison) {
  // Works on a copy, so the erasing below does not touch the stored comparison. The counts are
  // taken from the original, which still has its papers and analyses.
  json summary = comparison;
  summary.erase("analyses");
  summary.erase("papers");
  summary.erase("suggested_columns");
  summary["paper_count"] = comparison.value("papers", json::array()).size();
  std::int64_t results = 0;
  bool outdated = false;
  for (const json& analysis : comparison.value("analyses", json::array())) {
    const std::string status = textAt(analysis, "status");
    // An outdated analysis still has a result to show. With one complete, one outdated and one
    // running, the summary says 3 analyses, 2 results and has_outdated true.
    if (status == "complete" || status == "outdated") ++results;
    outdated = outdated || status == "outdated";
  }
  summary["analysis_count"] = comparison.value("analyses", json::array()).size();
  summary["result_count"] = results;
  summary["has_outdated"] = outdated;
  return summary;
}

std::string FixtureCompare::projectOf(const json& comparison) const {
  // A comparison that names no project belongs to the main one, so a store for a single project
  // can leave the id out.
  const std::string named = textAt(comparison, "project_id");
  return named.empty() ? _projectId : named;
}

std::string FixtureCompare::nameOf(const std::string& projectId) const {
  const auto other = _otherProjects.find(projectId);
  const auto& name = other == _otherProjects.end() ? _projectName : other->second;
  // The name comes from a callback asked at each use, so nothing is cached here. An unset callback
  // gives an empty name.
  return name ? name() : std::string();
}

FixtureReply FixtureCompare::list(const std::string& projectId, const RecordedRequest& request) {
  const std::string view = firstParam(request, "view").empty() ? "active" : firstParam(request, "view");
  json shown = json::array();
  for (const json& comparison : _comparisons) {
    const bool archived = present(comparison, "archived_at");
    if (projectOf(comparison) != projectId) continue;
    // Compares two booleans: the archived view takes archived comparisons, and any other view
    // value takes the rest.
    if ((view == "archived") == archived) shown.push_back(summaryOf(comparison));
  }
  // The sort has to be stable, since it moves pinned comparisons to the front and must keep the
  // stored order otherwise: A, B pinned, C becomes B, A, C.
  std::stable_sort(shown.begin(), shown.end(), [](const json& a, const json& b) {
    return a.value("pinned", false) && !b.value("pinned", false);
  });
  return FixtureReply::json(200, shown.dump());
}

json FixtureCompare::papersFor(const std::vector<std::int64_t>& ids) const {
  json papers = json::array();
  for (const std::int64_t id : ids) {
    const std::string key = std::to_string(id);
    // Looks a paper up in the store first, then in _paperSource, and settles for a made-up title
    // such as "Paper 7", so an unknown id still gives an entry.
    json paper = _papers.contains(key) ? _papers.at(key) : json{{"title", "Paper " + key}};
    if (!_papers.contains(key) && _paperSource)
      if (const auto held = _paperSource(id)) {
        // Replaces the placeholder object as a whole, so "id" has to be set after this point. The
        // two flags are true just for the exact status "completed".
        paper = {{"title", held->value("title", "Paper " + key)},
                 {"year", held->value("year", json())},
                 {"summary_ready", held->value("summarization_status", std::string()) == "completed"},
                 {"parsed_ready", held->value("parsing_status", std::string()) == "completed"}};
      }
    paper["id"] = id;
    papers.push_back(paper);
  }
  return papers;
}

FixtureReply FixtureCompare::create(const std::string& projectId, const json& body) {
  if (!body.is_object() || !body.contains("paper_ids") || !body.at("paper_ids").is_array())
    return refusal(422, "Choose between 2 and 20 papers.");
  const auto ids = body.at("paper_ids").get<std::vector<std::int64_t>>();
  // Both ends are allowed, so 2 and 20 papers pass while 1 and 21 are refused. Ids are not checked
  // for repeats.
  if (ids.size() < 2 || ids.size() > 20) return refusal(422, "Choose between 2 and 20 papers.");
  // The counter _next also numbers new analyses, so the numbers within one kind can have gaps.
  json comparison{{"id", "cmp-new-" + std::to_string(_next++)},
                  {"project_id", projectId},
                  {"title", body.value("title", json()).is_string() ? body.at("title") : json("Comparison")},
                  {"pinned", false},
                  {"created_at", utcNow()},
                  {"updated_at", utcNow()},
                  {"papers", papersFor(ids)},
                  {"analyses", json::array()}};
  // New comparisons go to the front, which is what makes list show the newest first among those
  // with the same pin state.
  _comparisons.insert(_comparisons.begin(), comparison);
  return FixtureReply::json(200, comparison.dump());
}

// Returns a pointer into _comparisons, or null when the id is unknown. Do not use it after
// comparisons have been added or removed, or without the lock.
json* FixtureCompare::findComparison(const std::string& id) {
  for (json& comparison : _comparisons)
    if (textAt(comparison, "id") == id) return &comparison;
  return nullptr;
}

std::pair<json*, json*> FixtureCompare::findAnalysis(const std::string& id) {
  for (json& comparison : _comparisons)
    for (json& analysis : comparison["analyses"])
      if (textAt(analysis, "id") == id) return {&analysis, &comparison};
  return {nullptr, nullptr};
}

json FixtureCompare::quoteFor(const json& comparison, const std::string& kind) const {
  const auto papers = comparison.value("papers", json::array());
  const std::int64_t perPaper =
      _credits ? _credits->price("analysis." + kind) : _prices.value(kind, std::int64_t{0});
  const std::int64_t perSummary = _credits ? _credits->price("paper.summarize") : _summaryCredits;
  const std::int64_t balance = _credits ? _credits->available() : _balance;
  json missing = json::array();
  for (const json& paper : papers)
    if (!paper.value("summary_ready", false)) missing.push_back(paper.value("id", 0));
  const std::int64_t analysisCredits = perPaper * static_cast<std::int64_t>(papers.size());
  const std::int64_t summaryCredits = perSummary * static_cast<std::int64_t>(missing.size());
  // For 3 papers at 4 credits, one of them lacking a summary that costs 2, this is 12 + 2 = 14. A
  // balance of exactly 14 is enough to run.
  const std::int64_t credits = analysisCredits + summaryCredits;
  json quote{{"credits", credits},
             {"analysis_credits", analysisCredits},
             {"summary_credits", summaryCredits},
             {"missing_summary_paper_ids", missing},
             {"balance", balance},
             {"payer_name", _payer},
             {"can_run", credits <= balance}};
  if (credits > balance) quote["reason"] = "The project's balance does not cover this analysis.";
  // Comes after the balance check so that its reason wins: an unavailable paper blocks the run
  // however many credits there are.
  for (const json& paper : papers)
    if (paper.value("unavailable", false)) {
      quote["can_run"] = false;
      quote["reason"] = "Remove the papers whose source is unavailable first.";
    }
  return quote;
}

json& FixtureCompare::startRun(json& comparison, const std::string& kind, json parameters,
                               std::int64_t charged) {
  // Parameters that are not an object are replaced by an empty one, since advance later looks for
  // "columns" in them without checking the type.
  json run{{"id", "an-new-" + std::to_string(_next++)},
           {"kind", kind},
           {"status", "queued"},
           {"parameters", parameters.is_object() ? parameters : json::object()},
           {"paper_ids", paperIdsOf(comparison)},
           {"credits_charged", charged},
           {"created_at", utcNow()}};
  // The start time is kept outside the JSON and on the steady clock, so a change of the system's
  // time does not speed up or delay a run.
  _runs.push_back(Run{run.at("id").get<std::string>(), std::chrono::steady_clock::now()});
  // Charges in the same place the quote read its balance from. The caller has already refused a
  // run that the balance does not cover, and the clamp at 0 keeps the local balance from going
  // negative in any case.
  if (_credits) {
    static const std::map<std::string, std::string> tasks = {{"methodology", "Methods comparison"},
                                                             {"table", "Comparison table"},
                                                             {"gaps", "Research gaps"},
                                                             {"agreements", "Agreements and disagreements"}};
    const auto task = tasks.find(kind);
    _credits->charge(charged, task == tasks.end() ? std::string("Comparison") : task->second,
                     comparison.value("title", std::string("Comparison")), nameOf(projectOf(comparison)),
                     "git-compare");
  } else {
    _balance = std::max<std::int64_t>(0, _balance - charged);
  }
  comparison["analyses"].push_back(run);
  comparison["updated_at"] = utcNow();
  // The reference points into the analyses array and may dangle once another run is added, so
  // callers write it out at once.
  return comparison["analyses"].back();
}

// Builds one row per paper, in the comparison's order, with cells from the prepared row of the
// same id. With papers 3 and 1 and prepared rows for 1 and 2, row 3 has empty cells, row 1 has its
// own, and row 2 is left out.
json FixtureCompare::tableFor(const json& comparison) const {
  json table = _results.value("table", json::object());
  json templateRows = table.value("rows", json::array());
  json rows = json::array();
  for (const std::int64_t id : paperIdsOf(comparison)) {
    json row{{"paper_id", id}, {"cells", json::object()}};
    for (const json& kept : templateRows)
      if (kept.value("paper_id", std::int64_t{0}) == id) row["cells"] = kept.value("cells", json::object());
    rows.push_back(row);
  }
  table["rows"] = rows;
  return table;
}

void FixtureCompare::advance() {
  const auto now = std::chrono::steady_clock::now();
  // The loop header has no increment because erase already returns the next run. The single step
  // forward is at the end, for runs that stay.
  for (auto run = _runs.begin(); run != _runs.end();) {
    const auto [analysis, comparison] = findAnalysis(run->analysisId);
    // The analysis is gone when its comparison was deleted in the meantime, so its run is dropped.
    if (!analysis) {
      run = _runs.erase(run);
      continue;
    }
    // Both limits count from the start of the run. With the defaults of 1500 and 4500 ms, a run
    // aged 1000 ms is queued, at 3000 it is running, and from 4500 on it is complete.
    const auto age = now - run->started;
    if (age < _queued) {
      (*analysis)["status"] = "queued";
    } else if (age < _running) {
      (*analysis)["status"] = "running";
    } else {
      const std::string kind = textAt(*analysis, "kind");
      (*analysis)["status"] = "complete";
      (*analysis)["completed_at"] = utcNow();
      // A kind without a prepared result completes with an empty object, so readers find a
      // "result" either way.
      json result = kind == "table" ? tableFor(*comparison) : _results.value(kind, json::object());
      // A table run with columns of its own keeps them.
      if (kind == "table" && analysis->at("parameters").contains("columns"))
        result["columns"] = analysis->at("parameters").at("columns");
      (*analysis)["result"] = result;
      // A finished run leaves the list, so later requests do not overwrite its result, and edits
      // made to its cells last.
      run = _runs.erase(run);
      continue;
    }
    ++run;
  }
}

FixtureReply FixtureCompare::comparisonRoute(const std::vector<std::string>& parts,
                                             const RecordedRequest& request, const json& body) {
  json* comparison = findComparison(parts[1]);
  if (!comparison) return notHere();
  if (parts.size() == 2) {
    if (request.method == "GET") return FixtureReply::json(200, comparison->dump());
    if (request.method == "DELETE") {
      // This leaves `comparison` dangling, so the branch returns without using it again.
      _comparisons.erase(std::remove_if(_comparisons.begin(), _comparisons.end(),
                                        [&](const json& kept) { return textAt(kept, "id") == parts[1]; }),
                         _comparisons.end());
      return FixtureReply::json(204, "");
    }
    // Changes just the fields that the body names. An "archived" of false stores a null date,
    // which present reads as not archived.
    if (request.method == "PATCH" && body.is_object()) {
      if (body.contains("title") && body.at("title").is_string()) (*comparison)["title"] = body.at("title");
      if (body.contains("pinned")) (*comparison)["pinned"] = body.value("pinned", false);
      if (body.contains("archived"))
        (*comparison)["archived_at"] = body.value("archived", false) ? json(utcNow()) : json();
      if (body.contains("paper_ids") && body.at("paper_ids").is_array()) {
        const auto ids = body.at("paper_ids").get<std::vector<std::int64_t>>();
        if (ids.size() < 2 || ids.size() > 20) return refusal(422, "A comparison can contain 2–20 papers.");
        // The comparison includes order, so going from 1, 2 to 2, 1 counts as a change, while
        // sending the same list again leaves the results as they are.
        if (ids != paperIdsOf(*comparison)) {
          (*comparison)["papers"] = papersFor(ids);
          // Results made from another paper set are kept, as out of date.
          for (json& analysis : (*comparison)["analyses"])
            if (textAt(analysis, "status") == "complete") analysis["status"] = "outdated";
        }
      }
      (*comparison)["updated_at"] = utcNow();
      return FixtureReply::json(200, comparison->dump());
    }
  }
  // Prices an analysis without starting or charging it. This has to be told apart from the shorter
  // path below, which does both.
  if (parts.size() == 4 && parts[2] == "analyses" && parts[3] == "quote")
    return FixtureReply::json(200, quoteFor(*comparison, body.value("kind", std::string("table"))).dump());
  if (parts.size() == 3 && parts[2] == "analyses" && request.method == "POST") {
    const std::string kind = body.value("kind", std::string("table"));
    // The price is worked out again at the start and does not rely on an earlier quote, as the
    // papers or the balance may have changed since.
    const json quote = quoteFor(*comparison, kind);
    if (!quote.value("can_run", false))
      return refusal(402, quote.value("reason", std::string("Cannot run.")));
    const json& run = startRun(*comparison, kind, body.value("parameters", json::object()),
                               quote.value("credits", std::int64_t{0}));
    return FixtureReply::json(200, run.dump());
  }
  return notHere();
}

FixtureReply FixtureCompare::analysisRoute(const std::vector<std::string>& parts,
                                           const RecordedRequest& request, const json& body) {
  const auto [analysis, comparison] = findAnalysis(parts[1]);
  // The caller has checked that there are at least three segments, so parts[2] can be read below
  // without a test.
  if (!analysis) return notHere();
  if (parts[2] == "rerun" && request.method == "POST") {
    const std::string kind = textAt(*analysis, "kind");
    // Copied because startRun appends to the array that `analysis` points into, which may move its
    // elements. The old analysis stays, and the rerun is added as a new one at today's price.
    const json parameters = analysis->value("parameters", json::object());
    const json quote = quoteFor(*comparison, kind);
    if (!quote.value("can_run", false))
      return refusal(402, quote.value("reason", std::string("Cannot run.")));
    const json& run = startRun(*comparison, kind, parameters, quote.value("credits", std::int64_t{0}));
    return FixtureReply::json(200, run.dump());
  }
  if (parts[2] == "cells" && parts.size() == 5 && request.method == "PATCH") {
    json& rows = (*analysis)["result"]["rows"];
    for (json& row : rows) {
      // The path holds the paper's id as text, so the row's number is turned into text for the
      // match. An analysis with no rows passes straight to the 404 below.
      if (std::to_string(row.value("paper_id", std::int64_t{0})) != parts[3]) continue;
      // operator[] creates the cell when the row has none under this key, and the next step turns
      // a null or a bare value into an object that can take the two fields.
      json& cell = row["cells"][parts[4]];
      if (!cell.is_object()) cell = json::object();
      cell["value"] = body.value("value", std::string());
      cell["edited"] = true;
      return FixtureReply::json(200, analysis->dump());
    }
    return refusal(404, "That paper is not a row of this table.");
  }
  if (parts[2] == "export" && request.method == "GET") {
    // Any format but "markdown", a missing one included, is exported as CSV.
    const std::string format = firstParam(request, "format") == "markdown" ? "markdown" : "csv";
    return FixtureReply::bytes(200, exportOf(*comparison, *analysis, format),
                               format == "csv" ? "text/csv" : "text/markdown");
  }
  if (parts[2] == "events" && request.method == "GET") {
    // One event now and then one a little after each change of state, held
    // open like the service's stream.
    std::vector<std::string> chunks{
        sseEvent("analysis", {{"id", parts[1]}, {"status", textAt(*analysis, "status")}})};
    if (textAt(*analysis, "status") == "queued" || textAt(*analysis, "status") == "running") {
      // These events carry the id and no status, because the text is fixed now and the state at
      // sending time is not known yet. A listener has to fetch the analysis to learn it.
      for (int i = 0; i < 3; ++i) chunks.push_back(sseEvent("analysis", {{"id", parts[1]}}));
    }
    FixtureReply reply = FixtureReply::events(chunks, FixtureReply::End::hold);
    // For a stream opened as the run starts, gaps of 1600 ms put the events near 1600, 3200 and
    // 4800 ms, just past the default limits of 1500 and 4500.
    reply.chunkGap = std::chrono::milliseconds(1600);
    return reply;
  }
  return notHere();
}

std::string FixtureCompare::exportOf(const json& comparison, const json& analysis,
                                     const std::string& format) {
  const json result = analysis.value("result", json::object());
  const json columns = result.value("columns", json::array());
  // Rows hold just the paper's id, so the titles are looked up here. A row whose paper has left
  // the comparison gets an empty title.
  std::map<std::int64_t, std::string> titles;
  for (const json& paper : comparison.value("papers", json::array()))
    titles[paper.value("id", std::int64_t{0})] = paper.value("title", std::string("Untitled"));
  const bool csv = format == "csv";
  std::string out = csv ? "Paper" : "| Paper";
  for (const json& column : columns)
    out += csv ? "," + csvField(textAt(column, "label")) : " | " + markdownField(textAt(column, "label"));
  // For Markdown this ends the header row and opens the separator with the part for the paper
  // column. Two columns A and B give "| Paper | A | B |" followed by "|---|---|---|".
  out += csv ? "\r\n" : " |\n|---";
  if (!csv) {
    for (std::size_t i = 0; i < columns.size(); ++i) out += "|---";
    out += "|\n";
  }
  for (const json& row : result.value("rows", json::array())) {
    const std::string title = titles[row.value("paper_id", std::int64_t{0})];
    out += csv ? csvField(title) : "| " + markdownField(title);
    for (const json& column : columns) {
      // A row without this cell falls back to an empty object and so to an empty field, which
      // keeps the columns aligned.
      const json cell = row.value("cells", json::object()).value(textAt(column, "key"), json::object());
      std::string value = textAt(cell, "value");
      // Adds the supporting quote and, if known, its page: a value 0.82 with a quote from page 4
      // reads 0.82 ("we reach 0.82", p. 4).
      if (!textAt(cell, "quote").empty()) {
        value += " (\"" + textAt(cell, "quote") + "\"";
        if (cell.contains("page")) value += ", p. " + std::to_string(cell.value("page", 0));
        value += ")";
      }
      // Escaping comes last, over the whole text, because the quote marks added above need
      // doubling in CSV as well.
      out += csv ? "," + csvField(value) : " | " + markdownField(value);
    }
    out += csv ? "\r\n" : " |\n";
  }
  return out;
}

}  // namespace quorvel::test
