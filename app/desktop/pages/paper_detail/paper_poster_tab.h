#pragma once

// The poster tab of the paper pane: the paper's poster (an image, or the
// first page of a PDF) under a bar with its name and the download, replace
// and remove actions; a drop zone where there is none yet; the progress of a
// file being attached while any upload of the paper runs. The poster's bytes
// are fetched once per poster and kept while the tab lives, whatever the
// rebuilds in between.

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "models/paper_files.h"

class QVBoxLayout;

namespace quorvel {

class DButton;
class DIconButton;
class PaperDetailController;
class PaperDropZone;
class PdfDocument;
class TextLabel;
struct PendingUpload;

// What assistive technology reads for an upload's progress: the share sent
// as a whole percentage, halves away from zero ("56%" for 0.555), clamped.
QString uploadPercentText(double fraction);
// The confirmation of "Remove the poster".
QString posterRemovalMessage(const PaperAttachment& poster);

// The poster itself, drawn from its bytes.
class PosterView : public KitWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, undecodable, opening, ready };
  PosterView(PaperDetailController& controller, PaperAttachment poster, QWidget* parent = nullptr);
  ~PosterView() override;

  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] const QString& posterId() const { return _posterId; }
  [[nodiscard]] QString message() const;
  // The picture drawn now: the image, or the PDF's first page.
  [[nodiscard]] const QImage& picture() const { return _picture; }
  [[nodiscard]] bool isPdf() const { return !_image; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;

 signals:
  void settled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(PaperDetailController& controller, PaperAttachment poster);
  QCoro::Task<> drawPage();
  [[nodiscard]] QRectF pictureRect(int width) const;

  QString _posterId;
  QString _name;
  bool _image;
  State _state = State::loading;
  QImage _picture;
  std::shared_ptr<const PdfDocument> _document;
  double _aspect = 0;  // the first page's width over its height
  int _drawnWidth = 0;
  qint64 _drawGeneration = 0;
  QWidget* _spinner = nullptr;
};

struct PaperPosterTabInputs {
  PaperDetailController& controller;
  // The user holds "library.edit".
  bool canEdit = false;
};

class PaperPosterTab : public QWidget {
  Q_OBJECT
 public:
  enum class View { loading, attaching, dropZone, readOnly, poster };
  explicit PaperPosterTab(PaperPosterTabInputs inputs, QWidget* parent = nullptr);
  ~PaperPosterTab() override;

  [[nodiscard]] View view() const { return _view; }
  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] PosterView* posterView() const { return _posterView; }
  [[nodiscard]] bool dragOver() const { return _dragOver; }
  // Files dropped or picked: the first one is attached as the poster.
  void attach(const QStringList& paths);
  // Asks for one poster file and attaches it.
  QCoro::Task<> pick();
  // Asks for confirmation, then removes the poster.
  QCoro::Task<> remove(PaperAttachment poster);

 private:
  void rebuild();
  void setDragOver(bool over);
  QWidget* buildPoster(const PaperAttachment& poster);
  QWidget* buildAttaching(const PendingUpload& upload);
  QWidget* buildDropZone(bool editable);

  PaperPosterTabInputs _in;
  View _view = View::loading;
  bool _dragOver = false;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  // Kept across rebuilds while the same poster is shown.
  QPointer<PosterView> _posterView;
  // The editor's drop zone while it is shown; it lights up under a drag.
  QPointer<PaperDropZone> _zone;
};

}  // namespace quorvel
