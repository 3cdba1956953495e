#pragma once

// The papers of the library's current view as a list model: one row per
// loaded paper in the controller's order, then one "loading more" row while
// a further page exists. It follows the controller without resetting when it
// can (a new page is an insertion, a change in place a data change), so the
// view keeps its scroll and the picks, which live in the selection by id,
// survive every reload. The next page is asked for once a row three from the
// end has been shown.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

#include "models/paper.h"
#include "models/project_note.h"

namespace quorvel {

class LibraryController;
class LibraryPaperList;
class LibrarySelection;

// What the list shows: the loaded papers of a view in order, its paging, and
// the next page on demand. It notifies `changed` after every change.
class PaperListSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  [[nodiscard]] virtual const QList<Paper>& papers() const = 0;
  [[nodiscard]] virtual qint64 total() const = 0;
  [[nodiscard]] virtual bool hasMore() const = 0;
  [[nodiscard]] virtual bool loading() const = 0;
  [[nodiscard]] virtual bool loadingMore() const = 0;
  virtual void loadMore() = 0;
 signals:
  void changed();
};

// The library's listed papers and their paging as a list source; it follows
// the list alone, not the rest of the library.
class LibraryPaperSource : public PaperListSource {
  Q_OBJECT
 public:
  explicit LibraryPaperSource(LibraryPaperList& list, QObject* parent = nullptr);
  explicit LibraryPaperSource(LibraryController& library, QObject* parent = nullptr);
  [[nodiscard]] const QList<Paper>& papers() const override;
  [[nodiscard]] qint64 total() const override;
  [[nodiscard]] bool hasMore() const override;
  [[nodiscard]] bool loading() const override;
  [[nodiscard]] bool loadingMore() const override;
  void loadMore() override;

 private:
  QPointer<LibraryPaperList> _list;
  QList<Paper> _none;
};

class PaperListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { PaperIdRole = Qt::UserRole + 1, LoadingRowRole };
  // How far from the end a shown row asks for the next page.
  static constexpr int kPrefetchRows = 3;

  PaperListModel(PaperListSource& source, LibrarySelection& selection, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  [[nodiscard]] qsizetype paperCount() const { return _ids.size(); }
  // The folder's notes, listed above its papers.
  void setNotes(const QList<ProjectNote>& notes);
  [[nodiscard]] qsizetype noteCount() const { return _noteRows.size(); }
  // The note of a row, or null for a paper's or the loading row.
  [[nodiscard]] const ProjectNote* noteAt(int row) const;
  // The paper of a row, or null for the loading row and rows out of range.
  [[nodiscard]] const Paper* paperAt(int row) const;
  [[nodiscard]] int rowOf(qint64 paperId) const;
  [[nodiscard]] bool hasLoadingRow() const { return _loadingRow; }
  [[nodiscard]] PaperListSource& source() const { return _source; }
  [[nodiscard]] LibrarySelection& selection() const { return _selection; }

  // The view reports each row it paints; near the end the next page is asked
  // for on the next turn of the event loop.
  void rowShown(int row);
  // Counts the pages asked for (tests and the benchmark read it).
  [[nodiscard]] int pagesAsked() const { return _pagesAsked; }

 signals:
  // The rows were replaced by a different list (a new scope or sort).
  void replaced();

 private:
  void sync();
  void selectionChanged();
  void askMore();

  PaperListSource& _source;
  LibrarySelection& _selection;
  [[nodiscard]] int offset() const { return int(_noteRows.size()); }
  QList<ProjectNote> _noteRows;
  QList<qint64> _ids;
  QList<const void*> _records;  // the record each row was last drawn from
  // The row of each id, made when first asked for after a change: a
  // keystroke's hundred thousand rows are listed without it.
  mutable QHash<qint64, int> _rows;
  mutable bool _rowsKnown = false;
  bool _loadingRow = false;
  bool _moreAsked = false;
  int _pagesAsked = 0;
};

}  // namespace quorvel
