// Realistic answers of the project-level service calls (projects and people,
// settings, notes, writing, Ask, comparisons, Discover and analytics), read
// through their wire records as the domain values read them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/wire/wire_fixture.h"
#include "models/wire/wire_records.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::answer;
using test::answerList;
using test::collect;
using wire::describe;

using test::json;

// The tests share one method: a named entry of a fixture is read into a record, and its getters
// are compared with what the entry should give. `collect` runs one getter over a list and gathers
// the results as a JSON array, with null where a field is absent, so one comparison covers values,
// order and absences together.
TEST(WireFamilies, ProjectsPageMembersAndPresenceRead) {
  const auto fixture = test::wireFixture("projects.json");

  const auto page = answer<ProjectPageWire>(fixture, "page");
  // A getter's optional can be compared with a plain value directly: an absent field equals no
  // value, so the check fails without a separate test for presence.
  EXPECT_EQ(page.counts()->archived(), 1);
  EXPECT_EQ(page.cursor(), std::nullopt);
  EXPECT_EQ(page.nextCursor(), QStringLiteral("eyJvZmZzZXQiOjJ9"));
  EXPECT_EQ(page.resume()->id(), QStringLiteral("p_4f9c2a"));
  const auto projects = page.projects();
  // ASSERT leaves the test at once, while EXPECT records the failure and goes on. It is used where
  // later lines index the list or dereference an optional. The presence test comes first so that
  // `size()` is not called on an absent list.
  ASSERT_TRUE(projects && projects->size() == 2);
  // A count sent as text is not converted. The second project keeps its place in the result as
  // null, where a Numeral field would have read the same "1" as 1.
  EXPECT_EQ(collect(projects, &ProjectWire::memberCount), json("[3, null]"));  // "1" is text
  EXPECT_EQ(collect(projects, &ProjectWire::isSample), json("[false, true]"));
  // `describe` turns a single value, here a list of plain texts, into JSON; `collect` is for one
  // getter across a list of records.
  EXPECT_EQ(describe(projects->at(0).permissions()),
            json(R"(["papers.edit", "members.invite", "settings.edit"])"));
  // The member preview has no getters: the cards read the objects themselves.
  const auto preview = projects->at(0).members();
  ASSERT_TRUE(preview && preview->size() == 2);
  // `at` throws when the key is missing, and GoogleTest reports that as a failure of this test.
  EXPECT_EQ(preview->at(1).json().at("name"), "Tomás Ruiz");
  // The embedded settings use camelCase keys, unlike the project around them.
  ASSERT_TRUE(projects->at(0).settings());
  EXPECT_EQ(projects->at(0).settings()->autoProcess(), true);
  EXPECT_EQ(projects->at(0).settings()->citationStyle(), QStringLiteral("apa"));
  // A project without settings gives no record at all, not a record whose fields are all absent.
  EXPECT_EQ(projects->at(1).settings(), std::nullopt);

  const auto list = answer<MemberListWire>(fixture, "members");
  EXPECT_EQ(list.yourRole(), QStringLiteral("owner"));
  EXPECT_EQ(describe(list.assignableRoles()), json(R"(["editor", "commenter", "viewer"])"));
  const auto members = list.members();
  ASSERT_TRUE(members && members->size() == 2);
  // Members are identified by text, invitations by number.
  EXPECT_EQ(collect(members, &MemberWire::id), json(R"(["m_1", "m_2"])"));
  // The JSON comparison tells the number 31 from the text "31", so the expected array pins the
  // kind of the id as well as its value.
  EXPECT_EQ(collect(list.invitations(), &InvitationWire::id), json("[31]"));
  EXPECT_EQ(collect(members, &MemberWire::isYou), json("[true, false]"));
  // This result and the next run over the same permissions in the same order, so they pair by
  // position: "papers.edit" is not an override and "members.invite" is.
  EXPECT_EQ(collect(members->at(1).permissions(), &PermissionStateWire::key),
            json(R"(["papers.edit", "members.invite"])"));
  EXPECT_EQ(collect(members->at(1).permissions(), &PermissionStateWire::isOverride), json("[false, true]"));
  EXPECT_EQ(members->at(1).lastActiveAt(), std::nullopt);
  EXPECT_EQ(answer<PendingInvitationWire>(fixture, "received_invitation").id(), 44);
  EXPECT_EQ(answer<PendingInvitationWire>(fixture, "received_invitation").maskedEmail(),
            QStringLiteral("m***@uni.example"));

  // The role matrix: groups of rows, each naming the roles that may act.
  const auto groups = answer<RoleMatrixWire>(fixture, "roles").groups();
  // The groups come from a record that is gone by the end of the previous statement, so a list has
  // to stay readable without the record it was taken from.
  ASSERT_TRUE(groups && groups->size() == 2);
  EXPECT_EQ(collect(groups, &MatrixGroupWire::group), json(R"(["Library", "People"])"));
  const auto rows = groups->at(0).rows();
  ASSERT_TRUE(rows && rows->size() == 2);
  EXPECT_EQ(collect(rows, &MatrixRowWire::note),
            json(R"([null, "Deleted papers stay in the bin for 30 days"])"));
  EXPECT_EQ(describe(rows->at(1).roles()), json(R"(["owner"])"));

  // This answer is a bare list with no record around it, hence `answerList`. Its result goes to
  // `collect` just as a list getter's does.
  const auto presence = answerList<PresenceMemberWire>(fixture, "presence");
  // The reader's paper id is text; a fractional idle time truncates.
  EXPECT_EQ(collect(presence, &PresenceMemberWire::paperId), json(R"(["101", null])"));
  // A fraction that got through would fail here, since 312 and a value such as 312.5 are different
  // numbers in a JSON comparison.
  EXPECT_EQ(collect(presence, &PresenceMemberWire::idleForSeconds), json("[0, 312]"));
  EXPECT_EQ(collect(presence, &PresenceMemberWire::editing), json("[false, true]"));

  EXPECT_EQ(collect(answerList<ActivityEntryWire>(fixture, "activity"), &ActivityEntryWire::id),
            json("[9001]"));
  const auto invite = answer<InviteResponseWire>(fixture, "invite");
  // Outcomes pair by position with the ids below: "invited" has invitation 31, while
  // "already_member" has none and still keeps its entry.
  EXPECT_EQ(collect(invite.outcomes(), &InviteOutcomeWire::result), json(R"(["invited", "already_member"])"));
  EXPECT_EQ(collect(invite.outcomes(), &InviteOutcomeWire::invitationId), json("[31, null]"));
}

