#pragma once

// The top bar of the reader: back to the library, the product lockup to the
// projects home, the paper's title with its byline and folder path (which
// give up space in a fixed order as the window narrows), the sync pill,
// "Export notes", the night-reading and panel toggles and the people reading
// the same paper.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QSpacerItem;

#include <functional>
#include <optional>

class QHBoxLayout;

namespace quorvel {

class PresenceMember;
class ReaderButton;

// One person in the header's readers group.
struct PaperReader {
  QString name;
  // The avatar's tooltip.
  QString status;
  // The presence colour, "#RRGGBB".
  std::optional<QString> colour;
  friend bool operator==(const PaperReader&, const PaperReader&) = default;
};

// Who is reading the open paper: the user first (the roster's own entry, else
// `fallbackName`), then every other member on the reader of this paper, in
// roster order.
QList<PaperReader> paperReaders(const std::optional<QString>& userId, const QString& fallbackName,
                                qint64 page, qint64 paperId, const QList<PresenceMember>& roster);

// The paper's title, byline and folder path on one line.
class ReaderTitleBlock : public QWidget {
  Q_OBJECT

 public:
  explicit ReaderTitleBlock(QWidget* parent = nullptr);

  void setTexts(std::optional<QString> title, std::optional<QString> byline, std::optional<QString> folder);
  void setOnFolder(std::function<void()> onFolder) { _onFolder = std::move(onFolder); }
  // What the block shows at its current width.
  [[nodiscard]] struct TitleBlockFit fit() const;
  [[nodiscard]] QString shownTitle() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] double measure(const QString& text, const QFont& font) const;
  [[nodiscard]] QRectF folderRect() const;

  std::optional<QString> _title;
  std::optional<QString> _byline;
  std::optional<QString> _folder;
  std::function<void()> _onFolder;
};

struct ReaderHeaderActions {
  std::function<void()> onBack;
  std::function<void()> onHome;
  // None hides "Export notes".
  std::function<void()> onExport;
  std::function<void()> onInvert;
  std::function<void()> onPanel;
  std::function<void()> onReaders;
  std::function<void()> onFolder;
};

struct ReaderHeaderState {
  std::optional<QString> title;
  std::optional<QString> byline;
  std::optional<QString> folderPath;
  bool inverted = false;
  bool panelOpen = true;
  // Without the export right the header has no "Export notes" button.
  bool canExport = true;
  // The user first.
  QList<PaperReader> readers;
};

class ReaderHeader : public QWidget {
  Q_OBJECT

 public:
  ReaderHeader(ReaderHeaderActions actions, QWidget* syncPill, QWidget* parent = nullptr);

  void setState(const ReaderHeaderState& state);
  // The shell's credit meter (none hides it) and user menu, last in the row.
  void setTrailing(QWidget* creditMeter, QWidget* userMenu);
  [[nodiscard]] ReaderTitleBlock* titleBlock() const { return _title; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ReaderHeaderActions _actions;
  QWidget* _logo = nullptr;
  ReaderTitleBlock* _title = nullptr;
  QWidget* _export = nullptr;
  QSpacerItem* _exportGap = nullptr;
  ReaderButton* _invert = nullptr;
  ReaderButton* _panel = nullptr;
  QWidget* _readers = nullptr;
  QList<PaperReader> _shownReaders;
};

}  // namespace quorvel
