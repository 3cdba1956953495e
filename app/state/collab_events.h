#pragma once

// The live co-editing session's view of a project's event stream.

#include "services/writing_collab_session.h"

namespace quorvel {

class ProjectSession;

// Every event of the project session's stream, and its end when the session
// is disposed.
CollabEventSource projectEvents(ProjectSession* session);

}  // namespace quorvel
