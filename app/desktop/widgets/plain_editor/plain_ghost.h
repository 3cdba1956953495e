#pragma once

// A suggestion shown greyed after the caret at the end of a textblock until
// the user takes it (Tab) or it goes. Typing its own beginning keeps it and
// shortens it; anything else drops it.

#include <QString>

namespace quorvel {

class PlainTextblock;

struct PlainGhost {
  QString html;  // as it was offered
  qint64 position = 0;
  QString text;   // what is left of it to show
  QString typed;  // what the user typed of it so far

  // Whether text typed into a field (not yet sent) keeps the suggestion: the
  // field ends at `fieldEnd`, held `base` and now holds `now`.
  [[nodiscard]] bool keptWhileTyping(qint64 fieldEnd, const QString& base, const QString& now) const;
  // After an edit that left the caret at `head`: when the user typed the
  // suggestion's beginning there, that part is taken off it (true); false
  // when the suggestion goes.
  bool advance(const PlainTextblock* textblock, qint64 head);
  // What accepting inserts: once the user typed its beginning, only the rest
  // goes in, as text (the formatting of a half-typed suggestion is not kept).
  [[nodiscard]] QString acceptedHtml() const;
};

}  // namespace quorvel
