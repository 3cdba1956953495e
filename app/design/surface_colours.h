#pragma once

// Colours mixed from a token set's roles that several pages share.

#include <QColor>

#include "design/quorvel_tokens.h"

namespace quorvel {

// The accent at 8 % over the surface colour: a faint accent wash that stays
// opaque wherever the surface is (an active boxed button, a chip).
QColor accentSubtle(const QuorvelTokens& tokens);
// Halfway between the low surface (canvas) and the surface colour: the
// background of the writing page's top bar and of its preview's header.
QColor writingBarColor(const QuorvelTokens& tokens);

}  // namespace quorvel
