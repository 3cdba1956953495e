#pragma once

// The phone reader's sheets: the comment on a passage and the list of the
// paper's highlights.

#include <QString>

#include <functional>
#include <optional>

#include "features/comments/highlight_labels.h"
#include "models/annotation_mark.h"

class QWidget;

namespace quorvel {

class ReaderController;
class TSheetLayer;

// The comment sheet: the passage, a field and Cancel / "Post comment".
// Answers the trimmed text (possibly empty), or none when cancelled.
TSheetLayer* showCommentSheet(QWidget* host, const QString& quote, std::optional<HighlightLabel> current,
                              const QString& initial, std::function<void(std::optional<QString>)> answer);
// The highlights sheet: answers the chosen mark, or none.
TSheetLayer* showHighlightsSheet(QWidget* host, const ReaderController& reader,
                                 std::function<void(std::optional<AnnotationMark>)> answer);

}  // namespace quorvel
