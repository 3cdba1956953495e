/*
 * Answers the HTTP requests of a writing service from memory: lists, writings, their files,
 * versions, checkpoints, exports and compiles. A request enters through answer(), which takes
 * _mutex, picks a handler from the method and path segments and keeps the lock until the reply is
 * built, so the handlers and their helpers take no lock themselves. A writing's detail holds one
 * JSON node per file but not its contents: text is read and replaced through the callbacks in
 * _sources and _writers, bytes sit in _uploaded, each keyed by writing id and file id. A compile
 * is queued under the lock and later done by runCompile(), which lets go of the lock while the
 * compiler works. Lists, writings, sources and bytes are added before the calls that read them,
 * such as routes() and addCheckpoints().
 */
#include "fixture_writings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <exception>
#include <memory>

#include "fixture_collab.h"
#include "fixture_imports.h"
#include "fixture_utc_time.h"

namespace quorvel::test {

namespace {

using nlohmann::json;

// Gives refusals one shape, an object "error" holding "code" and "message", so a client can read
// any of them alike.
FixtureReply writingRefusal(int status, const std::string& code, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

// Takes what follows the last dot, in lower case and without the dot: "Plot.PNG" gives "png" and
// "data.tar.gz" gives "gz". A name without a dot, or ending in one, gives an empty string, which
// matches no entry of the tables below.
std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Decides how an upload or an imported entry is kept: a name listed here becomes a co-edited text
// file, anything else, a name without an extension included, becomes stored bytes.
bool isTextName(const std::string& name) {
  static const std::set<std::string> text{"tex", "bib", "typ", "md", "txt", "sty", "cls", "bst", "csv"};
  return text.contains(extensionOf(name));
}

// addFile() writes this type into the node of a binary file, and files() sends it as the content
// type when the bytes are read back. An extension that is not in the table falls back to the
// general binary type.
std::string mimeOf(const std::string& name) {
  static const std::map<std::string, std::string> types{{"png", "image/png"},     {"jpg", "image/jpeg"},
                                                        {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
                                                        {"svg", "image/svg+xml"}, {"pdf", "application/pdf"}};
  const auto found = types.find(extensionOf(name));
  return found == types.end() ? "application/octet-stream" : found->second;
}

// The part of a form of this name; null when it was not sent.
const RecordedPart* partNamed(const RecordedRequest& request, const std::string& name) {
  // The first part wins when a name is sent twice. The pointer leads into the request, so it is
  // good only as long as the request is.
  for (const RecordedPart& part : request.parts)
    if (part.name == name) return &part;
  return nullptr;
}

// Builds a new string one character at a time, so the ampersand that starts an escape is never
// escaped again. The result can stand as element text or inside double quotes.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A rich-text file is kept as its document's JSON; its export holds the
// words, one block a line. Any other file is its text.
void appendBlockText(const json& node, std::string& out) {
  // A text node ends the recursion: its words are added with no line break, so several runs of one
  // paragraph stay on one line.
  if (node.value("type", std::string()) == "text") {
    out += node.value("text", std::string());
    return;
  }
  const auto children = node.find("content");
  // A node without children, such as an empty paragraph or an image, adds no words of its own.
  if (children == node.end() || !children->is_array()) return;
  // A block that holds text directly is one line, so no break goes between its children. A block
  // that holds only other blocks gets a break after each of them.
  const bool leafBlock = std::any_of(children->begin(), children->end(), [](const json& child) {
    return child.value("type", std::string()) == "text";
  });
  for (const json& child : *children) {
    appendBlockText(child, out);
    // The look at the last character keeps nested blocks from ending a line twice. Two list items,
    // each wrapping one paragraph, "a" and "b", give "a\nb\n": the paragraph's break is added
    // inside the item, and neither the item nor the list adds another.
    if (!leafBlock && !out.empty() && out.back() != '\n') out += '\n';
  }
}

// Returns the content unchanged unless it is a JSON object whose type is "doc", so LaTeX, Markdown
// and other plain text pass through untouched.
std::string wordsOf(const std::string& content) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // and so falls into the next line's return.
  const json document = json::parse(content, nullptr, false);
  if (!document.is_object() || document.value("type", std::string()) != "doc") return content;
  std::string out;
  appendBlockText(document, out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

// Makes one paragraph of each line and wraps them in the few parts a Word document needs, packed
// by zipOf(). The text is expected to be plain words, as wordsOf() gives them; markup in it would
// show as literal characters.
std::string docxOf(const std::string& text) {
  std::string body;
  std::size_t at = 0;
  // The comparison includes the end of the text, so an empty text still gives one empty paragraph
  // and a final line break gives an empty last one. For "a\nb", at runs 0, 2, 4 and stops, after
  // two paragraphs.
  while (at <= text.size()) {
    // On the last line find() returns npos, the largest value, and std::min turns that into the
    // end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // Without the preserve attribute a reader may drop spaces at the start and end of a line.
    body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlEscaped(text.substr(at, end - at)) +
            "</w:t></w:r></w:p>";
    at = end + 1;
  }
  const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
  // The document's path appears three times, as the override's part name, as the relationship's
  // target and as the entry's own name. They have to change together, or a reader cannot find the
  // text.
  return FixtureWritings::zipOf(
      {{"[Content_Types].xml",
        head +
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
            R"(</Types>)"},
       {"_rels/.rels",
        head +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
            R"(</Relationships>)"},
       {"word/document.xml",
        head +
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
            body + "</w:body></w:document>"}});
}

namespace {

// Computes the CRC-32 that ZIP headers carry, one table lookup for each byte. Empty input gives 0,
// since the starting value and the final exclusive-or cancel out, which is what an empty entry
// needs.
std::uint32_t crc32Of(const std::string& bytes) {
  // The table is built on the first call only, and the language makes that first initialization
  // safe when several threads arrive at once.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Works out one entry by shifting its index through eight steps, one for each bit, lowest
      // bit first.
      for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFU;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

// Appends the lowest bytes of the value, least significant first, as ZIP fields are stored: the
// value 20 in 2 bytes becomes 0x14, 0x00. Higher bytes that do not fit are dropped, and bytes must
// not exceed 4, since a shift by 32 is undefined for this type.
void putLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFU);
}

// Both routes() and answer() ask this, so the compile routes are listed for the same formats that
// are answered. Markdown and plain writings give false.
bool compiled(const json& detail) {
  const std::string format = detail.value("format", std::string());
  return format == "latex" || format == "typst";
}

// Compares whole paths exactly, with case. A rename passes its own file id as except, so that
// giving a file the path it already has is no conflict.
bool takenPath(const json& files, const std::string& path, const std::string& except = {}) {
  return std::any_of(files.begin(), files.end(), [&](const json& node) {
    return node.value("path", std::string()) == path && node.value("id", std::string()) != except;
  });
}

}  // namespace

// Writes a ZIP archive in one pass: each entry's header, name and bytes go to archive while its
// record for the central directory gathers in a second string, which is appended at the end.
// Entries are stored without compression, so both size fields hold the same number. Names are
// written as given, and a repeated name gives two entries.
std::string FixtureWritings::zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  std::string directory;
  for (const auto& [name, bytes] : entries) {
    // Taken before the header is written, because the directory must point at the header's first
    // byte. A header is 30 bytes, so after a first entry "a.txt" of 3 bytes the next offset is 30
    // + 5 + 3 = 38.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = crc32Of(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto nameSize = static_cast<std::uint32_t>(name.size());
    // Local header: version 2.0, no flags, stored, no time.
    putLittle(archive, 0x04034b50U, 4);
    putLittle(archive, 20, 2);
    putLittle(archive, 0, 2);
    putLittle(archive, 0, 2);
    putLittle(archive, 0, 4);
    putLittle(archive, crc, 4);
    putLittle(archive, size, 4);
    putLittle(archive, size, 4);
    putLittle(archive, nameSize, 2);
    putLittle(archive, 0, 2);
    archive += name;
    archive += bytes;
    // The directory record repeats the values of the local header and adds the offset as its last
    // field; readers find entries through it, so the two have to agree.
    putLittle(directory, 0x02014b50U, 4);
    putLittle(directory, 20, 2);
    putLittle(directory, 20, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 4);
    putLittle(directory, crc, 4);
    putLittle(directory, size, 4);
    putLittle(directory, size, 4);
    putLittle(directory, nameSize, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 2);
    putLittle(directory, 0, 4);
    putLittle(directory, offset, 4);
    directory += name;
  }
  // The directory's position has to be read before it is appended, otherwise it would point past
  // the directory.
  const auto start = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  // This closing record tells a reader where the directory starts and how long it is. With no
  // entries the archive is just these 22 bytes, which is still a valid empty ZIP.
  putLittle(archive, 0x06054b50U, 4);
  putLittle(archive, 0, 2);
  putLittle(archive, 0, 2);
  // The entry count goes into 2-byte fields, so an archive can hold at most 65535 entries in this
  // form.
  putLittle(archive, static_cast<std::uint32_t>(entries.size()), 2);
  putLittle(archive, static_cast<std::uint32_t>(entries.size()), 2);
  putLittle(archive, static_cast<std::uint32_t>(directory.size()), 4);
  putLittle(archive, start, 4);
  putLittle(archive, 0, 2);
  return archive;
}

// The base path is joined straight to "/writings/" in routes() and answer(), so it is given
// without a slash at its end: "/api/v1" leads to "/api/v1/writings/w1".
FixtureWritings::FixtureWritings(FixtureService& service, std::string apiBase, CompilerSetup compilers)
    : _service(service), _apiBase(std::move(apiBase)), _compilers(std::move(compilers)) {}

// The path serves twice: GET on it lists the writings and POST on it creates one. Create also
// reads the project's id from the path's last segment but one.
void FixtureWritings::addList(const std::string& path, const json& list) {
  std::lock_guard lock(_mutex);
  _lists.emplace_back(path, list);
}

// From then on create() answers 403 with this message for the path, before it looks at the body. A
// second call for the same path replaces the message.
void FixtureWritings::refuseCreates(const std::string& path, std::string message) {
  std::lock_guard lock(_mutex);
  _refusedCreates[path] = std::move(message);
}

// The detail needs a string "id"; at() throws without one. An absent "files" becomes an empty
// array because list(), exported() and compileInput() read that key with at(). A writing added
// again under the same id replaces the earlier one.
void FixtureWritings::addWriting(const json& detail) {
  std::lock_guard lock(_mutex);
  json kept = detail;
  if (!kept.contains("files")) kept["files"] = json::array();
  // Named first: the assignment takes its right side (by value) before it
  // looks the key up.
  const std::string id = kept.at("id").get<std::string>();
  _writings[id] = std::move(kept);
}

// The function is called anew whenever the text is needed, for an export, a compile, a copy or a
// checkpoint, so edits made in the meantime are seen. Those calls happen while _mutex is held.
void FixtureWritings::addSource(const std::string& writingId, const std::string& fileId,
                                std::function<std::string()> text) {
  std::lock_guard lock(_mutex);
  _sources[{writingId, fileId}] = std::move(text);
}

// The function is handed the whole new text when a version or a checkpoint is restored. A file
// without one refuses a restored version and keeps its text when a checkpoint is restored.
void FixtureWritings::addWriter(const std::string& writingId, const std::string& fileId,
                                std::function<void(const std::string&)> write) {
  std::lock_guard lock(_mutex);
  _writers[{writingId, fileId}] = std::move(write);
}

// An empty argument leaves what is kept, so path and content can come from two calls in either
// order. Until content has arrived, restoreVersion() answers that the version is not kept.
void FixtureWritings::addVersion(const std::string& writingId, const std::string& versionId,
                                 const std::string& path, const std::string& content) {
  std::lock_guard lock(_mutex);
  auto& kept = _versions[{writingId, versionId}];
  if (!path.empty()) kept.first = path;
  if (!content.empty()) kept.second = content;
}

// Gives the bytes for a file whose node is already in the writing's detail. Without them a read of
// the file answers 404 and a compile leaves the file out.
void FixtureWritings::addBinary(const std::string& writingId, const std::string& fileId, std::string bytes) {
  std::lock_guard lock(_mutex);
  _uploaded[{writingId, fileId}] = std::move(bytes);
}

// Names the routes for the lists and writings held at the moment of the call, so it is called
// after they are added.
std::vector<std::pair<std::string, std::string>> FixtureWritings::routes() const {
  std::lock_guard lock(_mutex);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& kept : _lists) {
    out.emplace_back("GET", kept.first);
    out.emplace_back("POST", kept.first);
  }
  for (const auto& [id, detail] : _writings) {
    const std::string base = _apiBase + "/writings/" + id;
    out.emplace_back("GET", base);
    out.emplace_back("PATCH", base);
    out.emplace_back("DELETE", base);
    out.emplace_back("POST", base + "/restore");
    out.emplace_back("POST", base + "/duplicate");
    // The version's id lies in the middle of the path, ".../versions/{id}/restore", so a prefix
    // route covers them all.
    out.emplace_back("POST", base + "/versions/*");
    out.emplace_back("POST", base + "/files");
    out.emplace_back("POST", base + "/files/upload");
    out.emplace_back("POST", base + "/files/import");
    out.emplace_back("GET", base + "/checkpoints");
    out.emplace_back("POST", base + "/checkpoints");
    out.emplace_back("POST", base + "/checkpoints/*");
    out.emplace_back("GET", base + "/export");
    if (compiled(detail)) {
      out.emplace_back("POST", base + "/compile");
      out.emplace_back("GET", base + "/compiles/*");
    }
    // Every file route an exact one does not answer: the files made here.
    for (const char* method : {"GET", "PATCH", "DELETE"}) out.emplace_back(method, base + "/files/*");
  }
  return out;
}

// Splits what follows the prefix into segments and picks the handler by their count and names:
// ".../writings/w1/files/f1/raw" gives "w1", "files", "f1", "raw". The order of the checks
// matters, since later ones rely on the writing being known and not deleted.
FixtureReply FixtureWritings::answer(const RecordedRequest& request) {
  std::unique_lock lock(_mutex);
  for (const auto& kept : _lists) {
    if (request.method == "GET" && request.path == kept.first) return list(kept.first);
    if (request.method == "POST" && request.path == kept.first) return create(kept.first, request);
  }
  const std::string prefix = _apiBase + "/writings/";
  if (!request.path.starts_with(prefix)) return writingRefusal(404, "not_found", "Not found.");
  const auto parts = pathSegments(request.path.substr(prefix.size()));
  if (parts.empty()) return writingRefusal(404, "not_found", "Not found.");
  const std::string& id = parts[0];
  const auto found = _writings.find(id);
  if (found == _writings.end()) return writingRefusal(404, "not_found", "This writing is not here.");
  json& detail = found->second;
  // Comes before the check for deleted writings, which would otherwise turn away the one request
  // that can bring a writing back. Restoring a writing that was never deleted changes nothing and
  // answers its detail.
  if (parts.size() == 2 && parts[1] == "restore" && request.method == "POST") {
    _deleted.erase(id);
    return FixtureReply::json(200, detail.dump());
  }
  if (_deleted.contains(id)) return writingRefusal(404, "not_found", "This writing was deleted.");
  if (parts.size() == 1 && request.method == "GET") return FixtureReply::json(200, detail.dump());
  if (parts.size() == 1 && request.method == "PATCH") return update(detail, request);
  if (parts.size() == 2 && parts[1] == "duplicate" && request.method == "POST") return duplicate(id);
  if (parts.size() == 4 && parts[1] == "versions" && parts[3] == "restore" && request.method == "POST")
    return restoreVersion(id, detail, parts[2], request);
  // Deleting only marks the id. The detail, files and texts stay, so a restore needs nothing but
  // to remove the mark.
  if (parts.size() == 1 && request.method == "DELETE") {
    _deleted.insert(id);
    FixtureReply reply;
    reply.status = 204;
    // A 204 reply has no body, so it names no content type either.
    reply.contentType.clear();
    return reply;
  }
  if (parts.size() == 2 && parts[1] == "export" && request.method == "GET") return exported(id, request);
  if (parts.size() >= 2 && parts[1] == "checkpoints") return checkpoints(id, detail, parts, request);
  // For a format that is not compiled these paths fall through to the last 404, in line with
  // routes().
  if (parts.size() >= 2 && compiled(detail) && (parts[1] == "compile" || parts[1] == "compiles"))
    return compiles(id, request.method, parts);
  if (parts.size() >= 2 && parts[1] == "files") {
    if (parts.size() == 3 && parts[2] == "upload" && request.method == "POST")
      return upload(id, detail, request);
    if (parts.size() == 3 && parts[2] == "import" && request.method == "POST")
      return importZip(id, detail, request);
    // Of the files made here only the bytes of an upload are read back.
    const bool raw = parts.size() == 4 && parts[3] == "raw";
    if (request.method == "GET" && !raw) return writingRefusal(404, "not_found", "Not found.");
    if (request.method != "GET" && parts.size() > 3) return writingRefusal(404, "not_found", "Not found.");
    // An empty file id stands for the collection itself, where files() accepts a POST to make a
    // file or folder.
    return files(id, request.method, parts.size() > 2 ? parts[2] : std::string(), request);
  }
  return writingRefusal(404, "not_found", "Not found.");
}

// Gives the first list that holds the writing, or an empty string when none does. The caller holds
// the lock.
std::string FixtureWritings::listOf(const std::string& writingId) const {
  for (const auto& [path, listed] : _lists)
    for (const json& item : listed)
      if (item.value("id", std::string()) == writingId) return path;
  return {};
}

// The pointer leads into the list's array, so it must not be kept across a listWriting() call,
// whose push_back can move the rows.
json* FixtureWritings::listItem(const std::string& writingId) {
  for (auto& [path, listed] : _lists)
    for (json& item : listed)
      if (item.value("id", std::string()) == writingId) return &item;
  return nullptr;
}

// Adds a row of the fields a list shows, copied from the detail; later changes to the detail do
// not reach it unless update() mirrors them. The file count is left out because list() works it
// out for each reply. A path that is no list adds nothing.
void FixtureWritings::listWriting(const std::string& listPath, const json& detail) {
  for (auto& [path, listed] : _lists) {
    if (path != listPath) continue;
    listed.push_back({{"id", detail.at("id")},
                      {"title", detail.value("title", std::string())},
                      {"format", detail.value("format", std::string())},
                      {"read_only", false},
                      {"updated_at", detail.value("updated_at", std::string())},
                      {"updated_by_name", detail.value("updated_by_name", std::string())}});
  }
}

// Checks the refusal, then the title, then the format, and keeps nothing until all three pass. The
// new writing starts with one main file and gets a row in the list it was posted to.
FixtureReply FixtureWritings::create(const std::string& listPath, const RecordedRequest& request) {
  if (const auto refused = _refusedCreates.find(listPath); refused != _refusedCreates.end())
    return writingRefusal(403, "forbidden", refused->second);
  const json body = json::parse(request.body, nullptr, false);
  const std::string title = body.is_object() ? body.value("title", std::string()) : std::string();
  // An object without a format means LaTeX. A body that is no object leaves both strings empty and
  // is turned away by the title check.
  const std::string format = body.is_object() ? body.value("format", std::string("latex")) : std::string();
  if (title.find_first_not_of(" \t") == std::string::npos)
    return writingRefusal(422, "invalid", "A writing needs a title.");
  // The main file a new writing of each format starts from.
  struct Start {
    const char* format;
    const char* path;
    const char* content;
    const char* engine;
  };
  // A null engine means the format is not compiled, and the detail then gets no "engine" entry.
  static const Start starts[] = {
      {"latex", "main.tex", "\\documentclass{article}\n\\begin{document}\n\n\\end{document}\n", "pdfLaTeX"},
      {"typst", "main.typ", "= Introduction\n", "Typst"},
      {"markdown", "main.md", "# Introduction\n", nullptr},
      {"plain", "main.txt", "", nullptr},
  };
  const auto start = std::find_if(std::begin(starts), std::end(starts),
                                  [&](const Start& each) { return format == each.format; });
  if (start == std::end(starts)) return writingRefusal(422, "invalid", "Unknown format: " + format);
  // One counter numbers everything made here, so no two ids share a number. With the counter at 5
  // the writing is "demo-w-made-5" and its main file, made further down by addFile(), is
  // "demo-f-made-6".
  const std::string id = "demo-w-made-" + std::to_string(_nextId++);
  // The project is the list's: ".../projects/{p}/writings".
  const auto segments = pathSegments(listPath);
  // For the list "/api/v1/projects/p1/writings" the five segments give index 3, "p1", as the
  // project. A path with fewer than two segments gives an empty project.
  json detail{{"id", id},
              {"title", title},
              {"format", format},
              {"project_id", segments.size() >= 2 ? segments[segments.size() - 2] : std::string()},
              {"expanded_folders", json::array()},
              {"library_papers", 0},
              {"updated_at", utcNow()},
              {"files", json::array()}};
  if (start->engine) detail["engine"] = {{"available", true}, {"label", start->engine}};
  // Optional fields are taken over only when they are strings; any other type is left out without
  // refusing the request.
  for (const char* key : {"document_type", "audience", "goal"})
    if (body.is_object() && body.value(key, json()).is_string()) detail[key] = body[key];
  // The reference leads into the detail's file array and stays good here because no other file is
  // added before it is last used.
  json& main = addFile(id, detail, start->path, "text", start->content);
  main["is_main"] = true;
  detail["main_file_id"] = main.at("id");
  detail["last_file_id"] = main.at("id");
  // The detail is copied in, so it has to be complete by now: marks and ids set on the local value
  // afterwards would not reach the kept writing.
  _writings[id] = detail;
  listWriting(listPath, detail);
  return FixtureReply::json(201, detail.dump());
}

// Reads the contents as they stand now, so the result is a snapshot that later edits do not
// change. Folders, and files with no source or bytes, come with empty content. The writing has to
// exist, as at() throws otherwise.
std::vector<FixtureWritings::SavedFile> FixtureWritings::saved(const std::string& writingId) const {
  std::vector<SavedFile> out;
  for (const json& node : _writings.at(writingId).value("files", json::array())) {
    SavedFile file{node.value("id", std::string()),   node.value("path", std::string()),
                   node.value("kind", std::string()), {},
                   node.value("is_main", false),      node.value("generated", false)};
    if (file.kind == "text") file.content = textOf(writingId, file.id);
    if (file.kind == "binary") {
      const auto bytes = _uploaded.find({writingId, file.id});
      if (bytes != _uploaded.end()) file.content = bytes->second;
    }
    out.push_back(std::move(file));
  }
  return out;
}

// Copies the writing with its files and lists it beside the original. Versions, checkpoints and
// compiles are kept by writing id, so the copy starts without them.
FixtureReply FixtureWritings::duplicate(const std::string& writingId) {
  const json& original = _writings.at(writingId);
  const std::string id = "demo-w-made-" + std::to_string(_nextId++);
  json copy = original;
  copy["id"] = id;
  copy["title"] = original.value("title", std::string()) + " (copy)";
  copy["updated_at"] = utcNow();
  // The copied nodes still carry the original's ids. They are cleared so that the loop can add new
  // ones, or the copy would list each file twice.
  copy["files"] = json::array();
  // Each file is copied as it stands now, under an id of the copy's own.
  for (const SavedFile& file : saved(writingId)) {
    // A folder has no contents to serve and takes an id of the folder form, so its node is built
    // here. Text and binary files go through addFile(), which gives them their own editing session
    // or bytes; editing the copy then leaves the original as it is.
    json& made = file.kind == "folder"
                     ? copy["files"].emplace_back(json{{"id", "demo-d-made-" + std::to_string(_nextId++)},
                                                       {"path", file.path},
                                                       {"kind", "folder"}})
                     : addFile(id, copy, file.path, file.kind, file.content);
    if (file.main) made["is_main"] = true;
    if (file.generated) made["generated"] = true;
    // The snapshot holds the old id and made the new one, so this translates the reference: if the
    // original's main file is "f1" and its copy "demo-f-made-9", the copy's main_file_id becomes
    // "demo-f-made-9".
    if (file.id == original.value("main_file_id", std::string())) copy["main_file_id"] = made.at("id");
    if (file.id == original.value("last_file_id", std::string())) copy["last_file_id"] = made.at("id");
  }
  _writings[id] = copy;
  const std::string listPath = listOf(writingId);
  if (!listPath.empty()) listWriting(listPath, copy);
  return FixtureReply::json(201, copy.dump());
}

// The writing and the sources and bytes of its files have to be added first, because the contents
// are read here. An unknown writing, or a value that is no array, is ignored.
void FixtureWritings::addCheckpoints(const std::string& writingId, const json& listed) {
  std::lock_guard lock(_mutex);
  if (!_writings.contains(writingId) || !listed.is_array()) return;
  // The script's checkpoints hold the files as the world starts with them.
  const std::vector<SavedFile> files = saved(writingId);
  // A script listing c3, c2, c1 is kept as c1, c2, c3. A checkpoint made later is pushed at the
  // back and so is listed first.
  auto& kept = _checkpoints[writingId];
  // Kept oldest first; listed newest first.
  for (auto each = listed.rbegin(); each != listed.rend(); ++each) kept.push_back({*each, files});
}

FixtureReply FixtureWritings::checkpoints(const std::string& writingId, json& detail,
                                          const std::vector<std::string>& parts,
                                          const RecordedRequest& request) {
  // Creates an empty list on first use, so a writing without checkpoints answers GET with an empty
  // array rather than a 404.
  auto& kept = _checkpoints[writingId];
  if (parts.size() == 2 && request.method == "GET") {
    json out = json::array();
    for (auto each = kept.rbegin(); each != kept.rend(); ++each) out.push_back(each->record);
    return FixtureReply::json(200, out.dump());
  }
  if (parts.size() == 2 && request.method == "POST") {
    // An empty body counts as an empty object. That and text that is not JSON both end in no name,
    // and the checkpoint is then named after the current time.
    const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    std::string name = body.is_object() ? body.value("name", std::string()) : std::string();
    if (name.find_first_not_of(" \t") == std::string::npos) name = "Checkpoint " + utcNow();
    std::vector<SavedFile> files = saved(writingId);
    const auto count = std::count_if(files.begin(), files.end(),
                                     [](const SavedFile& file) { return file.kind != "folder"; });
    json record{{"id", "demo-k-made-" + std::to_string(_nextId++)},
                {"name", name},
                {"file_count", count},
                {"created_at", utcNow()}};
    // The contents are kept beside the record, not in it, so replies and lists stay small.
    kept.push_back({record, std::move(files)});
    return FixtureReply::json(201, record.dump());
  }
  if (parts.size() != 4 || parts[3] != "restore" || request.method != "POST")
    return writingRefusal(404, "not_found", "Not found.");
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const Checkpoint& checkpoint) {
    return checkpoint.record.value("id", std::string()) == parts[2];
  });
  if (found == kept.end()) return writingRefusal(404, "not_found", "This checkpoint is not kept.");
  // Each file the checkpoint holds goes back to its text then; one deleted
  // since is made again at its path. Files made after it stay.
  const std::vector<SavedFile> files = found->files;
  // Files are matched by path, not by id, as one deleted and made again has a new id. If "a.tex"
  // was renamed to "b.tex" since, "a.tex" is made anew and "b.tex" stays.
  for (const SavedFile& file : files) {
    json& nodes = detail["files"];
    const auto at = std::find_if(nodes.begin(), nodes.end(), [&](const json& node) {
      return node.value("path", std::string()) == file.path;
    });
    if (at == nodes.end()) {
      if (file.kind == "folder")
        nodes.push_back(
            {{"id", "demo-d-made-" + std::to_string(_nextId++)}, {"path", file.path}, {"kind", "folder"}});
      else
        addFile(writingId, detail, file.path, file.kind, file.content);
      // The new file already has the checkpoint's contents. The iterator must not be used after
      // this either, since adding a node can move the array.
      continue;
    }
    const std::string id = at->value("id", std::string());
    if (file.kind == "text") {
      const auto writer = _writers.find({writingId, id});
      if (writer != _writers.end()) writer->second(file.content);
    } else if (file.kind == "binary") {
      _uploaded[{writingId, id}] = file.content;
    }
  }
  detail["updated_at"] = utcNow();
  return FixtureReply::json(200, detail.dump());
}

