// The library's citation export, rendered from the papers as the store
// holds them now: BibTeX, RIS, CSL JSON, Markdown, plain text and a Word
// document, in an author-year or a numbered style, with the DOIs and
// abstracts the export asks to include.

#include "fixture_citation_export.h"

#include <cctype>
#include <set>

#include "fixture_writings.h"

namespace quorvel::test {

namespace {

using nlohmann::json;

// Collects the names the export formats print, in the paper's order. "full_name" wins over "name",
// and an author with neither is dropped, so the result can be shorter than the paper's list and
// may be empty.
std::vector<std::string> authorNames(const json& paper) {
  std::vector<std::string> out;
  for (const json& author : paper.value("authors", json::array())) {
    std::string name = author.value("full_name", std::string());
    if (name.empty()) name = author.value("name", std::string());
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

// Takes what follows the last space, so "Jane van Doe" gives "Doe". A name without a space comes
// back whole.
std::string lastName(const std::string& name) {
  const std::size_t space = name.find_last_of(' ');
  return space == std::string::npos ? name : name.substr(space + 1);
}

// Gives the year as text, or an empty string when it is missing, null or not an integer. Callers
// that read paper["year"] test this result first, because the const operator[] needs the key to
// exist.
std::string yearOf(const json& paper) {
  return paper.value("year", json()).is_number_integer() ? std::to_string(paper["year"].get<std::int64_t>())
                                                         : std::string();
}

std::string venueOf(const json& paper) {
  // Fetched as raw JSON because a venue may be an object with a "name", a plain string or null.
  // Asking value() for a string straight away would throw on the object and the null.
  const json venue = paper.value("venue", json());
  if (venue.is_object()) return venue.value("name", std::string());
  return venue.is_string() ? venue.get<std::string>() : std::string();
}

// Puts `last` before the final part and `between` before the others: with ", " and " and ", three
// names give "A, B and C" and two give "A and B". One part comes back as it is, and none gives an
// empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& between,
                   const std::string& last) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? last : between;
    out += parts[i];
  }
  return out;
}

// A BibTeX key: the first author's last name, the year and the title's first word.
std::string citeKey(const json& paper, std::set<std::string>& taken) {
  const auto names = authorNames(paper);
  std::string base = names.empty() ? "anon" : lastName(names.front());
  base += yearOf(paper);
  const std::string title = paper.value("title", std::string());
  // Stops at the first character that is not a letter, so "Self-attention" adds "self" and a title
  // that opens with a digit adds nothing. The casts to unsigned char are needed because the
  // <cctype> functions are undefined for negative char values.
  for (std::size_t at = 0; at < title.size() && std::isalpha(static_cast<unsigned char>(title[at])); ++at)
    base += static_cast<char>(std::tolower(static_cast<unsigned char>(title[at])));
  std::string key;
  // Drops punctuation and spaces that names bring in, so "O'Neil" becomes "ONeil". If nothing is
  // left, the key falls back to "ref" so that the entry still has one.
  for (const char c : base)
    if (std::isalnum(static_cast<unsigned char>(c))) key += c;
  if (key.empty()) key = "ref";
  std::string unique = key;
  // The insert in the condition both tests and reserves the key. A first paper by "Jane Doe" from
  // 2021 titled "Deep nets" takes "Doe2021deep", and a second that yields the same key moves on to
  // "Doe2021deepa".
  for (char suffix = 'a'; !taken.insert(unique).second && suffix <= 'z'; ++suffix) unique = key + suffix;
  return unique;
}

// The match is exact and case-sensitive, so "IEEE" or an unknown style is set as author-year.
bool numbered(const std::string& style) {
  static const std::set<std::string> styles = {"ieee", "vancouver", "nature", "acm", "ama"};
  return styles.count(style) > 0;
}

// One reference as the style sets it in running text.
std::string reference(const json& paper, const std::string& style, std::size_t number, bool withDoi) {
  const auto names = authorNames(paper);
  const std::string title = paper.value("title", std::string());
  const std::string year = yearOf(paper);
  const std::string venue = venueOf(paper);
  std::string out;
  if (numbered(style)) {
    out = "[" + std::to_string(number) + "] " + joined(names, ", ", " and ");
    // The std::string around the opening quote mark is needed, as the conditional yields a plain
    // character pointer and two of those cannot be added.
    out += (names.empty() ? "" : ", ") + std::string("\u201c") + title + ",\u201d";
    if (!venue.empty()) out += " " + venue + ",";
    if (!year.empty()) out += " " + year;
    out += ".";
  } else {
    // Without authors the title takes their place before the year, and the later title step is
    // skipped so that it does not appear twice: "Deep nets (2021)." against "Jane Doe (2021). Deep
    // nets."
    out = names.empty() ? title : joined(names, ", ", " & ");
    out += " (" + (year.empty() ? std::string("n.d.") : year) + ").";
    if (!names.empty()) out += " " + title + ".";
    if (!venue.empty()) out += " " + venue + ".";
  }
  // The non-empty test also proves that the key exists, which the const operator[] after it relies
  // on. The same pattern guards the DOI and abstract in the other formats.
  if (withDoi && !paper.value("doi", std::string()).empty())
    out += " https://doi.org/" + paper["doi"].get<std::string>();
  return out;
}

}  // namespace

