/*
 * Plays the service's library import: a posted bibliography, with an optional ZIP of PDFs, is
 * either previewed or started as a run that is then polled by id. Both ways go through report(),
 * which sorts the references into ready, duplicate and error and pairs the ready ones with PDFs.
 * No work goes on in the background: a run's progress is worked out from the clock at each poll,
 * and the first poll after its time is up puts the papers into the shared paper store. answer()
 * holds the mutex for the whole request, which covers the runs and the idempotency keys that the
 * other methods use.
 */
#include "fixture_imports.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <sstream>

namespace quorvel::test {

namespace {

using nlohmann::json;

// Wall clock time rather than a steady clock, because the value goes into run ids that a later
// process compares with its own time.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string lower(std::string text) {
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which bytes above 127 can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here; otherwise substr would be given npos as its start and throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string baseName(const std::string& path) {
  std::string name = path;
  const auto colon = name.find(':');
  // Mendeley and JabRef write "name.pdf:path:application/pdf" or ":path:PDF".
  if (colon != std::string::npos) {
    // The stream has its own copy of the text, so `name` can be replaced while the parts are read.
    // The last part ending in ".pdf" wins: "a.pdf:files/7/a.pdf:application/pdf" leaves
    // "files/7/a.pdf", which the slash step cuts to "a.pdf".
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, ':'))
      if (lower(part).size() > 4 && lower(part).substr(lower(part).size() - 4) == ".pdf") name = part;
  }
  // Both kinds of slash count. A path that ends in one, such as a ZIP's directory entry, gives an
  // empty name, and zipFiles() drops it.
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string partOf(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name) return part.content;
  return {};
}

// Tells a missing part from an empty one, which partOf() can't: a request without "references" is
// refused, while an empty bibliography is accepted and yields no entries.
bool hasPart(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name) return true;
  return false;
}

// "ready" and "imported" are one tally, since an entry changes from the first to the second when
// its run ends; `preview` decides which name it is answered under. PDFs are counted on those
// entries alone.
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
  // The added space ends the last word, which would otherwise never be inserted. "Deep Learning-2"
  // gives "deep", "learning" and "2".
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
  // The file field and the key are tried in the same pass, so when both name a PDF in the archive,
  // the one that comes first there is taken. `used` holds lower-cased names, hence the lower() on
  // each lookup.
  for (const std::string& pdf : pdfs)
    if (!used.count(lower(pdf)) && ((!file.empty() && lower(pdf) == file) || lower(pdf) == byKey)) return pdf;
  const std::set<std::string> words = wordsOf(reference.value("title", std::string()));
  for (const std::string& pdf : pdfs) {
    // Cutting four characters relies on the names ending in ".pdf", which report() sees to. The
    // whole stem has to be one word: "attention.pdf" fits the title "Attention Is All You Need",
    // while "attention-2017.pdf" fits no title, as words hold no hyphens.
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

// `papers` is shared with the rest of the service: it is asked for titles already in the library
// and takes the papers of a finished run. A run lasts ten seconds unless the store sets "run_ms".
FixtureImports::FixtureImports(const json& store, std::shared_ptr<FixturePapers> papers)
    : _projectId(store.value("project_id", std::string())),
      _runMs(store.value("run_ms", std::int64_t{10000})),
      _papers(std::move(papers)) {}

// The "*" stands for the run id. These paths have to match the ones answer() compares against.
std::vector<std::pair<std::string, std::string>> FixtureImports::routes(const std::string& apiBase) const {
  const std::string project = apiBase + "/projects/" + _projectId;
  return {{"POST", project + "/papers/library-import"}, {"GET", project + "/papers/library-imports/*"}};
}

json FixtureImports::readReferences(const std::string& format, const std::string& text) {
  return readBibliography(format, text);
}

std::vector<std::string> FixtureImports::zipNames(const std::string& bytes) {
  std::vector<std::string> names;
  for (const auto& [name, content] : zipFiles(bytes)) names.push_back(name);
  return names;
}

std::vector<std::pair<std::string, std::string>> FixtureImports::zipFiles(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto& [path, content] : zipEntries(bytes)) {
    std::string name = baseName(path);
    if (!name.empty()) files.emplace_back(std::move(name), std::move(content));
  }
  return files;
}