// The state is read first, then the settings nested in it. The absent results matter as much as
// the present ones: a key in the wrong style or a value of the wrong type must give nullopt, not a
// default that looks like a choice somebody made.
TEST(WireFamilies, ProjectSettingsUseCamelCaseKeysInsideASnakeCaseState) {
  const auto fixture = test::wireFixture("project_settings.json");
  const auto state = answer<ProjectSettingsStateWire>(fixture, "settings_state");

  EXPECT_EQ(state.version(), 12);
  EXPECT_EQ(state.monthlyCreditCap(), 500);
  EXPECT_EQ(state.shareUrl(), std::nullopt);
  EXPECT_EQ(collect(state.keywords(), &ProjectKeywordWire::keyword),
            json(R"(["attention", "sequence modelling"])"));
  // Positions count from zero and here match the list order: "attention" is 0 and "sequence
  // modelling" is 1.
  EXPECT_EQ(collect(state.keywords(), &ProjectKeywordWire::position), json("[0, 1]"));

  ASSERT_TRUE(state.settings());
  // Held as a value of its own, so the checks below do not depend on how long the optional
  // returned by the getter lives.
  const ProjectSettingsWire settings = *state.settings();
  // An absent setting does not equal false, so this passes only if false was really read. Code
  // that treats the two alike would lose that difference.
  EXPECT_EQ(settings.autoAddMatches(), false);
  EXPECT_EQ(settings.autoProcess(), true);
  // Sent under its snake_case key, the setting is not there.
  EXPECT_EQ(settings.autoApplyTags(), std::nullopt);
  EXPECT_EQ(settings.citationStyle(), QStringLiteral("ieee"));
  // The braces are part of the stored pattern; reading the record does not fill them in.
  EXPECT_EQ(settings.exportFileName(), QStringLiteral("{citekey}"));
  EXPECT_EQ(settings.relevanceFloor(), 40);
  // The text "no" is not taken for false. It reads the same as a setting that was never sent.
  EXPECT_EQ(settings.showChildPapers(), std::nullopt);  // "no"
  // The export options are a record of one-word keys nested in the settings.
  ASSERT_TRUE(settings.exportInclude());
  EXPECT_EQ(settings.exportInclude()->abstracts(), true);
  EXPECT_EQ(settings.exportInclude()->notes(), false);
  EXPECT_EQ(collect(settings.summaryPresets(), &SummaryPresetWire::id),
            json(R"(["default", "methods-first"])"));
  EXPECT_EQ(collect(settings.summaryPresets(), &SummaryPresetWire::text),
            json(R"(["", "Lead with the study design and data, then the findings."])"));
  // Watched sources are kept as the service's object, in its order.
  ASSERT_TRUE(settings.watchedSources());
  // The object is compared as dumped text because that also pins the order of its keys. Sorted
  // keys would put "arxiv" before "openalex" and fail.
  EXPECT_EQ(settings.watchedSources()->json().dump(), R"({"openalex":true,"arxiv":true,"pubmed":false})");
}