FixtureReply citationExport(const std::vector<json>& papers, const json& request, const std::string& name) {
  const std::string format = request.value("format", std::string());
  const std::string style = request.value("style", std::string("apa"));
  const json include = request.value("include", json::object());
  // Reads one switch of "include", falling back to the default when "include" is not an object or
  // lacks the key. A null "include" therefore behaves like an absent one.
  const auto wanted = [&](const char* key, bool byDefault) {
    return include.is_object() && include.contains(key) ? include.value(key, byDefault) : byDefault;
  };
  const bool dois = wanted("dois", true);
  const bool abstracts = wanted("abstracts", false);
  std::string body;
  std::string extension;
  std::string type = "text/plain; charset=utf-8";
  if (format == "bibtex") {
    extension = "bib";
    // Shared by all entries of this export, so that citeKey sees the keys taken by earlier papers.
    std::set<std::string> keys;
    for (const json& paper : papers) {
      const std::string venue = venueOf(paper);
      body +=
          "@article{" + citeKey(paper, keys) + ",\n  title = {" + paper.value("title", std::string()) + "}";
      // BibTeX separates authors with the word "and" throughout, so both separators are the same
      // here.
      const auto names = authorNames(paper);
      if (!names.empty()) body += ",\n  author = {" + joined(names, " and ", " and ") + "}";
      if (!yearOf(paper).empty()) body += ",\n  year = {" + yearOf(paper) + "}";
      if (!venue.empty()) body += ",\n  journal = {" + venue + "}";
      if (dois && !paper.value("doi", std::string()).empty())
        body += ",\n  doi = {" + paper["doi"].get<std::string>() + "}";
      if (abstracts && !paper.value("abstract", std::string()).empty())
        body += ",\n  abstract = {" + paper["abstract"].get<std::string>() + "}";
      body += "\n}\n\n";
    }
  } else if (format == "ris") {
    extension = "ris";
    for (const json& paper : papers) {
      // Each RIS record opens with TY and closes with ER, and the lines end in CRLF. Authors take
      // one AU line each instead of a joined list.
      body += "TY  - JOUR\r\n";
      for (const std::string& author : authorNames(paper)) body += "AU  - " + author + "\r\n";
      body += "TI  - " + paper.value("title", std::string()) + "\r\n";
      if (!yearOf(paper).empty()) body += "PY  - " + yearOf(paper) + "\r\n";
      if (!venueOf(paper).empty()) body += "JO  - " + venueOf(paper) + "\r\n";
      if (dois && !paper.value("doi", std::string()).empty())
        body += "DO  - " + paper["doi"].get<std::string>() + "\r\n";
      if (abstracts && !paper.value("abstract", std::string()).empty())
        body += "AB  - " + paper["abstract"].get<std::string>() + "\r\n";
      body += "ER  - \r\n";
    }
  } else if (format == "csljson") {
    extension = "json";
    type = "application/json";
    json items = json::array();
    std::set<std::string> keys;
    for (const json& paper : papers) {
      json item{{"id", citeKey(paper, keys)},
                {"type", "article-journal"},
                {"title", paper.value("title", std::string())}};
      json authors = json::array();
      for (const std::string& author : authorNames(paper)) {
        const std::size_t space = author.find_last_of(' ');
        // CSL wants family and given names apart, so "Jane van Doe" splits into family "Doe" and
        // given "Jane van". A name of one word cannot be split and goes in as "literal".
        authors.push_back(space == std::string::npos ? json{{"literal", author}}
                                                     : json{{"family", author.substr(space + 1)},
                                                            {"given", author.substr(0, space)}});
      }
      item["author"] = std::move(authors);
      if (!yearOf(paper).empty()) item["issued"] = {{"date-parts", {{paper["year"]}}}};
      if (!venueOf(paper).empty()) item["container-title"] = venueOf(paper);
      if (dois && !paper.value("doi", std::string()).empty()) item["DOI"] = paper["doi"];
      if (abstracts && !paper.value("abstract", std::string()).empty()) item["abstract"] = paper["abstract"];
      items.push_back(std::move(item));
    }
    // An export of no papers still gives valid JSON, an empty array.
    body = items.dump(2);
  } else if (format == "text" || format == "markdown" || format == "docx") {
    std::size_t number = 1;
    for (const json& paper : papers) {
      // Markdown gets a list dash just for author-year styles, since a numbered reference already
      // starts with its "[1]". The number rises for each paper whatever the style, starting at 1.
      body +=
          (format == "markdown" && !numbered(style) ? "- " : "") + reference(paper, style, number++, dois);
      if (abstracts && !paper.value("abstract", std::string()).empty())
        body += "\n" + paper["abstract"].get<std::string>();
      body += format == "markdown" ? "\n\n" : "\n";
    }
    extension = format == "text" ? "txt" : format == "markdown" ? "md" : "docx";
    if (format == "markdown") type = "text/markdown; charset=utf-8";
    // Runs after the loop because the document is built from the finished plain text, which it
    // then replaces in `body`.
    if (format == "docx") {
      body = docxOf(body);
      type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    }
  } else {
    // Returns before a file name is made, so a refused export carries neither of the two headers
    // added below.
    return FixtureReply::json(
        422, json{{"error", {{"code", "validation_error"}, {"message", "Unknown export format: " + format}}}}
                 .dump());
  }
  // A file name of the project's name, reduced to what every disk takes.
  std::string file;
  // Works byte by byte, so "My Project" becomes "My-Project" and the download
  // "My-Project-references.bib". In the default locale a character of several UTF-8 bytes gives
  // one dash per byte. Replacing quotes and slashes also keeps the header's quoted file name
  // intact.
  for (const char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  if (file.empty()) file = "library";
  FixtureReply reply = FixtureReply::bytes(200, std::move(body), type);
  reply.headers.emplace_back("content-disposition",
                             "attachment; filename=\"" + file + "-references." + extension + "\"");
  reply.headers.emplace_back("x-export-count", std::to_string(papers.size()));
  return reply;
}

}  // namespace quorvel::test
