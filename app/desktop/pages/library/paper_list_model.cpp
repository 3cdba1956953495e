/*
 * Presents notes and papers as one flat list for a view: the notes first, then the papers, then a
 * loading row while more pages exist. When the source reports a change, sync() compares its papers
 * with the ids and record pointers kept from the last time and signals a reset, an insertion or a
 * redraw accordingly. When a row near the end is shown, rowShown() has the next page requested a
 * turn later, and its papers come back through sync().
 */
#include "desktop/pages/library/paper_list_model.h"

#include <QPointer>
#include <QTimer>

#include "features/library/library_controller.h"
#include "features/library/library_selection.h"
#include "services/local_error_log.h"

namespace quorvel {

LibraryPaperSource::LibraryPaperSource(LibraryPaperList& list, QObject* parent)
    : PaperListSource(parent), _list(&list) {
  connect(&list, &ChangeNotifier::changed, this, &PaperListSource::changed);
}

LibraryPaperSource::LibraryPaperSource(LibraryController& library, QObject* parent)
    : LibraryPaperSource(library.listPart(), parent) {}

// Once the list is gone the source reads as empty with nothing more to load. _none is a member
// because the function returns a reference.
const QList<Paper>& LibraryPaperSource::papers() const { return _list ? _list->papers() : _none; }
qint64 LibraryPaperSource::total() const { return _list ? _list->total() : 0; }
bool LibraryPaperSource::hasMore() const { return _list && _list->hasMore(); }
bool LibraryPaperSource::loading() const { return _list && _list->loading(); }
bool LibraryPaperSource::loadingMore() const { return _list && _list->loadingMore(); }

void LibraryPaperSource::loadMore() {
  if (_list) startDetached(_list->loadMore());
}

PaperListModel::PaperListModel(PaperListSource& source, LibrarySelection& selection, QObject* parent)
    : QAbstractListModel(parent), _source(source), _selection(selection) {
  connect(&source, &PaperListSource::changed, this, &PaperListModel::sync);
  connect(&selection, &ChangeNotifier::changed, this, &PaperListModel::selectionChanged);
  // The source may hold papers already, and no change would announce them.
  sync();
}

int PaperListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return offset() + int(_ids.size()) + (_loadingRow ? 1 : 0);
}

void PaperListModel::setNotes(const QList<ProjectNote>& notes) {
  bool same = notes.size() == _noteRows.size();
  for (qsizetype i = 0; same && i < notes.size(); ++i) same = notes.at(i).raw() == _noteRows.at(i).raw();
  if (same) return;
  // Notes stand before the papers, so a different number of them shifts every paper's row: with
  // two notes the first paper is at row 2. Hence the full reset and the row map marked stale.
  beginResetModel();
  _noteRows = notes;
  _rowsKnown = false;
  endResetModel();
}

int PaperListModel::rowOf(qint64 paperId) const {
  // The map from paper id to row is built on the first question after a reset; an id not in the
  // list gives -1.
  if (!_rowsKnown) {
    _rows.clear();
    _rows.reserve(_ids.size());
    for (int i = 0; i < _ids.size(); ++i) _rows.insert(_ids.at(i), i + offset());
    _rowsKnown = true;
  }
  return _rows.value(paperId, -1);
}

const ProjectNote* PaperListModel::noteAt(int row) const {
  if (row < 0 || row >= _noteRows.size()) return nullptr;
  return &_noteRows.at(row);
}

const Paper* PaperListModel::paperAt(int row) const {
  const QList<Paper>& papers = _source.papers();
  row -= offset();
  // _ids dates from the last sync() while papers is the source's present list. The source may have
  // shrunk in between, so both lengths are checked.
  if (row < 0 || row >= _ids.size() || row >= papers.size()) return nullptr;
  return &papers.at(row);
}

