#pragma once

// Text from outside the program (titles, names, notes, tags from the service
// or other members) shown as text, never read as markup. Qt reads a tooltip,
// and a label left on the automatic format, as HTML when it merely looks like
// HTML, and its rich text loads `<img src>` from local files: a title of
// `<img src=/dev/zero>` would read without end. Every tooltip the views set
// goes through plainToolTip, and the views make their QLabels with
// plainLabel; the `plain_text` test checks the sources for both.

#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace quorvel {

// The tooltip that shows `text` as written: unchanged when Qt would show it
// as plain text anyway, else escaped into rich text that says the same.
[[nodiscard]] QString plainToolTip(const QString& text);

// A label whose text is always plain (rich text only by an explicit
// setTextFormat, with every outside piece escaped by the caller).
[[nodiscard]] QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);

class QuorvelTokens;

// Rich text the program builds with colours from the token set: a colour
// written into the markup is fixed there, so the label builds its markup again
// from the set in force whenever the theme changes. The caller sets the label
// to rich text, and the builder escapes every outside piece it puts in.
void setThemedRichText(QLabel* label, std::function<QString(const QuorvelTokens& tokens)> html);

}  // namespace quorvel
