/*
 * Checks format detection, the size limit, the draft's notifications and the order of the context
 * fields. A table of images runs through mimeType() and validate() separately, since an image can
 * have a known type and still be refused. The draft test is one sequence whose running count of
 * changes depends on the order of its steps.
 */
#include "models/feedback_draft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// Takes ints because a value such as 0x89 in a braced list of char would be a narrowing error
// where char is signed. Zero bytes fill the result up to padTo; a longer result is not cut.
QByteArray bytesOf(std::initializer_list<int> values, qsizetype padTo = 0) {
  QByteArray out;
  for (const int value : values) out.append(static_cast<char>(value));
  if (out.size() < padTo) out.append(padTo - out.size(), '\0');
  return out;
}

// The eight signature bytes followed by 56 zeros: enough to be recognised as PNG, though not a
// picture that could be decoded.
const QByteArray kPng = bytesOf({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, 64);

// One image with the outcome of both calls. The two expectations are independent: the image over
// the limit has a MIME type and a refusal.
struct ImageCase {
  const char* name;
  QByteArray bytes;
  const char* mime;   // empty when refused
  const char* error;  // validate's refusal; empty when accepted
};

class FeedbackImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FeedbackImageTest, SniffsTheTypeFromTheFirstBytes) {
  // The file name says PNG whatever the content is; only the bytes count.
  const FeedbackImage image{GetParam().bytes, QStringLiteral("screenshot.png")};
  const QString mime = QString::fromUtf8(GetParam().mime);
  // An empty expectation stands for a refusal, so the table needs no separate flag for it.
  if (mime.isEmpty()) {
    EXPECT_THROW((void)image.mimeType(), FeedbackImageError);
  } else {
    EXPECT_EQ(image.mimeType(), mime);
  }
  const QString error = QString::fromUtf8(GetParam().error);
  if (error.isEmpty()) {
    EXPECT_NO_THROW(image.validate());
  } else {
    try {
      image.validate();
      // Reached only if validate() returned without throwing. The try block is used in place of
      // EXPECT_THROW because the message has to be compared too.
      ADD_FAILURE() << "accepted";
    } catch (const FeedbackImageError& refused) {
      EXPECT_EQ(refused.userMessage(), error);
    }
  }
}

// The WebP rows cover both ways to fail: 11 bytes are one short of the full signature, and a RIFF
// file of another kind has the length but not the name. The limit rows pad kPng to exactly
// 5,242,880 bytes, which is accepted, and to one byte more, which is not. The empty image gets its
// own message because validate() checks for that before it looks at the format.
INSTANTIATE_TEST_SUITE_P(
    Images, FeedbackImageTest,
    ::testing::Values(
        ImageCase{"Png", kPng, "image/png", ""},
        ImageCase{"Jpeg", bytesOf({0xff, 0xd8, 0xff, 0xe0}), "image/jpeg", ""},
        ImageCase{"Webp", bytesOf({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}), "image/webp", ""},
        ImageCase{"WebpSignatureTooShort", bytesOf({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B'}), "",
                  "Choose a PNG, JPEG or WebP image."},
        ImageCase{"RiffWithoutWebp", bytesOf({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}), "",
                  "Choose a PNG, JPEG or WebP image."},
        ImageCase{"TruncatedPng", bytesOf({0x89, 'P', 'N', 'G'}), "", "Choose a PNG, JPEG or WebP image."},
        ImageCase{"Gif", QByteArray("GIF89a......"), "", "Choose a PNG, JPEG or WebP image."},
        ImageCase{"Empty", QByteArray(), "", "The screenshot is empty."},
        ImageCase{"AtTheLimit", kPng + QByteArray(FeedbackImage::kMaxBytes - kPng.size(), '\0'), "image/png",
                  ""},
        ImageCase{"OverTheLimit", kPng + QByteArray(FeedbackImage::kMaxBytes - kPng.size() + 1, '\0'),
                  "image/png", "Choose an image no larger than 5 MB."}),
    test::CaseName());

TEST(FeedbackDraft, AttachesOnlyValidImagesAndNotifies) {
  FeedbackDraft draft;
  int changes = 0;
  // Counts the notifications; the draft is also the context object, so the connection ends with
  // it.
  QObject::connect(&draft, &ChangeNotifier::changed, &draft, [&changes] { ++changes; });

  draft.setMessage(QStringLiteral("  The export button does nothing.  "));
  EXPECT_EQ(draft.trimmedMessage(), u"The export button does nothing.");
  draft.setMessage(QStringLiteral("  The export button does nothing.  "));
  EXPECT_EQ(changes, 1) << "an unchanged message is no change";

  draft.attach({kPng, QStringLiteral("shot.png")});
  ASSERT_TRUE(draft.image().has_value());
  EXPECT_EQ(changes, 2);

  // The name ends in .png but the bytes match no signature. The image and the count checked below
  // must both be those left by the previous attach.
  EXPECT_THROW(draft.attach({QByteArray("not an image"), QStringLiteral("shot.png")}), FeedbackImageError);
  EXPECT_EQ(draft.image()->bytes, kPng) << "a refused image leaves the draft as it was";
  EXPECT_EQ(changes, 2);

  draft.removeImage();
  EXPECT_FALSE(draft.image().has_value());
  draft.setErrorLog(QByteArray("{\"error\":1}\n"));
  EXPECT_EQ(draft.errorLog(), QByteArray("{\"error\":1}\n"));
  // Two more than before: one for removing the image and one for setting the log.
  EXPECT_EQ(changes, 4);
}

TEST(FeedbackContext, ListsItsFieldsInOrder) {
  using Fields = QList<std::pair<QString, QString>>;
  FeedbackContext context{QStringLiteral("windows"),
                          QStringLiteral("Windows 11 (10.0.22631)"),
                          QStringLiteral("1.4.2"),
                          QStringLiteral("Library"),
                          std::nullopt,
                          std::nullopt};
  // Neither id is set, so the list ends after five entries. The extra parentheses keep the macro
  // from splitting the braced list at its commas.
  EXPECT_EQ(context.fields(), (Fields{{"client", "windows"},
                                      {"os_version", "Windows 11 (10.0.22631)"},
                                      {"app_version", "1.4.2"},
                                      {"page", "Library"},
                                      {"page_title", "Library"}}));
  context.projectId = QStringLiteral("p-1");
  context.paperId = 4812;
  const Fields fields = context.fields();
  // Both ids now follow the five fixed fields, at positions 5 and 6, and the number is sent as
  // decimal text.
  ASSERT_EQ(fields.size(), 7);
  EXPECT_EQ(fields[5], (std::pair<QString, QString>{"project_id", "p-1"}));
  EXPECT_EQ(fields[6], (std::pair<QString, QString>{"paper_id", "4812"}));
}

}  // namespace
}  // namespace quorvel
