#include "fixture_imports.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>

namespace quorvel::test {

namespace {

using nlohmann::json;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A title without the braces that protect its capitals, on one line.
std::string plainTitle(const std::string& text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == '{' || c == '}') continue;
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string baseName(const std::string& path) {
  std::string name = path;
  const auto colon = name.find(':');
  // Mendeley and JabRef write "name.pdf:path:application/pdf" or ":path:PDF".
  if (colon != std::string::npos) {
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, ':'))
      if (lower(part).size() > 4 && lower(part).substr(lower(part).size() - 4) == ".pdf") name = part;
  }
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string partOf(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name) return part.content;
  return {};
}

bool hasPart(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name) return true;
  return false;
}

// The value of one BibTeX field of an entry: braced (nested braces kept) or
// quoted; empty when absent.
std::string bibField(const std::string& entry, const std::string& field) {
  const std::regex start("(^|[,\\s])" + field + "\\s*=\\s*", std::regex::icase);
  std::smatch found;
  if (!std::regex_search(entry, found, start)) return {};
  std::size_t at = std::size_t(found.position(0) + found.length(0));
  if (at >= entry.size()) return {};
  if (entry[at] == '{') {
    int depth = 0;
    std::size_t from = at + 1;
    for (std::size_t i = at; i < entry.size(); ++i) {
      if (entry[i] == '{') ++depth;
      if (entry[i] == '}' && --depth == 0) return entry.substr(from, i - from);
    }
    return entry.substr(from);
  }
  if (entry[at] == '"') {
    const auto end = entry.find('"', at + 1);
    return entry.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  }
  const auto end = entry.find_first_of(",}\n", at);
  return trim(entry.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

json bibtexReferences(const std::string& text) {
  json out = json::array();
  const std::regex head("@([A-Za-z]+)\\s*[{(]\\s*([^,\\s]*)\\s*,");
  std::vector<std::pair<std::size_t, std::smatch>> heads;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it) {
    const std::string type = lower((*it)[1].str());
    if (type == "comment" || type == "string" || type == "preamble") continue;
    heads.emplace_back(std::size_t(it->position(0)), *it);
  }
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::size_t from = heads[i].first;
    const std::size_t to = i + 1 < heads.size() ? heads[i + 1].first : text.size();
    const std::string entry = text.substr(from, to - from);
    out.push_back({{"key", heads[i].second[2].str()},
                   {"title", plainTitle(bibField(entry, "title"))},
                   {"year", trim(bibField(entry, "year"))},
                   {"file", baseName(bibField(entry, "file"))}});
  }
  return out;
}

json risReferences(const std::string& text) {
  json out = json::array();
  json current;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 2) continue;
    const std::string tag = line.substr(0, 2);
    const auto dash = line.find("- ");
    const std::string value = dash == std::string::npos ? std::string() : trim(line.substr(dash + 2));
    if (tag == "TY") current = {{"key", ""}, {"title", ""}, {"year", ""}, {"file", ""}};
    if ((tag == "PY" || tag == "Y1") && !current.is_null()) current["year"] = value.substr(0, 4);
    if (current.is_null()) continue;
    if ((tag == "TI" || tag == "T1") && current["title"] == "") current["title"] = value;
    if (tag == "ID") current["key"] = value;
    if ((tag == "L1" || tag == "UR") && lower(value).find(".pdf") != std::string::npos)
      current["file"] = baseName(value);
    if (tag == "ER") {
      if (current["key"] == "") current["key"] = "ref" + std::to_string(out.size() + 1);
      out.push_back(current);
      current = nullptr;
    }
  }
  return out;
}

json cslReferences(const std::string& text) {
  json out = json::array();
  const json items = json::parse(text, nullptr, false);
  if (!items.is_array()) return out;
  for (const json& item : items) {
    if (!item.is_object()) continue;
    const json& id = item.value("id", json());
    const json& issued = item.value("issued", json::object());
    const json& parts = issued.is_object() ? issued.value("date-parts", json::array()) : json::array();
    std::string year;
    if (parts.is_array() && !parts.empty() && parts[0].is_array() && !parts[0].empty())
      year = parts[0][0].dump();
    out.push_back({{"key", id.is_string() ? id.get<std::string>() : id.dump()},
                   {"title", item.value("title", std::string())},
                   {"year", year},
                   {"file", ""}});
  }
  return out;
}

json counts(const json& entries, bool preview) {
  std::int64_t ready = 0, pdfs = 0, duplicate = 0, error = 0;
  for (const json& entry : entries) {
    const std::string status = entry.value("status", std::string());
    if (status == "ready" || status == "imported") {
      ++ready;
      if (entry.contains("pdf")) ++pdfs;
    }
    if (status == "duplicate") ++duplicate;
    if (status == "error") ++error;
  }
  if (preview) return {{"ready", ready}, {"pdfs", pdfs}, {"duplicate", duplicate}, {"error", error}};
  return {{"imported", ready}, {"pdfs", pdfs}, {"duplicate", duplicate}, {"error", error}};
}

