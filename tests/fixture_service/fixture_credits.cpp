/*
 * Builds a credit ledger from a script, then answers the billing, project-credit and quote
 * requests from it. The constructor reads the scripted bodies, generates the movements and has
 * rebalanceLocked() fill in the running balances; charge() and keepIn() add rows later. answer()
 * takes _mutex once and hands the work to helpers that expect it held, so the figures in one reply
 * come from one state of the ledger. Replies start as copies of the scripted JSON and have the
 * live figures written over them. The ledger stays newest first, which the balance, the paging and
 * the insertion of rows rely on.
 */
#include "fixture_credits.h"

#include "fixture_kept_file.h"
#include "fixture_utc_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>

namespace quorvel::test {

using json = nlohmann::json;

namespace {

constexpr std::int64_t kDay = 24 * 3600;

// "2026-12-01T00:00:00Z" (the zone and seconds may be left out) as seconds
// since 1970, read as UTC.
std::int64_t epochOf(const std::string& text) {
  std::tm parts{};
  int seconds = 0;
  // Five fields are enough: "2026-12-01T00:00" leaves seconds at 0, while a bare date yields three
  // and throws. Whatever follows the seconds is not read.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &seconds) < 5)
    throw std::invalid_argument("not an ISO time: " + text);
  // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_sec = seconds;
  // timegm() reads the fields as UTC; mktime() would shift the result by the machine's own time
  // zone.
  return static_cast<std::int64_t>(timegm(&parts));
}

std::string isoDay(std::int64_t epoch) { return utcTimestamp(epoch).substr(0, 10); }

// The remainder is taken twice because % keeps the sign of a negative time. For -1 it goes from -1
// to 86399, and the day starts at -86400; a single % would give 0, which is later than the time
// itself.
std::int64_t dayStart(std::int64_t epoch) { return epoch - (((epoch % kDay) + kDay) % kDay); }

// One CSV field, quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled, so a"b comes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A key that is absent, null or not a string reads as empty instead of throwing, so optional
// fields need no check by the caller.
std::string text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

FixtureReply csv(std::string body) {
  FixtureReply reply;
  reply.status = 200;
  reply.contentType = "text/csv";
  reply.body = std::move(body);
  return reply;
}

}  // namespace

// "catalogue", "price_list", "organization", "plan" and "summary" must be present, as at() throws
// without them; the keys read with value() may be left out. The catalogue has to be in place
// before the body runs, since price() reads it for every generated row.
FixtureCredits::FixtureCredits(const json& kept, const Scripted& scripted)
    : _catalogue(scripted(kept.at("catalogue").get<std::string>())),
      _priceList(scripted(kept.at("price_list").get<std::string>())),
      _organization(scripted(kept.at("organization").get<std::string>())),
      _plan(kept.at("plan")),
      _summary(scripted(kept.at("summary").get<std::string>())),
      _ownProjects(kept.value("own_projects", std::vector<std::string>())),
      _fullPaper(kept.value("full_paper", std::vector<std::string>())),
      _paidBy(kept.value("paid_by", json::object())),
      _quotes(json::array()) {
  // A route that is not scripted gives null, which is caught here rather than at the first
  // request.
  if (!_catalogue.is_object() || !_priceList.is_object() || !_organization.is_object() ||
      !_summary.is_object())
    throw std::invalid_argument("a credit store's catalogue, price list, pool or summary is not scripted");
  _cycleStart = epochOf(_plan.at("cycle_start").get<std::string>());
  for (const auto& quote : kept.value("quotes", json::array())) {
    json body = scripted(quote.at("path").get<std::string>());
    if (!body.is_object())
      throw std::invalid_argument("a credit store's quote is not scripted: " + quote.at("path").dump());
    // The stored quote is its script entry plus the reply under "body", so answer() finds the
    // matching rules and the template together.
    json held = quote;
    held["body"] = std::move(body);
    _quotes.push_back(std::move(held));
  }

  // The movements from "since" to "newest", oldest first, one every few
  // minutes in turn over the kinds of work, the allowance reset at the cycle's
  // start; then newest first as the service lists them.
  const json& ledger = kept.at("ledger");
  const std::int64_t since = epochOf(ledger.at("since").get<std::string>());
  const std::int64_t newest = epochOf(ledger.at("newest").get<std::string>());
  // At least one minute: a step of zero would divide by zero below and never advance the loop.
  const std::int64_t step = std::max<std::int64_t>(1, ledger.value("every_minutes", 60)) * 60;
  const json& spends = ledger.at("spends");
  if (!spends.is_array() || spends.empty()) throw std::invalid_argument("a credit ledger spends nothing");
  // Tasks without a group are left out of the map, and summaryLocked() then labels them with their
  // own name.
  for (const auto& spend : spends)
    if (spend.contains("group"))
      _groups[spend.at("task").get<std::string>()] = spend.at("group").get<std::string>();
  const std::int64_t allowance = _plan.value("allowance", std::int64_t{0});
  std::vector<std::size_t> nextTarget(spends.size(), 0);
  // A ledger that begins inside the cycle gets no reset rows; the allowance is simply the balance
  // it opens with.
  bool reset = since >= _cycleStart;
  std::size_t kind = 0;
  std::vector<Row> oldestFirst;
  // The start is counted back from "newest" so that the last row falls exactly on it. With "since"
  // at minute 0, "newest" at 100 and a step of 30, the rows fall at 10, 40, 70 and 100.
  for (std::int64_t when = newest - ((newest - since) / step) * step; when <= newest; when += step) {
    if (!reset && when >= _cycleStart) {
      // The allowance does not roll over: what was left lapses, and the new
      // allowance comes in whole.
      reset = true;
      const std::string pool = _organization.value("name", std::string());
      Row lapse;
      // One second before the start puts the lapse in the old cycle, so filters on _cycleStart
      // leave it out while the grant, at the start itself, is in. Its amount stays 0 here because
      // only rebalanceLocked() knows what is left.
      lapse.when = _cycleStart - 1;
      lapse.task = "Unused allowance lapsed";
      lapse.target = pool;
      lapse.icon = "clock";
      lapse.work = false;
      lapse.lapse = true;
      oldestFirst.push_back(lapse);
      Row grant;
      grant.when = _cycleStart;
      grant.task = "Monthly allowance";
      grant.target = pool;
      grant.icon = "rotate-ccw";
      grant.amount = allowance;
      grant.work = false;
      oldestFirst.push_back(std::move(grant));
    }
    const json& spend = spends.at(kind);
    const json& targets = spend.at("targets");
    Row row;
    row.when = when;
    row.task = spend.at("task").get<std::string>();
    // Each kind of work steps through its own targets and wraps round: with two targets its third
    // row names the first again. The check for an empty list also keeps the % from dividing by
    // zero.
    row.target =
        targets.empty() ? std::string() : targets.at(nextTarget[kind]++ % targets.size()).get<std::string>();
    row.projectName = text(spend, "project_name");
    row.icon = text(spend, "icon");
    // Spending is negative throughout the ledger. An action without a price gives a row of 0,
    // which lists but counts towards no spend.
    row.amount = -price(spend.at("action").get<std::string>());
    oldestFirst.push_back(std::move(row));
    kind = (kind + 1) % spends.size();
  }
  _ledger.assign(oldestFirst.rbegin(), oldestFirst.rend());
  // No lock is taken, as nothing else can reach the object while it is being constructed.
  rebalanceLocked();
  // The count is capped at the ledger's length. The mark sits on the row itself, so it stays with
  // these movements when later charges are put in front of them. It changes no balance: the
  // amounts have already been taken out.
  const std::size_t held = std::min<std::size_t>(ledger.value("held", 0), _ledger.size());
  for (std::size_t i = 0; i < held; ++i) _ledger[i].held = true;
}

std::int64_t FixtureCredits::price(const std::string& action) const {
  // A local copy, because `found` points into it; searching a temporary would leave the iterator
  // dangling. The catalogue does not change after construction, so prices can be read without
  // _mutex.
  const json actions = _catalogue.value("actions", json::object());
  const auto found = actions.find(action);
  if (found == actions.end()) return 0;
  // An action may be priced by a bare integer or by an object holding "credits"; any other form
  // counts as unpriced.
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_object()) return found->value("credits", std::int64_t{0});
  return 0;
}

