#pragma once

// The writing assistant's values: margin suggestions and suggestion passes, the
// grounded-draft request with its estimate and result, rewrite and apply
// results, citation candidates and results, uncited claims, the credit quote
// and the library tags a draft can draw on.
//
// Every value but DraftRequest keeps the service's object whole as `raw` and
// reads each property from it on every call; none is stored on this computer.
// Suggestion and draft ids follow the writing side's id rule (see writing.h):
// id() may be the display text "null"; request paths take requestId().

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class WritingSuggestion {
 public:
  struct Choice {
    QString label;
    QString value;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  static WritingSuggestion fromJson(JsonPtr json);
  static WritingSuggestion fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString fileId() const;
  [[nodiscard]] QString status() const;
  [[nodiscard]] bool pending() const { return status() == QLatin1String("open"); }
  // "suggestion" by default; "coverage_gap", "consistency", "clarity" and
  // "unsupported_claim" are treated apart.
  [[nodiscard]] QString kind() const;
  [[nodiscard]] std::optional<QString> sectionTitle() const;
  [[nodiscard]] std::optional<qint64> lineStart() const;
  [[nodiscard]] std::optional<QString> message() const;
  [[nodiscard]] std::optional<QString> quote() const;
  [[nodiscard]] std::optional<QString> rewrite() const;
  [[nodiscard]] std::optional<QString> key() const;
  [[nodiscard]] QList<QString> keys() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  [[nodiscard]] QList<qint64> paperIds() const;
  [[nodiscard]] qint64 places() const;
  // The non-empty "text" of each variant object.
  [[nodiscard]] QList<QString> variants() const;
  // From "options": an option without a text value is left out; a missing or
  // empty label shows the value.
  [[nodiscard]] QList<Choice> choices() const;

 private:
  explicit WritingSuggestion(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class SuggestPass {
 public:
  static SuggestPass fromJson(JsonPtr json);
  static SuggestPass fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<WritingSuggestion> suggestions() const;
  // A continuation of the text at the cursor, offered inline.
  [[nodiscard]] QString ghost() const;
  [[nodiscard]] QString sectionTitle() const;
  [[nodiscard]] qint64 groundedCount() const;

 private:
  explicit SuggestPass(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// What a grounded draft is asked for; made here, never read from JSON. The
// default-constructed request is the one the assistant starts from. With no
// papers, tags or folders chosen the draft draws on the whole library.
struct DraftRequest {
  QString target = QStringLiteral("related_work");
  QList<qint64> folderIds;
  QList<QString> tags;
  QList<qint64> paperIds;
  QString length = QStringLiteral("standard");
  QString citationStyle = QStringLiteral("numeric");
  bool citeOnlyProject = true;
  bool matchVoice = false;
  QString steer;
  // A file id from a node that hasId(); never the display text "null".
  std::optional<QString> fileId;

  // The fields to replace; an absent one is kept (none can be cleared this way).
  struct Changes {
    std::optional<QString> target;
    std::optional<QList<qint64>> folderIds;
    std::optional<QList<QString>> tags;
    std::optional<QList<qint64>> paperIds;
    std::optional<QString> length;
    std::optional<QString> citationStyle;
    std::optional<bool> citeOnlyProject;
    std::optional<bool> matchVoice;
    std::optional<QString> steer;
    std::optional<QString> fileId;
  };
  [[nodiscard]] DraftRequest copyWith(const Changes& changes) const;

  // The price's key in the credit catalogue.
  [[nodiscard]] QString actionKey() const;

  // The request body, in the service's key order; "quoted_credits" last and only
  // when given. A blank steer is sent as null, a missing file as null.
  [[nodiscard]] Json toJson(std::optional<qint64> quotedCredits = std::nullopt) const;

  // Every field equal, the lists element by element in order.
  friend bool operator==(const DraftRequest&, const DraftRequest&) = default;
};

size_t qHash(const DraftRequest& request, size_t seed = 0);

class DraftEstimate {
 public:
  static DraftEstimate fromJson(JsonPtr json);
  static DraftEstimate fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 credits() const;
  [[nodiscard]] qint64 balance() const;
  // "balance_after", else the balance less the credits.
  [[nodiscard]] qint64 balanceAfter() const;
  [[nodiscard]] bool canAfford() const;
  [[nodiscard]] bool canSpend() const;
  [[nodiscard]] std::optional<QString> reason() const;
  [[nodiscard]] std::optional<QString> payerName() const;
  [[nodiscard]] qint64 usableCount() const;
  [[nodiscard]] QString description() const;
  [[nodiscard]] bool freeRegenerate() const;

 private:
  explicit DraftEstimate(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class WritingDraft {
 public:
  struct Grounding {
    QString key;
    QString note;
    qint64 paperId = 0;
    friend bool operator==(const Grounding&, const Grounding&) = default;
  };

  static WritingDraft fromJson(JsonPtr json);
  static WritingDraft fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString text() const;
  // "placeholder_text" when it is text (even empty), else "text".
  [[nodiscard]] QString placeholderText() const;
  [[nodiscard]] QList<QString> preview() const;
  [[nodiscard]] QList<qint64> paperIds() const;
  [[nodiscard]] QList<Grounding> grounding() const;
  [[nodiscard]] qint64 citeCount() const;
  [[nodiscard]] qint64 wordCount() const;
  [[nodiscard]] qint64 creditsCharged() const;

 private:
  explicit WritingDraft(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class RewriteResult {
 public:
  static RewriteResult fromJson(JsonPtr json);
  static RewriteResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] std::optional<WritingSuggestion> suggestion() const;

 private:
  explicit RewriteResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class ApplyResult {
 public:
  struct ChangedFile {
    QString content;
    QString fileId;
    QString path;
    qint64 version = 0;
    friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
  };

  static ApplyResult fromJson(JsonPtr json);
  static ApplyResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<ChangedFile> files() const;

 private:
  explicit ApplyResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class CiteCandidate {
 public:
  static CiteCandidate fromJson(JsonPtr json);
  static CiteCandidate fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] std::optional<QString> key() const;
  // 0 when absent.
  [[nodiscard]] qint64 paperId() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<QString> firstAuthor() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  // "meta", else "author year · venue" from the parts that are present.
  [[nodiscard]] QString meta() const;

 private:
  explicit CiteCandidate(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class CiteResult {
 public:
  static CiteResult fromJson(JsonPtr json);
  static CiteResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] QList<QString> addedKeys() const;
  [[nodiscard]] QList<QString> citedKeys() const;

 private:
  explicit CiteResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// A claim of the writing that cites nothing; its "line" is read from raw.
class UncitedClaim {
 public:
  static UncitedClaim fromJson(JsonPtr json);
  static UncitedClaim fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString filePath() const;

 private:
  explicit UncitedClaim(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class AssistantQuote {
 public:
  static AssistantQuote fromJson(JsonPtr json);
  static AssistantQuote fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] bool canSpend() const;
  [[nodiscard]] std::optional<QString> reason() const;
  [[nodiscard]] std::optional<QString> payerName() const;
  [[nodiscard]] qint64 balance() const;

 private:
  explicit AssistantQuote(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// A tag of the project library offered to a draft.
class LibraryTag {
 public:
  static LibraryTag fromJson(JsonPtr json);
  static LibraryTag fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString name() const;
  // The tag's colour name, when it has one.
  [[nodiscard]] std::optional<QString> colour() const;
  // Papers bearing the tag; 0 when absent.
  [[nodiscard]] qint64 count() const;

 private:
  explicit LibraryTag(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
