#pragma once

// Server-sent events: one event, the text/event-stream line parser, and the
// strict UTF-8 decoding of a stream's bytes.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringDecoder>

#include <stdexcept>

#include "models/json.h"

namespace quorvel {

struct SseEvent {
  QString event;  // the event name ("message" when the stream named none)
  QString data;   // the data lines joined with a line feed

  // The data as a JSON object (a copy); an empty object for data that is not
  // JSON or is JSON of another shape.
  [[nodiscard]] Json json() const;
  // "SseEvent(<event>, <data>)".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const SseEvent&, const SseEvent&) = default;
};

// Reads text/event-stream text in chunks of any size. Only "event" and "data"
// fields count: "id" and "retry" are ignored, so no last-event id is kept and
// the reconnect delay is always the client's own.
class SseParser {
 public:
  // Takes the next chunk of decoded text; gives the events it completed, in order.
  QList<SseEvent> add(QStringView text);

 private:
  void line(QStringView line, QList<SseEvent>& out);

  QString _buffer;
  QString _name;
  QStringList _data;
};

// Bytes of an event stream that are not UTF-8.
class SseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict UTF-8 over chunks of bytes: a sequence split between chunks is
// joined, a malformed one throws SseFormatError.
class Utf8StreamDecoder {
 public:
  QString decode(const QByteArray& bytes);

 private:
  QStringDecoder _decoder{QStringDecoder::Utf8};
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::SseEvent)
