/*
 * Checks the wire layer at three levels. A table of JSON texts pins down what each conversion
 * accepts, drops or truncates; a few direct tests cover ordering, sharing and lifetime of views;
 * and a walk over the catalogue probes the listed getters for their key and declared type. Results
 * are turned back into JSON by describe, so absent values show up as null and one comparison
 * serves scalars, lists, maps and records.
 */
#include "models/wire/wire_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "models/wire/wire_catalogue.h"
#include "models/wire/wire_numeral.h"
#include "models/wire/wire_records.h"
#include "test_support.h"

namespace quorvel {
namespace {

using wire::describe;

// Runs one conversion over a value the way a getter does and describes it.
template <class Conversion>
Json convert(const char* text) {
  // The input becomes a member of a real parent object, because conversions to objects and records
  // share ownership with the holder. The text 7 is parsed as {"v":7}.
  const auto holder = shareJson(Json::parse(std::string(R"({"v":)") + text + "}"));
  const Json& value = holder->at("v");
  if (value.is_null()) return Json();  // a getter never converts a JSON null
  return describe(Conversion::from(holder, value));
}

// Both input and expected are JSON source, so a string carries its own quotes: "\"7\"" is text
// while "7" is a number. The conversion is a plain function pointer, which lets rows for different
// template instances sit in one table.
struct ConversionCase {
  const char* name;
  Json (*convert)(const char*);
  const char* input;
  const char* expected;  // JSON text; null means absent
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, FollowsTheTable) {
  const auto& c = GetParam();
  const Json result = c.convert(c.input);
  const Json expected = Json::parse(c.expected);
  EXPECT_EQ(result, expected) << c.input << " gave " << result.dump();
  // 7 and 7.0 compare equal in JSON; integer and real must match as well.
  EXPECT_EQ(result.is_number_integer(), expected.is_number_integer()) << c.input << " gave " << result.dump();
  // Without the two kind checks, the RealFromInteger row would also pass if 2 came back as an
  // integer instead of 2.0.
  EXPECT_EQ(result.is_number_float(), expected.is_number_float()) << c.input << " gave " << result.dump();
}

using IntList = wire::ListOf<wire::Integer>;
using IntListList = wire::ListOf<wire::ListOf<wire::Integer>>;
using TextListList = wire::ListOf<wire::ListOf<wire::Text>>;
using RecordList = wire::ListOf<wire::Nested<TagWire>>;
using ObjectList = wire::ListOf<wire::Object>;
using RecordMap = wire::MapOf<wire::Nested<TagWire>>;
using IntMap = wire::MapOf<wire::Integer>;

// Containers drop bad elements but fail as a whole only when the container itself has the wrong
// type. In IntListMixed, 1 and 4 stay, 2.7 is cut to 2, and "3" and null vanish. In TextListList,
// ["a", 1] shrinks to ["a"], null is dropped, and the empty inner list survives because it is
// still a list.
INSTANTIATE_TEST_SUITE_P(
    Converters, ConversionTest,
    ::testing::Values(
        ConversionCase{"IntWhole", convert<wire::Integer>, "7", "7"},
        ConversionCase{"IntTruncates", convert<wire::Integer>, "7.9", "7"},
        ConversionCase{"IntTruncatesNegative", convert<wire::Integer>, "-7.9", "-7"},
        ConversionCase{"IntNumericText", convert<wire::Integer>, "\"7\"", "null"},
        ConversionCase{"IntBoolean", convert<wire::Integer>, "true", "null"},
        ConversionCase{"IntNull", convert<wire::Integer>, "null", "null"},
        ConversionCase{"IntHugeReal", convert<wire::Integer>, "1e300", "null"},
        ConversionCase{"IntHugeUnsigned", convert<wire::Integer>, "18446744073709551615", "null"},
        ConversionCase{"NumeralWhole", convert<wire::Numeral>, "7", "7"},
        ConversionCase{"NumeralText", convert<wire::Numeral>, "\"12\"", "12"},
        ConversionCase{"NumeralNegativeText", convert<wire::Numeral>, "\"-3\"", "-3"},
        ConversionCase{"NumeralWordText", convert<wire::Numeral>, "\"iv\"", "null"},
        ConversionCase{"NumeralPartlyNumericText", convert<wire::Numeral>, "\"12a\"", "null"},
        ConversionCase{"NumeralRealText", convert<wire::Numeral>, "\"2.5\"", "null"},
        ConversionCase{"NumeralEmptyText", convert<wire::Numeral>, "\"\"", "null"},
        ConversionCase{"NumeralBoolean", convert<wire::Numeral>, "true", "null"},
        ConversionCase{"RealFromInteger", convert<wire::Real>, "2", "2.0"},
        ConversionCase{"RealFromText", convert<wire::Real>, "\"2.5\"", "null"},
        ConversionCase{"BoolTrue", convert<wire::Boolean>, "true", "true"},
        ConversionCase{"BoolFromOne", convert<wire::Boolean>, "1", "null"},
        ConversionCase{"BoolFromText", convert<wire::Boolean>, "\"true\"", "null"},
        ConversionCase{"TextFromNumber", convert<wire::Text>, "12", "null"},
        ConversionCase{"TextEmpty", convert<wire::Text>, "\"\"", "\"\""},
        ConversionCase{"TextUnicode", convert<wire::Text>, "\"na\\u00efve \\ud83d\\ude00\"",
                       "\"na\\u00efve \\ud83d\\ude00\""},
        ConversionCase{"ObjectFromObject", convert<wire::Object>, R"({"a":[1]})", R"({"a":[1]})"},
        ConversionCase{"ObjectFromList", convert<wire::Object>, "[1]", "null"},
        ConversionCase{"IntListMixed", convert<IntList>, R"([1, 2.7, "3", null, 4])", "[1, 2, 4]"},
        ConversionCase{"IntListFromObject", convert<IntList>, R"({"a": 1})", "null"},
        ConversionCase{"IntListEmpty", convert<IntList>, "[]", "[]"},
        ConversionCase{"RecordListMixed", convert<RecordList>, R"([{"id":1}, 3, null, {"id":2}])",
                       R"([{"id":1},{"id":2}])"},
        ConversionCase{"ObjectListMixed", convert<ObjectList>, R"([{"a":1}, [], "x"])", R"([{"a":1}])"},
        ConversionCase{"IntListList", convert<IntListList>, R"([[1, 2], "x", [3.5, "y"]])", "[[1, 2], [3]]"},
        ConversionCase{"TextListList", convert<TextListList>, R"([["a", 1], null, []])", R"([["a"], []])"},
        ConversionCase{"NestedFromList", convert<wire::Nested<TagWire>>, "[]", "null"},
        ConversionCase{"NestedFromText", convert<wire::Nested<TagWire>>, "\"x\"", "null"},
        ConversionCase{"RecordMapDropsNonObjects", convert<RecordMap>, R"({"1": {"id": 1}, "2": 5})",
                       R"({"1": {"id": 1}})"},
        ConversionCase{"IntMapMixed", convert<IntMap>, R"({"a": 1, "b": 2.5, "c": "x"})",
                       R"({"a": 1, "b": 2})"},
        ConversionCase{"IntMapFromList", convert<IntMap>, "[1]", "null"}),
    test::CaseName());

// The keys z, a, m are in no sorted order, so a container that sorts its keys would fail here.
TEST(WireView, MapKeepsSourceOrder) {
  const auto holder = shareJson(Json::parse(R"({"v": {"z": 1, "a": 2, "m": 3}})"));
  const auto map = wire::MapOf<wire::Integer>::from(holder, holder->at("v"));
  ASSERT_TRUE(map);
  EXPECT_THAT(map->keys(), ::testing::ElementsAre("z", "a", "m"));
  ASSERT_NE(map->find("a"), nullptr);
  EXPECT_EQ(*map->find("a"), 2);
  EXPECT_EQ(map->find("q"), nullptr);
}

// The test keeps a mutable pointer to the object that the view reads. A getter that cached its
// first result would still return "Before" after the edit.
TEST(WireView, ShowsLaterChangesToTheObject) {
  auto object = std::make_shared<Json>(Json::parse(R"({"id": 1, "title": "Before"})"));
  const PaperWire paper(object);
  EXPECT_EQ(paper.title(), QStringLiteral("Before"));
  (*object)["title"] = "After";
  object->erase("id");
  EXPECT_EQ(paper.title(), QStringLiteral("After"));
  EXPECT_EQ(paper.id(), std::nullopt);
}

// The inner scope ends the parent pointer and the temporary paper view, leaving the venue as the
// one remaining owner. Its pointer addresses the nested object but counts as a reference to the
// whole parent.
TEST(WireView, NestedViewSharesAndOutlivesItsParent) {
  std::optional<VenueWire> venue;
  std::weak_ptr<const Json> weak;
  {
    auto object = shareJson(Json::parse(R"({"venue": {"name": "NeurIPS"}})"));
    // A weak pointer watches the parent without keeping it alive, so the later expired check
    // measures the venue's hold alone.
    weak = object;
    venue = PaperWire(object).venue();
    ASSERT_TRUE(venue);
    // The nested view points into the parent's object, not at a copy.
    EXPECT_EQ(&venue->json(), &object->at("venue"));
  }
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(venue->json().at("name"), "NeurIPS");
}

TEST(WireView, ViewOverNothingReadsAbsent) {
  const PaperWire none;
  EXPECT_EQ(none.title(), std::nullopt);
  EXPECT_TRUE(none.json().is_null());
  // The view holds a valid pointer here, but to a list; the lookup has to reject it before
  // searching for a key.
  const PaperWire overList(shareJson(Json::array({1, 2})));
  EXPECT_EQ(overList.id(), std::nullopt);
}

// A value of the field's declared type, and one of a type that must read absent.
std::pair<Json, Json> samplesFor(const QString& type) {
  // The second sample is usually a near miss that a lenient reader would accept, such as "7" for
  // an integer or 1 for a flag.
  if (type == u"text") return {"x", 12};
  if (type == u"int") return {7, "7"};
  // A numeral also accepts numeric text, so "7" would convert; only a word serves as the wrong
  // type.
  if (type == u"numeral") return {7, "seven"};
  if (type == u"real") return {2.5, "2.5"};
  if (type == u"bool") return {true, 1};
  if (type == u"json") return {Json::parse(R"({"k":1})"), Json::array()};
  // Empty containers are enough, since the outer type alone decides between present and absent.
  // Element handling is covered by the conversion table.
  if (type.startsWith(u"list<")) return {Json::array(), Json::object()};
  if (type.startsWith(u"map<")) return {Json::object(), Json::array()};
  // Type names not matched above end up here, so a new scalar type in the catalogue needs its own
  // line or it will be probed with an object.
  return {Json::parse(R"({"k":1})"), "x"};  // a nested record
}

// One object passes through four states for each field: key missing, null, wrong type, right type.
// Assigning to the same key replaces the previous value, so the steps do not disturb each other.
TEST(WireCatalogue, EveryGetterReadsItsKeyWithItsConversion) {
  static const QRegularExpression snakeBoundary(QStringLiteral("([A-Z])"));
  for (const auto& record : wire::catalogue()) {
    for (const auto& field : record.fields) {
      SCOPED_TRACE(std::string(record.name) + "." + field.name);
      // Keys follow the naming rule of the record.
      QString expectedKey = QString::fromLatin1(field.name);
      if (!record.camelCaseKeys) {
        // Each capital gains an underscore before the text is lowered: updatedByName becomes
        // updated_By_Name, then updated_by_name. Lowering first would erase the capitals that mark
        // the boundaries.
        expectedKey.replace(snakeBoundary, QStringLiteral("_\\1"));
        expectedKey = expectedKey.toLower();
      }
      EXPECT_EQ(QString::fromLatin1(field.key), expectedKey);

      const auto [good, bad] = samplesFor(QString::fromLatin1(field.type));
      Json object = Json::object();
      // A good value under another key exposes a getter that reads the wrong member or ignores its
      // key.
      object["unrelated_key"] = good;
      EXPECT_TRUE(field.probe(shareJson(object)).is_null()) << "missing key must read absent";
      object[field.key] = nullptr;
      EXPECT_TRUE(field.probe(shareJson(object)).is_null()) << "null must read absent";
      object[field.key] = bad;
      EXPECT_TRUE(field.probe(shareJson(object)).is_null()) << "wrong type must read absent";
      object[field.key] = good;
      EXPECT_EQ(field.probe(shareJson(object)), good) << "the declared type must read back";
    }
  }
}

}  // namespace
}  // namespace quorvel