std::int64_t FixtureCredits::lengthPrice(const std::string& action, std::optional<std::int64_t> pages) const {
  const json actions = _catalogue.value("actions", json::object());
  const auto found = actions.find(action);
  const std::int64_t each = price(action);
  if (found == actions.end() || !found->is_object() || found->value("unit", std::string()) != "page_band")
    return each;
  const std::int64_t band = std::max<std::int64_t>(1, _catalogue.value("page_band_size", 20));
  const std::int64_t length = std::max<std::int64_t>(1, pages.value_or(1));
  // Rounds up to whole bands. With bands of 20 pages, 40 pages give 59 / 20 = 2 and 41 give 60 /
  // 20 = 3, so at 5 credits a band 41 pages cost 15.
  return each * ((length + band - 1) / band);
}

std::int64_t FixtureCredits::fullPaperPrice() const {
  std::int64_t sum = 0;
  for (const auto& action : _fullPaper) sum += price(action);
  return sum;
}

void FixtureCredits::charge(std::int64_t credits, const std::string& task, const std::string& target,
                            const std::string& projectName, const std::string& icon) {
  // A free run leaves no row and writes no file.
  if (credits <= 0) return;
  std::lock_guard lock(_mutex);
  Row row;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // The new row must be newer than the front one, or the newest-first order breaks when the
  // scripted rows run ahead of the clock. If the front row is at 1000 and the clock says 900, the
  // charge is dated 1060.
  row.when = _ledger.empty() ? now : std::max(now, _ledger.front().when + 60);
  row.task = task;
  row.target = target;
  row.projectName = projectName;
  row.icon = icon;
  // Never below zero: the service refuses work the balance does not cover,
  // so what it charges is at most what is left.
  row.amount = -std::min(credits, std::max<std::int64_t>(0, balanceLocked()));
  // Worked out before the insertion, while balanceLocked() still reads the previous front row;
  // afterwards it would take the amount off twice. With 12 left, a charge of 30 is recorded as -12
  // and leaves 0. Nothing older changes, so no full rebalance is needed.
  row.balanceAfter = balanceLocked() + row.amount;
  row.charged = true;
  _ledger.insert(_ledger.begin(), std::move(row));
  saveLocked();
}

