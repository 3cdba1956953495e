#pragma once

// The "Possible duplicates" dialog: the pairs the service takes for likely
// duplicates, each resolved in one step: merged into one paper, or linked as
// versions of one paper. Buttons follow the user's rights. A merge cannot be
// undone, so it asks once more before it is sent.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/api/library_results.h"

class QVBoxLayout;

namespace quorvel {

class LibraryController;
class ModalRoute;
class ToastController;

// The chip text of a pair's reason ("Likely match" for any other).
[[nodiscard]] QString duplicateReasonText(const QString& reason);

struct DuplicatePairButtons {
  bool link = false;
  bool merge = false;
  bool note = false;  // "An editor with delete access can merge these"
};
[[nodiscard]] DuplicatePairButtons duplicatePairButtons(bool mayEdit, bool mayDelete,
                                                        const DuplicatePair& pair);

struct DuplicatesDialogHandlers {
  std::function<void(qint64 primaryId, qint64 firstId, qint64 secondId)> afterLink;
  std::function<void(qint64 keptId, qint64 mergedId)> afterMerge;
  // Asked before a merge; tests answer it.
  std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
};

class DuplicatesView : public QWidget {
  Q_OBJECT
 public:
  DuplicatesView(LibraryController& library, ToastController& toasts, bool mayEdit, bool mayDelete,
                 DuplicatesDialogHandlers handlers, QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> link(DuplicatePair pair);
  QCoro::Task<> merge(DuplicatePair pair);

  [[nodiscard]] const std::optional<QList<DuplicatePair>>& pairs() const { return _pairs; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<QString>& busy() const { return _busy; }
  // What the area shows: "error", "loading", "empty" or "pairs".
  [[nodiscard]] QString shown() const;

 private:
  void redraw();
  [[nodiscard]] QWidget* card(const DuplicatePair& pair);

  LibraryController& _library;
  ToastController& _toasts;
  bool _mayEdit;
  bool _mayDelete;
  DuplicatesDialogHandlers _handlers;
  std::optional<QList<DuplicatePair>> _pairs;
  std::optional<QString> _error;
  std::optional<QString> _busy;
  qint64 _generation = 0;
  QVBoxLayout* _area = nullptr;
};

QCoro::Task<> showDuplicatesDialog(QWidget* context, LibraryController& library, ToastController& toasts,
                                   bool mayEdit, bool mayDelete, DuplicatesDialogHandlers handlers);

}  // namespace quorvel
