/*
 * Cuts an answer into paragraphs and each paragraph into text, citation and no-source segments.
 * The marker loop gathers plain text in pending and flushes it just before a marker segment is
 * added, which keeps the segments in reading order.
 */
#include "models/answer_paragraphs.h"

#include <QRegularExpression>

namespace quorvel {

QList<AnswerParagraph> answerParagraphs(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral(R"(\n\s*\n)"));
  // ASCII digits only: the marker is the service's, never a localised number.
  static const QRegularExpression markers(QStringLiteral(R"(\[No source\]|\[([0-9]+)\])"));

  QList<AnswerParagraph> out;
  for (const QString& piece : text.split(breaks)) {
    const QString paragraph = piece.trimmed();
    if (paragraph.isEmpty()) continue;

    AnswerParagraph segments;
    QString pending;  // text not yet emitted, so a marker left as text joins its neighbours
    auto flush = [&] {
      if (!pending.isEmpty()) segments.append({AnswerSegment::Kind::text, pending, 0});
      pending.clear();
    };
    qsizetype at = 0;
    auto it = markers.globalMatch(paragraph);
    while (it.hasNext()) {
      const auto match = it.next();
      pending += paragraph.mid(at, match.capturedStart() - at);
      at = match.capturedEnd();
      // Group 1 exists only in the numbered alternative, so an index below 1 means "[No source]"
      // matched.
      if (match.lastCapturedIndex() < 1) {
        flush();
        segments.append({AnswerSegment::Kind::noSource, {}, 0});
        continue;
      }
      bool ok = false;
      const qint64 number = match.captured(1).toLongLong(&ok);
      // The overlong marker goes back into pending, so "a [99999999999999999999] b" comes out as
      // one text segment.
      if (!ok) {
        pending += match.captured(0);
        continue;
      }
      flush();
      segments.append({AnswerSegment::Kind::citation, {}, number});
    }
    pending += paragraph.mid(at);
    flush();
    out.append(std::move(segments));
  }
  return out;
}

}  // namespace quorvel
