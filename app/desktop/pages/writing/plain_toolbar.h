#pragma once

// The formatting row above the block editor of a Plain writing: the block
// style, bold, italic, list, link, table, uploaded image, comment and cite.
// It keeps no formatting state: it redraws from the editor controller's
// active formatting whenever the controller notifies, and every command goes
// through the controller, which hands the keyboard back to the editor after.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <variant>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "models/json.h"

namespace quorvel {

class DMenu;
class PlainEditorController;
class WritingBarButton;
struct DMenuItem;

// An uploaded image file of the writing.
struct PlainImageFile {
  QString id;
  QString name;
  QString path;
  QString url;
  friend bool operator==(const PlainImageFile&, const PlainImageFile&) = default;
};

struct PlainBlockStyle {
  QString label;
  int level = 0;
};
// "Paragraph", then headings 1 to 3.
const QList<PlainBlockStyle>& plainBlockStyles();
// The label of the block at the caret: the heading of its level (1 to 3),
// else "Paragraph".
QString plainBlockLabel(int heading);

// The nodes the toolbar inserts: an n × n table whose first row holds header
// cells, each cell one empty paragraph; an uploaded image, centred, full width.
Json plainTableNode(int size, const QString& caption);
Json plainImageNode(const PlainImageFile& image, const QString& caption);

// One command for the editor: its name and arguments.
struct PlainCommand {
  QString name;
  Json args = Json::array();
  friend bool operator==(const PlainCommand&, const PlainCommand&) = default;
};

// What the comment prompt's answer does to the comment at the selection:
// a new comment with `newId`, a changed body, or none left (an emptied one).
PlainCommand plainCommentCommand(const QString& activeBody, const QString& answer, const QString& newId);

// What the link prompt's answer does: the chain that sets or removes the
// link, or the refusal shown for an unsafe address.
struct PlainRefusal {
  QString message;
};
std::variant<Json, PlainRefusal> plainLinkChain(const QString& answer);

struct PlainToolbarInputs {
  QList<PlainImageFile> images;
  Action onCite;
  QString citeTooltip;
  // Shows a short message (the page's toast).
  std::function<void(const QString&)> showMessage;
};

class PlainToolbar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 40;

  PlainToolbar(PlainEditorController& controller, PlainToolbarInputs inputs, QWidget* parent = nullptr);
  ~PlainToolbar() override;

  void setInputs(PlainToolbarInputs inputs);

  [[nodiscard]] QString blockLabel() const;
  [[nodiscard]] QWidget* blockButton() const;
  [[nodiscard]] DMenu* blockMenu() const { return _blockMenu; }
  [[nodiscard]] WritingBarButton* boldButton() const { return _bold; }
  [[nodiscard]] WritingBarButton* italicButton() const { return _italic; }
  [[nodiscard]] WritingBarButton* listButton() const { return _list; }
  [[nodiscard]] WritingBarButton* linkButton() const { return _link; }
  [[nodiscard]] WritingBarButton* tableButton() const { return _table; }
  [[nodiscard]] DMenu* tableMenu() const { return _tableMenu; }
  [[nodiscard]] WritingBarButton* imageButton() const { return _image; }
  [[nodiscard]] DMenu* imageMenu() const { return _imageMenu; }
  [[nodiscard]] WritingBarButton* commentButton() const { return _comment; }
  [[nodiscard]] DButton* citeButton() const { return _cite; }
  // The image menu's entries for the inputs.
  [[nodiscard]] QList<DMenuItem> imageItems() const;

  [[nodiscard]] QSize sizeHint() const override { return {640, barHeight}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Formatting"); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class BlockButton;
  void refresh();
  void run(const QString& name, const Json& args = Json::array());
  QCoro::Task<> insertTable(int size);
  QCoro::Task<> insertImage(PlainImageFile image);
  QCoro::Task<> editComment();
  QCoro::Task<> editLink();

  PlainEditorController& _controller;
  PlainToolbarInputs _inputs;
  BlockButton* _block = nullptr;
  DMenu* _blockMenu = nullptr;
  WritingBarButton* _bold = nullptr;
  WritingBarButton* _italic = nullptr;
  WritingBarButton* _list = nullptr;
  WritingBarButton* _link = nullptr;
  WritingBarButton* _table = nullptr;
  DMenu* _tableMenu = nullptr;
  WritingBarButton* _image = nullptr;
  DMenu* _imageMenu = nullptr;
  WritingBarButton* _comment = nullptr;
  DButton* _cite = nullptr;
};

}  // namespace quorvel
