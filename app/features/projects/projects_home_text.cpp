/*
 * Turns projects, counts, times and invitations into the sentences and small choices the projects
 * home shows. The functions work from their arguments, the current time included, and keep no
 * state beyond constant tables, so the same input gives the same answer and no order of calls
 * matters. Small helpers carry the shared rules: one rounding of days serves both the purge and
 * the expiry wording, and one paper count serves the summary and the delete dialogs. The choices
 * of menu, body and empty state are chains of tests in which the first match wins, so their order
 * is part of the behaviour.
 */
#include "features/projects/projects_home_text.h"

#include <QRegularExpression>

#include <cstdlib>

#include "state/sync_status.h"

namespace quorvel {

namespace {

// Only exactly 1 is singular, so zero reads "0 days". The unit must be a word that takes a plain
// "s".
QString counted(qint64 count, const QString& unit) {
  return QString::number(count) + u' ' + unit + (count == 1 ? QString() : QStringLiteral("s"));
}

QString ago(qint64 count, const QString& unit) { return counted(count, unit) + QStringLiteral(" ago"); }

// Whole hours from now until the time, toward zero, then days rounded up.
qint64 daysAhead(const QDateTime& time, const QDateTime& now) {
  // 59 minutes make 0 hours and so 0 days, 24 hours make 47 / 24 = 1 day, and 25 hours make 48 /
  // 24 = 2 days.
  const qint64 hours = now.secsTo(time) / 3600;
  // Adding 23 rounds up only for positive hours. Past times divide directly: -30 hours give -1,
  // where (-30 + 23) / 24 would give 0.
  if (hours <= 0) return hours / 24;
  return (hours + 23) / 24;
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

const QList<KeyLabel>& projectTabs() {
  static const QList<KeyLabel> tabs{
      {"active", "Active"}, {"archived", "Archived"}, {"deleted", "Recently deleted"}};
  return tabs;
}

// The first entry doubles as the fallback of projectSortLabel, so the table must not be empty and
// reordering it changes that fallback.
const QList<KeyLabel>& projectSorts() {
  static const QList<KeyLabel> sorts{
      {"recent", "Recently edited"}, {"name", QStringLiteral("Name A–Z")}, {"papers", "Most papers"}};
  return sorts;
}

const QList<KeyLabel>& projectLayouts() {
  static const QList<KeyLabel> layouts{{"grid", "Grid view"}, {"list", "List view"}};
  return layouts;
}

QString projectSortLabel(const QString& key) {
  for (const KeyLabel& sort : projectSorts()) {
    if (sort.key == key) return sort.label;
  }
  return projectSorts().first().label;
}

// Each unit is derived from the one before by whole division, so ages round down: 5400 seconds are
// 90 minutes, then "1 hour ago". A time in the future gives negative seconds and reads "just now".
QString editedLabel(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return QStringLiteral("a while ago");
  const qint64 seconds = time->secsTo(now);
  if (seconds < 60) return QStringLiteral("just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return ago(minutes, QStringLiteral("minute"));
  const qint64 hours = minutes / 60;
  if (hours < 24) return ago(hours, QStringLiteral("hour"));
  const qint64 days = hours / 24;
  if (days < 7) return ago(days, QStringLiteral("day"));
  // From here months and years are both counted from days, not from weeks or months, so rounding
  // does not add up: 400 days are 13 months of 30 days but read "1 year ago".
  const qint64 weeks = days / 7;
  if (weeks < 4) return ago(weeks, QStringLiteral("week"));
  // 28 and 29 days are past four weeks but short of a month of 30 days.
  const qint64 months = days / 30;
  if (months < 1) return ago(weeks, QStringLiteral("week"));
  if (months < 12) return ago(months, QStringLiteral("month"));
  // 360 to 364 days are twelve months but not yet a year of 365.
  const qint64 years = days / 365;
  if (years < 1) return ago(months, QStringLiteral("month"));
  return ago(years, QStringLiteral("year"));
}

// Less than a whole hour ahead, or already past, reads "any moment now". One to 24 whole hours
// read "tomorrow", and 25 read "in 2 days".
QString daysUntilLabel(const QDateTime& time, const QDateTime& now) {
  const qint64 days = daysAhead(time, now);
  if (days <= 0) return QStringLiteral("any moment now");
  if (days == 1) return QStringLiteral("tomorrow");
  return QStringLiteral("in %1 days").arg(days);
}

QString papersLabel(qint64 count) {
  return formatCount(count) + (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
}

QString othersLabel(qint64 count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" other") : QStringLiteral(" others"));
}

QString firstNameOf(const std::optional<QString>& name) {
  // Trimming comes before the split, since a leading blank would make the first piece empty. A
  // missing name and one of blanks alone both end as an empty string.
  const QString trimmed = name ? name->trimmed() : QString();
  if (trimmed.isEmpty()) return {};
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return trimmed.split(blanks).first();
}

// Splits the previews into the user and the others, then builds the faces, label and tooltip from
// the two. The previews may cover only some of the members, so the numbers come from otherCount
// and the names from the previews.
CardPeople cardPeople(const Project& project, const std::optional<QString>& userId) {
  std::optional<ProjectMemberPreview> own;
  QList<ProjectMemberPreview> others;
  for (const ProjectMemberPreview& member : project.memberPreviews()) {
    // Without a user id nobody is recognised as the user, and a preview with an empty id always
    // counts as another member.
    if (userId && !member.userId.isEmpty() && member.userId == *userId) {
      own = member;
    } else {
      others.append(member);
    }
  }
  // The larger figure wins, so the count never falls below the people actually listed. Two others
  // previewed in a project of 9 members give max(2, 8) = 8, and a member count of 0 gives 0 rather
  // than -1.
  const qint64 otherCount = std::max<qint64>(others.size(), project.memberCount() - 1);

  // The user leads the list even when no preview matched; the entry then has no member and so no
  // avatar.
  QList<CardPerson> persons{{QStringLiteral("you"), QStringLiteral("You"), true, own}};
  QStringList firstNames;
  QStringList names{QStringLiteral("You")};
  for (const ProjectMemberPreview& member : others) {
    persons.append({member.userId, member.name, false, member});
    // Blank names are left out here, so firstNames can be shorter than others, and the label below
    // must check its size rather than otherCount alone.
    if (const QString first = firstNameOf(member.name); !first.isEmpty()) firstNames << first;
    names << member.name;
  }

  CardPeople people;
  people.faces = persons.mid(0, 4);
  if (otherCount <= 0) {
    people.label = QStringLiteral("Only you");
  } else if (firstNames.isEmpty()) {
    // This case must precede those below, which call first() on a list that may not be empty.
    people.label = QStringLiteral("You and ") + othersLabel(otherCount);
  } else if (otherCount == 1) {
    people.label = QStringLiteral("You and ") + firstNames.first();
  } else if (otherCount == 2 && firstNames.size() >= 2) {
    people.label = QStringLiteral("You, %1 and %2").arg(firstNames[0], firstNames[1]);
  } else {
    // Also takes two others of whom only one has a usable name: "You, Ada and 1 other". With 8
    // others it reads "You, Ada and 7 others".
    people.label =
        QStringLiteral("You, ") + firstNames.first() + QStringLiteral(" and ") + othersLabel(otherCount - 1);
  }
  // otherCount + 1 is everyone including the user: with 8 others and 4 faces, 9 - 4 = 5 remain.
  people.overflow = std::max<qint64>(0, otherCount + 1 - people.faces.size());
  people.tooltip = names.join(QStringLiteral(", "));
  return people;
}

// The same id always gets the same index, so changing the arithmetic would recolour existing
// projects. For "p1" the hash is 112 * 31 + 49 = 3521, and 3521 % 5 = 1.
int hueIndexFor(const QString& id) {
  qint32 hash = 0;
  for (qsizetype i = 0; i < id.size(); ++i) {
    const QChar unit = id.at(i);
    // A well-formed surrogate pair counts once, as its first unit.
    if (unit.isHighSurrogate() && i + 1 < id.size() && id.at(i + 1).isLowSurrogate()) ++i;
    // The multiplication is done unsigned because signed overflow is undefined, while unsigned
    // arithmetic wraps. The result is then read back as a signed 32-bit value.
    hash = static_cast<qint32>(static_cast<quint32>(hash) * 31u + unit.unicode());
  }
  // Widened to 64 bits before taking the absolute value, because the lowest 32-bit value has no
  // positive counterpart in 32 bits.
  return static_cast<int>(std::llabs(static_cast<qint64>(hash)) % 5);
}

QList<ProjectMenuEntry> projectMenuFor(const Project& project) {
  QList<ProjectMenuEntry> items;
  // A deleted project has its own menu and returns early, so none of the ordinary items can
  // appear. Without the delete permission the list stays empty.
  if (project.deletedAt()) {
    if (!project.can(QStringLiteral("project.delete"))) return items;
    items.append({false, ProjectAction::restore, QStringLiteral("Restore project"), false});
    // The empty braces leave a divider's action at the first enumerator, which is open, so callers
    // must test `divider` before acting on an entry.
    items.append({true, {}, {}, false});
    items.append({false, ProjectAction::removePermanently, QStringLiteral("Delete permanently…"), true});
    return items;
  }
  const bool archived = project.isArchived();
  items.append({false, ProjectAction::open, QStringLiteral("Open workspace"), false});
  // An archived project cannot be renamed from the menu until it is moved back to active.
  if (project.can(QStringLiteral("project.edit")) && !archived)
    items.append({false, ProjectAction::rename, QStringLiteral("Rename & describe"), false});
  if (project.can(QStringLiteral("project.archive"))) {
    items.append(archived ? ProjectMenuEntry{false, ProjectAction::unarchive, "Move back to active", false}
                          : ProjectMenuEntry{false, ProjectAction::archive, "Archive", false});
  }
  // Gathered separately so that the divider is added only when something follows it. A member with
  // no permissions gets Open workspace, the divider and Leave project; an owner is not offered
  // leaving.
  QList<ProjectMenuEntry> danger;
  if (project.can(QStringLiteral("project.delete")))
    danger.append({false, ProjectAction::remove, QStringLiteral("Delete…"), true});
  if (!project.isOwner())
    danger.append({false, ProjectAction::leave, QStringLiteral("Leave project…"), true});
  if (!danger.isEmpty()) {
    items.append({true, {}, {}, false});
    items.append(danger);
  }
  return items;
}

std::optional<AboutLine> aboutLine(const Project& project, bool grid, const QDateTime& now) {
  AboutLine line;
  line.maxLines = grid ? 4 : 2;
  if (const auto deleted = project.deletedAt()) {
    // The space after the full stop separates this text from dangerText, which is drawn right
    // after it and stays empty without a purge time. A deleted project's description is not shown.
    line.text = QStringLiteral("Deleted ") + editedLabel(deleted, now) + QStringLiteral(". ");
    if (const auto purge = project.purgeAt())
      line.dangerText = QStringLiteral("Permanently deleted ") + daysUntilLabel(*purge, now) + u'.';
    return line;
  }
  const QString description = project.description().trimmed();
  if (!description.isEmpty()) {
    line.text = description;
    return line;
  }
  if (!grid) return std::nullopt;
  line.italic = true;
  line.maxLines = 2;
  // The prompt to add a description appears under the same condition as the rename item in
  // projectMenuFor, so it is shown only to those who can act on it.
  line.text = project.can(QStringLiteral("project.edit")) && !project.isArchived()
                  ? QStringLiteral("No description yet — add one to rank papers better.")
                  : QStringLiteral("No description yet.");
  return line;
}

QString greetingFor(int hour, const QString& name) {
  const QString greeting = hour < 12   ? QStringLiteral("Good morning")
                           : hour < 18 ? QStringLiteral("Good afternoon")
                                       : QStringLiteral("Good evening");
  return name.isEmpty() ? greeting : greeting + QStringLiteral(", ") + name;
}

// No active projects gives a prompt instead of a count. Otherwise 3 projects and 1204 papers read
// "You have 3 active projects holding 1,204 papers."
QString homeSummary(qint64 activeCount, qint64 activePaperTotal) {
  if (activeCount == 0) return QStringLiteral("Create a project to start collecting and reading papers.");
  const QString projects = activeCount == 1
                               ? QStringLiteral("1 active project")
                               : QString::number(activeCount) + QStringLiteral(" active projects");
  return QStringLiteral("You have ") + projects + QStringLiteral(" holding ") +
         papersLabel(activePaperTotal) + u'.';
}

QString sectionHeading(bool resumeShown) {
  return resumeShown ? QStringLiteral("All projects") : QStringLiteral("Projects");
}

QString pagingLine(qint64 page, qint64 total) {
  return QStringLiteral("Page %1 · %2 ").arg(page).arg(total) +
         (total == 1 ? QStringLiteral("project") : QStringLiteral("projects"));
}

// The query is joined on rather than passed through arg(), so a "%1" typed by the user stays as
// typed.
QString matchLine(qint64 total, const QString& query) {
  return QString::number(total) +
         (total == 1 ? QStringLiteral(" project matches ") : QStringLiteral(" projects match ")) +
         QStringLiteral("“") + query + QStringLiteral("”");
}

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be local to this source.
const QString kProjectsOfflineMessage =
    QStringLiteral("Connect to load projects. Cached projects are available offline.");
const QString kProjectsChangedMessage =
    QStringLiteral("Projects on this page have changed. Refresh projects to see the current list.");

ProjectsBodyKind projectsBodyFor(const ProjectsBodyInputs& in) {
  // Loading shows only while there is nothing else to show, so a refresh leaves visible projects
  // on screen. An error, by contrast, replaces even visible projects.
  if (in.loadingOrSearching && !in.anyVisible && !in.hasError) return ProjectsBodyKind::loading;
  if (in.hasError) return ProjectsBodyKind::error;
  if (in.anyVisible) return ProjectsBodyKind::projects;
  if (!in.online) return ProjectsBodyKind::offline;
  // From here on the service is reachable and nothing is visible. Total 0 on page 1 is empty,
  // while total 0 on page 2, or total 3 on page 1, means the list moved under the reader and falls
  // through to changed.
  if (!in.pageMatches || (in.total < 1 && in.pageNumber == 1)) return ProjectsBodyKind::empty;
  return ProjectsBodyKind::changed;
}

bool showsResumeCard(const QString& tab, const QString& query, qint64 activeCount, bool hasResume) {
  // A query of blanks alone counts as no search, as it does in emptyProjectsText.
  return tab == u"active" && query.trimmed().isEmpty() && activeCount >= 2 && hasResume;
}

// A search outranks the tab, so an archived tab with a query reads "No matches" rather than
// "Nothing archived". An unknown tab key is treated as active in both halves.
EmptyProjectsText emptyProjectsText(const QString& tab, const QString& query, qint64 purgeDays) {
  const QString trimmed = query.trimmed();
  if (!trimmed.isEmpty()) {
    const QString which = tab == u"archived"  ? QStringLiteral("archived")
                          : tab == u"deleted" ? QStringLiteral("deleted")
                                              : QStringLiteral("active");
    return {QStringLiteral("No matches"),
            QStringLiteral("No ") + which + QStringLiteral(" projects match “") + trimmed +
                QStringLiteral("”. Try another word or check the other tabs."),
            QStringLiteral("Clear search"), false};
  }
  if (tab == u"archived") {
    return {QStringLiteral("Nothing archived"),
            QStringLiteral(
                "Archive a finished project to keep it out of the way. It stays readable and searchable."),
            {},
            false};
  }
  if (tab == u"deleted") {
    return {QStringLiteral("Nothing recently deleted"),
            QStringLiteral("Deleted projects wait here for %1 days before they are removed for good.")
                .arg(purgeDays),
            {},
            false};
  }
  // Only this case asks for the first steps, since it is reached without a search and outside the
  // archived and deleted tabs.
  return {QStringLiteral("Start your first project"),
          QStringLiteral(
              "A project is one research question with its own library of papers, folders and drafts."),
          QStringLiteral("Create your first project"), true};
}

const QList<FirstStep>& firstSteps() {
  static const QList<FirstStep> steps{{"Describe the question", "It's how papers get ranked for relevance."},
                                      {"Add papers", "Upload PDFs or find them in Discover."},
                                      {"Read, ask & write", "Everything stays filed in one place."}};
  return steps;
}

int firstStepsColumns(double width) {
  // The cast drops the fraction: width 371 gives 383 / 192, so 1 column, and 372 gives 384 / 192 =
  // 2. The third column starts at 564, and the clamp keeps a width of 0 at one column.
  const int columns = static_cast<int>((width + 12) / 192);
  return std::clamp(columns, 1, 3);
}

QString deleteProjectQuestion(const Project& project) {
  QString text = QStringLiteral("Delete ") + project.name() + QStringLiteral(" and its ") +
                 papersLabel(project.paperCount()) + QStringLiteral("? It moves to Recently deleted for ") +
                 QString::number(project.purgeAfterDays()) + QStringLiteral(" days.");
  // The user is taken off the member count, so a project of one adds no sentence and a project of
  // two adds "Its 1 other member loses access until you restore it."
  const qint64 others = project.memberCount() - 1;
  if (others > 0) {
    text += QStringLiteral(" Its ") + QString::number(others) + QStringLiteral(" other ") +
            (others == 1 ? QStringLiteral("member loses") : QStringLiteral("members lose")) +
            QStringLiteral(" access until you restore it.");
  }
  return text;
}

QString permanentDeleteText(const Project& project) {
  return QStringLiteral("This removes ") + project.name() + QStringLiteral(" and its ") +
         papersLabel(project.paperCount()) +
         QStringLiteral(
             " with their PDFs and figures, and everything else stored for it. It cannot be undone.");
}

bool permanentDeleteConfirmed(const QString& typed, const Project& project) {
  // The comparison is case-sensitive: "graphs" does not confirm a project named "Graphs".
  return typed.trimmed() == project.name();
}

QString leaveProjectTitle(const QString& name) { return QStringLiteral("Leave ") + quoted(name) + u'?'; }

QString roleWithArticle(const QString& role) {
  const QString label = roleLabel(role);
  // Looks at the first letter of the label, not of the role key, and only capitals count as
  // vowels. The empty check guards at(0).
  const bool vowel = !label.isEmpty() && QStringLiteral("AEIOU").contains(label.at(0));
  return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + label;
}

QString invitationSentence(const ReceivedInvitation& invitation) {
  // An empty string counts as missing, so an inviter with a blank name field falls through to the
  // email, then the masked email, then "Someone".
  const auto present = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
  const QString inviter = present(invitation.invitedByName)    ? *invitation.invitedByName
                          : present(invitation.invitedByEmail) ? *invitation.invitedByEmail
                          : present(invitation.maskedEmail)    ? *invitation.maskedEmail
                                                               : QStringLiteral("Someone");
  // The owner role is an offer to transfer the project, so it gets its own sentence without a role
  // at the end.
  if (invitation.role == u"owner")
    return inviter + QStringLiteral(" wants to make you the owner of ") + quoted(invitation.projectName) +
           u'.';
  return inviter + QStringLiteral(" invited you to ") + quoted(invitation.projectName) +
         QStringLiteral(" as ") + roleWithArticle(invitation.role) + u'.';
}

QString invitationNote(const ReceivedInvitation& invitation) {
  // The transfer note takes the place of the inviter's message, which is not shown for an
  // ownership offer.
  if (invitation.role == u"owner") return QStringLiteral("You would pay for its credit-costing tasks.");
  const QString message = invitation.message ? invitation.message->trimmed() : QString();
  return message.isEmpty() ? QString() : quoted(message);
}

QString expiresLabel(const QDateTime& time, const QDateTime& now) {
  // Rounds as daysAhead does, so 25 hours read "Expires in 2 days". A time already past is held at
  // 0 and reads "Expires in 0 days".
  const qint64 days = std::max<qint64>(0, daysAhead(time, now));
  return QStringLiteral("Expires in ") + counted(days, QStringLiteral("day"));
}

}  // namespace quorvel
