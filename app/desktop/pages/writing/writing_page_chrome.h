#pragma once

// The writing page's claim on the workspace chrome: the save status of the
// open file (from its live session, the time it was last seen to settle and
// what may be edited) and the find field in the chrome's search place. The
// chrome is claimed again only when the status changes, so a keystroke in a
// live file claims nothing.

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

#include "desktop/pages/writing/writing_page_rules.h"
#include "services/writing_collab_session.h"

namespace quorvel {

class Clock;
class DesktopServices;
class WritingController;
class WritingFind;
class WritingPage;

class WritingPageChrome : public QObject {
  Q_OBJECT
 public:
  WritingPageChrome(WritingPage& page, DesktopServices& services, WritingController& writing,
                    WritingFind& find);
  ~WritingPageChrome() override;

  // Follows the live session's state: the time of the last save is the
  // moment the session was seen to settle.
  void followSession(const WritingCollabSession* session, std::optional<CollabState> state,
                     std::optional<CollabState> last);
  // Claims the chrome when the status moved since the last claim.
  void claim();
  // Gives the chrome back; the page claims it again when shown anew.
  void release();
  [[nodiscard]] int claims() const { return _claims; }

 private:
  [[nodiscard]] std::optional<ChromeStatus> status() const;

  WritingPage& _page;
  DesktopServices& _services;
  QPointer<WritingController> _writing;
  WritingFind& _find;
  Clock& _clock;
  std::optional<QDateTime> _savedAt;
  std::optional<ChromeStatus> _claimedStatus;
  bool _claimed = false;
  int _claims = 0;
};

}  // namespace quorvel
