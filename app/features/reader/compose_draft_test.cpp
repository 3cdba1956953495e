// Saving what the tablet reader's composer holds: new notes through the
// outbox, edits of own marks, replies straight to the service, and the four
// drafts that cannot be saved.

#include "features/reader/compose_draft.h"

#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "features/reader/reader_test_fixture.h"
#include "features/reader/reader_texts.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using test::ReaderControllerTest;

// Drafts go through saveComposeDraft on the fixture's controller, and the result is boiled down to
// one string, so a test can compare success, refusal and failure alike.
class ComposeDraftTest : public ReaderControllerTest {
 protected:
  // The words a failed save shows; "<saved: …>" with the answer otherwise.
  QString outcome(const ComposeDraft& draft) {
    // ComposeException is caught first because its own words are what the composer shows; anything
    // else gets the failed prefix, so a service error cannot pass for a refusal.
    try {
      return "<saved: " + test::await(saveComposeDraft(*controller, draft)) + ">";
    } catch (const ComposeException& refused) {
      return refused.message();
    } catch (...) {
      return "<failed: " + apiErrorMessage(std::current_exception()) + ">";
    }
  }
  // The author ids decide the kind of draft: the tests expect an edit for the mark by u1 and a
  // reply for the one by u2. Only the second carries a client id, which the lookup test uses.
  void putOwnAndOthers() {
    putMark("own", {{"kind", "note"},
                    {"author_id", "u1"},
                    {"body", "Same"},
                    {"colour_key", "2"},
                    {"visibility", "project"},
                    {"quote", "the words"}});
    putMark("theirs", {{"kind", "highlight"},
                       {"author_id", "u2"},
                       {"author_name", "Ada Lovelace"},
                       {"visibility", "private"},
                       {"client_id", "c-9"}});
  }
  // The id must belong to a mark the controller holds, as the result is dereferenced directly.
  AnnotationMark mark(const QString& id) { return *markById(*controller, id); }
};

TEST_F(ComposeDraftTest, TheFourDraftsThatCannotBeSaved) {
  putOwnAndOthers();
  offline();
  open();
  select();
  controller->selectionPart().startNote();
  // Taken while the note is pending, so the draft holds its page, quote and rectangles and can be
  // compared with the reader later.
  const ComposeDraft selection = ComposeDraft::pending(*controller).copyWith(std::nullopt, QString("A note"));
  ComposeDraft gone = ComposeDraft::forMark(*controller, mark("own")).copyWith(std::nullopt, QString("x"));
  // Both marks exist when their drafts are made; only the id is changed afterwards, which stands
  // for a mark deleted while the user was typing.
  gone.markId = "deleted";
  ComposeDraft goneReply =
      ComposeDraft::forMark(*controller, mark("theirs")).copyWith(std::nullopt, QString("x"));
  goneReply.markId = "deleted";

  // Blank after trimming, so it is refused before the kind is looked at, although the selection
  // itself still matches.
  EXPECT_EQ(outcome(selection.copyWith(std::nullopt, QString(" \n\t "))), "Write something first");
  EXPECT_EQ(outcome(goneReply), "Replying needs a connection")
      << "offline is told before the mark is looked up";
  // An edit has no connection check, so offline it gets as far as the lookup and fails there.
  EXPECT_EQ(outcome(gone), "That note is gone");
  // With no pending note left, keysPending is false for the very draft that matched before.
  controller->selectionPart().cancelNote();
  EXPECT_EQ(outcome(selection), "Select the text again");
  EXPECT_TRUE(outbox().isEmpty()) << "nothing of a refused draft is written";
}

TEST_F(ComposeDraftTest, ASelectionNoteIsNeverSavedOnAPassageSelectedSince) {
  offline();
  open();
  // The number places the passage: it comes back as the x of the first rectangle in the written
  // geometry.
  select(0.1);
  controller->selectionPart().startNote();
  const ComposeDraft draft =
      ComposeDraft::pending(*controller).copyWith(std::nullopt, QString("On the first"));
  ASSERT_EQ(draft.kind, ComposeKind::selection);
  // Another passage of the same page, noted before the first draft is saved.
  select(0.6);
  controller->selectionPart().startNote();
  EXPECT_FALSE(draft.keysPending(*controller));
  EXPECT_EQ(outcome(draft), "Select the text again");
  EXPECT_TRUE(outbox().isEmpty());

  // The refusal above left the second note pending, so a draft taken now matches it and is saved.
  const ComposeDraft second =
      ComposeDraft::pending(*controller).copyWith(QString("4"), QString("  On the second "));
  EXPECT_EQ(outcome(second), "<saved: " + noteSavedToast() + ">");
  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  const Json data = writes[0].payload["data"];
  EXPECT_EQ(data["body"], "On the second") << "saved trimmed";
  EXPECT_EQ(data["colour_key"], "4");
  EXPECT_EQ(data["geometry"]["rects"][0]["x"], 0.6);
}

