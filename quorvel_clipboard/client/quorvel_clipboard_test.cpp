#include "quorvel_clipboard/client/quorvel_clipboard.h"

#include <gtest/gtest.h>

#include "engine/channel_call.h"
#include "engine/queued_messenger.h"
#include "test_support.h"

namespace quorvel {
namespace {

using engine::MessageMap;
using engine::MessageValue;

TEST(WindowsHtml, OffsetsOfASmallFragment) {
  EXPECT_EQ(QuorvelClipboard::windowsHtml(QStringLiteral("abc")),
            QStringLiteral("Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:0000000172\r\n"
                           "StartFragment:0000000137\r\nEndFragment:0000000140\r\n"
                           "<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>"));
}

// The two characters take 2 and 3 bytes, so the fragment starting at 137 ends at 142, and 32
// closing bytes bring the total to 174. Counting characters would give 139 and 171.
TEST(WindowsHtml, OffsetsCountUtf8Bytes) {
  // Two characters, five bytes.
  const QString envelope = QuorvelClipboard::windowsHtml(QStringLiteral("\u00e9\u20ac"));
  EXPECT_TRUE(envelope.contains(QStringLiteral("EndFragment:0000000142\r\n")));
  EXPECT_TRUE(envelope.contains(QStringLiteral("EndHTML:0000000174\r\n")));
  EXPECT_EQ(envelope.toUtf8().size(), 174);
}

struct FragmentCase {
  const char* name;
  QByteArray data;
  // None means that no fragment was found, which differs from an optional holding an empty string.
  std::optional<QString> fragment;
};

class HtmlFragment : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(HtmlFragment, IsCutOut) {
  EXPECT_EQ(QuorvelClipboard::htmlFragment(GetParam().data), GetParam().fragment);
}

// Returns the envelope as UTF-8 bytes, the form in which its offsets hold.
QByteArray envelopeOf(const char* fragment) {
  return QuorvelClipboard::windowsHtml(QString::fromUtf8(fragment)).toUtf8();
}

// The offsets are text, so a case can pass padding or non-numbers. With two-character offsets the
// body starts at byte 47, and every extra character moves it by one.
QByteArray withOffsets(const char* start, const char* end, const char* body) {
  return QByteArray("Version:0.9\r\nStartFragment:") + start + "\r\nEndFragment:" + end + "\r\n" + body;
}

// In "OffsetsWithSpaces" the padded start moves the body to 49, so after "<p>" the letters xyz
// fill 52 to 55. In "MalformedBytesAreReplaced" the body starts at 47, so 48 to 49 is the single
// byte 0xff, which becomes one replacement character. Equal offsets of 60 fall back to adjacent
// markers and give an empty string. "PlainHtmlUnchanged" holds "Version:" but does not start with
// it, so it is not treated as an envelope.
INSTANTIATE_TEST_SUITE_P(
    Data, HtmlFragment,
    ::testing::Values(
        FragmentCase{"OwnEnvelope", envelopeOf("<b>na\xc3\xafve</b> \xf0\x9f\x98\x80"),
                     QString::fromUtf8("<b>na\xc3\xafve</b> \xf0\x9f\x98\x80")},
        FragmentCase{"OffsetsWithSpaces", withOffsets("  52", "55", "<p>xyz</p>"), QStringLiteral("xyz")},
        FragmentCase{"OffsetsPastTheEndFallBackToMarkers",
                     withOffsets("10", "9999", "<!--StartFragment-->kept<!--EndFragment-->"),
                     QStringLiteral("kept")},
        FragmentCase{"StartNotBeforeEndFallsBack",
                     withOffsets("60", "60", "<!--StartFragment--><!--EndFragment-->"), QString()},
        FragmentCase{"BadOffsetsAndNoMarkers", withOffsets("10", "9999", "<p>x</p>"), std::nullopt},
        FragmentCase{"EndMarkerBeforeStartMarker",
                     withOffsets("x", "y", "<!--EndFragment--><!--StartFragment-->z"), std::nullopt},
        FragmentCase{"MalformedBytesAreReplaced", withOffsets("48", "49", "<\xff>"),
                     QString(QChar::ReplacementCharacter)},
        FragmentCase{"PlainHtmlUnchanged", QByteArray("<p>Version:</p>"), QStringLiteral("<p>Version:</p>")},
        FragmentCase{"Empty", QByteArray(), std::nullopt}),
    test::CaseName());

class ClipboardClient : public ::testing::Test {
 protected:
  void answer(engine::MethodCallHandler handler) { _plugin.setMethodCallHandler(std::move(handler)); }

