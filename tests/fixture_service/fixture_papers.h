#pragma once

// The demo world's one paper store: every paper of every project, whichever
// road added it (the scripted library, a library import, Add paper, the
// integrations' imports, Discover), and every read of a paper answered from
// it, so the list, the counts, a paper's record, its file and its reading
// pages agree.
//
// A paper is kept whole: a record of the listing's form with its authors,
// year, folders, who added it ("added_by"), its pages ("page_count", read
// from its PDF) and its marks' counts ("highlight_count", "comment_count").
//
// It answers GET "/papers" (every project, narrowed, ordered and paged as
// fixture_paper_list.h says), GET "/projects/{p}/library/counts" of the
// projects it is given, and under "/papers/{id}" the paper, its record, its
// file, attachments (with the files added to a paper and the one made its
// main file), funding, summary and the reading pages' lists for the papers no
// exact scripted route answers; an id it does not hold is 404, as a real
// service answers. A scripted paper's own page, files and summaries are the
// store's too (seeded from their scripted answers), so a file attached, a
// merge, a delete or a summary translation shows on them. A summary
// translated (POST ".../summaries/{language}/translate") is a running job,
// priced from the credit catalogue and charged to the ledger; a version
// imported (POST ".../versions/import") is a new paper of the same work.
//
// The library's writes over many papers change the same records: the bulk
// actions, merging two papers, sending the waiting papers to processing,
// the citation export of the project, a folder or chosen papers (as
// fixture_citation_export.h renders it), the project's tags ("/tags/{id}": rename, colour, merge, delete,
// each checked against the tag's version) and its smart folders, whose paper counts are those of their rules
// over the papers as they stand.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_paper_list.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureCredits;

// A project's folders as they stand: each folder's parent (none at the top).
using FolderLayout = std::map<std::int64_t, std::optional<std::int64_t>>;

class FixturePapers {
 public:
  // `apiBase`: "/api/v1"; `adder`: the name of the user whose roads add papers.
  FixturePapers(std::string apiBase, std::string adder);

  // A paper of the scripted library. `record`: its scripted GET "/record"
  // body (null when none); `marks`: its scripted annotation listing.
  void addScripted(nlohmann::json paper, const nlohmann::json& record, const nlohmann::json& marks);
  // Who may have added the scripted papers of a project that name nobody.
  void setMembers(const std::string& projectId, std::vector<std::string> names);
  // A project whose library counts the store answers, from its scripted body.
  void countProject(const std::string& projectId, nlohmann::json scriptedCounts);
  // A project's smart folders, from their scripted listing.
  void keepSmartFolders(const std::string& projectId, const nlohmann::json& listed);
  // Who answers a quote appended to a paper's notes (the note store).
  void setNoteAppender(std::function<FixtureReply(const RecordedRequest&)> append) {
    std::lock_guard lock(_mutex);
    _appendNote = std::move(append);
  }
  // Where a project's folders stand, and a way to make one by its path
  // ("Thesis/Background"): the id of the folder, made when absent; none when
  // the project keeps no folder tree.
  void setFolders(
      std::function<FolderLayout(const std::string& projectId)> layout,
      std::function<std::optional<std::int64_t>(const std::string& projectId, const std::string& path)> make);

  // The pages of a scripted paper that the store answers in place of their
  // scripted routes, seeded from them: the paper itself (""), its files
  // ("/attachments"), its summary and its summaries in every language.
  static const std::vector<std::string>& seededPages();
  void seedPage(std::int64_t id, const std::string& tail, const nlohmann::json& body);
  // The highlights and comments a paper's marks hold now (none for a paper
  // whose marks are kept elsewhere or not at all): the counts follow the
  // marks made and deleted in the reader.
  using MarkCounts = std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(std::int64_t)>;
  void setMarkCounts(MarkCounts counts);
  // Who answers a paper's marks (their listing, a new mark, a sync), given
  // the paper and its project; without one a paper lists none and takes none.
  using MarkAnswer =
      std::function<FixtureReply(std::int64_t paperId, const std::string& projectId, const RecordedRequest&)>;
  void setMarkAnswer(MarkAnswer answer);
  // Where the work the store does for a paper is priced and charged, and the
  // names of the projects its ledger rows name.
  void setCredits(std::shared_ptr<FixtureCredits> credits,
                  std::function<std::string(const std::string& projectId)> projectName);
  // The paper's pages, read from its PDF the first time they are asked for.
  [[nodiscard]] std::optional<std::int64_t> pages(std::int64_t id);

  // Adds a paper by a road of the user's: it takes the next id and the
  // fields of a whole paper that `paper` leaves out; `pdf` is its file's
  // bytes, when it came with one. Returns the record as kept.
  nlohmann::json add(nlohmann::json paper, std::string pdf = {});
  // Takes a paper out of the store altogether (an add that was undone).
  void remove(std::int64_t id);
  // The folder at `path` in the project, made when absent.
  std::optional<std::int64_t> folderAt(const std::string& projectId, const std::string& path);
  // Whether the project holds a paper of this title (in any case).
  [[nodiscard]] bool hasTitle(const std::string& projectId, const std::string& title) const;
  [[nodiscard]] std::optional<nlohmann::json> paper(std::int64_t id) const;
  // Each folder's papers, its subfolders' included, as the project's library
  // counts give them; none for a project whose library the store does not count.
  [[nodiscard]] std::map<std::int64_t, std::int64_t> folderTotals(const std::string& projectId) const;
  [[nodiscard]] std::size_t size() const;
  // The papers a project's library lists now (neither archived nor in the
  // bin); none for a project this store does not count.
  [[nodiscard]] std::optional<std::int64_t> libraryCount(const std::string& projectId) const;
  // Those papers themselves, in the listing's order.
  [[nodiscard]] std::vector<nlohmann::json> libraryPapers(const std::string& projectId) const;