// A note holds several lists of small records. Each list is checked one getter at a time, so the
// expected arrays for a list have to be read together, position by position.
TEST(WireFamilies, NotesCarryCitationsLinksAndTemplates) {
  const auto fixture = test::wireFixture("notes.json");
  const auto note = answer<ProjectNoteWire>(fixture, "note");

  EXPECT_EQ(note.title(), QStringLiteral("Why attention replaces recurrence"));
  // Only the start of the body is compared, so the rest of the fixture's text may change freely.
  // The `\n` escapes stand for real line breaks, which the JSON text must have been decoded into.
  EXPECT_TRUE(note.bodyMd()->startsWith(QStringLiteral("## Claim\n\nSelf-attention")));
  EXPECT_EQ(note.isPinned(), true);
  EXPECT_EQ(note.fileId(), 101);
  EXPECT_EQ(note.folderId(), std::nullopt);
  EXPECT_EQ(describe(note.tags()), json(R"(["summary", "draft"])"));
  // Read down the three arrays: marker 1 is page 6 of file 101, and marker 2 is file 140 with no
  // page. A missing page does not remove the citation or shift the ones after it.
  EXPECT_EQ(collect(note.citations(), &NoteCitationWire::marker), json("[1, 2]"));
  EXPECT_EQ(collect(note.citations(), &NoteCitationWire::page), json("[6, null]"));
  EXPECT_EQ(collect(note.citations(), &NoteCitationWire::fileId), json("[101, 140]"));
  // Links point at papers and notes alike, both by a text id.
  EXPECT_EQ(collect(note.links(), &NoteLinkWire::id), json(R"(["101", "n_12"])"));
  // The kind tells the text ids apart: "101" is a paper and "n_12" a note. The citations above
  // give the same paper as the number 101, so the two forms cannot be compared without a
  // conversion.
  EXPECT_EQ(collect(note.links(), &NoteLinkWire::kind), json(R"(["paper", "note"])"));
  EXPECT_EQ(collect(note.links(), &NoteLinkWire::origin), json(R"(["citation", "wikilink"])"));

  const auto templates = answerList<NoteTemplateWire>(fixture, "templates");
  EXPECT_EQ(collect(templates, &NoteTemplateWire::builtIn), json("[true, false]"));
  // The built-in template has a description and the other one does not, matching the true and
  // false above by position.
  EXPECT_EQ(collect(templates, &NoteTemplateWire::description),
            json(R"(["Summary, method and open questions", null])"));
  // The list is a temporary here, which is enough because it lives until the whole statement has
  // been evaluated.
  EXPECT_EQ(collect(answerList<NoteLinkTargetWire>(fixture, "link_targets"), &NoteLinkTargetWire::detail),
            json(R"(["Vaswani et al. 2017", null])"));
}

// Five parts of the writing service are read from one fixture file, each from its own entry.
// Between them they show the two ways bad input is handled: a field of the wrong type reads absent
// inside its record, while a list entry of the wrong type is left out of the list.
TEST(WireFamilies, WritingDetailCompileAndCollaborationRead) {
  const auto fixture = test::wireFixture("writing.json");

  const auto detail = answer<WritingDetailWire>(fixture, "detail");
  EXPECT_EQ(detail.mainFileId(), QStringLiteral("f_main"));
  EXPECT_EQ(detail.readOnly(), false);
  EXPECT_EQ(detail.engine()->label(), QStringLiteral("pdfLaTeX"));
  EXPECT_EQ(detail.engine()->message(), std::nullopt);
  EXPECT_EQ(describe(detail.expandedFolders()), json(R"(["sections"])"));
  const auto files = detail.files();
  // The tree arrives as a flat list in which a folder is a node of its own and nesting shows only
  // in the paths. The next arrays use the same four positions.
  EXPECT_EQ(collect(files, &WritingFileNodeWire::path),
            json(R"(["main.tex", "sections", "sections/intro.tex", "references.bib"])"));
  EXPECT_EQ(collect(files, &WritingFileNodeWire::kind), json(R"(["file", "folder", "file", "file"])"));
  // False and absent stay apart: "sections/intro.tex" says it is not the main file, while the
  // folder and "references.bib" say nothing about it.
  EXPECT_EQ(collect(files, &WritingFileNodeWire::isMain), json("[true, null, false, null]"));
  // Only the folder has a count. It is read as sent and not worked out from the list: it says 2,
  // though one path here lies under "sections".
  EXPECT_EQ(collect(files, &WritingFileNodeWire::entries), json("[null, 2, null, null]"));

  const auto compile = answer<CompileStatusWire>(fixture, "compile");
  EXPECT_EQ(compile.status(), QStringLiteral("failed"));
  // A failed compile still reports its duration, while the page count is absent rather than zero.
  EXPECT_EQ(compile.durationMs(), 4210);
  EXPECT_EQ(compile.hasPdf(), false);
  EXPECT_EQ(compile.pageCount(), std::nullopt);
  EXPECT_EQ(collect(compile.diagnostics(), &CompileDiagnosticWire::severity),
            json(R"(["error", "warning"])"));
  // The warning's line was sent as text, so it reads absent, but the warning itself stays, with
  // its severity at the same position.
  EXPECT_EQ(collect(compile.diagnostics(), &CompileDiagnosticWire::line), json("[3, null]"));  // "12"
  EXPECT_EQ(collect(compile.diagnostics(), &CompileDiagnosticWire::hint),
            json(R"(["Use biblatex instead of natbib", null])"));

  // Update payloads are base64 text; the one sent as an object reads absent
  // while its sequence number still reads.
  const auto collaboration = answer<WritingCollaborationStateWire>(fixture, "collaboration");
  // The numbers fit together: the snapshot stands at 120, the updates run from 121 to 123, and the
  // head is the last of them.
  EXPECT_EQ(collaboration.headSeq(), 123);
  EXPECT_EQ(collaboration.snapshotSeq(), 120);
  EXPECT_EQ(collaboration.initialized(), true);
  EXPECT_EQ(collect(collaboration.updates(), &WritingCollaborationUpdateWire::seq), json("[121, 122, 123]"));
  // The array still has three entries. Update 122 has no usable payload but remains visible, so a
  // reader can notice the gap instead of silently going from 121 to 123.
  EXPECT_EQ(collect(collaboration.updates(), &WritingCollaborationUpdateWire::payload),
            json(R"(["AQHk0ZbhBAqEuAE=", null, "AQHl0ZbhBAuEuQE="])"));

  // Skipped entries are whatever objects the service sent; the bare text is dropped.
  const auto zip = answer<WritingZipImportResultWire>(fixture, "zip_import");
  EXPECT_EQ(describe(zip.imported()), json(R"(["main.tex", "figures/architecture.pdf"])"));
  // Whole objects are compared, so a missing or additional key would fail as well as a wrong
  // reason.
  EXPECT_EQ(describe(zip.skipped()), json(R"([{"path": "__MACOSX/._main.tex", "reason": "hidden"},
                                              {"path": "talk.mp4", "reason": "too_large"}])"));

  const auto outline = answer<OutlineWire>(fixture, "outline");
  EXPECT_EQ(outline.wordCount(), 4120);
  // Section numbers are text because "1.1" is a path and not a fraction. In this outline it has
  // level 2, and "1" and "2" have level 1.
  EXPECT_EQ(collect(outline.sections(), &OutlineSectionWire::number), json(R"(["1", "1.1", "2"])"));
  EXPECT_EQ(collect(outline.sections(), &OutlineSectionWire::level), json("[1, 2, 1]"));
  // `empty` is a field of the section, here true for "1.1"; it does not ask whether a container is
  // empty.
  EXPECT_EQ(collect(outline.sections(), &OutlineSectionWire::empty), json("[false, true, false]"));

  const auto cite = answer<CiteResultWire>(fixture, "cite");
  EXPECT_EQ(collect(cite.cited(), &CitedPaperWire::citeKey),
            json(R"(["bahdanau2014", "vaswani2017attention"])"));
  // Two keys are cited but only one was added to the bibliography, so the two lists must not be
  // taken as equal.
  EXPECT_EQ(describe(cite.bibliography()->addedKeys()), json(R"(["bahdanau2014"])"));
}

