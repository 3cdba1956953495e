/*
 * Runs the writing assistant through a real controller against a scripted fixture service, then
 * checks the requests it sends, the state it keeps and the messages it queues. A test normally
 * opens the thesis, waits until the first refresh has landed, replaces the reply of the route it
 * cares about and awaits the assistant's coroutine. Late and overlapping answers are produced by
 * delayed, stalled or sequenced replies, so the order in which requests reach the service matters.
 * Messages are drained when read, so each check sees what was said since the previous one.
 */
#include "features/writing/writing_assistant.h"

#include <gtest/gtest.h>

#include "features/writing/writing_ask.h"
#include "features/writing/writing_controller_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using namespace writing_test;
using nlohmann::json;
using test::FixtureReply;

// Builds the error body the service sends with a refusal. The code inside it, and for some codes
// the details, decide how a failure is worded, so a case can change the wording without changing
// the HTTP status.
json refusal(const std::string& code, const std::string& message, json details = json::object()) {
  return {{"error", {{"code", code}, {"message", message}, {"details", std::move(details)}}}};
}

// Registers default replies for a writing that can spend. A test overrides one by registering the
// same route again, which has to happen before the request it is meant to answer.
class WritingAssistantTest : public WritingControllerTest {
 protected:
  void SetUp() override {
    WritingControllerTest::SetUp();
    // The price 2.9 is fractional on purpose: it must come out as 2 in costOf(), in the quoted
    // credits and in the failure texts.
    service.on("GET", api("/billing/credit-catalogue"),
               FixtureReply::json(200, R"({"actions": {"writing.suggest": {"credits": 2.9},
                                                       "writing.rewrite": {"credits": 1},
                                                       "writing.ask": {"credits": 3},
                                                       "writing.draft_paragraph": {"credits": 6}}})"));
    service.on("GET", api("/writings/w1/assistant/quote"),
               FixtureReply::json(200, R"({"can_spend": true, "balance": 120})"));
    // The reply is the same whichever file is asked for, so the assistant has to filter it. With
    // f1 open, s3 falls out as already applied and s4 as belonging to f2, which leaves s1 and s2.
    service.on(
        "GET", api("/writings/w1/suggestions"),
        FixtureReply::json(200, json::array({open("s1", "f1", 2), open("s2", "f1", 3),
                                             json{{"id", "s3"}, {"file_id", "f1"}, {"status", "applied"}},
                                             open("s4", "f2", 1)})
                                    .dump()));
    service.on("GET", api("/projects/p1/credits"),
               FixtureReply::json(200, R"({"balance": {"credits": 80}})"));
  }

  // A pending suggestion as the service lists it. Its quote is the passage a rewrite sends as
  // text, which is why a rewrite test expects "old words" in the request body.
  static json open(const std::string& id, const std::string& file, int line) {
    return {{"id", id},          {"file_id", file},    {"status", "open"},
            {"kind", "clarity"}, {"line_start", line}, {"quote", "old words"}};
  }
  WritingAssistant& assistant() const { return controller->assistant(); }
  // The thesis open with its main file live and the assistant refreshed.
  void openLive() {
    openThesis();
    ASSERT_NE(controller->liveSession(), nullptr);
    // Prices, quote and suggestions come from separate requests, so all three are awaited before a
    // test counts requests or replaces replies. The size 2 is the filtered list, not the four
    // entries of the reply.
    ASSERT_TRUE(test::waitUntil([&] {
      return assistant().prices() && assistant().quote() && assistant().suggestions().size() == 2;
    }));
  }
  // Keeps the POSTs alone, so reads of the same path don't disturb the counts.
  std::vector<test::RecordedRequest> posts(const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requestsTo(api(path)))
      if (request.method == "POST") out.push_back(request);
    return out;
  }
  // Needs at least one POST already recorded on the path, because back() on an empty vector is
  // undefined. Callers await the operation first.
  json lastBody(const std::string& path) const { return json::parse(posts(path).back().body); }
  // Reading empties the whole queue, so messages of the other kind are discarded too. Asking for
  // errors and then for notices would find no notices from the same step.
  QStringList messages(bool error) {
    QStringList out;
    for (const auto& message : assistant().takeMessages())
      if (message.error == error) out << message.text;
    return out;
  }
};

