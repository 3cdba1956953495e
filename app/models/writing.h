#pragma once

// A writing of a project and its files: the writing as listed and as opened, one
// node of its file tree, the text of one file, the compiler on offer, the
// user's details about it, a ZIP import's result and the co-editing state.
//
// The values keep the service's object whole as `raw` (it is stored offline and
// rebuilt from there, so it must stay exactly what the service sent) and read
// every property from it on each call. Building never fails.
//
// Ids: a writing-side value shows a missing or non-text "id" as the text "null".
// That text is for display only. Code that puts an id into a request path, a
// request body or a stored key must check hasId() first, or take requestId(),
// which throws MissingIdError instead of addressing ".../null".

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class WritingFormat {
 public:
  enum Value { latex, typst, plain };

  constexpr WritingFormat(Value value = latex) : _value(value) {}  // NOLINT: implicit by design
  [[nodiscard]] constexpr Value value() const { return _value; }

  // The value whose name is exactly the text; anything else, and none, give latex.
  static WritingFormat parse(const std::optional<QString>& text);

  // The wire form: "latex", "typst" or "plain".
  [[nodiscard]] QString name() const;
  // "LaTeX", "Typst"; "Plain" for plain, which no reader shows.
  [[nodiscard]] QString label() const;
  // "WritingFormat.latex" and so on; for diagnostics, never sent.
  [[nodiscard]] QString toString() const;

  friend constexpr bool operator==(WritingFormat, WritingFormat) = default;

 private:
  Value _value;
};

class WritingDocumentType {
 public:
  enum Value { paper, thesis, article, report, blog, other };

  constexpr WritingDocumentType(Value value) : _value(value) {}  // NOLINT: implicit by design
  [[nodiscard]] constexpr Value value() const { return _value; }

  // The value whose wire value is exactly the text; none otherwise (no default).
  static std::optional<WritingDocumentType> parse(const std::optional<QString>& text);
  // Every value in declared order, for pickers.
  static QList<WritingDocumentType> all();

  [[nodiscard]] QString wireValue() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString toString() const;

  friend constexpr bool operator==(WritingDocumentType, WritingDocumentType) = default;

 private:
  Value _value;
};

enum class WritingFileKind { folder, binary, text };

// "WritingFileKind.folder" and so on; for diagnostics, never sent.
QString toString(WritingFileKind kind);

class WritingFileNode {
 public:
  static WritingFileNode fromJson(JsonPtr json);
  static WritingFileNode fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The "id" text, or "null" when it is missing or not text.
  [[nodiscard]] QString id() const;
  // Whether "id" is a non-empty text that may address the file on the service.
  [[nodiscard]] bool hasId() const;
  // The id for a request path or a stored key; throws MissingIdError without one.
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString path() const;
  // "name", or the last component of path when "name" is missing or empty.
  [[nodiscard]] QString name() const;
  [[nodiscard]] WritingFileKind kind() const;
  [[nodiscard]] bool isFolder() const { return kind() == WritingFileKind::folder; }
  [[nodiscard]] bool isText() const { return kind() == WritingFileKind::text; }
  [[nodiscard]] std::optional<QString> mime() const;
  [[nodiscard]] bool isImage() const;
  // The part of name after its last ".", in lower case; empty without a ".".
  [[nodiscard]] QString extension() const;
  [[nodiscard]] bool isMain() const;
  // Kept in step by the service from the library (such as the bibliography).
  [[nodiscard]] bool generated() const;
  [[nodiscard]] std::optional<qint64> entries() const;

