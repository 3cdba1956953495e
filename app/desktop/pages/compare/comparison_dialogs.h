#pragma once

// The dialogs of an open comparison: the cost confirmation before a run, the
// change of its papers (2 to 20) and name, and a new evidence-table column.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <utility>

#include "data/api/library_results.h"
#include "models/comparison.h"
#include "models/paper.h"

namespace quorvel {

class CompareController;
class DBanner;
class DButton;
class DSearchField;
class DTextField;
class ModalRoute;
class TextLabel;
class ToastController;

// The confirmation's content: its price lines, payer and reason; true only
// on the primary button, which waits for a quote that can run.
QWidget* buildQuoteConfirmation(ModalRoute& route, const QString& kind, const AnalysisQuote& quote,
                                bool rerun);
QCoro::Task<bool> confirmAnalysisQuote(QWidget* context, QString kind, AnalysisQuote quote, bool rerun);

// Which papers a comparison reads, and its name. The first 200 library
// papers are offered and filtered here; in a larger library the filter asks
// the library's own search, and only the newest answer is shown.
class ComparisonPapersDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxPapers = 20;

  // A save the user leaves the dialog during goes on; its failure then goes
  // to `toasts`, as the dialog is gone.
  ComparisonPapersDialog(CompareController& controller, ComparisonWorkspace comparison,
                         ModalRoute* route = nullptr, ToastController* toasts = nullptr,
                         QWidget* parent = nullptr);

  [[nodiscard]] const QList<qint64>& selected() const { return _selected; }
  [[nodiscard]] bool saveEnabled() const;
  [[nodiscard]] QList<Paper> shownPapers() const;
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
  [[nodiscard]] DTextField* nameField() const { return _name; }
  [[nodiscard]] DSearchField* searchField() const { return _search; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] QList<DButton*> removeButtons() const;
  [[nodiscard]] TextLabel* countLabel() const { return _count; }
  void toggle(qint64 paperId);
  QCoro::Task<> save();
  // Starts the first load (the dialog does when it is shown).
  void load();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> fetch(std::optional<QString> query);
  void refresh();
  void rebuildList();

  CompareController& _controller;
  ComparisonWorkspace _comparison;
  ModalRoute* _route;
  QPointer<ToastController> _toasts;
  QList<qint64> _selected;
  QList<Paper> _papers;
  // The library holds more papers than one answer gives.
  bool _partial = false;
  bool _loading = true;
  bool _saving = false;
  bool _started = false;
  std::optional<QString> _errorText;
  qint64 _searchGeneration = 0;
  QString _lastQuery;
  DTextField* _name = nullptr;
  QWidget* _removes = nullptr;
  DSearchField* _search = nullptr;
  QWidget* _banner = nullptr;
  QWidget* _list = nullptr;
  TextLabel* _count = nullptr;
  DButton* _save = nullptr;
};

// (name, instruction) of a new column, both trimmed, or nothing.
QCoro::Task<std::optional<std::pair<QString, QString>>> askNewColumn(QWidget* context);
QWidget* buildAddColumnDialog(ModalRoute& route);

}  // namespace quorvel
