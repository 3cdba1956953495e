#pragma once

// Where a link, a notification, a search result or a cited source leads inside
// the application, whichever form (desktop or phone) shows it: a paper
// (optionally at a page, an annotation or a passage) or an area of a project.
// Controllers build targets and hand them to AppHost::open; each form's
// navigation turns them into its own routes.

#include <QString>

#include <optional>
#include <variant>

#include "models/json.h"

namespace quorvel {

enum class ProjectArea {
  library,
  analytics,
  progress,
  discover,
  graph,
  compare,
  writing,
  notes,
  ask,
  people,
  settings
};

QString projectAreaName(ProjectArea area);
// The area whose name equals the text exactly (case-sensitive), or none.
std::optional<ProjectArea> projectAreaByName(const QString& name);

struct PaperTarget {
  QString projectId;
  qint64 paperId = 0;
  std::optional<int> page;  // 1-based
  std::optional<QString> anchor;
  std::optional<int> passage;

  bool operator==(const PaperTarget&) const = default;
};

struct ProjectTarget {
  QString projectId;
  ProjectArea area = ProjectArea::library;
  std::optional<QString> item;    // a thread, note, writing or comparison id, or "new"
  std::optional<QString> detail;  // for the library: the folder id

  bool operator==(const ProjectTarget&) const = default;
};

using LinkTarget = std::variant<PaperTarget, ProjectTarget>;

// For diagnostics only: "PaperTarget(P, 42, 3, null, null)".
QString linkTargetText(const LinkTarget& target);

// The target of a link to the web application ("/workspace/<project>/…"), or
// none.
std::optional<LinkTarget> linkTargetForUrl(const QString& text);
// The target of a push payload: its "link" when that leads somewhere, else its
// "project_id" and "paper_id"; none without a project.
std::optional<LinkTarget> linkTargetForPush(const Json& payload);

}  // namespace quorvel