// ---- suggestions, prices, passes ---------------------------------------------------------

TEST_F(WritingAssistantTest, KeepsThePendingSuggestionsOfTheActiveFileAndTruncatedPrices) {
  openLive();
  EXPECT_EQ(assistant().suggestions().first().id(), "s1");
  EXPECT_EQ(assistant().suggestions().last().id(), "s2");
  EXPECT_EQ(service.requestsTo(api("/writings/w1/suggestions")).back().params.find("file_id")->second, "f1");
  EXPECT_EQ(assistant().costOf("writing.suggest"), 2) << "a fractional price is cut, not rounded";
  EXPECT_EQ(assistant().costOf("broken"), std::nullopt);
  EXPECT_EQ(assistant().costOf("writing.unknown"), std::nullopt);
  EXPECT_EQ(assistant().spendBlock(), std::nullopt);

  // Another writing opens: the writing's state goes, prices and quote stay.
  assistant().reset();
  // Checked without waiting: reset() has to clear the list before it returns, or the next writing
  // would briefly show the old suggestions.
  EXPECT_TRUE(assistant().suggestions().isEmpty());
  EXPECT_EQ(assistant().costOf("writing.ask"), 3);
  EXPECT_TRUE(assistant().quote());
  // The count is taken before a second full refresh; an unchanged count afterwards shows that
  // prices already held are not fetched again.
  const std::size_t catalogues = service.requestsTo(api("/billing/credit-catalogue")).size();
  test::await(assistant().refresh());
  EXPECT_EQ(service.requestsTo(api("/billing/credit-catalogue")).size(), catalogues) << "loaded once";
}

// Suggestions asked for one file that land after another file opened are
// dropped: they would show the first file's suggestions over the second's.
TEST_F(WritingAssistantTest, AnEarlierFilesSuggestionsLandingLateAreDropped) {
  openLive();
  const json listed = json::array({open("s1", "f1", 2), open("s2", "f1", 3), open("s4", "f2", 1)});
  FixtureReply late = FixtureReply::json(200, listed.dump());
  // The reply is held until service.release(), so the test decides when the old answer lands
  // instead of relying on a delay.
  late.stallBeforeHeaders = true;
  // Replies are handed out in request order: the first file's request gets the stalled one, and
  // the request caused by opening f4 gets the immediate one.
  service.onSequence("GET", api("/writings/w1/suggestions"), {late, FixtureReply::json(200, listed.dump())});
  const std::size_t asked = service.requestsTo(api("/writings/w1/suggestions")).size();
  auto forTheFirstFile = assistant().refreshSuggestions();
  // The first request must have arrived before f4 opens; otherwise f4's request could take the
  // stalled reply and the two roles would swap.
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/writings/w1/suggestions")).size() == asked + 1; }));
  test::await(controller->openFile(QStringLiteral("f4")));
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/writings/w1/suggestions")).size() == asked + 2; }));
  // No listed suggestion belongs to f4, so its own answer leaves the list empty. If the late
  // answer for f1 were then accepted, s1 and s2 would reappear.
  ASSERT_TRUE(test::waitUntil([&] { return assistant().suggestions().isEmpty(); }));
  service.release();
  test::await(std::move(forTheFirstFile));
  // The text after << is evaluated only when the check fails, so first() is not called on an empty
  // list.
  EXPECT_TRUE(assistant().suggestions().isEmpty()) << assistant().suggestions().first().id().toStdString();
}

