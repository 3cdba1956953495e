/*
 * Registration hands a plug-in object to the registrar, and its constructor installs a channel
 * handler that dispatches by method name to the free functions below. Each path answers the result
 * once, with a value, an empty success or an error. Reads answer an empty success when the
 * clipboard lacks the wanted form, while an unreachable clipboard is an error. Writing checks its
 * arguments before it touches the clipboard, so a refused call leaves the old content in place.
 */
#include "quorvel_clipboard/plugin/linux/clipboard_plugin.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringDecoder>

#include "quorvel_clipboard/plugin/clipboard_protocol.h"
#include "quorvel_clipboard/plugin/quorvel_clipboard_plugin.h"

namespace quorvel {
namespace {

const QString kPngType = QStringLiteral("image/png");
const QString kHtmlType = QStringLiteral("text/html");

QClipboard* systemClipboard() {
  // Without a GUI application there is no clipboard to reach.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

engine::MessageValue bytesValue(const QByteArray& bytes) {
  // Empty data is answered as an empty value, the same as no image.
  if (bytes.isEmpty()) return {};
  return engine::MessageBytes(bytes.begin(), bytes.end());
}

// The number after "<name>:" in a CF_HTML header, or -1.
qsizetype headerOffset(const QByteArray& envelope, QByteArrayView name) {
  // The name is passed with its colon, and its first occurrence counts.
  qsizetype at = envelope.indexOf(name);
  if (at < 0) return -1;
  at += name.size();
  while (at < envelope.size() && (envelope[at] == ' ' || envelope[at] == '\t')) ++at;
  const qsizetype digits = at;
  while (at < envelope.size() && envelope[at] >= '0' && envelope[at] <= '9') ++at;
  bool ok = false;
  // With no digits the slice is empty and the conversion fails, as it does on overflow, so both
  // give -1. So does a header that writes -1 itself, as the minus sign is not a digit.
  const qsizetype offset = envelope.mid(digits, at - digits).toLongLong(&ok);
  return ok ? offset : -1;
}

// Other programs here expect an HTML document, not the CF_HTML envelope the
// Windows clipboard takes: put the document part the envelope's header points
// at, or the text as it is when it is no envelope.
QByteArray htmlDocumentOf(const std::string& windowsHtml) {
  const QByteArray envelope = QByteArray::fromStdString(windowsHtml);
  if (!envelope.startsWith("Version:")) return envelope;
  const qsizetype start = headerOffset(envelope, "StartHTML:");
  const qsizetype end = headerOffset(envelope, "EndHTML:");
  // Offsets that are missing, reversed, equal or past the end leave the text whole. With 105 and
  // 172 in the header, the 67 bytes of the document are cut out.
  if (start < 0 || end <= start || end > envelope.size()) return envelope;
  return envelope.mid(start, end - start);
}

void readImage(QClipboard* clipboard, engine::MethodResult& result) {
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr) return result.success();
  // PNG data is answered as it is; an image of any other form is converted.
  if (data->hasFormat(kPngType)) return result.success(bytesValue(data->data(kPngType)));
  if (!data->hasImage()) return result.success();
  const auto image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return result.success();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // An image that cannot be encoded is answered like a missing one, not as an error.
  if (!image.save(&buffer, "PNG")) return result.success();
  result.success(bytesValue(png));
}

void readHtml(QClipboard* clipboard, engine::MethodResult& result) {
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr || !data->hasHtml()) return result.success();
  QString html = data->html();
  // Clipboard text may carry terminating NULs; the HTML is cut at the first one, and if nothing is
  // left the answer is empty.
  const qsizetype nul = html.indexOf(QChar(u'\0'));
  if (nul >= 0) html.truncate(nul);
  if (html.isEmpty()) return result.success();
  result.success(html.toStdString());
}

void writeHtml(QClipboard* clipboard, const engine::MessageValue& arguments, engine::MethodResult& result) {
  const auto* windowsHtml = StringArgument(arguments, "windows_html");
  const auto* text = StringArgument(arguments, "text");
  if (windowsHtml == nullptr || text == nullptr) {
    return result.error(kInvalidClipboardArguments, kHtmlAndTextRequired);
  }
  // The plain text ends at its first NUL, as a NUL-terminated text would.
  const QByteArray utf8 = QByteArray(text->c_str());
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // more input. ConvertInitialBom keeps a leading byte order mark as a character instead of
  // dropping it.
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  // The decoding runs when its result is turned into the QString, so hasError() must be asked
  // after this line.
  const QString plain = decoder.decode(utf8);
  if (decoder.hasError()) return result.error(kInvalidClipboardArguments, kClipboardPayloadInvalid);
  // Checked after the arguments, so bad arguments are reported as such even when there is no
  // clipboard.
  if (clipboard == nullptr) return result.error(kClipboardUnavailable, kClipboardBusy);

  // Created only once nothing can fail any more, because setMimeData below takes ownership of it.
  auto* data = new QMimeData;
  // Both forms go into one object, since each setMimeData replaces the whole clipboard content.
  data->setData(kHtmlType, htmlDocumentOf(*windowsHtml));
  data->setText(plain);
  clipboard->setMimeData(data);
  result.success();
}

}  // namespace

QuorvelClipboardPlugin::QuorvelClipboardPlugin(engine::BinaryMessenger& messenger)
    : _channel(messenger, kClipboardChannel) {
  // The handler captures this, so it may run only while the plug-in object lives.
  _channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult& result) {
    HandleClipboardCall(call, result);
  });
}

void QuorvelClipboardPlugin::HandleClipboardCall(const engine::MethodCall& call,
                                                 engine::MethodResult& result) {
  // Looked up on each call instead of being kept, so the answer follows the application object's
  // present state.
  QClipboard* clipboard = systemClipboard();
  if (call.method == "readImage") {
    if (clipboard == nullptr) return result.error(kClipboardUnavailable, kClipboardBusy);
    return readImage(clipboard, result);
  }
  if (call.method == "readHtml") {
    if (clipboard == nullptr) return result.error(kClipboardUnavailable, kClipboardBusy);
    return readHtml(clipboard, result);
  }
  // The clipboard may be null here; writeHtml tests it itself.
  if (call.method == "writeHtml") return writeHtml(clipboard, call.arguments, result);
  result.notImplemented();
}

}  // namespace quorvel

extern "C" void QuorvelClipboardPluginRegisterWithRegistrar(QuorvelPluginRegistrarRef handle) {
  auto* registrar = quorvel::engine::PluginRegistrar::fromHandle(handle);
  // A handle that yields no registrar makes registration do nothing.
  if (registrar == nullptr) return;
  registrar->addPlugin(std::make_unique<quorvel::QuorvelClipboardPlugin>(registrar->messenger()));
}
