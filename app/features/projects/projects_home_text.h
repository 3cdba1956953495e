#pragma once

// The wording and the small decisions of the projects home, kept apart from
// the widgets so that both forms share them and tests read them as tables:
// the card's "edited" ages, member line and menu, the greeting and summary,
// the invitation sentences, the dialog messages and the empty states.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/people.h"
#include "models/project.h"

namespace quorvel {

// ---- Value sets of the section, in display order -------------------------------

struct KeyLabel {
  QString key;
  QString label;
};
const QList<KeyLabel>& projectTabs();
const QList<KeyLabel>& projectSorts();
const QList<KeyLabel>& projectLayouts();
// The label of the sort key; "Recently edited" for a key not in the table.
QString projectSortLabel(const QString& key);

// ---- Ages and counts -------------------------------------------------------------

// "just now", "3 days ago", "a while ago" for no time. Ages that fall between
// two steps of the ladder keep the step below ("4 weeks ago", "12 months ago").
QString editedLabel(const std::optional<QDateTime>& time, const QDateTime& now);
// "any moment now", "tomorrow" or "in 5 days".
QString daysUntilLabel(const QDateTime& time, const QDateTime& now);
// "1 paper", "1,204 papers".
QString papersLabel(qint64 count);
// "1 other", "7 others".
QString othersLabel(qint64 count);
// The first word of the trimmed name; empty for none.
QString firstNameOf(const std::optional<QString>& name);

// ---- Cards -------------------------------------------------------------------------

struct CardPerson {
  // The member's user id, "you" for the user.
  QString key;
  QString name;
  bool isYou = false;
  std::optional<ProjectMemberPreview> member;

  [[nodiscard]] QString userId() const { return member ? member->userId : QString(); }
  [[nodiscard]] bool hasAvatar() const { return member && member->hasAvatar; }
};

struct CardPeople {
  // At most four, the user first.
  QList<CardPerson> faces;
  qint64 overflow = 0;
  QString label;
  QString tooltip;
};

CardPeople cardPeople(const Project& project, const std::optional<QString>& userId);

// 0 to 4 into the palette blue, green, purple, orange, teal.
int hueIndexFor(const QString& id);

enum class ProjectAction { open, rename, archive, unarchive, remove, leave, restore, removePermanently };

struct ProjectMenuEntry {
  // A rule between the ordinary and the danger items.
  bool divider = false;
  ProjectAction action = ProjectAction::open;
  QString label;
  bool danger = false;
};

// The card menu: it depends only on the project's deletion and archive state,
// the user's role and permissions. Empty means no menu button.
QList<ProjectMenuEntry> projectMenuFor(const Project& project);

struct AboutLine {
  QString text;
  // The sentence drawn in the danger colour after `text`.
  QString dangerText;
  bool italic = false;
  int maxLines = 2;
};

// The line under a card's name; none for a list row without a description.
std::optional<AboutLine> aboutLine(const Project& project, bool grid, const QDateTime& now);

// ---- Page ------------------------------------------------------------------------

// "Good morning" (before 12), "Good afternoon" (before 18), else "Good
// evening", followed by ", " and the name when there is one.
QString greetingFor(int hour, const QString& name);
QString homeSummary(qint64 activeCount, qint64 activePaperTotal);
// "All projects" while the resume card shows, else "Projects".
QString sectionHeading(bool resumeShown);
// "Page 2 · 134 projects".
QString pagingLine(qint64 page, qint64 total);
// "3 projects match “graph”".
QString matchLine(qint64 total, const QString& query);

// What the section's body shows, first match wins.
enum class ProjectsBodyKind { loading, error, projects, offline, empty, changed };
struct ProjectsBodyInputs {
  bool loadingOrSearching = false;
  bool anyVisible = false;
  bool hasError = false;
  bool online = true;
  // The loaded page belongs to the current tab, sort and query.
  bool pageMatches = false;
  qint64 total = 0;
  qint64 pageNumber = 1;
};
ProjectsBodyKind projectsBodyFor(const ProjectsBodyInputs& inputs);
extern const QString kProjectsOfflineMessage;
extern const QString kProjectsChangedMessage;

// The resume card shows only on the active tab without a search, with at
// least two active projects and a project to resume.
bool showsResumeCard(const QString& tab, const QString& query, qint64 activeCount, bool hasResume);

struct EmptyProjectsText {
  QString title;
  QString text;
  // "Clear search", "Create your first project" or none.
  QString action;
  bool firstSteps = false;
};
EmptyProjectsText emptyProjectsText(const QString& tab, const QString& query, qint64 purgeDays);

struct FirstStep {
  QString title;
  QString text;
};
const QList<FirstStep>& firstSteps();
// The columns of the first steps at this width: 1 to 3.
int firstStepsColumns(double width);

// ---- Dialogs ---------------------------------------------------------------------

QString deleteProjectQuestion(const Project& project);
QString permanentDeleteText(const Project& project);
// The typed text, trimmed, is the stored name exactly.
bool permanentDeleteConfirmed(const QString& typed, const Project& project);
QString leaveProjectTitle(const QString& name);

// ---- Invitations -----------------------------------------------------------------

// "a Viewer", "an Editor".
QString roleWithArticle(const QString& role);
QString invitationSentence(const ReceivedInvitation& invitation);
// The line under the sentence: the transfer note for an ownership offer, else
// the quoted message; empty for none.
QString invitationNote(const ReceivedInvitation& invitation);
// "Expires in 2 days"; never below 0 days.
QString expiresLabel(const QDateTime& time, const QDateTime& now);

}  // namespace quorvel
