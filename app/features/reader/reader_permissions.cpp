/*
 * Works out the reader's rights from a project. An absent or archived project gives none;
 * otherwise projectCan decides each right by its key.
 */
#include "features/reader/reader_permissions.h"

#include "features/projects/project_permissions.h"
#include "models/project.h"

namespace quorvel {

// Every field defaults to true, so an empty initialiser grants everything; a new right must keep
// that default.
ReaderPermissions ReaderPermissions::all() { return {}; }

ReaderPermissions ReaderPermissions::none() {
  return {.canAnnotate = false,
          .canComment = false,
          .canEditLibrary = false,
          .canExport = false,
          .canEditWriting = false};
}

ReaderPermissions ReaderPermissions::of(const std::optional<Project>& project) {
  // Dereferencing picks the overload for a plain Project, so this does not call itself.
  return project ? of(*project) : none();
}

ReaderPermissions ReaderPermissions::of(const Project& project) {
  // Archived projects are read-only for everyone, their owner included.
  if (project.isArchived()) return none();
  return {.canAnnotate = projectCan(project, QStringLiteral("annotations.share")),
          .canComment = projectCan(project, QStringLiteral("comment")),
          .canEditLibrary = projectCan(project, QStringLiteral("library.edit")),
          .canExport = projectCan(project, QStringLiteral("export")),
          .canEditWriting = projectCan(project, QStringLiteral("writing.edit"))};
}

}  // namespace quorvel