// One suggestion record serves different kinds of suggestion, so which fields are filled differs
// from one to the next. The test reads a citation and a rewrite side by side, then the answers for
// applying suggestions and drafting text.
TEST(WireFamilies, WritingAssistantSuggestionsAndDraftsRead) {
  const auto fixture = test::wireFixture("writing_assistant.json");

  const auto pass = answer<SuggestPassWire>(fixture, "suggest");
  // This count is the service's own figure. It is 3 although the list below holds two suggestions,
  // so it cannot stand in for the list's size.
  EXPECT_EQ(pass.groundedCount(), 3);
  const auto suggestions = pass.suggestions();
  ASSERT_TRUE(suggestions && suggestions->size() == 2);
  // A reference into the list, valid because `suggestions` lives to the end of the test.
  const SuggestionWire& cite = suggestions->at(0);
  EXPECT_EQ(describe(cite.keys()), json(R"(["bahdanau2014", "luong2015"])"));
  EXPECT_EQ(describe(cite.paperIds()), json("[140, 152]"));
  EXPECT_EQ(collect(cite.options(), &SuggestionOptionWire::value), json(R"(["bahdanau2014", "luong2015"])"));
  // An empty list and an absent one are different results: this suggestion has variants that are
  // `[]`, while the options of the second one are nullopt.
  EXPECT_EQ(describe(cite.variants()), json("[]"));
  EXPECT_EQ(cite.rewrite(), std::nullopt);
  const SuggestionWire& rewrite = suggestions->at(1);
  EXPECT_EQ(rewrite.lineStart(), 20);
  EXPECT_EQ(rewrite.options(), std::nullopt);
  EXPECT_EQ(collect(rewrite.variants(), &VariantWire::text),
            json(R"(["The approach is effective.", "The approach works well in practice."])"));

  // The same suggestion record, one level down in a rewrite's answer.
  const auto rewritten = answer<RewriteResultWire>(fixture, "rewrite").suggestion();
  ASSERT_TRUE(rewritten);
  // The second variant has no usable text but is still counted as a variant, so callers must
  // expect null texts within the list.
  EXPECT_EQ(collect(rewritten->variants(), &VariantWire::text),
            json(R"(["The approach is effective.", null])"));

  const auto applied = answer<ApplyResultWire>(fixture, "apply");
  EXPECT_EQ(collect(applied.files(), &ChangedFileWire::path),
            json(R"(["sections/intro.tex", "references.bib"])"));
  // "references.bib" was changed too but carries no version, so a changed file cannot be assumed
  // to have one.
  EXPECT_EQ(collect(applied.files(), &ChangedFileWire::version), json("[8, null]"));

  const auto draft = answer<DraftWire>(fixture, "draft");
  EXPECT_EQ(draft.wordCount(), 412);
  EXPECT_EQ(describe(draft.paperIds()), json("[101, 140, 152]"));
  EXPECT_EQ(describe(draft.preview()).size(), 2U);
  // The draft names papers 101, 140 and 152, but only the first two have grounding rows. The two
  // lists cannot be matched by position.
  EXPECT_EQ(collect(draft.grounding(), &GroundingRowWire::paperId), json("[101, 140]"));
  EXPECT_EQ(collect(draft.grounding(), &GroundingRowWire::note), json(R"(["Defines self-attention", null])"));

  const auto estimate = answer<DraftEstimateWire>(fixture, "estimate");
  EXPECT_EQ(estimate.balanceAfter(), 234);
  EXPECT_EQ(estimate.canAfford(), true);
  // No reason is given in this estimate, where the credits suffice.
  EXPECT_EQ(estimate.reason(), std::nullopt);
}

