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
  // JSON, is nested too deep (see parseOutsideJson) or is JSON of another
  // shape.
  [[nodiscard]] Json json() const;
  // "SseEvent(<event>, <data>)".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const SseEvent&, const SseEvent&) = default;
};

// An event stream the client will not read: bytes that are not UTF-8, or an
// event longer than SseParser::maxEventLength.
class SseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads text/event-stream text in chunks of any size. Only "event" and "data"
// fields count: "id" and "retry" are ignored, so no last-event id is kept and
// the reconnect delay is always the client's own.
class SseParser {
 public:
  // The most characters one event may hold while it is read: its unfinished
  // line and the data lines gathered so far. Far above any event the service
  // sends (a whole answer is a few hundred kilobytes), low enough that a line
  // that never ends cannot take the memory.
  static constexpr qsizetype maxEventLength = 8 * 1024 * 1024;

  // Takes the next chunk of decoded text; gives the events it completed, in
  // order. Throws SseFormatError once an event grows past maxEventLength.
  QList<SseEvent> add(QStringView text);

 private:
  void line(QStringView line, QList<SseEvent>& out);
  // Forgets the event being read and throws SseFormatError.
  [[noreturn]] void tooLong();

  QString _buffer;
  qsizetype _scanned = 0;  // characters of _buffer known to hold no line feed
  QString _name;
  QStringList _data;
  qsizetype _dataLength = 0;  // characters in _data
};

// Strict UTF-8 over chunks of bytes: a sequence split between chunks is
// joined, a malformed one throws SseFormatError, and so does a text that ends
// inside a character (told by finish()).
class Utf8StreamDecoder {
 public:
  QString decode(const QByteArray& bytes);
  // The bytes ended: throws SseFormatError when they stopped inside a character.
  void finish();

 private:
  QStringDecoder _decoder{QStringDecoder::Utf8};
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::SseEvent)
