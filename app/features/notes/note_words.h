#pragma once

// The words of a note body, as the note's word count shows them: runs of
// characters between white space, a wiki link standing for the words of its
// label ("[[paper:42|Graph methods]]" two, "[[note:7]]" none).

#include <QStringView>

namespace quorvel {

int noteWordCount(QStringView markdown);

}  // namespace quorvel
