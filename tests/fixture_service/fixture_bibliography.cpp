#include "fixture_bibliography.h"

#include <bibutils/bibutils.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace quorvel::test {

namespace {

using nlohmann::json;

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The line (from 1) that byte `at` of `text` is on.
std::size_t lineAt(const std::string& text, std::size_t at) {
  return 1 + std::size_t(std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n'));
}

// What bibutils leaves of LaTeX: control words it does not know ("\TeXbook",
// "\LaTeX") lose their backslash, leftover braces go, spaces close up.
std::string plain(const std::string& text) {
  static const std::regex word(R"(\\([A-Za-z]+)\s*)");
  std::string out = std::regex_replace(text, word, "$1");
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '{' || c == '}'; }), out.end());
  std::string spaced;
  for (const char c : out) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank && (spaced.empty() || spaced.back() == ' ')) continue;
    spaced += blank ? ' ' : c;
  }
  return trim(spaced);
}

std::string baseName(std::string path) {
  // Reference managers write "name.pdf:path:application/pdf" or ":path:PDF".
  if (path.find(':') != std::string::npos) {
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, ':'))
      if (lower(part).ends_with(".pdf")) path = part;
  }
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name as bibutils splits it ("Family|Given|Middle", "||" before a suffix).
json authorOf(const std::string& split) {
  std::vector<std::string> parts;
  std::stringstream in(split);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(part);
  std::string family = parts.empty() ? std::string() : parts[0];
  std::string given;
  std::string suffix;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) {
      for (std::size_t j = i + 1; j < parts.size(); ++j) suffix += (suffix.empty() ? "" : " ") + parts[j];
      break;
    }
    given += (given.empty() ? "" : " ") + parts[i];
  }
  family = plain(family);
  given = plain(given);
  std::string full = given.empty() ? family : given + " " + family;
  if (!suffix.empty()) full += ", " + plain(suffix);
  json author{{"full_name", full}, {"last_name", family}};
  if (!given.empty()) author["first_name"] = given;
  return author;
}

json emptyReference(const std::string& key, std::size_t line) {
  return {{"key", key},   {"title", ""}, {"year", ""},     {"authors", json::array()},
          {"venue", ""},  {"doi", ""},   {"abstract", ""}, {"file", ""},
          {"line", line}, {"error", ""}};
}

// One reference from bibutils' fields.
json referenceOf(fields* ref) {
  json out = emptyReference("", 0);
  for (int i = 0; i < fields_num(ref); ++i) {
    const std::string tag = static_cast<const char*>(fields_tag(ref, i, FIELDS_CHRP_NOUSE));
    const std::string value = static_cast<const char*>(fields_value(ref, i, FIELDS_CHRP_NOUSE));
    const int level = fields_level(ref, i);
    if (tag == "REFNUM") out["key"] = value;
    if (tag == "TITLE" && level == 0 && out["title"] == "") out["title"] = plain(value);
    if (tag == "SUBTITLE" && level == 0) out["title"] = out["title"].get<std::string>() + ": " + plain(value);
    if (tag == "TITLE" && level > 0 && out["venue"] == "") out["venue"] = plain(value);
    if ((tag == "DATE:YEAR" || tag == "PARTDATE:YEAR") && out["year"] == "") out["year"] = trim(value);
    if (tag == "DOI" && out["doi"] == "") out["doi"] = trim(value);
    if (tag == "ABSTRACT" && out["abstract"] == "") out["abstract"] = plain(value);
    if (tag == "FILEATTACH" && lower(value).find(".pdf") != std::string::npos) out["file"] = baseName(value);
    if (level == 0 && tag == "AUTHOR") out["authors"].push_back(authorOf(value));
    if (level == 0 && (tag == "AUTHOR:ASIS" || tag == "AUTHOR:CORP") && lower(value) != "others")
      out["authors"].push_back({{"full_name", plain(value)}});
  }
  return out;
}

// The references bibutils reads from `text` in the given input mode.
std::vector<json> bibutilsRead(const std::string& text, int mode) {
  std::vector<json> out;
  std::unique_ptr<FILE, int (*)(FILE*)> in(fmemopen(const_cast<char*>(text.data()), text.size(), "r"),
                                           &fclose);
  if (!in || text.empty()) return out;
  param settings;
  char program[] = "quorvel-demo";
  if (bibl_initparams(&settings, mode, BIBL_MODSOUT, program) != BIBL_OK) return out;
  settings.charsetin = BIBL_CHARSET_UNICODE;
  settings.utf8in = 1;
  settings.latexin = 1;
  settings.charsetout = BIBL_CHARSET_UNICODE;
  settings.utf8out = 1;
  settings.latexout = 0;
  settings.xmlout = BIBL_XMLOUT_FALSE;
  bibl read;
  bibl_init(&read);
  char name[] = "references";
  if (bibl_read(&read, in.get(), name, &settings) == BIBL_OK)
    for (long i = 0; i < read.n; ++i) out.push_back(referenceOf(read.ref[i]));
  bibl_free(&read);
  bibl_freeparams(&settings);
  return out;
}

// A BibTeX entry as it stands in the text: its key, its first line and
// whether its braces close before the next entry begins.
struct Entry {
  std::string key;
  std::size_t line = 0;
  bool closed = false;
};

