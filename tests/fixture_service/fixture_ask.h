#pragma once

// The Ask threads of one demo project, following what is sent to them, so a
// thread renamed, pinned, archived, deleted, restored or duplicated stays so,
// and a question posted gets an answer that streams in.
//
// It answers the project's thread list (GET and POST
// "/projects/{p}/ask/conversations", the list filtered by "view" and "query"),
// one thread (GET, PATCH, DELETE "/ask/conversations/{id}", POST ".../restore",
// ".../duplicate", ".../questions", ".../notes", PUT ".../scope", GET
// ".../export"), answers (GET "/ask/answers/{id}", its "citations/{n}",
// "retrieval" and "events", POST ".../stop" and ".../regenerate") and the
// versions of a question (GET "/ask/questions/{id}/answers").
//
// A thread with a "writing_id" is that writing's conversation: GET
// "/writings/{w}/ask" answers it (null once it was deleted, or before the
// first question), and POST "/writings/{w}/ask" asks in it, making it first
// when there is none. The store's "suggestions": {writing id: [suggestion
// records]} answers GET "/writings/{w}/suggestions" (by "file_id") and drops
// a suggestion that POST "/writing-suggestions/{id}/dismiss" or ".../apply"
// resolves, so applying it again is not found. Applying rewrites the
// suggestion's file when it is kept here (keepFile), as the service does:
// a "clarity" suggestion's "quote" becomes its "rewrite", a "consistency"
// suggestion's other "variants" become the chosen wording, and an
// "unsupported_claim" gets its "key" cited at the end of its line; the answer
// lists the file as rewritten. POST "/writings/{w}/rewrite" gives the
// suggestion named by "suggestion_id" the next of the store's "rewrites":
// {suggestion id: [texts]}, which a later apply puts in place.
//
// A posted question, or a regenerated answer, is answered with the store's
// "reply": its text streams in chunks of "chunk_words" words, "chunk_gap_ms"
// apart; the first connection drops after "drop_after" chunks and the next
// one sends the whole text so far, then the rest, then the finished answer.
//
// Given a kept file (keepIn()), the threads, their questions and answers and
// the earlier versions of regenerated answers outlive a restart of the
// service. The writings' suggestions are not kept: applying one rewrites a
// writing's file, which a restart does not keep.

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

#include "fixture_collab.h"
#include "fixture_credits.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureAsk {
 public:
  // `store`: {"project_id", "threads": [thread records with their questions
  // and answers], "versions": {question id: [earlier answers]}, "citations":
  // {answer id: {marker: detail}}, "retrieval": {answer id: log}, "reply": {…}}.
  explicit FixtureAsk(nlohmann::json store);

  // Keeps the threads in `file` (fixture_kept_file.h) from now on, called
  // once the scripted ones are in: those kept there take the place of the
  // scripted ones (one the script gained since stays), and every change
  // after is written to it. Nothing is kept for an empty name.
  void keepIn(std::string file);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;
  // The stored text of one of a writing's files (`path`: its path in the
  // writing, which says how a citation is written), rewritten when a
  // suggestion about it is applied.
  void keepFile(const std::string& writingId, const std::string& fileId, std::string path,
                std::shared_ptr<FixtureCollab> file);
  // The project's balance, which each finished answer is charged to.
  // Its price is the catalogue's "ask.question"; each row the ledger gets
  // is titled by its question and named after the project as `projectName`
  // calls it at the time (a rename shows in the rows charged after it).
  void chargeTo(std::shared_ptr<FixtureCredits> credits, std::function<std::string()> projectName);
  [[nodiscard]] const std::string& projectId() const { return _projectId; }
  // Keeps the threads of another project too (one made while the service
  // runs), with none at first; its answers are charged to the same ledger,
  // named after the project as `projectName` calls it at the time.
  void addProject(const std::string& projectId, std::function<std::string()> projectName);
  // Whether the threads of `projectId` are kept here.
  [[nodiscard]] bool keeps(const std::string& projectId) const;

 private:
  FixtureReply route(const std::string& apiBase, const RecordedRequest& request);
  // Writes the threads to the kept file; the caller holds _mutex.
  void save() const;
  FixtureReply list(const std::string& projectId, const RecordedRequest& request) const;
  FixtureReply create(const std::string& projectId, const nlohmann::json& body);
  // The project a thread belongs to (the first project's when it names none).
  [[nodiscard]] std::string projectOf(const nlohmann::json& thread) const;
  FixtureReply thread(const std::vector<std::string>& parts, const RecordedRequest& request,
                      const nlohmann::json& body);
  FixtureReply answerRoute(const std::vector<std::string>& parts, const RecordedRequest& request);
  FixtureReply events(const std::string& answerId);
  FixtureReply writing(const std::vector<std::string>& parts, const RecordedRequest& request,
                       const nlohmann::json& body);
  FixtureReply suggestion(const std::vector<std::string>& parts, const nlohmann::json& body);
  FixtureReply rewrite(const std::string& writingId, const nlohmann::json& body);
  nlohmann::json* findThread(const std::string& id);
  // The question holding the answer, with its thread.
  std::pair<nlohmann::json*, nlohmann::json*> findAnswer(const std::string& answerId);
  nlohmann::json writingAnswer(const std::string& id, std::int64_t version, std::int64_t versions) const;
  [[nodiscard]] nlohmann::json finishedAnswer(const nlohmann::json& writing,
                                              const nlohmann::json& reply) const;
  [[nodiscard]] static std::vector<std::string> replyChunks(const nlohmann::json& reply);
  // The reply a thread's questions get: the store's own in the first
  // project, whose papers its citations name; in another project, one that
  // reads no passage and cites nothing, since none of those papers is there.
  [[nodiscard]] nlohmann::json replyIn(const nlohmann::json& thread) const;
  [[nodiscard]] static nlohmann::json summaryOf(const nlohmann::json& thread);

  mutable std::mutex _mutex;
  std::string _projectId;
  std::vector<nlohmann::json> _threads;
  nlohmann::json _versions;
  nlohmann::json _citations;
  nlohmann::json _retrieval;
  nlohmann::json _reply;
  nlohmann::json _suggestions;
  nlohmann::json _rewrites;
  struct KeptFile {
    std::string path;
    std::shared_ptr<FixtureCollab> file;
  };
  std::map<std::pair<std::string, std::string>, KeptFile> _files;
  std::map<std::string, std::size_t> _rewritesGiven;
  std::map<std::string, int> _connections;
  std::shared_ptr<FixtureCredits> _credits;
  std::function<std::string()> _projectName;
  // The other projects kept here, with their names now.
  std::map<std::string, std::function<std::string()>> _otherProjects;
  std::int64_t _next = 1;
  std::set<std::string> _scripted;  // the ids of the threads the script gave
  std::string _keptFile;
};

}  // namespace quorvel::test
