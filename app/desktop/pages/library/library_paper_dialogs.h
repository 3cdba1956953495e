#pragma once

// The paper actions' host on the desktop: the library page's dialogs (delete,
// move, tag, the processing confirmation with its cost badge), anchored to
// the page while it lives, and the hand-offs as desktop routes.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "desktop/navigation/desktop_route.h"
#include "features/library/library_paper_actions.h"

namespace quorvel {

class LibraryPaperDialogs final : public LibraryPaperActionsHost {
 public:
  struct Hooks {
    // Moves to a route; none: the hand-offs do nothing.
    std::function<void(const DesktopRoute&)> go;
    // The page's export dialog; none: the citation export does not open.
    std::function<void(const CiteRequest&)> openCiteExport;
  };

  // Without an anchor, or once it has gone, every dialog answers a cancel
  // without showing.
  LibraryPaperDialogs(QWidget* anchor, Hooks hooks) : _anchor(anchor), _hooks(std::move(hooks)) {}

  QCoro::Task<bool> confirmDelete(QStringList titles) override;
  QCoro::Task<std::optional<FolderChoice>> chooseFolder(qsizetype count, QList<FolderRow> rows) override;
  QCoro::Task<std::optional<QString>> chooseTag(qsizetype count, QList<TagCount> tags) override;
  QCoro::Task<bool> confirmProcess(QString text, qint64 cost) override;
  void openCiteExport(const CiteRequest& request) override;
  void openAsk(const QString& projectId, const AskScope& scope) override;
  void openComparison(const QString& projectId, const QList<qint64>& paperIds) override;
  void openSimilar(const QString& projectId, qint64 paperId) override;

 private:
  void go(const DesktopRoute& route) const;

  QPointer<QWidget> _anchor;
  Hooks _hooks;
};

}  // namespace quorvel
