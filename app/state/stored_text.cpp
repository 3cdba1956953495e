#include "state/stored_text.h"

#include "data/store/local_store.h"

namespace quorvel {

namespace {

// Coroutines over copied values: a call outlives neither the key nor the
// function that started it.
QCoro::Task<std::optional<QString>> readStoredText(LocalStore* store, QString key) {
  co_return co_await store->value(std::move(key));
}

QCoro::Task<> writeStoredText(LocalStore* store, QString key, QString text) {
  co_await store->setValue(std::move(key), std::move(text));
}

}  // namespace

StoredText storedTextOf(LocalStore& store, QString key) {
  LocalStore* target = &store;
  StoredText text;
  text.read = [target, key] { return readStoredText(target, key); };
  text.write = [target, key](QString value) { return writeStoredText(target, key, std::move(value)); };
  return text;
}

}  // namespace quorvel
