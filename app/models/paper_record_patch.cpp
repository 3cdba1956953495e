/*
 * Cleans the user's edits in one place and uses the result twice: for the request bodies and for
 * changed copies of the record that can be shown at once. The three apply methods copy the JSON,
 * change the copy and wrap it in a new PaperRecord, so other holders of the shared original see no
 * change. Author and funding copies add what the request bodies leave out: ids, and for authors
 * also positions. Blank entries are dropped on both paths by the same rules.
 */
#include "models/paper_record_patch.h"

#include "models/json_helpers.h"
#include "models/paper_record.h"
#include "models/value_reading.h"
#include "models/wire/paper_record_wire.h"

namespace quorvel {
namespace {

Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

// A trimmed optional entry; blank gives absent.
std::optional<QString> trimmedOrAbsent(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// What the user entered, as text: a JSON null is the empty text, a text as it
// is, anything else its text form.
QString entered(const Json& value) { return jsonString(value).value_or(QString()); }

// A missing or malformed value gives an empty object, so a link can be set on the result by key in
// either case.
Json linksObjectOf(const Json* value) {
  return value != nullptr && value->is_object() ? *value : Json::object();
}

}  // namespace

Json AuthorInput::toJson() const {
  Json out = Json::object();
  out["name"] = name.toStdString();
  out["affiliation"] = textOrNull(affiliation);
  out["role"] = textOrNull(role);
  return out;
}

Json FundingInput::toJson() const {
  Json out = Json::object();
  out["funder"] = funder.toStdString();
  out["grant"] = textOrNull(grant);
  return out;
}

QList<AuthorInput> cleanAuthors(const QList<AuthorInput>& inputs) {
  QList<AuthorInput> out;
  for (const auto& input : inputs) {
    // simplified() also collapses inner whitespace, which keeps names comparable when applyAuthors
    // matches them. Affiliation and role are only trimmed at the ends.
    QString name = input.name.simplified();
    if (name.isEmpty()) continue;
    out.append({std::move(name), trimmedOrAbsent(input.affiliation), trimmedOrAbsent(input.role)});
  }
  return out;
}

std::optional<QList<QString>> withKeyword(const QList<QString>& keywords, const QString& typed) {
  const QString keyword = typed.simplified();
  if (keyword.isEmpty()) return std::nullopt;
  for (const auto& existing : keywords) {
    // Only the typed text has been collapsed; listed keywords are compared as they stand. Typing
    // "graph    theory" therefore finds "Graph Theory" and adds nothing.
    if (existing.compare(keyword, Qt::CaseInsensitive) == 0) return std::nullopt;
  }
  QList<QString> out = keywords;
  out.append(keyword);
  return out;
}

Json authorsRequestBody(const QList<AuthorInput>& inputs) {
  Json authors = Json::array();
  for (const auto& input : cleanAuthors(inputs)) authors.push_back(input.toJson());
  Json body = Json::object();
  body["authors"] = std::move(authors);
  return body;
}

Json fundingRequestBody(const QList<FundingInput>& inputs) {
  Json funding = Json::array();
  for (const auto& input : inputs) {
    const QString funder = input.funder.trimmed();
    if (funder.isEmpty()) continue;
    // The id is left unset because toJson does not write it; the request carries funder and grant
    // alone.
    funding.push_back(FundingInput{funder, trimmedOrAbsent(input.grant)}.toJson());
  }
  Json body = Json::object();
  body["funding"] = std::move(funding);
  return body;
}

// --- the changed copies ---------------------------------------------------------

PaperRecord PaperRecord::applyPatch(const Json& patch) const {
  // Copies the whole JSON value, not the pointer. Editing through the shared pointer would change
  // each record that holds it.
  Json copy = *_raw;
  if (!copy.is_object()) copy = Json::object();
  std::optional<QString> publishedOverride;
  std::optional<Json> links;
  // Makes the working links object on first use and returns the same one afterwards, so a patch
  // with both "doi" and "source_url" keeps both changes. If neither key occurs, the stored links
  // are not touched.
  const auto linksForEdit = [&]() -> Json& {
    if (!links) {
      const auto it = copy.find("links");
      links = linksObjectOf(it == copy.end() ? nullptr : &*it);
    }
    return *links;
  };

  if (!patch.is_object()) throw JsonTypeError("applyPatch: the patch is not an object");
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "keywords") {
      if (!value.is_array()) throw JsonTypeError("applyPatch: \"keywords\" is not a list");
      Json keywords = Json::array();
      for (const auto& element : value) {
        // Texts are kept exactly as given, without trimming; other values become text, so 3 is
        // stored as "3".
        keywords.push_back(element.is_string() ? element : Json(entered(element).toStdString()));
      }
      // Must run before the next line, which moves the list away and would make the emptiness test
      // meaningless.
      copy["keywords_source"] = keywords.empty() ? Json() : Json("authors");
      copy["keywords"] = std::move(keywords);
    } else if (key == "published") {
      // The service parses the typed date; until it answers, show it as typed.
      publishedOverride = entered(value).trimmed();
    } else if (key == "title") {
      QString title = entered(value).trimmed();
      // A blank title keeps the stored one. With no stored title the result is an empty text, not
      // null.
      if (title.isEmpty()) title = textOr(wire().title());
      copy["title"] = title.toStdString();
    } else {
      // Any other key is stored as trimmed text under its own name, so the number 30 becomes "30"
      // and a blank entry becomes null.
      const QString text = entered(value).trimmed();
      const Json stored = text.isEmpty() ? Json() : Json(text.toStdString());
      copy[key] = stored;
      if (key == "doi") {
        linksForEdit()["doi_url"] =
            text.isEmpty() ? Json() : Json((doiResolverPrefix() + text).toStdString());
      } else if (key == "source_url") {
        linksForEdit()["source_url"] = stored;
      }
    }
  }
  if (links) copy["links"] = std::move(*links);
  // The override holds only what this patch typed. A later patch without "published" returns a
  // record that shows the stored date again.
  return PaperRecord(shareJson(std::move(copy)), std::move(publishedOverride));
}

