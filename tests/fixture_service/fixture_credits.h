#pragma once

// The account's credits as one world: one plan, one ledger and one price
// catalogue, from which every credit figure the service gives is worked out.
// The ledger is the record: the balance is the cycle's movements added up,
// the summary's spend by task and daily burn are its rows counted, the usage
// export is its rows, and the Lab pool's row for the signed-in member is its
// spend; a charge (an answer paid for) is one more row, titled by what it
// bought. Prices are the catalogue's: the price list's rows and the quotes
// the service gives before an action read it, so no page can quote another.
//
// Script form, top level: "credit_store": {"api_base", "catalogue": the path
// of the scripted GET credit catalogue, "price_list": the path of the
// scripted price list, whose rows name their "action" (or "actions", summed;
// variants name theirs too) in place of a price, "organization": the path of
// the scripted Lab pool, whose member with "you": true is the signed-in
// member, "plan": {"tier", "allowance", "cycle_start", "reset_date",
// "topup_eligible"}, "full_paper": the actions of processing one paper, "summary": the path of the scripted
// credit summary (its model usage is kept), "ledger": {"newest": ISO time, "since": ISO time,
// "every_minutes": N, "held": how many of the newest rows are still held,
// "spends": [{"task", "group", "icon", "action", "targets": [what each row
// bought], "project_name"}, ...]}, "own_projects": [project ids whose credits
// are the account's], "paid_by": {project id: the pool member's e-mail who
// pays}, "quotes": [{"path", "action"}: scripted quotes whose "credits",
// "balance" and "can_afford" the world fills; a path may hold a query that the
// request must hold too, and a quote for a "paper" of an action priced per
// page band is the band's price for every band of the paper's pages]}.
//
// Given a kept file (keepIn()), the charges for work done here outlive a
// restart of the service: the ledger starts from the script again, with
// those rows in it at the times they were charged, so the balance, the
// spend and the export say what was spent.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureCredits {
 public:
  // The signed-in user's record as the user route answers it now, for the
  // pool's row and the payer's name, so renames show there too.
  using CurrentUser = std::function<nlohmann::json(const RecordedRequest&)>;

  // The scripted body of a GET route (null when it is not scripted).
  using Scripted = std::function<nlohmann::json(const std::string& path)>;

  // Reads the catalogue, price list, Lab pool and summary (its model usage,
  // which no movement here changes) from their scripted routes.
  FixtureCredits(const nlohmann::json& kept, const Scripted& scripted);

  void setCurrentUser(CurrentUser user) { _user = std::move(user); }
  // The pages of a paper, for the quotes of work priced by its length.
  void setPaperPages(std::function<std::optional<std::int64_t>(std::int64_t paperId)> pages) {
    _pages = std::move(pages);
  }

  // One movement out of the balance for work done: the task's name, what it
  // bought (a paper's or a question's title) and its project.
  void charge(std::int64_t credits, const std::string& task, const std::string& target,
              const std::string& projectName, const std::string& icon);

  // Keeps the charges in `file` (fixture_kept_file.h) from now on: those
  // kept there join the scripted ledger, and every charge after is written
  // to it. Nothing is kept for an empty name.
  void keepIn(std::string file);

  [[nodiscard]] std::int64_t available() const;
  // The catalogue's price of one run of `action` (0 when it is not priced).
  [[nodiscard]] std::int64_t price(const std::string& action) const;
  // The price of `action` for a paper of so many pages: per page band when
  // the catalogue prices it so (a paper of unknown length is one band).
  [[nodiscard]] std::int64_t lengthPrice(const std::string& action, std::optional<std::int64_t> pages) const;
  // Processing one paper in full: the "full_paper" actions' prices added up.
  [[nodiscard]] std::int64_t fullPaperPrice() const;

  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& base) const;
  FixtureReply answer(const std::string& base, const RecordedRequest& request);

 private:
  struct Row {
    std::int64_t when = 0;
    std::string task;
    std::string target;
    std::string projectName;
    std::string icon;
    std::int64_t amount = 0;
    std::int64_t balanceAfter = 0;
    bool held = false;
    // Work paid for, not the allowance coming in or lapsing.
    bool work = true;
    // What was left of the allowance, which goes at the cycle's start.
    bool lapse = false;
    // Charged here, for work done while the service ran: what is kept.
    bool charged = false;
  };

  // Works out each row's balance after it, oldest first, from the allowance
  // the ledger starts with; a lapse takes whatever is left.
  void rebalanceLocked();
  // Writes the charges to the kept file; the caller holds _mutex.
  void saveLocked() const;

  [[nodiscard]] std::int64_t balanceLocked() const;
  [[nodiscard]] std::int64_t heldLocked() const;
  [[nodiscard]] std::int64_t spentLocked() const;
  [[nodiscard]] nlohmann::json rowJson(const Row& row) const;
  [[nodiscard]] nlohmann::json summaryLocked() const;
  [[nodiscard]] nlohmann::json poolLocked(const nlohmann::json& user) const;
  [[nodiscard]] nlohmann::json priceListLocked() const;
  [[nodiscard]] FixtureReply ledgerPage(const RecordedRequest& request) const;
  [[nodiscard]] std::string usageCsv() const;
  [[nodiscard]] std::string poolCsv(const nlohmann::json& user) const;
  [[nodiscard]] nlohmann::json user(const RecordedRequest& request) const;

  mutable std::mutex _mutex;
  nlohmann::json _catalogue;
  nlohmann::json _priceList;
  nlohmann::json _organization;
  nlohmann::json _plan;
  nlohmann::json _summary;
  std::int64_t _cycleStart = 0;
  std::vector<std::string> _ownProjects;
  std::vector<std::string> _fullPaper;
  nlohmann::json _paidBy;
  nlohmann::json _quotes;
  // The summary's label for a task's spending ("Summary" is counted under "Summaries").
  std::map<std::string, std::string> _groups;
  // Newest first.
  std::vector<Row> _ledger;
  CurrentUser _user;
  std::function<std::optional<std::int64_t>(std::int64_t)> _pages;
  std::string _keptFile;
};

}  // namespace quorvel::test