std::vector<Entry> bibtexEntries(const std::string& text) {
  static const std::regex head(R"((^|\n)[ \t]*@[ \t]*([A-Za-z]+)[ \t]*([{(])[ \t\r\n]*([^,\s]*))");
  std::vector<std::pair<std::size_t, std::smatch>> heads;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it)
    heads.emplace_back(std::size_t(it->position(0) + (*it)[1].length()), *it);
  std::vector<Entry> out;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::smatch& found = heads[i].second;
    const std::string type = lower(found[2].str());
    if (type == "comment" || type == "string" || type == "preamble") continue;
    const std::size_t open = std::size_t(found.position(3));
    const std::size_t until = i + 1 < heads.size() ? heads[i + 1].first : text.size();
    // An entry opened with "(" ends at its ")"; braces nest inside either.
    const bool parenthesised = text[open] == '(';
    int depth = 0;
    bool closed = false;
    for (std::size_t at = open; at < until && !closed; ++at) {
      const char c = text[at];
      if (at == open || c == '{')
        ++depth;
      else if (c == '}' || (parenthesised && c == ')' && depth == 1))
        closed = --depth == 0;
    }
    out.push_back({found[4].str(), lineAt(text, heads[i].first), closed});
  }
  return out;
}

json bibtexReferences(const std::string& text) {
  const std::vector<Entry> entries = bibtexEntries(text);
  std::vector<json> read = bibutilsRead(text, BIBL_BIBLATEXIN);
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < read.size(); ++i) byKey.emplace(read[i].value("key", std::string()), i);
  json out = json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const auto found = byKey.find(entry.key);
    json reference = found != byKey.end()                               ? read[found->second]
                     : i < read.size() && entries.size() == read.size() ? read[i]
                                                                        : emptyReference(entry.key, 0);
    reference["key"] = entry.key;
    reference["line"] = entry.line;
    if (!entry.closed) {
      reference["error"] = "Line " + std::to_string(entry.line) +
                           ": this entry's braces do not close before the next entry begins.";
    } else if (found == byKey.end() && entries.size() != read.size()) {
      reference["error"] = "Line " + std::to_string(entry.line) + ": this entry could not be read.";
    }
    out.push_back(std::move(reference));
  }
  if (out.empty() && !trim(text).empty()) {
    json empty = emptyReference("", 1);
    empty["error"] = "Line 1: no BibTeX entry was found in this file.";
    out.push_back(std::move(empty));
  }
  return out;
}

json risReferences(const std::string& text) {
  // Each reference begins at a "TY  - " line; an "ER  - " line ends it.
  std::vector<std::size_t> starts;
  std::vector<bool> ended;
  std::stringstream lines(text);
  std::string line;
  for (std::size_t number = 1; std::getline(lines, line); ++number) {
    if (line.starts_with("TY  -")) {
      starts.push_back(number);
      ended.push_back(false);
    } else if (line.starts_with("ER  -") && !ended.empty()) {
      ended.back() = true;
    }
  }
  const std::vector<json> read = bibutilsRead(text, BIBL_RISIN);
  json out = json::array();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    json reference = i < read.size() ? read[i] : emptyReference("", starts[i]);
    reference["line"] = starts[i];
    if (reference.value("key", std::string()).empty()) reference["key"] = "ref" + std::to_string(i + 1);
    if (!ended[i])
      reference["error"] = "Line " + std::to_string(starts[i]) +
                           ": this reference has no \"ER\" line before the next one begins.";
    out.push_back(std::move(reference));
  }
  if (out.empty() && !trim(text).empty()) {
    json empty = emptyReference("", 1);
    empty["error"] = "Line 1: no RIS reference (a \"TY\" line) was found in this file.";
    out.push_back(std::move(empty));
  }
  return out;
}

json cslReferences(const std::string& text) {
  json out = json::array();
  json items;
  try {
    items = json::parse(text);
  } catch (const json::parse_error& error) {
    json broken = emptyReference("", lineAt(text, error.byte > 0 ? error.byte - 1 : 0));
    broken["error"] =
        "Line " + std::to_string(broken["line"].get<std::size_t>()) + ": this is not valid JSON.";
    out.push_back(std::move(broken));
    return out;
  }
  if (!items.is_array()) items = json::array({items});
  for (const json& item : items) {
    json reference = emptyReference("", 0);
    if (!item.is_object()) {
      reference["error"] = "An item of this file is not a CSL JSON object.";
      out.push_back(std::move(reference));
      continue;
    }
    const json id = item.value("id", json());
    reference["key"] = id.is_string() ? id.get<std::string>() : id.is_null() ? std::string() : id.dump();
    reference["title"] = item.value("title", std::string());
    reference["venue"] = item.value("container-title", std::string());
    reference["doi"] = item.value("DOI", std::string());
    reference["abstract"] = item.value("abstract", std::string());
    const json issued = item.value("issued", json::object());
    const json parts = issued.is_object() ? issued.value("date-parts", json::array()) : json::array();
    if (parts.is_array() && !parts.empty() && parts[0].is_array() && !parts[0].empty()) {
      const json& year = parts[0][0];
      reference["year"] = year.is_string() ? year.get<std::string>() : year.dump();
    }
    for (const json& name : item.value("author", json::array())) {
      if (!name.is_object()) continue;
      if (name.contains("literal")) {
        reference["authors"].push_back({{"full_name", name.value("literal", std::string())}});
        continue;
      }
      const std::string family = name.value("family", std::string());
      const std::string given = name.value("given", std::string());
      json author{{"full_name", given.empty() ? family : given + " " + family}, {"last_name", family}};
      if (!given.empty()) author["first_name"] = given;
      reference["authors"].push_back(std::move(author));
    }
    out.push_back(std::move(reference));
  }
  return out;
}

}  // namespace

json readBibliography(const std::string& format, const std::string& text) {
  if (format == "ris") return risReferences(text);
  if (format == "csljson") return cslReferences(text);
  return bibtexReferences(text);
}

}  // namespace quorvel::test
