#pragma once

// Views here rebuild their content as a whole; a control of the old content
// is often what asked for the rebuild, so the old content must outlive the
// event it is handling.

class QWidget;

namespace quorvel {

// Hides `widget`, takes it out of its parent's layout and widget tree (so
// lookups and layouts see only the new content) and deletes it after the
// current event. Null does nothing.
void retireLater(QWidget* widget);

}  // namespace quorvel
