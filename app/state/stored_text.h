#pragma once

// One text kept under a key of the local store's key-value table, as a pair
// of asynchronous calls: what a controller among the views keeps its settings
// through, so it never holds the store. Tests hand it a map instead.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class LocalStore;

struct StoredText {
  // None when nothing is kept under the key.
  std::function<QCoro::Task<std::optional<QString>>()> read;
  std::function<QCoro::Task<>(QString)> write;
};

// The pair over `store`, which outlives everything that holds the pair.
StoredText storedTextOf(LocalStore& store, QString key);

}  // namespace quorvel
