/*
 * Turns a project session into an event source: calling it connects the session's signals to the
 * caller's callbacks for as long as the context object lives.
 */
#include "state/collab_events.h"

#include <QPointer>

#include "state/project_session.h"

namespace quorvel {

CollabEventSource projectEvents(ProjectSession* session) {
  // QPointer becomes null once the session is deleted, so a source called later can tell.
  QPointer<ProjectSession> kept(session);
  return
      [kept](QObject* context, std::function<void(const SseEvent&)> onEvent, std::function<void()> onEnded) {
        if (!kept) {
          // A stream already gone counts as down from the start.
          if (onEnded) onEnded();
          return;
        }
        QObject::connect(kept, &ProjectSession::eventArrived, context, std::move(onEvent));
        if (onEnded) QObject::connect(kept, &ProjectSession::eventsEnded, context, std::move(onEnded));
      };
}

}  // namespace quorvel
