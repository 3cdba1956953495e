#pragma once

// The evidence table leaves the program as a CSV file that spreadsheet
// programs open, and its cells hold text that members typed and text taken
// from papers. A field that begins with "=", "+", "-", "@", a tab or a
// carriage return is read by those programs as a formula, so such a field is
// given a leading apostrophe; a plain number ("-2", "+3.5") is left as it is,
// and so are the quoting and every other byte of the file.

#include <QByteArray>

namespace quorvel {

[[nodiscard]] QByteArray neutralizeCsvFormulas(const QByteArray& csv);

}  // namespace quorvel
