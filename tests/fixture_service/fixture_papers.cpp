/*
 * Keeps a library of papers in memory, answers the recorded requests that read or change it and
 * can carry its state over to a later run in a file. A request enters at answer and goes through
 * reply to a library write, the narrowed paper list, a project's counts or paperReply for a single
 * paper; after a write that succeeded, answer saves. _papers holds the papers by id and _order the
 * order they are listed in, so an id must enter or leave both together. _mutex guards this state:
 * helpers such as countPages, countsOf, save and paperReply take no lock and expect the caller to
 * hold it.
 */
#include "fixture_papers.h"

#include "fixture_annotations.h"
#include "fixture_credits.h"
#include "fixture_kept_file.h"
#include "fixture_utc_time.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

namespace quorvel::test {

namespace {

using nlohmann::json;

std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The shape that the refusals here share: an "error" object with a code for the program and a
// message for the reader.
FixtureReply refusal(int status, const std::string& code, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

FixtureReply noPaper() { return refusal(404, "not_found", "This paper is not in the library."); }

// A file that can't be opened reads as empty, which the callers take as having no PDF. Binary mode
// keeps the bytes from being translated on platforms that change line ends.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
            : std::string();
}

// The text of a deflated stream, or empty when it is not one.
std::string inflated(const std::string& data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  // zlib's input pointer is not const by default, though inflate just reads through it; hence the
  // const_cast.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  // Each round fills the buffer at most once and appends the part that was written: 40000 bytes
  // come out as 16384, 16384 and 7232. Damaged or cut-off data ends the loop with a status other
  // than Z_OK.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  inflateEnd(&stream);
  // Text counts only when the stream reached its end, so a broken one gives nothing rather than a
  // part. Bytes after that end, such as a line break before "endstream", do no harm.
  return status == Z_STREAM_END ? out : std::string();
}

// The largest "/Count" of a "/Type /Pages" object in `text`: the page tree's
// root. Plain searches: a PDF is megabytes, most of them binary.
std::int64_t pagesIn(const std::string& text) {
  std::int64_t most = 0;
  // Steps from one "/Type" to the next; the 5 is that word's length.
  for (std::size_t at = text.find("/Type"); at != std::string::npos; at = text.find("/Type", at + 5)) {
    std::size_t name = at + 5;
    while (name < text.size() && std::isspace(static_cast<unsigned char>(text[name]))) ++name;
    // Spaces between the two names are optional, so "/Type/Pages" matches as well. "/Type /Page",
    // a single page, fails the comparison, and a longer name that merely starts with "/Pages" is
    // refused by the letter after it.
    if (text.compare(name, 6, "/Pages") != 0 ||
        (name + 6 < text.size() && std::isalpha(static_cast<unsigned char>(text[name + 6]))))
      continue;
    // The object's dictionary around the type: from its "<<" to its ">>".
    const std::size_t from = text.rfind("<<", at);
    // Without a closing ">>" the search gives npos, and the minimum turns that into the end of the
    // text, so the digit loops below stay in range.
    const std::size_t to = std::min(text.find(">>", at), text.size());
    if (from == std::string::npos) continue;
    const std::size_t count = text.find("/Count", from);
    // A "/Count" past the dictionary's end belongs to another object and must not be taken for
    // this one. For "<< /Type /Pages /Count 12 >>" it lies inside, and the digits give 12.
    if (count == std::string::npos || count > to) continue;
    std::size_t digit = count + 6;
    while (digit < to && std::isspace(static_cast<unsigned char>(text[digit]))) ++digit;
    std::int64_t value = 0;
    for (; digit < to && std::isdigit(static_cast<unsigned char>(text[digit])); ++digit)
      value = value * 10 + (text[digit] - '0');
    // The nodes further down the page tree count their own pages only, so the largest number is
    // the root's, wherever the nodes lie in the file.
    most = std::max(most, value);
  }
  return most;
}

// Who added a paper as the record gives it.
json adderOf(const std::string& name) { return json{{"name", name}}; }

// A record's authors from the listing's: {"name", "position"} each.
json recordAuthors(const json& authors) {
  json out = json::array();
  std::int64_t position = 1;
  for (const json& author : authors) {
    // The full name is preferred. Without it the name is put together from its parts, "Ann" and
    // "Ode" giving "Ann Ode", and the space is added only when there is a first name. Positions
    // count from 1 in the order of the list.
    std::string name = author.value("full_name", std::string());
    if (name.empty())
      name = author.value("first_name", std::string()) + (author.contains("first_name") ? " " : "") +
             author.value("last_name", std::string());
    out.push_back({{"name", name}, {"position", position++}});
  }
  return out;
}

}  // namespace

// Finds the page count without a PDF parser: first in the bytes as they are, then in the inflated
// object streams, and the largest number wins. Bytes without the "%PDF-" start, or in which no
// count is found, give no value rather than 0, so callers can leave "page_count" out.
std::optional<std::int64_t> pdfPageCount(const std::string& bytes) {
  if (bytes.compare(0, 5, "%PDF-") != 0) return std::nullopt;
  std::int64_t most = pagesIn(bytes);
  // Pages kept in compressed object streams: each stream read again inflated.
  for (std::size_t at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 6)) {
    // "endstream" contains the word searched for; the three letters before it tell it apart.
    if (at >= 3 && bytes.compare(at - 3, 3, "end") == 0) continue;
    std::size_t start = at + 6;
    // The line break after the keyword is not part of the data. Left in, it would stand before the
    // zlib header and inflating would fail.
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
    const std::size_t end = bytes.find("endstream", start);
    if (end == std::string::npos) break;
    // A stream's dictionary comes right before the keyword, so its type is looked for in the 400
    // bytes ahead, or in fewer near the start of the file. Only object streams are inflated, which
    // spares the work on images and page contents.
    const std::string head = bytes.substr(at > 400 ? at - 400 : 0, std::min<std::size_t>(at, 400));
    if (head.find("/ObjStm") != std::string::npos)
      most = std::max(most, pagesIn(inflated(bytes.substr(start, end - start))));
    // Goes on behind the data, so that a chance "stream" among the binary bytes is not taken for a
    // keyword.
    at = end;
  }
  if (most <= 0) return std::nullopt;
  return most;
}

FixturePapers::FixturePapers(std::string apiBase, std::string adder)
    : _apiBase(std::move(apiBase)), _adder(std::move(adder)) {}

// The names must be set before the project's papers are scripted, because addScripted picks the
// adder from them at that moment.
void FixturePapers::setMembers(const std::string& projectId, std::vector<std::string> names) {
  std::lock_guard lock(_mutex);
  _members[projectId] = std::move(names);
}

// Makes the project known here. Its counts are answered, its route is listed and its saved counts
// are restored only while it has an entry in _counts.
void FixturePapers::countProject(const std::string& projectId, json scriptedCounts) {
  std::lock_guard lock(_mutex);
  _counts[projectId] = std::move(scriptedCounts);
}