// Adds the archive's files below an optional folder without overwriting anything. Each entry is
// judged alone, so the reply is 200 with the lists of what was imported and what was skipped, even
// when nothing was imported.
FixtureReply FixtureWritings::importZip(const std::string& writingId, json& detail,
                                        const RecordedRequest& request) {
  const RecordedPart* file = partNamed(request, "file");
  if (!file || file->content.empty())
    return writingRefusal(422, "invalid", "A ZIP archive to import is needed.");
  const auto entries = FixtureImports::zipEntries(file->content);
  // An archive that yields no entries is refused in the same way as bytes that are no archive.
  if (entries.empty()) return writingRefusal(422, "invalid", file->filename + " is not a ZIP archive.");
  const RecordedPart* folderPart = partNamed(request, "folder");
  std::string folder = folderPart ? folderPart->content : std::string();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  json imported = json::array();
  json skipped = json::array();
  for (const auto& [name, content] : entries) {
    // Entries ending in a slash only name folders. No node is made for them; the folders show in
    // the paths of the files below.
    if (name.ends_with("/")) continue;
    // An entry names a place inside the writing: an absolute path, a drive,
    // a backslash or a step up would write outside the folder it is imported to.
    const auto segments = pathSegments(name);
    // Examples that are skipped: "/a.tex", "C:a.tex", "figs\\a.png" and "figs/../../a.tex". A name
    // with dots inside a segment, such as "a..b.tex", passes, since whole segments are compared.
    const bool outside =
        name.front() == '/' || name.find('\\') != std::string::npos || (name.size() > 1 && name[1] == ':') ||
        std::any_of(segments.begin(), segments.end(),
                    [](const std::string& segment) { return segment == ".." || segment == "."; });
    if (outside || segments.empty()) {
      skipped.push_back({{"path", name}, {"reason", "The path leaves the writing."}});
      continue;
    }
    const std::string path = folder.empty() ? name : folder + "/" + name;
    json& nodes = detail["files"];
    const auto at = std::find_if(nodes.begin(), nodes.end(),
                                 [&](const json& node) { return node.value("path", std::string()) == path; });
    // Files added earlier in this loop are in the same array, so a name that occurs twice in the
    // archive is imported once and then skipped.
    if (at != nodes.end()) {
      skipped.push_back({{"path", path}, {"reason", "A file is at this path already."}});
      continue;
    }
    addFile(writingId, detail, path, isTextName(path) ? "text" : "binary", content);
    imported.push_back(path);
  }
  detail["updated_at"] = utcNow();
  return FixtureReply::json(200, json{{"imported", imported}, {"skipped", skipped}}.dump());
}