void FixtureCredits::rebalanceLocked() {
  std::int64_t balance = _plan.value("allowance", std::int64_t{0});
  // Reverse iterators walk from the oldest row to the newest, each balance building on the one
  // before.
  for (auto row = _ledger.rbegin(); row != _ledger.rend(); ++row) {
    // Worked out anew on each pass, because a kept charge placed before the lapse reduces what is
    // left to lapse. From an allowance of 1000 with 300 spent it is -700; a further old charge of
    // 50 makes it -650, and the balance after it is 0 both times.
    if (row->lapse) row->amount = -balance;
    balance += row->amount;
    row->balanceAfter = balance;
  }
}

void FixtureCredits::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  // The callback changes the ledger without locking, because _mutex is already held here and a
  // std::mutex cannot be taken twice by one thread.
  restoreKeptFile(file, [this](const json& saved) {
    // Everything read before anything changes: a file of the wrong shape
    // leaves the ledger as scripted.
    const json& kept = saved.at("charges");
    if (!kept.is_array()) throw std::invalid_argument("its charges are not a list");
    std::vector<Row> charges;
    for (const json& each : kept) {
      Row row;
      row.when = each.at("when").get<std::int64_t>();
      row.task = each.at("task").get<std::string>();
      row.target = each.at("target").get<std::string>();
      row.projectName = each.at("project_name").get<std::string>();
      row.icon = each.at("icon").get<std::string>();
      row.amount = each.at("amount").get<std::int64_t>();
      // Zero is accepted, since charge() records a row of 0 when nothing is left to take.
      if (row.amount > 0) throw std::invalid_argument("a charge adds credits");
      // The flag is not in the file. Without setting it again, the next saveLocked() would skip
      // this row and lose it from the file.
      row.charged = true;
      charges.push_back(std::move(row));
    }
    // Each at the time it was charged: the script's rows are moved to today
    // on each start, so a charge made on an earlier day lists below the
    // script's newer rows, and one made before the cycle's start came out
    // of the allowance that lapsed, not out of this one.
    for (Row& row : charges) {
      // Finds the first row that is not newer and inserts in front of it: among rows at 300, 200
      // and 100, a charge at 250 lands between 300 and 200. One older than everything goes to the
      // end. At equal times the later-read charge goes in front, so the file's oldest-first order
      // is kept.
      const auto newer = std::find_if(_ledger.begin(), _ledger.end(),
                                      [&row](const Row& listed) { return listed.when <= row.when; });
      _ledger.insert(newer, std::move(row));
    }
    // Rows newer than an inserted one still carry balances worked out without it.
    rebalanceLocked();
  });
  _keptFile = std::move(file);
}

