/*
 * Narrows the reader's marks by type or ownership, by colour and by author, and notifies the
 * reader when a choice changes. The marks stay with the ReaderController, which is also the parent
 * object, and are read afresh on each call, so no result is cached here. The choices combine
 * differently by use: the page ignores the notes and drawings filters, the grouping by page
 * applies all three choices, and the counts leave out the author.
 */
#include "features/reader/reader_mark_filters.h"

#include <algorithm>

#include "features/reader/reader_controller.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

ReaderMarkFilters::ReaderMarkFilters(ReaderController& reader) : QObject(&reader), _reader(reader) {}

void ReaderMarkFilters::setFilter(MarkFilter filter) {
  if (filter == _filter) return;
  _filter = filter;
  _reader.notify(ReaderController::filterChanged);
}

void ReaderMarkFilters::toggleFilter(const QString& key) {
  // An unset choice equals no key, so the first pick sets it. Picking the same key again clears
  // it, and another key replaces it.
  if (_colourFilter == key) {
    _colourFilter.reset();
  } else {
    _colourFilter = key;
  }
  _reader.notify(ReaderController::filterChanged);
}

void ReaderMarkFilters::toggleMember(const QString& id) {
  if (_memberFilter == id) {
    _memberFilter.reset();
  } else {
    _memberFilter = id;
  }
  _reader.notify(ReaderController::filterChanged);
}

const QList<AnnotationMark>& ReaderMarkFilters::marks() const { return _reader.marks(); }

bool ReaderMarkFilters::matches(const AnnotationMark& mark, MarkFilter filter) const {
  switch (filter) {
    case MarkFilter::all:
      return true;
    case MarkFilter::mine:
      return _reader.isMine(mark);
    case MarkFilter::notes:
      return mark.hasNote();
    case MarkFilter::drawings:
      return mark.kind() == u"ink";
    case MarkFilter::shared:
      return mark.visibility() == u"project";
    case MarkFilter::privateOnly:
      return mark.visibility() == u"private";
  }
  return false;
}

// With an author chosen, a mark without a user id does not pass, since an empty optional differs
// from any id.
bool ReaderMarkFilters::passesMember(const AnnotationMark& mark) const {
  return !_memberFilter || mark.userId() == *_memberFilter;
}

bool ReaderMarkFilters::passesColour(const AnnotationMark& mark) const {
  return !_colourFilter || mark.colourKey() == *_colourFilter;
}

QList<AnnotationMark> ReaderMarkFilters::onPageMarks(bool dimColourFilter) const {
  // Only ownership and visibility hide marks on the page; under notes or drawings they all stay.
  const bool pageFilter =
      _filter == MarkFilter::mine || _filter == MarkFilter::shared || _filter == MarkFilter::privateOnly;
  QList<AnnotationMark> out;
  for (const AnnotationMark& mark : _reader.marks()) {
    if (!passesMember(mark)) continue;
    if (pageFilter && !matches(mark, _filter)) continue;
    // When dimming is asked for, marks of other colours are kept in the result for the caller to
    // dim.
    if (!dimColourFilter && !passesColour(mark)) continue;
    out.append(mark);
  }
  return out;
}

QList<AnnotationMark> ReaderMarkFilters::marksOnPage(qint64 page, bool dimColourFilter) const {
  QList<AnnotationMark> out = onPageMarks(dimColourFilter);
  out.removeIf([page](const AnnotationMark& mark) { return mark.page() != page; });
  return out;
}

// Pages come out in ascending order, and a page without a passing mark has no entry.
QMap<qint64, QList<AnnotationMark>> ReaderMarkFilters::marksByPage() const {
  QMap<qint64, QList<AnnotationMark>> pages;
  for (const AnnotationMark& mark : _reader.marks()) {
    if (passesColour(mark) && matches(mark, _filter) && passesMember(mark)) pages[mark.page()].append(mark);
  }
  return pages;
}

QList<qsizetype> ReaderMarkFilters::filterCounts() const {
  const QList<AnnotationMark>& marks = _reader.marks();
  QList<qsizetype> counts;
  for (const MarkFilter filter : kMarkFilters) {
    // Counts follow the order of kMarkFilters. The chosen author is not applied, so a count can
    // exceed what marksByPage holds.
    counts.append(std::count_if(marks.begin(), marks.end(), [&](const AnnotationMark& mark) {
      return passesColour(mark) && matches(mark, filter);
    }));
  }
  return counts;
}

QList<MarkAuthor> ReaderMarkFilters::authors() const {
  QList<MarkAuthor> out;
  for (const AnnotationMark& mark : _reader.marks()) {
    const std::optional<QString> author = mark.userId();
    if (!author || _reader.isMine(mark)) continue;
    auto known =
        std::find_if(out.begin(), out.end(), [&](const MarkAuthor& entry) { return entry.id == *author; });
    // Authors keep the order of their first mark: marks by a, b, a give a with 2, then b with 1.
    if (known != out.end()) {
      ++known->count;
      continue;
    }
    out.append(
        MarkAuthor{*author, AnnotationWire(mark.raw()).authorName().value_or(QStringLiteral("Someone")), 1});
  }
  return out;
}

}  // namespace quorvel

#include "moc_reader_mark_filters.cpp"
