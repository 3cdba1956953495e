// An Ask answer's text over any text: the service writes it from what
// members stored. Its paragraphs and citation markers, the same paragraphs
// read as the answer streams in, and the two forms it leaves the answer view
// in (the clipboard's and the Markdown of a writing). An input that is an
// answer as the service sends it is also read with its own citations.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "fuzz_target.h"
#include "models/answer_paragraphs.h"
#include "models/answer_text.h"
#include "models/ask.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "models/streamed_paragraphs.h"

namespace quorvel {
namespace {

const QList<AskCitation>& seedCitations() {
  static const QList<AskCitation> list{
      AskCitation::fromJson(shareJson(Json{{"marker", 1}, {"paper_id", 12}, {"paper_title", "Attention"}})),
      AskCitation::fromJson(shareJson(Json{{"marker", 2}, {"paper_id", 15}, {"page", 4}})),
      AskCitation::fromJson(shareJson(Json{{"marker", 3}, {"paper_id", 20}, {"openable", false}})),
  };
  return list;
}

// A marker the view would draw as a marker, left inside a text segment.
bool holdsMarker(const QString& text) {
  if (text.contains(QLatin1String("[No source]"))) return true;
  static const QRegularExpression number(QStringLiteral(R"(\[([0-9]+)\])"));
  for (auto it = number.globalMatch(text); it.hasNext();) {
    bool ok = false;
    (void)it.next().captured(1).toLongLong(&ok);
    if (ok) return true;
  }
  return false;
}

void checkParagraphs(const QString& text) {
  const QList<AnswerParagraph> paragraphs = answerParagraphs(text);
  for (const AnswerParagraph& paragraph : paragraphs) {
    require(!paragraph.isEmpty());
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
      const AnswerSegment& segment = paragraph[i];
      if (segment.kind != AnswerSegment::Kind::text) {
        require(segment.text.isEmpty());
        if (segment.kind == AnswerSegment::Kind::citation) require(segment.number >= 0);
        continue;
      }
      require(!segment.text.isEmpty() && !holdsMarker(segment.text));
      // Text next to text is one segment.
      if (i > 0) require(paragraph[i - 1].kind != AnswerSegment::Kind::text);
    }
  }

  // Read in growing pieces, as a stream delivers it: the same paragraphs as
  // the whole text read at once, and as many as the answer view draws.
  const QStringList whole = StreamedParagraphs().read(text);
  require(whole.size() == paragraphs.size());
  StreamedParagraphs streamed;
  const qsizetype step = std::max<qsizetype>(1, text.size() / 7);
  for (qsizetype end = step; end < text.size(); end += step) {
    const QStringList& now = streamed.read(text.left(end));
    require(streamed.kept() <= now.size());
  }
  require(streamed.read(text) == whole);
}

void checkForms(const QString& text, const QList<AskCitation>& citations) {
  const InsertMarkdown insert = toInsertMarkdown(text, citations);
  require(insert.markdown == insert.markdown.trimmed());
  require(QSet<QString>(insert.paperIds.begin(), insert.paperIds.end()).size() == insert.paperIds.size());
  for (const QString& id : insert.paperIds) require(insert.markdown.contains(QStringLiteral("@paper:") + id));
  const QString clipboard = answerForClipboard(text, citations);
  require(clipboard.startsWith(text));
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = QString::fromUtf8(bytes);
  quorvel::checkParagraphs(text);
  quorvel::checkForms(text, quorvel::seedCitations());

  try {
    const quorvel::Answer answer = quorvel::Answer::fromJson(quorvel::parseOutsideJson(bytes));
    quorvel::checkParagraphs(answer.text());
    quorvel::checkForms(answer.text(), answer.citations());
  } catch (const quorvel::Json::exception&) {
  } catch (const quorvel::JsonTypeError&) {
  }
  return 0;
}
