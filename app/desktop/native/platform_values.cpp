/*
 * Converts hot keys to and from their stored text, and builds the type groups and proposed names
 * of file dialogs. Writing and reading a hot key go through a pair of opposite mappings between Qt
 * key values and stored identifiers, which must be changed together. GlobalShortcut's equality
 * compares the stored texts, so a change to the mapping also changes which combinations count as
 * equal.
 */
#include "desktop/native/platform_values.h"

#include <Qt>

#include "data/api_file.h"

namespace quorvel {

namespace {

// Takes 64 bits so that an identifier read from text is range-checked before it is narrowed.
bool isPrintableKey(qint64 key) { return key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde; }

// Keys beyond the printable range that a hot key may use.
bool isKnownSpecialKey(qint64 key) {
  // Shift, Control, Meta and Alt lie between PageDown and F1 in Qt's numbering, so a bare modifier
  // is no hot key.
  return (key >= Qt::Key_Escape && key <= Qt::Key_PageDown) || (key >= Qt::Key_F1 && key <= Qt::Key_F35) ||
         key == Qt::Key_Menu || key == Qt::Key_Help;
}

}  // namespace

GlobalShortcut GlobalShortcut::quickCapture() { return {Qt::Key_N, true, true, false}; }

// Qt numbers letter keys by their upper-case code, so Key_N (78) becomes 110, while Key_5 stays
// 53.
qint64 GlobalShortcut::logicalKeyId(int qtKey) {
  if (isPrintableKey(qtKey)) return QChar(qtKey).toLower().unicode();
  if (isKnownSpecialKey(qtKey)) return qtKey;
  return 0;
}

// Undoes logicalKeyId: 110 becomes 78, Key_N. Refusing 78 itself leaves each letter a single
// stored form.
std::optional<int> GlobalShortcut::keyOfLogicalId(qint64 id) {
  if (isPrintableKey(id)) {
    // Upper-case letters are no identifiers of their own: the key is the letter.
    if (id >= 'A' && id <= 'Z') return std::nullopt;
    return static_cast<int>(QChar(static_cast<char16_t>(id)).toUpper().unicode());
  }
  if (isKnownSpecialKey(id)) return static_cast<int>(id);
  return std::nullopt;
}

QString GlobalShortcut::storageValue() const {
  QString flags;
  if (primary) flags += QLatin1Char('P');
  if (shift) flags += QLatin1Char('S');
  if (alt) flags += QLatin1Char('A');
  return flags + QLatin1Char(':') + QString::number(logicalKeyId(key));
}

std::optional<GlobalShortcut> GlobalShortcut::fromStorage(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return std::nullopt;
  // Empty pieces are kept, so ":32" gives "" and "32" and reads as Space without modifiers, while
  // "P:110:1" gives three pieces and is refused.
  const QStringList pieces = text.split(QLatin1Char(':'));
  if (pieces.size() != 2) return std::nullopt;
  bool ok = false;
  const qint64 id = pieces[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  const auto key = keyOfLogicalId(id);
  if (!key) return std::nullopt;
  const QString& flags = pieces[0];
  // The flags are looked up, not matched by position: "ASP:110" is read and would be written back
  // as "PSA:110".
  return GlobalShortcut{*key, flags.contains(QLatin1Char('P')), flags.contains(QLatin1Char('S')),
                        flags.contains(QLatin1Char('A'))};
}

FileTypeGroup FileTypeGroup::pdf() {
  return {QStringLiteral("PDF"), {QStringLiteral("pdf")}, {QStringLiteral("application/pdf")}};
}

// The two lists do not pair up by index: jpg and jpeg share image/jpeg.
FileTypeGroup FileTypeGroup::images() {
  return {QStringLiteral("Images"),
          {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")},
          {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp")}};
}

std::optional<FileTypeGroup> FileTypeGroup::forSaving(const QStringList& extensions) {
  // Must come before first(), which needs a non-empty list.
  if (extensions.isEmpty()) return std::nullopt;
  return FileTypeGroup{extensions.first().toUpper(), extensions, {}};
}

QString FileTypeGroup::filter() const {
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString suggestedSaveName(const QString& suggested) {
  return safeBaseName(suggested).value_or(QStringLiteral("download"));
}

}  // namespace quorvel