// The words of a text, lower-cased, letters and digits only.
std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += char(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// The PDF of the ZIP a reference points to: the one its file field names,
// the one named after its key, or the first unused one whose name is a word
// of its title.
std::string matchPdf(const json& reference, const std::vector<std::string>& pdfs,
                     const std::set<std::string>& used) {
  const std::string file = lower(reference.value("file", std::string()));
  const std::string byKey = lower(reference.value("key", std::string())) + ".pdf";
  for (const std::string& pdf : pdfs)
    if (!used.count(lower(pdf)) && ((!file.empty() && lower(pdf) == file) || lower(pdf) == byKey)) return pdf;
  const std::set<std::string> words = wordsOf(reference.value("title", std::string()));
  for (const std::string& pdf : pdfs) {
    const std::string stem = lower(pdf.substr(0, pdf.size() - 4));
    if (!used.count(lower(pdf)) && words.count(stem)) return pdf;
  }
  return {};
}

FixtureReply gone() {
  return FixtureReply::json(404,
                            json{{"error", {{"code", "not_found"}, {"message", "No such import."}}}}.dump());
}

}  // namespace

FixtureImports::FixtureImports(const json& store, json papers)
    : _projectId(store.value("project_id", std::string())),
      _runMs(store.value("run_ms", std::int64_t{10000})),
      _nextPaperId(store.value("first_paper_id", std::int64_t{5000})),
      _papers(std::move(papers)) {}

std::vector<std::pair<std::string, std::string>> FixtureImports::routes(const std::string& apiBase) const {
  const std::string project = apiBase + "/projects/" + _projectId;
  std::vector<std::pair<std::string, std::string>> out{{"POST", project + "/papers/library-import"},
                                                       {"GET", project + "/papers/library-imports/*"}};
  if (!_papers.is_null()) out.emplace_back("GET", apiBase + "/papers");
  return out;
}

json FixtureImports::readReferences(const std::string& format, const std::string& text) {
  if (format == "ris") return risReferences(text);
  if (format == "csljson") return cslReferences(text);
  return bibtexReferences(text);
}

