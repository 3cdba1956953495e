#pragma once

// A paper's files (main PDF and attachments), its extracted tables and
// equations, and its figures. The attachment and exhibit lists are built once;
// the element values read their objects on every access.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// The paper's main PDF.
class PaperMainFile {
 public:
  explicit PaperMainFile(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString name() const;
  [[nodiscard]] std::optional<QDateTime> addedAt() const;
  // The full text is indexed.
  [[nodiscard]] bool indexed() const;
  [[nodiscard]] std::optional<qint64> pageCount() const;
  [[nodiscard]] std::optional<qint64> sizeBytes() const;

 private:
  JsonPtr _raw;
};

// One file attached to the paper (also the answer of an upload).
class PaperAttachment {
 public:
  explicit PaperAttachment(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString name() const;
  // "note" when absent; also "pdf" and "image".
  [[nodiscard]] QString kind() const;
  // "added" when absent; "poster" marks the paper's poster.
  [[nodiscard]] QString role() const;
  [[nodiscard]] std::optional<QString> mime() const;
  [[nodiscard]] std::optional<qint64> sizeBytes() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;
  [[nodiscard]] std::optional<QString> createdByName() const;
  [[nodiscard]] bool addedByMe() const;
  [[nodiscard]] bool isImage() const { return kind() == u"image"; }
  // A PDF that is not the poster may become the paper's main file.
  [[nodiscard]] bool canBeMain() const { return kind() == u"pdf" && role() != u"poster"; }

 private:
  JsonPtr _raw;
};

// The main file and the other files of a paper.
class PaperAttachments {
 public:
  PaperAttachments() = default;
  PaperAttachments(std::optional<PaperMainFile> main, QList<PaperAttachment> attachments)
      : _main(std::move(main)), _attachments(std::move(attachments)) {}
  // "main" must be an object to count; non-object attachments are dropped.
  static PaperAttachments fromJson(const JsonPtr& json);

  [[nodiscard]] const std::optional<PaperMainFile>& main() const { return _main; }
  [[nodiscard]] const QList<PaperAttachment>& attachments() const { return _attachments; }
  // The first attachment whose role is "poster".
  [[nodiscard]] std::optional<PaperAttachment> poster() const;
  // The same main file with another attachment list (a removal shown before
  // the service confirms it).
  [[nodiscard]] PaperAttachments withAttachments(QList<PaperAttachment> attachments) const {
    return {_main, std::move(attachments)};
  }

 private:
  std::optional<PaperMainFile> _main;
  QList<PaperAttachment> _attachments;
};

// The answer to making an attachment the main file.
struct SetMainResult {
  PaperAttachments attachments;
  // Processing the new main file again is advised.
  bool reprocessSuggested = false;

  static SetMainResult fromJson(const JsonPtr& json);
};

// One extracted table.
class PaperTable {
 public:
  explicit PaperTable(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // Each row its text cells; rows that are not lists and cells that are not
  // text are dropped.
  [[nodiscard]] QList<QList<QString>> rows() const;
  // The table's number as the paper prints it.
  [[nodiscard]] std::optional<QString> label() const;
  [[nodiscard]] std::optional<QString> caption() const;
  [[nodiscard]] std::optional<qint64> page() const;
  // The last page of a table that spans pages.
  [[nodiscard]] std::optional<qint64> pageEnd() const;

 private:
  JsonPtr _raw;
};

// One extracted equation.
class PaperEquation {
 public:
  explicit PaperEquation(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString latex() const;
  [[nodiscard]] QList<QString> labels() const;
  [[nodiscard]] std::optional<qint64> page() const;
  [[nodiscard]] std::optional<QString> context() const;

 private:
  JsonPtr _raw;
};

// The tables and equations read from the paper.
struct PaperExhibits {
  std::optional<QString> extractionMethod;
  QList<PaperTable> tables;
  QList<PaperEquation> equations;

  static PaperExhibits fromJson(const JsonPtr& json);
  // Read from the PDF pages themselves rather than from the text layer.
  [[nodiscard]] bool readFromPdf() const { return extractionMethod == u"gemini"; }
};

// One figure or embedded image of the paper.
class PaperMedia {
 public:
  explicit PaperMedia(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 id() const;
  [[nodiscard]] qint64 pageNumber() const;
  [[nodiscard]] std::optional<QString> caption() const;
  // "unknown" when absent.
  [[nodiscard]] QString imageType() const;
  [[nodiscard]] bool isTable() const { return imageType() == u"table"; }

 private:
  JsonPtr _raw;
};

}  // namespace quorvel
