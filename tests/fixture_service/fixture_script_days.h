#pragma once

// The demo world's dates moved with the clock. A script's dates are fixed,
// written on one day; its top-level "as_of" ("2026-12-31") names that day.
// Served as it is, the world ages: an allowance that resets "tomorrow"
// resets in the past a month later, "Edited 2 days ago" becomes "a year
// ago". Moved by the whole days from "as_of" to today, it looks the same on
// any day as it did on the day it was written.
//
// Which strings are dates of the world, and move:
//  - every whole string that is a date and a time in the ISO form the
//    script writes: "2026-12-16T09:00:00Z", with or without seconds, a
//    fraction of a second, "Z" or an offset ("+01:00", "+0100");
//  - a date alone ("2026-12-01") only as the value of one of the keys of
//    kMovedDayKeys: the days of charts, deadlines and billing cycles.
// What never moves: the values of the keys of kFixedDateKeys (when a paper
// was published is a fact about the paper, whatever form it takes), dates
// alone under any other key, and dates inside longer texts (an event's data,
// a message, a CSV body): the service works those out itself or they are
// prose. Object keys and paths are never dates of the world.
//
// Each moved string keeps its form: only the date part changes, the time,
// fraction and zone are left as written, so "Z" stays "Z" and a date stays
// a date.
//
// The script is moved once, before it is loaded. What a demo service keeps
// across restarts (fixture_kept_file.h) is read back over the loaded
// stores; its stores write their records whole, so a kept file holds both
// what was written in real time (a note saved, a visit) and the script's
// own dates as they were served that day (a scripted paper's added date
// beside the read mark set on it). The first stay as written; the second
// move with the script, or the world would stop following the clock from
// the first change kept. A kept date is the script's own when it is, whole,
// one of the dates the script was served with when the file was written:
// the state folder notes the days the script was moved by
// (kMovedDaysFile), and a folder without that note was written by a
// service that did not move the script.

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fixture_kept_file.h"

namespace quorvel::test {

// Date-only values that are dates of the world.
inline constexpr std::array<std::string_view, 6> kMovedDayKeys{"day",         "due_date",   "reset_date",
                                                               "cycle_start", "period_end", "period_start"};

// Values that never move, whatever their form.
inline constexpr std::array<std::string_view, 3> kFixedDateKeys{"published", "published_at",
                                                                "publication_date"};

// "YYYY-MM-DD" at the start of `text` as a day; none when it is not a real
// calendar day written so.
inline std::optional<std::chrono::sys_days> scriptDay(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t at = from; at < from + count; ++at) value = value * 10 + (text[at] - '0');
    return value;
  };
  const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                        std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                        std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days{day};
}

// Whether `text` is a whole ISO date and time: a day, "T", hours and
// minutes, then optionally ":SS", ".fraction" and "Z" or "+HH:MM" /
// "+HHMM" (or "-").
inline bool isScriptTimestamp(std::string_view text) {
  if (!scriptDay(text) || text.size() < 16 || text[10] != 'T') return false;
  const auto digits = [&](std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t at = from; at < from + count; ++at)
      if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    return true;
  };
  if (!digits(11, 2) || text[13] != ':' || !digits(14, 2)) return false;
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(at + 1, 2)) return false;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const std::size_t first = ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == first) return false;
    }
  }
  const std::string_view zone = text.substr(at);
  if (zone.empty() || zone == "Z") return true;
  if (zone[0] != '+' && zone[0] != '-') return false;
  return (zone.size() == 6 && digits(at + 1, 2) && zone[3] == ':' && digits(at + 4, 2)) ||
         (zone.size() == 5 && digits(at + 1, 4));
}

// `text` with its leading day moved by `days`, the rest as written.
inline std::string movedByDays(const std::string& text, std::chrono::sys_days day, int days) {
  const std::chrono::year_month_day moved{day + std::chrono::days{days}};
  const int year = static_cast<int>(moved.year());
  if (year < 0 || year > 9999) throw std::out_of_range("a date moved out of the years 0-9999: " + text);
  char written[16];
  std::snprintf(written, sizeof written, "%04d-%02u-%02u", year, static_cast<unsigned>(moved.month()),
                static_cast<unsigned>(moved.day()));
  return std::string(written) + text.substr(10);
}

// `text`, the value of `key`, moved by `days` when it is a date of the world
// (see above); none when it is not one.
inline std::optional<std::string> movedWorldDate(std::string_view key, const std::string& text, int days) {
  for (const std::string_view fixed : kFixedDateKeys)
    if (key == fixed) return std::nullopt;
  const auto day = scriptDay(text);
  if (!day) return std::nullopt;
  bool moves = isScriptTimestamp(text);
  if (!moves && text.size() == 10)
    for (const std::string_view named : kMovedDayKeys) moves = moves || key == named;
  if (!moves) return std::nullopt;
  return movedByDays(text, *day, days);
}

