// Which of a script's strings are dates of the world, and how they move:
// whole days, each string in the form it was written in.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "fixture_script_days.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Calls movedWorldDate directly, so key and form are judged without a JSON tree around them. A
// string can qualify in two ways: as a full timestamp under a key that is not fixed, or as a bare
// day under a listed key.
TEST(ScriptDays, EachDateOfTheWorldMovesInItsOwnFormAndNothingElseDoes) {
  struct Case {
    const char* what;
    const char* key;
    const char* text;
    int days;
    std::optional<std::string> moved;  // none: left as written
  };
  // The expected days can be counted by hand: 2026-12-16 plus 16 is 15 days to 2026-12-31 and one
  // more to 2027-01-01. In the last row the zone "+01" has three characters, while a signed zone
  // needs five or six, so the string is refused although its day is real.
  const Case cases[] = {
      {"a time in UTC", "updated_at", "2026-12-29T09:00:00Z", 2, "2026-12-31T09:00:00Z"},
      {"a time with an offset", "at", "2026-12-16T09:00:00+01:00", 10, "2026-12-26T09:00:00+01:00"},
      {"an offset without a colon", "at", "2026-12-16T23:30:00-0530", 1, "2026-12-17T23:30:00-0530"},
      {"a fraction, over the year's end", "created_at", "2026-12-16T09:00:00.125Z", 16,
       "2027-01-01T09:00:00.125Z"},
      {"a time with no zone", "period_end", "2026-12-31T23:59:00", 1, "2027-01-01T23:59:00"},
      {"minutes only", "last_seen_at", "2026-12-01T10:00", 30, "2026-12-31T10:00"},
      {"back over a month's end", "reset_date", "2027-01-01T12:00:00Z", -1, "2026-12-31T12:00:00Z"},
      {"into a leap day", "added_at", "2028-02-28T10:00:00Z", 1, "2028-02-29T10:00:00Z"},
      {"over a leap day", "due_date", "2028-02-27", 3, "2028-03-01"},
      {"a year from a leap day", "due_date", "2028-02-29", 365, "2029-02-28"},
      {"no leap day in 2027", "day", "2027-02-28", 1, "2027-03-01"},
      {"a deadline", "due_date", "2026-12-01", 45, "2027-01-15"},
      {"a chart's day over a month's end", "day", "2026-11-29", 2, "2026-12-01"},
      {"a time under any key", "whatever", "2026-12-01T10:00:00Z", 1, "2026-12-02T10:00:00Z"},
      {"a publication day", "published", "2007-03-12", 100, std::nullopt},
      {"a publication time", "published_at", "2007-03-12T00:00:00Z", 100, std::nullopt},
      {"a publication date", "publication_date", "2007-03-12", 100, std::nullopt},
      {"a month of publication", "issued", "2007-03", 100, std::nullopt},
      {"a day under a key not listed", "date", "2026-12-01", 1, std::nullopt},
      {"a date inside a text", "detail", "It was due on 2026-12-01T10:00:00Z.", 1, std::nullopt},
      {"a time with a space", "at", "2026-12-01 10:00:00", 1, std::nullopt},
      {"not a real day", "at", "2026-02-30T10:00:00Z", 1, std::nullopt},
      {"a day followed by text", "day", "2026-12-01 or so", 1, std::nullopt},
      {"a half-written zone", "at", "2026-12-01T10:00:00+01", 1, std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // An empty optional is the expected answer for a string that stays, so handing back the
    // unchanged text instead would fail the row.
    EXPECT_EQ(movedWorldDate(each.key, each.text, each.days), each.moved);
  }
}

// The whole script, as the server moves it: every store and route, in lists
// and objects, the day it names itself by left as the mark it is.
TEST(ScriptDays, AScriptMovesToTodayThroughEveryStoreAndRoute) {
  json script = json::parse(R"({
    "about": "Written on 2026-12-31T00:00:00Z.",
    "as_of": "2026-12-31",
    "credit_store": {"plan": {"cycle_start": "2026-12-01T00:00:00Z", "reset_date": "2027-01-01T12:00:00Z"},
                     "ledger": {"since": "2026-11-26T00:00:00Z", "every_minutes": 77}},
    "progress_store": {"progress": {"goals": [{"due_date": "2027-01-20"}, {"due_date": null}]}},
    "routes": [{"method": "GET", "path": "/api/v1/papers/2002/record",
                "body": {"published": "2007-03-12", "year": 2007, "created_at": "2026-02-05T16:20:00Z",
                         "summaries": [{"summarized_at": "2026-12-18T09:30:00.5+02:00"}]}},
               {"method": "GET", "path": "/api/v1/export", "body": "day,credits\n2026-12-28,4\n"}]
  })");
  // From 2026-12-31 it is 31 days to the end of January, 28 to the end of February and one more to
  // 2027-03-01, which makes 60; the dates below are all checked against that one shift.
  EXPECT_EQ(moveScriptToToday(script, "2027-03-01"), 60);
  EXPECT_EQ(script["as_of"], "2026-12-31");
  // The day stands inside a sentence, so the string does not begin with "YYYY-MM-DD" and scriptDay
  // gives none.
  EXPECT_EQ(script["about"], "Written on 2026-12-31T00:00:00Z.");
  EXPECT_EQ(script["credit_store"]["plan"]["cycle_start"], "2027-01-30T00:00:00Z");
  // This value moves because it is a full timestamp; the listing of reset_date matters only for a
  // bare day. The goal's due_date below is such a bare day and moves through its key.
  EXPECT_EQ(script["credit_store"]["plan"]["reset_date"], "2027-03-02T12:00:00Z");
  EXPECT_EQ(script["credit_store"]["ledger"]["since"], "2027-01-25T00:00:00Z");
  EXPECT_EQ(script["credit_store"]["ledger"]["every_minutes"], 77);
  EXPECT_EQ(script["progress_store"]["progress"]["goals"][0]["due_date"], "2027-03-21");
  // A null is neither string, object nor array, so the walk passes over it and the key keeps its
  // null.
  EXPECT_TRUE(script["progress_store"]["progress"]["goals"][1]["due_date"].is_null());
  const json& record = script["routes"][0]["body"];
  EXPECT_EQ(record["published"], "2007-03-12");
  EXPECT_EQ(record["year"], 2007);
  EXPECT_EQ(record["created_at"], "2026-04-06T16:20:00Z");
  // Reached through a list inside an object inside a list. Only the first ten characters change,
  // so the half second and the +02:00 offset come through as written.
  EXPECT_EQ(record["summaries"][0]["summarized_at"], "2027-02-16T09:30:00.5+02:00");
  EXPECT_EQ(script["routes"][0]["path"], "/api/v1/papers/2002/record");
  EXPECT_EQ(script["routes"][1]["body"], "day,credits\n2026-12-28,4\n") << "a text body is the service's own";

  // The copy holds the dates already moved by 60 days. As "as_of" still reads 2026-12-31, that day
  // gives a shift of 0 and the call returns before touching a value; the earlier move is not
  // undone. Calling again with 2027-03-01 would add another 60 days.
  const json before = script;
  EXPECT_EQ(moveScriptToToday(script, "2026-12-31"), 0);
  EXPECT_EQ(script, before) << "its own day moves nothing";
}

// Both days are checked before any date is changed, the script's own first.
TEST(ScriptDays, AScriptWithoutItsDayOrATodayThatIsNoDayIsRefused) {
  struct Case {
    const char* what;
    const char* script;
    const char* today;
  };
  // scriptDay reads only the first ten characters, so the two timestamps are refused by the
  // separate length checks. "2026-12-32" has the right length and fails as a calendar day.
  const Case cases[] = {
      {"no day named", R"({"routes": []})", "2027-01-01"},
      {"a day that is a time", R"({"as_of": "2026-12-31T00:00:00Z", "routes": []})", "2027-01-01"},
      {"a day that is no day", R"({"as_of": "2026-12-32", "routes": []})", "2027-01-01"},
      {"today is no day", R"({"as_of": "2026-12-31", "routes": []})", "tomorrow"},
      {"today is a time", R"({"as_of": "2026-12-31", "routes": []})", "2027-01-01T10:00:00Z"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Parsed anew for each row because moveScriptToToday takes the script by reference and edits
    // it in place.
    json script = json::parse(each.script);
    EXPECT_THROW(moveScriptToToday(script, each.today), std::invalid_argument);
  }
}

}  // namespace
}  // namespace quorvel::test