TEST_F(WritingAssistantTest, APassSendsTheFileAndItsExactPriceAndKeepsItsTimePerLine) {
  openLive();
  service.on("POST", api("/writings/w1/suggest"),
             FixtureReply::json(200, R"({"suggestions": [], "section_title": "", "grounded_count": 4})"));
  const QDateTime before = clock.now();
  // The clock moves after the reference time was read, so a pass time of exactly three seconds
  // later proves that the assistant stamps the pass from this clock.
  clock.advance(3s);
  const auto pass = test::await(assistant().runPass(false, QStringLiteral("Text"), 2));
  ASSERT_TRUE(pass);
  const json body = lastBody("/writings/w1/suggest");
  EXPECT_EQ(body["file_id"], "f1");
  EXPECT_EQ(body["line"], 2);
  EXPECT_EQ(body["content"], controller->text().toStdString());
  EXPECT_EQ(body["before_cursor"], "Text");
  EXPECT_EQ(body["quoted_credits"], 2);
  EXPECT_EQ(assistant().groundedCount(), 4);
  EXPECT_EQ(assistant().lastPassAt(WritingAssistant::passKey("f1", 2)), before.addSecs(3));
  EXPECT_EQ(assistant().lastPassAt(WritingAssistant::passKey("f1", 3)), std::nullopt) << "each line apart";
  EXPECT_EQ(messages(false), QStringList{"Nothing to suggest in this section"});
  EXPECT_FALSE(assistant().passing());

  // An automatic pass that finds nothing says nothing.
  test::await(assistant().runPass(true, std::nullopt, 3));
  // Without text before the cursor the field is left out altogether, not sent as null.
  EXPECT_FALSE(lastBody("/writings/w1/suggest").contains("before_cursor"));
  EXPECT_TRUE(assistant().takeMessages().isEmpty());
}

// One refused pass and what the user hears of it. The optional error has three outcomes: none for
// silence, false for a plain notice, true for an error. The text is compared only when something
// is expected to be said.
struct PassFailureCase {
  const char* name;
  int status;
  std::string code;
  bool automatic;
  std::optional<bool> error;  // none: nothing is said
  std::string text;
};

class PassFailureTest : public WritingAssistantTest, public ::testing::WithParamInterface<PassFailureCase> {};

TEST_P(PassFailureTest, SaysWhatTheTableSays) {
  const PassFailureCase& c = GetParam();
  openLive();
  service.on("POST", api("/writings/w1/suggest"),
             FixtureReply::json(c.status, refusal(c.code, "Service says no.").dump()));
  EXPECT_FALSE(test::await(assistant().runPass(c.automatic, std::nullopt, 5)));
  const auto said = assistant().takeMessages();
  if (!c.error) {
    EXPECT_TRUE(said.isEmpty()) << said.first().text.toStdString();
  } else {
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().error, *c.error);
    EXPECT_EQ(said.first().text, QString::fromStdString(c.text));
  }
  EXPECT_EQ(assistant().lastPassAt(WritingAssistant::passKey("f1", 5)), std::nullopt);
  EXPECT_FALSE(assistant().passing());
}

// The 2 is the catalogue's 2.9 after truncation, the same number the pass quotes to the service.
const char* kNeeds2 = "Not enough credits: this task needs 2 CR.";

// An automatic pass stays silent on rate limits and on ordinary failures, but speaks up when
// credits or the project cap stop it. The code counts, not just the status: rate_limited on a 400
// is still a notice, and payment_required on a 400 still names the price. The project cap keeps
// the service's own words.
INSTANTIATE_TEST_SUITE_P(
    Table, PassFailureTest,
    ::testing::Values(
        PassFailureCase{"RateLimitedAutomatic", 429, "rate_limited", true, std::nullopt, ""},
        PassFailureCase{"RateLimitedRequested", 429, "rate_limited", false, false, "Service says no."},
        PassFailureCase{"RateCodeOn400Requested", 400, "rate_limited", false, false, "Service says no."},
        PassFailureCase{"CreditsAutomatic", 402, "insufficient_credits", true, true, kNeeds2},
        PassFailureCase{"CapAutomatic", 403, "project_cap_reached", true, true, "Service says no."},
        PassFailureCase{"CapRequested", 403, "project_cap_reached", false, true, "Service says no."},
        PassFailureCase{"PaymentRequested", 400, "payment_required", false, true, kNeeds2},
        PassFailureCase{"OtherAutomatic", 500, "boom", true, std::nullopt, ""},
        PassFailureCase{"OtherRequested", 500, "boom", false, true, "Service says no."}),
    test::CaseName());