// The thread is followed from its scope through three questions: one answered, one whose answer
// failed and one without an answer. The later parts read a single citation's detail and the
// retrieval log, which describe places in a paper with a `locus` record.
TEST(WireFamilies, AskThreadNavigatesQuestionsAnswersAndCitations) {
  const auto fixture = test::wireFixture("ask.json");
  const auto thread = answer<ConversationWire>(fixture, "thread");

  EXPECT_EQ(thread.canContinue(), true);
  EXPECT_EQ(thread.scope()->kind(), QStringLiteral("folder"));
  EXPECT_EQ(thread.scope()->folderId(), 12);
  // The folder scope still carries a list of files, which is present and empty, not absent.
  EXPECT_EQ(describe(thread.scope()->fileIds()), json("[]"));
  const auto summary = thread.scopeSummary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->scope()->includeSubfolders(), true);
  EXPECT_EQ(collect(summary->papers(), &ScopePaperWire::id), json("[101, 140]"));

  const auto questions = thread.questions();
  ASSERT_TRUE(questions && questions->size() == 3);
  EXPECT_EQ(collect(questions, &QuestionWire::ordinal), json("[1, 2, 3]"));
  const auto first = questions->at(0).answer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status(), QStringLiteral("complete"));
  // The answer retrieved 24 but cites two, so this number says nothing about the length of the
  // citation list.
  EXPECT_EQ(first->retrievedCount(), 24);
  EXPECT_EQ(describe(first->followUps()).size(), 2U);
  const auto citations = first->citations();
  // Across the arrays that follow, citation 1 is paper 101, page 6, score 0.83, from the text;
  // citation 2 is paper 140, no page, score 1.0, from the abstract.
  EXPECT_EQ(collect(citations, &CitationWire::marker), json("[1, 2]"));
  EXPECT_EQ(collect(citations, &CitationWire::paperId), json("[101, 140]"));
  EXPECT_EQ(collect(citations, &CitationWire::page), json("[6, null]"));
  EXPECT_EQ(collect(citations, &CitationWire::score), json("[0.83, 1.0]"));
  EXPECT_EQ(collect(citations, &CitationWire::isAbstract), json("[false, true]"));
  // A failed answer and a question still without one.
  EXPECT_EQ(questions->at(1).answer()->error(), QStringLiteral("Not enough credits"));
  // The failed answer is a record with an error and an empty citation list. The third question has
  // no answer record at all, so callers must test for the answer before asking for its error.
  EXPECT_EQ(describe(questions->at(1).answer()->citations()), json("[]"));
  EXPECT_EQ(questions->at(1).scope(), std::nullopt);
  EXPECT_EQ(questions->at(2).answer(), std::nullopt);

  const auto detail = answer<CitationDetailWire>(fixture, "citation_detail");
  EXPECT_EQ(detail.locus()->section(), QStringLiteral("4 Why Self-Attention"));
  EXPECT_EQ(detail.locus()->isAbstract(), false);
  EXPECT_EQ(describe(detail.folders()), json(R"(["Reading group", "Week 1"])"));
  const auto also = detail.also();
  ASSERT_TRUE(also && also->size() == 2);
  EXPECT_EQ(also->at(0).locus()->page(), 6);
  // The second locus was sent as the text "p. 2". No page is picked out of it: the whole nested
  // record reads absent, while the score beside it still reads.
  EXPECT_EQ(also->at(1).locus(), std::nullopt);  // "p. 2"
  // The macro needs a plain double. An absent score would become 0 and fail against 0.64, so the
  // fallback cannot hide a missing value.
  EXPECT_DOUBLE_EQ(also->at(1).score().value_or(0), 0.64);

  const auto retrieval = answer<RetrievalLogWire>(fixture, "retrieval");
  EXPECT_EQ(retrieval.passagesIndexed(), 1840);
  EXPECT_EQ(retrieval.paperKey(), std::nullopt);
  // ASSERT is used because the rows are indexed below; two ranks also prove that there are two
  // rows.
  ASSERT_EQ(collect(retrieval.rows(), &RetrievalRowWire::rank), json("[1, 2]"));
  EXPECT_EQ(collect(retrieval.rows(), &RetrievalRowWire::cited), json("[true, false]"));
  EXPECT_EQ(retrieval.rows()->at(1).locus()->isAbstract(), true);
  // A locus in the abstract is present but names no section, so having a locus does not promise a
  // section.
  EXPECT_EQ(retrieval.rows()->at(1).locus()->section(), std::nullopt);
}