// `layout` gives a project's folders with their parents, for the counts and for searches that take
// in subfolders; `make` is what folderAt calls. An empty function is allowed for either, as the
// users check before calling.
void FixturePapers::setFolders(
    std::function<FolderLayout(const std::string&)> layout,
    std::function<std::optional<std::int64_t>(const std::string&, const std::string&)> make) {
  std::lock_guard lock(_mutex);
  _layout = std::move(layout);
  _makeFolder = std::move(make);
}

// Fills what a paper lacks, or holds as null, on the copy it was given, so that readers find the
// usual fields with their usual types. Values already there are kept, which lets it run again on a
// paper that is whole.
json FixturePapers::whole(json paper) const {
  const auto fill = [&](const char* key, json value) {
    if (!paper.contains(key) || paper[key].is_null()) paper[key] = std::move(value);
  };
  fill("version", 1);
  fill("title", "Untitled paper");
  fill("authors", json::array());
  fill("created_at", utcNow());
  fill("has_file", false);
  fill("folder_ids", json::array());
  fill("tags", json::array());
  fill("is_starred", false);
  fill("read_state", "unread");
  fill("summarization_status", "none");
  // Depends on "has_file", which must be filled before this: a paper that came with a file counts
  // as parsed.
  fill("parsing_status", paper.value("has_file", false) ? "completed" : "none");
  fill("comment_count", 0);
  fill("highlight_count", 0);
  fill("note_count", 0);
  fill("added_by", adderOf(_adder));
  return paper;
}

// Takes a paper from the script once: a repeated id changes nothing, and a paper without a
// whole-number id is passed over. Members must be known first. The paper goes through whole at the
// end, because the steps before it test which fields the script really gave.
void FixturePapers::addScripted(json paper, const json& record, const json& marks) {
  std::lock_guard lock(_mutex);
  if (!paper.is_object() || !paper.contains("id") || !paper["id"].is_number_integer()) return;
  const std::int64_t id = paper["id"].get<std::int64_t>();
  if (_papers.count(id)) return;
  // Each member who may add papers added some of the scripted ones, by turns.
  if (!paper.contains("added_by")) {
    // The id picks the member, so the choice is the same in each run: paper 7 among three members
    // gets 7 % 3 = 1, the second name.
    const auto members = _members.find(paper.value("project_id", std::string()));
    if (members != _members.end() && !members->second.empty())
      paper["added_by"] = adderOf(members->second[std::size_t(id) % members->second.size()]);
  }
  if (marks.is_object() && !paper.contains("highlight_count")) {
    const auto [highlights, comments] =
        FixtureAnnotations::countMarks(marks.value("annotations", json::array()));
    paper["highlight_count"] = highlights;
    paper["comment_count"] = comments;
  }
  Kept kept;
  // The path says where the PDF lies on this machine. It is kept aside for reading and taken out
  // of the paper, which is sent to clients.
  kept.pdfPath = paper.value("source_pdf", std::string());
  paper.erase("source_pdf");
  // A page count known from the record spares countPages the reading of the PDF later.
  if (!paper.contains("page_count") && record.is_object() && record.contains("stats") &&
      record["stats"].value("pages", json()).is_number_integer())
    paper["page_count"] = record["stats"]["pages"];
  // The record's authors are the paper's (an edit of the record names them).
  if (record.is_object() && record.value("authors", json()).is_array() && !record["authors"].empty()) {
    json authors = json::array();
    for (const json& author : record["authors"])
      if (author.is_object() && author.contains("name")) authors.push_back({{"full_name", author["name"]}});
    paper["authors"] = std::move(authors);
  }
  kept.paper = whole(std::move(paper));
  kept.record = record;
  _papers[id] = std::move(kept);
  _order.push_back(id);
  // Remembers that the script gave this id, which keepIn needs to tell a new scripted paper from
  // one that was removed.
  _scripted.insert(id);
  // Stays above the scripted ids, so that a paper added later can't take one of them.
  _nextId = std::max(_nextId, id + 1);
}

// Lays the saved state over the scripted one, so scripted papers and counted projects must be in
// place before the call. The new state is built in local copies and moved into the members at the
// end: an exception from a missing key halfway leaves the members as they were. The file name is
// set last, and from then on save writes to it.
void FixturePapers::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  const std::filesystem::path files = std::filesystem::path(file).parent_path() / "paper-files";
  restoreKeptFile(file, [&](const json& saved) {
    std::map<std::int64_t, Kept> papers;
    // The next id may only grow. It is the largest of the current one, the saved one and one past
    // each restored paper, so an id is not given out twice.
    std::int64_t nextId = std::max(_nextId, saved.at("next_id").get<std::int64_t>());
    const std::vector<std::int64_t> knewScripted = saved.at("scripted").get<std::vector<std::int64_t>>();
    for (const json& was : saved.at("papers")) {
      const std::int64_t id = was.at("paper").at("id").get<std::int64_t>();
      // A scripted paper keeps what the script gave beside its record.
      const auto scripted = _papers.find(id);
      // Copying the scripted entry keeps its PDF path, record and seeded pages, which the saved
      // file does not hold; the paper itself is then replaced by the saved one.
      Kept kept = scripted == _papers.end() ? Kept() : scripted->second;
      kept.paper = was.at("paper");
      if (was.value("file", false))
        kept.pdf = readKeptBytes((files / (std::to_string(id) + ".pdf")).string());
      nextId = std::max(nextId, id + 1);
      papers[id] = std::move(kept);
    }
    // Ids without a paper are dropped, because other methods look up each id of _order with at,
    // which throws for an unknown one.
    std::vector<std::int64_t> order;
    for (const json& id : saved.at("order"))
      if (papers.count(id.get<std::int64_t>())) order.push_back(id.get<std::int64_t>());
    // A paper the script gained since the save comes in as scripted.
    for (const std::int64_t id : _order)
      if (_scripted.count(id) && !papers.count(id) &&
          std::find(knewScripted.begin(), knewScripted.end(), id) == knewScripted.end()) {
        // An id the save knew as scripted but holds no paper for was removed earlier and must stay
        // away. If the save knew 1 and 2 but kept just 1, and the script now gives 1, 2 and 3,
        // then 2 stays gone and 3 comes in at the end.
        papers[id] = _papers.at(id);
        order.push_back(id);
      }
    // The projects' tags and smart folders, for the projects counted now.
    auto counts = _counts;
    for (const auto& [projectId, was] : saved.at("counts").items())
      if (counts.count(projectId)) counts[projectId] = was;
    auto smartFolders = _smartFolders;
    for (const auto& [projectId, was] : saved.at("smart_folders").items())
      if (smartFolders.count(projectId)) smartFolders[projectId] = was.get<std::vector<json>>();
    const std::int64_t nextSmartFolder =
        std::max(_nextSmartFolder, saved.at("next_smart_folder").get<std::int64_t>());
    _papers = std::move(papers);
    _order = std::move(order);
    _nextId = nextId;
    _counts = std::move(counts);
    _smartFolders = std::move(smartFolders);
    _nextSmartFolder = nextSmartFolder;
  });
  _keptFile = std::move(file);
}

