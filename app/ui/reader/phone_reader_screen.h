#pragma once

// The phone's reader of one paper. It opens as reflowed text: the PDF's
// pages read one after another into cards of paragraphs, each sentence
// tappable, pages without text shown as page images. The mode button shows
// the pages themselves through the touch document view. A tapped sentence
// (or an own highlight tapped on a page) is the target of the sentence tray,
// which colours, removes or comments on it; without a target the tool bar
// counts highlights and comments.
//
// The reflow document is held by a counted slot: an open that a retry
// overtook closes its document. Marking follows the project's rights: a
// member who may only read is told why, and nothing is written.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "features/comments/highlight_labels.h"
#include "features/mobile/mobile_route.h"
#include "features/reader/reader_surface.h"
#include "models/annotation_mark.h"
#include "models/pdf/page_reflow.h"
#include "models/pdf/reflow_tints.h"
#include "ui/reader/phone_reader_bars.h"
#include "ui/reader/reader_screen.h"
#include "ui/reader/reflow_paragraph.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class ReaderController;
class ReflowDocumentSlot;
class TextLabel;
class TButton;
class TSheetLayer;
class TTopBar;
class TIconButton;
class ReaderDocumentView;

class PhoneReaderScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kLoadFailed = QStringLiteral("The PDF couldn’t load");
  static inline const QString kSummaryOnline = QStringLiteral("The summary is still there on the paper.");
  static inline const QString kSummaryOffline =
      QStringLiteral("This PDF isn’t kept on this phone. Connect to download it, or read the saved summary.");
  static inline const QString kTapHint = QStringLiteral("TAP A SENTENCE TO HIGHLIGHT OR COMMENT");
  static inline const QString kCommentPosted = QStringLiteral("Comment posted");
  static inline const QString kCommentPostedMessage =
      QStringLiteral("Collaborators see it on this passage and in Comments.");

  struct Target {
    std::optional<ReflowSentence> sentence;
    std::optional<QString> markId;
  };

  // What the screen needs beyond the tablet's host.
  struct Extras {
    std::function<void(const QString& title, const QString& message)> notify;
    std::function<void()> toComments;
    std::function<void()> toSearch;
  };

  PhoneReaderScreen(ReaderScreenHost host, mobile::ReaderRoute route, Extras extras = {},
                    QWidget* parent = nullptr);
  ~PhoneReaderScreen() override;

  [[nodiscard]] ReaderController* reader() const { return _reader.get(); }
  [[nodiscard]] bool pageMode() const { return _pageMode; }
  [[nodiscard]] bool largeText() const { return _largeText; }
  [[nodiscard]] const std::optional<Target>& target() const { return _target; }
  [[nodiscard]] int pageCount() const { return _pageCount; }
  [[nodiscard]] int currentPage() const { return _currentPage; }
  [[nodiscard]] const std::map<int, ReflowPage>& reflowed() const { return _pages; }
  [[nodiscard]] const QSet<int>& pagesWithoutText() const { return _noText; }
  [[nodiscard]] const std::optional<QString>& failure() const { return _error; }
  [[nodiscard]] ReflowDocumentSlot& documentSlot() const { return *_slot; }
  [[nodiscard]] QWidget* unavailableCard() const { return _unavailable; }
  [[nodiscard]] QScrollArea* scrollView() const { return _scroll; }
  [[nodiscard]] ReflowParagraph* paragraph(int page, int block) const;
  [[nodiscard]] QWidget* card(int page) const { return _cards.value(page); }
  [[nodiscard]] ReaderDocumentView* documentView() const { return _document; }
  [[nodiscard]] PhoneReaderToolBar* toolBar() const { return _toolBar; }
  [[nodiscard]] SentenceTray* tray() const { return _tray; }
  [[nodiscard]] TextLabel* pageLabel() const { return _pageLabel; }
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] TPressable* modeButton() const { return _modeButton; }
  [[nodiscard]] ReaderSurfaceController& surface() { return _surface; }

  // The screen's actions, as its bars, sheets and paragraphs call them.
  void selectSentence(const ReflowSentence& sentence);
  void openMarkOnPage(const AnnotationMark& mark);
  void clearTarget() { setTarget(std::nullopt); }
  void pick(const QString& colourKey);
  void remove();
  void comment();
  void togglePage();
  void toggleLargeText();
  void retry();
  void openHighlights();
  // Posts a comment typed for the target (or a page selection).
  void post(const QString& body, const std::optional<TextMark>& anchor,
            const std::optional<AnnotationMark>& own);
  // The marks the target stands for.
  [[nodiscard]] std::optional<AnnotationMark> ownHighlight() const;
  [[nodiscard]] std::optional<TextMark> targetText() const;
  [[nodiscard]] QString targetQuote() const;
  // The page's tints, built once for each marks list.
  [[nodiscard]] const PageTints& tintsFor(const ReflowPage& page);
  [[nodiscard]] QList<ReflowRun> runsOf(const ReflowBlock& block, const PageTints& tints, bool heading);

 private:
  void build();
  void ensureLoaded();
  void onReader();
  void onParts(quint32 flags);
  void setTarget(std::optional<Target> target);
  void refreshBody();
  void refreshBottom();
  void refreshRuns();
  void refreshHeaderLine();
  void addPageCard(int page);
  QWidget* makeTextCard(const ReflowPage& page);
  QWidget* makeScanCard(int page);
  QWidget* makeUnavailable();
  void place();
  void jumpTo(const AnnotationMark& mark, bool select);
  void scrollToPage(int page);
  void scrollToSentence(const ReflowPage& page, const ReflowSentence& sentence);
  void updateInView();
  void commentOnSelection(const TextMark& anchor);
  void showError(const std::exception_ptr& error);
  [[nodiscard]] bool mayAnnotate();
  [[nodiscard]] bool ready(int page) const { return _pages.count(page) || _noText.contains(page); }
  QCoro::Task<> openRun(QString path);
  QCoro::Task<> retryRun();
  QCoro::Task<> writeRun(QCoro::Task<> write, bool noticePosted);
  void dropReader();

  ReaderScreenHost _host;
  Extras _extras;
  mobile::ReaderRoute _route;
  QPointer<QObject> _sessionWatch;
  std::unique_ptr<ReaderController> _reader;
  bool _loadRequested = false;
  ReflowDocumentSlot* _slot;
  std::optional<QString> _openPath;
  std::optional<QString> _error;
  int _pageCount = 0;
  std::map<int, ReflowPage> _pages;
  QSet<int> _noText;
  QList<AnnotationMark> _tintMarks;
  bool _tintMarksSet = false;
  std::map<int, PageTints> _tints;
  bool _largeText = false;
  bool _pageMode = false;
  std::optional<Target> _target;
  int _currentPage = 1;
  bool _placed = false;
  ReaderSurfaceController _surface;
  InkSession _ink;

  QVBoxLayout* _column = nullptr;
  TTopBar* _topBar = nullptr;
  TPressable* _sizeButton = nullptr;
  TPressable* _modeButton = nullptr;
  TextLabel* _title = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QWidget* _bodyContent = nullptr;
  QString _bodyShown;
  QWidget* _unavailable = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _cardsColumn = nullptr;
  QWidget* _tailSpinner = nullptr;
  TextLabel* _pageLabel = nullptr;
  QHash<int, QWidget*> _cards;
  QHash<QPair<int, int>, ReflowParagraph*> _paragraphs;
  ReaderDocumentView* _document = nullptr;
  QWidget* _bottom = nullptr;
  PhoneReaderToolBar* _toolBar = nullptr;
  SentenceTray* _tray = nullptr;
};

}  // namespace quorvel
