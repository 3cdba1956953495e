#pragma once

// The editable bibliographic record of one paper: publication fields,
// identifiers, rights, artifacts, keywords, funding, statistics, links, and
// where each field's value came from. Keeps the service's record object whole
// as `raw` and reads it through PaperRecordWire on every access.
//
// Edits are shown before the service confirms them by building a changed copy
// (applyPatch, applyAuthors, applyFunding); the service's answer then replaces it.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class PaperRecordWire;
struct AuthorInput;
struct FundingInput;
struct RecordFieldDef;

// One author of the record.
class RecordAuthor {
 public:
  explicit RecordAuthor(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString name() const;
  [[nodiscard]] std::optional<QString> affiliation() const;
  [[nodiscard]] std::optional<QString> role() const;
  // Numbered from 1 by the service; 0 when absent.
  [[nodiscard]] qint64 position() const;

 private:
  JsonPtr _raw;
};

// One funding entry of the record.
class RecordFunding {
 public:
  explicit RecordFunding(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString funder() const;
  [[nodiscard]] std::optional<QString> grant() const;

 private:
  JsonPtr _raw;
};

// Where one field's value came from.
class FieldProvenance {
 public:
  explicit FieldProvenance(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "manual" for a value entered by hand, else the value's origin ("crossref", ...).
  [[nodiscard]] std::optional<QString> source() const;
  [[nodiscard]] std::optional<QString> at() const;
  [[nodiscard]] std::optional<QString> editedAt() const;
  [[nodiscard]] std::optional<QString> editedByName() const;

 private:
  JsonPtr _raw;
};

// The record's main PDF as its links describe it.
struct RecordPdf {
  std::optional<QString> filename;
  std::optional<qint64> size;
  friend bool operator==(const RecordPdf&, const RecordPdf&) = default;
};

class PaperRecord {
 public:
  // A record over an empty object.
  PaperRecord();
  // A record as the service or the offline cache holds it, with no override.
  static PaperRecord fromJson(JsonPtr json);
  static PaperRecord fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The publication date exactly as the user last typed it (trimmed); set only
  // by applyPatch and shown in place of the stored date until the service answers.
  [[nodiscard]] const std::optional<QString>& publishedOverride() const { return _publishedOverride; }

  [[nodiscard]] std::optional<QString> title() const;
  [[nodiscard]] std::optional<QString> abstract() const;
  [[nodiscard]] std::optional<QString> doi() const;
  [[nodiscard]] std::optional<QString> published() const;
  // "day", "month" or "year"; "year" when absent.
  [[nodiscard]] QString datePrecision() const;
  [[nodiscard]] QString publishedLabel() const;
  [[nodiscard]] QList<QString> keywords() const;
  [[nodiscard]] std::optional<QString> keywordsSource() const;
  [[nodiscard]] QList<RecordAuthor> authors() const;
  [[nodiscard]] QList<RecordFunding> funding() const;
  [[nodiscard]] std::optional<FieldProvenance> provenance(const QString& key) const;
  // The record version that edits are based on; 1 when absent.
  [[nodiscard]] qint64 syncVersion() const;
  // False while the citation key still follows the paper's details.
  [[nodiscard]] bool citeKeyFixed() const;
  [[nodiscard]] std::optional<QString> doiUrl() const;
  [[nodiscard]] std::optional<QString> linkedSourceUrl() const;
  [[nodiscard]] std::optional<RecordPdf> pdf() const;
  [[nodiscard]] std::optional<qint64> pages() const;
  [[nodiscard]] std::optional<qint64> words() const;
  [[nodiscard]] std::optional<qint64> references() const;
  [[nodiscard]] std::optional<qint64> figures() const;
  [[nodiscard]] std::optional<qint64> tables() const;
  [[nodiscard]] std::optional<qint64> equations() const;

  // The text shown for one field of the section table; empty when unset.
  [[nodiscard]] QString value(const RecordFieldDef& field) const;

  // A changed copy with the user's entries applied (keys are record keys).
  // Throws JsonTypeError when "keywords" is not a list; the record is unchanged.
  [[nodiscard]] PaperRecord applyPatch(const Json& patch) const;
  // A changed copy whose authors are the cleaned inputs; matched stored authors
  // (by name, ignoring case) keep their OpenAlex id and ORCID.
  [[nodiscard]] PaperRecord applyAuthors(const QList<AuthorInput>& inputs) const;
  // A changed copy whose funding is the inputs with a non-blank funder.
  [[nodiscard]] PaperRecord applyFunding(const QList<FundingInput>& inputs) const;

 private:
  PaperRecord(JsonPtr raw, std::optional<QString> publishedOverride);
  [[nodiscard]] PaperRecordWire wire() const;

  JsonPtr _raw;
  std::optional<QString> _publishedOverride;
};

// The public DOI resolver that record and reference links point at.
inline const QString& doiResolverPrefix() {
  static const QString prefix = QStringLiteral("https://doi.org/");
  return prefix;
}

}  // namespace quorvel
