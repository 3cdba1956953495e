#pragma once

// The one check of link addresses that enter a note from its text: web and
// mail addresses and places inside the document pass, every other scheme
// (script, file, data, ...) and every relative path is refused.
//
// A stand-in kept small on purpose: the rich documents carry the same rule,
// and one of the two goes when both meet.

#include <QString>

namespace quorvel {

// The trimmed address is not empty, holds no control character or space,
// and begins with "http://", "https://", "mailto:" or "#" (any case).
bool isSafeHref(const QString& address);

}  // namespace quorvel