void FixtureCredits::saveLocked() const {
  if (_keptFile.empty()) return;
  json charges = json::array();
  // Written oldest first, the order in which keepIn() reads them back. Only charged rows are kept,
  // as the constructor makes the others again, and balance_after is left out because it is
  // recomputed.
  for (auto row = _ledger.rbegin(); row != _ledger.rend(); ++row) {
    if (!row->charged) continue;
    charges.push_back(json{{"when", row->when},
                           {"task", row->task},
                           {"target", row->target},
                           {"project_name", row->projectName},
                           {"icon", row->icon},
                           {"amount", row->amount}});
  }
  writeKeptFile(_keptFile, json{{"charges", std::move(charges)}});
}

std::int64_t FixtureCredits::available() const {
  std::lock_guard lock(_mutex);
  return balanceLocked();
}

std::int64_t FixtureCredits::balanceLocked() const {
  // The front row is the newest, so its balance is the current one; with no movements the
  // allowance is untouched.
  return _ledger.empty() ? _plan.value("allowance", std::int64_t{0}) : _ledger.front().balanceAfter;
}

std::int64_t FixtureCredits::heldLocked() const {
  std::int64_t held = 0;
  for (const Row& row : _ledger)
    if (row.held && row.amount < 0) held -= row.amount;
  return held;
}

std::int64_t FixtureCredits::spentLocked() const {
  std::int64_t spent = 0;
  // Held rows are left out because heldLocked() counts them and poolLocked() adds the two figures
  // together.
  for (const Row& row : _ledger)
    if (row.when >= _cycleStart && row.work && !row.held && row.amount < 0) spent -= row.amount;
  return spent;
}

json FixtureCredits::rowJson(const Row& row) const {
  json out{{"when", utcTimestamp(row.when)}, {"task", row.task}};
  if (!row.target.empty()) out["target"] = row.target;
  if (!row.projectName.empty()) out["project_name"] = row.projectName;
  out["icon"] = row.icon;
  out["amount"] = row.amount;
  out["balance_after"] = row.balanceAfter;
  if (row.held) out["state"] = "held";
  return out;
}