// Writes the whole state, and does nothing until keepIn has named a file. The caller must hold the
// lock, since papers, order and counts have to fit together in the file.
void FixturePapers::save() {
  if (_keptFile.empty()) return;
  const std::filesystem::path files = std::filesystem::path(_keptFile).parent_path() / "paper-files";
  json papers = json::array();
  for (const std::int64_t id : _order) {
    const Kept& kept = _papers.at(id);
    json was{{"paper", kept.paper}};
    // Just the PDFs held in memory are written. A scripted paper's PDF is read from its own path,
    // which the script gives again in the next run.
    if (!kept.pdf.empty()) {
      // A paper's file does not change once added: written the first time only.
      const std::filesystem::path pdf = files / (std::to_string(id) + ".pdf");
      // With an error_code these file calls report trouble through it instead of throwing.
      std::error_code error;
      if (!std::filesystem::exists(pdf, error)) {
        std::filesystem::create_directories(files, error);
        std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
        out.write(kept.pdf.data(), static_cast<std::streamsize>(kept.pdf.size()));
        // Flushing first brings a failed write to light in the stream's state, which the next line
        // tests. A failure is reported and the rest of the state is still saved.
        out.flush();
        if (!out) std::cerr << "demo state: cannot write " << pdf.string() << "\n";
      }
      was["file"] = true;
    }
    papers.push_back(std::move(was));
  }
  writeKeptFile(_keptFile, {{"next_id", _nextId},
                            {"order", _order},
                            {"scripted", std::vector<std::int64_t>(_scripted.begin(), _scripted.end())},
                            {"papers", std::move(papers)},
                            {"counts", _counts},
                            {"smart_folders", _smartFolders},
                            {"next_smart_folder", _nextSmartFolder}});
}

// The page tails that seedPage knows what to do with; the empty one is the paper's own page.
const std::vector<std::string>& FixturePapers::seededPages() {
  static const std::vector<std::string> pages{"", "/attachments", "/summary", "/summaries"};
  return pages;
}

// Files a scripted page body under its paper, which must have been added before: a page for an
// unknown id is dropped. Bodies that are not objects are ignored. Attachments are appended to
// those the paper has, while the other pages replace what was held.
void FixturePapers::seedPage(std::int64_t id, const std::string& tail, const json& body) {
  std::lock_guard lock(_mutex);
  const auto found = _papers.find(id);
  if (found == _papers.end()) return;
  Kept& kept = found->second;
  if (tail.empty() && body.is_object()) kept.detail = body;
  if (tail == "/attachments" && body.is_object()) {
    kept.scriptedMain = body.value("main", json());
    for (const json& attachment : body.value("attachments", json::array()))
      kept.attachments.push_back(attachment);
  }
  // A recorded error is no summary. Leaving it out makes the paper answer "/summary" with a 404
  // and refuse a translation.
  if (tail == "/summary" && body.is_object() && !body.contains("error")) kept.summary = body;
  if (tail == "/summaries" && body.is_object()) kept.summaries = body;
}

// reply calls this function for each paper while it holds the lock, at the start of each request.
void FixturePapers::setMarkCounts(MarkCounts counts) {
  std::lock_guard lock(_mutex);
  _markCounts = std::move(counts);
}

void FixturePapers::setMarkAnswer(MarkAnswer answer) {
  std::lock_guard lock(_mutex);
  _markAnswer = std::move(answer);
}

void FixturePapers::setCredits(std::shared_ptr<FixtureCredits> credits,
                               std::function<std::string(const std::string&)> projectName) {
  std::lock_guard lock(_mutex);
  _credits = std::move(credits);
  _projectName = std::move(projectName);
}

// Not const, because the first question about a paper may read its PDF through countPages and
// store the number. A paper that is unknown, or whose count was not found, gives no value.
std::optional<std::int64_t> FixturePapers::pages(std::int64_t id) {
  std::lock_guard lock(_mutex);
  const auto found = _papers.find(id);
  if (found == _papers.end()) return std::nullopt;
  countPages(found->second);
  const json& count = found->second.paper.value("page_count", json());
  if (!count.is_number_integer()) return std::nullopt;
  return count.get<std::int64_t>();
}

void FixturePapers::refreshMarkCounts() {
  if (!_markCounts) return;
  for (auto& [id, kept] : _papers) {
    // A paper for which the function gives nothing keeps the numbers it had, such as those from
    // the script.
    if (const auto counts = _markCounts(id)) {
      kept.paper["highlight_count"] = counts->first;
      kept.paper["comment_count"] = counts->second;
    }
  }
}

// Queues a translation of the paper's summary. The checks run from the language (422) over the
// missing summary (409) and a job already queued to the credits (402), and the charge comes after
// them, so a refused or repeated request costs nothing.
FixtureReply FixturePapers::translateSummary(Kept& kept, const std::string& language) {
  static const std::map<std::string, std::string> names{
      {"en", "English"},    {"de", "German"}, {"fr", "French"},   {"es", "Spanish"}, {"it", "Italian"},
      {"pt", "Portuguese"}, {"nl", "Dutch"},  {"ja", "Japanese"}, {"zh", "Chinese"}};
  if (!names.contains(language))
    return refusal(422, "validation_error", "Summaries are not translated into " + language + ".");
  const bool summarized =
      kept.summary.is_object() ||
      (kept.summaries.is_object() && !kept.summaries.value("summaries", json::array()).empty());
  if (!summarized) return refusal(409, "no_summary", "This paper has no summary to translate yet.");
  // A paper may have come with a single summary and no list; the list is then begun with that
  // summary, so that the jobs have a place to stand.
  if (!kept.summaries.is_object()) {
    kept.summaries = json{{"preferred_language", "en"},
                          {"paper_language", kept.paper.value("language", std::string("en"))},
                          {"summaries", json::array({kept.summary})}};
  }
  // operator[] adds "jobs" as null when it is missing, and the next line makes it an array for the
  // loop and the push below.
  json& jobs = kept.summaries["jobs"];
  if (!jobs.is_array()) jobs = json::array();
  // Asked twice, the translation already running is the answer, paid once.
  for (const json& job : jobs)
    if (job.value("language", std::string()) == language)
      return FixtureReply::json(202, json{{"status", "queued"}, {"language", language}}.dump());
  if (_credits) {
    const std::int64_t price = _credits->price("paper.summary_translate");
    // A price equal to the credits left is still accepted. Without a credits object the
    // translation is free.
    if (price > _credits->available())
      return refusal(402, "insufficient_credits",
                     "Translating this summary needs " + std::to_string(price) + " credits.");
    const std::string projectId = kept.paper.value("project_id", std::string());
    _credits->charge(price, "Summary translation", kept.paper.value("title", std::string()),
                     _projectName ? _projectName(projectId) : projectId, "languages");
  }
  jobs.push_back({{"language", language}, {"language_name", names.at(language)}, {"status", "queued"}});
  return FixtureReply::json(202, json{{"status", "queued"}, {"language", language}}.dump());
}

