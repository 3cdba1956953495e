#pragma once

// Lucide glyphs, shipped as monochrome SVGs in the assets folder and tinted at
// paint time with a colour token. The build copies exactly the icons listed
// here (CMake reads this list), so adding a line is all a new icon needs.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstring>
#include <optional>

class QPainter;

namespace quorvel {

// An icon: its Lucide name and its code point in the Lucide icon font.
struct Icon {
  const char* name = nullptr;
  char32_t codePoint = 0;

  [[nodiscard]] bool isNull() const { return !name; }
  friend bool operator==(const Icon& a, const Icon& b) {
    return a.name == b.name || (a.name && b.name && std::strcmp(a.name, b.name) == 0);
  }
};

// identifier, Lucide name, code point
#define QUORVEL_ICONS(X)                     \
  X(check, "check", 0xE06C)                  \
  X(triangleAlert, "triangle-alert", 0xE193) \
  X(cloudOff, "cloud-off", 0xE08D)           \
  X(x, "x", 0xE1B2)                          \
  X(trendingUp, "trending-up", 0xE191)       \
  X(minus, "minus", 0xE11C)                  \
  X(trendingDown, "trending-down", 0xE190)   \
  X(search, "search", 0xE151)                \
  X(chevronsRight, "chevrons-right", 0xE073) \
  X(arrowUpRight, "arrow-up-right", 0xE04D)  \
  X(keyRound, "key-round", 0xE4A3)           \
  X(settings, "settings", 0xE154)            \
  X(upload, "upload", 0xE19E)                \
  X(mailWarning, "mail-warning", 0xE367)     \
  X(info, "info", 0xE0F9)                    \
  X(fileText, "file-text", 0xE0CC)           \
  X(chevronDown, "chevron-down", 0xE06D)     \
  X(chevronRight, "chevron-right", 0xE06F)   \
  X(chevronLeft, "chevron-left", 0xE06E)     \
  X(chevronUp, "chevron-up", 0xE070)         \
  X(chevronsLeft, "chevrons-left", 0xE072)   \
  X(plus, "plus", 0xE13D)                    \
  X(ellipsis, "ellipsis", 0xE0B6)            \
  X(externalLink, "external-link", 0xE0B9)   \
  X(copy, "copy", 0xE09E)                    \
  X(trash2, "trash-2", 0xE18E)               \
  X(folder, "folder", 0xE0D7)                \
  X(folderOpen, "folder-open", 0xE247)       \
  X(folderPlus, "folder-plus", 0xE0D9)       \
  X(file, "file", 0xE0C0)                    \
  X(image, "image", 0xE0F6)                  \
  X(loaderCircle, "loader-circle", 0xE10A)   \
  X(circleAlert, "circle-alert", 0xE077)     \
  X(circleCheck, "circle-check", 0xE226)     \
  X(arrowLeft, "arrow-left", 0xE048)         \
  X(arrowRight, "arrow-right", 0xE049)       \
  X(pencil, "pencil", 0xE1F9)                \
  X(eye, "eye", 0xE0BA)                      \
  X(eyeOff, "eye-off", 0xE0BB)               \
  X(calendar, "calendar", 0xE063)            \
  X(tag, "tag", 0xE17F)                      \
  X(user, "user", 0xE19F)                    \
  X(users, "users", 0xE1A4)                  \
  X(logOut, "log-out", 0xE10E)               \
  X(refreshCw, "refresh-cw", 0xE145)         \
  X(sparkles, "sparkles", 0xE412)            \
  X(bookmark, "bookmark", 0xE060)            \
  X(star, "star", 0xE176)                    \
  X(filter, "filter", 0xE0DC)                \
  X(settings2, "settings-2", 0xE245)         \
  X(list, "list", 0xE106)                    \
  X(layoutGrid, "layout-grid", 0xE0FF)       \
  X(panelLeft, "panel-left", 0xE12A)         \
  X(messageSquare, "message-square", 0xE117) \
  X(bookOpen, "book-open", 0xE05F)           \
  X(link, "link", 0xE102)                    \
  X(lock, "lock", 0xE10B)                    \
  X(sun, "sun", 0xE178)                      \
  X(moon, "moon", 0xE11E)                    \
  X(monitor, "monitor", 0xE11D)              \
  X(squareCheck, "square-check", 0xE559)     \
  X(folderInput, "folder-input", 0xE334)     \
  X(mailOpen, "mail-open", 0xE363)           \
  X(mail, "mail", 0xE10F)                    \
  X(download, "download", 0xE0B2)            \
  X(gitCompare, "git-compare", 0xE359)       \
  X(quote, "quote", 0xE239)                  \
  X(arrowUpDown, "arrow-up-down", 0xE37D)    \
  X(hardDrive, "hard-drive", 0xE0ED)         \
  X(listChecks, "list-checks", 0xE1D0)       \
  X(send, "send", 0xE152)                    \
  X(stickyNote, "sticky-note", 0xE303)       \
  X(textCursor, "text-cursor", 0xE264)       \
  X(highlighter, "highlighter", 0xE0F4)      \
  X(underline, "underline", 0xE19A)          \
  X(strikethrough, "strikethrough", 0xE177)  \
  X(penLine, "pen-line", 0xE130)             \
  X(circle, "circle", 0xE076)                \
  X(squareDashed, "square-dashed", 0xE1CB)   \
  X(eraser, "eraser", 0xE28F)                \
  X(undo2, "undo-2", 0xE2A1)                 \
  X(redo2, "redo-2", 0xE2A0)                 \
  X(clock, "clock", 0xE087)                  \
  X(fileX, "file-x", 0xE0CD)                 \
  X(fileSearch, "file-search", 0xE0CB)       \
  X(coins, "coins", 0xE097)                  \
  X(pause, "pause", 0xE12E)                  \
  X(listFilter, "list-filter", 0xE460)       \
  X(flaskConical, "flask-conical", 0xE0D5)   \
  X(bell, "bell", 0xE059)                    \
  X(languages, "languages", 0xE0FE)          \
  X(laptop, "laptop", 0xE1CD)                \
  X(tablet, "tablet", 0xE17E)                \
  X(smartphone, "smartphone", 0xE163)        \
  X(pin, "pin", 0xE259)                      \
  X(library, "library", 0xE100)              \
  X(arrowUp, "arrow-up", 0xE04A)             \
  X(lightbulb, "lightbulb", 0xE1C2)          \
  X(zap, "zap", 0xE1B4)                      \
  X(repeat, "repeat", 0xE146)                \
  X(rotateCcw, "rotate-ccw", 0xE148)         \
  X(type, "type", 0xE198)                    \
  X(split, "split", 0xE440)                  \
  X(table2, "table-2", 0xE2F9)               \
  X(columns3, "columns-3", 0xE099)           \
  X(keyboard, "keyboard", 0xE284)            \
  X(shield, "shield", 0xE158)                \
  X(palette, "palette", 0xE1DD)              \
  X(webhook, "webhook", 0xE374)              \
  X(plug, "plug", 0xE37F)                    \
  X(activity, "activity", 0xE038)            \
  X(inbox, "inbox", 0xE0F7)                  \
  X(globe, "globe", 0xE0E8)                  \
  X(wallet, "wallet", 0xE204)

namespace icons {
#define QUORVEL_DECLARE_ICON(id, name, codePoint) inline constexpr Icon id{name, codePoint};
QUORVEL_ICONS(QUORVEL_DECLARE_ICON)
#undef QUORVEL_DECLARE_ICON
}  // namespace icons

QList<Icon> allIcons();
// The icon a ledger or price row names by its key; the lightning bolt for a
// key the application does not draw.
Icon creditIcon(const QString& key);
// The listed icon with that code point of the Lucide font.
std::optional<Icon> iconForCodePoint(char32_t codePoint);

// The icon at a square size in logical pixels, tinted with the colour, for a
// device pixel ratio. Cached by icon, size, colour and ratio; a null pixmap when
// the icon's file is missing.
QPixmap iconPixmap(const Icon& icon, double size, const QColor& colour, double devicePixelRatio);

// Paints the icon centred in the rectangle at `size`, using the painter's
// device pixel ratio.
void paintIcon(QPainter& painter, const QRectF& rect, const Icon& icon, double size, const QColor& colour);

}  // namespace quorvel
