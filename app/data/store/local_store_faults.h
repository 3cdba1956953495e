#pragma once

// Faults of the offline copy for the tests of the layers above the store:
// they break the store the way a damaged database would, so that a caller's
// handling of a failed read can be shown without SQL outside the store.

#include <QString>

#include "data/store/local_store.h"
#include "data/store/sql_connection.h"
#include "test_support.h"

namespace quorvel::test {

// Every later read of the paper page texts fails.
inline void losePageTexts(LocalStore& store) {
  auto drop = [](SqlConnection& connection) { connection.execute(QStringLiteral("DROP TABLE paper_text")); };
  test::await(store.database().run(std::move(drop)));
}

// Every later write to the outbox fails, and the transaction around it with it.
inline void loseOutbox(LocalStore& store) {
  auto drop = [](SqlConnection& connection) { connection.execute(QStringLiteral("DROP TABLE outbox")); };
  test::await(store.database().run(std::move(drop)));
}

// Every later read or write of a cached record fails.
inline void loseRecords(LocalStore& store) {
  auto drop = [](SqlConnection& connection) { connection.execute(QStringLiteral("DROP TABLE records")); };
  test::await(store.database().run(std::move(drop)));
}

// Every later change or read of the offline scopes fails.
inline void loseOfflineScopes(LocalStore& store) {
  auto drop = [](SqlConnection& connection) {
    connection.execute(QStringLiteral("DROP TABLE offline_scopes"));
  };
  test::await(store.database().run(std::move(drop)));
}

}  // namespace quorvel::test
