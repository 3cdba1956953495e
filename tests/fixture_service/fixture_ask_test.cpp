#include "fixture_ask.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace quorvel::test {
namespace {

using nlohmann::json;

const std::string kBase = "/api/v1";

const std::string kIntro =
    "\\section{Aims}\n"
    "This thesis sets out to measure the rate of flow.\n"
    "Most measurements agree with the model.  \n"
    "The flow rate stays steady.\n";

json store() {
  return json::parse(R"({"project_id": "p1",
    "rewrites": {"sg-clarity": ["This thesis measures the flow.", "This thesis times the flow."]},
    "suggestions": {"w1": [
      {"id": "sg-gap", "file_id": "f1", "kind": "coverage_gap", "keys": ["smith"]},
      {"id": "sg-clarity", "file_id": "f1", "kind": "clarity", "line_start": 2,
       "quote": "This thesis sets out to measure the rate of flow.",
       "rewrite": "This thesis measures the rate of flow."},
      {"id": "sg-consistency", "file_id": "f1", "kind": "consistency", "places": 2,
       "variants": [{"text": "rate of flow"}, {"text": "flow rate"}],
       "options": [{"value": "flow rate", "label": "Use flow rate"}, {"value": "rate of flow"}]},
      {"id": "sg-claim", "file_id": "f1", "kind": "unsupported_claim", "line_start": 3, "key": "smith"}]}})");
}

RecordedRequest request(const std::string& method, const std::string& path, json body = json::object()) {
  RecordedRequest out;
  out.method = method;
  out.path = kBase + path;
  out.body = body.dump();
  return out;
}

class FixtureAskApplyTest : public ::testing::Test {
 protected:
  FixtureAskApplyTest() { ask.keepFile("w1", "f1", "chapters/intro.tex", file); }

  json send(const RecordedRequest& sent, int status = 200) {
    const FixtureReply reply = ask.answer(kBase, sent);
    EXPECT_EQ(reply.status, status) << sent.method << " " << sent.path << ": " << reply.body;
    return json::parse(reply.body);
  }
  json apply(const std::string& id, json choice = nullptr, int status = 200) {
    return send(request("POST", "/writing-suggestions/" + id + "/apply", {{"choice", choice}}), status);
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const json& item : send(request("GET", "/writings/w1/suggestions"))) out.push_back(item.at("id"));
    return out;
  }

  std::shared_ptr<FixtureCollab> file = std::make_shared<FixtureCollab>("w1", "f1", kIntro);
  FixtureAsk ask{store()};
};

struct ApplyCase {
  const char* name;
  const char* path;
  const char* id;
  json choice;
  std::string after;  // empty: the file is not changed
  friend void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }
};

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<ApplyCase>& info) const { return info.param.name; }
};

class FixtureAskApplyKinds : public ::testing::TestWithParam<ApplyCase> {};

