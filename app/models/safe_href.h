#pragma once

// The one check of link addresses that enter a rich document, from the user
// or from pasted and imported content: only web addresses, mail addresses and
// places inside the document can be linked.

#include <QString>

namespace quorvel {

// Trimmed, not empty, free of control characters and spaces, and starting
// with "http://", "https://", "mailto:" or "#" (any letter case).
bool isSafeHref(const QString& address);

}  // namespace quorvel