// Adds another version of this paper as a paper of its own and ties the versions together by a
// shared "work_id". The new one takes title, authors, year and folders from this paper and starts
// without a file. The answer is this paper with its longer list of versions, not the new one.
FixtureReply FixturePapers::importVersion(Kept& kept, const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  const std::string source = body.is_object() ? body.value("source", std::string()) : std::string();
  const std::string external = body.is_object() ? body.value("external_id", std::string()) : std::string();
  if (source.empty() || external.empty())
    return refusal(422, "validation_error", "A version to import names its source and its id there.");
  json& primary = kept.paper;
  const std::int64_t primaryId = primary.at("id").get<std::int64_t>();
  // A paper that belongs to no work yet gets one named after its id: paper 7 becomes "work-7".
  const std::string work = primary.value("work_id", "work-" + std::to_string(primaryId));
  json versions = primary.value("versions", json::array());
  // On the first import the paper itself opens the list as the primary version, so the list holds
  // it beside the new one.
  if (versions.empty())
    versions.push_back({{"paper_id", primaryId},
                        {"label", primary.value("version_label", std::string("Version"))},
                        {"is_primary", true},
                        {"has_file", primary.value("has_file", false)}});
  // The same source and id there is refused when a version of this work already has both; papers
  // outside the work are not compared.
  for (const json& version : versions) {
    const auto other = _papers.find(version.value("paper_id", std::int64_t{0}));
    if (other == _papers.end()) continue;
    const json& known = other->second.paper;
    if (known.value("source", std::string()) == source &&
        known.value("external_id", std::string()) == external)
      return refusal(409, "duplicate", "That version is in the library already.");
  }
  json added{{"id", _nextId++},
             {"project_id", primary.value("project_id", std::string())},
             {"title", primary.value("title", std::string())},
             {"authors", primary.value("authors", json::array())},
             {"source", source},
             {"external_id", external},
             {"work_id", work},
             {"version_label", "Version"},
             {"has_file", false},
             {"created_at", utcNow()},
             {"added_by", adderOf(_adder)}};
  if (primary.contains("year")) added["year"] = primary["year"];
  if (primary.contains("folder_ids")) added["folder_ids"] = primary["folder_ids"];
  const std::int64_t addedId = added["id"].get<std::int64_t>();
  versions.push_back({{"paper_id", addedId}, {"label", "Version"}, {"has_file", false}});
  // Every paper of the work lists the versions as they now stand.
  for (const json& version : versions) {
    const auto member = _papers.find(version.value("paper_id", std::int64_t{0}));
    if (member == _papers.end()) continue;
    member->second.paper["work_id"] = work;
    member->second.paper["versions"] = versions;
    member->second.paper["version_count"] = versions.size();
  }
  added["versions"] = versions;
  added["version_count"] = versions.size();
  Kept made;
  made.paper = whole(std::move(added));
  // _papers is a std::map, so a new entry leaves `primary` and `kept` valid for the lines that
  // follow.
  _papers[addedId] = std::move(made);
  _order.push_back(addedId);
  primary["version"] = primary.value("version", 1) + 1;
  return FixtureReply::json(200, json{{"paper", primary}, {"primary_paper_id", primaryId}}.dump());
}

// Id, adder and time of creation are set here, whatever the given paper says. The pages are
// counted before the bytes are moved into the entry, and the paper is returned as it was stored,
// defaults included.
json FixturePapers::add(json paper, std::string pdf) {
  std::lock_guard lock(_mutex);
  paper["id"] = _nextId++;
  paper["added_by"] = adderOf(_adder);
  paper["created_at"] = utcNow();
  if (!pdf.empty()) {
    paper["has_file"] = true;
    if (const auto pages = pdfPageCount(pdf)) paper["page_count"] = *pages;
  }
  Kept kept;
  kept.paper = whole(std::move(paper));
  kept.pdf = std::move(pdf);
  const std::int64_t id = kept.paper["id"].get<std::int64_t>();
  _papers[id] = kept;
  _order.push_back(id);
  save();
  return kept.paper;
}

// Takes the paper out for good, unlike a DELETE request, which marks it as deleted so that it can
// be restored. The id must leave _order too, or the next walk over it would throw. An unknown id
// removes nothing.
void FixturePapers::remove(std::int64_t id) {
  std::lock_guard lock(_mutex);
  _papers.erase(id);
  _order.erase(std::remove(_order.begin(), _order.end(), id), _order.end());
  save();
}

std::optional<std::int64_t> FixturePapers::folderAt(const std::string& projectId, const std::string& path) {
  std::function<std::optional<std::int64_t>(const std::string&, const std::string&)> make;
  {
    // The function is copied under the lock and called after it is released, so that it may ask
    // this object something without waiting for itself.
    std::lock_guard lock(_mutex);
    make = _makeFolder;
  }
  return make ? make(projectId, path) : std::nullopt;
}

// Compares whole titles in any case within one project. Deleted papers don't count, so their
// titles are free again.
bool FixturePapers::hasTitle(const std::string& projectId, const std::string& title) const {
  std::lock_guard lock(_mutex);
  const std::string wanted = folded(title);
  return std::any_of(_papers.begin(), _papers.end(), [&](const auto& entry) {
    const json& paper = entry.second.paper;
    return paper.value("project_id", std::string()) == projectId && !paper.contains("deleted_at") &&
           folded(paper.value("title", std::string())) == wanted;
  });
}

std::optional<json> FixturePapers::paper(std::int64_t id) const {
  std::lock_guard lock(_mutex);
  const auto found = _papers.find(id);
  if (found == _papers.end()) return std::nullopt;
  return found->second.paper;
}

std::size_t FixturePapers::size() const {
  std::lock_guard lock(_mutex);
  return _papers.size();
}

// Method and path tail of the requests about one paper; "{}" stands for an id inside the tail.
// routes puts the paper's own path in front.
std::vector<std::pair<std::string, std::string>> FixturePapers::served() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* tail :
       {"", "/record", "/file", "/attachments", "/summary", "/summaries", "/annotations", "/media",
        "/references", "/notes", "/exhibits", "/queue", "/read-state", "/citation-stats", "/significance"})
    out.emplace_back("GET", tail);
  for (const char* tail : {"/read-state", "/star", "/archived", "/folders", "/funding"})
    out.emplace_back("PUT", tail);
  out.emplace_back("PATCH", "");
  for (const char* tail :
       {"/restore", "/tags", "/tag-suggestions/{}/accept", "/tag-suggestions/{}/reject", "/process", "/index",
        "/parse", "/references/parse", "/media/extract", "/figures-tables", "/attachments",
        "/attachments/{}/main", "/summaries/{}/translate", "/versions/import"})
    out.emplace_back("POST", tail);
  return out;
}