TEST_F(WritingAssistantTest, WithoutPricesNothingIsQuotedAndCreditFailuresNameNoPrice) {
  service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(500, "{}"));
  openThesis();
  // openLive() can't be used here, since it waits for prices and the catalogue now fails. The
  // suggestions alone show that the refresh got far enough.
  ASSERT_TRUE(test::waitUntil([&] { return assistant().suggestions().size() == 2; }));
  ASSERT_FALSE(assistant().prices());
  service.on("POST", api("/writings/w1/rewrite"),
             FixtureReply::json(402, refusal("insufficient_credits", "No.").dump()));
  test::await(assistant().rephrase(assistant().suggestions().first()));
  // An unknown price is omitted from the request instead of being sent as 0, and the failure text
  // then names no number.
  EXPECT_FALSE(lastBody("/writings/w1/rewrite").contains("quoted_credits"));
  EXPECT_EQ(lastBody("/writings/w1/rewrite")["text"], "old words");
  EXPECT_EQ(messages(true), QStringList{"Not enough credits for this task."});
  EXPECT_EQ(assistant().busyId(), std::nullopt);
  // The reason in the details outranks the price: although 5 credits are passed in, the
  // exception's own message is shown and not the sentence with the needed credits.
  EXPECT_EQ(WritingAssistant::errorText(
                std::make_exception_ptr(
                    ApiException("Your welcome credits expired.", 402,
                                 ResponseBody::fromJson(refusal("payment_required", "x",
                                                                {{"reason", "welcome_credits_expired"}})))),
                5),
            "Your welcome credits expired.");
}

TEST_F(WritingAssistantTest, ARewriteReplacesItsSuggestionInPlaceAndRefreshesTheSpend) {
  openLive();
  // The rewritten suggestion keeps the id s1, by which it takes the place of the old one at the
  // head of the list.
  json rewritten = open("s1", "f1", 2);
  rewritten["rewrite"] = "new words";
  service.on("POST", api("/writings/w1/rewrite"),
             FixtureReply::json(200, json{{"suggestion", rewritten}}.dump()));
  const std::size_t quotes = service.requestsTo(api("/writings/w1/assistant/quote")).size();
  test::await(assistant().rephrase(assistant().suggestions().first()));
  EXPECT_EQ(lastBody("/writings/w1/rewrite")["quoted_credits"], 1);
  EXPECT_EQ(assistant().suggestions().first().rewrite(), "new words");
  // The quote and balance refresh is started without being awaited, so it may still be running
  // when rephrase() returns and has to be polled for.
  EXPECT_TRUE(test::waitUntil([&] {
    return service.requestsTo(api("/writings/w1/assistant/quote")).size() > quotes &&
           !service.requestsTo(api("/projects/p1/credits")).empty();
  }));
}

// ---- dismiss and apply -------------------------------------------------------------------

TEST_F(WritingAssistantTest, OneSuggestionOperationAtATime) {
  openLive();
  FixtureReply slow = FixtureReply::json(200, "{}");
  // The delay keeps the first dismissal in flight while the other two operations are tried.
  slow.delay = 300ms;
  service.on("POST", api("/writing-suggestions/s1/dismiss"), slow);
  auto first = assistant().dismiss(assistant().suggestions().first());
  // The busy id has to be set before the coroutine first suspends. That makes the lock hold as
  // soon as the call returns its task, and the calls below are refused without sending anything.
  ASSERT_EQ(assistant().busyId(), "s1");
  EXPECT_FALSE(test::await(assistant().dismiss(assistant().suggestions().last())));
  EXPECT_FALSE(test::await(assistant().apply(assistant().suggestions().last(), std::nullopt)));
  EXPECT_TRUE(posts("/writing-suggestions/s2/dismiss").empty());
  EXPECT_TRUE(posts("/writing-suggestions/s2/apply").empty());
  EXPECT_TRUE(test::await(std::move(first)));
  EXPECT_EQ(assistant().busyId(), std::nullopt);
}

