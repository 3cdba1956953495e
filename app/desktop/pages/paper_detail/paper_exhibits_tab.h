#pragma once

// The exhibits tab of the paper pane: what the service extracted from the
// paper's PDF. Figures sit in a grid of cards that show thumbnails; a click
// opens the viewer, which steps through the figures and then the table images
// and is the only place a full-size image is fetched. Tables read as text and
// equations are shown by the components of paper_exhibit_tables.h; the
// figures-and-tables block and the extraction actions sit around them. The
// tab keeps nothing of its own: every rebuild derives its lists from the
// paper's controller.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "design/kit_widget.h"
#include "features/paper/paper_exhibit_groups.h"

class QVBoxLayout;

namespace quorvel {

class AppController;
class CostQuotes;
class DButton;
class DIconButton;
class PaperDetailController;
class TexRenderer;
class TextLabel;
struct ExhibitActions;

// "Figure 2. The caption", or "Figure 2. Page 5" without a caption.
QString figureCardName(const LabelledMedia& figure);
// The card's second line: the caption, or "Page " and the page.
QString figureCardCaption(const PaperMedia& media);
// The image's description: the caption, or "Figure on page " and the page.
QString figureImageLabel(const PaperMedia& media);

// The image of one figure, thumbnail or full size, asked of the controller
// (which fetches each once while it stays cached) when the widget is made.
// A spinner while it loads, an error mark when it failed or does not decode.
class MediaImage : public KitWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, ready };
  // `fill`: scaled up or down to fill the space (the viewer); otherwise only
  // scaled down when larger (a card).
  MediaImage(PaperDetailController& controller, PaperMedia media, bool thumbnail, bool fill,
             QWidget* parent = nullptr);
  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] const QImage& image() const { return _image; }
  [[nodiscard]] bool thumbnail() const { return _thumbnail; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return figureImageLabel(_media); }

 signals:
  void settled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(PaperDetailController& controller);
  PaperMedia _media;
  bool _thumbnail;
  bool _fill;
  State _state = State::loading;
  QImage _image;
  QWidget* _spinner = nullptr;
};

// One figure in the grid: the thumbnail over its label and caption.
class FigureCard : public KitWidget {
  Q_OBJECT
 public:
  FigureCard(PaperDetailController& controller, LabelledMedia figure, std::function<void()> onOpen,
             QWidget* parent = nullptr);
  [[nodiscard]] const LabelledMedia& figure() const { return _figure; }
  [[nodiscard]] MediaImage* image() const { return _image; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return figureCardName(_figure); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LabelledMedia _figure;
  std::function<void()> _onOpen;
  MediaImage* _image = nullptr;
};

// The figure viewer's content: the full-size image of the entry shown, its
// caption and page, and Previous / Next / Close (also the arrow keys).
class FigureViewer : public QWidget {
  Q_OBJECT
 public:
  FigureViewer(PaperDetailController& controller, QList<LabelledMedia> sequence, qint64 openedId,
               std::function<void()> close, QWidget* parent = nullptr);
  [[nodiscard]] int at() const;
  [[nodiscard]] const LabelledMedia& shown() const;
  [[nodiscard]] MediaImage* image() const { return _image; }
  [[nodiscard]] DIconButton* previous() const { return _previous; }
  [[nodiscard]] DIconButton* next() const { return _next; }
  [[nodiscard]] TextLabel* caption() const { return _caption; }
  [[nodiscard]] TextLabel* page() const { return _page; }
  void step(int delta);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  QPointer<PaperDetailController> _controller;
  QList<LabelledMedia> _sequence;
  int _at = 0;
  std::function<void()> _close;
  QWidget* _panel = nullptr;
  MediaImage* _image = nullptr;
  qint64 _imageFor = 0;
  TextLabel* _caption = nullptr;
  TextLabel* _page = nullptr;
  DIconButton* _previous = nullptr;
  DIconButton* _next = nullptr;
  DIconButton* _closeButton = nullptr;
};

struct PaperExhibitsTabInputs {
  PaperDetailController& controller;
  AppController& app;
  CostQuotes& quotes;
  // The user may spend credits in the project.
  bool canSpend = false;
  // Shows the paper's original PDF at a page.
  std::function<void(int page)> openAt;
  // The equations' typesetter; their source shows without one.
  std::shared_ptr<TexRenderer> tex;
};

class PaperExhibitsTab : public QWidget {
  Q_OBJECT
 public:
  enum class View { loading, empty, groups };
  explicit PaperExhibitsTab(PaperExhibitsTabInputs inputs, QWidget* parent = nullptr);
  ~PaperExhibitsTab() override;

  [[nodiscard]] View view() const { return _view; }
  [[nodiscard]] const ExhibitGroups& groups() const { return _groups; }
  [[nodiscard]] QWidget* content() const { return _content; }
  // Opens the viewer on the media of the viewing sequence.
  void open(qint64 mediaId);

 private:
  void rebuild();
  QWidget* buildEmpty(QWidget* parent);
  QWidget* buildGroups(QWidget* parent);
  [[nodiscard]] ExhibitActions actions();
  DButton* extractButton(const QString& label, QWidget* parent);

  PaperExhibitsTabInputs _in;
  ExhibitGroups _groups;
  View _view = View::loading;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
};

}  // namespace quorvel
