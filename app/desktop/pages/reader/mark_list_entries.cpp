/*
 * Derives what the annotations panel shows from the filters, marks and palette, without widgets or
 * state of its own. For the chips, markChips() builds the list, markChipOn() tells which is active
 * and chooseMarkChip() changes the filters it was read from. For the rows, shownMarks() applies
 * filter and search, and its page order is what markGroups() needs to group by page. uniqueKeys()
 * serves both chips and rows, so that elements with equal names can still be told apart.
 */
#include "desktop/pages/reader/mark_list_entries.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "desktop/pages/reader/reader_format.h"
#include "features/reader/reader_mark_filters.h"
#include "features/reader/reader_permissions.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

int annotationsPanelWidth(double bodyWidth) {
  if (bodyWidth >= 1280) return 376;
  // 30% of the body within 180 to 376: a body of 1000 gives 300, one of 500 gives 180. From about
  // 1253 up the result is already 376, so the width does not jump at 1280.
  return int(std::clamp(std::round(bodyWidth * 0.3), 180.0, 376.0));
}

namespace {

qint64 countMatching(const ReaderMarkFilters& filters, MarkFilter filter) {
  // The filter is passed in, so each count covers all marks whatever filter is active.
  return std::count_if(filters.marks().begin(), filters.marks().end(),
                       [&](const AnnotationMark& mark) { return filters.matches(mark, filter); });
}

MarkChip filterChip(const ReaderMarkFilters& filters, MarkFilter filter, const char* name) {
  MarkChip chip;
  chip.kind = MarkChip::Kind::filter;
  chip.filter = filter;
  chip.name = QLatin1String(name);
  chip.count = filter == MarkFilter::all ? filters.marks().size() : countMatching(filters, filter);
  return chip;
}

// An author chip is named by the first word of the author's name.
QString firstWord(const QString& name) {
  const qsizetype space = name.indexOf(QLatin1Char(' '));
  const QString word = space < 0 ? name : name.left(space);
  // A name that starts with a space has an empty first word and is used whole: "Ann Lee" gives
  // "Ann", " Ann" stays " Ann".
  return word.isEmpty() ? name : word;
}

}  // namespace

// The order of the chips here is their order on screen, and it also decides which of two namesakes
// keeps the plain key.
QList<MarkChip> markChips(const ReaderMarkFilters& filters, const QList<HighlightLabel>& palette) {
  const QList<AnnotationMark>& marks = filters.marks();
  QList<MarkChip> chips = {filterChip(filters, MarkFilter::all, "All"),
                           filterChip(filters, MarkFilter::mine, "Mine"),
                           filterChip(filters, MarkFilter::privateOnly, "Private"),
                           filterChip(filters, MarkFilter::shared, "Shared")};
  for (const HighlightLabel& colour : palette) {
    MarkChip chip;
    chip.kind = MarkChip::Kind::colour;
    chip.colourKey = colour.key;
    chip.name = colour.name;
    chip.count = std::count_if(marks.begin(), marks.end(),
                               [&](const AnnotationMark& mark) { return mark.colourKey() == colour.key; });
    chips.append(chip);
  }
  chips.append(filterChip(filters, MarkFilter::notes, "With notes"));
  chips.append(filterChip(filters, MarkFilter::drawings, "Drawings"));
  for (const MarkAuthor& author : filters.authors()) {
    MarkChip chip;
    chip.kind = MarkChip::Kind::author;
    chip.authorId = author.id;
    chip.name = firstWord(author.name);
    chip.count = author.count;
    chips.append(chip);
  }
  // Two authors called Ann, or a colour renamed "Mine", must not share a key.
  QList<QString> keys;
  // Keys come from the shown names, so renaming a colour changes its chip's key. A colour called
  // "Mine" comes after the filter and gets "reader-chip-Mine-2"; one called "Drawings" comes
  // before that filter and keeps the plain key.
  for (const MarkChip& chip : chips) keys.append(QStringLiteral("reader-chip-") + chip.name);
  keys = uniqueKeys(keys);
  for (qsizetype i = 0; i < chips.size(); ++i) chips[i].key = keys[i];
  return chips;
}

bool markChipOn(const ReaderMarkFilters& filters, const MarkChip& chip) {
  switch (chip.kind) {
    case MarkChip::Kind::colour:
      // With no colour filter set, the optional is empty and equals no key, so every colour chip
      // is off. The author case works the same way.
      return filters.colourFilter() == chip.colourKey;
    case MarkChip::Kind::author:
      return filters.memberFilter() == chip.authorId;
    case MarkChip::Kind::filter:
      break;
  }
  // While a colour or an author is chosen, filter() stands at `all`; without the first two tests
  // the "All" chip would light up beside the chosen one.
  return !filters.colourFilter() && !filters.memberFilter() && filters.filter() == chip.filter;
}

