#include "data/sse_event.h"

#include "models/json_helpers.h"
#include "models/outside_json.h"

namespace quorvel {

Json SseEvent::json() const {
  std::optional<Json> value = tryParseOutsideJson(data.toUtf8());
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

QString SseEvent::toString() const {
  return QStringLiteral("SseEvent(") + event + QStringLiteral(", ") + data + QLatin1Char(')');
}

QList<SseEvent> SseParser::add(QStringView text) {
  QList<SseEvent> out;
  _buffer.append(text);
  // Only the new text is searched: the start of an unfinished line is known to
  // hold no line feed, so a long line costs its length once, not per chunk.
  qsizetype start = 0;
  qsizetype from = _scanned;
  while (true) {
    const qsizetype end = _buffer.indexOf(QLatin1Char('\n'), from);
    if (end < 0) break;
    QStringView current = QStringView(_buffer).mid(start, end - start);
    if (current.endsWith(QLatin1Char('\r'))) current.chop(1);
    line(current, out);
    start = end + 1;
    from = start;
  }
  _buffer.remove(0, start);
  _scanned = _buffer.size();
  if (_buffer.size() + _dataLength > maxEventLength) tooLong();
  return out;
}

void SseParser::tooLong() {
  _buffer.clear();
  _scanned = 0;
  _name.clear();
  _data.clear();
  _dataLength = 0;
  throw SseFormatError("An event of the stream is longer than the app reads.");
}

void SseParser::line(QStringView text, QList<SseEvent>& out) {
  if (text.isEmpty()) {
    if (!_data.isEmpty() || !_name.isEmpty()) {
      out.append(
          SseEvent{_name.isEmpty() ? QStringLiteral("message") : _name, _data.join(QLatin1Char('\n'))});
    }
    _name.clear();
    _data.clear();
    _dataLength = 0;
    return;
  }
  if (text.startsWith(QLatin1Char(':'))) return;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QStringView field = colon < 0 ? text : text.left(colon);
  QStringView value = colon < 0 ? QStringView() : text.mid(colon + 1);
  if (value.startsWith(QLatin1Char(' '))) value = value.mid(1);
  if (field == QLatin1String("event")) {
    _name = value.toString();
  } else if (field == QLatin1String("data")) {
    _data.append(value.toString());
    // The line feed that joins it to the next one counts too.
    _dataLength += value.size() + 1;
    if (_dataLength > maxEventLength) tooLong();
  }
}

QString Utf8StreamDecoder::decode(const QByteArray& bytes) {
  QString text = _decoder.decode(bytes);
  if (_decoder.hasError()) throw SseFormatError("The event stream is not valid UTF-8.");
  return text;
}

void Utf8StreamDecoder::finish() {
  // A line feed completes no character: if one was begun, the decoder now
  // counts it as malformed.
  (void)decode(QByteArrayLiteral("\n"));  // not a task
}

}  // namespace quorvel
