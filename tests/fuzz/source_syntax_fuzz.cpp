// The LaTeX and Typst source reading of the writing editor over any text: a
// source is written by every collaborator. Each line is tokenized and looked
// into at every offset, and the whole text counted, in all three formats.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "features/writing/source_syntax.h"
#include "fuzz_target.h"

namespace quorvel {
namespace {

void checkLine(WritingFormat format, QStringView line) {
  const QList<SourceToken> tokens = tokenizeLine(format, line);
  qsizetype end = 0;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const SourceToken& token = tokens[i];
    require(token.start >= end && token.start < token.end && token.end <= line.size());
    end = token.end;
    if (token.kind == SourceTokenKind::heading) require(i == 0);
    if (token.kind == SourceTokenKind::comment) require(i == tokens.size() - 1 && token.end == line.size());
  }
  const qsizetype comment = commentStart(format, line);
  require(comment >= -1 && comment < line.size());
  require((comment >= 0) == (!tokens.isEmpty() && tokens.back().kind == SourceTokenKind::comment));

  // Every offset of a short line, both ends included; a few of a long one.
  const qsizetype step = std::max<qsizetype>(1, line.size() / 64);
  for (qsizetype offset = 0; offset <= line.size(); offset += step) {
    const auto at = citationAt(format, line, offset);
    if (!at) continue;
    require(format != WritingFormat::plain);
    // A Typst citation is under the offset from its "@" on.
    const qsizetype from = format == WritingFormat::typst ? at->start - 1 : at->start;
    require(0 <= from && from <= offset && offset <= at->end && at->end <= line.size());
    require(!at->key.isEmpty() && line.mid(at->start, at->end - at->start) == at->key);
  }
}

void check(WritingFormat format, const QString& source) {
  for (const QStringView line : QStringView(source).tokenize(u'\n')) checkLine(format, line);

  const QStringList keys = citedKeys(format, source);
  require(QSet<QString>(keys.begin(), keys.end()).size() == keys.size());
  QList<CiteCandidate> candidates;
  for (const QString& key : keys) {
    require(!key.isEmpty());
    const auto citation = citationFor(format, key);
    require(citation.has_value() == (format != WritingFormat::plain));
    if (candidates.size() < 32) candidates.append(CiteCandidate::fromJson(Json{{"key", key.toStdString()}}));
  }
  require(countWords(format, source) >= 0);
  (void)commentPrefix(format, source.left(80), QDateTime::fromSecsSinceEpoch(1700000000));
  if (!keys.isEmpty()) require(closestCandidates(keys.front(), candidates).size() <= 3);
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lines are read one at a time, so a long source adds nothing but time.
  if (size > 64 * 1024) return 0;
  const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const auto format :
       {quorvel::WritingFormat::latex, quorvel::WritingFormat::typst, quorvel::WritingFormat::plain})
    quorvel::check(format, source);
  quorvel::require(quorvel::plainWords(source) >= 0);

  // The distance of the first two lines, cut short: it costs their product.
  const QStringList lines = source.split(QLatin1Char('\n'));
  const QString a = lines.value(0).left(256);
  const QString b = lines.value(1).left(256);
  const qsizetype distance = quorvel::editDistance(a, b);
  quorvel::require(distance == quorvel::editDistance(b, a));
  quorvel::require(distance >= std::abs(a.size() - b.size()) && distance <= std::max(a.size(), b.size()));
  return 0;
}
