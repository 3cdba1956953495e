/*
 * Turns decoded JSON values into Qt and standard types, with one fixed answer for each JSON type.
 * The number, map and list readers throw through typeError on a type they do not take; the text
 * and time readers give absent instead. Both of those start from textForm, and parseTime only
 * converts what parseTimeUsecs returns, so one place decides which time texts are valid.
 */
#include "models/json_helpers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "models/truncated_integer.h"

namespace quorvel {
namespace {

// The text form shared by jsonString and parseTime; null for a JSON null.
std::optional<QString> textForm(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return std::nullopt;
    case Json::value_t::string:
      return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      // nlohmann writes integers in decimal and reals in the shortest form that
      // reads back as the same number, keeping ".0" on whole reals.
      return QString::fromStdString(value.dump());
  }
}

// Being [[noreturn]], it can end the default branch of jsonInt without a return value after it.
[[noreturn]] void typeError(const char* function, const Json& value) {
  throw JsonTypeError(std::string(function) + ": unexpected JSON " + value.type_name());
}

}  // namespace

std::optional<QString> jsonString(const Json& value) {
  auto text = textForm(value);
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

std::optional<qint64> jsonInt(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return std::nullopt;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Checked before the cast, which would turn 9223372036854775808 into a negative number.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(number);
    }
    case Json::value_t::number_float:
      return truncatedInteger(value.get<double>());
    // Booleans land here too, so true is refused and not read as 1.
    default:
      typeError("jsonInt", value);
  }
}

std::optional<double> jsonDouble(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) typeError("jsonDouble", value);
  return value.get<double>();
}

Json objectOr(const Json& value) { return value.is_object() ? value : Json::object(); }

Json jsonMap(const Json& value) {
  if (!value.is_object()) typeError("jsonMap", value);
  return value;
}

QList<Json> jsonList(const Json& value) {
  QList<Json> out;
  if (value.is_null()) return out;
  if (!value.is_array()) typeError("jsonList", value);
  for (const auto& element : value) {
    if (element.is_object()) out.append(element);
  }
  return out;
}

std::optional<qint64> parseTimeUsecs(const Json& value) {
  // Compiled once and shared by later calls. The year takes four to six digits and gives some back
  // when needed: "20240301" is first tried as 202403, then settles on 2024, 03, 01. The closing
  // \z, unlike $, refuses a line feed at the end.
  static const QRegularExpression shape(
      QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                     R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                     R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  const auto match = shape.match(*text);
  if (!match.hasMatch()) return std::nullopt;

  const auto number = [&](int group) { return match.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  const int hour = match.hasCaptured(4) ? number(4) : 0;
  const int minute = match.hasCaptured(5) ? number(5) : 0;
  const int second = match.hasCaptured(6) ? number(6) : 0;
  // QDate refuses days a month does not have, such as 31 April; the time parts are checked here,
  // before QTime is built from them.
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  qint64 micros = 0;
  if (match.hasCaptured(7)) {
    // Cut or padded to six digits, so that the text counts microseconds: "5" becomes 500000 and
    // "123456789" becomes 123456.
    const auto digits = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    micros = digits.toLongLong();
  }

  const QTime time(hour, minute, second);
  QDateTime moment;
  if (match.hasCaptured(8)) {
    moment = QDateTime(date, time, Qt::UTC);
    if (match.hasCaptured(9)) {
      // The offset is what local time runs ahead of UTC, so a plus is subtracted: 12:00+02:30 is
      // 9000 seconds back, 09:30 UTC.
      const int offset = number(10) * 3600 + (match.hasCaptured(11) ? number(11) * 60 : 0);
      moment = moment.addSecs(match.capturedView(9) == u'-' ? offset : -offset);
    }
  } else {
    moment = QDateTime(date, time, Qt::LocalTime);
  }
  if (!moment.isValid()) return std::nullopt;
  // Years far from ours fit QDateTime's milliseconds but not microseconds.
  qint64 usecs = 0;
  // The fraction is added after the scaling and counts forward even before 1970: 23:59:59.999999
  // on 1969-12-31 is -1000 ms, so -1000000 + 999999 = -1.
  if (__builtin_mul_overflow(moment.toMSecsSinceEpoch(), qint64(1000), &usecs) ||
      __builtin_add_overflow(usecs, micros, &usecs)) {
    return std::nullopt;
  }
  return usecs;
}

std::optional<QDateTime> parseTime(const Json& value) {
  const auto usecs = parseTimeUsecs(value);
  if (!usecs) return std::nullopt;
  // Floor division keeps pre-epoch moments on the right millisecond.
  const qint64 msecs = *usecs >= 0 ? *usecs / 1000 : -((-*usecs + 999) / 1000);
  // For -1 microsecond the step above gives -((1 + 999) / 1000) = -1 ms; plain division would give
  // 0, the epoch itself.
  return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

}  // namespace quorvel
