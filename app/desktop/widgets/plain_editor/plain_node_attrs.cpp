/*
 * Reads a node's type, children and attributes, checking the JSON type before each read, so
 * malformed input gives an empty value and not an exception.
 */
#include "desktop/widgets/plain_editor/plain_node_attrs.h"

namespace quorvel {

QString plainNodeType(const Json& node) {
  if (!node.is_object()) return {};
  const auto it = node.find("type");
  return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

const Json& plainNodeContent(const Json& node) {
  // Shared by all calls, so the returned reference stays valid; otherwise it points into the node,
  // which must outlive it.
  static const Json none = Json::array();
  if (!node.is_object()) return none;
  const auto it = node.find("content");
  return it != node.end() && it->is_array() ? *it : none;
}

Json plainNodeAttrs(const Json& node) {
  if (node.is_object() && node.contains("attrs") && node["attrs"].is_object()) return node["attrs"];
  return Json::object();
}

QString plainTextAttr(const Json& attrs, const char* key) {
  const auto it = attrs.find(key);
  if (it == attrs.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<qint64>());
  // Integers are handled above, because this form keeps only six significant digits.
  if (it->is_number()) return QString::number(it->get<double>());
  return {};
}

std::optional<double> plainNumberAttr(const Json& attrs, const char* key) {
  const auto it = attrs.find(key);
  if (it == attrs.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace quorvel