TEST_F(WritingAssistantTest, AFailedDismissKeepsTheSuggestionAndSaysWhy) {
  openLive();
  service.on("POST", api("/writing-suggestions/s1/dismiss"),
             FixtureReply::json(409, refusal("conflict", "Already resolved.").dump()));
  EXPECT_FALSE(test::await(assistant().dismiss(assistant().suggestions().first())));
  EXPECT_EQ(assistant().suggestions().size(), 2);
  EXPECT_EQ(messages(true), QStringList{"Already resolved."});
}

TEST_F(WritingAssistantTest, ApplyingSavesFirstAndSendsNothingWhenSavingFails) {
  openLive();
  // Four failing answers are queued, so saving still fails if it is attempted more than once.
  main.fail("snapshot", {FixtureReply::json(500, "{}"), FixtureReply::json(500, "{}"),
                         FixtureReply::json(500, "{}"), FixtureReply::json(500, "{}")});
  // The local edit makes the session dirty, which gives apply() something it must save before it
  // may send the suggestion.
  controller->liveSession()->localEdit(0, 0, QStringLiteral("x"));
  ASSERT_TRUE(controller->liveSession()->dirty());
  EXPECT_FALSE(test::await(assistant().apply(assistant().suggestions().first(), std::nullopt)));
  EXPECT_TRUE(posts("/writing-suggestions/s1/apply").empty());
  EXPECT_EQ(assistant().suggestions().size(), 2);
  EXPECT_EQ(messages(true), QStringList{WritingController::editsNotSavedMessage});
  EXPECT_EQ(assistant().busyId(), std::nullopt);
}

// One answer to an apply: the files the service says it changed, and whether the live file must be
// read again. An empty list says nothing about what changed, so it counts as possibly touching the
// live file.
struct ApplyCase {
  const char* name;
  json files;
  bool reloadsLive;
};