  // Keeps the store in `file` (fixture_kept_file.h) from now on, called once
  // the scripted papers are in: the papers kept there take the place of
  // those the store started with (a scripted one as it was changed, one
  // added by a road of the user's, one taken out gone), with the projects'
  // tags and smart folders (not the files attached beside a paper's main
  // one, nor its summaries' translations), and every change
  // after is written to it. The files that came with papers added here are
  // kept beside it, in "paper-files". Nothing is kept for an empty name.
  void keepIn(std::string file);

  // Routes that answer() serves: under "/papers/{}" (a "{}" segment is any
  // paper id) they are served by one prefix route a method.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes() const;
  FixtureReply answer(const RecordedRequest& request);

 private:
  struct Kept {
    nlohmann::json paper;
    nlohmann::json record;  // the scripted record, or null
    std::string pdf;        // the file's bytes, when they came with the paper
    std::string pdfPath;    // or the file on disk
    bool pagesCounted = false;
    std::string mainName;                       // the main file's name, once one was chosen here
    std::vector<nlohmann::json> attachments;    // the files added beside the main one
    std::map<std::string, std::string> stored;  // their bytes, by attachment id
    nlohmann::json detail;                      // the scripted paper page, or null
    nlohmann::json scriptedMain;                // the scripted main file, or null
    nlohmann::json summary;                     // the summary, or null
    nlohmann::json summaries;                   // the summaries in every language, or null
  };

  static void countPages(Kept& kept);
  FixtureReply reply(const RecordedRequest& request);
  // Writes the store to its kept file; the caller holds _mutex.
  void save();

  // The routes under "/papers/{}" that paperReply answers (method, tail).
  static std::vector<std::pair<std::string, std::string>> served();
  nlohmann::json whole(nlohmann::json paper) const;
  nlohmann::json recordOf(const Kept& kept) const;
  nlohmann::json countsOf(const std::string& projectId) const;
  FixtureReply paperReply(std::int64_t id, const std::string& rest, const RecordedRequest& request);
  nlohmann::json attachmentsOf(const Kept& kept) const;
  FixtureReply addAttachment(Kept& kept, const RecordedRequest& request);
  FixtureReply setMain(Kept& kept, const std::string& attachmentId);
  FixtureReply translateSummary(Kept& kept, const std::string& language);
  FixtureReply importVersion(Kept& kept, const RecordedRequest& request);
  void refreshMarkCounts();

  // The library's writes over many papers (fixture_library_writes.cpp).
  struct ProjectTag {
    nlohmann::json tag;  // {"id", "name", "color", "version"}
    std::string projectId;
  };
  std::vector<std::pair<std::string, std::string>> libraryRoutes() const;
  std::optional<FixtureReply> libraryWrite(const RecordedRequest& request);
  FixtureReply bulk(const std::string& projectId, const nlohmann::json& body);
  FixtureReply merge(const std::string& projectId, const nlohmann::json& body);
  FixtureReply processWaiting(const std::string& projectId);
  FixtureReply exportCitations(const std::string& projectId, const nlohmann::json& body);
  FixtureReply tagWrite(std::int64_t tagId, const std::string& rest, const RecordedRequest& request);
  FixtureReply smartFolders(const std::string& projectId, const std::string& rest,
                            const RecordedRequest& request);
  nlohmann::json withCount(nlohmann::json folder, const std::string& projectId) const;
  std::optional<ProjectTag> findTag(std::int64_t tagId) const;
  nlohmann::json& projectTags(const std::string& projectId);
  void replaceTag(const std::string& projectId, std::int64_t tagId, const std::optional<nlohmann::json>& by);

  std::string _apiBase;
  std::string _adder;
  mutable std::mutex _mutex;
  std::map<std::int64_t, Kept> _papers;
  std::vector<std::int64_t> _order;  // the listing's order: scripted first, then as added
  std::map<std::string, std::vector<std::string>> _members;
  std::map<std::string, nlohmann::json> _counts;
  std::function<FolderLayout(const std::string&)> _layout;
  std::function<std::optional<std::int64_t>(const std::string&, const std::string&)> _makeFolder;
  std::map<std::string, std::vector<nlohmann::json>> _smartFolders;
  std::int64_t _nextSmartFolder = 1;
  std::int64_t _nextAttachment = 1;
  std::function<FixtureReply(const RecordedRequest&)> _appendNote;
  std::int64_t _nextId = 1;
  MarkCounts _markCounts;
  MarkAnswer _markAnswer;
  std::shared_ptr<FixtureCredits> _credits;
  std::function<std::string(const std::string&)> _projectName;
  std::set<std::int64_t> _scripted;  // the ids the script gave
  std::string _keptFile;
};

// The pages of a PDF (its bytes), from its page tree; none when they cannot be read.
std::optional<std::int64_t> pdfPageCount(const std::string& bytes);

}  // namespace quorvel::test
