#pragma once

// The images of the document's image nodes, loaded once per key through the
// host's loader (the editor never fetches) and kept while the editor lives.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "models/json.h"

class QImage;

namespace quorvel {

class PlainImages {
 public:
  using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(Json)>;

  // The key's image once loaded; none while it loads, when it failed, or
  // without a loader. The first ask of a key starts its one load, and
  // `loaded` runs when that load ends (so the caller lays out again).
  const QImage* request(const Loader& loader, const Json& attrs, const QString& key,
                        std::function<void()> loaded);
  // The key's image if it is already loaded; never starts a load.
  [[nodiscard]] const QImage* loaded(const QString& key) const;
  [[nodiscard]] int count() const { return int(_loads.size()); }

 private:
  struct Load;
  std::map<QString, std::shared_ptr<Load>> _loads;
};

}  // namespace quorvel
