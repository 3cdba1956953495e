// The plug-in is reached as the application reaches it: registered through its
// exported function, spoken to over "quorvel/clipboard".

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include "engine/core/method_channel.h"
#include "quorvel_clipboard/plugin/quorvel_clipboard_plugin.h"
#include "test_support.h"

namespace quorvel {
namespace {

using engine::MessageBytes;
using engine::MessageMap;
using engine::MessageValue;
using engine::MethodResponse;

// Written out as a literal so that these tests do not depend on the client's builder. The document
// takes bytes 105 to 172 and the fragment "abc" bytes 137 to 140.
const char kEnvelope[] =
    "Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:0000000172\r\n"
    "StartFragment:0000000137\r\nEndFragment:0000000140\r\n"
    "<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>";

// Gives each test its own messenger and registry with the plug-in registered. The clipboard
// belongs to the whole process, so the constructor clears it to keep one test's content out of the
// next.
class ClipboardPlugin : public ::testing::Test {
 protected:
  ClipboardPlugin() {
    QuorvelClipboardPluginRegisterWithRegistrar(
        _registry.registrarForPlugin("QuorvelClipboardPlugin").handle());
    QGuiApplication::clipboard()->clear();
  }

  MethodResponse call(const std::string& method, const MessageValue& arguments = {}) {
    // The starting value is an error response, so a callback that did not run cannot pass for a
    // success. The callback fills this local by reference and the result is returned at once, so
    // the answer must arrive before invokeMethod returns.
    MethodResponse response = MethodResponse::missingPlugin();
    engine::MethodChannel(_messenger, "quorvel/clipboard")
        .invokeMethod(method, arguments, [&](MethodResponse r) { response = std::move(r); });
    return response;
  }

  static MessageMap writeArguments(std::string text) {
    // As the application's client sends them: the fragment too, which the
    // plug-in does not use.
    return MessageMap{{"html", "abc"}, {"text", std::move(text)}, {"windows_html", kEnvelope}};
  }

  // The clipboard takes ownership of the data, so callers must not delete it.
  static void put(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

  // Declared before the registry, which is built from it, and therefore destroyed after it.
  engine::DirectMessenger _messenger;
  engine::PluginRegistry _registry{_messenger, nullptr};
};

TEST_F(ClipboardPlugin, WriteHtmlPutsTheDocumentAndTheText) {
  EXPECT_EQ(call("writeHtml", writeArguments("abc \xe2\x82\xac")), MethodResponse::success());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->data(QStringLiteral("text/html")),
            QByteArray("<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>"));
  EXPECT_EQ(data->text(), QStringLiteral("abc \u20ac"));
  // Reading gives back the whole document with its fragment comments; cutting out the fragment is
  // left to the client.
  EXPECT_EQ(call("readHtml"),
            MethodResponse::success("<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>"));
  EXPECT_EQ(_registry.findRegistrar("QuorvelClipboardPlugin")->pluginCount(), 1u);
}

TEST_F(ClipboardPlugin, TextEndsAtItsFirstNulAndMayBeEmpty) {
  // The explicit length 12 (6 + 1 + 5) keeps the NUL and what follows in the string; without it
  // the argument would already end at "before".
  EXPECT_EQ(call("writeHtml", writeArguments(std::string("before\0after", 12))), MethodResponse::success());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(call("writeHtml", writeArguments("")), MethodResponse::success());
  // An empty text still sets the text format, so the clipboard offers plain text of length zero.
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasText());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ClipboardPlugin, HtmlThatIsNoEnvelopeIsPutAsItIs) {
  auto arguments = writeArguments("x");
  // Index 2 is "windows_html" in the order writeArguments lists its entries; reordering them there
  // would change another argument here.
  arguments[2].second = "<p>plain</p>";
  EXPECT_EQ(call("writeHtml", arguments), MethodResponse::success());
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/html")),
            QByteArray("<p>plain</p>"));
}

struct BadWriteCase {
  const char* name;
  MessageValue arguments;
  const char* message;
};

class BadWrite : public ClipboardPlugin, public ::testing::WithParamInterface<BadWriteCase> {};

// The text put first shows that a refusal comes before any write.
TEST_P(BadWrite, IsRefusedAndTheClipboardIsUntouched) {
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  EXPECT_EQ(call("writeHtml", GetParam().arguments),
            MethodResponse::error("invalid-arguments", GetParam().message));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A missing key, a value of another type and arguments that are not a map all end as a null string
// and share one message. In "TextNotUtf8" both strings are present, but the text ends in the byte
// e9, which opens a three-byte sequence that does not follow, so decoding fails with the other
// message.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadWrite,
    ::testing::Values(
        BadWriteCase{"MissingText", MessageMap{{"windows_html", kEnvelope}}, "HTML and text are required."},
        BadWriteCase{"HtmlNotAString", MessageMap{{"windows_html", 1}, {"text", "x"}},
                     "HTML and text are required."},
        BadWriteCase{"NotAMap", engine::MessageList{kEnvelope, "x"}, "HTML and text are required."},
        BadWriteCase{"TextNotUtf8", MessageMap{{"windows_html", kEnvelope}, {"text", "caf\xe9"}},
                     "The clipboard payload is invalid."}),
    test::CaseName());

// The fixture has just cleared the clipboard, and both reads must answer success without a value,
// not an error.
TEST_F(ClipboardPlugin, EmptyClipboardAnswersNull) {
  EXPECT_EQ(call("readImage"), MethodResponse::success());
  EXPECT_EQ(call("readHtml"), MethodResponse::success());
}

TEST_F(ClipboardPlugin, HtmlComesBackWithoutItsTrailingNuls) {
  auto* data = new QMimeData;
  // The length 11 covers the 8 characters of markup and three NULs, which the answer must lose.
  data->setHtml(QString::fromUtf8("<b>x</b>\0\0\0", 11));
  put(data);
  EXPECT_EQ(call("readHtml"), MethodResponse::success("<b>x</b>"));
}

TEST_F(ClipboardPlugin, PngDataIsAnsweredUnchanged) {
  // The 8-byte signature is followed by 13 bytes that are no PNG content, so only passing the data
  // through untouched can return them.
  const QByteArray png("\x89PNG\r\n\x1a\n-not-decoded-", 21);
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  // Offered alongside the PNG data to show that the raw bytes win over converting the image.
  data->setImageData(QImage(2, 2, QImage::Format_RGB32));
  put(data);
  EXPECT_EQ(call("readImage"), MethodResponse::success(MessageBytes(png.begin(), png.end())));
}

TEST_F(ClipboardPlugin, OtherImagesAreConvertedToPng) {
  // Width and height differ so that swapped dimensions would show.
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  QGuiApplication::clipboard()->setImage(image);

  const auto response = call("readImage");
  ASSERT_NE(response.value.bytes(), nullptr);
  const auto& bytes = *response.value.bytes();
  const auto decoded = QImage::fromData(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), "PNG");
  EXPECT_EQ(decoded.size(), QSize(3, 2));
  // PNG is lossless, so the colour must match exactly; (2, 1) is the last pixel of the 3x2 image.
  EXPECT_EQ(decoded.pixelColor(2, 1), QColor(10, 200, 30));
}

// Names are compared exactly, so a different case falls through to the not-implemented answer.
TEST_F(ClipboardPlugin, MethodNamesAreCaseSensitive) {
  EXPECT_EQ(call("ReadImage"), MethodResponse::notImplemented());
  EXPECT_EQ(call("readhtml"), MethodResponse::notImplemented());
}

}  // namespace
}  // namespace quorvel
