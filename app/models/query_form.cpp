/*
 * Turns key and value pairs into form-encoded query text and reads such text back. Both directions
 * work on UTF-8 bytes rather than characters. Decoding splits the raw text at "&" and "=" first
 * and unescapes the pieces afterwards, so an escaped separator stays part of its value. A failure
 * travels upward as an absent optional, from one bad escape to the whole query. The functions
 * share no state.
 */
#include "models/query_form.h"

#include <QStringDecoder>

namespace quorvel {

namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

QString formEncode(const QString& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  QString out;
  for (const char byte : text.toUtf8()) {
    if (byte == ' ') {
      out += QLatin1Char('+');
    } else if (unreserved(byte)) {
      out += QLatin1Char(byte);
    } else {
      // Where char is signed, a byte such as 0xC3 is negative and would index before the start of
      // digits. With the cast, "é" (bytes C3 A9) becomes "%C3%A9".
      const auto value = static_cast<unsigned char>(byte);
      out += QLatin1Char('%');
      out += QLatin1Char(digits[value >> 4]);
      out += QLatin1Char(digits[value & 0xF]);
    }
  }
  return out;
}

QString encodeQuery(const QueryPairs& pairs) {
  QStringList parts;
  for (const auto& [key, value] : pairs) {
    parts << (value.isEmpty() ? formEncode(key) : formEncode(key) + QLatin1Char('=') + formEncode(value));
  }
  return parts.join(QLatin1Char('&'));
}

std::optional<QString> formDecode(QStringView text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  // Plain characters are carried over in runs, so a surrogate pair is never
  // split when it turns into UTF-8.
  qsizetype runStart = 0;
  const auto flush = [&](qsizetype end) {
    if (end > runStart) bytes += text.mid(runStart, end - runStart).toUtf8();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('+')) {
      flush(i);
      bytes += ' ';
      runStart = i + 1;
    } else if (c == QLatin1Char('%')) {
      flush(i);
      // Both digits must lie inside the text: for "%4", i is 0 and the size 2, so 0 + 2 >= 2
      // refuses it.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      // Steps over the two digits so that nothing is decoded twice: "%2541" gives "%41", not "A".
      i += 2;
      runStart = i + 1;
    }
  }
  flush(text.size());
  // Runs on the gathered bytes, because one character may span several escapes. Stateless makes a
  // sequence cut off at the end an error instead of holding it for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Assigning to a QString is what runs the decoding, so hasError has a meaning only after this
  // line.
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

std::optional<QHash<QString, QString>> decodeQuery(const QString& text) {
  QString query = text.trimmed();
  if (query.startsWith(QLatin1Char('?'))) query.remove(0, 1);
  QHash<QString, QString> parameters;
  if (query.isEmpty()) return parameters;
  // The pieces are views into query, which must stay unchanged while the loop runs.
  for (const QStringView pair : QStringView(query).split(QLatin1Char('&'))) {
    if (pair.isEmpty() || pair.startsWith(QLatin1Char('='))) continue;
    // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c".
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const auto key = formDecode(equals < 0 ? pair : pair.left(equals));
    const auto value = formDecode(equals < 0 ? QStringView() : pair.mid(equals + 1));
    if (!key || !value) return std::nullopt;
    parameters.insert(*key, *value);
  }
  return parameters;
}

std::optional<QString> nonEmptyParameter(const QHash<QString, QString>& parameters, const QString& key) {
  const auto found = parameters.find(key);
  if (found == parameters.end() || found->isEmpty()) return std::nullopt;
  return *found;
}

std::optional<qint64> queryInteger(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
  }
  // The digits are known to be good here, so ok turns false only for a number out of range, such
  // as 9223372036854775808.
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace quorvel
