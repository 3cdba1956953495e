#include "engine/testing/test_app.h"

namespace quorvel::test {

QString testAppFolder() { return QStringLiteral(QUORVEL_TEST_APP_FOLDER); }

}  // namespace quorvel::test
