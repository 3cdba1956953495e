/*
 * Reads project notes with their links and citations, and the link targets and templates used to
 * write them. A note is built only with an id; its body and version are read once, the rest from
 * the shared JSON object when asked. The paper and file id lists are worked out from the links and
 * citations on each call. A single note without an id throws, while in a list it is reported and
 * skipped.
 */
#include "models/project_note.h"

#include <QRegularExpression>

#include "models/json_helpers.h"
#include "models/skipped_element.h"
#include "models/value_reading.h"
#include "models/wire/notes_wire.h"

namespace quorvel {
namespace {

// Accepts the whole text as a decimal number or nothing: "12" gives 12, while "", "12a" and a
// number beyond 64 bits give none.
std::optional<qint64> integerId(const QString& id) {
  bool isInteger = false;
  const qint64 value = id.toLongLong(&isInteger);
  if (!isInteger) return std::nullopt;
  return value;
}

}  // namespace

// --- links and citations --------------------------------------------------------

NoteLink NoteLink::fromJson(JsonPtr json) { return NoteLink(objectOrEmpty(std::move(json))); }
// A link with no kind, or an empty one, counts as a paper and so takes part in the paper id lists
// below.
QString NoteLink::kind() const { return nonEmptyTextOr(NoteLinkWire(_raw).kind(), QStringLiteral("paper")); }
QString NoteLink::id() const { return textOr(NoteLinkWire(_raw).id()); }
QString NoteLink::title() const { return nonEmptyTextOr(NoteLinkWire(_raw).title(), {}); }
QString NoteLink::origin() const {
  // A link counts as "body" unless it says otherwise, so manualPaperIds picks up only links marked
  // "manual".
  return nonEmptyTextOr(NoteLinkWire(_raw).origin(), QStringLiteral("body"));
}

NoteCitation NoteCitation::fromJson(JsonPtr json) { return NoteCitation(objectOrEmpty(std::move(json))); }
qint64 NoteCitation::fileId() const { return NoteCitationWire(_raw).fileId().value_or(0); }
qint64 NoteCitation::page() const { return NoteCitationWire(_raw).page().value_or(0); }
QString NoteCitation::quote() const { return nonEmptyTextOr(NoteCitationWire(_raw).quote(), {}); }
std::optional<qint64> NoteCitation::marker() const { return NoteCitationWire(_raw).marker(); }

Json NoteCitation::toJson() const {
  Json out = Json::object();
  out["file_id"] = fileId();
  out["page"] = page();
  out["quote"] = quote().toStdString();
  // The marker is written only when there is one. The other three keys are always present, with 0
  // or empty text standing in for missing values.
  if (const auto number = marker()) out["marker"] = *number;
  return out;
}

// --- ProjectNote ----------------------------------------------------------------

ProjectNote::ProjectNote(JsonPtr raw, QString id) : _id(std::move(id)), _raw(std::move(raw)) {
  // Both parameters have been moved into the members, so the reader must use _raw.
  const ProjectNoteWire note(_raw);
  _bodyMd = nonEmptyTextOr(note.bodyMd(), {});
  _version = note.version().value_or(1);
}

ProjectNote ProjectNote::fromJson(JsonPtr json) {
  // A null pointer becomes an empty object here, so it ends in the same exception as an object
  // without an id.
  json = objectOrEmpty(std::move(json));
  auto id = ProjectNoteWire(json).id();
  if (!id) throw JsonTypeError("ProjectNote: \"id\" is missing or not text");
  return ProjectNote(std::move(json), std::move(*id));
}

QList<ProjectNote> ProjectNote::listFromJson(const JsonPtr& list) {
  static const QString what = QStringLiteral("project notes");
  QList<ProjectNote> notes;
  // No list at all means no notes and is not reported; a value of another type is.
  if (!list || list->is_null()) return notes;
  if (!list->is_array()) {
    // The index -1 stands for the answer as a whole, as no element is at fault.
    reportSkippedElement({what, -1, QStringLiteral("the answer is not a list")});
    return notes;
  }
  // Counts skipped elements too, so a report names the position in the received list: for a note,
  // a 5 and a note, it names index 1.
  qsizetype index = 0;
  for (const auto& element : *list) {
    // Each note shares the list's ownership instead of copying its object.
    const JsonPtr object(list, &element);
    // The object test comes first, so the wire reader is not asked for the id of a number or text.
    // A kept note holds a share of the whole list, which therefore lives as long as any note from
    // it.
    if (auto id = element.is_object() ? ProjectNoteWire(object).id() : std::nullopt) {
      notes.append(ProjectNote(object, std::move(*id)));
    } else {
      // Left out rather than failing the list: a note without an id cannot be
      // opened, saved, linked or deleted, and failing would hide every other
      // note of the project. The report keeps the loss on record.
      reportSkippedElement({what, index,
                            element.is_object() ? QStringLiteral("its \"id\" is missing or not text")
                                                : QStringLiteral("it is not an object")});
    }
    ++index;
  }
  return notes;
}

std::optional<QString> ProjectNote::title() const { return nonEmptyText(ProjectNoteWire(_raw).title()); }

QString ProjectNote::displayTitle() const {
  const auto stored = title();
  // Trimming serves only to detect a blank title. A title that passes is returned as stored, with
  // its outer spaces.
  if (stored && !stored->trimmed().isEmpty()) return *stored;
  return titleFromBody(_bodyMd);
}

QList<QString> ProjectNote::tags() const { return listOr(ProjectNoteWire(_raw).tags()); }
std::optional<qint64> ProjectNote::folderId() const { return ProjectNoteWire(_raw).folderId(); }
std::optional<qint64> ProjectNote::fileId() const { return ProjectNoteWire(_raw).fileId(); }
bool ProjectNote::isPinned() const { return onlyTrue(ProjectNoteWire(_raw).isPinned()); }
std::optional<QDateTime> ProjectNote::updatedAt() const { return timeOf(ProjectNoteWire(_raw).updatedAt()); }
// A missing flag counts as mine, the opposite of isPinned, where it counts as not pinned.
bool ProjectNote::isMine() const { return unlessFalse(ProjectNoteWire(_raw).isMine()); }
QString ProjectNote::authorName() const { return nonEmptyTextOr(ProjectNoteWire(_raw).authorName(), {}); }
QString ProjectNote::visibility() const {
  return nonEmptyTextOr(ProjectNoteWire(_raw).visibility(), QStringLiteral("private"));
}
QString ProjectNote::source() const {
  return nonEmptyTextOr(ProjectNoteWire(_raw).source(), QStringLiteral("manual"));
}
QList<NoteLink> ProjectNote::links() const {
  QList<NoteLink> out;
  for (const auto& link : listOr(ProjectNoteWire(_raw).links()))
    out.append(NoteLink::fromJson(link.shared()));
  return out;
}

QList<qint64> ProjectNote::linkedPaperIds() const {
  QList<qint64> out;
  for (const auto& link : links()) {
    if (link.kind() != u"paper") continue;
    // Ids that are not whole numbers are left out, and a repeated one is kept at its first place:
    // "7", "x", "3", "7" gives 7, 3.
    const auto id = integerId(link.id());
    if (id && !out.contains(*id)) out.append(*id);
  }
  return out;
}

QList<qint64> ProjectNote::manualPaperIds() const {
  QList<qint64> out;
  for (const auto& link : links()) {
    if (link.kind() != u"paper" || link.origin() != u"manual") continue;
    // Repeats are kept here, unlike in linkedPaperIds: two manual links to paper 7 give 7 twice.
    if (const auto id = integerId(link.id())) out.append(*id);
  }
  return out;
}

QList<NoteCitation> ProjectNote::citations() const {
  QList<NoteCitation> out;
  for (const auto& citation : listOr(ProjectNoteWire(_raw).citations())) {
    out.append(NoteCitation::fromJson(citation.shared()));
  }
  return out;
}

QList<qint64> ProjectNote::citedFileIds() const {
  QList<qint64> out;
  for (const auto& citation : citations()) {
    // Each file appears once, in the order first cited. A citation without a file id reads as 0,
    // so 0 can be among the results.
    if (!out.contains(citation.fileId())) out.append(citation.fileId());
  }
  return out;
}

// --- link targets and templates -------------------------------------------------

NoteLinkTarget NoteLinkTarget::fromJson(const JsonPtr& json) {
  const NoteLinkTargetWire target(json);
  return {nonEmptyTextOr(target.kind(), QStringLiteral("paper")), textOr(target.id()),
          nonEmptyTextOr(target.title(), {}), nonEmptyTextOr(target.detail(), {})};
}

QString NoteLinkTarget::toWikiLink() const {
  // A "]" would end the link early and a "|" would start a second label:
  // the label is written so that it reads back as one.
  QString label = title;
  // For example, kind "paper", id "7" and title "Deep|Nets [v2]" give [[paper:7|DeepNets [v2)]].
  // Only the label changes; the title itself stays as it was.
  label.replace(u']', u')');
  label.remove(u'|');
  return QStringLiteral("[[") + kind + u':' + id + u'|' + label + QStringLiteral("]]");
}

NoteTemplate NoteTemplate::fromJson(const JsonPtr& json) {
  const NoteTemplateWire wire(json);
  return {textOr(wire.id()), nonEmptyTextOr(wire.name(), {}), nonEmptyTextOr(wire.bodyMd(), {}),
          onlyTrue(wire.builtIn()), nonEmptyText(wire.description())};
}

QString titleFromBody(const QString& body) {
  static const QRegularExpression heading(QStringLiteral(R"(^#+\s*)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  for (QString line : body.split(u'\n')) {
    // The heading marks go before the trim, so a line of only "##" becomes empty and the search
    // moves on. A body of "##", then "# Methods ", gives "Methods". Marks after leading spaces
    // stay, as the pattern matches only at the start of the line.
    line.remove(heading);
    line = line.trimmed();
    if (!line.isEmpty()) return line;
  }
  // Reached when no line has text left, which includes an empty body, so the result is never
  // empty.
  return QStringLiteral("Untitled note");
}

}  // namespace quorvel
