#pragma once

// The right-hand pane of the Discover page: without a candidate, how Discover
// ranks; with one, its evidence (header with the score and the source record,
// chips, the warning when it sits outside the brief, the factors of its score,
// the passage that matched, its citation links into the library, the
// abstract) and a footer with the actions that fit its state. The page makes a
// new pane for every candidate, so nothing of one survives into another.

#include <QWidget>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/discover.h"

namespace quorvel {

class DButton;
class DMenu;

struct DiscoverDetailInputs {
  QString projectId;
  std::optional<Candidate> candidate;
  qint64 libraryCount = 0;
  qint64 addCost = 40;
  QList<DiscoverPickOption> folders;
  std::optional<qint64> targetFolderId;
  bool adding = false;
  bool canAdd = false;
  bool canEdit = false;
  bool canSpend = false;
};

struct DiscoverDetailHandlers {
  std::function<void(qint64)> onPickFolder;
  std::function<void()> onAdd;
  std::function<void()> onAddReference;
  std::function<void()> onShortlist;
  std::function<void()> onDismiss;
  std::function<void()> onPutBack;
  std::function<void(qint64 paperId)> onOpenPaper;
  std::function<void(qint64 paperId)> onOpenReader;
  std::function<void()> onCiteInDraft;
  std::function<void(const QString& address)> onOpenSource;
};

// The first words of "How Discover ranks", which speak of the library's size.
QString discoverRankingText(qint64 libraryCount);
QString discoverTargetFolderName(const QList<DiscoverPickOption>& folders, std::optional<qint64> folderId);

// The first authors, expanding to all of them; a plain line when nothing is hidden.
class DiscoverAuthorsDisclosure : public KitWidget {
  Q_OBJECT
 public:
  DiscoverAuthorsDisclosure(QList<QString> authors, QString fallback, int collapsedLimit, double size,
                            QWidget* parent = nullptr);
  [[nodiscard]] bool expanded() const { return _expanded; }
  [[nodiscard]] int hidden() const { return int(_authors.size()) - _limit; }
  [[nodiscard]] QString shownText() const;
  void toggle();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(hidden() > 0); }
  void doAccessibleAction(const QString&) override { toggle(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] QString allNames() const;
  QList<QString> _authors;
  QString _fallback;
  int _limit;
  double _size;
  bool _expanded = false;
};

class DiscoverCandidateDetailPane : public QWidget {
  Q_OBJECT
 public:
  DiscoverCandidateDetailPane(DiscoverDetailInputs inputs, DiscoverDetailHandlers handlers,
                              QWidget* parent = nullptr);
  ~DiscoverCandidateDetailPane() override;

  [[nodiscard]] const DiscoverDetailInputs& inputs() const { return _inputs; }
  // The folder menu of the add split button, when there is one.
  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHowItRanks();
  QWidget* buildHeader(const Candidate& candidate);
  QWidget* buildBody(const Candidate& candidate);
  QWidget* buildFooter(const Candidate& candidate);

  DiscoverDetailInputs _inputs;
  DiscoverDetailHandlers _handlers;
  DMenu* _folderMenu = nullptr;
};

}  // namespace quorvel
