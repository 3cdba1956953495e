/*
 * Turns counts and flags about the paper's marks into the state and texts of the sync indicator,
 * and outbox payloads into the start of a sentence. Nothing is stored between calls, so the same
 * input gives the same words. The sentence is built by naming each payload with labelOf, counting
 * equal names and spelling the counts with countWord.
 */
#include "features/reader/reader_sync_view.h"

#include <QStringList>

#include <array>

#include "models/wire/annotations_wire.h"

namespace quorvel {

namespace {

QString plural(qsizetype count, const QString& noun) {
  return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// The order of the tests matters: a missing or unknown operation reads as "edit", and the kind is
// looked at only for a create. Every label must form its plural with a plain "s", since
// describeQueue adds just that.
QString labelOf(const Json& payload) {
  const AnnotationOperationWire operation(shareJson(payload));
  const QString op = operation.op().value_or(QString());
  if (op == u"delete") return QStringLiteral("deletion");
  if (op != u"create") return QStringLiteral("edit");
  const QString kind =
      operation.data().has_value() ? operation.data()->kind().value_or(QString()) : QString();
  if (kind == u"highlight" || kind == u"underline" || kind == u"note") return kind;
  if (kind == u"strike") return QStringLiteral("strike-through");
  if (kind == u"ink") return QStringLiteral("drawing");
  if (kind == u"area") return QStringLiteral("area mark");
  return QStringLiteral("mark");
}

QString countWord(qsizetype count) {
  static const std::array<const char*, 11> words = {"No",  "One",   "Two",   "Three", "Four", "Five",
                                                    "Six", "Seven", "Eight", "Nine",  "Ten"};
  // The bound has to match the table's last index; 10 gives "Ten" and 11 gives the digits "11".
  if (count >= 0 && count <= 10) return QString::fromLatin1(words[size_t(count)]);
  return QString::number(count);
}

}  // namespace

ReaderSyncView readerSyncView(qsizetype conflicts, qsizetype devices, bool online, qsizetype queued,
                              bool syncing) {
  const QString deviceText = plural(devices == 0 ? 1 : devices, QStringLiteral("device"));
  // The first match wins, so a conflict hides waiting writes. With no conflict, three queued
  // writes read "3 queued" offline but "Syncing" online; offline with nothing queued and no sync
  // running still reads "Synced".
  if (conflicts >= 1) {
    return {ReaderSyncState::conflict, plural(conflicts, QStringLiteral("conflict")),
            conflicts == 1 ? QStringLiteral("One note was edited on two devices")
                           : QString::number(conflicts) + QStringLiteral(" marks were edited on two devices"),
            QStringLiteral("Resolve")};
  }
  if (queued >= 1 && !online) {
    return {ReaderSyncState::queued, QString::number(queued) + QStringLiteral(" queued"),
            QStringLiteral("Offline \u2014 changes are queued on this computer"),
            QStringLiteral("View queue")};
  }
  if (queued >= 1 || syncing) {
    return {ReaderSyncState::syncing, QStringLiteral("Syncing"), QStringLiteral("Saving your marks"),
            deviceText};
  }
  return {ReaderSyncState::synced, QStringLiteral("Synced"),
          QStringLiteral("All annotations synced across your devices"), deviceText};
}

QString describeQueue(const QList<Json>& payloads) {
  // Needed before the join below, which takes the last part and so must have at least one.
  if (payloads.isEmpty()) return QStringLiteral("Nothing is");
  // Two parallel lists, label i with count i, keep the order in which labels first appear.
  QStringList labels;
  QList<qsizetype> counts;
  for (const Json& payload : payloads) {
    const QString label = labelOf(payload);
    const qsizetype at = labels.indexOf(label);
    if (at < 0) {
      labels.append(label);
      counts.append(1);
    } else {
      ++counts[at];
    }
  }
  QStringList parts;
  for (qsizetype i = 0; i < labels.size(); ++i) {
    QString part =
        countWord(counts[i]) + u' ' + labels[i] + (counts[i] == 1 ? QString() : QStringLiteral("s"));
    // Only the first part opens the sentence and keeps its capital. Highlight, edit, highlight
    // gives "Two highlights" and "one edit", joined as "Two highlights and one edit are".
    parts.append(i == 0 ? part : part.toLower());
  }
  QString sentence = parts.last();
  if (parts.size() > 1)
    sentence = parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + " and " + sentence;
  // The verb follows the number of payloads, not of parts: two highlights make one part but still
  // take "are".
  return sentence + (payloads.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are"));
}

}  // namespace quorvel
