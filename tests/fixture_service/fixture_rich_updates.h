#pragma once

// Shared rich-document updates that the client's bundle cannot make, for
// tests of how the client meets documents written by newer editors.

#include <QByteArray>

#include <string>

namespace quorvel::test {

// One XML element of a type this version does not know ("mermaid") in the
// root fragment, as a newer editor writes it: one item of client 77 at clock
// 0 with no origins, and no deletions (Yjs update format 1, base64).
inline std::string unknownElementUpdate() {
  QByteArray bytes;
  const auto varString = [&bytes](const QByteArray& text) {
    bytes.append(char(text.size()));
    bytes.append(text);
  };
  bytes.append(char(1));   // clients
  bytes.append(char(1));   // structs of the client
  bytes.append(char(77));  // client
  bytes.append(char(0));   // clock
  bytes.append(char(7));   // an item holding a shared type, its parent named
  bytes.append(char(1));   // the parent is a root type
  varString("default");
  bytes.append(char(3));  // an XML element
  varString("mermaid");
  bytes.append(char(0));  // delete set
  return bytes.toBase64().toStdString();
}

}  // namespace quorvel::test
