#pragma once

// The summary tab: the English summary of the paper (or a translation, or
// both side by side), its receipt and language menu, and the no-summary view
// with the paper's processing state and the abstract when there is none.

#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/paper_detail/paper_detail_tabs.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AppController;
class CostQuotes;
class DButton;
class DMenu;
class LanguageSummary;
class PaperFlowRow;
struct DMenuItem;
struct SummaryChoice;
class PaperDetailController;
class PaperRegeneration;
class LibraryController;
class SummaryData;

class PaperSummaryTab : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    LibraryController& library;
    PaperDetailController& controller;
    AppController& app;
    std::function<bool()> pdfFailed;
    std::function<void()> onRetryPdf;
    // The catalogue price of processing one paper, when known.
    std::function<std::optional<qint64>()> processPrice;
    // Runs the no-summary "Process"; absent: the controller processes the
    // paper at once.
    std::function<void()> onProcess;
    // The regeneration of the English summary; without it the footer offers
    // none.
    PaperRegeneration* regeneration = nullptr;
    std::function<void()> onRegenerate;
    // The project's prices: with them both forms end with the
    // figures-and-tables block and its price.
    CostQuotes* quotes = nullptr;
    // Opens the paper in the reader at a page a linked note cites.
    std::function<void(qint64 page)> onOpenPage;
  };
  explicit PaperSummaryTab(Inputs inputs, QWidget* parent = nullptr);
  ~PaperSummaryTab() override;

  // What shows now: "spinner", "summary", "compare" or "none".
  [[nodiscard]] QString form() const { return _form; }
  [[nodiscard]] QString shownLanguage() const { return _shownLanguage; }
  void choose(const QString& code);
  void setCompare(bool on);
  [[nodiscard]] DMenu* languageMenu() const { return _menu; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // `notes`: the notes that link the paper follow the sections.
  QWidget* body(const SummaryData& data, const QString& code, const QString& name, bool stale, bool controls,
                bool notes, QWidget* parent);
  // The body's steps: the sections, then the footer and its parts.
  void addSections(QVBoxLayout* column, const SummaryData& data, const std::function<void()>& regenerate,
                   QWidget* box);
  QWidget* footer(const SummaryData& data, const QString& code, const QString& name, bool stale,
                  bool controls, bool busy, QWidget* parent);
  void addEnglishState(PaperFlowRow* line, bool controls, bool busy);
  DButton* regenerateButton(bool working);
  void addRefreshTranslation(PaperFlowRow* line, const QString& code, const QString& name);
  void addLanguageControls(QWidget* footer, QHBoxLayout* row, const QString& code, const QString& name);
  QList<DMenuItem> languageEntries(const QList<LanguageSummary>& list, const SummaryChoice& choice,
                                   const QString& code);
  QWidget* noSummary(QWidget* parent);
  // The figures-and-tables block (for a paper with a file), then the stretch.
  void addFigures(QVBoxLayout* column, int gap);

  Inputs _in;
  QVBoxLayout* _column;
  QWidget* _content = nullptr;
  DMenu* _menu = nullptr;
  std::optional<QString> _chosen;
  bool _compare = false;
  bool _wasProcessing = false;
  QString _form;
  QString _shownLanguage;
  int _builtWide = -1;
};

}  // namespace quorvel
