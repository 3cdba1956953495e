#pragma once

// The preview pane of the writing page: the PDF of the open writing's last
// good compile, whether a compile runs or failed, its problems (each opening
// its file at its line), paging, zoom steps and keys, download, collapse and
// full view. Each compile's PDF is a document of the shared registry keyed by
// its compile id; a new compile replaces the surface but not the pane's page,
// zoom and position, so a recompile reopens where the reader was.

#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "features/writing/preview_zoom.h"
#include "models/writing_history.h"

namespace quorvel {

class DButton;
class DIconButton;
class PdfDocument;
class PdfDocumentRegistry;
class PdfDocumentView;
class TextLabel;
class WritingController;

class WritingPreview : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double margin = 21.0;
  static constexpr int compactWidth = 480;
  static constexpr int paperChipWidth = 360;

  WritingPreview(WritingController& controller, PdfDocumentRegistry& documents, QWidget* parent = nullptr);
  ~WritingPreview() override;

  void setFullView(bool fullView);
  void setOnCollapse(std::function<void()> action) { _onCollapse = std::move(action); }
  void setOnToggleFullView(std::function<void()> action) { _onToggleFullView = std::move(action); }
  // None hides the download button.
  void setOnDownload(std::function<void()> action);
  void setOnOpenDiagnostic(std::function<void(const CompileDiagnostic&)> action) {
    _onOpenDiagnostic = std::move(action);
  }

  // The pane's state.
  [[nodiscard]] int pageInView() const { return _pageInView; }
  [[nodiscard]] std::optional<int> pageCount() const { return _pageCount; }
  [[nodiscard]] const std::optional<double>& zoom() const { return _zoom; }
  [[nodiscard]] double fitZoomValue() const { return _fitZoom; }
  [[nodiscard]] bool problemsOpen() const { return _problemsOpen; }
  [[nodiscard]] const std::optional<QSizeF>& pageSize() const { return _pageSize; }
  [[nodiscard]] bool compact() const { return !_fullView && width() < compactWidth; }
  [[nodiscard]] PdfDocumentView* surface() const { return _surface; }
  [[nodiscard]] const std::optional<QString>& surfaceCompileId() const { return _surfaceCompileId; }

  void zoomKey(PreviewZoomKey key);
  void setZoom(std::optional<double> zoom);
  void toggleProblems();

  // What the pane shows, for tests and screenshots.
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] TextLabel* pageChip() const { return _pageChip; }
  [[nodiscard]] TextLabel* paperChip() const { return _paperChip; }
  [[nodiscard]] TextLabel* compilingLabel() const { return _compilingLabel; }
  [[nodiscard]] DButton* problemsButton() const { return _problems; }
  [[nodiscard]] QWidget* banner() const { return _banner; }
  [[nodiscard]] TextLabel* bannerText() const { return _bannerText; }
  [[nodiscard]] TextLabel* emptyText() const { return _emptyText; }
  [[nodiscard]] DButton* compileButton() const { return _compile; }
  [[nodiscard]] DButton* zoomLabelButton() const { return _zoomLabel; }
  [[nodiscard]] DIconButton* zoomInButton() const { return _zoomIn; }
  [[nodiscard]] DIconButton* zoomOutButton() const { return _zoomOut; }
  [[nodiscard]] DIconButton* downloadButton() const { return _download; }
  [[nodiscard]] QWidget* problemsList() const { return _problemsBox; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildHeader();
  void fitHeader();
  void buildProblems();
  void buildBody();
  [[nodiscard]] PreviewFacts facts() const;
  void refresh();
  void rebuildProblems();
  void syncSurface();
  QCoro::Task<> openSurface(QString compileId, QByteArray bytes);
  void surfaceReady();
  void applyZoom();

  WritingController& _controller;
  PdfDocumentRegistry& _documents;
  bool _fullView = false;
  std::function<void()> _onCollapse;
  std::function<void()> _onToggleFullView;
  std::function<void()> _onDownload;
  std::function<void(const CompileDiagnostic&)> _onOpenDiagnostic;

  int _pageInView = 1;
  std::optional<int> _pageCount;
  bool _problemsOpen = false;
  struct SavedPosition {
    QPointF topLeft;
    QString writingId;
  };
  std::optional<SavedPosition> _savedPosition;
  std::optional<double> _zoom;
  double _fitZoom = 1.0;
  std::optional<QSizeF> _pageSize;

  // The surface of one compile and its document, held while it shows.
  PdfDocumentView* _surface = nullptr;
  std::shared_ptr<const PdfDocument> _document;
  std::optional<QString> _surfaceCompileId;
  std::optional<QString> _openingCompileId;
  qint64 _surfaceGeneration = 0;
  bool _applying = false;
  bool _surfaceReady = false;

  QWidget* _header = nullptr;
  TextLabel* _title = nullptr;
  TextLabel* _pageChip = nullptr;
  QWidget* _compilingBox = nullptr;
  TextLabel* _compilingLabel = nullptr;
  DButton* _problems = nullptr;
  DIconButton* _download = nullptr;
  TextLabel* _paperChip = nullptr;
  DIconButton* _zoomOut = nullptr;
  DButton* _zoomLabel = nullptr;
  DIconButton* _zoomIn = nullptr;
  DIconButton* _fullViewButton = nullptr;
  QWidget* _banner = nullptr;
  TextLabel* _bannerText = nullptr;
  QWidget* _problemsBox = nullptr;
  QWidget* _problemsRows = nullptr;
  QWidget* _empty = nullptr;
  TextLabel* _emptyText = nullptr;
  DButton* _compile = nullptr;
  QWidget* _body = nullptr;
};

}  // namespace quorvel
