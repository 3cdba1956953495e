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

// Blockquotes nested `levels` deep as one new block at the start of the root
// fragment: items of client 78 at clocks 0.., the first one's parent the root
// type, each next one's the item before it (Yjs update format 1, base64).
inline std::string nestedUpdate(int levels) {
  QByteArray bytes;
  const auto varUint = [&bytes](quint64 value) {
    while (value > 0x7f) {
      bytes.append(char(0x80 | (value & 0x7f)));
      value >>= 7;
    }
    bytes.append(char(value));
  };
  const auto varString = [&](const QByteArray& text) {
    varUint(quint64(text.size()));
    bytes.append(text);
  };
  varUint(1);  // clients
  varUint(quint64(levels));
  varUint(78);  // client
  varUint(0);   // clock
  for (int i = 0; i < levels; ++i) {
    bytes.append(char(7));  // an item holding a shared type, its parent named
    if (i == 0) {
      varUint(1);  // the parent is a root type
      varString("default");
    } else {
      varUint(0);  // the parent is the item before
      varUint(78);
      varUint(quint64(i - 1));
    }
    varUint(3);  // an XML element
    varString("blockquote");
  }
  varUint(0);  // delete set
  return bytes.toBase64().toStdString();
}

}  // namespace quorvel::test
