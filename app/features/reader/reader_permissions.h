#pragma once

// The five rights every part of the reader reads, condensed once from the
// open project so that no part asks the project itself. The controller and
// the page read the same value: no right until the project record has
// arrived (an archived or read-only project must never offer a change, even
// for a moment), then the record's.

#include <QString>

#include <optional>

namespace quorvel {

class Project;

struct ReaderPermissions {
  bool canAnnotate = true;     // "annotations.share"
  bool canComment = true;      // "comment"
  bool canEditLibrary = true;  // "library.edit"
  bool canExport = true;       // "export"
  bool canEditWriting = true;  // "writing.edit"

  // Every right.
  static ReaderPermissions all();
  // No right: an archived project, or one whose record has not arrived.
  static ReaderPermissions none();
  // The rights in `project`; none when there is none yet.
  static ReaderPermissions of(const std::optional<Project>& project);
  static ReaderPermissions of(const Project& project);

  friend bool operator==(const ReaderPermissions&, const ReaderPermissions&) = default;
};

}  // namespace quorvel