std::vector<std::pair<std::string, std::string>> FixturePapers::routes() const {
  std::lock_guard lock(_mutex);
  std::vector<std::pair<std::string, std::string>> out{{"GET", _apiBase + "/papers"}};
  for (const auto& [method, tail] : served()) out.emplace_back(method, _apiBase + "/papers/{}" + tail);
  for (const auto& [projectId, counts] : _counts)
    out.emplace_back("GET", _apiBase + "/projects/" + projectId + "/library/counts");
  for (auto& route : libraryRoutes()) out.push_back(std::move(route));
  return out;
}

void FixturePapers::countPages(Kept& kept) {
  // Read from the PDF the first time the paper is served: the demo's PDFs are
  // megabytes each, and most tests never read their papers.
  if (kept.pagesCounted) return;
  // Set before the reading, so that a PDF without a readable count is not read again each time its
  // paper is served.
  kept.pagesCounted = true;
  if (kept.paper.contains("page_count") || kept.pdfPath.empty()) return;
  if (const auto pages = pdfPageCount(fileBytes(kept.pdfPath))) kept.paper["page_count"] = *pages;
}

// Builds the paper's record from the scripted one, with the paper filling the fields it lacks.
// What the record holds wins, null included, since `fill` tests just whether the key is there.
// Nothing is stored: the result is built anew for each call.
json FixturePapers::recordOf(const Kept& kept) const {
  const json& paper = kept.paper;
  json record = kept.record.is_object() ? kept.record : json::object();
  const auto fill = [&](const char* key, json value) {
    if (!record.contains(key)) record[key] = std::move(value);
  };
  fill("id", paper.at("id"));
  fill("sync_version", paper.value("version", 1));
  fill("title", paper.value("title", std::string()));
  if (paper.contains("abstract")) fill("abstract", paper["abstract"]);
  if (paper.contains("year")) fill("year", paper["year"]);
  if (paper.contains("doi")) fill("doi", paper["doi"]);
  // The paper's venue is an object, the record's a plain text, so its name is taken.
  if (paper.contains("venue") && paper["venue"].is_object()) fill("venue", paper["venue"].value("name", ""));
  fill("authors", recordAuthors(paper.value("authors", json::array())));
  fill("funding", json::array());
  fill("keywords", json::array());
  if (paper.contains("page_count")) fill("stats", json{{"pages", paper["page_count"]}});
  return record;
}

std::optional<std::int64_t> FixturePapers::libraryCount(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  if (!_counts.count(projectId)) return std::nullopt;
  return countsOf(projectId).value("all", std::int64_t{0});
}

std::map<std::int64_t, std::int64_t> FixturePapers::folderTotals(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  std::map<std::int64_t, std::int64_t> out;
  if (!_counts.count(projectId)) return out;
  const json folders = countsOf(projectId).value("folders", json::object());
  for (const auto& [id, count] : folders.items()) {
    // The folder ids are the keys of a JSON object and so come as text. std::stoll throws on text
    // that is no number, hence the test for digits first.
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        !count.is_object())
      continue;
    out[std::stoll(id)] = count.value("total", std::int64_t{0});
  }
  return out;
}

// The papers that are neither deleted nor archived, in the order of the library. A "deleted_at" of
// null counts as not deleted.
std::vector<json> FixturePapers::libraryPapers(const std::string& projectId) const {
  std::lock_guard lock(_mutex);
  std::vector<json> listed;
  for (const std::int64_t id : _order) {
    const json& paper = _papers.at(id).paper;
    if (paper.value("project_id", std::string()) != projectId) continue;
    const bool gone = (paper.contains("deleted_at") && !paper["deleted_at"].is_null()) ||
                      (paper.contains("archived_at") && !paper["archived_at"].is_null());
    if (!gone) listed.push_back(whole(paper));
  }
  return listed;
}

// Starts from the project's scripted counts, which lend fields such as a tag's id and colour, and
// counts the numbers anew from the papers on each call, so no write has to keep them up to date.
// The project must be in _counts, as at throws otherwise; the callers test that first.
json FixturePapers::countsOf(const std::string& projectId) const {
  json counts = _counts.at(projectId);
  std::int64_t all = 0, favourites = 0, archived = 0, deleted = 0;
  std::map<std::string, std::int64_t> tags;
  std::map<std::int64_t, std::int64_t> direct;
  for (const std::int64_t id : _order) {
    const json& paper = _papers.at(id).paper;
    if (paper.value("project_id", std::string()) != projectId) continue;
    // Deleted is tested before archived, so a paper that is both is counted once. Neither kind
    // reaches the totals, tags and folders below.
    if (paper.contains("deleted_at") && !paper["deleted_at"].is_null()) {
      ++deleted;
      continue;
    }
    if (paper.contains("archived_at") && !paper["archived_at"].is_null()) {
      ++archived;
      continue;
    }
    ++all;
    if (paper.value("is_starred", false)) ++favourites;
    for (const json& tag : paper.value("tags", json::array())) ++tags[tag.value("name", std::string())];
    for (const json& folder : paper.value("folder_ids", json::array()))
      if (folder.is_number_integer()) ++direct[folder.get<std::int64_t>()];
  }
  counts["all"] = all;
  counts["favourites"] = favourites;
  counts["archived"] = archived;
  counts["deleted"] = deleted;
  if (!counts.value("tags", json()).is_array()) counts["tags"] = json::array();
  std::set<std::string> listed;
  for (json& tag : counts["tags"]) {
    // operator[] gives 0 for a tag that no counted paper carries, so the tag stays listed with
    // that number.
    tag["count"] = tags[tag.value("name", std::string())];
    listed.insert(tag.value("name", std::string()));
  }
  // A tag a paper took that the project's list did not name yet.
  for (const std::int64_t id : _order)
    for (const json& tag : _papers.at(id).paper.value("tags", json::array()))
      if (_papers.at(id).paper.value("project_id", std::string()) == projectId &&
          listed.insert(tag.value("name", std::string())).second) {
        // insert reports true the first time a name comes up, so a tag carried by several papers
        // is added once, with the count from above.
        json added = tag;
        added["count"] = tags[tag.value("name", std::string())];
        added["version"] = tag.value("version", std::int64_t{1});
        counts["tags"].push_back(std::move(added));
      }
  // Each folder's papers, and with its subfolders' papers its total.
  FolderLayout layout;
  // Without a folder layout the folders of the scripted counts stand in, each without a parent,
  // and a folder's total then equals its direct count.
  if (_layout) layout = _layout(projectId);
  if (layout.empty() && counts.contains("folders") && counts["folders"].is_object())
    for (const auto& [id, entry] : counts["folders"].items()) layout.emplace(std::stoll(id), std::nullopt);
  json folders = json::object();
  for (const auto& [id, parent] : layout) {
    std::int64_t total = 0;
    for (const auto& [other, ignored] : layout) {
      // Climbs from each folder through its parents and adds its papers when it meets `id`, itself
      // included. With folder 2 inside 1, one paper in 1 and three in 2, folder 1 gets a total of
      // 4 and folder 2 of 3. A parent the layout does not know ends the climb.
      for (std::optional<std::int64_t> at = other; at;) {
        if (*at == id) {
          total += direct[other];
          break;
        }
        const auto up = layout.find(*at);
        at = up == layout.end() ? std::nullopt : up->second;
      }
    }
    folders[std::to_string(id)] = json{{"direct", direct[id]}, {"total", total}};
  }
  counts["folders"] = std::move(folders);
  return counts;
}

