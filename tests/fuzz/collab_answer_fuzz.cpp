// What the collaboration bundle answers, read by the C++ side without the
// JavaScript engine: any bytes as the JSON envelope of a call, and its value
// as each kind of answer (a text, awareness entries, text deltas, an opened
// rich document and the change result of a rich edit). An answer of the wrong
// shape is a JsonTypeError or, for the envelope, a ScriptBundleException;
// anything else (another exception, a crash, undefined behaviour) is a
// finding. The bundle runs what other members sent, so its answers are
// outside input too.

#include <QByteArray>
#include <QList>
#include <QString>

#include "fuzz_target.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "services/plain_yjs.h"
#include "services/script_bundle.h"
#include "services/text_splice.h"
#include "services/yjs_bridge.h"

namespace quorvel {
namespace {

// A rich document's mirror without a bundle behind it: opened from an
// answer, patched by results.
class MirrorDocument final : public PlainEditingDocument {
 public:
  explicit MirrorDocument(const Json& opened)
      : PlainEditingDocument(nullptr, QStringLiteral("fuzz"), opened) {}
};

const Json& openedSeed() {
  static const Json opened = Json::parse(R"({"revision": 3, "blocks": [
    {"type": "paragraph", "content": [{"type": "text", "text": "One"}]},
    {"type": "heading", "attrs": {"level": 2}},
    {"type": "paragraph"}], "selection": {"type": "text", "anchor": 1, "head": 1}})");
  return opened;
}

template <typename Read>
void expectContract(Read read) {
  try {
    read();
  } catch (const JsonTypeError&) {
  }
}

void readValue(const Json& value) {
  expectContract([&] { (void)YjsBridge::textAnswer(QStringLiteral("text"), value); });
  for (const bool nullAsEmpty : {false, true}) {
    expectContract([&] {
      for (const RemoteCursor& cursor :
           YjsBridge::cursorsAnswer(QStringLiteral("awareness"), value, nullAsEmpty))
        (void)cursor;
    });
  }
  expectContract([&] {
    const QList<QList<TextDeltaOp>> deltas = YjsBridge::deltasAnswer(value);
    // Offsets carried across each delta, as the editor carries its selection.
    for (const QList<TextDeltaOp>& delta : deltas) {
      for (const qint64 offset : {qint64(0), qint64(1), qint64(7), qint64(1) << 40})
        require(mapOffset(offset, delta) >= 0);
      for (const TextDeltaOp& op : delta) (void)op.toString();
    }
  });
  expectContract([&] { (void)PlainSelection::fromJson(value).toString(); });
  expectContract([&] { (void)PlainActive::fromJson(value); });
  expectContract([&] { MirrorDocument opened(value); });
  expectContract([&] {
    const PlainChangeResult result = PlainChangeResult::fromJson(value);
    for (const PlainBlockChange& change : result.changes) (void)change.toString();
    MirrorDocument document(openedSeed());
    const qsizetype before = document.blocks().size();
    try {
      document.settle(result);
    } catch (const JsonTypeError&) {
      // A change outside the list changes nothing.
      require(document.blocks().size() == before && document.revision() == 3);
      return;
    }
    require(document.revision() == result.revision);
  });
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  quorvel::ScriptBundle::Answer answer;
  try {
    answer = quorvel::ScriptBundle::readAnswer(QStringLiteral("fuzz"), text);
  } catch (const quorvel::ScriptBundleException&) {
    // Not an answer of {"ok": true}: the value is still read on its own
    // below, as if the envelope had carried it.
  }
  quorvel::require(!answer.text);
  quorvel::readValue(answer.value);
  try {
    quorvel::readValue(quorvel::parseOutsideJson(text.toUtf8()));
  } catch (const quorvel::Json::exception&) {
  }
  return 0;
}