// The path comes from the body or, failing that, from the version itself. A text file at that path
// is overwritten in place and keeps its id; with nothing there the version becomes a new file.
// Either way the reply carries the id to open.
FixtureReply FixtureWritings::restoreVersion(const std::string& writingId, json& detail,
                                             const std::string& versionId, const RecordedRequest& request) {
  const auto version = _versions.find({writingId, versionId});
  if (version == _versions.end() || version->second.second.empty())
    return writingRefusal(404, "not_found", "This version is not kept.");
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  std::string path = body.is_object() ? body.value("path", std::string()) : std::string();
  if (path.empty()) path = version->second.first;
  // Looks for two dots anywhere in the path, which also turns away names such as "a..b.tex".
  if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos)
    return writingRefusal(422, "invalid", "A file path inside the writing is needed.");
  const std::string& content = version->second.second;
  for (const json& node : detail["files"]) {
    if (node.value("path", std::string()) != path) continue;
    if (node.value("kind", std::string()) != "text")
      return writingRefusal(409, "conflict", "Something that is not a text file is at " + path + ".");
    const std::string fileId = node.value("id", std::string());
    const auto writer = _writers.find({writingId, fileId});
    if (writer == _writers.end()) return writingRefusal(409, "conflict", "This file cannot be written here.");
    // Goes through the file's writer rather than the detail, because the detail holds no text.
    writer->second(content);
    return FixtureReply::json(200, json{{"id", fileId}}.dump());
  }
  // The file is gone (or another path was chosen): the version comes back as a new file.
  const json& made = addFile(writingId, detail, path, "text", content);
  return FixtureReply::json(200, json{{"id", made.at("id")}}.dump());
}