QVariant PaperListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (const ProjectNote* note = noteAt(index.row())) {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return note->displayTitle();
    if (role == LoadingRowRole) return false;
    return {};
  }
  const Paper* paper = paperAt(index.row());
  switch (role) {
    case PaperIdRole:
      return paper ? QVariant::fromValue(paper->id()) : QVariant();
    case LoadingRowRole:
      return paper == nullptr;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return paper ? paper->title() : QStringLiteral("Loading more");
    default:
      return {};
  }
}

void PaperListModel::sync() {
  const QList<Paper>& papers = _source.papers();
  QList<qint64> ids;
  QList<const void*> records;
  ids.reserve(papers.size());
  records.reserve(papers.size());
  for (const Paper& paper : papers) {
    ids.append(paper.id());
    // The record's address stands for its version and is only ever compared, never read through.
    records.append(paper.raw().get());
  }
  const bool loadingRow = _source.hasMore() || _source.loadingMore();
  // Cleared whenever no page is on its way, so the next one can be asked for.
  if (!_source.loadingMore()) _moreAsked = false;

  // True when the old ids are the start of the new: 1, 2 to 1, 2, 3 is an append, while 2, 1 or
  // just 1 is a reset. An empty list counts too, so the first page is inserted.
  const bool appended = ids.size() >= _ids.size() && std::equal(_ids.begin(), _ids.end(), ids.begin());
  if (!appended) {
    beginResetModel();
    _ids = std::move(ids);
    _records = std::move(records);
    _rowsKnown = false;
    _loadingRow = loadingRow;
    endResetModel();
    emit replaced();
    return;
  }
  // Papers changed in place are redrawn; a new page is inserted before the
  // loading row, which comes and goes on its own.
  int firstChanged = -1;
  int lastChanged = -1;
  for (int i = 0; i < _ids.size(); ++i) {
    if (_records.at(i) != records.at(i)) {
      if (firstChanged < 0) firstChanged = i;
      lastChanged = i;
    }
  }
  const int oldCount = int(_ids.size());
  if (ids.size() > oldCount) {
    // With 2 notes and papers growing from 50 to 100, these are rows 52 to 101. Qt requires the
    // announcement before _ids changes.
    beginInsertRows({}, oldCount + offset(), int(ids.size()) - 1 + offset());
    _ids = ids;
    _records = records;
    if (_rowsKnown)
      for (int i = oldCount; i < _ids.size(); ++i) _rows.insert(_ids.at(i), i + offset());
    endInsertRows();
  } else {
    _records = records;
  }
  if (firstChanged >= 0) emit dataChanged(index(firstChanged + offset()), index(lastChanged + offset()));
  if (loadingRow != _loadingRow) {
    const int row = int(_ids.size()) + offset();
    if (loadingRow) {
      beginInsertRows({}, row, row);
      _loadingRow = true;
      endInsertRows();
    } else {
      beginRemoveRows({}, row, row);
      _loadingRow = false;
      endRemoveRows();
    }
  } else if (_loadingRow) {
    // Its counts moved on.
    const int row = int(_ids.size()) + offset();
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
  }
}

void PaperListModel::selectionChanged() {
  // Ticks and highlights: the view repaints the rows it shows, nothing more.
  if (!_ids.isEmpty())
    emit dataChanged(index(offset()), index(int(_ids.size()) - 1 + offset()), {PaperIdRole});
}

void PaperListModel::rowShown(int row) {
  // _moreAsked keeps several rows shown in one go from each requesting a page.
  if (_moreAsked || !_source.hasMore() || _source.loading() || _source.loadingMore()) return;
  if (row - offset() < _ids.size() - kPrefetchRows) return;
  _moreAsked = true;
  QTimer::singleShot(0, this, &PaperListModel::askMore);
}

void PaperListModel::askMore() {
  // The source may have changed since the timer was set. The flag is released here, since without
  // a request no sync() need follow to do it.
  if (!_source.hasMore() || _source.loading() || _source.loadingMore()) {
    _moreAsked = false;
    return;
  }
  ++_pagesAsked;
  _source.loadMore();
}

}  // namespace quorvel

#include "moc_paper_list_model.cpp"