json FixturePapers::attachmentsOf(const Kept& kept) const {
  const json& paper = kept.paper;
  json main = nullptr;
  // The script's description of the main file holds until setMain has put another file in its
  // place, which sets mainName.
  if (paper.value("has_file", false) && kept.mainName.empty() && kept.scriptedMain.is_object()) {
    main = kept.scriptedMain;
  } else if (paper.value("has_file", false)) {
    std::string name = kept.mainName;
    // The name comes from the chosen attachment, else from the last part of the PDF's path, else
    // from the paper's "file_name". A path without a slash is taken whole, because npos + 1 wraps
    // to 0.
    if (name.empty())
      name = kept.pdfPath.empty() ? paper.value("file_name", std::string("Paper.pdf"))
                                  : kept.pdfPath.substr(kept.pdfPath.find_last_of('/') + 1);
    main = {{"name", name}, {"indexed", true}, {"added_at", paper.value("created_at", std::string())}};
    if (paper.contains("page_count")) main["page_count"] = paper["page_count"];
  }
  return json{{"main", main}, {"attachments", kept.attachments}};
}

// Stores an uploaded file with its paper. Among several parts named "file" the last one counts,
// and the role stays "added" unless the request names another.
FixtureReply FixturePapers::addAttachment(Kept& kept, const RecordedRequest& request) {
  const RecordedPart* file = nullptr;
  std::string role = "added";
  for (const RecordedPart& part : request.parts) {
    if (part.name == "file") file = &part;
    if (part.name == "role" && !part.content.empty()) role = part.content;
  }
  if (!file || file->filename.empty()) return refusal(422, "validation_error", "A file to attach is needed.");
  // Only the file's own name: a path sent with it says nothing here.
  std::string name = file->filename.substr(file->filename.find_last_of("/\\") + 1);
  const std::string extension = folded(name.substr(name.find_last_of('.') + 1));
  // A PDF needs both the extension and the "%PDF-" start. Other bytes named "x.pdf" become a plain
  // "file", which setMain refuses.
  const bool pdf = extension == "pdf" && file->content.compare(0, 5, "%PDF-") == 0;
  const std::string kind = pdf                                                                  ? "pdf"
                           : (extension == "png" || extension == "jpg" || extension == "jpeg")  ? "image"
                           : (extension == "csv" || extension == "xlsx" || extension == "json") ? "data"
                                                                                                : "file";
  json attachment{{"id", "att-" + std::to_string(_nextAttachment++)},
                  {"name", name},
                  {"kind", kind},
                  {"role", role},
                  {"mime", file->contentType.empty() ? "application/octet-stream" : file->contentType},
                  {"size_bytes", std::int64_t(file->content.size())},
                  {"created_at", utcNow()},
                  {"created_by_name", _adder},
                  {"added_by_me", true}};
  // The bytes are kept apart from the description, under its id, so that lists of attachments stay
  // small and setMain can fetch them.
  kept.stored[attachment["id"]] = file->content;
  kept.attachments.push_back(attachment);
  return FixtureReply::json(201, attachment.dump());
}

// Makes an attachment the main file and turns the main file so far into an attachment. The old one
// must be described and its bytes taken before the fields change, because attachmentsOf reads
// those same fields. The chosen file then leaves the attachments and the paper's version moves on.
FixtureReply FixturePapers::setMain(Kept& kept, const std::string& attachmentId) {
  const auto found = std::find_if(kept.attachments.begin(), kept.attachments.end(), [&](const json& each) {
    return each.value("id", std::string()) == attachmentId;
  });
  if (found == kept.attachments.end()) return refusal(404, "not_found", "This paper has no such file.");
  if (found->value("kind", std::string()) != "pdf" || found->value("role", std::string()) == "poster")
    return refusal(422, "validation_error", "Only a PDF that is not a poster can be the main file.");
  // The main file so far stays with the paper as an attachment.
  if (kept.paper.value("has_file", false)) {
    const json before = attachmentsOf(kept)["main"];
    // An uploaded PDF is held in memory; a scripted one is read from its path, here for the last
    // time, since the path is cleared below.
    std::string bytes = kept.pdf.empty() && !kept.pdfPath.empty() ? fileBytes(kept.pdfPath) : kept.pdf;
    json previous{
        {"id", "att-" + std::to_string(_nextAttachment++)},
        {"name", before.value("name", std::string("Paper.pdf"))},
        {"kind", "pdf"},
        {"role", "previous_main"},
        {"mime", "application/pdf"},
        {"size_bytes", std::int64_t(bytes.size())},
        {"created_at", before.value("added_at", std::string())},
        {"created_by_name", kept.paper.value("added_by", json::object()).value("name", std::string())},
        {"added_by_me", false}};
    kept.stored[previous["id"]] = std::move(bytes);
    kept.attachments.push_back(std::move(previous));
  }
  // Searched again, because the push above can invalidate `found`. The copy is needed too, as the
  // entry itself is erased a few lines later.
  const json chosen = *std::find_if(kept.attachments.begin(), kept.attachments.end(), [&](const json& each) {
    return each.value("id", std::string()) == attachmentId;
  });
  kept.pdf = kept.stored[attachmentId];
  kept.stored.erase(attachmentId);
  // The path and the scripted description belong to the old file. Left in place, they would go on
  // describing it.
  kept.pdfPath.clear();
  kept.mainName = chosen.value("name", std::string());
  kept.scriptedMain = nullptr;
  kept.attachments.erase(std::remove_if(kept.attachments.begin(), kept.attachments.end(),
                                        [&](const json& each) { return each == chosen; }),
                         kept.attachments.end());
  kept.paper["has_file"] = true;
  // The old count goes first, so a PDF whose pages can't be counted shows no number instead of the
  // former file's.
  kept.paper.erase("page_count");
  if (const auto pages = pdfPageCount(kept.pdf)) kept.paper["page_count"] = *pages;
  kept.paper["version"] = kept.paper.value("version", 1) + 1;
  json answer = attachmentsOf(kept);
  answer["reprocess_suggested"] = true;
  return FixtureReply::json(200, answer.dump());
}