FixtureReply FixtureWritings::update(json& detail, const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return writingRefusal(400, "invalid", "The request body is not a JSON object.");
  // The read-only mark is kept on the list's row, not in the detail, so a writing that is in no
  // list counts as writable.
  const json* item = listItem(detail.value("id", std::string()));
  if (item && item->value("read_only", false))
    return writingRefusal(403, "forbidden", "This writing is read-only.");
  if (body.contains("title")) {
    if (!body["title"].is_string() ||
        body["title"].get<std::string>().find_first_not_of(" \t") == std::string::npos)
      return writingRefusal(422, "invalid", "A writing needs a title.");
    detail["title"] = body["title"];
  }
  if (body.contains("main_file_id")) {
    const std::string wanted = body.value("main_file_id", std::string());
    json& files = detail["files"];
    const auto found = std::find_if(files.begin(), files.end(), [&](const json& node) {
      return node.value("id", std::string()) == wanted && node.value("kind", std::string()) == "text";
    });
    if (found == files.end())
      return writingRefusal(422, "invalid", "The main file is a text file of this writing.");
    // Clears the mark on all files before setting it on one, so that a single file is marked and
    // it agrees with main_file_id.
    for (json& node : files) node.erase("is_main");
    (*found)["is_main"] = true;
    detail["main_file_id"] = wanted;
  }
  // Values are stored as sent, whatever their type, so a null stays in the detail as null;
  // create() takes only strings.
  for (const char* key : {"document_type", "audience", "goal"})
    if (body.contains(key)) detail[key] = body[key];
  detail["updated_at"] = utcNow();
  // List rows are separate copies. Without this the list would go on showing the old title and
  // time.
  if (json* listed = listItem(detail.value("id", std::string()))) {
    (*listed)["title"] = detail["title"];
    (*listed)["updated_at"] = detail["updated_at"];
  }
  return FixtureReply::json(200, detail.dump());
}

