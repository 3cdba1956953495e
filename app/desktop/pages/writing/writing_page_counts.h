#pragma once

// The word and citation counts of the writing page. Counting walks the
// whole file (tens of milliseconds at ten thousand lines), so it stays off the
// keystroke path and off the event loop: a text that differs from the one
// counted last is counted on a worker once typing has paused for kPause
// (every key pushes the pause back), and the answer is taken on the event
// loop only while no newer text or file came since it was asked for. The
// first text of a file is counted at once. The outline's counts describe the
// writing as the service last stored it; they are shown moved by what the
// open file gained or lost since.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/clock.h"
#include "desktop/pages/writing/writing_page_rules.h"
#include "features/writing/source_syntax.h"
#include "services/writing_collab_session.h"

class QThreadPool;

namespace quorvel {

class WritingController;

class WritingPageCounts : public QObject {
  Q_OBJECT
 public:
  // Counts of a file being typed in are taken again after this pause.
  static constexpr auto kPause = std::chrono::milliseconds(800);

  // `recounted` is called when counts taken after a pause changed what the
  // page shows; `shown` says whether the page still shows.
  // The counts after a pause run on a thread of `pool` (the process's pool
  // when null).
  WritingPageCounts(WritingController& writing, Clock& clock, std::function<bool()> shown,
                    std::function<void()> recounted, QThreadPool* pool = nullptr);
  ~WritingPageCounts() override;
  void setPool(QThreadPool& pool) { _pool = &pool; }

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
  // A count of a paused file is running on the worker.
  [[nodiscard]] bool counting() const { return _counting > 0; }
  // The word and cited counts the editor column shows.
  [[nodiscard]] FileCounts shown() const;

 private:
  void countText();
  void recount();
  // Counts `text` on the worker and takes the answer while `generation` is
  // still the current one.
  QCoro::Task<> countInBackground(QString fileId, WritingFormat format, QString text);
  [[nodiscard]] quint64 liveRevision() const;
  void take(const QString& fileId, const QString& text, FileCounts counts);
  void followOutline();
  // Counts the text an outline was made from on the worker.
  QCoro::Task<> countOutlineBase(const void* outline, QString fileId, WritingFormat format, QString text);

  QPointer<WritingController> _writing;
  Clock& _clock;
  std::function<bool()> _shown;
  std::function<void()> _recounted;
  std::optional<QString> _countedText;
  FileCounts _counts;
  int _runs = 0;
  QString _countedFile;
  std::unique_ptr<TimerHandle> _timer;
  QThreadPool* _pool;
  // The live text's revision the pause was last started for (a key that
  // moves it pushes the pause back), and the one last handed to the worker.
  // Revisions, not texts: holding the text would make the session copy all
  // of it on the next key.
  quint64 _waitingRevision = 0;
  std::optional<quint64> _askedRevision;
  // Grows with every newer text or file, so a count asked for before it
  // answers nothing.
  qint64 _generation = 0;
  int _counting = 0;
  // Grows with every outline base taken again.
  qint64 _outlineGeneration = 0;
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
