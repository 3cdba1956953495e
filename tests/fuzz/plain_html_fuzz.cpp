// HTML into rich-document nodes over any text: pasted clipboard HTML comes
// from any program, and inserted answers and suggestions from the service.
// Read as a paste and as an insertion, its plain text taken, and any text
// through the paragraph HTML that block insertion reads. The nodes must be
// ones the collaboration bundle accepts: objects with a type, no empty text,
// and JSON that writes out.

#include <QByteArray>
#include <QList>
#include <QString>

#include "desktop/widgets/plain_editor/plain_html.h"
#include "fuzz_target.h"

namespace quorvel {
namespace {

void checkNode(const Json& node) {
  require(node.is_object());
  const auto type = node.find("type");
  require(type != node.end() && type->is_string() && !type->get_ref<const std::string&>().empty());
  if (*type == "text") {
    const auto text = node.find("text");
    require(text != node.end() && text->is_string() && !text->get_ref<const std::string&>().empty());
  }
  const auto content = node.find("content");
  if (content == node.end()) return;
  require(content->is_array());
  for (const Json& child : *content) checkNode(child);
}

void checkNodes(const QList<Json>& nodes) {
  for (const Json& node : nodes) {
    checkNode(node);
    // Throws on text that is not UTF-8, as the bundle's arguments would.
    (void)node.dump();
  }
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A pasted page is rarely larger; the parser and the reading are linear,
  // so larger inputs only slow the fuzzer down.
  if (size > 128 * 1024) return 0;
  const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  quorvel::checkNodes(quorvel::plainNodesFromHtml(html, false));
  quorvel::checkNodes(quorvel::plainNodesFromHtml(html, true));
  (void)quorvel::plainTextFromHtml(html);
  quorvel::checkNodes(quorvel::plainNodesFromHtml(quorvel::plainParagraphHtml(html)));
  return 0;
}