// Builds the reply from the kept rows, leaving out deleted writings and counting files afresh. The
// rows of deleted writings stay stored, so a restored writing shows up again in its old place.
FixtureReply FixtureWritings::list(const std::string& path) const {
  json out = json::array();
  for (const auto& [listPath, listed] : _lists) {
    if (listPath != path) continue;
    // Each row is taken by value, so the count goes into the reply only and the kept row does not
    // change.
    for (json item : listed) {
      const std::string id = item.value("id", std::string());
      if (_deleted.contains(id)) continue;
      const auto detail = _writings.find(id);
      // A row whose writing has no detail is sent as it was added, with whatever count it brought
      // along.
      if (detail != _writings.end()) {
        const auto& files = detail->second.at("files");
        item["file_count"] = std::count_if(files.begin(), files.end(), [](const json& node) {
          return node.value("kind", std::string()) != "folder";
        });
      }
      out.push_back(std::move(item));
    }
  }
  return FixtureReply::json(200, out.dump());
}

// Makes a file under a new id, sets up its contents by kind and returns its node so that the
// caller can mark it. The reference is good until the file array changes again. Whether the path
// is free is not checked here; callers see to that first. Any kind other than text and binary gets
// a node alone.
json& FixtureWritings::addFile(const std::string& writingId, json& detail, const std::string& path,
                               const std::string& kind, const std::string& content) {
  const std::string fileId = "demo-f-made-" + std::to_string(_nextId++);
  json node{{"id", fileId}, {"path", path}, {"kind", kind}};
  if (kind == "binary") node["mime"] = mimeOf(path);
  if (kind == "text") {
    // Both callbacks below hold the shared pointer, so the editing session lives as long as they
    // do. Reading through it gives the current text, not the text the file was made with.
    auto collab = std::make_shared<FixtureCollab>(writingId, fileId, content);
    FixtureCollab::serve(collab, _service, _apiBase);
    _sources[{writingId, fileId}] = [collab] { return collab->content(); };
    _writers[{writingId, fileId}] = [collab](const std::string& text) { collab->replaceFile(text); };
  } else if (kind == "binary") {
    _uploaded[{writingId, fileId}] = content;
  }
  detail["files"].push_back(std::move(node));
  return detail["files"].back();
}

