#pragma once

// The form-encoded query strings that routes and links carry. Encoding keeps
// ASCII letters, digits and "-._~", writes a space as "+" and escapes every
// other UTF-8 byte as "%XX" (upper case); a pair with an empty value is the
// key alone. Decoding is strict: a bad escape or bad UTF-8 makes the whole
// text unreadable, so a damaged link never half-applies.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

using QueryPairs = QList<std::pair<QString, QString>>;

QString formEncode(const QString& text);
// The pairs joined with "&"; empty for no pairs.
QString encodeQuery(const QueryPairs& pairs);
// "+" is a space and "%XX" a byte; none when an escape or the UTF-8 is bad.
std::optional<QString> formDecode(QStringView text);

// The parameters of a query text (one leading "?" allowed, surrounding space
// trimmed). A pair without "=" is its key with an empty value; empty pairs and
// pairs that begin with "=" are skipped; a later key replaces an earlier one.
// None when any key or value cannot be decoded.
std::optional<QHash<QString, QString>> decodeQuery(const QString& text);

// A whole number written as digits with one optional leading minus; none for
// anything else (QString::toLongLong alone would also take surrounding space
// and a plus sign) or a number past the 64-bit range.
std::optional<qint64> queryInteger(const QString& text);

// The parameter's value; none when it is missing or empty.
std::optional<QString> nonEmptyParameter(const QHash<QString, QString>& parameters, const QString& key);

}  // namespace quorvel
