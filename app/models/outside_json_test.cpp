/*
 * Compares the outside-JSON parser with nlohmann's own on trees, key order and written bytes, then
 * checks both entry points on text that must be refused.
 */
#include "models/outside_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// The inner scalar adds no level, because the builder counts only open lists and objects:
// nested(2) gives [[1]], which is two deep.
std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(ParseOutsideJson, ReadsJsonUpToTheDepthLimit) {
  const std::string deepest = nested(maxOutsideJsonDepth);
  const Json value = parseOutsideJson(QByteArrayView(deepest.data(), qsizetype(deepest.size())));
  // dump() writes no whitespace, so the round trip must give back the exact text.
  EXPECT_EQ(value.dump(), deepest);
  const std::string objects = R"({"a":{"b":[{"c":null}]},"d":"é"})";
  EXPECT_EQ(parseOutsideJson(QByteArrayView(objects.data(), qsizetype(objects.size()))),
            Json::parse(objects));
}

// Many keys, so that the builder's quick test for a repeated key gives false
// alarms, with real repeats among them.
std::string manyKeys() {
  std::string text = "{";
  // 600 keys pass the 64 members kept without an index, and then make the hash index grow from 256
  // slots through 512 and 1024 to 2048.
  for (int i = 0; i < 600; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // These repeats arrive once the index is in use; "k17" keeps its eighteenth place but now holds
  // "again".
  text += R"("k17":"again","k599":[1],"k0":{"last":true}})";
  return text;
}

TEST(ParseOutsideJson, BuildsTheSameTreeAsNlohmannInTheTextsKeyOrder) {
  for (const std::string& text :
       {std::string(R"({"z":1,"a":2,"m":{"y":[true,false,null],"b":-3,"c":1.5e300}})"),
        std::string(R"({"id":1,"id":2,"name":"first","id":3})"),
        std::string(R"([{},[],{"":""},18446744073709551615])"), std::string(R"("only a string")"),
        manyKeys()}) {
    const Json built = parseOutsideJson(QByteArrayView(text.data(), qsizetype(text.size())));
    const Json expected = Json::parse(text);
    EXPECT_EQ(built, expected) << text.substr(0, 40);
    // Equal trees in the same order write the same bytes.
    EXPECT_EQ(built.dump(), expected.dump()) << text.substr(0, 40);
  }
  const std::string repeated = R"({"id":1,"name":"n","id":3})";
  EXPECT_EQ(parseOutsideJson(QByteArrayView(repeated.data(), qsizetype(repeated.size()))).dump(),
            R"({"id":3,"name":"n"})");
}

TEST(ParseOutsideJson, RefusesDeeperTextAndTextThatIsNotJson) {
  // 100,000 levels: building, copying or writing this would overflow the stack.
  for (const std::string& text : {nested(maxOutsideJsonDepth + 1), nested(100'000),
                                  "{\"message\":" + nested(100'000) + "}", std::string(100'000, '[')}) {
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    // The unclosed text also counts as too deep: the 257th bracket stops the parse before the
    // missing end is reached.
    EXPECT_THROW((void)parseOutsideJson(bytes), JsonDepthError) << text.substr(0, 20);
    EXPECT_THROW((void)parseOutsideJson(bytes), Json::exception);
    EXPECT_EQ(tryParseOutsideJson(bytes), std::nullopt);
  }
  // In turn: no value, an unclosed object, a trailing comma, a second value after the first, a
  // byte that is not UTF-8, and a cut-off literal.
  for (const char* text : {"", "{", "[1,]", "1 2", "\"\xff\"", "nul"}) {
    EXPECT_THROW((void)parseOutsideJson(QByteArrayView(text)), Json::parse_error) << text;
    EXPECT_EQ(tryParseOutsideJson(QByteArrayView(text)), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quorvel