PaperRecord PaperRecord::applyAuthors(const QList<AuthorInput>& inputs) const {
  QList<RecordAuthor> candidates = authors();
  Json authorObjects = Json::array();
  qint64 position = 0;
  for (const auto& input : cleanAuthors(inputs)) {
    // Counts cleaned inputs, so positions run from 1 without gaps even when blank names were
    // dropped.
    ++position;
    const QString wanted = input.name.toLower();
    std::optional<RecordAuthorWire> match;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
      if (candidates[i].name().toLower() == wanted) {
        match = RecordAuthorWire(candidates[i].raw());
        // A stored author is used up by its first match. Two inputs with the same name thus never
        // receive the same identity; the second takes the next stored namesake or none.
        candidates.removeAt(i);
        break;
      }
    }
    Json author = Json::object();
    author["position"] = position;
    author["name"] = input.name.toStdString();
    author["affiliation"] = textOrNull(input.affiliation);
    author["role"] = textOrNull(input.role);
    // Identities come from the stored author because the input has no field for them. An empty
    // stored value is written as null.
    author["openalex_id"] = match ? textOrNull(nonEmptyText(match->openalexId())) : Json();
    author["orcid"] = match ? textOrNull(nonEmptyText(match->orcid())) : Json();
    authorObjects.push_back(std::move(author));
  }
  Json copy = _raw->is_object() ? *_raw : Json::object();
  copy["authors"] = std::move(authorObjects);
  return PaperRecord(shareJson(std::move(copy)), std::nullopt);
}

PaperRecord PaperRecord::applyFunding(const QList<FundingInput>& inputs) const {
  const QList<RecordFunding> current = funding();
  Json entries = Json::array();
  // Walks the inputs by index, not a cleaned list, because the index also picks the stored entry
  // and forms the "new-" ids.
  for (qsizetype i = 0; i < inputs.size(); ++i) {
    const QString funder = inputs[i].funder.trimmed();
    // A dropped input still takes its index, so the ids of later entries
    // follow the positions the user saw.
    if (funder.isEmpty()) continue;
    Json entry = Json::object();
    // An input that names its entry keeps that id, so removing an entry in the
    // middle does not hand its id (and its row) to the entry after it.
    const QString id = inputs[i].id         ? *inputs[i].id
                       : i < current.size() ? current[i].id()
                                            : QStringLiteral("new-%1").arg(i);
    entry["id"] = id.toStdString();
    entry["funder"] = funder.toStdString();
    entry["grant"] = textOrNull(trimmedOrAbsent(inputs[i].grant));
    entries.push_back(std::move(entry));
  }
  Json copy = _raw->is_object() ? *_raw : Json::object();
  copy["funding"] = std::move(entries);
  return PaperRecord(shareJson(std::move(copy)), std::nullopt);
}

}  // namespace quorvel
