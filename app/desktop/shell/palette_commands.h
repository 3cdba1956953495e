#pragma once

// The command palette's model: its commands are desktop menu entries chosen
// by a fixed table and retitled, so the palette offers a command exactly when
// its menu entry is enabled; the filter keeps table order; the highlight
// wraps around the list.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "desktop/navigation/desktop_route.h"

namespace quorvel {

class DesktopServices;
class Paper;

struct PaletteCommand {
  QString title;
  Icon icon;
  std::optional<QString> keys;
  std::function<void()> action;
};

struct PaletteTableRow {
  const char* id;
  const char* title;
  Icon icon;
};

// The 20 rows, in the order they are offered.
const QList<PaletteTableRow>& paletteTable();

// The commands for the route: the menus built as signed in, with no text
// editor focused and none of the optional handlers.
QList<PaletteCommand> paletteCommands(DesktopServices& services, const DesktopRoute& route);

// The palette's query: the text trimmed and in lower case.
QString paletteQuery(const QString& text);
// The indices of the commands whose lower-cased title contains the query (a
// query from paletteQuery), in their order; all of them for an empty query.
QList<int> filterPaletteCommands(const QList<PaletteCommand>& commands, const QString& query);

// The highlight after a move of `step` rows from `selected` in a list of
// `count` rows, wrapping at both ends; none in an empty list.
std::optional<int> stepSelection(int selected, int step, int count);
// The highlighted row for a stored selection: clamped into the list.
std::optional<int> clampSelection(int selected, int count);

// "Lovelace et al. · 1843": the first author's last word ("Unknown author"
// without authors), " et al." for two or more, then the year when known.
QString paletteByline(const Paper& paper);

}  // namespace quorvel
