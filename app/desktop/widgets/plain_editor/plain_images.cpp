/*
 * Keeps a shared record per key: `request` creates it and starts the coroutine that fills it, and
 * both lookups return a pointer into it, valid while the record lives.
 */
#include "desktop/widgets/plain_editor/plain_images.h"

#include <QImage>

#include "data/async/start_detached.h"
#include "widgets/outside_image.h"

namespace quorvel {

// One key's load: shared with the load itself, which may end after the
// images went.
struct PlainImages::Load {
  bool done = false;
  std::optional<QImage> image;
};

const QImage* PlainImages::request(const Loader& loader, const Json& attrs, const QString& key,
                                   std::function<void()> loaded) {
  if (!loader || key.isEmpty()) return nullptr;
  auto it = _loads.find(key);
  if (it == _loads.end()) {
    auto load = std::make_shared<Load>();
    it = _loads.emplace(key, load).first;
    // Captures nothing: the coroutine can outlive this lambda object, so what it needs is passed
    // by value into its own frame.
    auto run = [](std::shared_ptr<Load> pending, Loader fetch, Json nodeAttrs,
                  std::function<void()> done) -> QCoro::Task<> {
      std::optional<QByteArray> bytes;
      try {
        bytes = co_await fetch(nodeAttrs);
      } catch (...) {
        // A throwing loader ends like one that gave no bytes: the record stays `done` without an
        // image, and later requests for that key find it and start nothing.
        bytes.reset();
      }
      pending->done = true;
      if (bytes) {
        QImage image = decodeOutsideImage(*bytes);
        if (!image.isNull()) pending->image = std::move(image);
      }
      if (done) done();
    };
    startDetached(run(load, loader, attrs, std::move(loaded)));
  }
  const auto& load = it->second;
  return load->done && load->image ? &*load->image : nullptr;
}

const QImage* PlainImages::loaded(const QString& key) const {
  const auto it = _loads.find(key);
  if (it == _loads.end() || !it->second->done || !it->second->image) return nullptr;
  return &*it->second->image;
}

}  // namespace quorvel