// The workspace is read first, then results of several kinds of analysis, each with its own
// record. The generic analysis record cannot know the shape of its result, so whoever reads it
// must choose the record that fits the kind.
TEST(WireFamilies, ComparisonsReadAnalysisResultsThroughTheirRecords) {
  const auto fixture = test::wireFixture("comparisons.json");
  const auto workspace = answer<ComparisonWorkspaceWire>(fixture, "workspace");

  EXPECT_EQ(workspace.pinned(), true);
  EXPECT_EQ(collect(workspace.papers(), &ComparisonPaperWire::summaryReady), json("[true, false]"));
  EXPECT_EQ(collect(workspace.suggestedColumns(), &ComparisonTableColumnWire::key),
            json(R"(["complexity", "dataset"])"));
  const auto analyses = workspace.analyses();
  ASSERT_TRUE(analyses && analyses->size() == 2);
  EXPECT_EQ(collect(analyses, &ComparativeAnalysisWire::kind), json(R"(["table", "gaps"])"));
  EXPECT_EQ(describe(analyses->at(0).paperIds()), json("[101, 205]"));
  // Parameters and result depend on the kind and stay JSON objects here ...
  ASSERT_TRUE(analyses->at(0).parameters() && analyses->at(0).result());
  // The star opens the optional and the arrow reaches the JSON object inside it, whose keys are
  // then looked up by name.
  EXPECT_EQ((*analyses->at(0).parameters())->at("columns").size(), 2U);
  // An analysis can be listed without a result, so the result must be tested before a record is
  // built on it.
  EXPECT_EQ(analyses->at(1).result(), std::nullopt);

  // ... and a table analysis's result is read as the table record.
  const ComparisonTableResultWire table(*analyses->at(0).result());
  EXPECT_EQ(collect(table.columns(), &ComparisonTableColumnWire::label),
            json(R"(["Complexity", "Dataset"])"));
  const auto rows = table.rows();
  ASSERT_TRUE(rows && rows->size() == 2);
  EXPECT_EQ(collect(rows, &ComparisonTableRowWire::paperId), json("[101, 205]"));
  // Cells are a map from column key to cell; the bare text cell is dropped.
  const auto cells = rows->at(0).cells();
  ASSERT_TRUE(cells);
  // ElementsAre checks number and order as well as names, so a dropped cell that still left its
  // key behind would fail here.
  EXPECT_THAT(cells->keys(), ::testing::ElementsAre("complexity", "dataset"));
  EXPECT_EQ(cells->find(QStringLiteral("complexity"))->value(), QStringLiteral("O(n²·d)"));
  EXPECT_EQ(cells->find(QStringLiteral("complexity"))->page(), 6);
  const auto edited = rows->at(1).cells();
  ASSERT_TRUE(edited);
  // Rows need not have the same cells: this one has no "dataset", although the table declares that
  // column. A lookup by column key can therefore find nothing.
  EXPECT_THAT(edited->keys(), ::testing::ElementsAre("complexity"));
  EXPECT_EQ(edited->find(QStringLiteral("complexity"))->edited(), true);
  EXPECT_EQ(edited->find(QStringLiteral("complexity"))->quote(), std::nullopt);

  const auto quote = answer<AnalysisQuoteWire>(fixture, "quote");
  EXPECT_EQ(quote.credits(), 11);
  EXPECT_EQ(describe(quote.missingSummaryPaperIds()), json("[205]"));

  // Gaps nest evidence and an external check with its candidates.
  const auto gaps = answer<ComparisonGapResultWire>(fixture, "gaps").gaps();
  ASSERT_TRUE(gaps && gaps->size() == 1);
  EXPECT_EQ(collect(gaps->at(0).evidence(), &ComparisonGapEvidenceWire::paperId), json("[101, 205]"));
  const auto check = gaps->at(0).externalCheck();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status(), QStringLiteral("done"));
  // Stops the test unless there is exactly one candidate, which makes the `at(0)` in the next
  // check valid.
  ASSERT_EQ(collect(check->results(), &ComparisonExternalCandidateWire::year), json("[2021]"));
  EXPECT_EQ(describe(check->results()->at(0).authors()), json(R"(["Yi Tay", "Mostafa Dehghani"])"));

  const auto groups = answer<ComparisonAgreementResultWire>(fixture, "agreement").groups();
  ASSERT_TRUE(groups && groups->size() == 1);
  EXPECT_EQ(collect(groups->at(0).claims(), &ComparisonEvidenceClaimWire::position),
            json(R"(["for", "against"])"));
  // The claim "for" is on page 9, and the one "against" has no page.
  EXPECT_EQ(collect(groups->at(0).claims(), &ComparisonEvidenceClaimWire::page), json("[9, null]"));

  const auto methodology = answer<ComparisonMethodologyResultWire>(fixture, "methodology");
  EXPECT_EQ(describe(methodology.missingPaperIds()), json("[]"));
  ASSERT_EQ(collect(methodology.dimensions(), &ComparisonMethodologyDimensionWire::key), json(R"(["data"])"));
  const auto points = methodology.dimensions()->at(0).points();
  // This getter itself returns a list, so the result is an array of arrays: the first point rests
  // on paper 101 and the second on 205. Flattening them would lose which point each paper belongs
  // to.
  EXPECT_EQ(collect(points, &ComparisonMethodologyPointWire::paperIds), json("[[101], [205]]"));
}