FixtureReply FixtureWritings::upload(const std::string& writingId, json& detail,
                                     const RecordedRequest& request) {
  const RecordedPart* file = partNamed(request, "file");
  if (!file || file->filename.empty()) return writingRefusal(422, "invalid", "A file to upload is needed.");
  const RecordedPart* folder = partNamed(request, "folder");
  const RecordedPart* replace = partNamed(request, "replace");
  // Only the last segment of the sent name counts: "figs/plot.png" becomes "plot.png". The folder
  // comes from the form's own part, so with "img" the file lands at "img/plot.png".
  const std::string name =
      pathSegments(file->filename).empty() ? file->filename : pathSegments(file->filename).back();
  const std::string path = folder && !folder->content.empty() ? folder->content + "/" + name : name;
  json& files = detail["files"];
  const auto taken = std::find_if(files.begin(), files.end(), [&](const json& node) {
    return node.value("path", std::string()) == path;
  });
  if (taken != files.end()) {
    // Replacing has to be asked for with exactly "true". The old node is then removed and a new
    // one added, so the file has a different id afterwards.
    if (!replace || replace->content != "true")
      return writingRefusal(409, "conflict", "A file named " + name + " is here already.");
    files.erase(taken);
  }
  const json node = addFile(writingId, detail, path, isTextName(name) ? "text" : "binary", file->content);
  return FixtureReply::json(200, node.dump());
}

