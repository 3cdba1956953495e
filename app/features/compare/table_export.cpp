#include "features/compare/table_export.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

bool startsFormula(char first) {
  return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

bool plainNumber(const QByteArray& field) {
  static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
  return number.match(QString::fromUtf8(field)).hasMatch();
}

}  // namespace

QByteArray neutralizeCsvFormulas(const QByteArray& csv) {
  QByteArray out;
  out.reserve(csv.size() + csv.size() / 16);
  qsizetype at = 0;
  const qsizetype size = csv.size();
  // One field per turn; `at` stands at the start of a field.
  while (at <= size) {
    if (at < size && csv[at] == '"') {
      // A quoted field runs to the quote that is not doubled; separators and
      // line breaks inside it belong to it.
      qsizetype end = at + 1;
      QByteArray content;
      while (end < size) {
        if (csv[end] == '"') {
          if (end + 1 < size && csv[end + 1] == '"') {
            content += "\"\"";
            end += 2;
            continue;
          }
          break;
        }
        content += csv[end];
        ++end;
      }
      out += '"';
      if (!content.isEmpty() && startsFormula(content[0]) && !plainNumber(content)) out += '\'';
      out += content;
      if (end < size) out += '"';
      at = end + 1;
      // Whatever stands between the closing quote and the separator is kept.
      while (at < size && csv[at] != ',' && csv[at] != '\n' && csv[at] != '\r') out += csv[at++];
    } else {
      qsizetype end = at;
      while (end < size && csv[end] != ',' && csv[end] != '\n' && csv[end] != '\r') ++end;
      const QByteArray field = csv.mid(at, end - at);
      if (!field.isEmpty() && startsFormula(field[0]) && !plainNumber(field)) out += '\'';
      out += field;
      at = end;
    }
    if (at >= size) break;
    // The separator or the line break after the field.
    if (csv[at] == '\r' && at + 1 < size && csv[at + 1] == '\n') {
      out += "\r\n";
      at += 2;
    } else {
      out += csv[at];
      ++at;
    }
    if (at == size) break;
  }
  return out;
}

}  // namespace quorvel
