#include "data/sse_event.h"

#include "models/json_helpers.h"

namespace quorvel {

Json SseEvent::json() const {
  const QByteArray bytes = data.toUtf8();
  Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Json::object();
  return jsonMap(value);
}

QString SseEvent::toString() const {
  return QStringLiteral("SseEvent(") + event + QStringLiteral(", ") + data + QLatin1Char(')');
}

QList<SseEvent> SseParser::add(QStringView text) {
  QList<SseEvent> out;
  _buffer.append(text);
  qsizetype start = 0;
  while (true) {
    const qsizetype end = _buffer.indexOf(QLatin1Char('\n'), start);
    if (end < 0) break;
    QStringView current = QStringView(_buffer).mid(start, end - start);
    if (current.endsWith(QLatin1Char('\r'))) current.chop(1);
    line(current, out);
    start = end + 1;
  }
  _buffer.remove(0, start);
  return out;
}

void SseParser::line(QStringView text, QList<SseEvent>& out) {
  if (text.isEmpty()) {
    if (!_data.isEmpty() || !_name.isEmpty()) {
      out.append(
          SseEvent{_name.isEmpty() ? QStringLiteral("message") : _name, _data.join(QLatin1Char('\n'))});
    }
    _name.clear();
    _data.clear();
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
  }
}

QString Utf8StreamDecoder::decode(const QByteArray& bytes) {
  QString text = _decoder.decode(bytes);
  if (_decoder.hasError()) throw SseFormatError("The event stream is not valid UTF-8.");
  return text;
}

}  // namespace quorvel