 private:
  explicit WritingFileNode(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The compiler that the service offers for a writing.
class WritingEngine {
 public:
  static WritingEngine fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // Available unless the service says false.
  [[nodiscard]] bool available() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] std::optional<QString> message() const;

 private:
  explicit WritingEngine(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class WritingSummary {
 public:
  static WritingSummary fromJson(JsonPtr json);
  static WritingSummary fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString title() const;
  // Any format other than "typst" and "plain" reads as LaTeX.
  [[nodiscard]] WritingFormat format() const;
  // A Plain writing is never read-only.
  [[nodiscard]] bool readOnly() const;
  [[nodiscard]] qint64 fileCount() const;
  [[nodiscard]] std::optional<QString> updatedByName() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;

 private:
  explicit WritingSummary(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class WritingDetail {
 public:
  static WritingDetail fromJson(JsonPtr json);
  static WritingDetail fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] WritingFormat format() const;
  [[nodiscard]] bool readOnly() const;
  [[nodiscard]] QList<WritingFileNode> files() const;
  [[nodiscard]] std::optional<QString> mainFileId() const;
  [[nodiscard]] std::optional<QString> lastFileId() const;
  [[nodiscard]] QList<QString> expandedFolders() const;
  [[nodiscard]] qint64 libraryPapers() const;
  [[nodiscard]] WritingEngine engine() const;
  [[nodiscard]] QString goal() const;
  [[nodiscard]] QString audience() const;
  // The wire value of a WritingDocumentType, kept as text.
  [[nodiscard]] std::optional<QString> documentType() const;

  // The first file whose id equals the given one; none for none. A node without
  // an id never matches, so the display text "null" finds nothing.
  [[nodiscard]] std::optional<WritingFileNode> file(const std::optional<QString>& fileId) const;

 private:
  explicit WritingDetail(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class WritingFileContent {
 public:
  static WritingFileContent fromJson(JsonPtr json);
  static WritingFileContent fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString content() const;
  // Sent back as the base version of a later write.
  [[nodiscard]] qint64 version() const;
  [[nodiscard]] std::optional<QString> updatedByName() const;

 private:
  explicit WritingFileContent(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The details the user gives about a writing; made here, never read from JSON.
struct WritingContext {
  std::optional<QString> documentType;  // the wire value of a WritingDocumentType
  QString audience;                     // as typed; the endpoint trims it
  QString goal;                         // as typed; the endpoint trims it

  friend bool operator==(const WritingContext&, const WritingContext&) = default;
};

class WritingZipImport {
 public:
  struct Skipped {
    QString path;
    QString reason;
    friend bool operator==(const Skipped&, const Skipped&) = default;
  };

  static WritingZipImport fromJson(JsonPtr json);
  static WritingZipImport fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The paths of the entries imported, in the service's order.
  [[nodiscard]] QList<QString> imported() const;
  [[nodiscard]] QList<Skipped> skipped() const;

 private:
  explicit WritingZipImport(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The shared co-editing state of one file, from the service or from a draft
// kept on this computer.
class CollaborationState {
 public:
  struct Update {
    QString payload;
    qint64 seq = 0;
    // Who posted it and when (ISO-8601), when the service says.
    std::optional<QString> userId;
    std::optional<QString> createdAt;
    friend bool operator==(const Update&, const Update&) = default;
  };

  static CollaborationState fromJson(JsonPtr json);
  static CollaborationState fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] bool initialized() const;
  [[nodiscard]] std::optional<QString> epoch() const;
  [[nodiscard]] std::optional<QString> snapshot() const;
  [[nodiscard]] std::optional<qint64> snapshotSeq() const;
  [[nodiscard]] std::optional<qint64> headSeq() const;
  [[nodiscard]] QList<Update> updates() const;
  [[nodiscard]] std::optional<QString> content() const;
  [[nodiscard]] qint64 version() const;
  [[nodiscard]] std::optional<QString> colour() const;

 private:
  explicit CollaborationState(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The answer to one co-editing action; its "seq" is read from raw through
// WritingCollaborationResultWire.
class CollaborationResult {
 public:
  static CollaborationResult fromJson(JsonPtr json);
  static CollaborationResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

 private:
  explicit CollaborationResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
