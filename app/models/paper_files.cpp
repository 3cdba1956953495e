/*
 * Turns the JSON about a paper's files, exhibits and figures into values with ready defaults. The
 * fromJson functions read a whole answer once and build its lists, dropping entries that are not
 * objects. The element classes keep their shared JSON and interpret a field only when asked.
 * Absent names and kinds get a fixed word, while an unknown size or page usually stays an empty
 * optional.
 */
#include "models/paper_files.h"

#include "models/value_reading.h"
#include "models/wire/paper_detail_wire.h"

namespace quorvel {
namespace {

// Shared by both answers that carry a main file. The file value receives the wire's shared
// pointer, so it does not depend on the wire object, which is local to the caller. No main object
// gives no file, instead of one filled with defaults.
std::optional<PaperMainFile> mainFileOf(const std::optional<MainFileWire>& main) {
  if (!main) return std::nullopt;
  return PaperMainFile(main->shared());
}

}  // namespace

PaperMainFile::PaperMainFile(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString PaperMainFile::name() const { return textOr(MainFileWire(_raw).name(), QStringLiteral("Paper.pdf")); }
std::optional<QDateTime> PaperMainFile::addedAt() const { return timeOf(MainFileWire(_raw).addedAt()); }
bool PaperMainFile::indexed() const { return onlyTrue(MainFileWire(_raw).indexed()); }
// The optional is passed on as it is, so callers can tell an unknown page count from a count of
// zero.
std::optional<qint64> PaperMainFile::pageCount() const { return MainFileWire(_raw).pageCount(); }
std::optional<qint64> PaperMainFile::sizeBytes() const { return MainFileWire(_raw).sizeBytes(); }

PaperAttachment::PaperAttachment(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString PaperAttachment::id() const { return textOr(AttachmentWire(_raw).id()); }
QString PaperAttachment::name() const { return textOr(AttachmentWire(_raw).name(), QStringLiteral("File")); }
// The fallback also affects behaviour: an entry without a kind is neither an image nor a candidate
// for the main file.
QString PaperAttachment::kind() const { return textOr(AttachmentWire(_raw).kind(), QStringLiteral("note")); }
// Because the fallback is not "poster", a PDF without a role can still become the main file.
QString PaperAttachment::role() const { return textOr(AttachmentWire(_raw).role(), QStringLiteral("added")); }
std::optional<QString> PaperAttachment::mime() const { return nonEmptyText(AttachmentWire(_raw).mime()); }
std::optional<qint64> PaperAttachment::sizeBytes() const { return AttachmentWire(_raw).sizeBytes(); }
std::optional<QDateTime> PaperAttachment::createdAt() const {
  return timeOf(AttachmentWire(_raw).createdAt());
}
std::optional<QString> PaperAttachment::createdByName() const {
  return nonEmptyText(AttachmentWire(_raw).createdByName());
}
bool PaperAttachment::addedByMe() const { return onlyTrue(AttachmentWire(_raw).addedByMe()); }

PaperAttachments PaperAttachments::fromJson(const JsonPtr& json) {
  const PaperAttachmentsWire wire(json);
  return {mainFileOf(wire.main()), valuesOver<PaperAttachment>(wire.attachments())};
}

// Searches in list order and returns a value, so the result stays usable after this object or its
// list is gone. Later posters are ignored.
std::optional<PaperAttachment> PaperAttachments::poster() const {
  for (const auto& attachment : _attachments) {
    if (attachment.role() == u"poster") return attachment;
  }
  return std::nullopt;
}

SetMainResult SetMainResult::fromJson(const JsonPtr& json) {
  const SetMainResultWire wire(json);
  // The main file and attachments are read just as in PaperAttachments::fromJson, so the result
  // can take the place of the earlier listing. The advice is set only by a real true.
  return {PaperAttachments(mainFileOf(wire.main()), valuesOver<PaperAttachment>(wire.attachments())),
          onlyTrue(wire.reprocessSuggested())};
}

PaperTable::PaperTable(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QList<QList<QString>> PaperTable::rows() const { return listOr(PaperTableWire(_raw).rows()); }
std::optional<QString> PaperTable::label() const { return nonEmptyText(PaperTableWire(_raw).label()); }
std::optional<QString> PaperTable::caption() const { return nonEmptyText(PaperTableWire(_raw).caption()); }
std::optional<qint64> PaperTable::page() const { return PaperTableWire(_raw).page(); }
std::optional<qint64> PaperTable::pageEnd() const { return PaperTableWire(_raw).pageEnd(); }

PaperEquation::PaperEquation(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString PaperEquation::latex() const { return textOr(PaperEquationWire(_raw).latex()); }
QList<QString> PaperEquation::labels() const { return listOr(PaperEquationWire(_raw).labels()); }
std::optional<qint64> PaperEquation::page() const { return PaperEquationWire(_raw).page(); }
std::optional<QString> PaperEquation::context() const {
  return nonEmptyText(PaperEquationWire(_raw).context());
}

PaperExhibits PaperExhibits::fromJson(const JsonPtr& json) {
  const PaperExhibitsWire wire(json);
  // The braces fill the struct in declaration order, so reordering its members means reordering
  // these values. An absent method stays an empty optional, which compares unequal to any text, so
  // readFromPdf is then false.
  return {nonEmptyText(wire.extractionMethod()), valuesOver<PaperTable>(wire.tables()),
          valuesOver<PaperEquation>(wire.equations())};
}

PaperMedia::PaperMedia(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
// Unlike the optional page numbers of tables and equations, an absent id or page reads as 0 here,
// so 0 has to be treated as not given.
qint64 PaperMedia::id() const { return PaperImageWire(_raw).id().value_or(0); }
qint64 PaperMedia::pageNumber() const { return PaperImageWire(_raw).pageNumber().value_or(0); }
std::optional<QString> PaperMedia::caption() const { return nonEmptyText(PaperImageWire(_raw).caption()); }
QString PaperMedia::imageType() const {
  return textOr(PaperImageWire(_raw).imageType(), QStringLiteral("unknown"));
}

}  // namespace quorvel