  // The messenger is declared first because both channel ends are constructed from it, and members
  // are initialised in declaration order.
  engine::QueuedMessenger _messenger;
  engine::MethodChannel _plugin{_messenger, "quorvel/clipboard"};
  QuorvelClipboard _clipboard{_messenger};
};

TEST_F(ClipboardClient, ReadHtmlCutsTheFragment) {
  answer([](const engine::MethodCall& call, engine::MethodResult& result) {
    EXPECT_EQ(call.method, "readHtml");
    result.success(envelopeOf("<i>cite</i>").toStdString());
  });
  EXPECT_EQ(test::await(_clipboard.readHtml()), QStringLiteral("<i>cite</i>"));
}

TEST_F(ClipboardClient, NothingOnTheClipboardIsNone) {
  // A success without a value is how the plug-in says there is nothing to read; both readers must
  // turn it into none.
  answer([](const engine::MethodCall&, engine::MethodResult& result) { result.success(); });
  EXPECT_EQ(test::await(_clipboard.readHtml()), std::nullopt);
  EXPECT_EQ(test::await(_clipboard.readImage()), std::nullopt);
}

TEST_F(ClipboardClient, ReadImageGivesTheBytes) {
  answer([](const engine::MethodCall& call, engine::MethodResult& result) {
    EXPECT_EQ(call.method, "readImage");
    result.success(engine::MessageBytes{0x89, 'P', 'N', 'G', 0});
  });
  // The length is given because the data ends in a NUL, which a plain C string would lose.
  EXPECT_EQ(test::await(_clipboard.readImage()), QByteArray("\x89PNG\0", 5));
}

TEST_F(ClipboardClient, WriteHtmlSendsFragmentTextAndEnvelope) {
  // The handler writes into this local by reference, so it must live until the call has been
  // awaited.
  MessageValue sent;
  answer([&](const engine::MethodCall& call, engine::MethodResult& result) {
    EXPECT_EQ(call.method, "writeHtml");
    sent = call.arguments;
    result.success();
  });
  test::await(_clipboard.writeHtml(QStringLiteral("<b>A</b> \u00e9"), QStringLiteral("A \u00e9")));
  // The accented letter travels as the two bytes c3 a9 in each of the three texts.
  EXPECT_EQ(sent, MessageValue(MessageMap{
                      {"html", "<b>A</b> \xc3\xa9"},
                      {"text", "A \xc3\xa9"},
                      {"windows_html", envelopeOf("<b>A</b> \xc3\xa9").toStdString()},
                  }));
}

TEST_F(ClipboardClient, PluginErrorsReachTheCallerUnchanged) {
  answer([](const engine::MethodCall&, engine::MethodResult& result) {
    result.error("clipboard-unavailable", "The clipboard could not be written.");
  });
  try {
    test::await(_clipboard.writeHtml(QStringLiteral("x"), QStringLiteral("x")));
    // Reached only when nothing was thrown; without it, a call that wrongly succeeds would pass
    // unnoticed.
    FAIL() << "no exception";
  } catch (const engine::MethodChannelException& error) {
    EXPECT_EQ(error.code(), QStringLiteral("clipboard-unavailable"));
    EXPECT_EQ(error.message(), QStringLiteral("The clipboard could not be written."));
  }
}

// No handler is set on the channel here, so the call finds nobody to answer it.
TEST(ClipboardClientWithoutPlugin, CallsFailWithTheMissingPluginError) {
  engine::QueuedMessenger messenger;
  QuorvelClipboard clipboard(messenger);
  EXPECT_THROW(test::await(clipboard.readHtml()), engine::MissingPluginException);
}

}  // namespace
}  // namespace quorvel
