#pragma once

// The content tabs that are built, plugged into a paper detail pane. The
// library page calls this once for each pane it makes.

namespace quorvel {

class PaperDetailPane;

void installPaperContentTabs(PaperDetailPane& pane);

}  // namespace quorvel
