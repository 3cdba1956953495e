// Every generated wire record's getters over any service answer: the text is
// parsed as the client parses what the service sends, and every getter of
// every record reads the top value and each object nested in it. A getter
// never throws and gives either nothing or a value of its declared type.

#include <QByteArrayView>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "models/outside_json.h"
#include "models/wire/wire_catalogue.h"

namespace quorvel {
namespace {

// Nested objects read per input: enough to reach records inside records,
// few enough that a large answer does not slow the fuzzer to a crawl.
constexpr std::size_t kMaxObjects = 32;

bool hasDeclaredType(const Json& described, std::string_view type) {
  if (described.is_null()) return true;
  if (type.starts_with("list<")) return described.is_array();
  if (type.starts_with("map<")) return described.is_object();
  if (type == "text") return described.is_string();
  if (type == "int" || type == "numeral") return described.is_number_integer();
  if (type == "real") return described.is_number_float();
  if (type == "bool") return described.is_boolean();
  return described.is_object();  // a nested record or a JSON object
}

void collectObjects(const JsonPtr& value, std::vector<JsonPtr>& objects) {
  if (objects.size() >= kMaxObjects) return;
  if (value->is_object()) objects.push_back(value);
  if (!value->is_structured()) return;
  for (const Json& child : *value) {
    if (objects.size() >= kMaxObjects) return;
    collectObjects(JsonPtr(value, &child), objects);
  }
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::optional<Json> parsed =
      tryParseOutsideJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!parsed) return 0;
  const JsonPtr root = std::make_shared<const Json>(*parsed);
  std::vector<JsonPtr> targets;
  collectObjects(root, targets);
  if (targets.empty()) targets.push_back(root);
  for (const wire::CatalogueRecord& record : wire::catalogue()) {
    for (const wire::CatalogueField& field : record.fields) {
      for (const JsonPtr& target : targets) require(hasDeclaredType(field.probe(target), field.type));
    }
  }
  return 0;
}