class ApplyTest : public WritingAssistantTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTest, ReloadsTheLiveFileOnlyWhenTheChangeMayTouchIt) {
  const ApplyCase& c = GetParam();
  openLive();
  service.on("POST", api("/writing-suggestions/s2/apply"),
             FixtureReply::json(200, json{{"files", c.files}}.dump()));
  // A reload reads the shared state from the start, with no epoch; the live
  // session's own traffic (its catch-up reads, its cursor) goes on beside it
  // and is not counted.
  const auto freshReads = [&] {
    std::size_t n = 0;
    // The conditional covers the whole && expression, so a request adds 1 when it is a GET without
    // an epoch and 0 otherwise.
    for (const auto& request : service.requestsTo(main.path()))
      n += request.method == "GET" && request.params.count("epoch") == 0 ? 1 : 0;
    return n;
  };
  const std::size_t reads = freshReads();
  EXPECT_TRUE(test::await(assistant().apply(assistant().suggestions().last(), QStringLiteral("data set"))));
  // The extra parentheses keep the comma inside the braces from being read as a macro argument
  // separator.
  EXPECT_EQ(lastBody("/writing-suggestions/s2/apply"), (json{{"choice", "data set"}}));
  // Either size is right. The list is reloaded after the operation and the fixture still reports
  // s2 as open, so s2 may already be back when this line runs.
  EXPECT_EQ(assistant().suggestions().size() == 1 || assistant().suggestions().size() == 2, true);
  EXPECT_EQ(freshReads() > reads, c.reloadsLive);
  EXPECT_TRUE(messages(true).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ApplyTest,
    ::testing::Values(
        ApplyCase{"NoFilesListed", json::array(), true},
        ApplyCase{"TheActiveFile", json::array({{{"file_id", "f1"}, {"path", "main.tex"}}}), true},
        ApplyCase{"OnlyTheBibliography", json::array({{{"file_id", "f3"}, {"path", "refs.bib"}}}), false}),
    test::CaseName());

TEST_F(WritingAssistantTest, AnAppliedChangeWhoseReloadFailsIsNotAFailedApply) {
  openLive();
  // The empty file list forces a reload of the live file, which is the step made to fail here.
  service.on("POST", api("/writing-suggestions/s1/apply"), FixtureReply::json(200, R"({"files": []})"));
  // The reload reads the collaboration state again; those reads fail.
  main.fail("read",
            {FixtureReply::json(404, "{}"), FixtureReply::json(404, "{}"), FixtureReply::json(404, "{}")});
  // The service has already stored the change, so the result stays true although the reload
  // failed. A false would tell the caller that the suggestion is still waiting to be applied.
  EXPECT_TRUE(test::await(assistant().apply(assistant().suggestions().first(), std::nullopt)));
  EXPECT_EQ(messages(true), QStringList{WritingAssistant::reloadAfterApplyMessage});
}

// ---- grounded drafts ---------------------------------------------------------------------

TEST_F(WritingAssistantTest, OnlyTheEstimateOfTheLatestRequestIsShownAndAnOlderFailureClosesNothing) {
  openLive();
  FixtureReply lateFailure = FixtureReply::json(500, refusal("boom", "Old estimate failed.").dump());
  // Long enough for the second estimate to be answered first, so the failure arrives when its
  // request has already been replaced.
  lateFailure.delay = 400ms;
  service.onSequence("POST", api("/writings/w1/drafts/estimate"),
                     {lateFailure, FixtureReply::json(200, R"({"credits": 40, "usable_count": 2})")});
  DraftRequest first;
  first.steer = QStringLiteral("   ");
  auto older = assistant().askToGenerate(first);
  // Replies follow request order, so the first request must be in before the second is made, or
  // the newer one would receive the failure.
  ASSERT_TRUE(test::waitUntil([&] { return posts("/writings/w1/drafts/estimate").size() == 1; }));
  DraftRequest second = first.copyWith({.target = QStringLiteral("paragraph")});
  test::await(assistant().askToGenerate(second));
  ASSERT_TRUE(assistant().estimate());
  EXPECT_EQ(assistant().estimate()->credits(), 40);
  // The older call finds that _confirmRequest is no longer the object it sent and returns without
  // a message. Comparing identity rather than contents makes this work even for two equal
  // requests.
  test::await(std::move(older));
  EXPECT_TRUE(assistant().confirming()) << "the superseded estimate's failure leaves the newer one open";
  EXPECT_EQ(assistant().estimate()->credits(), 40);
  EXPECT_TRUE(assistant().takeMessages().isEmpty());
  // The stored options equal what the user chose, without a file id: askToGenerate() puts the open
  // file's id on the copy it sends, which is why the body below has one.
  EXPECT_EQ(assistant().draftRequest(), second);
  const json sent = json::parse(posts("/writings/w1/drafts/estimate").front().body);
  // A steer of blanks alone is sent as null.
  EXPECT_TRUE(sent["steer"].is_null());
  EXPECT_EQ(sent["file_id"], "f1");
  EXPECT_FALSE(sent.contains("quoted_credits"));
}

TEST_F(WritingAssistantTest, ACancelledEstimateIsDroppedAndGenerateNeedsOne) {
  openLive();
  FixtureReply slow = FixtureReply::json(200, R"({"credits": 9})");
  slow.delay = 200ms;
  service.on("POST", api("/writings/w1/drafts/estimate"), slow);
  auto pricing = assistant().askToGenerate(DraftRequest());
  ASSERT_TRUE(assistant().confirming());
  // Returns at once because no estimate has arrived, so no draft can be requested at an unknown
  // price.
  test::await(assistant().generate());
  EXPECT_TRUE(posts("/writings/w1/drafts").empty()) << "no estimate yet";
  // Cancelling leaves _confirmRequest in place, so the answer still passes the identity check. It
  // is the cleared _confirming flag that keeps the 9 credits from being stored.
  assistant().cancelConfirm();
  test::await(std::move(pricing));
  EXPECT_FALSE(assistant().confirming());
  EXPECT_FALSE(assistant().estimate());
}

TEST_F(WritingAssistantTest, ADraftIsChargedAtTheEstimateAndAFailureNamesThePrice) {
  openLive();
  service.on("POST", api("/writings/w1/drafts/estimate"), FixtureReply::json(200, R"({"usable_count": 1})"));
  service.onSequence("POST", api("/writings/w1/drafts"),
                     {FixtureReply::json(402, refusal("insufficient_credits", "No.").dump()),
                      FixtureReply::json(200, R"({"id": "d1", "title": "Related Work", "text": "Prose."})")});
  test::await(assistant().askToGenerate(DraftRequest()));
  test::await(assistant().generate());
  // Zero is a known price here and is sent, unlike a missing catalogue price, which is left out.
  // The failure text names it too.
  EXPECT_EQ(lastBody("/writings/w1/drafts")["quoted_credits"], 0) << "an estimate without credits is 0";
  EXPECT_EQ(messages(true), QStringList{"Not enough credits: this task needs 0 CR."});
  EXPECT_FALSE(assistant().generating());

  test::await(assistant().askToGenerate(DraftRequest()));
  test::await(assistant().generate());
  ASSERT_TRUE(assistant().draft());
  EXPECT_EQ(assistant().draft()->title(), "Related Work");
  EXPECT_FALSE(assistant().draftAfterStop());
  assistant().discardDraft();
  EXPECT_FALSE(assistant().draft());
}

TEST_F(WritingAssistantTest, ADraftThatArrivesAfterAStopIsKeptAsTheCardAndItsChargeShown) {
  openLive();
  service.on("POST", api("/writings/w1/drafts/estimate"), FixtureReply::json(200, R"({"credits": 12})"));
  FixtureReply late = FixtureReply::json(200, R"({"id": "d1", "title": "Late", "text": "Charged prose."})");
  late.delay = 300ms;
  service.on("POST", api("/writings/w1/drafts"), late);
  test::await(assistant().askToGenerate(DraftRequest()));
  auto generation = assistant().generate();
  ASSERT_TRUE(assistant().generating());
  // The request has to be at the service before the stop, so that the case is a draft that gets
  // written and charged although the user gave up on it.
  ASSERT_TRUE(test::waitUntil([&] { return posts("/writings/w1/drafts").size() == 1; }));
  // generate() ran as generation 1; stopping records 1 and moves the counter to 2. The answer for
  // 1 is then no longer current but is found among the stopped ones, and as the last asked
  // generation is still 1, it takes the card.
  assistant().stopDraft();
  EXPECT_FALSE(assistant().generating());
  // Reading here also drains the stop message, so the later check finds the late-draft message
  // alone.
  EXPECT_EQ(messages(false), QStringList{WritingAssistant::stoppedMessage});
  const std::size_t balances = service.requestsTo(api("/projects/p1/credits")).size();
  test::await(std::move(generation));
  EXPECT_EQ(posts("/writings/w1/drafts").size(), 1u) << "stopping sends nothing";
  ASSERT_TRUE(assistant().draft());
  EXPECT_EQ(assistant().draft()->text(), "Charged prose.");
  EXPECT_TRUE(assistant().draftAfterStop());
  EXPECT_EQ(messages(false), QStringList{WritingAssistant::lateDraftMessage});
  EXPECT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/projects/p1/credits")).size() > balances; }));
}

// Stop, ask again: both drafts are written and charged. Whichever order
// they come in, the card shows the one asked for last and the stopped one is
// kept beside it.
TEST_F(WritingAssistantTest, AStoppedDraftArrivingAfterTheNextOneNeverTakesItsCard) {
  struct Case {
    const char* name;
    std::chrono::milliseconds stoppedDelay;
    std::chrono::milliseconds newerDelay;
  };
  // In the first round the stopped draft is generation 1, the stop makes 2 and the newer draft is
  // 3. When the answer for 1 lands, the last asked generation 3 is greater, so it goes to the late
  // drafts in either order of arrival.
  for (const Case& c : {Case{"the stopped one comes last", 600ms, 0ms},
                        Case{"the stopped one comes while the newer is written", 200ms, 700ms}}) {
    SCOPED_TRACE(c.name);
    // Both rounds share one fixture. The card left by the first round shows that the thesis is
    // already open, so it isn't opened twice.
    if (!assistant().draft()) openLive();
    const std::size_t before = posts("/writings/w1/drafts").size();
    service.on("POST", api("/writings/w1/drafts/estimate"), FixtureReply::json(200, R"({"credits": 12})"));
    FixtureReply stopped =
        FixtureReply::json(200, R"({"id": "d1", "title": "First", "text": "Stopped prose."})");
    stopped.delay = c.stoppedDelay;
    FixtureReply newer =
        FixtureReply::json(200, R"({"id": "d2", "title": "Second", "text": "Wanted prose."})");
    newer.delay = c.newerDelay;
    service.onSequence("POST", api("/writings/w1/drafts"), {stopped, newer});
    test::await(assistant().askToGenerate(DraftRequest()));
    auto first = assistant().generate();
    // Makes sure the first reply of the sequence goes to the draft about to be stopped; the count
    // from earlier rounds is added in.
    ASSERT_TRUE(test::waitUntil([&] { return posts("/writings/w1/drafts").size() == before + 1; }));
    assistant().stopDraft();
    test::await(assistant().askToGenerate(DraftRequest()));
    auto second = assistant().generate();
    test::await(std::move(second));
    test::await(std::move(first));
    ASSERT_TRUE(assistant().draft());
    EXPECT_EQ(assistant().draft()->text(), "Wanted prose.");
    EXPECT_FALSE(assistant().draftAfterStop());
    EXPECT_FALSE(assistant().generating());
    // In the second round the card still holds the previous round's draft when the stopped one
    // lands. The decision therefore rests on the generation asked for last, not on whether a card
    // exists.
    ASSERT_EQ(assistant().lateDrafts().size(), 1);
    EXPECT_EQ(assistant().lateDrafts().first().text(), "Stopped prose.");
    // Looks for the message among several, because the stop message is still in the queue.
    EXPECT_TRUE(messages(false).contains(WritingAssistant::lateDraftBesideMessage));
    // Besides checking the removal, this empties the list, so the next round can again expect
    // exactly one late draft.
    assistant().discardLateDraft(QStringLiteral("d1"));
    EXPECT_TRUE(assistant().lateDrafts().isEmpty());
    EXPECT_TRUE(assistant().draft()) << "discarding the late draft leaves the card";
  }
}

TEST_F(WritingAssistantTest, AResetDropsTheDraftOnItsWay) {
  openLive();
  service.on("POST", api("/writings/w1/drafts/estimate"), FixtureReply::json(200, R"({"credits": 12})"));
  FixtureReply late = FixtureReply::json(200, R"({"id": "d1", "title": "Late"})");
  late.delay = 200ms;
  service.on("POST", api("/writings/w1/drafts"), late);
  // A target other than the default makes the comparison after reset() meaningful; with default
  // options it would pass even if nothing had been cleared.
  test::await(assistant().askToGenerate(DraftRequest().copyWith({.target = QStringLiteral("outline")})));
  auto generation = assistant().generate();
  // Unlike a stop, a reset must not leave the generation listed as stopped or current. In either
  // case runDraft() would put the late answer on the card, and the writing id can't prevent it,
  // since the same writing stays open here.
  assistant().reset();
  test::await(std::move(generation));
  EXPECT_FALSE(assistant().draft());
  EXPECT_EQ(assistant().draftRequest(), DraftRequest());
  EXPECT_TRUE(assistant().takeMessages().isEmpty());
}

}  // namespace
}  // namespace quorvel