// Answers one paper's request; `rest` is the path after the id, either empty or starting with a
// slash. The order matters: marks go to their own function first, the writes follow, whatever is
// left that is not a GET is refused, and only reads get past that point. Expects the lock to be
// held, since it changes the entry in place.
FixtureReply FixturePapers::paperReply(std::int64_t id, const std::string& rest,
                                       const RecordedRequest& request) {
  const auto found = _papers.find(id);
  if (found == _papers.end()) return noPaper();
  Kept& kept = found->second;
  countPages(kept);
  const json& paper = kept.paper;
  // Every paper of the library can be marked, not only the scripted ones.
  if (_markAnswer && (rest == "/annotations" || rest == "/annotations/sync"))
    return _markAnswer(id, paper.value("project_id", std::string()), request);
  if (request.method == "PUT" && rest == "/read-state") {
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_object()) {
      if (body.contains("state")) kept.paper["read_state"] = body["state"];
      return FixtureReply::json(200, body.dump());
    }
    return refusal(400, "bad_request", "The request body is not a JSON object.");
  }
  // The library's own writes: each moves the paper's version on.
  const auto changed = [&]() {
    // Raises the version by one and answers with the whole paper, so the client has the new
    // version for its next write.
    kept.paper["version"] = kept.paper.value("version", 1) + 1;
    return FixtureReply::json(200, kept.paper.dump());
  };
  // These switches come as request parameters, not in a body. Anything but "true", a missing one
  // included, means off.
  const auto flag = [&](const char* key) {
    const auto values = request.paramValues(key);
    return !values.empty() && values.front() == "true";
  };
  if (request.method == "PUT" && rest == "/star") {
    kept.paper["is_starred"] = flag("starred");
    return changed();
  }
  if (request.method == "PUT" && rest == "/archived") {
    if (flag("archived"))
      kept.paper["archived_at"] = utcNow();
    else
      kept.paper.erase("archived_at");
    return changed();
  }
  if (request.method == "PUT" && rest == "/folders") {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("folder_ids", json()).is_array())
      return refusal(422, "validation_error", "A list of folders is needed.");
    kept.paper["folder_ids"] = body["folder_ids"];
    return changed();
  }
  if (request.method == "PATCH" && rest.empty()) {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(400, "bad_request", "The request body is not a JSON object.");
    // The id must stay what _papers files the paper under, and the project is not changed this
    // way. "base_version" belongs to the request and is not stored; it isn't compared with the
    // paper's version here.
    for (const auto& [key, value] : body.items())
      if (key != "id" && key != "base_version" && key != "project_id") kept.paper[key] = value;
    return changed();
  }
  if (request.method == "PUT" && rest == "/funding") {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("funding", json()).is_array())
      return refusal(422, "validation_error", "A list of funders is needed.");
    // The rows are checked into a list of their own, so one without a funder refuses the request
    // before the record has changed.
    json rows = json::array();
    for (const json& row : body["funding"]) {
      const std::string funder = row.is_object() ? row.value("funder", std::string()) : std::string();
      if (funder.empty()) return refusal(422, "validation_error", "Each funding row names its funder.");
      rows.push_back(row);
    }
    if (!kept.record.is_object()) kept.record = json::object();
    kept.record["funding"] = std::move(rows);
    // Funding belongs to the record, so its own version moves and the paper's stays. A record
    // without one starts from the paper's version.
    kept.record["sync_version"] = kept.record.value("sync_version", paper.value("version", 1)) + 1;
    return FixtureReply::json(200, recordOf(kept).dump());
  }
  if (request.method == "POST" && rest == "/attachments") return addAttachment(kept, request);
  if (request.method == "POST" && rest == "/versions/import") return importVersion(kept, request);
  // Cuts the language out from between "/summaries/" with its 11 characters and "/translate" with
  // its 10: "/summaries/de/translate" has 23, which leaves the 2 of "de".
  if (request.method == "POST" && rest.starts_with("/summaries/") && rest.ends_with("/translate"))
    return translateSummary(kept, rest.substr(11, rest.size() - 11 - 10));
  // The same cut with 13 and 5 characters: "/attachments/att-3/main" gives "att-3".
  if (request.method == "POST" && rest.starts_with("/attachments/") && rest.ends_with("/main"))
    return setMain(kept, rest.substr(13, rest.size() - 13 - 5));
  if (request.method == "DELETE" && rest.empty()) {
    // To the bin, where Restore finds it.
    kept.paper["deleted_at"] = utcNow();
    kept.paper["version"] = kept.paper.value("version", 1) + 1;
    return FixtureReply::json(204, "");
  }
  if (request.method == "POST" && rest == "/restore") {
    // The key is erased, not set to null, because hasTitle takes a paper with the key as deleted.
    kept.paper.erase("deleted_at");
    return changed();
  }
  if (request.method == "POST" && rest == "/tags") {
    const json body = json::parse(request.body, nullptr, false);
    const std::string name = body.is_object() ? body.value("name", std::string()) : std::string();
    if (name.empty()) return refusal(422, "validation_error", "A tag needs a name.");
    // The project's tag of that name, or a new one.
    json tag;
    // Tag ids are the service's, across projects; the name is the project's.
    std::int64_t nextTag = 1;
    for (const auto& [projectId, counts] : _counts)
      for (const json& each : counts.value("tags", json::array()))
        nextTag = std::max(nextTag, each.value("id", std::int64_t{0}) + 1);
    for (const auto& [otherId, other] : _papers) {
      for (const json& each : other.paper.value("tags", json::array())) {
        nextTag = std::max(nextTag, each.value("id", std::int64_t{0}) + 1);
        // A tag that a paper of the project carries is taken with its id and its own spelling, so
        // asking for "maths" adds the existing "Maths".
        if (other.paper.value("project_id", std::string()) == paper.value("project_id", std::string()) &&
            folded(each.value("name", std::string())) == folded(name))
          tag = {{"id", each["id"]}, {"name", each["name"]}, {"color", each.value("color", json())}};
      }
    }
    if (tag.is_null()) tag = {{"id", nextTag}, {"name", name}, {"color", "gray"}};
    // A paper that has the tag already is answered as changed, without a second copy of the tag.
    for (const json& each : paper.value("tags", json::array()))
      if (each.value("id", std::int64_t{0}) == tag.value("id", std::int64_t{0})) return changed();
    kept.paper["tags"].push_back(tag);
    return changed();
  }
  if (request.method == "POST" && rest.starts_with("/tag-suggestions/")) {
    // Taken or turned down, the suggestion leaves the paper.
    const std::string suggestion = rest.substr(17, rest.find('/', 17) - 17);
    json left = json::array();
    for (const json& each : paper.value("tag_suggestions", json::array())) {
      if (std::to_string(each.value("id", std::int64_t{0})) == suggestion) {
        // An accepted suggestion becomes a tag; a rejected one is just not carried over to `left`.
        if (rest.ends_with("/accept") && each.contains("name")) kept.paper["tags"].push_back(each);
        continue;
      }
      left.push_back(each);
    }
    kept.paper["tag_suggestions"] = std::move(left);
    return changed();
  }
  // The processing steps a paper is sent to: queued, as a busy service answers.
  for (const char* step :
       {"/process", "/index", "/parse", "/references/parse", "/media/extract", "/figures-tables"})
    if (request.method == "POST" && rest == step)
      return FixtureReply::json(202, json{{"status", "queued"}, {"paper_id", id}}.dump());
  if (request.method != "GET")
    return refusal(405, "method_not_allowed", "This paper does not take that change.");
  if (rest.empty()) {
    // The scripted page's own fields, with the paper as it stands over them.
    json page = kept.detail.is_object() ? kept.detail : json::object();
    for (const auto& [key, value] : paper.items()) page[key] = value;
    return FixtureReply::json(200, page.dump());
  }
  if (rest == "/record") return FixtureReply::json(200, recordOf(kept).dump());
  if (rest == "/file") {
    const std::string bytes = kept.pdf.empty() && !kept.pdfPath.empty() ? fileBytes(kept.pdfPath) : kept.pdf;
    if (bytes.empty()) return refusal(404, "not_found", "This paper has no PDF.");
    return FixtureReply::bytes(200, bytes, "application/pdf");
  }
  if (rest == "/attachments") return FixtureReply::json(200, attachmentsOf(kept).dump());
  if (rest == "/summary")
    return kept.summary.is_object() ? FixtureReply::json(200, kept.summary.dump())
                                    : refusal(404, "not_found", "No summary yet");
  if (rest == "/summaries" && kept.summaries.is_object())
    return FixtureReply::json(200, kept.summaries.dump());
  if (rest == "/summaries")
    return FixtureReply::json(200, json{{"preferred_language", "en"},
                                        {"paper_language", paper.value("language", std::string("en"))},
                                        {"summaries", json::array()}}
                                       .dump());
  // Reached only when no function for the marks was set, as that one answers this path further up.
  if (rest == "/annotations") return FixtureReply::json(200, json{{"annotations", json::array()}}.dump());
  if (rest == "/media" || rest == "/references" || rest == "/notes")
    return FixtureReply::json(200, json::array().dump());
  if (rest == "/exhibits")
    return FixtureReply::json(200, json{{"tables", json::array()}, {"equations", json::array()}}.dump());
  if (rest == "/queue") return FixtureReply::json(200, json{{"queued", false}}.dump());
  if (rest == "/read-state") return FixtureReply::json(200, json{{"last_page", 1}}.dump());
  if (rest == "/citation-stats")
    return FixtureReply::json(200, json{{"total", 0},
                                        {"influential", 0},
                                        {"self_citations", 0},
                                        {"has_breakdown", false},
                                        {"looked_up", false}}
                                       .dump());
  if (rest == "/significance") {
    json body{{"relevance_known", paper.contains("significance")}, {"factors", json::array()}};
    if (paper.contains("significance")) body["score"] = paper["significance"];
    return FixtureReply::json(200, body.dump());
  }
  return refusal(404, "not_found", "This paper has no such page.");
}

