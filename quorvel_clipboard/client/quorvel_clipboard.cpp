/*
 * Builds and parses the HTML envelope and wraps the three channel calls as coroutines. Writing
 * sends the bare fragment, the plain text and the finished envelope in one call; reading passes
 * the answer's bytes through the fragment parser. Offsets are counted in UTF-8 bytes, so both
 * directions work on QByteArray and turn to QString only at the end or for the marker search.
 */
#include "quorvel_clipboard/client/quorvel_clipboard.h"

#include <QRegularExpression>

#include "engine/channel_call.h"

namespace quorvel {
namespace {

constexpr char kChannel[] = "quorvel/clipboard";
const QByteArray kDocumentStart = QByteArrayLiteral("<html><body><!--StartFragment-->");
const QByteArray kDocumentEnd = QByteArrayLiteral("<!--EndFragment--></body></html>");
const QString kFragmentStartMarker = QStringLiteral("<!--StartFragment-->");
const QString kFragmentEndMarker = QStringLiteral("<!--EndFragment-->");

// Padding each number to ten digits keeps the header's length independent of the values, so it can
// be measured with zeros before the real offsets are known. A number of more than ten digits would
// not be cut and would break that.
QByteArray header(qint64 startHtml, qint64 endHtml, qint64 startFragment, qint64 endFragment) {
  const auto field = [](qint64 value) { return QByteArray::number(value).rightJustified(10, '0'); };
  return "Version:1.0\r\nStartHTML:" + field(startHtml) + "\r\nEndHTML:" + field(endHtml) +
         "\r\nStartFragment:" + field(startFragment) + "\r\nEndFragment:" + field(endFragment) + "\r\n";
}

// The number after the first "<name>:" and optional white space, or none.
std::optional<qint64> headerNumber(const QByteArray& data, const char* name) {
  const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s*(\\d+)"));
  // Latin-1 keeps one character per byte, so the match stays in byte offsets.
  const auto match = pattern.match(QString::fromLatin1(data));
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  // A run of digits too large for qint64 fails here and counts as no number.
  const qint64 number = match.capturedView(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace

QuorvelClipboard::QuorvelClipboard(engine::BinaryMessenger& messenger) : _channel(messenger, kChannel) {}

QString QuorvelClipboard::windowsHtml(const QString& fragment) {
  const QByteArray fragmentBytes = fragment.toUtf8();
  // For "abc": the header is 105 bytes, the document start 32, so the fragment runs from 137 to
  // 140, and the 32 closing bytes end the document at 172.
  const qint64 headerLength = header(0, 0, 0, 0).size();
  const qint64 startFragment = headerLength + kDocumentStart.size();
  const qint64 endFragment = startFragment + fragmentBytes.size();
  const qint64 endHtml = endFragment + kDocumentEnd.size();
  return QString::fromUtf8(header(headerLength, endHtml, startFragment, endFragment) + kDocumentStart +
                           fragmentBytes + kDocumentEnd);
}

std::optional<QString> QuorvelClipboard::htmlFragment(const QByteArray& clipboardHtml) {
  if (clipboardHtml.isEmpty()) return std::nullopt;
  if (!clipboardHtml.startsWith("Version:")) return QString::fromUtf8(clipboardHtml);

  const auto start = headerNumber(clipboardHtml, "StartFragment");
  const auto end = headerNumber(clipboardHtml, "EndFragment");
  // Both numbers must exist before they are dereferenced, and the range must be non-empty and
  // inside the data. An empty fragment has equal offsets, so it goes on to the marker search,
  // which returns an empty string, not none.
  if (start && end && *start >= 0 && *start < *end && *end <= clipboardHtml.size()) {
    // Malformed sequences are replaced, not refused.
    return QString::fromUtf8(clipboardHtml.mid(*start, *end - *start));
  }

  // From here positions count UTF-16 units of the decoded text, so they must not be mixed with the
  // header's byte offsets.
  const QString text = QString::fromUtf8(clipboardHtml);
  const qsizetype open = text.indexOf(kFragmentStartMarker);
  if (open < 0) return std::nullopt;
  const qsizetype begin = open + kFragmentStartMarker.size();
  // The search starts behind the opening marker, so a closing marker standing before it is not
  // taken.
  const qsizetype close = text.indexOf(kFragmentEndMarker, begin);
  if (close < 0) return std::nullopt;
  return text.mid(begin, close - begin);
}

QCoro::Task<std::optional<QByteArray>> QuorvelClipboard::readImage() {
  const auto answer = co_await engine::callMethod(_channel, "readImage");
  const auto* bytes = answer.bytes();
  // An answer of another type and an empty byte list both mean no image.
  if (bytes == nullptr || bytes->empty()) co_return std::nullopt;
  // Copies the bytes, since they belong to the local answer, which ends with the coroutine.
  co_return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

QCoro::Task<std::optional<QString>> QuorvelClipboard::readHtml() {
  const auto answer = co_await engine::callMethod(_channel, "readHtml");
  const auto* text = answer.string();
  if (text == nullptr) co_return std::nullopt;
  co_return htmlFragment(QByteArray::fromStdString(*text));
}

// The strings are taken by value so that the coroutine's frame owns them.
QCoro::Task<void> QuorvelClipboard::writeHtml(QString fragment, QString text) {
  engine::MessageMap arguments{
      {"html", fragment.toStdString()},
      {"text", text.toStdString()},
      {"windows_html", windowsHtml(fragment).toStdString()},
  };
  co_await engine::callMethod(_channel, "writeHtml", std::move(arguments));
}

}  // namespace quorvel