// Applying answers the file as the service rewrote it, and the stored file
// the editor reloads is that same text, so the change shows in the program.
TEST_P(FixtureAskApplyKinds, AnswersTheRewrittenFileAndStoresIt) {
  const ApplyCase& c = GetParam();
  auto file = std::make_shared<FixtureCollab>("w1", "f1", kIntro);
  FixtureAsk ask(store());
  ask.keepFile("w1", "f1", c.path, file);
  const FixtureReply reply = ask.answer(
      kBase, request("POST", std::string("/writing-suggestions/") + c.id + "/apply", {{"choice", c.choice}}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json answer = json::parse(reply.body);
  EXPECT_EQ(answer.at("suggestion").at("id"), c.id);
  if (c.after.empty()) {
    EXPECT_EQ(answer.at("files"), json::array());
    EXPECT_EQ(file->content(), kIntro);
    EXPECT_EQ(file->version(), 1);
    return;
  }
  ASSERT_EQ(answer.at("files").size(), 1u);
  const json& changed = answer.at("files").at(0);
  EXPECT_EQ(changed.at("file_id"), "f1");
  EXPECT_EQ(changed.at("path"), c.path);
  EXPECT_EQ(changed.at("content"), c.after);
  EXPECT_EQ(changed.at("version"), 2);
  EXPECT_EQ(file->content(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FixtureAskApplyKinds,
    ::testing::Values(
        ApplyCase{"ClarityRewrite", "chapters/intro.tex", "sg-clarity", nullptr,
                  "\\section{Aims}\nThis thesis measures the rate of flow.\n"
                  "Most measurements agree with the model.  \nThe flow rate stays steady.\n"},
        // The chosen wording is left alone where it already stands.
        ApplyCase{"ConsistencyFlowRate", "chapters/intro.tex", "sg-consistency", "flow rate",
                  "\\section{Aims}\nThis thesis sets out to measure the flow rate.\n"
                  "Most measurements agree with the model.  \nThe flow rate stays steady.\n"},
        ApplyCase{"ConsistencyRateOfFlow", "chapters/intro.tex", "sg-consistency", "rate of flow",
                  "\\section{Aims}\nThis thesis sets out to measure the rate of flow.\n"
                  "Most measurements agree with the model.  \nThe rate of flow stays steady.\n"},
        ApplyCase{"ClaimCitedInLatex", "chapters/intro.tex", "sg-claim", nullptr,
                  "\\section{Aims}\nThis thesis sets out to measure the rate of flow.\n"
                  "Most measurements agree with the model~\\cite{smith}.  \nThe flow rate stays steady.\n"},
        ApplyCase{"ClaimCitedInTypst", "poster.typ", "sg-claim", nullptr,
                  "\\section{Aims}\nThis thesis sets out to measure the rate of flow.\n"
                  "Most measurements agree with the model @smith.  \nThe flow rate stays steady.\n"},
        ApplyCase{"GapChangesNoText", "chapters/intro.tex", "sg-gap", nullptr, ""}),
    CaseName());

TEST_F(FixtureAskApplyTest, ASecondApplyIsRefusedAndChangesNothing) {
  apply("sg-clarity");
  const std::string once = file->content();
  const json refused = apply("sg-clarity", nullptr, 404);
  EXPECT_EQ(refused.at("error").at("code"), "not_found");
  EXPECT_EQ(file->content(), once);
  EXPECT_EQ(file->version(), 2);
  EXPECT_EQ(listed(), (std::vector<std::string>{"sg-gap", "sg-consistency", "sg-claim"}));
}

// A wording the suggestion does not offer is refused and the suggestion
// stays to be applied properly.
TEST_F(FixtureAskApplyTest, AConsistencyApplyNeedsAnOfferedWording) {
  for (const json& choice : {json(nullptr), json("flow speed"), json(3)}) {
    const json refused = apply("sg-consistency", choice, 422);
    EXPECT_EQ(refused.at("error").at("code"), "invalid") << choice;
  }
  EXPECT_EQ(file->content(), kIntro);
  EXPECT_EQ(file->version(), 1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"sg-gap", "sg-clarity", "sg-consistency", "sg-claim"}));
}

// Once another change took the quoted passage away, the rewrite cannot be
// put in place: it is refused without touching the file and withdrawn.
TEST_F(FixtureAskApplyTest, ARewriteWhosePassageIsGoneIsRefusedAndWithdrawn) {
  apply("sg-consistency", "flow rate");
  const std::string consistent = file->content();
  const json refused = apply("sg-clarity", nullptr, 409);
  EXPECT_EQ(refused.at("error").at("code"), "conflict");
  EXPECT_EQ(file->content(), consistent);
  EXPECT_EQ(listed(), (std::vector<std::string>{"sg-gap", "sg-claim"}));
}

// Rephrasing gives the next of the store's rewrites, the listing keeps it,
// and applying afterwards puts that rewrite in place.
TEST_F(FixtureAskApplyTest, RephrasingChangesTheRewriteThatIsApplied) {
  const auto rephrase = [&] {
    return send(request("POST", "/writings/w1/rewrite",
                        {{"suggestion_id", "sg-clarity"}, {"text", "x"}, {"quoted_credits", 1}}))
        .at("suggestion")
        .at("rewrite");
  };
  EXPECT_EQ(rephrase(), "This thesis measures the flow.");
  EXPECT_EQ(rephrase(), "This thesis times the flow.");
  EXPECT_EQ(rephrase(), "This thesis measures the flow.");
  EXPECT_EQ(send(request("GET", "/writings/w1/suggestions")).at(1).at("rewrite"),
            "This thesis measures the flow.");
  const json applied = apply("sg-clarity");
  EXPECT_EQ(applied.at("files").at(0).at("content"),
            "\\section{Aims}\nThis thesis measures the flow.\n"
            "Most measurements agree with the model.  \nThe flow rate stays steady.\n");
  send(request("POST", "/writings/w1/rewrite", {{"suggestion_id", "sg-clarity"}}), 404);
}

}  // namespace
}  // namespace quorvel::test
