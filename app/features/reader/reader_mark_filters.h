#pragma once

// The filters of one open paper's mark list and what they let through: the
// list's filter (all, mine, notes, drawings, shared, private), one colour and
// one member. A part of ReaderController, which owns it and its marks; the
// page and the list read the marks through these queries.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

#include "features/reader/reader_values.h"
#include "models/annotation_mark.h"

namespace quorvel {

class ReaderController;

class ReaderMarkFilters : public QObject {
  Q_OBJECT

 public:
  // The reader outlives the part.
  explicit ReaderMarkFilters(ReaderController& reader);

  [[nodiscard]] MarkFilter filter() const { return _filter; }
  [[nodiscard]] const std::optional<QString>& colourFilter() const { return _colourFilter; }
  [[nodiscard]] const std::optional<QString>& memberFilter() const { return _memberFilter; }

  void setFilter(MarkFilter filter);
  // The colour or member filtered by again clears its filter.
  void toggleFilter(const QString& key);
  void toggleMember(const QString& id);

  // Every mark of the paper, before any filter.
  [[nodiscard]] const QList<AnnotationMark>& marks() const;
  [[nodiscard]] bool matches(const AnnotationMark& mark, MarkFilter filter) const;
  // The marks the pages show: the member filter and the filters that hide a
  // mark from the page (mine, shared, private) always apply; the colour
  // filter hides only when `dimColourFilter` is false (the page dims instead).
  [[nodiscard]] QList<AnnotationMark> onPageMarks(bool dimColourFilter = false) const;
  [[nodiscard]] QList<AnnotationMark> marksOnPage(qint64 page, bool dimColourFilter = false) const;
  // The list's marks by page, every filter applied.
  [[nodiscard]] QMap<qint64, QList<AnnotationMark>> marksByPage() const;
  // One count for each MarkFilter, in order, within the colour filter.
  [[nodiscard]] QList<qsizetype> filterCounts() const;
  // The other members who marked the paper, with how many marks each.
  [[nodiscard]] QList<MarkAuthor> authors() const;

 private:
  [[nodiscard]] bool passesMember(const AnnotationMark& mark) const;
  [[nodiscard]] bool passesColour(const AnnotationMark& mark) const;

  ReaderController& _reader;
  std::optional<QString> _colourFilter;
  std::optional<QString> _memberFilter;
  MarkFilter _filter = MarkFilter::all;
};

}  // namespace quorvel