std::vector<std::pair<std::string, std::string>> FixtureImports::zipEntries(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> files;
  const std::string signature("PK\x03\x04", 4);
  // Entries are found by scanning for the signature of a local file header, not through the ZIP's
  // central directory. The fixed part of that header is 30 bytes, so a match with fewer bytes left
  // ends the loop.
  for (std::size_t at = bytes.find(signature); at != std::string::npos && at + 30 <= bytes.size();
       at = bytes.find(signature, at + 4)) {
    // ZIP numbers are little-endian and the offsets count from the header's start. The highest
    // byte read is at offset 29, within the 30 the loop has checked.
    const auto u16 = [&](std::size_t offset) {
      return std::size_t(static_cast<unsigned char>(bytes[at + offset])) |
             (std::size_t(static_cast<unsigned char>(bytes[at + offset + 1])) << 8);
    };
    const auto u32 = [&](std::size_t offset) { return u16(offset) | (u16(offset + 2) << 16); };
    const std::size_t length = u16(26);
    if (at + 30 + length > bytes.size()) break;
    std::string name = bytes.substr(at + 30, length);
    if (name.empty()) continue;
    // Stored or deflated data that the local header gives the size of; other
    // entries keep their name only.
    const std::size_t method = u16(8);
    // Archives written as a stream can have zero here and give the sizes after the data; such an
    // entry is listed with empty content.
    const std::size_t packed = u32(18);
    const std::size_t size = u32(22);
    // The data starts after the name and the extra field, whose length is at offset 28 and may
    // differ from one entry to the next.
    const std::size_t data = at + 30 + length + u16(28);
    std::string content;
    if (packed > 0 && data + packed <= bytes.size()) {
      if (method == 0) {
        content = bytes.substr(data, packed);
      } else if (method == 8) {
        content.resize(size);
        z_stream stream{};
        // Negative window bits tell zlib to expect raw deflate data, as ZIP entries carry no zlib
        // header or checksum.
        if (inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
          stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
          stream.avail_in = static_cast<uInt>(packed);
          stream.next_out = reinterpret_cast<Bytef*>(content.data());
          stream.avail_out = static_cast<uInt>(size);
          // All input and the full output size are given at once, so one call has to reach the end
          // of the stream. Damaged data or a declared size that is too small gives another result,
          // and the entry then keeps its name without content.
          if (inflate(&stream, Z_FINISH) != Z_STREAM_END) content.clear();
          inflateEnd(&stream);
        } else {
          content.clear();
        }
      }
    }
    files.emplace_back(std::move(name), std::move(content));
  }
  return files;
}

// With `kept` null this is a preview, and the PDFs' bytes are not held on to. Otherwise each ready
// reference is added to `kept` with the bytes of its PDF, empty when none matched.
json FixtureImports::report(const RecordedRequest& request, std::vector<Reference>* kept) const {
  const std::string folder = trim(partOf(request, "folder"));
  const json references = readReferences(partOf(request, "format"), partOf(request, "references"));
  std::vector<std::string> pdfs;
  std::map<std::string, std::string> pdfBytes;
  for (auto& [name, content] : zipFiles(partOf(request, "archive"))) {
    if (!lower(name).ends_with(".pdf")) continue;
    pdfs.push_back(name);
    if (kept) pdfBytes[name] = std::move(content);
  }
  // `titles` gathers ready entries alone, so a reference refused for its missing year does not
  // turn a later one with the same title into a duplicate.
  std::set<std::string> used;
  std::set<std::string> titles;
  json entries = json::array();
  for (const json& reference : references) {
    json entry{{"key", reference.at("key")}, {"title", reference.at("title")}};
    const std::string title = reference.at("title").get<std::string>();
    const std::string line = "Line " + std::to_string(reference.value("line", 0)) + ": ";
    // The first check that fits decides the status, so an unreadable reference keeps its own error
    // text and a title is compared with others after title and year are known to be there.
    if (!reference.value("error", std::string()).empty()) {
      entry["status"] = "error";
      entry["reason"] = reference.at("error");
    } else if (trim(title).empty()) {
      entry["status"] = "error";
      entry["reason"] = line + "this reference has no title.";
    } else if (reference.value("year", std::string()).empty()) {
      entry["status"] = "error";
      entry["reason"] = line + "this reference has no year, so it cannot be told apart from others.";
    } else if (titles.count(lower(title)) || _papers->hasTitle(_projectId, title)) {
      entry["status"] = "duplicate";
      entry["reason"] = titles.count(lower(title)) ? "The same title comes earlier in this file."
                                                   : "A paper with this title is already in the library.";
    } else {
      entry["status"] = "ready";
      titles.insert(lower(title));
      std::string pdf = matchPdf(reference, pdfs, used);
      if (!pdf.empty()) {
        entry["pdf"] = pdf;
        used.insert(lower(pdf));
      }
      // The bytes can be moved out because `used` stops a PDF's name from being matched a second
      // time.
      if (kept) kept->push_back({reference, pdf.empty() ? std::string() : std::move(pdfBytes[pdf])});
    }
    entry["folders"] = folder.empty() ? json::array() : json::array({folder});
    entries.push_back(std::move(entry));
  }
  return {{"preview", true}, {"counts", counts(entries, true)}, {"entries", entries}};
}

