#pragma once

// The library page's multi-selection of papers: whether selection mode is
// on, the picked ids in the order they were picked, the anchor of Shift
// picks and the last paper seen for each picked id, so that a picked paper
// can still be named after it has left the loaded list. A range pick only
// ever adds; select-everything loads every page of the view first.

#include <QHash>
#include <QList>
#include <QSet>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/paper.h"

namespace quorvel {

class LibraryController;

class LibrarySelection : public ChangeNotifier {
  Q_OBJECT

 public:
  explicit LibrarySelection(QObject* parent = nullptr);

  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool selectingAll() const { return _selectingAll; }
  [[nodiscard]] const QList<qint64>& picked() const { return _picked; }
  [[nodiscard]] qsizetype count() const { return _picked.size(); }
  [[nodiscard]] bool contains(qint64 id) const { return _pickedSet.contains(id); }
  [[nodiscard]] std::optional<qint64> anchor() const { return _anchor; }

  // Each notifies once when it changes something, else not at all.
  void enter();
  void leave();
  void toggleMode();
  void clear();
  // These always notify once.
  void toggle(qint64 id, const Paper& paper);
  // Adds the ids of `order` between the anchor and `id`, both included; only
  // `id` when either is not in `order`. Never removes a pick.
  void pickRange(const QList<qint64>& order, qint64 id, const QList<Paper>& papers);
  void setAll(const QList<qint64>& ids, const QList<Paper>& papers);
  // Picks every paper of the library's view, loading the remaining pages;
  // nothing while its first page is loading. A failure is passed on after
  // selectingAll has been cleared.
  QCoro::Task<> selectEverything(LibraryController& library);

  // The picked papers in pick order, from `loaded` (a later duplicate wins),
  // else from the remembered ones; unknown ids are passed over.
  [[nodiscard]] QList<Paper> papers(const QList<Paper>& loaded) const;

 private:
  void add(qint64 id);
  void remember(const QList<Paper>& papers);

  bool _active = false;
  bool _selectingAll = false;
  QList<qint64> _picked;
  QSet<qint64> _pickedSet;
  QHash<qint64, Paper> _remembered;
  std::optional<qint64> _anchor;
};

}  // namespace quorvel
