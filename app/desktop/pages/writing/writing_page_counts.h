#pragma once

// The word and citation counts of the writing page. Counting walks the
// whole file, so it stays off the keystroke path: a text that differs from
// the one counted last is counted once typing pauses, the first text of a
// file at once. The outline's counts describe the writing as the service
// last stored it; they are shown moved by what the open file gained or lost
// since.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/clock.h"
#include "desktop/pages/writing/writing_page_rules.h"
#include "features/writing/source_syntax.h"
#include "services/writing_collab_session.h"

namespace quorvel {

class WritingController;

class WritingPageCounts : public QObject {
  Q_OBJECT
 public:
  // Counts of a file being typed in are taken again after this pause.
  static constexpr auto kPause = std::chrono::milliseconds(800);

  // `recounted` is called when counts taken after a pause changed what the
  // page shows; `shown` says whether the page still shows.
  WritingPageCounts(WritingController& writing, Clock& clock, std::function<bool()> shown,
                    std::function<void()> recounted);

  // Counts the open file (now, or after the typing pause) and follows the
  // outline.
  void follow();
  // Follows the live session's state: settled (opened or saved), its text is
  // the one the service stores, from which its next outline is made.
  void followSession(const WritingCollabSession* session, std::optional<CollabState> state,
                     std::optional<CollabState> last);

  // The open file's own counts.
  [[nodiscard]] FileCounts counts() const { return _counts; }
  [[nodiscard]] int runs() const { return _runs; }
  // The word and cited counts the editor column shows.
  [[nodiscard]] FileCounts shown() const;

 private:
  void countText();
  void recount();
  void followOutline();

  QPointer<WritingController> _writing;
  Clock& _clock;
  std::function<bool()> _shown;
  std::function<void()> _recounted;
  std::optional<QString> _countedText;
  FileCounts _counts;
  int _runs = 0;
  QString _countedFile;
  std::unique_ptr<TimerHandle> _timer;
  // The file's own counts of the text the outline was made from, taken when
  // the outline or the file changed.
  struct OutlineBase {
    const void* outline = nullptr;
    QString fileId;
    FileCounts counts;
  };
  std::optional<OutlineBase> _outlineBase;
  // The live file's text as last seen saved, and the file's id.
  std::optional<std::pair<QString, QString>> _savedText;
};

}  // namespace quorvel