std::vector<std::string> FixtureImports::zipNames(const std::string& bytes) {
  std::vector<std::string> names;
  const std::string signature("PK\x03\x04", 4);
  for (std::size_t at = bytes.find(signature); at != std::string::npos && at + 30 <= bytes.size();
       at = bytes.find(signature, at + 4)) {
    const auto u16 = [&](std::size_t offset) {
      return std::size_t(static_cast<unsigned char>(bytes[at + offset])) |
             (std::size_t(static_cast<unsigned char>(bytes[at + offset + 1])) << 8);
    };
    const std::size_t length = u16(26);
    if (at + 30 + length > bytes.size()) break;
    const std::string name = baseName(bytes.substr(at + 30, length));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

json FixtureImports::report(const RecordedRequest& request) const {
  const std::string folder = trim(partOf(request, "folder"));
  const json references = readReferences(partOf(request, "format"), partOf(request, "references"));
  std::vector<std::string> pdfs;
  for (const std::string& name : zipNames(partOf(request, "archive")))
    if (lower(name).size() > 4 && lower(name).substr(lower(name).size() - 4) == ".pdf") pdfs.push_back(name);
  std::set<std::string> used;
  std::set<std::string> titles;
  if (_papers.is_object())
    for (const json& paper : _papers.value("papers", json::array()))
      if (paper.value("project_id", std::string()) == _projectId)
        titles.insert(lower(paper.value("title", std::string())));
  for (const json& paper : _imported) titles.insert(lower(paper.value("title", std::string())));
  json entries = json::array();
  for (const json& reference : references) {
    json entry{{"key", reference.at("key")}, {"title", reference.at("title")}};
    const std::string title = reference.at("title").get<std::string>();
    if (trim(title).empty()) {
      entry["status"] = "error";
      entry["reason"] = "This reference has no title.";
    } else if (reference.value("year", std::string()).empty()) {
      entry["status"] = "error";
      entry["reason"] = "This reference has no year, so it cannot be told apart from others.";
    } else if (titles.count(lower(title))) {
      entry["status"] = "duplicate";
      entry["reason"] = "A paper with this title is already in the library.";
    } else {
      entry["status"] = "ready";
      titles.insert(lower(title));
      if (const std::string pdf = matchPdf(reference, pdfs, used); !pdf.empty()) {
        entry["pdf"] = pdf;
        used.insert(lower(pdf));
      }
    }
    entry["folders"] = folder.empty() ? json::array() : json::array({folder});
    entries.push_back(std::move(entry));
  }
  return {{"preview", true}, {"counts", counts(entries, true)}, {"entries", entries}};
}

FixtureReply FixtureImports::start(const RecordedRequest& request) {
  const std::string key = request.header("idempotency-key");
  if (!key.empty()) {
    if (const auto kept = _byKey.find(key); kept != _byKey.end()) return runReply(kept->second);
  }
  json entries = report(request).at("entries");
  const json tally = counts(entries, true);
  // The id carries the start and the counts, so a demo service started again
  // still answers for it.
  const std::int64_t started = nowMs();
  const std::string id = "lib-" + std::to_string(started) + "-" +
                         std::to_string(tally.at("ready").get<int>()) + "-" +
                         std::to_string(tally.at("duplicate").get<int>()) + "-" +
                         std::to_string(tally.at("error").get<int>()) + "-" + std::to_string(entries.size());
  _runs[id] = Run{started, std::move(entries), false};
  if (!key.empty()) _byKey[key] = id;
  return runReply(id);
}

FixtureReply FixtureImports::runReply(const std::string& id) {
  auto found = _runs.find(id);
  if (found == _runs.end()) {
    // A run of an earlier demo service: its start and counts come from its id.
    std::int64_t started = 0;
    int ready = 0, duplicate = 0, error = 0, total = 0;
    if (std::sscanf(id.c_str(), "lib-%lld-%d-%d-%d-%d", reinterpret_cast<long long*>(&started), &ready,
                    &duplicate, &error, &total) != 5)
      return gone();
    json entries = json::array();
    for (int i = 0; i < ready; ++i)
      entries.push_back({{"key", "ref" + std::to_string(i)}, {"status", "ready"}});
    for (int i = 0; i < duplicate; ++i)
      entries.push_back({{"key", "dup" + std::to_string(i)}, {"status", "duplicate"}});
    for (int i = 0; i < error; ++i)
      entries.push_back({{"key", "err" + std::to_string(i)}, {"status", "error"}});
    found = _runs.emplace(id, Run{started, std::move(entries), true}).first;
  }
  Run& run = found->second;
  const std::int64_t total = std::int64_t(run.entries.size());
  const std::int64_t elapsed = nowMs() - run.startedMs;
  json body{{"run_id", id}, {"total", total}};
  if (elapsed < _runMs) {
    body["status"] = elapsed < _runMs / 10 ? "queued" : "running";
    body["progress"] = std::min(total, total * elapsed / std::max<std::int64_t>(1, _runMs));
    return FixtureReply::json(200, body.dump());
  }
  json entries = json::array();
  for (json entry : run.entries) {
    if (entry.value("status", std::string()) == "ready") entry["status"] = "imported";
    entries.push_back(std::move(entry));
  }
  if (!run.added) {
    run.added = true;
    for (const json& entry : entries) {
      if (entry.value("status", std::string()) != "imported") continue;
      _imported.push_back({{"id", _nextPaperId++},
                           {"project_id", _projectId},
                           {"title", entry.value("title", std::string())},
                           {"version", 1},
                           {"authors", json::array()},
                           {"tags", json::array()},
                           {"folder_ids", json::array()},
                           {"has_file", entry.contains("pdf")}});
    }
  }
  body["status"] = "done";
  body["progress"] = total;
  body["report"] = {{"preview", false}, {"counts", counts(entries, false)}, {"entries", entries}};
  return FixtureReply::json(200, body.dump());
}

void FixtureImports::setFolderParents(std::function<FolderParents(const std::string& projectId)> parents) {
  std::lock_guard lock(_mutex);
  _folderParents = std::move(parents);
}

FixtureReply FixtureImports::papersReply(const RecordedRequest& request) const {
  json papers = _papers.is_object() ? _papers.value("papers", json::array()) : json::array();
  if (!papers.is_array()) return FixtureReply::json(200, _papers.dump());
  for (const json& paper : _imported) papers.push_back(paper);
  const auto project = request.paramValues("project_id");
  const FolderParents parents =
      _folderParents && !project.empty() ? _folderParents(project.front()) : FolderParents();
  return FixtureReply::json(200, narrowedPaperList(papers, request, parents).dump());
}

FixtureReply FixtureImports::answer(const std::string& apiBase, const RecordedRequest& request) {
  std::lock_guard lock(_mutex);
  const std::string project = apiBase + "/projects/" + _projectId;
  if (request.method == "GET" && request.path == apiBase + "/papers") return papersReply(request);
  if (request.method == "POST" && request.path == project + "/papers/library-import") {
    if (!hasPart(request, "references"))
      return FixtureReply::json(
          422, R"({"error":{"code":"invalid","message":"Choose a bibliography to import."}})");
    if (partOf(request, "mode") == "start") return start(request);
    return FixtureReply::json(200, report(request).dump());
  }
  const std::string runs = project + "/papers/library-imports/";
  if (request.method == "GET" && request.path.compare(0, runs.size(), runs) == 0)
    return runReply(request.path.substr(runs.size()));
  return gone();
}

}  // namespace quorvel::test
