#pragma once

// The writings of demo projects, following the writes sent to them, so that a
// deleted writing stays deleted across reloads, its Undo brings it back, and
// files uploaded, made, moved or deleted in the program stick.
//
// It answers a project's writings list (the writings not deleted, each with
// its file count) and the POST to it that makes a writing with its main file,
// GET, PATCH (title, main file) and DELETE "/writings/{id}" (a deleted
// writing is not found), POST ".../restore", POST ".../duplicate" (a copy
// with copies of its files, in the same list), POST ".../versions/{v}/restore"
// (the version's text written over its file, or a file made for it at its
// path or the one given, answered with the file's id), its checkpoints (GET
// and POST ".../checkpoints": each holds the files as they stood; POST
// ".../checkpoints/{c}/restore" writes them back), the file writes (POST ".../files" to make a
// text file or folder, POST ".../files/upload" with a clash on a taken path
// unless "replace" is sent, POST ".../files/import" of a ZIP archive whose
// entries are made at their paths, an entry whose path would leave the
// writing or that is taken skipped with its reason, PATCH and DELETE ".../files/{file}", a folder
// with what is inside it), and GET ".../export": "pdf" answers the PDF of the
// last compile that made one, "zip" the writing's text files as they are now,
// "docx" a one-paragraph-a-line document of the file asked for (or of every
// file).
//
// LaTeX and Typst writings are compiled for real (fixture_compile.h): POST
// ".../compile" queues a compile of the files as they are when it starts and
// answers it queued; GET ".../compiles/latest" answers the newest one, which
// goes from queued through running to succeeded or failed with the
// diagnostics of its log (the first look at a writing never compiled
// starts one, as the service has compiled each writing before); GET
// ".../compiles/{id}/pdf" answers the PDF a compile made.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_compile.h"
#include "fixture_service.h"

namespace quorvel::test {

// The least a word processor opens: one paragraph a line of `text`.
std::string docxOf(const std::string& text);

class FixtureWritings {
 public:
  // Text files made or uploaded are co-edited through a shared state served
  // on `service`; compiles run with `compilers`.
  FixtureWritings(FixtureService& service, std::string apiBase,
                  CompilerSetup compilers = CompilerSetup::installed());

  // A project's list as first scripted (`path`: the list's route).
  void addList(const std::string& path, const nlohmann::json& list);
  // A list that takes no new writing (a project only to read, or archived):
  // a POST to it is refused (403) with `message`.
  void refuseCreates(const std::string& path, std::string message);
  // A writing's detail as first scripted.
  void addWriting(const nlohmann::json& detail);
  // Where the text of one file comes from when it is exported.
  void addSource(const std::string& writingId, const std::string& fileId, std::function<std::string()> text);
  // Where the text of one file is written when a version of it is restored.
  void addWriter(const std::string& writingId, const std::string& fileId,
                 std::function<void(const std::string&)> write);
  // A kept version of a file: its path and its text.
  void addVersion(const std::string& writingId, const std::string& versionId, const std::string& path,
                  const std::string& content);
  // The bytes of a binary file (an image), which compiles lay out with the rest.
  void addBinary(const std::string& writingId, const std::string& fileId, std::string bytes);

  // A writing's checkpoints as first scripted (newest first); each holds the
  // writing's files as they stand when it is added.
  void addCheckpoints(const std::string& writingId, const nlohmann::json& listed);

  FixtureReply answer(const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes() const;

  // A stored zip archive (no compression) of these entries, name to bytes.
  static std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries);

 private:
  FixtureReply list(const std::string& path) const;
  FixtureReply create(const std::string& listPath, const RecordedRequest& request);
  FixtureReply duplicate(const std::string& writingId);
  FixtureReply update(nlohmann::json& detail, const RecordedRequest& request);
  FixtureReply restoreVersion(const std::string& writingId, nlohmann::json& detail,
                              const std::string& versionId, const RecordedRequest& request);
  // The list item that shows `detail` in its project's list, and that list.
  nlohmann::json* listItem(const std::string& writingId);
  void listWriting(const std::string& listPath, const nlohmann::json& detail);
  [[nodiscard]] std::string listOf(const std::string& writingId) const;
  FixtureReply files(const std::string& writingId, const std::string& method, const std::string& fileId,
                     const RecordedRequest& request);
  FixtureReply upload(const std::string& writingId, nlohmann::json& detail, const RecordedRequest& request);
  nlohmann::json& addFile(const std::string& writingId, nlohmann::json& detail, const std::string& path,
                          const std::string& kind, const std::string& content);
  FixtureReply exported(const std::string& writingId, const RecordedRequest& request) const;
  // A file of a writing as it stands: its text, or an upload's bytes.
  struct SavedFile {
    std::string id;
    std::string path;
    std::string kind;
    std::string content;
    bool main = false;
    bool generated = false;
  };
  [[nodiscard]] std::vector<SavedFile> saved(const std::string& writingId) const;
  struct Checkpoint {
    nlohmann::json record;
    std::vector<SavedFile> files;
  };
  FixtureReply checkpoints(const std::string& writingId, nlohmann::json& detail,
                           const std::vector<std::string>& parts, const RecordedRequest& request);
  FixtureReply importZip(const std::string& writingId, nlohmann::json& detail,
                         const RecordedRequest& request);
  [[nodiscard]] std::string textOf(const std::string& writingId, const std::string& fileId) const;

  // One compile: its record as answered, and the PDF it made.
  struct CompileRun {
    nlohmann::json record;
    std::string pdf;
  };
  FixtureReply compiles(const std::string& writingId, const std::string& method,
                        const std::vector<std::string>& parts);
  std::shared_ptr<CompileRun> queueCompile(const std::string& writingId);
  void runCompile(const std::string& writingId, const std::shared_ptr<CompileRun>& run,
                  const std::atomic<bool>& stop);
  [[nodiscard]] CompileInput compileInput(const std::string& writingId) const;

  mutable std::mutex _mutex;
  FixtureService& _service;
  std::string _apiBase;
  CompilerSetup _compilers;
  std::vector<std::pair<std::string, nlohmann::json>> _lists;
  std::map<std::string, std::string> _refusedCreates;  // by list path
  std::map<std::string, nlohmann::json> _writings;
  std::set<std::string> _deleted;
  std::map<std::pair<std::string, std::string>, std::function<std::string()>> _sources;
  std::map<std::pair<std::string, std::string>, std::string> _uploaded;
  std::map<std::pair<std::string, std::string>, std::function<void(const std::string&)>> _writers;
  // By writing and version id: the version's path and text.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> _versions;
  std::map<std::string, std::vector<std::shared_ptr<CompileRun>>> _compiles;
  std::map<std::string, std::vector<Checkpoint>> _checkpoints;  // oldest first
  std::int64_t _nextId = 1;
  // Last: it is stopped, and its compiles with it, before what they use goes.
  CompileQueue _queue;
};

}  // namespace quorvel::test