json FixtureCredits::summaryLocked() const {
  const std::int64_t allowance = _plan.value("allowance", std::int64_t{0});
  const std::int64_t balance = balanceLocked();
  // Scripted keys that are not overwritten below pass through unchanged.
  json summary = _summary;
  summary["balance"] = balance;
  summary["tier"] = _plan.value("tier", std::string("free"));
  summary["grant"] = allowance;
  // A balance above the allowance shows as the whole allowance and a negative one as 0. std::clamp
  // needs the allowance itself to be no less than 0.
  summary["grant_left"] = std::clamp<std::int64_t>(balance, 0, allowance);
  summary["topup_eligible"] = _plan.value("topup_eligible", false);
  if (_organization.contains("name")) summary["organization"] = {{"name", _organization["name"]}};
  summary["reset_date"] = _plan.value("reset_date", std::string());
  summary["cycle_start"] = _plan.value("cycle_start", std::string());

  // What the cycle's movements went on, by kind of work, largest first.
  const auto& groups = _groups;
  // A vector keeps the labels in the order first met, which the stable sort preserves between
  // equal totals; a map would order them by name.
  std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> byTask;
  for (const Row& row : _ledger) {
    // Held rows count here, unlike in spentLocked(), so this breakdown can add up to more than the
    // member's "spent".
    if (row.when < _cycleStart || !row.work || row.amount >= 0) continue;
    const auto group = groups.find(row.task);
    const std::string label = group == groups.end() ? row.task : group->second;
    auto found =
        std::find_if(byTask.begin(), byTask.end(), [&](const auto& each) { return each.first == label; });
    if (found == byTask.end()) found = byTask.insert(byTask.end(), {label, {0, 0}});
    found->second.first += 1;
    found->second.second -= row.amount;
  }
  std::stable_sort(byTask.begin(), byTask.end(),
                   [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
  json spend = json::array();
  for (const auto& [label, figures] : byTask)
    spend.push_back({{"label", label}, {"count", figures.first}, {"credits", figures.second}});
  summary["spend_by_task"] = std::move(spend);

  // The last 30 days up to the newest movement's.
  const std::int64_t lastDay = dayStart(_ledger.empty() ? _cycleStart : _ledger.front().when);
  json days = json::array();
  std::int64_t burnt = 0;
  // Counts down from 29 to 0, which gives 30 days, oldest first; a day without spending is listed
  // with 0.
  for (int back = 29; back >= 0; --back) {
    const std::int64_t day = lastDay - back * kDay;
    std::int64_t credits = 0;
    for (const Row& row : _ledger)
      if (row.work && row.amount < 0 && dayStart(row.when) == day) credits -= row.amount;
    burnt += credits;
    days.push_back({{"day", isoDay(day)}, {"credits", credits}});
  }
  summary["daily_burn"] = std::move(days);
  const std::int64_t average = static_cast<std::int64_t>(std::llround(double(burnt) / 30.0));
  summary["average_per_day"] = average;
  // The average is over 30 days whether or not they saw spending: 100 credits round to 3 a day,
  // and a balance of 50 then lasts 16 days. Below 15 credits it rounds to 0, which cannot be
  // divided by, and any scripted "runway_days" is removed as well.
  if (average > 0)
    summary["runway_days"] = std::max<std::int64_t>(0, balance) / average;
  else
    summary.erase("runway_days");
  double share = 0.15;
  if (const auto found = _catalogue.find("low_balance_share");
      found != _catalogue.end() && found->is_number())
    share = found->get<double>();
  // Strictly below the share: with 0.15 and an allowance of 1000, a balance of 140 is low and 160
  // is not.
  summary["low"] = double(balance) < share * double(allowance);
  return summary;
}

json FixtureCredits::poolLocked(const json& user) const {
  json pool = _organization;
  std::int64_t used = 0;
  for (auto& member : pool["members"]) {
    // Only the marked member gets live figures; the others keep their scripted ones. The marker
    // belongs to the script and is removed from the reply.
    if (member.value("you", false)) {
      member.erase("you");
      if (user.contains("name")) member["name"] = user["name"];
      if (user.contains("email")) member["email"] = user["email"];
      member["monthly_credit_cap"] = _plan.value("allowance", std::int64_t{0});
      member["spent"] = spentLocked();
      member["held"] = heldLocked();
      member["remaining"] = std::max<std::int64_t>(0, balanceLocked());
    }
    used += member.value("spent", std::int64_t{0}) + member.value("held", std::int64_t{0});
  }
  // Spent and held both come off the pool: 5000 with one member at 300 spent and 20 held and
  // another at 700 spent leaves 3980.
  pool["balance"] = pool.value("monthly_allowance", std::int64_t{0}) - used;
  return pool;
}

json FixtureCredits::priceListLocked() const {
  json list = _priceList;
  for (auto& group : list["groups"]) {
    for (auto& row : group["rows"]) {
      if (row.contains("action")) {
        // Copied out before the key is erased, as the name is still needed for the price.
        const std::string action = row["action"].get<std::string>();
        row.erase("action");
        row["credits"] = price(action);
        const json actions = _catalogue.value("actions", json::object());
        const auto found = actions.find(action);
        // A row priced by page band also states the band's price and size, so a reader can work
        // out longer papers as lengthPrice() does.
        if (found != actions.end() && found->is_object() &&
            found->value("unit", std::string()) == "page_band") {
          row["band_credits"] = price(action);
          row["band_pages"] = _catalogue.value("page_band_size", 20);
        }
      }
      if (row.contains("actions")) {
        std::int64_t sum = 0;
        for (const auto& action : row["actions"]) sum += price(action.get<std::string>());
        // Erased only after the loop, which is still walking this array.
        row.erase("actions");
        row["credits"] = sum;
      }
      if (row.contains("variants")) {
        for (auto& variant : row["variants"]) {
          // A variant without an action keeps whatever the script wrote for it.
          if (!variant.contains("action")) continue;
          variant["credits"] = price(variant["action"].get<std::string>());
          variant.erase("action");
        }
      }
    }
  }
  return list;
}

FixtureReply FixtureCredits::ledgerPage(const RecordedRequest& request) const {
  auto number = [&](const char* key, std::int64_t fallback) -> std::int64_t {
    const auto found = request.params.find(key);
    if (found == request.params.end()) return fallback;
    // Text that is no number, or one too large for the type, falls back to the default instead of
    // failing the request.
    try {
      return std::stoll(found->second);
    } catch (...) {
      return fallback;
    }
  };
  const std::int64_t limit = std::clamp<std::int64_t>(number("limit", 20), 1, 200);
  const std::int64_t offset = std::max<std::int64_t>(0, number("offset", 0));
  const auto cycleParam = request.params.find("cycle");
  const bool cycle = cycleParam != request.params.end() && cycleParam->second == "true";
  std::int64_t size = std::int64_t(_ledger.size());
  if (cycle) {
    // Being newest first, the cycle's rows are the leading ones, so counting stops at the first
    // older row.
    size = 0;
    while (size < std::int64_t(_ledger.size()) && _ledger[std::size_t(size)].when >= _cycleStart) ++size;
  }
  json entries = json::array();
  // An offset past the end gives an empty page. With 45 rows, an offset of 40 and a limit of 20,
  // rows 40 to 44 are listed and has_more is false, as 60 is not below 45.
  for (std::int64_t i = offset; i < std::min(size, offset + limit); ++i)
    entries.push_back(rowJson(_ledger.at(std::size_t(i))));
  return FixtureReply::json(200, json{{"entries", entries}, {"has_more", offset + limit < size}}.dump());
}

std::string FixtureCredits::usageCsv() const {
  std::string out = "when,task,item,project,credits,balance_after,state\n";
  for (const Row& row : _ledger) {
    // The fields must keep the order of the header line above. Only free text goes through
    // csvField().
    out += utcTimestamp(row.when) + ',' + csvField(row.task) + ',' + csvField(row.target) + ',' +
           csvField(row.projectName) + ',' + std::to_string(row.amount) + ',' +
           std::to_string(row.balanceAfter) + ',' + (row.held ? "held" : "") + '\n';
  }
  return out;
}

std::string FixtureCredits::poolCsv(const json& user) const {
  std::string out = "member,email,spent,held,cap\n";
  // value() returns a copy, so the loop does not depend on the temporary pool it was taken from.
  for (const auto& member : poolLocked(user).value("members", json::array())) {
    out += csvField(text(member, "name")) + ',' + csvField(text(member, "email")) + ',' +
           std::to_string(member.value("spent", std::int64_t{0})) + ',' +
           std::to_string(member.value("held", std::int64_t{0})) + ',' +
           (member.contains("monthly_credit_cap") && member["monthly_credit_cap"].is_number()
                ? std::to_string(member["monthly_credit_cap"].get<std::int64_t>())
                : std::string()) +
           '\n';
  }
  return out;
}

json FixtureCredits::user(const RecordedRequest& request) const {
  // Without a callback the record is an empty object, and the pool's row keeps its scripted name
  // and e-mail.
  return _user ? _user(request) : json::object();
}

std::vector<std::pair<std::string, std::string>> FixtureCredits::routes(const std::string& base) const {
  std::vector<std::pair<std::string, std::string>> served{
      {"GET", base + "/billing/credits"},        {"GET", base + "/billing/credits/summary"},
      {"GET", base + "/billing/credits/ledger"}, {"GET", base + "/billing/credits/usage.csv"},
      {"GET", base + "/billing/organization"},   {"GET", base + "/billing/organization/report.csv"},
      {"GET", base + "/billing/price-list"},     {"GET", base + "/billing/credit-catalogue"}};
  for (const auto& id : _ownProjects) served.emplace_back("GET", base + "/projects/" + id + "/credits");
  for (const auto& [id, payer] : _paidBy.items())
    served.emplace_back("GET", base + "/projects/" + id + "/credits");
  // Quote paths are registered as scripted, without `base`, so they must already be complete;
  // quoteFor() compares them with the request's path in the same form.
  for (const auto& quote : _quotes)
    served.emplace_back(quote.value("method", std::string("GET")), quote.at("path").get<std::string>());
  return served;
}

namespace {

// Whether a quote's path (which may hold a query) is the request's.
bool quoteFor(const json& quote, const RecordedRequest& request) {
  const std::string path = quote.at("path").get<std::string>();
  const std::size_t mark = path.find('?');
  // Without a "?" `mark` is npos, and substr() then takes the whole path.
  if (path.substr(0, mark) != request.path || quote.value("method", std::string("GET")) != request.method)
    return false;
  if (mark == std::string::npos) return true;
  std::size_t at = mark + 1;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('&', at), path.size());
    const std::string entry = path.substr(at, end - at);
    const std::size_t equals = entry.find('=');
    // Each parameter in the quote must be among the request's values for that name, in whatever
    // order; extra request parameters do not matter. A quote for "/q?a=1&b=2" matches a request
    // with b=2, a=1 and c=3, but not one lacking b.
    const auto values = request.paramValues(entry.substr(0, equals));
    const std::string wanted = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    if (std::find(values.begin(), values.end(), wanted) == values.end()) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

FixtureReply FixtureCredits::answer(const std::string& base, const RecordedRequest& request) {
  const json current = user(request);
  // Read before the lock: the paper store may charge here while it holds its own.
  std::optional<std::int64_t> paperPages;
  for (const auto& quote : _quotes)
    if (quoteFor(quote, request) && quote.contains("paper") && _pages)
      paperPages = _pages(quote.at("paper").get<std::int64_t>());
  // Held until the reply is built, so nothing called from here on may lock again: available() and
  // charge() would deadlock.
  std::lock_guard lock(_mutex);
  const std::string& path = request.path;
  const std::int64_t balance = balanceLocked();
  const std::int64_t allowance = _plan.value("allowance", std::int64_t{0});
  if (path == base + "/billing/credits")
    return FixtureReply::json(200, json{{"available", balance},
                                        {"tier", _plan.value("tier", std::string("free"))},
                                        {"topup_eligible", _plan.value("topup_eligible", false)},
                                        {"monthly_allowance", allowance},
                                        {"low_balance_base", allowance},
                                        {"period_end", _plan.value("reset_date", std::string())}}
                                       .dump());
  if (path == base + "/billing/credits/summary") return FixtureReply::json(200, summaryLocked().dump());
  if (path == base + "/billing/credits/ledger") return ledgerPage(request);
  if (path == base + "/billing/credits/usage.csv") return csv(usageCsv());
  if (path == base + "/billing/organization") return FixtureReply::json(200, poolLocked(current).dump());
  if (path == base + "/billing/organization/report.csv") return csv(poolCsv(current));
  if (path == base + "/billing/price-list") return FixtureReply::json(200, priceListLocked().dump());
  if (path == base + "/billing/credit-catalogue") return FixtureReply::json(200, _catalogue.dump());

  // Who pays in a project: the account itself, or the pool member named.
  const auto payer = [&](const std::string& projectId) -> std::pair<std::int64_t, std::string> {
    // The payer's balance is that member's "remaining" in the pool. An e-mail that no member has
    // gives 0 credits and stands in for the name.
    if (_paidBy.contains(projectId)) {
      const std::string email = _paidBy[projectId].get<std::string>();
      for (const auto& member : poolLocked(current).value("members", json::array()))
        if (text(member, "email") == email)
          return {member.value("remaining", std::int64_t{0}), text(member, "name")};
      return {0, email};
    }
    return {balance, text(current, "name")};
  };
  for (const auto& quote : _quotes) {
    // The first matching quote answers, so where several match their order in the script decides.
    if (!quoteFor(quote, request)) continue;
    json body = quote.at("body");
    // A quote without a project looks up an empty id, which falls to the account itself unless
    // "paid_by" has such a key.
    const auto [available, name] = payer(quote.value("project", std::string()));
    // A quote of a priced action says its price; the assistant's quote is
    // only the payer's balance, its prices being the catalogue's.
    if (quote.contains("action")) {
      const std::string action = quote.at("action").get<std::string>();
      const std::int64_t credits = quote.contains("paper") ? lengthPrice(action, paperPages) : price(action);
      body["credits"] = credits;
      body["can_afford"] = available >= credits;
    }
    body["balance"] = available;
    if (!name.empty()) body["payer_name"] = name;
    return FixtureReply::json(200, body.dump());
  }
  const std::string prefix = base + "/projects/";
  const std::string tail = "/credits";
  if (path.starts_with(prefix) && path.ends_with(tail)) {
    const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - tail.size());
    // Ids not in "paid_by" are answered as the account's own, whether or not "own_projects" lists
    // them; that list only feeds routes(). The allowance is shown for own projects alone.
    if (_paidBy.contains(id)) {
      const auto [available, name] = payer(id);
      return FixtureReply::json(
          200, json{{"balance", {{"available", available}}}, {"is_own", false}, {"payer_name", name}}.dump());
    }
    return FixtureReply::json(
        200, json{{"balance", {{"available", balance}, {"allowance", allowance}}}, {"is_own", true}}.dump());
  }
  return FixtureReply::json(404, R"({"error":{"message":"Not found."}})");
}

}  // namespace quorvel::test
