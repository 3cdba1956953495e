#pragma once

// The original tab of the paper pane: the paper's PDF in the shared document
// view under a toolbar (pages, find, read), and the find bar. A find runs
// through PaperFindController; the words of the current passage are marked on
// its page by an overlay of their own, so a new highlight repaints the
// overlays and never the pages under them.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "features/paper/paper_find_matching.h"
#include "models/pdf/page_geometry.h"

class QLabel;
class QStackedLayout;

namespace quorvel {

class DButton;
class DIconButton;
class DTextField;
class LibraryApi;
class PaperFindController;
class PdfDocument;
class PdfDocumentView;
class TextLabel;

// ---- What the tab shows, as pure functions
// "Page 3 of 12"; "…" for the count until the document is open.
QString originalPageLabel(int current, int pageCount);
// The page clamped into the document once its page count is known.
int clampOriginalPage(int page, int pageCount);
struct OriginalFindState {
  QString fieldText;
  qsizetype hits = 0;
  int index = 0;
  qint64 occurrences = 0;
  bool failed = false;
  bool online = true;
};
QString originalFindStatus(const OriginalFindState& state);
// "P. 4 · METHODS", "RECORD" for a passage without a page.
QString originalHitPlace(const PaperFindHit& hit);
struct SnippetRun {
  QString text;
  bool marked = false;
  friend bool operator==(const SnippetRun&, const SnippetRun&) = default;
};
// The snippet cut at its marks (code points, clamped); overlapping or empty
// marks are skipped.
QList<SnippetRun> snippetRuns(const PaperFindHit& hit);

// The words of the current passage on one page, in normalised page boxes.
class FindHighlight : public QObject {
  Q_OBJECT
 public:
  struct Value {
    int page = 0;
    QList<Box> boxes;
  };
  void set(std::optional<Value> value) {
    _value = std::move(value);
    emit changed();
  }
  [[nodiscard]] const std::optional<Value>& value() const { return _value; }
 signals:
  void changed();

 private:
  std::optional<Value> _value;
};

struct PaperOriginalTabInput {
  qint64 paperId = 0;
  QString projectId;
  std::optional<int> page;          // from the route
  std::optional<QString> findText;  // from the route
};

struct PaperOriginalTabHooks {
  // The paper's PDF bytes, none when they cannot be had. Asked once when the
  // tab is made and again by "Retry".
  std::function<QCoro::Task<std::optional<QByteArray>>()> loadDocument;
  // Forgets a failed load before "Retry" asks again, so that the PDF is read
  // again rather than the same failure given back.
  std::function<void()> forgetLoad;
  std::function<bool()> online;
  // Opens the paper in the reader at a page.
  std::function<void(int page)> read;
};

class PaperOriginalTab : public QWidget {
  Q_OBJECT

 public:
  PaperOriginalTab(LibraryApi& api, Clock& clock, PaperOriginalTabInput input, PaperOriginalTabHooks hooks,
                   QWidget* parent = nullptr);
  ~PaperOriginalTab() override;

  // The pane shows the tab again with newer inputs: a new page moves there,
  // a new find text opens the find bar with it.
  void setInput(PaperOriginalTabInput input);

  [[nodiscard]] int currentPage() const { return _current; }
  [[nodiscard]] int pageCount() const { return _pageCount; }
  [[nodiscard]] bool findOpen() const { return _findOpen; }
  [[nodiscard]] PaperFindController& find() const { return *_find; }
  [[nodiscard]] const FindHighlight& highlight() const { return _highlight; }
  [[nodiscard]] PdfDocumentView* viewer() const { return _viewer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildToolbar(QWidget* bar);
  void buildFindBar(QWidget* bar);
  QCoro::Task<> loadDocument();
  void onReady();
  void goTo(int page);
  void onFind();
  QCoro::Task<> light(PaperFindHit hit, int page);
  QCoro::Task<std::optional<QStringList>> localPages();
  void refresh();
  void refreshFindBar();
  void openFind(const QString& text);
  void toggleFind();
  void clear();
  void step(int delta);
  // A page wider than the view is zoomed to fit its width until the user zooms.
  void fitWidth();

  LibraryApi& _api;
  PaperOriginalTabInput _input;
  PaperOriginalTabHooks _hooks;
  PaperFindController* _find = nullptr;
  FindHighlight _highlight;
  std::optional<PaperFindHit> _shownHit;
  qint64 _shownGeneration = 0;  // grows with each newly shown hit
  qint64 _loadGeneration = 0;

  int _current = 1;
  int _pageCount = 0;
  bool _findOpen = false;
  bool _fitWidth = true;
  bool _fitting = false;
  std::shared_ptr<const PdfDocument> _document;

  QStackedLayout* _viewerStack = nullptr;
  QWidget* _loadingView = nullptr;
  QWidget* _failureView = nullptr;
  TextLabel* _failureText = nullptr;
  PdfDocumentView* _viewer = nullptr;
  DIconButton* _previous = nullptr;
  DIconButton* _next = nullptr;
  TextLabel* _pageLabel = nullptr;
  DIconButton* _findToggle = nullptr;
  QWidget* _findBar = nullptr;
  DTextField* _field = nullptr;
  DIconButton* _previousMatch = nullptr;
  DIconButton* _nextMatch = nullptr;
  QWidget* _spinner = nullptr;
  TextLabel* _status = nullptr;
  QWidget* _chips = nullptr;
  QWidget* _hitRow = nullptr;
  TextLabel* _hitPlace = nullptr;
  QLabel* _snippet = nullptr;
};

}  // namespace quorvel