// Makes a file or folder when the id is empty, otherwise reads, deletes or renames the one with
// that id. Folders are nodes like files, and what lies in one is known only by its path, so
// deleting or renaming a folder has to touch those nodes too.
FixtureReply FixtureWritings::files(const std::string& writingId, const std::string& method,
                                    const std::string& fileId, const RecordedRequest& request) {
  json& detail = _writings.at(writingId);
  json& files = detail["files"];
  if (fileId.empty()) {
    if (method != "POST") return writingRefusal(404, "not_found", "Not found.");
    const json body = json::parse(request.body, nullptr, false);
    const std::string path = body.is_object() ? body.value("path", std::string()) : std::string();
    const std::string kind = body.is_object() ? body.value("kind", std::string("text")) : std::string();
    if (path.empty() || (kind != "text" && kind != "folder"))
      return writingRefusal(422, "invalid", "A path and a kind of text or folder are needed.");
    if (takenPath(files, path))
      return writingRefusal(409, "conflict", "Something is at " + path + " already.");
    // A new file starts empty. A folder passes through the same call, where it gets only a node.
    return FixtureReply::json(200, addFile(writingId, detail, path, kind, {}).dump());
  }
  const auto node = std::find_if(files.begin(), files.end(),
                                 [&](const json& each) { return each.value("id", std::string()) == fileId; });
  if (node == files.end()) return writingRefusal(404, "not_found", "This file is not here.");
  // Copied out, since the loops below change or remove the very node this path comes from while
  // still comparing against it.
  const std::string oldPath = node->value("path", std::string());
  const bool folder = node->value("kind", std::string()) == "folder";
  if (method == "GET") {
    const auto bytes = _uploaded.find({writingId, fileId});
    if (bytes == _uploaded.end()) return writingRefusal(404, "not_found", "This file has no stored bytes.");
    return FixtureReply::bytes(200, bytes->second,
                               node->value("mime", std::string("application/octet-stream")));
  }
  if (method == "DELETE") {
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const json& each) {
                                 const std::string path = each.value("path", std::string());
                                 // The added slash limits the match to what lies inside: deleting
                                 // the folder "figs" takes "figs/a.png" but not "figs2/a.png".
                                 return path == oldPath || (folder && path.starts_with(oldPath + "/"));
                               }),
                files.end());
    FixtureReply reply;
    reply.status = 204;
    reply.contentType.clear();
    return reply;
  }
  if (method == "PATCH") {
    const json body = json::parse(request.body, nullptr, false);
    const std::string path = body.is_object() ? body.value("path", std::string()) : std::string();
    if (path.empty()) return writingRefusal(422, "invalid", "A path is needed.");
    if (takenPath(files, path, fileId))
      return writingRefusal(409, "conflict", "Something is at " + path + " already.");
    // Moves the node and, for a folder, all below it by swapping the front of the path. Renaming
    // "figs" to "img" turns "figs/a.png" into "img" plus "/a.png", the part after the first 4
    // characters.
    for (json& each : files) {
      const std::string at = each.value("path", std::string());
      if (at == oldPath)
        each["path"] = path;
      else if (folder && at.starts_with(oldPath + "/"))
        each["path"] = path + at.substr(oldPath.size());
    }
    const auto moved = std::find_if(files.begin(), files.end(), [&](const json& each) {
      return each.value("id", std::string()) == fileId;
    });
    return FixtureReply::json(200, moved->dump());
  }
  return writingRefusal(405, "not_allowed", "Not allowed.");
}

// Calls the source now, so the caller gets the current text. A file without a source reads as
// empty rather than as an error.
std::string FixtureWritings::textOf(const std::string& writingId, const std::string& fileId) const {
  const auto source = _sources.find({writingId, fileId});
  return source == _sources.end() ? std::string() : source->second();
}