FixtureReply FixtureImports::start(const RecordedRequest& request) {
  const std::string key = request.header("idempotency-key");
  if (!key.empty()) {
    // A repeated key gets the run it started before, whatever the new request holds, so a client
    // that retries does not import twice.
    if (const auto kept = _byKey.find(key); kept != _byKey.end()) return runReply(kept->second);
  }
  std::vector<Reference> ready;
  json entries = report(request, &ready).at("entries");
  const json tally = counts(entries, true);
  // The id carries the start and the counts, so a demo service started again
  // still answers for it.
  const std::int64_t started = nowMs();
  // Three ready, one duplicate and two errors started at 1700000000000 give
  // "lib-1700000000000-3-1-2-6". runReply() parses this same form, so both have to change
  // together.
  const std::string id = "lib-" + std::to_string(started) + "-" +
                         std::to_string(tally.at("ready").get<int>()) + "-" +
                         std::to_string(tally.at("duplicate").get<int>()) + "-" +
                         std::to_string(tally.at("error").get<int>()) + "-" + std::to_string(entries.size());
  _runs[id] = Run{started, std::move(entries), false, trim(partOf(request, "folder")), std::move(ready)};
  if (!key.empty()) _byKey[key] = id;
  return runReply(id);
}

FixtureReply FixtureImports::runReply(const std::string& id) {
  auto found = _runs.find(id);
  if (found == _runs.end()) {
    // A run of an earlier demo service: its start and counts come from its id.
    std::int64_t started = 0;
    int ready = 0, duplicate = 0, error = 0, total = 0;
    // All five numbers must be read, or the id counts as unknown. The entries are rebuilt from the
    // three status counts with made-up keys and no titles.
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
    // Marked as added from the start, because the id holds neither references nor PDFs from which
    // papers could be made.
    found = _runs.emplace(id, Run{started, std::move(entries), true, {}, {}}).first;
  }
  Run& run = found->second;
  const std::int64_t total = std::int64_t(run.entries.size());
  const std::int64_t elapsed = nowMs() - run.startedMs;
  json body{{"run_id", id}, {"total", total}};
  // With a run time of 10000 ms the run is queued for the first 1000 and running after that; six
  // entries at 4000 ms show a progress of 6 * 4000 / 10000 = 2. A run time of zero skips this
  // branch and is done at the first reply.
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
  // Happens once per run, in the first reply after its time is up; a run that nobody polls to the
  // end adds no papers. Later polls find `added` set and just repeat the report.
  if (!run.added) {
    run.added = true;
    // Filed where the import was asked to file them: the folder is made when
    // the project has none of that name yet.
    json folders = json::array();
    if (!run.folder.empty())
      if (const auto folderId = _papers->folderAt(_projectId, run.folder)) folders.push_back(*folderId);
    for (Reference& reference : run.ready) {
      const json& read = reference.read;
      json paper{{"project_id", _projectId},
                 {"title", read.value("title", std::string())},
                 {"authors", read.value("authors", json::array())},
                 {"folder_ids", folders},
                 {"external_source", "library_import"}};
      // std::stoll throws on text that doesn't start with a number, so a year like "n.d." is left
      // out of the paper. "2019a" passes and becomes 2019.
      if (const std::string year = read.value("year", std::string()); !year.empty() && std::isdigit(year[0]))
        paper["year"] = std::stoll(year);
      if (!read.value("venue", std::string()).empty()) paper["venue"] = {{"name", read["venue"]}};
      if (!read.value("doi", std::string()).empty()) paper["doi"] = read["doi"];
      if (!read.value("abstract", std::string()).empty()) paper["abstract"] = read["abstract"];
      _papers->add(std::move(paper), std::move(reference.pdf));
    }
    // The PDFs have been moved out by now; later replies need just `entries`, which stays.
    run.ready.clear();
  }
  body["status"] = "done";
  body["progress"] = total;
  body["report"] = {{"preview", false}, {"counts", counts(entries, false)}, {"entries", entries}};
  return FixtureReply::json(200, body.dump());
}

FixtureReply FixtureImports::answer(const std::string& apiBase, const RecordedRequest& request) {
  // start() and runReply() take no lock of their own and rely on this one.
  std::lock_guard lock(_mutex);
  const std::string project = apiBase + "/projects/" + _projectId;
  if (request.method == "POST" && request.path == project + "/papers/library-import") {
    if (!hasPart(request, "references"))
      return FixtureReply::json(
          422, R"({"error":{"code":"invalid","message":"Choose a bibliography to import."}})");
    // Any other mode, or none, is a preview, which stores no run and adds no papers.
    if (partOf(request, "mode") == "start") return start(request);
    return FixtureReply::json(200, report(request).dump());
  }
  const std::string runs = project + "/papers/library-imports/";
  // The rest of the path is the run id. An empty one matches no run and can't be parsed, so it
  // ends in a 404.
  if (request.method == "GET" && request.path.compare(0, runs.size(), runs) == 0)
    return runReply(request.path.substr(runs.size()));
  return gone();
}

}  // namespace quorvel::test
