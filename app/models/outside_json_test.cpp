#include "models/outside_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(ParseOutsideJson, ReadsJsonUpToTheDepthLimit) {
  const std::string deepest = nested(maxOutsideJsonDepth);
  const Json value = parseOutsideJson(QByteArrayView(deepest.data(), qsizetype(deepest.size())));
  EXPECT_EQ(value.dump(), deepest);
  const std::string objects = R"({"a":{"b":[{"c":null}]},"d":"é"})";
  EXPECT_EQ(parseOutsideJson(QByteArrayView(objects.data(), qsizetype(objects.size()))),
            Json::parse(objects));
}

TEST(ParseOutsideJson, RefusesDeeperTextAndTextThatIsNotJson) {
  // 100,000 levels: building, copying or writing this would overflow the stack.
  for (const std::string& text : {nested(maxOutsideJsonDepth + 1), nested(100'000),
                                  "{\"message\":" + nested(100'000) + "}", std::string(100'000, '[')}) {
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    EXPECT_THROW((void)parseOutsideJson(bytes), JsonDepthError) << text.substr(0, 20);
    EXPECT_THROW((void)parseOutsideJson(bytes), Json::exception);
    EXPECT_EQ(tryParseOutsideJson(bytes), std::nullopt);
  }
  for (const char* text : {"", "{", "[1,]", "1 2", "\"\xff\"", "nul"}) {
    EXPECT_THROW((void)parseOutsideJson(QByteArrayView(text)), Json::parse_error) << text;
    EXPECT_EQ(tryParseOutsideJson(QByteArrayView(text)), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quorvel
