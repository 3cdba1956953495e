#pragma once

// Where a block editor's document lives, and the facade through which pages
// drive the editor. The editor never holds a document: it reads the host's
// top-level blocks, hands every edit to the host as a function over the
// editing document and rebuilds from the settled result. The controller
// outlives the editors attached to it and answers every operation without one.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/json.h"
#include "services/plain_yjs.h"
#include "services/yjs_bridge.h"

namespace quorvel {

class PlainEditor;

class PlainEditorHost : public QObject {
  Q_OBJECT
 public:
  using Change = std::function<PlainChangeResult(PlainEditingDocument&)>;

  [[nodiscard]] virtual const QList<Json>& blocks() const = 0;
  [[nodiscard]] virtual PlainActive active() const = 0;
  [[nodiscard]] virtual bool editable() const = 0;
  // Changes exactly when the document was replaced.
  [[nodiscard]] virtual qint64 generation() const = 0;
  [[nodiscard]] virtual QList<RemoteCursor> cursors() const = 0;
  // None when the edit could not run.
  virtual std::optional<PlainChangeResult> edit(const Change& change) = 0;
  virtual std::optional<PlainSelection> select(const PlainSelection& selection) = 0;
  virtual std::optional<PlainClip> copy(qint64 from, qint64 to) = 0;
  // Where the user's selection is, for presence; none: no focus.
  virtual void reportSelection(const std::optional<PlainSelection>& selection) = 0;

  // Set by the editor bound to the host: changes that did not come from it,
  // and the moment just before they are applied.
  std::function<void(const PlainChangeResult&)> onExternalChange;
  std::function<void()> beforeExternalChange;

 signals:
  void changed();
};

// Fixed blocks, never editable, never notifying.
class PlainStaticHost final : public PlainEditorHost {
  Q_OBJECT
 public:
  explicit PlainStaticHost(QList<Json> blocks, QObject* parent = nullptr)
      : PlainEditorHost(), _blocks(std::move(blocks)) {
    setParent(parent);
  }
  [[nodiscard]] const QList<Json>& blocks() const override { return _blocks; }
  [[nodiscard]] PlainActive active() const override { return {}; }
  [[nodiscard]] bool editable() const override { return false; }
  [[nodiscard]] qint64 generation() const override { return 0; }
  [[nodiscard]] QList<RemoteCursor> cursors() const override { return {}; }
  std::optional<PlainChangeResult> edit(const Change&) override { return std::nullopt; }
  std::optional<PlainSelection> select(const PlainSelection&) override { return std::nullopt; }
  std::optional<PlainClip> copy(qint64, qint64) override { return std::nullopt; }
  void reportSelection(const std::optional<PlainSelection>&) override {}

 private:
  QList<Json> _blocks;
};

// A document kept only in this process (a note's rich mode).
class PlainLocalHost final : public PlainEditorHost {
  Q_OBJECT
 public:
  PlainLocalHost(std::unique_ptr<PlainLocalDocument> document, std::function<void()> onChanged,
                 QObject* parent = nullptr);
  ~PlainLocalHost() override;

  [[nodiscard]] PlainLocalDocument& document() const { return *_document; }
  [[nodiscard]] const QList<Json>& blocks() const override { return _document->blocks(); }
  [[nodiscard]] PlainActive active() const override { return _document->active(); }
  [[nodiscard]] bool editable() const override { return true; }
  [[nodiscard]] qint64 generation() const override { return 0; }
  [[nodiscard]] QList<RemoteCursor> cursors() const override { return {}; }
  std::optional<PlainChangeResult> edit(const Change& change) override;
  std::optional<PlainSelection> select(const PlainSelection& selection) override;
  std::optional<PlainClip> copy(qint64 from, qint64 to) override;
  void reportSelection(const std::optional<PlainSelection>&) override {}

 private:
  std::unique_ptr<PlainLocalDocument> _document;
  std::function<void()> _onChanged;
};

struct PlainCursorPlace {
  int line = 1;
  int column = 1;
  bool operator==(const PlainCursorPlace&) const = default;
};

struct PlainFindStatus {
  int count = 0;
  int index = -1;
  bool operator==(const PlainFindStatus&) const = default;
};

struct PlainBlockAnchor {
  double x = 0;
  double top = 0;
  double height = 0;
};

class PlainEditorController : public QObject {
  Q_OBJECT
 public:
  explicit PlainEditorController(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] PlainEditor* editor() const { return _editor; }
  void attach(PlainEditor* editor) { _editor = editor; }
  // Only when the editor is the one attached.
  void detach(PlainEditor* editor) {
    if (_editor == editor) _editor = nullptr;
  }

  [[nodiscard]] PlainCursorPlace cursor() const { return _cursor; }
  [[nodiscard]] int geometry() const { return _geometry; }
  [[nodiscard]] std::optional<PlainFindStatus> findStatus() const { return _findStatus; }
  [[nodiscard]] bool ghostVisible() const { return _ghostVisible; }
  // The attached editor's; the empty one without an editor.
  [[nodiscard]] PlainActive active() const;

  void setCursor(PlainCursorPlace place);
  void raiseGeometry();
  void setFindStatus(std::optional<PlainFindStatus> status);
  void setGhostVisible(bool visible);
  void notify() { emit changed(); }

  void focus();
  bool command(const QString& name, const Json& args = Json::array());
  bool chain(const Json& commands);
  [[nodiscard]] bool hasSelection() const;
  [[nodiscard]] QString selectedText() const;
  [[nodiscard]] std::optional<QPointF> caretPoint() const;
  [[nodiscard]] QString beforeCursor(int count) const;
  bool insertText(const QString& text);
  bool insertBlock(const QString& html);
  bool insertHtml(const QString& html);
  void goToBlock(int number);
  void revealBlock(int number);
  [[nodiscard]] std::optional<PlainBlockAnchor> blockAnchor(int number) const;
  bool setGhost(const std::optional<QString>& text);
  [[nodiscard]] std::optional<int> ghostBlock() const;
  [[nodiscard]] std::optional<QRectF> ghostHintRect() const;
  void find(const QString& query);
  void findStep(int step);

 signals:
  void changed();
  void cursorChanged();
  void geometryChanged();
  void findStatusChanged();
  void ghostVisibleChanged();

 private:
  QPointer<PlainEditor> _editor;
  PlainCursorPlace _cursor;
  int _geometry = 0;
  std::optional<PlainFindStatus> _findStatus;
  bool _ghostVisible = false;
};

}  // namespace quorvel
