/*
 * Converts between a LibraryPlace and its query string, and derives changed copies of a place.
 * parse decodes the parameters, gets the scope fields through parseLibraryScope and withScope,
 * then reads the rest; encode writes the pairs in one fixed order and leaves out what is unset.
 * The copying methods leave the original as it was, and qHash goes with the equality declared in
 * the header.
 */
#include "models/library_place.h"

#include <QHash>

#include <limits>

#include "models/query_form.h"

namespace quorvel {

namespace {

const QString smartPrefix = QStringLiteral("__smart__:");

bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

LibraryScope parseLibraryScope(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return AllPapersScope{};
  // The prefix settles the matter: "__smart__:4" gives smart folder 4, while "__smart__:0" and
  // "__smart__:x" mean all papers without a try at the other forms.
  if (text->startsWith(smartPrefix)) {
    const auto id = queryInteger(text->mid(smartPrefix.size()));
    if (id && *id > 0) return SmartFolderScope{*id};
    return AllPapersScope{};
  }
  if (*text == QStringLiteral("__fav__")) return ShelfScope{LibraryShelf::favourites};
  if (*text == QStringLiteral("__arch__")) return ShelfScope{LibraryShelf::archived};
  if (*text == QStringLiteral("__trash__")) return ShelfScope{LibraryShelf::deleted};
  // Zero and negative numbers pass too: "-3" is folder -3.
  if (const auto id = queryInteger(*text)) return FolderScope{*id};
  return AllPapersScope{};
}

std::optional<QString> encodeLibraryScope(const LibraryScope& scope) {
  if (const auto* folder = std::get_if<FolderScope>(&scope)) return QString::number(folder->folderId);
  if (const auto* smart = std::get_if<SmartFolderScope>(&scope)) {
    return smartPrefix + QString::number(smart->smartFolderId);
  }
  if (const auto* shelf = std::get_if<ShelfScope>(&scope)) {
    // A shelf without a case here would fall through to the end and be written as all papers.
    switch (shelf->shelf) {
      case LibraryShelf::favourites:
        return QStringLiteral("__fav__");
      case LibraryShelf::archived:
        return QStringLiteral("__arch__");
      case LibraryShelf::deleted:
        return QStringLiteral("__trash__");
    }
  }
  return std::nullopt;
}

LibraryPlace LibraryPlace::parse(const std::optional<QString>& text) {
  // One parameter that cannot be decoded costs the whole text: "folder=3&q=%zz" loses its folder
  // too.
  const auto parameters = decodeQuery(text.value_or(QString()));
  if (!parameters) return {};
  LibraryPlace place;
  // withScope sets just the field that fits the scope, which keeps the rule that at most one of
  // the three is set.
  const auto scoped = place.withScope(parseLibraryScope(parameters->value(QStringLiteral("folder"))));
  place.folderId = scoped.folderId;
  place.shelf = scoped.shelf;
  place.smartFolderId = scoped.smartFolderId;
  place.paperId = nonEmptyParameter(*parameters, QStringLiteral("paper"));
  // A paper hides a note: "note=n1&paper=5" opens paper 5 and no note.
  if (!place.paperId) place.noteId = nonEmptyParameter(*parameters, QStringLiteral("note"));
  place.graph = parameters->value(QStringLiteral("view")) == QStringLiteral("graph");
  place.query = nonEmptyParameter(*parameters, QStringLiteral("q"));
  place.topic = nonEmptyParameter(*parameters, QStringLiteral("topic"));
  place.tag = nonEmptyParameter(*parameters, QStringLiteral("tag"));
  if (const auto year = nonEmptyParameter(*parameters, QStringLiteral("published_year"))) {
    const auto value = queryInteger(*year);
    // The length is that of the text, so "2021" passes while "19" and "20201" do not. The test
    // against 0 is still needed, as "-199" has four characters too.
    if (year->size() == 4 && value && *value >= 0) place.publishedYear = static_cast<int>(*value);
  }
  // These three belong to an open paper; "page=3&tab=notes" alone sets nothing.
  if (place.paperId) {
    place.tab = nonEmptyParameter(*parameters, QStringLiteral("tab"));
    place.find = nonEmptyParameter(*parameters, QStringLiteral("find"));
    if (const auto page = nonEmptyParameter(*parameters, QStringLiteral("page"))) {
      const auto value = queryInteger(*page);
      // The upper bound keeps the cast to int from changing the number. A page of 0 is dropped,
      // but its paper stays open.
      if (value && *value >= 1 && *value <= std::numeric_limits<int>::max())
        place.page = static_cast<int>(*value);
    }
  }
  place.selecting = parameters->value(QStringLiteral("select")) == QStringLiteral("1");
  return place;
}

QString LibraryPlace::encode() const {
  QueryPairs pairs;
  if (const auto folder = encodeLibraryScope(scope())) pairs.append({QStringLiteral("folder"), *folder});
  // Follows the same rule as parse: a paper hides the note, and tab, page and find are written
  // only with a paper.
  const bool hasPaper = filled(paperId);
  if (hasPaper) pairs.append({QStringLiteral("paper"), *paperId});
  if (filled(noteId) && !hasPaper) pairs.append({QStringLiteral("note"), *noteId});
  if (hasPaper && tab) pairs.append({QStringLiteral("tab"), *tab});
  if (hasPaper && page) pairs.append({QStringLiteral("page"), QString::number(*page)});
  if (hasPaper && filled(find)) pairs.append({QStringLiteral("find"), *find});
  if (graph) pairs.append({QStringLiteral("view"), QStringLiteral("graph")});
  if (filled(query)) pairs.append({QStringLiteral("q"), *query});
  if (publishedYear) pairs.append({QStringLiteral("published_year"), QString::number(*publishedYear)});
  if (filled(topic)) pairs.append({QStringLiteral("topic"), *topic});
  if (filled(tag)) pairs.append({QStringLiteral("tag"), *tag});
  if (selecting) pairs.append({QStringLiteral("select"), QStringLiteral("1")});
  return encodeQuery(pairs);
}

LibraryScope LibraryPlace::scope() const {
  if (folderId) return FolderScope{*folderId};
  if (shelf) return ShelfScope{*shelf};
  if (smartFolderId) return SmartFolderScope{*smartFolderId};
  return AllPapersScope{};
}

// Also absent when the paper id, which is kept as text, is no integer.
std::optional<qint64> LibraryPlace::paperNumber() const {
  if (!paperId) return std::nullopt;
  return queryInteger(*paperId);
}

// Without a paper this closes the open one, and the given page and tab are ignored.
LibraryPlace LibraryPlace::withPaper(const std::optional<QString>& paper, std::optional<int> page,
                                     const std::optional<QString>& tab) const {
  LibraryPlace next = *this;
  next.paperId = paper;
  next.tab = paper ? tab : std::nullopt;
  next.page = paper ? page : std::nullopt;
  next.noteId.reset();
  next.find.reset();
  next.selecting = false;
  return next;
}

// Passing no note closes the note, and an open paper as well.
LibraryPlace LibraryPlace::withNote(const std::optional<QString>& note) const {
  LibraryPlace next = *this;
  next.noteId = note;
  next.paperId.reset();
  next.tab.reset();
  next.page.reset();
  next.find.reset();
  next.selecting = false;
  return next;
}

// Builds on a default place instead of a copy, so a new field is lost on a change of scope unless
// it is copied here.
LibraryPlace LibraryPlace::withScope(const LibraryScope& scope) const {
  LibraryPlace next;
  next.graph = graph;
  next.query = query;
  next.tag = tag;
  if (const auto* folder = std::get_if<FolderScope>(&scope)) next.folderId = folder->folderId;
  if (const auto* shelf = std::get_if<ShelfScope>(&scope)) next.shelf = shelf->shelf;
  if (const auto* smart = std::get_if<SmartFolderScope>(&scope)) next.smartFolderId = smart->smartFolderId;
  return next;
}

// Both filters are set as given, so an absent argument clears its filter.
LibraryPlace LibraryPlace::withCoverage(const std::optional<QString>& tag,
                                        const std::optional<QString>& topic) const {
  LibraryPlace next = *this;
  next.tag = tag;
  next.topic = topic;
  return next;
}

// Takes in every field that equality compares. A field left out would only add collisions, but one
// that equality ignores would give equal places different hashes.
size_t qHash(const LibraryPlace& place, size_t seed) {
  const auto text = [](const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("\x01"));
  };
  // -1 is a possible folder id, so has_value is hashed beside it to tell folder -1 from no folder.
  return qHashMulti(seed, place.folderId.value_or(-1), place.folderId.has_value(),
                    place.shelf ? static_cast<int>(*place.shelf) : -1, place.smartFolderId.value_or(-1),
                    place.smartFolderId.has_value(), text(place.paperId), text(place.noteId), place.graph,
                    text(place.query), place.publishedYear.value_or(-1), text(place.topic), text(place.tag),
                    text(place.tab), place.page.value_or(-1), text(place.find), place.selecting);
}

}  // namespace quorvel