void chooseMarkChip(ReaderMarkFilters& filters, const MarkChip& chip) {
  // Read before anything is cleared, since afterwards the chip would look inactive and choosing it
  // again would turn it back on.
  const bool wasOn = markChipOn(filters, chip);
  // Toggling the active value switches it off. The check matters because a toggle without an
  // active value would switch one on. With yellow active, choosing "Mine" drops yellow, resets to
  // `all` and then sets `mine`; choosing yellow again stops after the reset.
  if (const auto colour = filters.colourFilter()) filters.toggleFilter(*colour);
  if (const auto member = filters.memberFilter()) filters.toggleMember(*member);
  filters.setFilter(MarkFilter::all);
  if (wasOn) return;
  switch (chip.kind) {
    case MarkChip::Kind::colour:
      filters.toggleFilter(chip.colourKey);
      break;
    case MarkChip::Kind::author:
      filters.toggleMember(chip.authorId);
      break;
    case MarkChip::Kind::filter:
      // `all` was already set above, so the "All" chip needs nothing more.
      if (chip.filter != MarkFilter::all) filters.setFilter(chip.filter);
      break;
  }
}

bool matchesMarkSearch(const AnnotationMark& mark, const QString& search) {
  // " #Method " becomes "method". A search of only "#" ends up empty and so keeps every mark, as
  // an empty search does.
  QString query = search.trimmed().toLower();
  const qsizetype hash = query.indexOf(QLatin1Char('#'));
  if (hash >= 0) query.remove(hash, 1);
  if (query.isEmpty()) return true;
  QList<QString> parts;
  if (const auto quote = mark.quote()) parts.append(*quote);
  if (mark.body()) parts.append(*mark.body());
  parts.append(markTags(mark));
  // Replies are read from the mark's raw wire data; a mark without them counts as having none.
  for (const ReplyWire& reply : AnnotationWire(mark.raw()).replies().value_or(QList<ReplyWire>())) {
    const QString body = reply.body().value_or(QString());
    if (!body.isEmpty()) parts.append(body);
  }
  // Joined with line breaks, so a query cannot match across the end of one part and the start of
  // the next: "ab" does not find a quote ending in "a" followed by a note starting with "b".
  return parts.join(QLatin1Char('\n')).toLower().contains(query);
}

QList<AnnotationMark> shownMarks(const ReaderMarkFilters& filters, const QString& search) {
  QList<AnnotationMark> shown;
  // Kept in a local so that begin() and end() belong to the same map.
  const auto byPage = filters.marksByPage();
  for (auto it = byPage.begin(); it != byPage.end(); ++it)
    for (const AnnotationMark& mark : it.value())
      if (matchesMarkSearch(mark, search)) shown.append(mark);
  return shown;
}

QList<MarkGroup> markGroups(const QList<AnnotationMark>& marks, MarkGrouping grouping,
                            const QList<HighlightLabel>& palette) {
  QList<MarkGroup> groups;
  if (grouping == MarkGrouping::page) {
    for (const AnnotationMark& mark : marks) {
      // Only the last group is compared: marks on pages 2, 2 and 5 give "p2" with two marks and
      // "p5" with one.
      if (groups.isEmpty() || groups.last().key != QStringLiteral("p%1").arg(mark.page()))
        groups.append(
            {QStringLiteral("p%1").arg(mark.page()), QStringLiteral("Page %1").arg(mark.page()), {}});
      groups.last().marks.append(mark);
    }
    // The marks arrive in page order; a page seen twice would be a second group.
    return groups;
  }
  // Starts with every mark and loses those of each palette colour in turn. What remains has no
  // colour or one the palette lacks, and goes into a last "No colour" group, so no mark drops out
  // of the list.
  QList<AnnotationMark> unplaced = marks;
  for (const HighlightLabel& colour : palette) {
    MarkGroup group{QStringLiteral("c") + colour.key, colour.name, {}};
    for (const AnnotationMark& mark : marks)
      if (mark.colourKey() == colour.key) group.marks.append(mark);
    unplaced.removeIf([&](const AnnotationMark& mark) { return mark.colourKey() == colour.key; });
    // Groups follow the palette's order, and a colour without marks gets no heading.
    if (!group.marks.isEmpty()) groups.append(std::move(group));
  }
  if (!unplaced.isEmpty()) groups.append({QStringLiteral("c-none"), QStringLiteral("No colour"), unplaced});
  return groups;
}

