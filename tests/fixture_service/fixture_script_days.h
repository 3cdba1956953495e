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
// The script alone is moved, once, before it is loaded: what a demo service
// keeps across restarts (fixture_kept_file.h) was written in real time and
// is read back over the loaded stores as it was kept.

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel::test {

// Date-only values that are dates of the world.
inline constexpr std::array<std::string_view, 6> kMovedDayKeys{"day",          "due_date",   "reset_date",
                                                               "cycle_start",  "period_end", "period_start"};

// Values that never move, whatever their form.
inline constexpr std::array<std::string_view, 3> kFixedDateKeys{"published", "published_at", "publication_date"};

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
    if (auto moved = movedWorldDate(key, value.get_ref<const std::string&>(), days)) value = std::move(*moved);
  } else if (value.is_object()) {
    for (auto& [name, element] : value.items()) moveWorldDates(element, days, name);
  } else if (value.is_array()) {
    for (auto& element : value) moveWorldDates(element, days);
  }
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

}  // namespace quorvel::test
