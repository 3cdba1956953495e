/*
 * Keeps the picks twice, as a list for pick order and as a set for quick lookup, and changes both
 * together. Copies of the papers are held beside them and pruned to the picked ids whenever a
 * toggle, a range or a set-all changes the picks. Clicks move the anchor from which the next range
 * runs. Selecting everything waits for the library's ids and applies them only if selection mode
 * is still on.
 */
#include "features/library/library_selection.h"

#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"

namespace quorvel {

LibrarySelection::LibrarySelection(QObject* parent) : ChangeNotifier(parent) {}

void LibrarySelection::enter() {
  if (_active) return;
  _active = true;
  notifyListeners();
}

void LibrarySelection::leave() {
  // Picks can exist with the mode off, since toggle() does not check it, so both are tested.
  if (!_active && _picked.isEmpty()) return;
  _active = false;
  _picked.clear();
  _pickedSet.clear();
  _remembered.clear();
  _anchor.reset();
  notifyListeners();
}

void LibrarySelection::toggleMode() {
  if (_active) {
    leave();
  } else {
    enter();
  }
}

void LibrarySelection::clear() {
  if (_picked.isEmpty()) return;
  _picked.clear();
  _pickedSet.clear();
  _remembered.clear();
  _anchor.reset();
  notifyListeners();
}

void LibrarySelection::add(qint64 id) {
  if (_pickedSet.contains(id)) return;
  _picked.append(id);
  _pickedSet.insert(id);
}

void LibrarySelection::toggle(qint64 id, const Paper& paper) {
  if (_pickedSet.remove(id)) {
    _picked.removeOne(id);
  } else {
    add(id);
  }
  // Runs after the pick has changed, so a paper just unpicked loses its remembered copy here.
  remember({paper});
  _anchor = id;
  notifyListeners();
}

void LibrarySelection::pickRange(const QList<qint64>& order, qint64 id, const QList<Paper>& papers) {
  const qsizetype from = _anchor ? order.indexOf(*_anchor) : -1;
  const qsizetype to = order.indexOf(id);
  if (from < 0 || to < 0) {
    add(id);
  } else {
    // Walks in list order whichever end was clicked: anchor 5 and id 2 in 1..6 give indexes 4 and
    // 1, so 2, 3, 4, 5 are added in that order.
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) add(order.at(i));
  }
  remember(papers);
  _anchor = id;
  notifyListeners();
}

void LibrarySelection::setAll(const QList<qint64>& ids, const QList<Paper>& papers) {
  _picked.clear();
  _pickedSet.clear();
  for (qint64 id : ids) add(id);
  remember(papers);
  notifyListeners();
}

void LibrarySelection::remember(const QList<Paper>& papers) {
  for (auto it = _remembered.begin(); it != _remembered.end();) {
    if (_pickedSet.contains(it.key())) {
      ++it;
    } else {
      it = _remembered.erase(it);
    }
  }
  for (const Paper& paper : papers) {
    if (_pickedSet.contains(paper.id())) _remembered.insert(paper.id(), paper);
  }
}

QList<Paper> LibrarySelection::papers(const QList<Paper>& loaded) const {
  QHash<qint64, const Paper*> byId;
  byId.reserve(loaded.size());
  for (const Paper& paper : loaded) byId.insert(paper.id(), &paper);
  QList<Paper> out;
  out.reserve(_picked.size());
  for (qint64 id : _picked) {
    if (const Paper* found = byId.value(id, nullptr)) {
      out.append(*found);
    } else if (const auto kept = _remembered.constFind(id); kept != _remembered.cend()) {
      out.append(*kept);
    }
  }
  return out;
}

QCoro::Task<> LibrarySelection::selectEverything(LibraryController& library) {
  if (library.loading()) co_return;
  enter();
  _selectingAll = true;
  notifyListeners();
  const OwnerGuard guard(this);
  // The library may be gone after the wait; the ids are then still picked, but without new paper
  // copies.
  const QPointer<LibraryController> controller(&library);
  auto outcome = co_await awaitFor(guard, library.loadAllPaperIds());
  if (!outcome) co_return;
  _selectingAll = false;
  // leave() may have run during the wait, and a load can end without ids; in both cases the picks
  // stay as they are.
  if (outcome->ok() && outcome->value() && _active) {
    setAll(*outcome->value(), controller ? controller->papers() : QList<Paper>());
  } else {
    notifyListeners();
  }
  outcome->rethrowIfFailed();
}

}  // namespace quorvel

#include "moc_library_selection.cpp"