QList<QString> uniqueKeys(const QList<QString>& keys) {
  QSet<QString> used;
  QList<QString> out;
  out.reserve(keys.size());
  for (const QString& key : keys) {
    QString candidate = key;
    // Each numbered candidate is checked as well, since it may itself be a given key: "a", "a",
    // "a-2" become "a", "a-2", "a-2-2". The first of equal keys stays unchanged, and the output
    // has the order and length of the input.
    for (int n = 2; used.contains(candidate); ++n) candidate = key + QStringLiteral("-%1").arg(n);
    used.insert(candidate);
    out.append(candidate);
  }
  return out;
}

QList<QString> markRowKeys(const QList<AnnotationMark>& marks) {
  QList<QString> keys;
  for (const AnnotationMark& mark : marks) {
    // The id wins over the client id, so a row's key changes once a mark known only by its client
    // id receives an id.
    if (!mark.id().isEmpty()) {
      keys.append(QStringLiteral("mark-") + mark.id());
    } else if (mark.clientId() && !mark.clientId()->isEmpty()) {
      keys.append(QStringLiteral("mark-") + *mark.clientId());
    } else {
      // Numbered by position: two such marks get "mark-unnamed" and "mark-unnamed-2", and if the
      // first goes, the second takes over its key.
      keys.append(QStringLiteral("mark-unnamed"));
    }
  }
  return uniqueKeys(keys);
}

MarkSyncLine markSyncLine(qsizetype conflicts, qsizetype queued, bool online, const QString& syncAction) {
  MarkSyncLine line;
  // Conflicts come before the queue in the text, as the branches are tried in order. While online,
  // a queue reads as saving in the muted default tone; only offline does it become a notice.
  if (conflicts >= 1) {
    line.text = conflicts == 1 ? QStringLiteral("One note edited on two devices")
                               : QStringLiteral("%1 marks edited on two devices").arg(conflicts);
    line.tone = MarkSyncLine::Tone::danger;
  } else if (queued >= 1 && !online) {
    line.text = QStringLiteral("%1 %2 waiting to upload")
                    .arg(queued)
                    .arg(queued == 1 ? QStringLiteral("mark") : QStringLiteral("marks"));
    line.tone = MarkSyncLine::Tone::notice;
  } else if (queued == 0) {
    line.text = QStringLiteral("All marks synced");
  } else {
    line.text = QStringLiteral("Saving your marks\u2026");
  }
  // Set apart from the text above: with 2 conflicts and 3 queued marks offline, the line reports
  // the conflicts while the link still opens the queue. Otherwise the link takes the caller's
  // syncAction.
  line.viewQueue = queued >= 1 && !online;
  line.link = line.viewQueue ? QStringLiteral("View queue") : syncAction;
  return line;
}

QList<MarkRowAction> markRowActions(const AnnotationMark& mark, MarkRowRole role,
                                    const ReaderPermissions& permissions) {
  using Kind = MarkRowAction::Kind;
  QList<MarkRowAction> actions = {{Kind::open, QStringLiteral("Go to page %1").arg(mark.page())}};
  // Any visibility other than "project" counts as private here, so the user's own mark is then
  // offered for sharing.
  const bool shared = mark.visibility() == u"project";
  // Having made the mark is not enough: without the right to annotate, neither the share toggle
  // nor Delete appears.
  if (role.mine && permissions.canAnnotate) {
    actions.append(shared ? MarkRowAction{Kind::makePrivate, QStringLiteral("Make private")}
                          : MarkRowAction{Kind::share, QStringLiteral("Share with the project")});
    actions.append({Kind::divider, {}});
    // The third value marks the action as destructive; a divider sets it apart from the harmless
    // ones.
    actions.append({Kind::erase, QStringLiteral("Delete"), true});
  } else if (role.projectOwner && shared) {
    actions.append({Kind::divider, {}});
    actions.append({Kind::removeFromProject, QStringLiteral("Remove from the project"), true});
  }
  return actions;
}

std::optional<QString> markCopyText(const AnnotationMark& mark) {
  if (const auto quote = mark.quote()) return quote;
  // An empty note counts as no note, so the result is nullopt and not an empty string.
  if (mark.body() && !mark.body()->isEmpty()) return mark.body();
  return std::nullopt;
}

}  // namespace quorvel
