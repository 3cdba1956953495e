#pragma once

// What the command palette finds in the open project for a typed text: the
// few papers that match it best, then the project's notes among the note
// link targets. The palette lists them below its commands.

#include <QList>
#include <QString>

#include <QCoroTask>

#include "models/paper.h"
#include "models/project_note.h"

namespace quorvel {

class QuorvelApi;

struct PaletteFinds {
  static constexpr int kPapers = 6;
  static constexpr int kNotes = 6;

  QList<Paper> papers;
  // Only targets of kind "note"; asked for only when the papers came.
  QList<NoteLinkTarget> notes;
};

// Never fails: a request that fails finds nothing and goes to the error log.
// Runs on the facade alone, so it may outlive the palette that asked.
QCoro::Task<PaletteFinds> findInProject(QuorvelApi& api, QString projectId, QString text);

}  // namespace quorvel