TEST_F(ComposeDraftTest, APageDraftStartsItsNoteAgainWhenTheOldOneWasCancelled) {
  offline();
  open();
  controller->selectionPart().startPageNote(4);
  const ComposeDraft draft =
      ComposeDraft::pending(*controller).copyWith(std::nullopt, QString("Whole page"), QString("project"));
  EXPECT_EQ(draft.kind, ComposeKind::page);
  // Leaves the reader without a pending note; the save has to start one on page 4 again from the
  // draft.
  controller->selectionPart().cancelNote();
  EXPECT_EQ(outcome(draft), "<saved: Note saved on this tablet · queued to sync>");
  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  // Compared as text, so the order of the keys, the empty rectangles and the null point are fixed
  // as well as the values.
  EXPECT_EQ(writes[0].payload["data"].dump(),
            R"({"kind":"note","page":4,"colour_key":"1","geometry":{"rects":[],"point":null},)"
            R"("body":"Whole page","visibility":"project"})");
}

TEST_F(ComposeDraftTest, EditsSendOnlyWhatDiffers) {
  putOwnAndOthers();
  offline();
  open();
  const ComposeDraft edit = ComposeDraft::forMark(*controller, mark("own"));
  EXPECT_EQ(edit.kind, ComposeKind::edit);
  EXPECT_EQ(edit.text, "Same");
  EXPECT_EQ(edit.visibility, "project");
  EXPECT_EQ(edit.quote, "the words");
  // Trimming makes " Same " equal to the stored body, and colour and visibility are as they were.
  EXPECT_EQ(outcome(edit.copyWith(std::nullopt, QString(" Same "))), "<saved: " + noteSavedToast() + ">");
  EXPECT_TRUE(outbox().isEmpty()) << "nothing differs, nothing is sent";
  EXPECT_EQ(outcome(edit.copyWith(QString("3"), QString("New"))), "<saved: " + noteSavedToast() + ">");
  ASSERT_EQ(outbox().size(), 1);
  // Visibility is still project as in the mark, so it is left out of the change.
  EXPECT_EQ(outbox()[0].payload["data"].dump(), R"({"body":"New","colour_key":"3"})");
}

TEST_F(ComposeDraftTest, RepliesGoStraightToTheServiceAndFailuresPassOn) {
  putOwnAndOthers();
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  service.on(
      "GET", api("/papers/7/annotations"),
      FixtureReply::json(200, R"({"annotations":[)"
                              R"({"id":"theirs","paper_id":7,"page":1,"kind":"highlight","author_id":"u2",)"
                              R"("author_name":"Ada Lovelace","client_id":"c-9"}]})"));
  open();
  settle();
  const ComposeDraft reply = ComposeDraft::forMark(*controller, mark("theirs"));
  EXPECT_EQ(reply.kind, ComposeKind::reply);
  EXPECT_EQ(reply.visibility, "project") << "whatever the mark's own visibility";
  EXPECT_EQ(reply.placeholder(), "Reply to Ada…");

  service.on("POST", api("/annotations/theirs/replies"),
             FixtureReply::json(403, R"({"detail":"Not allowed"})"));
  // A 403 is not a ComposeException, so it reaches the catch-all and shows the service's own
  // detail.
  EXPECT_EQ(outcome(reply.copyWith(std::nullopt, QString("Agreed"))), "<failed: Not allowed>");
  service.on("POST", api("/annotations/theirs/replies"), FixtureReply::json(201, R"({"id":"r1"})"));
  EXPECT_EQ(outcome(reply.copyWith(std::nullopt, QString(" Agreed "))), "<saved: Reply sent>");
  const auto sent = service.requestsTo(api("/annotations/theirs/replies"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Json::parse(sent.at(1).body)["body"], "Agreed");
}

TEST_F(ComposeDraftTest, MarksAreFoundByEitherIdAndRepliesHintTheAuthor) {
  putOwnAndOthers();
  offline();
  open();
  EXPECT_EQ(markById(*controller, QString("c-9"))->id(), "theirs") << "a mark known by its client id";
  EXPECT_FALSE(markById(*controller, std::nullopt));
  EXPECT_FALSE(markById(*controller, QString("nope")));

  ComposeDraft reply;
  reply.kind = ComposeKind::reply;
  struct Case {
    std::optional<QString> author;
    QString hint;
  };
  const QList<Case> cases = {{"Ada Lovelace", "Reply to Ada…"}, {std::nullopt, "Reply…"}, {" Ada", "Reply…"}};
  for (const Case& c : cases) {
    reply.authorName = c.author;
    EXPECT_EQ(reply.placeholder(), c.hint);
  }
  EXPECT_EQ(ComposeDraft().placeholder(), "Write a note…");
}

}  // namespace
}  // namespace quorvel
