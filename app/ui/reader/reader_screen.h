#pragma once

// The tablet's reader of one paper: a header, the markup toolbar while
// markup is open, the pages through the touch document view and, at the
// right, the annotation panel with its composer. The screen owns the
// paper's reader, the surface controller, the ink session and the draft
// the composer edits; it decides nothing a controller decides.
//
// Markup, marking and notes follow the project's rights as the desktop
// reader does: a member who may only read gets the reason, and nothing is
// written or reported as saved.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "features/mobile/mobile_route.h"
#include "features/reader/reader_surface.h"
#include "features/reader/reader_values.h"
#include "ui/kit/pressable.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AnnotationPanel;
class Clock;
class ComposeDraftSlot;
class Paper;
class ReaderController;
class ReaderDocumentView;
class TextLabel;

// Sets the tool only when it differs: the reader turns an active tool off
// when it is set again.
void chooseTool(ReaderController& reader, ReaderTool tool);

// Starts the reader's load on the next turn of the event loop, once the
// screen is built (a controller never notifies while the screen is made).
// Nothing starts when the screen is gone or `current` answers another reader
// by then.
void loadReaderSoon(QObject* screen, ReaderController* reader, std::function<ReaderController*()> current);

// What the screen needs of the shell.
struct ReaderScreenHost {
  // Makes the paper's reader for the open project; none without one.
  std::function<std::unique_ptr<ReaderController>()> makeReader;
  // The project session the reader belongs to: when it goes, so does the
  // reader.
  QPointer<QObject> session;
  std::function<void(const QString& text, bool error)> showMessage;
  std::function<void(const QString& text)> toast;
  std::function<void()> back;
  std::function<QCoro::Task<>(QString text)> copyText;
  const Clock* clock = nullptr;
};

// The header: back, the title with its author line, the page and the
// Markup toggle.
class TabletReaderHeader : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  explicit TabletReaderHeader(std::function<void()> onBack, QWidget* parent = nullptr);

  // `onMarkup` none: there is no document to mark up.
  void showPaper(const std::optional<Paper>& paper, qint64 page, int pageCount, bool markupOpen,
                 std::function<void()> onMarkup);
  [[nodiscard]] TextLabel* title() const { return _title; }
  [[nodiscard]] TextLabel* subtitle() const { return _subtitle; }
  [[nodiscard]] TextLabel* pageLabel() const { return _page; }
  [[nodiscard]] TPressable* markupToggle() const { return _markup; }
  [[nodiscard]] TPressable* backButton() const { return _back; }
  // " · " between the short author line and the year, either left out when absent.
  static QString subtitleOf(const Paper& paper);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeTitle();

  TPressable* _back;
  QWidget* _titleArea;
  QWidget* _docIcon;
  TextLabel* _title;
  TextLabel* _subtitle;
  TextLabel* _page;
  TPressable* _markup;
  bool _markupOpen = false;
};

// The strip of tools, colours, pen colours and widths, and undo and redo.
class TabletMarkupToolbar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 52;
  explicit TabletMarkupToolbar(ReaderController& reader, QWidget* parent = nullptr);
  // The buttons by their spoken label.
  [[nodiscard]] TPressable* button(const QString& label) const;
  [[nodiscard]] QList<TPressable*> buttons() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  ReaderController& _reader;
  QHBoxLayout* _row = nullptr;
  QWidget* _strip = nullptr;
  bool _scheduled = false;
};

class ReaderScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kLoadFailed = QStringLiteral("The PDF couldn’t load");
  static inline const QString kSummaryOnline =
      QStringLiteral("The summary is still readable from the paper list.");
  static inline const QString kSummaryOffline = QStringLiteral(
      "This PDF isn’t kept on this tablet. Connect to download it, or read the saved summary.");

  ReaderScreen(ReaderScreenHost host, mobile::ReaderRoute route, QWidget* parent = nullptr);
  ~ReaderScreen() override;

  [[nodiscard]] ReaderController* reader() const { return _reader.get(); }
  [[nodiscard]] TabletReaderHeader* header() const { return _header; }
  [[nodiscard]] TabletMarkupToolbar* toolbar() const { return _toolbar; }
  [[nodiscard]] ReaderDocumentView* documentView() const { return _document; }
  [[nodiscard]] AnnotationPanel* panel() const { return _panel; }
  [[nodiscard]] QWidget* failureCard() const { return _failureCard; }
  [[nodiscard]] ComposeDraftSlot& draft() const { return *_draft; }
  [[nodiscard]] ReaderSurfaceController& surface() { return _surface; }
  [[nodiscard]] InkSession& ink() { return _ink; }
  [[nodiscard]] bool markupOpen() const { return _markupOpen; }
  [[nodiscard]] ReaderTool lastMarkupTool() const { return _lastMarkupTool; }

  // The screen's actions, as the header, the panel and the document view call them.
  void openMarkup();
  void closeMarkup();
  void newNote();
  void selectionNote();
  void select(const AnnotationMark& mark);
  void retry();

 private:
  void build();
  void ensureLoaded();
  void onReader();
  void refreshHeader();
  void refreshBody();
  void dropReader();
  QCoro::Task<> settleInk();
  QCoro::Task<> retryRun();

  ReaderScreenHost _host;
  QPointer<QObject> _sessionWatch;
  mobile::ReaderRoute _route;
  std::unique_ptr<ReaderController> _reader;
  ReaderSurfaceController _surface;
  InkSession _ink;
  ComposeDraftSlot* _draft;
  bool _markupOpen = false;
  ReaderTool _lastMarkupTool = ReaderTool::highlight;
  bool _loadStarted = false;
  bool _anchorHandled = false;
  std::optional<QString> _surfaceFailure;

  QVBoxLayout* _left = nullptr;
  TabletReaderHeader* _header = nullptr;
  TabletMarkupToolbar* _toolbar = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QWidget* _bodyContent = nullptr;
  ReaderDocumentView* _document = nullptr;
  QWidget* _failureCard = nullptr;
  AnnotationPanel* _panel = nullptr;
  QString _bodyShown;
};

}  // namespace quorvel