// Every date of the world in `value` moved by `days`; `key` is the key
// `value` is held under (empty in a list or at the top).
inline void moveWorldDates(nlohmann::json& value, int days, std::string_view key = {}) {
  if (value.is_string()) {
    if (auto moved = movedWorldDate(key, value.get_ref<const std::string&>(), days))
      value = std::move(*moved);
  } else if (value.is_object()) {
    for (auto& [name, element] : value.items()) moveWorldDates(element, days, name);
  } else if (value.is_array()) {
    for (auto& element : value) moveWorldDates(element, days);
  }
}

// Every date of the world in `value`, as written.
inline void collectWorldDates(const nlohmann::json& value, std::set<std::string>& into,
                              std::string_view key = {}) {
  if (value.is_string()) {
    if (movedWorldDate(key, value.get_ref<const std::string&>(), 0)) into.insert(value.get<std::string>());
  } else if (value.is_object()) {
    for (const auto& [name, element] : value.items()) collectWorldDates(element, into, name);
  } else if (value.is_array()) {
    for (const auto& element : value) collectWorldDates(element, into);
  }
}

// The dates of the world in `value` that are, whole, one of `scripted`,
// moved by `days`; the others stay as written. True when any moved.
inline bool moveScriptedDates(nlohmann::json& value, const std::set<std::string>& scripted, int days,
                              std::string_view key = {}) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!scripted.count(text)) return false;
    auto moved = movedWorldDate(key, text, days);
    if (!moved) return false;
    value = std::move(*moved);
    return true;
  }
  bool any = false;
  if (value.is_object()) {
    for (auto& [name, element] : value.items()) any = moveScriptedDates(element, scripted, days, name) || any;
  } else if (value.is_array()) {
    for (auto& element : value) any = moveScriptedDates(element, scripted, days) || any;
  }
  return any;
}

// Moves the dates of the world in `script` by the whole days from its
// "as_of" day to `today` ("YYYY-MM-DD"), and returns those days. Throws
// std::invalid_argument for a script that names no such day or a today
// that is not a day.
inline int moveScriptToToday(nlohmann::json& script, const std::string& today) {
  const auto asOf = script.is_object() && script.contains("as_of") && script["as_of"].is_string()
                        ? scriptDay(script["as_of"].get<std::string>())
                        : std::nullopt;
  if (!asOf || script["as_of"].get<std::string>().size() != 10)
    throw std::invalid_argument("the script names no \"as_of\" day (YYYY-MM-DD) its dates were written on");
  const auto now = today.size() == 10 ? scriptDay(today) : std::nullopt;
  if (!now) throw std::invalid_argument("today is not a day (YYYY-MM-DD): " + today);
  const int days = static_cast<int>((*now - *asOf).count());
  if (days == 0) return 0;
  for (auto& [name, element] : script.items())
    if (name != "as_of") moveWorldDates(element, days, name);
  return days;
}

// The note in a state folder of the days the script its files were written
// beside was moved by.
inline constexpr const char* kMovedDaysFile = "script-days.json";

// Moves `script` to `today` (moveScriptToToday) and, in the state folder
// `stateDir` (none: nothing kept), the script's own dates its files hold
// with it, from the day they were written on: a file written while the
// script was moved by N days holds the script's dates moved by N, and those
// move on to today's; what was written in real time stays. Returns the days
// the script was moved by. What cannot be read is left to the stores'
// own reading, which says so.
inline int moveDemoToToday(nlohmann::json& script, const std::string& today, const std::string& stateDir,
                           std::ostream& log = std::cerr) {
  const nlohmann::json written = script;
  const int days = moveScriptToToday(script, today);
  if (stateDir.empty()) return days;
  const std::string note = keptFileIn(stateDir, kMovedDaysFile);
  const nlohmann::json noted = readKeptFile(note);
  const int then = noted.is_object() && noted.value("days", nlohmann::json()).is_number_integer()
                       ? noted["days"].get<int>()
                       : 0;
  if (then != days) {
    nlohmann::json servedThen = written;
    if (then != 0) moveWorldDates(servedThen, then);
    std::set<std::string> scripted;
    for (const auto& [name, element] : servedThen.items())
      if (name != "as_of") collectWorldDates(element, scripted, name);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(stateDir, error)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".json" ||
          entry.path().filename() == kMovedDaysFile)
        continue;
      nlohmann::json kept = readKeptFile(entry.path().string());
      if (kept.is_structured() && moveScriptedDates(kept, scripted, days - then))
        writeKeptFile(entry.path().string(), kept, log);
    }
    if (error) log << "demo state: cannot read " << stateDir << " (" << error.message() << ")\n";
  }
  writeKeptFile(note, {{"days", days}, {"as_of", script.value("as_of", std::string())}}, log);
  return days;
}

}  // namespace quorvel::test
