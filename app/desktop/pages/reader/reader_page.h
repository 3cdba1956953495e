#pragma once

// The full-window page that shows one paper of a project: the header, the
// page rail, the markup toolbar, the banners, the document with its
// selection toolbar and the annotations panel. The page reads the paper, the
// opening page, the linked mark and the cited passage from the navigator's
// reader route, owns one reader controller for it, and starts over when the
// navigator moves to another reader route.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/reader/annotation_export_choices.h"
#include "desktop/pages/reader/annotations_panel.h"
#include "desktop/pages/reader/page_rail.h"
#include "desktop/pages/reader/reader_document.h"
#include "features/reader/reader_permissions.h"
#include "features/reader/reader_values.h"
#include "models/folder_node.h"
#include "models/writing.h"

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace quorvel {

class CreditMeter;

class ChromePopoverController;
class DesktopServices;
class MarkupToolbar;
class ProjectSession;
class ReaderController;
class ReaderHeader;
class ReaderSyncPill;
class ReadingProgress;
class SelectionToolbar;
struct SelectionToolbarActions;

class ReaderPage : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kExportOffline = QStringLiteral("Exporting needs a connection.");
  static inline const QString kProgressNotSaved = QStringLiteral("Your reading progress could not be saved.");
  static inline const QString kFlashDuration = QStringLiteral("1400");

  // Makes the side panel of the page; none leaves its place empty. The page
  // gives it the actions that are the page's own (turning to a page, the
  // export and colour label dialogs, the offline queue), so the panel's
  // buttons take the same road as the header's and the toolbar's.
  using PanelFactory =
      std::function<QWidget*(QWidget* parent, ReaderController& reader, AnnotationsPanelCallbacks callbacks)>;
  using PopoverFactory =
      std::function<QWidget*(QWidget* parent, ReaderController& reader, const AnnotationMark& mark)>;

  ReaderPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~ReaderPage() override;

  void setPanelFactory(PanelFactory factory);
  // The note popover by default: a `NotePopover` over the session's note
  // drafts, so a body whose save failed outlives the card and the page.
  void setPopoverFactory(PopoverFactory factory);

  [[nodiscard]] ReaderController* reader() const { return _reader.get(); }
  [[nodiscard]] const ReaderRoute& route() const { return _route; }
  [[nodiscard]] ReaderDocument* document() const { return _shown.document; }
  [[nodiscard]] ReaderViewport& viewport() { return _viewport; }
  [[nodiscard]] ReaderHeader* header() const { return _header; }
  [[nodiscard]] MarkupToolbar* toolbar() const { return _shown.toolbar; }
  [[nodiscard]] PageRail* rail() const { return _shown.rail; }
  [[nodiscard]] RailTab railTab() const { return _railTab; }
  [[nodiscard]] SelectionToolbar* selectionToolbar() const { return _shown.selectionBar; }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] const ReaderPermissions& permissions() const { return _permissions; }
  [[nodiscard]] std::optional<qint64> openingPage() const;
  [[nodiscard]] const std::optional<QString>& flashMarkId() const { return _flashMarkId; }
  [[nodiscard]] bool inverted() const { return _inverted; }
  // Whether the page holds the keys (the focus on it or inside it, outside a
  // text field).
  [[nodiscard]] bool hasKeys() const;

  // The page's operations, as its parts and keys run them.
  void chooseTool(ReaderTool tool);
  QCoro::Task<> colourKey(QString key);
  QCoro::Task<bool> markSelection(std::optional<QString> colourKey = std::nullopt,
                                  std::optional<QString> kind = std::nullopt);
  void copySelection();
  QCoro::Task<> addSelectionToNote();
  // Quotes the selected passage, with its page, into the writing.
  QCoro::Task<> quoteSelection(WritingSummary writing);
  // Quotes a text of a page into the writing and says how it went.
  QCoro::Task<> quote(WritingSummary writing, QString text, qint64 page);
  // Writing mode, starting a new writing.
  void startDraft();
  void escape();
  void deleteMark();
  // Runs a mark write and shows its failure as an error toast.
  void runWrite(QCoro::Task<> write);
  void movePage(int delta);
  void zoom(std::optional<bool> zoomIn);
  void goTo(qint64 page);
  void takeKeys();
  // Opens the annotation export on `destination`; offline it says why not.
  QCoro::Task<> openExport(ExportDestination destination = ExportDestination::markdown);
  QCoro::Task<> openColourLabels();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // What the body shows.
  enum class BodyState { none, loading, failure, document };
  // The parts of the page an update touches: the reader's own
  // (ReaderController::Change) and these, from the page's other sources.
  enum PagePart : quint32 {
    rightsChanged = 1U << 24,       // the role, the permissions or the archive flag
    appChanged = 1U << 25,          // the connection, the account, the outbox
    sessionChanged = 1U << 26,      // the roster, the balance and the folders
    preferencesChanged = 1U << 27,  // the side panel's setting
    widthChanged = 1U << 28,        // the page's width
  };
  static constexpr quint32 kEverything = ~quint32(0);
  // What the selection toolbar was made for: made again when it differs.
  struct SelectionBarKey {
    QString quote;
    QString colourKey;
    bool canAnnotate = false;
    bool canComment = false;
    bool canQuote = false;
    bool operator==(const SelectionBarKey&) const = default;
  };
  // What the passage bar was made for.
  struct PassageBarKey {
    QString id;
    bool located = false;
    bool missed = false;
    bool operator==(const PassageBarKey&) const = default;
  };
  // The children of a body that shows the document, all made at once when
  // it starts showing the document and gone together when it stops.
  struct DocumentBody {
    PageRail* rail = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* layout = nullptr;
    MarkupToolbar* toolbar = nullptr;
    QWidget* offlineBanner = nullptr;
    qsizetype bannerCount = 0;
    QWidget* passageBar = nullptr;
    std::optional<PassageBarKey> passageShown;
    QWidget* area = nullptr;
    ReaderDocument* document = nullptr;
    SelectionToolbar* selectionBar = nullptr;
    std::optional<SelectionBarKey> selectionShown;
  };

  void start(const ReaderRoute& route);
  void makeHeader();
  void dispose();
  QCoro::Task<> open();
  void onRoute();
  void onReaderChanged(quint32 parts);
  // Brings the page up to date with `parts`. An update asked for while one
  // runs (a child made or dropped changes the reader) waits for it to end
  // and runs next, never inside it.
  void update(quint32 parts);
  void applyUpdate(quint32 parts);
  [[nodiscard]] quint32 followRights();
  void rebuildHeader();
  void rebuildBody(quint32 parts);
  [[nodiscard]] BodyState bodyState() const;
  void clearBody();
  void makeBody(BodyState state);
  void makeFailure();
  void makeDocumentBody();
  void makeRail();
  void makeToolbar();
  void makeDocument();
  [[nodiscard]] ReaderDocumentInputs documentInputs();
  [[nodiscard]] QWidget* makeDocumentFailure(QWidget* parent, const std::optional<QString>& reason);
  void updateDocumentBody(quint32 parts);
  void updateOfflineBanner();
  void updatePassageBar();
  void updateSelectionBar();
  [[nodiscard]] SelectionToolbarActions selectionActions();
  void updatePanel(quint32 parts);
  [[nodiscard]] AnnotationsPanelCallbacks panelCallbacks();
  void placeSelectionToolbar();
  void publishTitle();
  void feedProgress();
  QCoro::Task<> showLinkedMark();
  void reportProgress(const Json& body);
  QCoro::Task<> sendProgress(QCoro::Task<> report);
  void back();
  void retryLoad();
  void viewQueue();
  [[nodiscard]] bool online() const;
  [[nodiscard]] bool viewerKey(int key);
  [[nodiscard]] bool panelShown() const;
  [[nodiscard]] QList<FolderNode> folders() const;

  DesktopServices& _services;
  ProjectSession& _session;
  ReaderRoute _route;
  std::unique_ptr<ReaderController> _reader;
  std::unique_ptr<ReadingProgress> _progress;
  ReaderViewport _viewport;
  ChromePopoverController* _syncPopover = nullptr;
  ReaderPermissions _permissions = ReaderPermissions::none();
  ReaderDocumentInfo _documentInfo;
  RailTab _railTab = RailTab::pages;
  bool _inverted = false;
  qint64 _fedPage = 0;
  qint64 _fedPageCount = 0;
  bool _documentReady = false;
  bool _linkedMarkShown = false;
  // A visit says once that its progress is not being saved, not at every report.
  bool _progressFailureShown = false;
  std::optional<QString> _flashMarkId;
  QTimer _flashTimer;
  std::optional<QString> _publishedTitle;
  // Grows with each start, so the work of an earlier route is dropped.
  qint64 _generation = 0;
  PanelFactory _panelFactory;
  PopoverFactory _popoverFactory;

  QVBoxLayout* _column = nullptr;
  QWidget* _headerBar = nullptr;
  ReaderHeader* _header = nullptr;
  QPointer<CreditMeter> _creditMeter;
  ReaderSyncPill* _syncPill = nullptr;
  QWidget* _body = nullptr;
  QHBoxLayout* _bodyRow = nullptr;
  BodyState _bodyState = BodyState::none;
  DocumentBody _shown;
  QWidget* _panel = nullptr;
  QWidget* _failure = nullptr;
  // The parts still to update, and whether an update runs now.
  quint32 _pendingParts = 0;
  bool _updating = false;
};

}  // namespace quorvel
