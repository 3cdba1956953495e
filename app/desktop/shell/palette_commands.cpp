/*
 * Turns the desktop menus into the palette's list and holds the pure helpers that filter it, move
 * its highlight and format a paper's byline. paletteCommands indexes the menu entries by id, then
 * walks paletteTable, so the table sets order, title and icon while the menu entry supplies the
 * keys and the action. The filter returns indices into that list, and the two selection helpers
 * work on positions in a list of a given length.
 */
#include "desktop/shell/palette_commands.h"

#include <QHash>

#include <algorithm>

#include "desktop/shell/desktop_menus.h"
#include "models/paper.h"

namespace quorvel {

// Built once, on the first call. Each id has to match a menu entry's id; a row without a match is
// silently left out of the palette.
const QList<PaletteTableRow>& paletteTable() {
  static const QList<PaletteTableRow> table = {
      {"projects", "All projects", icons::layoutGrid},
      {"library", "Library", icons::bookOpen},
      {"graph", "Library as graph", icons::sparkles},
      {"select_papers", "Select papers to compare", icons::check},
      {"new_comparison", "New comparison", icons::plus},
      {"reader", "Reader", icons::fileText},
      {"ask", "Ask the library", icons::messageSquare},
      {"compare", "Saved comparisons", icons::list},
      {"writing", "Writing", icons::pencil},
      {"notes", "Notes", icons::bookmark},
      {"discover", "Discover papers to cite", icons::search},
      {"overview", "Overview", icons::trendingUp},
      {"people", "People", icons::users},
      {"project_settings", "Project settings", icons::settings2},
      {"import", "Import PDF…", icons::upload},
      {"offline", "Offline and sync", icons::refreshCw},
      {"profile", "Profile", icons::user},
      {"settings", "Settings", icons::settings},
      {"credits", "Plan & credits", icons::star},
      {"this_computer", "This computer", icons::monitor},
  };
  return table;
}

QList<PaletteCommand> paletteCommands(DesktopServices& services, const DesktopRoute& route) {
  QHash<QString, DesktopMenuEntry> byId;
  for (const DesktopMenuDefinition& menu : desktopMenus(services, route, true)) {
    for (const DesktopMenuEntry& entry : menu.entries) {
      // Should two entries share an id, the later one replaces the earlier.
      if (!entry.separator) byId.insert(entry.id, entry);
    }
  }
  QList<PaletteCommand> commands;
  for (const PaletteTableRow& row : paletteTable()) {
    const auto found = byId.constFind(QString::fromUtf8(row.id));
    if (found == byId.constEnd() || !found->runnable()) continue;
    commands << PaletteCommand{QString::fromUtf8(row.title), row.icon, found->keys(), found->action};
  }
  return commands;
}

QString paletteQuery(const QString& text) { return text.trimmed().toLower(); }

QList<int> filterPaletteCommands(const QList<PaletteCommand>& commands, const QString& query) {
  QList<int> kept;
  kept.reserve(commands.size());
  for (int i = 0; i < commands.size(); ++i) {
    if (query.isEmpty() || commands.at(i).title.contains(query, Qt::CaseInsensitive)) kept << i;
  }
  return kept;
}

// The stored selection is clamped before the move, since the list may have shrunk. The second
// modulo handles negative steps: from 0 with step -1 in 5 rows, -1 % 5 is -1, plus 5 gives row 4.
std::optional<int> stepSelection(int selected, int step, int count) {
  if (count <= 0) return std::nullopt;
  const int from = std::clamp(selected, 0, count - 1);
  return ((from + step) % count + count) % count;
}

// Stops at the ends instead of wrapping: 7 in a list of 3 becomes 2.
std::optional<int> clampSelection(int selected, int count) {
  if (count <= 0) return std::nullopt;
  return std::clamp(selected, 0, count - 1);
}

QString paletteByline(const Paper& paper) {
  QString author = QStringLiteral("Unknown author");
  const QList<QString>& authors = paper.authors();
  if (!authors.isEmpty()) {
    // Skipping empty parts keeps a trailing space from giving an empty last word: "Ada Lovelace "
    // still yields "Lovelace".
    const QStringList words = authors.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    author = words.isEmpty() ? authors.front().trimmed() : words.back();
    if (authors.size() >= 2) author += QStringLiteral(" et al.");
  }
  const QString year = paper.year() ? QString::number(*paper.year()) : QString();
  return (author + QStringLiteral(" · ") + year).trimmed();
}

}  // namespace quorvel
