#pragma once

// What the reader draws over one PDF page, above its image: the page's marks,
// the note pins, the flash around a mark being revealed, the frame around the
// cited passage, the tool layer of the drawing tools and, on the page of the
// open note, the note popover placed under its mark within the visible part
// of the page. Rebuilt from the reader on every change; it keeps no state.

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/reader/reader_services.h"
#include "models/annotation_mark.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

class PageMarksLayer;
class ReaderController;
class ReaderToolLayer;

struct ReaderOverlayInputs {
  std::optional<QString> flashMarkId;
  std::function<void(const QString&)> onToast;
  // Makes the note popover of a mark; none leaves the open note without one.
  std::function<QWidget*(QWidget* parent, const AnnotationMark& mark)> popover;
  // The page is drawn for night reading, so marks are laid on dark paper.
  bool darkPaper = false;
  // Shows the outcome of the marks written and erased on the page.
  ReaderWriteRunner onWrite;
};

class ReaderPageOverlay : public QWidget {
  Q_OBJECT

 public:
  ReaderPageOverlay(ReaderController& reader, PageFrame frame, ReaderOverlayInputs inputs,
                    QWidget* parent = nullptr);

  // The visible part of the page in page pixels; places or hides the popover.
  void setVisibleBounds(const QRectF& bounds);
  void rebuild();
  void setFlashMarkId(std::optional<QString> id);
  void setDarkPaper(bool dark);

  [[nodiscard]] const PageFrame& frame() const { return _frame; }
  [[nodiscard]] PageMarksLayer* marksLayer() const { return _marks; }
  [[nodiscard]] ReaderToolLayer* toolLayer() const { return _tool; }
  [[nodiscard]] QWidget* popover() const { return _popover; }

  // A tap on a mark: erased with the eraser, else its note opens.
  void touch(const AnnotationMark& mark);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateMarksLayer(const QList<AnnotationMark>& marks);
  void makePins(const QList<AnnotationMark>& marks);
  void updateFlash(const QList<AnnotationMark>& marks);
  void makePassageFrames();
  void updateToolLayer();
  void placePopover();

  QPointer<ReaderController> _reader;
  PageFrame _frame;
  ReaderOverlayInputs _inputs;
  QRectF _visible;
  PageMarksLayer* _marks = nullptr;
  ReaderToolLayer* _tool = nullptr;
  QList<QWidget*> _children;
  QPointer<QWidget> _flash;
  QPointer<QWidget> _popover;
  QString _popoverKey;
  // The mark as the card last had it.
  JsonPtr _popoverMark;
  double _popoverAnchor = 0;
};

// The frame around a mark being revealed, fading to half and back every
// 1.4 s while it shows.
class ReaderMarkFlash : public QWidget {
  Q_OBJECT

 public:
  explicit ReaderMarkFlash(QWidget* parent = nullptr);
  [[nodiscard]] double opacity() const { return _opacity; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation _pulse;
  double _opacity = 1.0;
};

}  // namespace quorvel
