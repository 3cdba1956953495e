#pragma once

// The touch PDF view of both readers: the surface, over each shown page its
// marks, note pins and, while a markup tool is open, the markup layer; the
// markup hint; and the selection menu over selected text. It decides what a
// tap does, who may erase a mark, how a selection becomes a mark, a note, a
// comment or a copied quote, and which message reports the outcome. The
// screen owns the reader, the surface controller and the ink session.
//
// Without the project's right to annotate nothing here writes: markup,
// marking and notes are refused with the reason, never reported as saved.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/reader/markup_drag_recognizer.h"
#include "features/reader/markup_stroke.h"
#include "features/reader/reader_surface.h"
#include "models/annotation_mark.h"
#include "models/pdf/text_anchor.h"

namespace quorvel {

class PdfReaderSurface;
class ReaderController;
class SelectionMenu;
class MarkupHint;

struct ReaderDocumentOptions {
  mobile::FormFactor form = mobile::FormFactor::tablet;
  std::function<void(const AnnotationMark&)> onOpenMark;
  std::function<void()> onNote;
  std::function<void(const QString&)> onFail;
  // Given on phones: the menu offers Comment instead of the tablet's actions.
  std::function<void(const TextMark&)> onComment;
  // How the screen shows a message (error or not) and copies text.
  std::function<void(const QString& text, bool error)> showMessage;
  std::function<QCoro::Task<>(QString text)> copyText;
  int initialPage = 1;
};

class ReaderDocumentView : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kOnlyAuthorErases = QStringLiteral("Only its author can erase that mark");
  static inline const QString kCopied = QStringLiteral("Copied with page reference");

  // The reader, the surface controller and the ink session outlive the view.
  ReaderDocumentView(ReaderController& reader, ReaderSurfaceController& surface, InkSession& ink,
                     ReaderDocumentOptions options, QWidget* parent = nullptr);

  [[nodiscard]] PdfReaderSurface& surfaceView() { return *_surfaceView; }
  [[nodiscard]] SelectionMenu* menu() const { return _menu; }
  [[nodiscard]] MarkupHint* hint() const { return _hint; }
  [[nodiscard]] const PageLayerCallbacks& callbacks() const { return _callbacks; }
  // The taps the surface hands over; answers whether one was handled.
  bool onTap(const PageTap& tap);
  // The selection menu's actions.
  void markSelection(const QString& kind, std::optional<QString> colourKey = std::nullopt);
  void noteSelection();
  void commentSelection();
  void copySelection();
  void erase(const AnnotationMark& mark);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onSelection(const std::optional<TextMark>& mark);
  void report(QCoro::Task<> save);
  QCoro::Task<> reportRun(QCoro::Task<> save);
  QCoro::Task<> eraseRun(AnnotationMark mark);
  QCoro::Task<> copyRun(QString text);
  // False, with the reason shown, when the project lets this member read only.
  bool mayAnnotate();
  void refresh();
  void placeMenu();
  void placeHint();
  QWidget* overlayFor(QWidget* parent, const PageFrame& frame);
  void message(const QString& text, bool error);

  ReaderController& _reader;
  ReaderSurfaceController& _surface;
  InkSession& _ink;
  ReaderDocumentOptions _options;
  PageLayerCallbacks _callbacks;
  PdfReaderSurface* _surfaceView = nullptr;
  SelectionMenu* _menu = nullptr;
  MarkupHint* _hint = nullptr;
};

}  // namespace quorvel
