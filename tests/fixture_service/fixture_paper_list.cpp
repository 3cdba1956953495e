/*
 * Narrows a JSON array of paper records by the parameters of a recorded request, then orders the
 * rest and cuts one page out of them. narrowedPaperList reads the parameters before it looks at a
 * record, so each record meets the same conditions, and then stable-sorts the survivors with
 * sortKey. A smart folder's filter goes to filterHolds, which recurses through groups and hands
 * single rules to ruleHolds. The helpers check a paper's field for its type, so a missing or
 * differently typed text or flag reads as empty or false. No state outlives a call.
 */
#include "fixture_paper_list.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::test {

namespace {

using json = nlohmann::json;

// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// bytes of UTF-8 text can be.
std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An empty value counts as an absent parameter, so "shelf=" asks for no shelf. Of a repeated key
// the first value is read, which is why "tags" goes to paramValues directly.
std::optional<std::string> param(const RecordedRequest& request, const std::string& key) {
  const auto values = request.paramValues(key);
  if (values.empty() || values.front().empty()) return std::nullopt;
  return values.front();
}

// Absent, non-numeric and out-of-range text give no value, and the caller falls back to its
// default. std::stoll stops at the first character it can't use, so the length check refuses
// "12abc" instead of reading it as 12.
std::optional<std::int64_t> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    std::size_t used = 0;
    const std::int64_t value = std::stoll(*text, &used);
    if (used != text->size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string text(const json& paper, const char* key) {
  const auto it = paper.find(key);
  return it != paper.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const json& paper, const char* key) {
  const auto it = paper.find(key);
  return it != paper.end() && it->is_boolean() && it->get<bool>();
}

// Set means there, not null and not false, so a time in "deleted_at" and a true "archived" both
// count. Zero and an empty string count as set too.
bool present(const json& paper, const char* key) {
  const auto it = paper.find(key);
  return it != paper.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

std::set<std::string> tagNames(const json& paper) {
  std::set<std::string> names;
  for (const auto& tag : paper.value("tags", json::array()))
    if (tag.is_object()) names.insert(folded(text(tag, "name")));
  return names;
}

// The first entry that is an object decides, even when it has no "full_name"; later authors are
// not tried.
std::string firstAuthor(const json& paper) {
  for (const auto& author : paper.value("authors", json::array()))
    if (author.is_object()) return text(author, "full_name");
  return {};
}

bool inFolders(const json& paper, const std::set<std::int64_t>& folders) {
  for (const auto& id : paper.value("folder_ids", json::array()))
    if (id.is_number_integer() && folders.count(id.get<std::int64_t>()) > 0) return true;
  return false;
}

// The query with its "year:none" taken out, and whether it held one: the
// overview's attention item for the papers without a year leads to the
// library searched for it.
std::pair<std::string, bool> withoutYearWord(std::string query) {
  constexpr std::string_view word = "year:none";
  bool found = false;
  // The search starts over from the front after each erase, because closing the gap can form the
  // word anew: "year:nyear:noneone" becomes "year:none" and is erased as well. Each pass shortens
  // the text, so the loop ends.
  for (std::size_t at = query.find(word); at != std::string::npos; at = query.find(word)) {
    query.erase(at, word.size());
    found = true;
  }
  // Trims the outer spaces: " year:none gam " is "  gam " after the erase and "gam" here. With
  // nothing but spaces left the first search finds no position, and substr must not be called with
  // it.
  const auto first = query.find_first_not_of(' ');
  const auto last = query.find_last_not_of(' ');
  return {first == std::string::npos ? std::string() : query.substr(first, last - first + 1), found};
}

// `needle` must come folded, since just the paper's side is folded here. It is matched as one
// piece of text, spaces included, within a single field.
bool holdsText(const json& paper, const std::string& needle) {
  if (folded(text(paper, "title")).find(needle) != std::string::npos) return true;
  if (folded(text(paper, "abstract")).find(needle) != std::string::npos) return true;
  for (const auto& author : paper.value("authors", json::array()))
    if (author.is_object() && folded(text(author, "full_name")).find(needle) != std::string::npos)
      return true;
  return false;
}

// One smart folder rule; a field this list does not know narrows nothing.
bool ruleHolds(const json& paper, const json& rule) {
  const std::string field = rule.value("field", std::string());
  const std::string op = rule.value("op", std::string("is"));
  const json value = rule.value("value", json());
  // The negation is applied at the last line, to fields that fall through to it. An unknown field,
  // or a "year" rule without a whole number, returns true earlier and so narrows nothing even with
  // "is_not".
  const bool negate = op == "is_not" || op == "not_contains";
  const auto wantedText = [&] {
    return value.is_string() ? folded(value.get<std::string>()) : std::string();
  };
  bool holds = true;
  if (field == "tag") {
    holds = tagNames(paper).count(wantedText()) > 0;
  } else if (field == "read_state") {
    holds = folded(text(paper, "read_state")) == wantedText();
  } else if (field == "language") {
    holds = folded(text(paper, "language")) == wantedText();
  } else if (field == "starred" || field == "has_pdf") {
    // A rule without a boolean value asks for true. With "is_not" and true, an unstarred paper
    // gives holds = false, which the negation turns into a match.
    const bool wanted = value.is_boolean() ? value.get<bool>() : true;
    holds = flag(paper, field == "starred" ? "is_starred" : "has_file") == wanted;
  } else if (field == "year" && value.is_number_integer()) {
    const auto year = paper.find("year");
    // A paper without a whole-number year fails here, ahead of the negation, so "is_not 2010"
    // leaves it out too. "before" and "after" are strict: 2010 is not before 2010.
    if (year == paper.end() || !year->is_number_integer()) return false;
    const std::int64_t have = year->get<std::int64_t>(), want = value.get<std::int64_t>();
    if (op == "before") return have < want;
    if (op == "after") return have > want;
    holds = have == want;
  } else {
    return true;
  }
  return holds != negate;
}

// Numbers and texts sort among their kind; a paper without the key sorts
// after the others whichever the direction.
std::optional<json> sortKey(const json& paper, const std::string& sort) {
  const auto field = [&](const char* key) -> std::optional<json> {
    const auto it = paper.find(key);
    if (it == paper.end() || it->is_null()) return std::nullopt;
    // Texts are folded so that "alpha" sorts ahead of "Beta"; by their bytes the capital would
    // come first.
    return it->is_string() ? json(folded(it->get<std::string>())) : *it;
  };
  if (sort == "title") return field("title");
  if (sort == "authors") {
    const std::string author = folded(firstAuthor(paper));
    return author.empty() ? std::nullopt : std::optional<json>(author);
  }
  if (sort == "year") return field("year");
  if (sort == "added") return field("created_at");
  if (sort == "citations") return field("citations_count");
  if (sort == "significance") return field("significance");
  // "relevance" and unknown names give no key for any paper. The comparison then finds the papers
  // equal, and the stable sort leaves them in the list's order.
  return std::nullopt;
}

}  // namespace

// An object without "rules" is a single rule, one with them a group whose members may be groups
// again. A filter that is no object, such as null or text that failed to parse, and a group
// without rules let the paper through.
bool filterHolds(const json& paper, const json& filter) {
  if (!filter.is_object()) return true;
  if (!filter.contains("rules")) return ruleHolds(paper, filter);
  const bool any = filter.value("op", std::string("and")) == "or";
  const auto& rules = filter.at("rules");
  if (!rules.is_array() || rules.empty()) return true;
  for (const auto& rule : rules) {
    // Stops at the first rule that settles the group: one that holds makes an "or" true, one that
    // fails makes an "and" false. Reaching the end means no rule did, hence the opposite answer.
    if (filterHolds(paper, rule) == any) return any;
  }
  return !any;
}

json narrowedPaperList(const json& papers, const RecordedRequest& request, const FolderParents& parents) {
  std::optional<std::set<std::int64_t>> folders;
  if (const auto folder = number(param(request, "folder_id"))) {
    folders = std::set<std::int64_t>{*folder};
    if (param(request, "include_child_folders") == "true") {
      // Each pass takes in the children of the folders found so far.
      for (std::size_t before = 0; before != folders->size();) {
        // One pass may not do, as a parent can come later in the map than its child. With parents
        // {2: 3, 3: 1} and folder 1, the first pass adds 3, the second adds 2 and the third adds
        // nothing, which ends the loop. A cycle ends it too, since the set stops growing.
        before = folders->size();
        for (const auto& [child, parent] : parents)
          if (folders->count(parent) > 0) folders->insert(child);
      }
    }
  }
  const auto project = param(request, "project_id");
  const auto shelf = param(request, "shelf");
  std::optional<std::string> query = param(request, "query");
  bool withoutYear = false;
  if (query) {
    auto [words, found] = withoutYearWord(folded(*query));
    withoutYear = found;
    // A query of nothing but "year:none" leaves no words, and then the year alone decides.
    query = words.empty() ? std::nullopt : std::optional<std::string>(std::move(words));
  }
  const auto readState = param(request, "read_state");
  const auto language = param(request, "language");
  std::set<std::string> tags;
  for (const auto& tag : request.paramValues("tags"))
    if (!tag.empty()) tags.insert(folded(tag));
  const bool anyTag = param(request, "tag_mode") == "any";
  json filter;
  // Parsing without exceptions yields a discarded value for bad text, which filterHolds takes as
  // no filter.
  if (const auto given = param(request, "filter")) filter = json::parse(*given, nullptr, false);

  std::vector<json> kept;
  for (const auto& paper : papers) {
    if (!paper.is_object()) continue;
    if (project && text(paper, "project_id") != *project) continue;
    // Archived and deleted papers show on their own shelves only.
    const bool deleted = present(paper, "deleted_at");
    // Deleted wins over archived, so a paper marked as both shows on the deleted shelf alone.
    const bool archived = !deleted && (present(paper, "archived") || present(paper, "archived_at"));
    if (shelf == "deleted" ? !deleted : shelf == "archived" ? !archived : deleted || archived) continue;
    if (shelf == "favourites" && !flag(paper, "is_starred")) continue;
    if (folders && !inFolders(paper, *folders)) continue;
    if (query && !holdsText(paper, *query)) continue;
    if (withoutYear && present(paper, "year")) continue;
    if (readState && text(paper, "read_state") != *readState) continue;
    if (language && text(paper, "language") != *language) continue;
    if (!tags.empty()) {
      const auto names = tagNames(paper);
      const auto held = [&](const std::string& tag) { return names.count(tag) > 0; };
      if (anyTag ? std::none_of(tags.begin(), tags.end(), held)
                 : !std::all_of(tags.begin(), tags.end(), held))
        continue;
    }
    if (!filterHolds(paper, filter)) continue;
    kept.push_back(paper);
  }

  const std::string sort = param(request, "sort").value_or("relevance");
  const bool descending = param(request, "direction") == "desc";
  std::stable_sort(kept.begin(), kept.end(), [&](const json& a, const json& b) {
    const auto left = sortKey(a, sort), right = sortKey(b, sort);
    // Exactly one missing key puts that paper last in both directions; two missing keys make a
    // tie. Descending swaps the operands instead of negating the result, because a negated "less"
    // would call equal papers smaller than each other, which std::stable_sort does not allow.
    if (!left || !right) return left.has_value() && !right.has_value();
    return descending ? *right < *left : *left < *right;
  });

  const std::int64_t total = static_cast<std::int64_t>(kept.size());
  // At least 1, because the page number below is found by dividing by the size.
  const std::int64_t size = std::max<std::int64_t>(1, number(param(request, "page_size")).value_or(100));
  const bool byCursor = param(request, "pagination") == "cursor";
  std::int64_t start =
      byCursor ? number(param(request, "cursor")).value_or(0)
               : (std::max<std::int64_t>(1, number(param(request, "page")).value_or(1)) - 1) * size;
  // Keeps a start past the end within the list: page 9 of size 2 over three papers starts at 16,
  // is cut to 3 and gives an empty page with nothing more to follow.
  start = std::clamp<std::int64_t>(start, 0, total);
  const std::int64_t end = std::min(total, start + size);
  json page = json::array();
  for (std::int64_t at = start; at < end; ++at) page.push_back(kept[static_cast<std::size_t>(at)]);
  json pagination = {{"page_size", size}, {"total", total}, {"has_more", end < total}};
  if (byCursor) {
    // The cursor is the offset of the next paper as text, which comes back as `start`; null tells
    // the client to stop.
    pagination["next_cursor"] = end < total ? json(std::to_string(end)) : json();
  } else {
    pagination["page"] = start / size + 1;
  }
  return json{{"papers", std::move(page)}, {"pagination", std::move(pagination)}};
}

}  // namespace quorvel::test
