/*
 * Answers a project's search requests from a JSON store of papers and from the text of their PDFs.
 * A request is cut into a project id and a query, papers are narrowed by year, folder and tags,
 * and then each metadata field and each PDF page is matched on its own. Each match becomes a
 * snippet with a marked range, and papers are ranked by their number of hits. PDF text comes from
 * the external pdftotext program and is kept per path after the first use. The search runs under
 * one mutex, which also covers that cache.
 */
#include "fixture_search.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>

namespace quorvel::test {

using nlohmann::json;

namespace {

// Counted in bytes on each side of the term, so accented text shows fewer characters than plain
// ASCII.
constexpr std::size_t kSnippetRadius = 70;

std::string lower(std::string text) {
  // Works byte by byte and keeps the length, which lets hitAround use an offset found in the
  // folded text on the original. The unsigned char parameter matters: std::tolower is undefined
  // for negative values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string collapseSpace(const std::string& text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    // A gap is written only once a later character turns up, so leading and trailing space vanish:
    // "  a \n b " becomes "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

struct Query {
  std::vector<std::string> required;  // lower case
  std::vector<std::string> excluded;
};

// Words and quoted phrases; AND and OR join, NOT excludes the next term. Typographic
// quotes count as quotes.
Query parse(const std::string& raw) {
  std::string text = raw;
  // Each typographic quote is three bytes in UTF-8 and shrinks to one, so the search starts over
  // after each replacement until none is left.
  for (const char* quote : {"\xE2\x80\x9C", "\xE2\x80\x9D"}) {
    for (std::size_t at = text.find(quote); at != std::string::npos; at = text.find(quote))
      text.replace(at, 3, "\"");
  }
  Query query;
  bool negate = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::string term;
    if (text[i] == '"') {
      // A phrase without its closing quote runs to the end of the query.
      const std::size_t end = text.find('"', i + 1);
      term = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? text.size() : end + 1;
    } else {
      std::size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      term = text.substr(i, end - i);
      i = end;
      // Only bare upper-case words are operators; "not" in lower case or "NOT" in quotes is an
      // ordinary term.
      if (term == "AND" || term == "OR") continue;
      if (term == "NOT") {
        negate = true;
        continue;
      }
    }
    // Page texts are collapsed the same way, so a phrase is found even where the PDF breaks the
    // line inside it.
    term = lower(collapseSpace(term));
    if (term.empty()) continue;
    (negate ? query.excluded : query.required).push_back(term);
    // NOT reaches one term only: `a NOT b c` requires a and c and excludes b.
    negate = false;
  }
  return query;
}

bool matches(const std::string& haystack, const Query& query) {
  // The haystack must already be in lower case, and terms match as substrings, so "art" is found
  // in "start". Refusing a query with no required term also protects hitAround, which takes the
  // first one.
  if (query.required.empty()) return false;
  for (const auto& term : query.required)
    if (haystack.find(term) == std::string::npos) return false;
  for (const auto& term : query.excluded)
    if (haystack.find(term) != std::string::npos) return false;
  return true;
}

// Keeps whole UTF-8 characters at both ends.
std::size_t backToCharStart(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The number of UTF-16 units of UTF-8 text.
std::int64_t utf16Length(const std::string& text) {
  std::int64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes add nothing; a four-byte character counts as two units, a surrogate pair,
    // and shorter ones as one. So "é" is two bytes but one unit.
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The passage around the first required term, with its place marked.
json hitAround(const std::string& text, const Query& query) {
  // Call this only after matches() accepted the same text in lower case; the term is then known to
  // be there and its position needs no check.
  const std::string folded = lower(text);
  std::size_t at = folded.find(query.required.front());
  const std::size_t length = query.required.front().size();
  const std::size_t from = backToCharStart(text, at > kSnippetRadius ? at - kSnippetRadius : 0);
  const std::size_t to = backToCharStart(text, std::min(text.size(), at + length + kSnippetRadius));
  // The ellipsis belongs to the lead, so it is counted in the mark. In long ASCII text with a
  // five-letter term at byte 100, the snippet starts at byte 30, the lead is 71 units and the mark
  // is 71 to 76, end excluded.
  const std::string lead = (from > 0 ? "\xE2\x80\xA6" : "") + text.substr(from, at - from);
  std::string snippet = lead + text.substr(at, to - at) + (to < text.size() ? "\xE2\x80\xA6" : "");
  // The service marks the term in UTF-16 units, as the client counts.
  const std::int64_t start = utf16Length(lead);
  const std::int64_t end = start + utf16Length(text.substr(at, length));
  return {{"snippet", snippet}, {"marks", json::array({json::array({start, end})})}};
}

bool inFolder(const json& folders, std::int64_t folder, std::int64_t wanted) {
  // Up the parents: the folder itself or one of its ancestors is the one asked for.
  for (int guard = 0; guard < 64; ++guard) {
    // folders maps a folder's id, as a string, to its parent's id. The climb ends at an id without
    // an entry, and the guard stops it if parents form a loop.
    if (folder == wanted) return true;
    const std::string key = std::to_string(folder);
    if (!folders.contains(key)) return false;
    folder = folders.at(key).get<std::int64_t>();
  }
  return false;
}

std::optional<std::int64_t> intParam(const RecordedRequest& request, const char* key) {
  const auto values = request.paramValues(key);
  if (values.empty()) return std::nullopt;
  // std::stoll throws on text that is no number or does not fit; the caller then sees no value and
  // applies no filter.
  try {
    return std::stoll(values.front());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<std::string> pdfPageTexts(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return {};
  }
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // The path goes as one argument: no shell reads it.
    execlp("pdftotext", "pdftotext", "-q", "-enc", "UTF-8", path.c_str(), "-", static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent; the parent simply reads no output and returns no pages.
    _exit(127);
  }
  // The parent has to drop its own write end, or read would never report the end of the output and
  // the loop would hang.
  close(pipeEnds[1]);
  std::string all;
  char buffer[65536];
  for (ssize_t got = read(pipeEnds[0], buffer, sizeof buffer); got > 0;
       got = read(pipeEnds[0], buffer, sizeof buffer))
    all.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the reading: a child blocked on a full pipe would never exit. The call
  // also reaps the child.
  waitpid(child, &status, 0);
  std::vector<std::string> pages;
  std::size_t start = 0;
  // pdftotext ends a page with a form feed, so "one\ftwo\f" gives two pages. Blank pages stay as
  // empty strings, which keeps index plus one equal to the page number.
  for (std::size_t feed = all.find('\f'); feed != std::string::npos; feed = all.find('\f', start)) {
    pages.push_back(collapseSpace(all.substr(start, feed - start)));
    start = feed + 1;
  }
  if (start < all.size()) pages.push_back(collapseSpace(all.substr(start)));
  return pages;
}

FixtureSearch::FixtureSearch(json store) : _projects(store.value("projects", json::object())) {}

std::vector<std::pair<std::string, std::string>> FixtureSearch::routes(const std::string& apiBase) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [project, kept] : _projects.items())
    out.emplace_back("GET", apiBase + "/projects/" + project + "/search");
  return out;
}

const std::vector<std::string>& FixtureSearch::pagesOf(const std::string& pdf) {
  // The caller holds _mutex. A path is converted once, and an empty result is kept too, so a PDF
  // changed later is not read again.
  auto found = _pages.find(pdf);
  if (found == _pages.end()) found = _pages.emplace(pdf, pdfPageTexts(pdf)).first;
  return found->second;
}

FixtureReply FixtureSearch::answer(const std::string& apiBase, const RecordedRequest& request) {
  const std::string prefix = apiBase + "/projects/";
  const std::string tail = "/search";
  if (request.path.compare(0, prefix.size(), prefix) != 0 ||
      request.path.size() <= prefix.size() + tail.size())
    return FixtureReply::json(404, "{}");
  const std::string projectId =
      request.path.substr(prefix.size(), request.path.size() - prefix.size() - tail.size());
  // Held to the end of the answer, conversions included, so a first search of a PDF makes other
  // searches on this object wait.
  std::lock_guard lock(_mutex);
  if (!_projects.contains(projectId)) return FixtureReply::json(404, "{}");
  const json& project = _projects.at(projectId);
  const json folders = project.value("folders", json::object());
  const auto qs = request.paramValues("q");
  // Without q the query is empty and matches nothing: the reply is a 200 with no results, but the
  // tag facets are still filled.
  const Query query = parse(qs.empty() ? std::string() : qs.front());
  const auto scopes = request.paramValues("scope");
  const std::string scope = scopes.empty() ? "all" : scopes.front();
  const auto folder = intParam(request, "folder_id");
  const auto yearFrom = intParam(request, "year_from");
  const auto yearTo = intParam(request, "year_to");
  const auto tags = request.paramValues("tags");

  json results = json::array();
  std::set<std::string> tagNames;
  std::int64_t total = 0;
  for (const json& paper : project.value("papers", json::array())) {
    // Gathered before the filters, so the facets offer the tags of the whole project, sorted and
    // without repeats.
    for (const auto& tag : paper.value("tags", json::array())) tagNames.insert(tag.get<std::string>());
    const auto year = paper.contains("year") && paper["year"].is_number_integer()
                          ? std::optional<std::int64_t>(paper["year"].get<std::int64_t>())
                          : std::nullopt;
    // Both bounds are inclusive, and a paper without an integer year fails either one.
    if (yearFrom && (!year || *year < *yearFrom)) continue;
    if (yearTo && (!year || *year > *yearTo)) continue;
    if (folder) {
      bool inside = false;
      for (const auto& id : paper.value("folder_ids", json::array()))
        inside = inside || inFolder(folders, id.get<std::int64_t>(), *folder);
      if (!inside) continue;
    }
    const auto paperTags = paper.value("tags", std::vector<std::string>());
    // A paper needs every requested tag; with none requested, all_of is true and the paper passes.
    const bool hasTags = std::all_of(tags.begin(), tags.end(), [&](const std::string& tag) {
      return std::find(paperTags.begin(), paperTags.end(), tag) != paperTags.end();
    });
    if (!hasTags) continue;

    json hits = json::array();
    if (scope != "text") {
      const std::vector<std::pair<const char*, std::string>> fields{
          {"Title", paper.value("title", std::string())},
          {"Authors",
           [&] {
             std::string joined;
             for (const auto& name : paper.value("authors", json::array()))
               joined += (joined.empty() ? "" : ", ") + name.get<std::string>();
             return joined;
           }()},
          {"Abstract", paper.value("abstract", std::string())}};
      for (const auto& [field, text] : fields) {
        // Terms have to meet in one field: a word in the title and another in the abstract make no
        // hit. A field or page gives at most one hit, however often the term occurs, so
        // match_count counts places.
        if (!matches(lower(text), query)) continue;
        json hit = hitAround(text, query);
        hit["kind"] = "meta";
        hit["field"] = field;
        hits.push_back(std::move(hit));
      }
    }
    if (scope != "meta" && paper.contains("pdf")) {
      const auto& pages = pagesOf(paper["pdf"].get<std::string>());
      for (std::size_t page = 0; page < pages.size(); ++page) {
        if (!matches(lower(pages[page]), query)) continue;
        json hit = hitAround(pages[page], query);
        hit["kind"] = "text";
        hit["page"] = page + 1;
        hits.push_back(std::move(hit));
      }
    }
    if (hits.empty()) continue;
    total += static_cast<std::int64_t>(hits.size());
    json row = {{"paper_id", paper.at("paper_id")},
                {"title", paper.value("title", std::string())},
                {"authors", paper.value("authors", json::array())},
                {"match_count", hits.size()}};
    if (year) row["year"] = paper.at("year");  // The integer itself: GCC at -O3 misreads the optional here.
    // The full-text hits first: they lead to a page.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const json& a, const json& b) { return a["kind"] == "text" && b["kind"] != "text"; });
    row["hits"] = std::move(hits);
    results.push_back(std::move(row));
  }
  // Stable, so papers with equal counts keep the order of the store.
  std::stable_sort(results.begin(), results.end(),
                   [](const json& a, const json& b) { return a["match_count"] > b["match_count"]; });
  json facetTags = json::array();
  for (const auto& name : tagNames) facetTags.push_back({{"name", name}});
  return FixtureReply::json(
      200, json{{"results", std::move(results)}, {"match_total", total}, {"facets", {{"tags", facetTags}}}}
               .dump());
}

}  // namespace quorvel::test
