#include "models/wire/wire_fixture.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

namespace quorvel::test {

namespace {

// The checkout's folder of service answers. Read at run time, not compiled
// in: an absolute path in the flags would make every other checkout miss the
// compiler cache. CTest gives the checkout; a program started by hand in a
// preset's build folder (build/<preset>/app) finds it two folders up.
QString testdataFolder() {
  QString root = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
  if (root.isEmpty()) root = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
  return root + QStringLiteral("/app/models/wire/testdata");
}

}  // namespace

JsonPtr wireFixture(const char* file) {
  const QString path = testdataFolder() + u'/' + QString::fromUtf8(file);
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + path.toStdString());
  const QByteArray bytes = in.readAll();
  // Throws nlohmann's parse_error, with the position, on a malformed fixture.
  return shareJson(Json::parse(bytes.constData(), bytes.constData() + bytes.size()));
}

}  // namespace quorvel::test