// Gathers the current text files, or the single one named by file_id, and then packs them by
// format. Zip and docx hold text files only; pdf is not built here but taken from an earlier
// compile.
FixtureReply FixtureWritings::exported(const std::string& writingId, const RecordedRequest& request) const {
  const auto formats = request.paramValues("format");
  const std::string format = formats.empty() ? std::string() : formats.front();
  const auto fileIds = request.paramValues("file_id");
  const std::string only = fileIds.empty() ? std::string() : fileIds.front();
  const json& files = _writings.at(writingId).at("files");
  std::vector<std::pair<std::string, std::string>> texts;
  for (const json& node : files) {
    if (node.value("kind", std::string()) != "text") continue;
    const std::string id = node.value("id", std::string());
    if (!only.empty() && id != only) continue;
    texts.emplace_back(node.value("path", std::string()), textOf(writingId, id));
  }
  // Only a named file can be missing. A writing without text files still exports, as an empty
  // archive or a document with one empty paragraph.
  if (!only.empty() && texts.empty()) return writingRefusal(404, "not_found", "This file is not here.");
  if (format == "pdf") {
    // Walks from the newest run back to the first that has a PDF. Queued, running and failed runs
    // have none, so after a failed compile the last good PDF is still exported.
    const auto runs = _compiles.find(writingId);
    if (runs != _compiles.end())
      for (auto run = runs->second.rbegin(); run != runs->second.rend(); ++run)
        if (!(*run)->pdf.empty()) return FixtureReply::bytes(200, (*run)->pdf, "application/pdf");
    return writingRefusal(409, "not_compiled", "Compile the writing first.");
  }
  if (format == "zip") return FixtureReply::bytes(200, zipOf(texts), "application/zip");
  if (format == "docx") {
    std::string text;
    // Files are joined by a line break, which docxOf() turns into a new paragraph: "a" and "b"
    // give two paragraphs.
    for (const auto& [path, content] : texts) text += (text.empty() ? "" : "\n") + wordsOf(content);
    return FixtureReply::bytes(200, docxOf(text),
                               "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  }
  return writingRefusal(422, "invalid", "Export as pdf, zip or docx.");
}

FixtureReply FixtureWritings::compiles(const std::string& writingId, const std::string& method,
                                       const std::vector<std::string>& parts) {
  // A reference, so a run that queueCompile() adds below is seen through runs at once.
  auto& runs = _compiles[writingId];
  if (parts.size() == 2 && parts[1] == "compile" && method == "POST") {
    // A compile that has not started yet compiles the files as they are when
    // it does: a second request meanwhile is the same compile.
    if (!runs.empty() && runs.back()->record.value("status", std::string()) == "queued")
      return FixtureReply::json(200, runs.back()->record.dump());
    // A run already marked as running has read its files, so later edits are not in it; a request
    // at that time queues another run.
    return FixtureReply::json(200, queueCompile(writingId)->record.dump());
  }
  if (method != "GET" || parts.size() < 3) return writingRefusal(404, "not_found", "Not found.");
  if (parts.size() == 3 && parts[2] == "latest") {
    // Asking for the latest compile starts the first one, so the reply below has a record to send
    // and the client can poll it.
    if (runs.empty()) queueCompile(writingId);
    return FixtureReply::json(200, runs.back()->record.dump());
  }
  if (parts.size() == 4 && parts[3] == "pdf") {
    for (const auto& run : runs) {
      if (run->record.value("id", std::string()) != parts[2]) continue;
      // The PDF is empty until a run has succeeded, so queued, running and failed runs all answer
      // 404 here.
      if (run->pdf.empty()) return writingRefusal(404, "not_found", "This compile made no PDF.");
      return FixtureReply::bytes(200, run->pdf, "application/pdf");
    }
    return writingRefusal(404, "not_found", "This compile is not here.");
  }
  return writingRefusal(404, "not_found", "Not found.");
}

// Adds a run in the state "queued" and hands the work to the queue. The record's state then moves
// to "running" and ends at "succeeded" or "failed", both set by runCompile().
std::shared_ptr<FixtureWritings::CompileRun> FixtureWritings::queueCompile(const std::string& writingId) {
  const json& detail = _writings.at(writingId);
  const bool latex = detail.value("format", std::string()) == "latex";
  std::string engine = latex ? "pdfLaTeX" : "Typst";
  // A label in the writing's detail wins over the default for its format, which stays in use when
  // the detail has no label.
  if (const auto info = detail.find("engine"); info != detail.end() && info->is_object())
    engine = info->value("label", engine);
  // Shared by the list of runs and the job, so both work on the same record and either may let go
  // first.
  auto run = std::make_shared<CompileRun>();
  run->record = json{{"id", "compile-" + std::to_string(_nextId++)},
                     {"status", "queued"},
                     {"created_at", utcNow()},
                     {"engine_label", engine}};
  _compiles[writingId].push_back(run);
  // The id and the run are captured by value because the job runs after this call has returned.
  const auto job = [this, writingId, run](const std::atomic<bool>& stop) {
    runCompile(writingId, run, stop);
  };
  // The job first takes _mutex, which the request still holds, so the record sent in this reply
  // says "queued".
  _queue.push(job);
  return run;
}

// Copies paths and contents into a value of its own, so the compile can go on without the lock
// while the writing is edited. Folders, and binary files without bytes, are left out.
CompileInput FixtureWritings::compileInput(const std::string& writingId) const {
  const json& detail = _writings.at(writingId);
  CompileInput input;
  input.format = detail.value("format", std::string());
  const std::string mainId = detail.value("main_file_id", std::string());
  for (const json& node : detail.at("files")) {
    const std::string id = node.value("id", std::string());
    const std::string path = node.value("path", std::string());
    // main_file_id decides when it is there; the is_main mark counts only for a writing without
    // one.
    if (id == mainId || (mainId.empty() && node.value("is_main", false))) input.mainPath = path;
    const std::string kind = node.value("kind", std::string());
    if (kind == "text") {
      input.files.emplace_back(path, textOf(writingId, id));
    } else if (kind == "binary") {
      const auto bytes = _uploaded.find({writingId, id});
      if (bytes != _uploaded.end()) input.files.emplace_back(path, bytes->second);
    }
  }
  return input;
}

// Holds the lock twice for a short time, to read the files and to write the result, and not while
// the compiler runs, so other requests are answered meanwhile.
void FixtureWritings::runCompile(const std::string& writingId, const std::shared_ptr<CompileRun>& run,
                                 const std::atomic<bool>& stop) {
  CompileInput input;
  {
    std::lock_guard lock(_mutex);
    // The state changes under the same lock that reads the files. A request that still sees
    // "queued" can therefore count on its edits being compiled.
    run->record["status"] = "running";
    input = compileInput(writingId);
  }
  CompileOutcome outcome;
  try {
    outcome = compileWriting(input, _compilers, &stop);
  } catch (const std::exception& error) {
    // The temporary folder could not be made or written: the compile fails,
    // the service goes on.
    outcome.error = std::string("The compile could not run: ") + error.what();
  }
  std::lock_guard lock(_mutex);
  json diagnostics = outcome.diagnostics;
  int errors = 0;
  int warnings = 0;
  for (json& each : diagnostics) {
    const std::string severity = each.value("severity", std::string());
    errors += severity == "error" ? 1 : 0;
    warnings += severity == "warning" ? 1 : 0;
    if (!each.contains("file")) continue;
    // The compiler knows paths only, so the file's id is looked up for the client. The lookup uses
    // the files as they are now; one renamed or deleted during the compile gets no id.
    for (const json& node : _writings.at(writingId).at("files"))
      if (node.value("path", std::string()) == each.at("file").get<std::string>())
        each["file_id"] = node.value("id", std::string());
  }
  json& record = run->record;
  record["status"] = outcome.succeeded ? "succeeded" : "failed";
  record["finished_at"] = utcNow();
  record["has_pdf"] = outcome.succeeded;
  record["duration_ms"] = outcome.duration.count();
  record["error_count"] = errors;
  record["warning_count"] = warnings;
  record["diagnostics"] = std::move(diagnostics);
  record["log"] = outcome.log;
  if (outcome.pageCount) record["page_count"] = *outcome.pageCount;
  // A run that succeeded has no "error" key at all, and likewise "page_count" is there only when
  // the page count is known.
  if (!outcome.succeeded) record["error"] = outcome.error;
  // Left empty on failure, because exported() and compiles() take an empty PDF to mean that the
  // run made none.
  run->pdf = outcome.succeeded ? outcome.pdf : std::string();
}

}  // namespace quorvel::test
