#include "models/wire/wire_fixture.h"

#include <QFile>

#include <stdexcept>

namespace quorvel::test {

JsonPtr wireFixture(const char* file) {
  const QString path = QStringLiteral(QUORVEL_WIRE_TESTDATA) + u'/' + QString::fromUtf8(file);
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + path.toStdString());
  const QByteArray bytes = in.readAll();
  // Throws nlohmann's parse_error, with the position, on a malformed fixture.
  return shareJson(Json::parse(bytes.constData(), bytes.constData() + bytes.size()));
}

}  // namespace quorvel::test
