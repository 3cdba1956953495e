#pragma once

// The references tab: the bibliography the service parsed out of the PDF.
// Each entry shows its number, title, byline and a link to its source, and
// can be added to the project, found through the Add paper dialog, or
// matched with a library paper (the match corrected or cleared). Below the
// list the bibliography can be parsed again at its price. Everything is read
// and changed through the paper's detail controller.

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "models/paper_references.h"

namespace quorvel {

class ChromePopover;
class Clock;
class CostQuotes;
class DButton;
class DTextField;
class LibraryApi;
class PaperDetailController;
class ReferenceMatchSearch;

// The service's id of the reference; 0 when it sent none.
qint64 referenceId(const PaperReference& reference);
// Columns of the reference grid for a width: 1 to 3.
int referenceColumns(int width);

// The match of one reference: its pill ("Match", "In library", "Suggested
// 95%") and the popover that searches the library for the right paper.
class ReferenceMatchControl : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canEdit = false;
    std::function<void(qint64 paperId)> openPaper;
    LibraryApi* api = nullptr;
    Clock* clock = nullptr;
    QString projectId;
  };
  ReferenceMatchControl(PaperReference reference, PaperDetailController& controller, Inputs inputs,
                        QWidget* parent = nullptr);
  ~ReferenceMatchControl() override;

  [[nodiscard]] ChromePopover* popover() const { return _popover; }
  [[nodiscard]] ReferenceMatchSearch* search() const { return _search.get(); }
  [[nodiscard]] bool saving() const { return _saving; }
  // The labels of the panel's choices as shown now.
  [[nodiscard]] QStringList choices() const;
  [[nodiscard]] DTextField* field() const;

 private:
  void toggle();
  QWidget* buildPanel(QWidget* parent, std::function<void()> close);
  void fillChoices();
  QCoro::Task<> save(std::optional<qint64> paperId);

  PaperReference _reference;
  PaperDetailController& _controller;
  Inputs _inputs;
  QString _query;
  std::unique_ptr<ReferenceMatchSearch> _search;
  bool _saving = false;
  ChromePopover* _popover = nullptr;
  QPointer<QWidget> _choiceList;  // inside the open panel
  QPointer<DTextField> _field;
};

class PaperReferencesTab : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canEdit = false;
    bool canAdd = false;
    std::function<void(qint64 paperId)> openPaper;
    // Opens the Add paper dialog searching for the title.
    std::function<void(const QString& title)> find;
    std::function<void(const QUrl& address)> openWeb;
    std::function<bool()> online;
    CostQuotes* quotes = nullptr;
    ReferenceMatchControl::Inputs match;
  };
  PaperReferencesTab(PaperDetailController& controller, Inputs inputs, QWidget* parent = nullptr);

  [[nodiscard]] const QList<qint64>& added() const { return _added; }
  [[nodiscard]] std::optional<qint64> adding() const { return _adding; }
  // The re-parse button, when one is shown.
  [[nodiscard]] DButton* parseButton() const { return _parse; }

 private:
  void refresh();
  void rebuild();
  [[nodiscard]] QString signature() const;
  QWidget* buildRow(const PaperReference& reference, const QString& addHint, QWidget* parent);
  QWidget* parseAction(QWidget* parent);
  [[nodiscard]] bool reparseOffered() const;
  [[nodiscard]] bool online() const;
  QCoro::Task<> add(PaperReference reference);

  PaperDetailController& _controller;
  Inputs _inputs;
  QWidget* _content = nullptr;
  DButton* _parse = nullptr;
  QString _shown;
  QList<qint64> _added;
  std::optional<qint64> _adding;
};

}  // namespace quorvel