// The view is read from its seed and pickers down to two contrasting candidates, a new one and one
// already in the library. The graph and the answer to adding several candidates follow, each from
// its own entry.
TEST(WireFamilies, DiscoverCandidatesAndTheCitationGraphRead) {
  const auto fixture = test::wireFixture("discover.json");
  const auto view = answer<DiscoverViewWire>(fixture, "view");

  EXPECT_EQ(view.seedKey(), QStringLiteral("folder:12"));
  // The seed is given twice, as the key "folder:12" and as a record with folder 12; its paper id
  // is absent because the seed is a folder.
  EXPECT_EQ(view.seed()->folderId(), 12);
  EXPECT_EQ(view.seed()->paperId(), std::nullopt);
  EXPECT_EQ(collect(view.seeds(), &SeedOptionWire::kind), json(R"(["folder", "paper", "writing"])"));
  EXPECT_EQ(collect(view.seeds(), &SeedOptionWire::available), json("[true, true, false]"));
  // The text "yes" reads absent instead of true, so the second source is not known to be watched.
  EXPECT_EQ(collect(view.sources(), &SourceOptionWire::watched), json("[true, null]"));  // "yes"
  EXPECT_EQ(view.scan()->scanned(), 412);
  EXPECT_EQ(describe(view.scan()->sources()), json(R"(["openalex", "arxiv"])"));
  // Picker options carry text ids, even for folders.
  EXPECT_EQ(collect(view.folders(), &PickOptionWire::id), json(R"(["12", "13"])"));
  // One writing without a detail gives `[null]`; an empty list of writings would give `[]`.
  EXPECT_EQ(collect(view.writings(), &PickOptionWire::detail), json("[null]"));
  EXPECT_EQ(collect(view.claims(), &ClaimWire::filePath), json(R"(["sections/intro.tex"])"));

  const auto candidates = view.candidates();
  ASSERT_TRUE(candidates && candidates->size() == 2);
  const CandidateWire& fresh = candidates->at(0);
  EXPECT_EQ(fresh.score(), 87);
  EXPECT_EQ(describe(fresh.terms()), json(R"(["attention", "long documents"])"));
  EXPECT_EQ(collect(fresh.factors(), &FactorWire::weight), json("[0.4, 1.0]"));
  EXPECT_EQ(collect(fresh.links(), &LinkRowWire::paperId), json("[101]"));
  EXPECT_EQ(fresh.suggestedFolder()->name(), QStringLiteral("Reading group"));
  // Triage names its folder through the shared folder reference.
  ASSERT_TRUE(fresh.triage());
  EXPECT_EQ(fresh.triage()->state(), QStringLiteral("shortlisted"));
  // Folder ids are numbers in this reference but text in the picker options above, so 14 here
  // would be "14" there.
  EXPECT_EQ(fresh.triage()->folder()->id(), 14);
  EXPECT_EQ(fresh.triage()->paperId(), std::nullopt);
  // Not being in the library shows as an absent record, not as a flag. The known candidate below
  // has the record, with paper 101 and its folder.
  EXPECT_EQ(fresh.inLibrary(), std::nullopt);
  const CandidateWire& known = candidates->at(1);
  // The text "high" is no score. The candidate stays in the list without one, so sorting or
  // showing scores has to cope with nullopt.
  EXPECT_EQ(known.score(), std::nullopt);  // "high"
  EXPECT_EQ(known.inLibrary()->paperId(), 101);
  EXPECT_EQ(known.inLibrary()->folder()->name(), QStringLiteral("Reading group"));
  // The triage record is there but names no folder, so the two need separate checks.
  EXPECT_EQ(known.triage()->folder(), std::nullopt);

  const auto graph = answer<GraphViewWire>(fixture, "graph");
  EXPECT_EQ(graph.processed(), 120);
  const auto nodes = graph.nodes();
  // `short` is a C++ keyword, so its getter carries a trailing underscore.
  ASSERT_EQ(collect(nodes, &GraphNodeWire::short_), json(R"(["Vaswani 2017", "Beltagy 2020", null])"));
  // By position, "Beltagy 2020" has no paper id and the third node has no short text but is paper
  // 140. Neither gap removes a node.
  EXPECT_EQ(collect(nodes, &GraphNodeWire::paperId), json("[101, null, 140]"));
  EXPECT_EQ(collect(nodes, &GraphNodeWire::cluster), json("[0, 1, 0]"));
  EXPECT_EQ(nodes->at(0).authors(), QStringLiteral("Vaswani, Shazeer, Parmar et al."));  // one text here
  // Three getters run over the same three edges. The last edge gives "p140", null and null, and
  // stays in the list although it is incomplete.
  EXPECT_EQ(collect(graph.edges(), &GraphEdgeWire::a), json(R"(["p101", "p101", "p140"])"));
  EXPECT_EQ(collect(graph.edges(), &GraphEdgeWire::b), json(R"(["w3030163527", "p140", null])"));
  EXPECT_EQ(collect(graph.edges(), &GraphEdgeWire::w), json("[0.35, 1.0, null]"));
  EXPECT_EQ(collect(graph.clusters(), &GraphClusterWire::name),
            json(R"(["Neural machine translation", "Efficient attention"])"));

  const auto addAll = answer<AddAllResultWire>(fixture, "add_all");
  // Both papers count as added: 412 has no duplicate reason, while 101 was already in the library.
  // Code that counts new papers has to look at the reason, not at the list's size.
  ASSERT_EQ(collect(addAll.added(), &AddResultWire::paperId), json("[412, 101]"));
  EXPECT_EQ(collect(addAll.added(), &AddResultWire::duplicateReason),
            json(R"([null, "already_in_library"])"));
  EXPECT_EQ(addAll.added()->at(0).triage()->folder()->id(), 14);
  EXPECT_EQ(describe(addAll.failed()), json(R"(["W2100000000: no open PDF"])"));
}

