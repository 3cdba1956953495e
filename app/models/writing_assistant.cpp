/*
 * Turns the writing assistant's JSON answers into typed reads, and a draft request into the JSON
 * body sent for it. Each fromJson runs its argument through objectOrEmpty and keeps the result in
 * _raw. An accessor then wraps _raw in a short-lived wire view, reads one property and applies its
 * own fallback (an empty text, 0, an empty list or nullopt), so nothing is cached and a list is
 * rebuilt on each call. DraftRequest stands apart: it holds plain fields, and copyWith, actionKey,
 * toJson and qHash work on those.
 */
#include "models/writing_assistant.h"

#include <QHash>

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/folders_wire.h"
#include "models/wire/writing_assistant_wire.h"
#include "models/wire/writing_wire.h"

namespace quorvel {
namespace {

// Starts from an explicit array so that an empty list is sent as [] and not as null, which a
// default-constructed Json would give.
Json idList(const QList<qint64>& ids) {
  Json out = Json::array();
  for (const qint64 id : ids) out.push_back(id);
  return out;
}

}  // namespace

// --- WritingSuggestion -------------------------------------------------------------

WritingSuggestion WritingSuggestion::fromJson(JsonPtr json) {
  return WritingSuggestion(objectOrEmpty(std::move(json)));
}
QString WritingSuggestion::id() const { return idOrNull(SuggestionWire(_raw).id()); }
bool WritingSuggestion::hasId() const { return nonEmptyText(SuggestionWire(_raw).id()).has_value(); }
// Applies the same nonEmptyText test as hasId(), so the two agree: an id of "" counts as missing
// here, just like an absent one.
QString WritingSuggestion::requestId() const {
  return requireId(nonEmptyText(SuggestionWire(_raw).id()), "writing suggestion");
}
// A missing file id becomes an empty text, not the "null" that id() shows, so test isEmpty()
// before using it to address a file.
QString WritingSuggestion::fileId() const {
  return jsonStringAt(SuggestionWire(_raw), "file_id").value_or(QString());
}
// The fallback must stay the word that pending() compares with: a suggestion sent without a status
// then counts as still pending.
QString WritingSuggestion::status() const {
  return jsonStringAt(SuggestionWire(_raw), "status").value_or(QStringLiteral("open"));
}
QString WritingSuggestion::kind() const {
  return jsonStringAt(SuggestionWire(_raw), "kind").value_or(QStringLiteral("suggestion"));
}
std::optional<QString> WritingSuggestion::sectionTitle() const {
  return jsonStringAt(SuggestionWire(_raw), "section_title");
}
std::optional<qint64> WritingSuggestion::lineStart() const { return SuggestionWire(_raw).lineStart(); }
std::optional<QString> WritingSuggestion::message() const {
  return jsonStringAt(SuggestionWire(_raw), "message");
}
std::optional<QString> WritingSuggestion::quote() const {
  return jsonStringAt(SuggestionWire(_raw), "quote");
}
std::optional<QString> WritingSuggestion::rewrite() const {
  return jsonStringAt(SuggestionWire(_raw), "rewrite");
}
std::optional<QString> WritingSuggestion::key() const { return jsonStringAt(SuggestionWire(_raw), "key"); }
QList<QString> WritingSuggestion::keys() const { return listOr(SuggestionWire(_raw).keys()); }
std::optional<qint64> WritingSuggestion::paperId() const { return SuggestionWire(_raw).paperId(); }
QList<qint64> WritingSuggestion::paperIds() const { return listOr(SuggestionWire(_raw).paperIds()); }
// 0 stands both for a count of zero and for a missing one; read raw() to tell them apart.
qint64 WritingSuggestion::places() const { return SuggestionWire(_raw).places().value_or(0); }

// Entries without text are dropped, so positions here need not match those in raw: texts "A", ""
// and "B" give two items, with "B" at index 1 and not 2.
QList<QString> WritingSuggestion::variants() const {
  QList<QString> out;
  for (const auto& variant : listOr(SuggestionWire(_raw).variants())) {
    if (auto text = nonEmptyText(variant.text())) out.append(*text);
  }
  return out;
}

QList<WritingSuggestion::Choice> WritingSuggestion::choices() const {
  QList<Choice> out;
  for (const auto& option : listOr(SuggestionWire(_raw).options())) {
    const auto value = option.value();
    // Only an absent value is skipped. There is no test for empty text here, unlike in variants().
    if (!value) continue;
    out.append({nonEmptyTextOr(option.label(), *value), *value});
  }
  return out;
}

// --- SuggestPass --------------------------------------------------------------------

SuggestPass SuggestPass::fromJson(JsonPtr json) { return SuggestPass(objectOrEmpty(std::move(json))); }
QList<WritingSuggestion> SuggestPass::suggestions() const {
  return valuesFrom<WritingSuggestion>(SuggestPassWire(_raw).suggestions());
}
QString SuggestPass::ghost() const { return textOr(SuggestPassWire(_raw).ghost()); }
QString SuggestPass::sectionTitle() const {
  return jsonStringAt(SuggestPassWire(_raw), "section_title").value_or(QString());
}
qint64 SuggestPass::groundedCount() const { return SuggestPassWire(_raw).groundedCount().value_or(0); }

// --- DraftRequest -------------------------------------------------------------------

DraftRequest DraftRequest::copyWith(const Changes& changes) const {
  // Starts from a full copy, so a field without a line below keeps its old value. A new
  // DraftRequest field needs an entry in Changes and a line here, and also a place in toJson and
  // qHash; the defaulted operator== picks it up by itself.
  DraftRequest out = *this;
  if (changes.target) out.target = *changes.target;
  // Presence is tested, not content: a given but empty list replaces the old one and so removes
  // the chosen folders. The same holds for tags, papers and steer.
  if (changes.folderIds) out.folderIds = *changes.folderIds;
  if (changes.tags) out.tags = *changes.tags;
  if (changes.paperIds) out.paperIds = *changes.paperIds;
  if (changes.length) out.length = *changes.length;
  if (changes.citationStyle) out.citationStyle = *changes.citationStyle;
  // This asks whether a value was given, not whether it is true, so a given false does switch the
  // option off.
  if (changes.citeOnlyProject) out.citeOnlyProject = *changes.citeOnlyProject;
  if (changes.matchVoice) out.matchVoice = *changes.matchVoice;
  if (changes.steer) out.steer = *changes.steer;
  // A fileId that is already set cannot go back to nullopt through here, because an absent change
  // means "keep".
  if (changes.fileId) out.fileId = *changes.fileId;
  return out;
}

// Paragraphs and outlines have one key whatever the length. Any other target is treated as a
// section, and its key ends in the length, not the target: the default request ("related_work",
// "standard") gives "writing.draft_section_standard". The length is appended unchecked, so it has
// to be one that the catalogue has a key for.
QString DraftRequest::actionKey() const {
  if (target == QLatin1String("paragraph")) return QStringLiteral("writing.draft_paragraph");
  if (target == QLatin1String("outline")) return QStringLiteral("writing.draft_outline");
  return QStringLiteral("writing.draft_section_") + length;
}

Json DraftRequest::toJson(std::optional<qint64> quotedCredits) const {
  Json tagList = Json::array();
  for (const auto& tag : tags) tagList.push_back(tag.toStdString());
  // Trimmed for the body only; the field stays as typed. Two requests whose steer differs just in
  // outer spaces are therefore unequal, yet give the same body.
  const QString trimmedSteer = steer.trimmed();

  Json out = Json::object();
  out["target"] = target.toStdString();
  out["folder_ids"] = idList(folderIds);
  out["tags"] = std::move(tagList);
  out["paper_ids"] = idList(paperIds);
  out["length"] = length.toStdString();
  out["citation_style"] = citationStyle.toStdString();
  out["cite_only_project"] = citeOnlyProject;
  out["match_voice"] = matchVoice;
  out["steer"] = trimmedSteer.isEmpty() ? Json() : Json(trimmedSteer.toStdString());
  out["file_id"] = fileId ? Json(fileId->toStdString()) : Json();
  // Left out when absent, whereas steer and file_id are sent as null. A quote of 0 is still sent,
  // since the test is on the optional and not on the number.
  if (quotedCredits) out["quoted_credits"] = *quotedCredits;
  return out;
}

size_t qHash(const DraftRequest& request, size_t seed) {
  // Has to stay in line with operator==: only fields that it compares may go in, or equal requests
  // could hash differently. The file id goes in as a flag and a text, so that no file (false, "")
  // and an empty id (true, "") are told apart.
  return qHashMulti(seed, request.target, request.folderIds, request.tags, request.paperIds, request.length,
                    request.citationStyle, request.citeOnlyProject, request.matchVoice, request.steer,
                    request.fileId.has_value(), request.fileId.value_or(QString()));
}

// --- DraftEstimate ------------------------------------------------------------------

DraftEstimate DraftEstimate::fromJson(JsonPtr json) { return DraftEstimate(objectOrEmpty(std::move(json))); }
qint64 DraftEstimate::credits() const { return DraftEstimateWire(_raw).credits().value_or(0); }
qint64 DraftEstimate::balance() const { return DraftEstimateWire(_raw).balance().value_or(0); }
// A balance sent by the service wins, even when it is 0. Otherwise it is worked out: balance 120
// and credits 30 give 90. The result may be negative (10 and 25 give -15), and a missing operand
// counts as 0.
qint64 DraftEstimate::balanceAfter() const {
  const DraftEstimateWire wire(_raw);
  if (const auto after = wire.balanceAfter()) return *after;
  return wire.balance().value_or(0) - wire.credits().value_or(0);
}
// Read from the service's flag and not worked out from balance() and credits(), so it need not
// agree with the sign of balanceAfter().
bool DraftEstimate::canAfford() const { return unlessFalse(DraftEstimateWire(_raw).canAfford()); }
bool DraftEstimate::canSpend() const { return unlessFalse(DraftEstimateWire(_raw).canSpend()); }
std::optional<QString> DraftEstimate::reason() const {
  return jsonStringAt(DraftEstimateWire(_raw), "reason");
}
std::optional<QString> DraftEstimate::payerName() const {
  return jsonStringAt(DraftEstimateWire(_raw), "payer_name");
}
qint64 DraftEstimate::usableCount() const { return DraftEstimateWire(_raw).usableCount().value_or(0); }
QString DraftEstimate::description() const {
  return jsonStringAt(DraftEstimateWire(_raw), "description").value_or(QString());
}
// Leans the other way from canAfford() and canSpend(): without the flag, a regeneration is not
// taken to be free.
bool DraftEstimate::freeRegenerate() const { return onlyTrue(DraftEstimateWire(_raw).freeRegenerate()); }

// --- WritingDraft -------------------------------------------------------------------

WritingDraft WritingDraft::fromJson(JsonPtr json) { return WritingDraft(objectOrEmpty(std::move(json))); }
QString WritingDraft::id() const { return idOrNull(DraftWire(_raw).id()); }
bool WritingDraft::hasId() const { return nonEmptyText(DraftWire(_raw).id()).has_value(); }
QString WritingDraft::requestId() const {
  return requireId(nonEmptyText(DraftWire(_raw).id()), "writing draft");
}
QString WritingDraft::title() const { return jsonStringAt(DraftWire(_raw), "title").value_or(QString()); }
QString WritingDraft::text() const { return textOr(DraftWire(_raw).text()); }
QString WritingDraft::placeholderText() const {
  const DraftWire wire(_raw);
  // Presence decides, not content. A test for empty text here would show the full text where the
  // service sent an empty placeholder.
  if (auto placeholder = wire.placeholderText()) return *placeholder;
  return textOr(wire.text());
}
QList<QString> WritingDraft::preview() const { return listOr(DraftWire(_raw).preview()); }
QList<qint64> WritingDraft::paperIds() const { return listOr(DraftWire(_raw).paperIds()); }

// Keeps every row, unlike WritingSuggestion::variants(): a missing key or note becomes an empty
// text and a missing paper id becomes 0, so callers must expect such gaps.
QList<WritingDraft::Grounding> WritingDraft::grounding() const {
  QList<Grounding> out;
  for (const auto& row : listOr(DraftWire(_raw).grounding())) {
    out.append({nonEmptyTextOr(row.key(), {}), nonEmptyTextOr(row.note(), {}), row.paperId().value_or(0)});
  }
  return out;
}

qint64 WritingDraft::citeCount() const { return DraftWire(_raw).citeCount().value_or(0); }
qint64 WritingDraft::wordCount() const { return DraftWire(_raw).wordCount().value_or(0); }
qint64 WritingDraft::creditsCharged() const { return DraftWire(_raw).creditsCharged().value_or(0); }

// --- results ------------------------------------------------------------------------

RewriteResult RewriteResult::fromJson(JsonPtr json) { return RewriteResult(objectOrEmpty(std::move(json))); }
std::optional<WritingSuggestion> RewriteResult::suggestion() const {
  const auto suggestion = RewriteResultWire(_raw).suggestion();
  if (!suggestion) return std::nullopt;
  // The nested object goes through the same factory as the suggestions of a pass, so it follows
  // the same id and fallback rules.
  return WritingSuggestion::fromJson(suggestion->shared());
}

ApplyResult ApplyResult::fromJson(JsonPtr json) { return ApplyResult(objectOrEmpty(std::move(json))); }
QList<ApplyResult::ChangedFile> ApplyResult::files() const {
  QList<ChangedFile> out;
  for (const auto& file : listOr(ApplyResultWire(_raw).files())) {
    // The values follow the declared order of ChangedFile. The first three are all QString, so a
    // swapped pair would still compile and put a path where an id belongs.
    out.append({textOr(file.content()), nonEmptyTextOr(file.fileId(), {}), nonEmptyTextOr(file.path(), {}),
                file.version().value_or(0)});
  }
  return out;
}

// --- citing -------------------------------------------------------------------------

CiteCandidate CiteCandidate::fromJson(JsonPtr json) { return CiteCandidate(objectOrEmpty(std::move(json))); }
std::optional<QString> CiteCandidate::key() const { return jsonStringAt(CiteCandidateWire(_raw), "key"); }
qint64 CiteCandidate::paperId() const { return CiteCandidateWire(_raw).paperId().value_or(0); }
QString CiteCandidate::title() const {
  return jsonStringAt(CiteCandidateWire(_raw), "title").value_or(QStringLiteral("Untitled paper"));
}
std::optional<QString> CiteCandidate::firstAuthor() const {
  return jsonStringAt(CiteCandidateWire(_raw), "first_author");
}
std::optional<qint64> CiteCandidate::year() const { return CiteCandidateWire(_raw).year(); }
std::optional<QString> CiteCandidate::venue() const { return jsonStringAt(CiteCandidateWire(_raw), "venue"); }

// Author "Smith", year 2020 and venue "Journal X" give "Smith 2020 · Journal X"; without the
// author it is "2020 · Journal X", and with no part at all it is empty.
QString CiteCandidate::meta() const {
  if (auto meta = jsonStringAt(CiteCandidateWire(_raw), "meta")) return *meta;
  QList<QString> byline;
  if (auto author = firstAuthor()) byline.append(*author);
  if (auto published = year()) byline.append(QString::number(*published));
  QList<QString> parts;
  // Without this test an empty byline would still be joined, and a candidate with just a venue
  // would start with the separator.
  if (!byline.isEmpty()) parts.append(byline.join(u' '));
  if (auto place = venue()) parts.append(*place);
  return parts.join(QStringLiteral(" · "));
}

CiteResult CiteResult::fromJson(JsonPtr json) { return CiteResult(objectOrEmpty(std::move(json))); }
QString CiteResult::text() const { return textOr(CiteResultWire(_raw).text()); }
// An empty list can mean that the answer had no bibliography or that no keys were added.
QList<QString> CiteResult::addedKeys() const {
  const auto bibliography = CiteResultWire(_raw).bibliography();
  return bibliography ? listOr(bibliography->addedKeys()) : QList<QString>();
}
// Entries without a cite key are skipped and repeated keys are kept, so the list is neither
// aligned with "cited" nor a set.
QList<QString> CiteResult::citedKeys() const {
  QList<QString> out;
  for (const auto& cited : listOr(CiteResultWire(_raw).cited())) {
    if (auto key = cited.citeKey()) out.append(*key);
  }
  return out;
}

UncitedClaim UncitedClaim::fromJson(JsonPtr json) { return UncitedClaim(objectOrEmpty(std::move(json))); }
QString UncitedClaim::filePath() const {
  return jsonStringAt(ClaimWire(_raw), "file_path").value_or(QString());
}

// --- quote and tags -----------------------------------------------------------------

AssistantQuote AssistantQuote::fromJson(JsonPtr json) {
  return AssistantQuote(objectOrEmpty(std::move(json)));
}
bool AssistantQuote::canSpend() const { return unlessFalse(AssistantQuoteWire(_raw).canSpend()); }
std::optional<QString> AssistantQuote::reason() const {
  return jsonStringAt(AssistantQuoteWire(_raw), "reason");
}
std::optional<QString> AssistantQuote::payerName() const {
  return jsonStringAt(AssistantQuoteWire(_raw), "payer_name");
}
// A missing balance reads as 0, so take the permission to spend from canSpend() and not from this
// number.
qint64 AssistantQuote::balance() const { return AssistantQuoteWire(_raw).balance().value_or(0); }

LibraryTag LibraryTag::fromJson(JsonPtr json) { return LibraryTag(objectOrEmpty(std::move(json))); }
QString LibraryTag::name() const { return jsonStringAt(LibraryTagWire(_raw), "name").value_or(QString()); }
// An empty colour counts as none, so callers have one case to handle for an uncoloured tag.
std::optional<QString> LibraryTag::colour() const { return nonEmptyText(LibraryTagWire(_raw).color()); }
qint64 LibraryTag::count() const { return LibraryTagWire(_raw).count().value_or(0); }

}  // namespace quorvel