// Requests that are not GET and succeeded are followed by a save. reply has let go of the lock by
// the time it returns, so it is taken anew here.
FixtureReply FixturePapers::answer(const RecordedRequest& request) {
  FixtureReply answered = reply(request);
  if (request.method != "GET" && answered.status < 300) {
    std::lock_guard lock(_mutex);
    save();
  }
  return answered;
}

FixtureReply FixturePapers::reply(const RecordedRequest& request) {
  std::unique_lock lock(_mutex);
  // Done before the routing, so that the list and the single papers show the same, current numbers
  // of marks.
  refreshMarkCounts();
  // Answered by the note store, which reads the paper back from here.
  if (request.method == "POST" && request.path.ends_with("/notes/append") && _appendNote) {
    // The function is copied and the lock released before the call, because the note store asks
    // this object for the paper and would otherwise wait for a lock held here.
    const auto append = _appendNote;
    lock.unlock();
    return append(request);
  }
  // Writes to the library as a whole get the first look; without a value the request was not one
  // of them and goes on below.
  if (auto written = libraryWrite(request)) return *written;
  if (request.method == "GET" && request.path == _apiBase + "/papers") {
    // The papers are copied under the lock, which is then released, so the folder function and the
    // narrowing, sorting and paging run without it. countPages comes before each copy so that the
    // list shows the page counts.
    json listed = json::array();
    for (const std::int64_t id : _order) {
      Kept& kept = _papers.at(id);
      countPages(kept);
      listed.push_back(kept.paper);
    }
    const auto project = request.paramValues("project_id");
    const auto layout = _layout;
    lock.unlock();
    FolderParents parents;
    if (layout && !project.empty())
      for (const auto& [id, parent] : layout(project.front()))
        if (parent) parents.emplace(id, *parent);
    return FixtureReply::json(200, narrowedPaperList(listed, request, parents).dump());
  }
  const std::string projects = _apiBase + "/projects/";
  const std::string countsTail = "/library/counts";
  if (request.method == "GET" && request.path.starts_with(projects) && request.path.ends_with(countsTail)) {
    const std::string projectId =
        request.path.substr(projects.size(), request.path.size() - projects.size() - countsTail.size());
    // Needed before countsOf, which would throw for a project that has no counts.
    if (!_counts.count(projectId)) return refusal(404, "not_found", "No such project.");
    return FixtureReply::json(200, countsOf(projectId).dump());
  }
  const std::string papers = _apiBase + "/papers/";
  if (!request.path.starts_with(papers)) return noPaper();
  const std::string tail = request.path.substr(papers.size());
  const std::size_t slash = tail.find('/');
  // For "12/summary" this is "12", and the rest passed on is "/summary". Without a slash substr
  // takes the whole tail and the rest is empty. The digits are tested because std::stoll would
  // throw on other text.
  const std::string idText = tail.substr(0, slash);
  if (idText.empty() ||
      !std::all_of(idText.begin(), idText.end(), [](unsigned char c) { return std::isdigit(c); }))
    return noPaper();
  return paperReply(std::stoll(idText), slash == std::string::npos ? std::string() : tail.substr(slash),
                    request);
}

}  // namespace quorvel::test