// Three answers are read: the library's statistics, the project's overview with its events, and
// the research progress. Most lists are checked one getter at a time, so the arrays of a list
// belong together by position.
TEST(WireFamilies, AnalyticsOverviewAndProgressRead) {
  const auto fixture = test::wireFixture("analytics.json");

  const auto library = answer<LibraryAnalyticsWire>(fixture, "library");
  // The same 8 appears as the count of the entry without a year in the next two checks: the years
  // 2014, 2017 and null have 3, 11 and 8 papers.
  EXPECT_EQ(library.summary()->unknownYearPapers(), 8);
  EXPECT_EQ(collect(library.publicationYears(), &LibraryAnalyticsPublicationYearsWire::year),
            json("[2014, 2017, null]"));
  EXPECT_EQ(collect(library.publicationYears(), &LibraryAnalyticsPublicationYearsWire::count),
            json("[3, 11, 8]"));
  EXPECT_EQ(collect(library.venueTypes(), &LibraryAnalyticsVenueTypesWire::type),
            json(R"(["conference", "journal", "preprint"])"));
  // Venue ids are numbers, whereas a collaboration's target is a text id such as "A5098765432".
  EXPECT_EQ(collect(library.venues(), &LibraryAnalyticsVenuesWire::id), json("[1203, 1188]"));
  EXPECT_EQ(collect(library.authors(), &LibraryAnalyticsAuthorsWire::paperCount), json("[3, 2]"));
  EXPECT_EQ(collect(library.collaborations(), &LibraryAnalyticsCollaborationsWire::target),
            json(R"(["A5098765432"])"));
  EXPECT_EQ(collect(library.topicTrends(), &LibraryAnalyticsTopicTrendsWire::year), json("[2017, 2018]"));

  const auto overview = answer<ProjectOverviewWire>(fixture, "overview");
  EXPECT_EQ(overview.dismissedCount(), 2);
  const auto attention = overview.attention();
  ASSERT_TRUE(attention && attention->size() == 3);
  // Each action leads somewhere through the one target record.
  EXPECT_EQ(attention->at(0).action()->target()->q(), QStringLiteral("status:failed"));
  EXPECT_EQ(attention->at(1).action()->target()->writingId(), QStringLiteral("w_3"));
  // A target fills just the fields its destination needs: the first action has a query, and this
  // one has a writing and no query.
  EXPECT_EQ(attention->at(1).action()->target()->q(), std::nullopt);
  EXPECT_EQ(attention->at(2).action(), std::nullopt);
  const auto since = overview.sinceLastVisit();
  ASSERT_TRUE(since);
  EXPECT_EQ(since->lastVisitAt(), QStringLiteral("2024-03-15T18:00:00Z"));
  const auto events = since->events();
  // All three events are indexed below, so a shorter list must end the test here.
  ASSERT_TRUE(events && events->size() == 3);
  EXPECT_EQ(events->at(0).actor()->initials(), QStringLiteral("TR"));
  EXPECT_EQ(events->at(0).target()->noteId(), QStringLiteral("n_77"));
  // An event can lack an actor and still have a target, so the two are checked independently.
  EXPECT_EQ(events->at(1).actor(), std::nullopt);
  EXPECT_EQ(events->at(1).target()->threadId(), QStringLiteral("t_81"));
  EXPECT_EQ(events->at(2).target()->comparisonId(), QStringLiteral("cmp_4"));

  const auto progress = answer<ResearchProgressWire>(fixture, "progress");
  EXPECT_EQ(progress.groupBy(), QStringLiteral("topic"));
  // The fraction is cut off, not rounded: 62.5 gives 62, where rounding half up would give 63.
  EXPECT_EQ(progress.summary()->percent(), 62);  // 62.5
  const auto goals = progress.goals();
  ASSERT_TRUE(goals && goals->size() == 2);
  EXPECT_EQ(collect(goals, &ResearchGoalWire::status), json(R"(["on_track", "overdue"])"));
  // The second goal is "overdue" and yet has no target number, so a status does not imply a
  // target.
  EXPECT_EQ(collect(goals, &ResearchGoalWire::target), json("[12, null]"));
  EXPECT_EQ(collect(goals->at(0).milestones(), &ResearchMilestoneWire::completed), json("[true, false]"));
  // This goal has a list of milestones with nothing in it, which is not the same as having no
  // list.
  EXPECT_EQ(describe(goals->at(1).milestones()), json("[]"));
  EXPECT_EQ(collect(progress.coverage(), &ResearchCoverageRowWire::thin), json("[false, true]"));
  const auto suggestions = progress.suggestions();
  ASSERT_TRUE(suggestions && suggestions->size() == 1);
  EXPECT_EQ(collect(suggestions->at(0).items(), &ResearchSuggestedPaperWire::citedBy), json("[3200]"));
}

}  // namespace
}  // namespace quorvel
