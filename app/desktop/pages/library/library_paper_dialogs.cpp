/*
 * Answers the paper actions' questions with modal dialogs over the library page and turns their
 * hand-offs into routes. The four questions follow one path: read the guarded anchor, answer a
 * cancel if it is gone, open the dialog, then await its result. The hand-offs need no anchor and
 * go through the optional hooks, which are tested before each call because an empty std::function
 * throws when called.
 */
#include "desktop/pages/library/library_paper_dialogs.h"

#include <QVBoxLayout>

#include "desktop/pages/library/library_dialogs.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/ask_scope.h"
#include "widgets/text_label.h"

namespace quorvel {

// Each dialog reads the anchor before it starts and never touches the host
// once it has shown: the answer may come after the page is gone.

QCoro::Task<bool> LibraryPaperDialogs::confirmDelete(QStringList titles) {
  QWidget* anchor = _anchor.data();
  if (anchor == nullptr) co_return false;
  // The dialog opens here, while the anchor is known to be alive; past the co_await below only the
  // local task is used, no member.
  auto shown = confirmDeletePapers(anchor, std::move(titles));
  co_return co_await std::move(shown);
}

QCoro::Task<std::optional<FolderChoice>> LibraryPaperDialogs::chooseFolder(qsizetype count,
                                                                           QList<FolderRow> rows) {
  QWidget* anchor = _anchor.data();
  if (anchor == nullptr) co_return std::nullopt;
  auto shown = showMovePapersDialog(anchor, count, std::move(rows));
  co_return co_await std::move(shown);
}

QCoro::Task<std::optional<QString>> LibraryPaperDialogs::chooseTag(qsizetype count, QList<TagCount> tags) {
  QWidget* anchor = _anchor.data();
  if (anchor == nullptr) co_return std::nullopt;
  auto shown = showTagPapersDialog(anchor, count, std::move(tags));
  co_return co_await std::move(shown);
}

QCoro::Task<bool> LibraryPaperDialogs::confirmProcess(QString text, qint64 cost) {
  QWidget* anchor = _anchor.data();
  if (anchor == nullptr) co_return false;
  // Text and cost are captured by value, so the builder doesn't depend on this coroutine's
  // parameters.
  DialogBuilder builder = [text, cost](ModalRoute& route) -> QWidget* {
    // The buttons hold a guarded pointer, so a click that arrives once the route is destroyed does
    // nothing.
    const QPointer<ModalRoute> target(&route);
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    auto* run = new DButton(QStringLiteral("Process"), [target] {
      // The one path that closes with a value.
      if (target) target->closeWith(true);
    });
    run->setVariant(DButtonVariant::primary);
    run->setTrailing(new CostBadge(cost));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TextLabel(text, {}, body));
    return new DDialog(QStringLiteral("Process this paper?"), body, {cancel, run}, 440);
  };
  auto shown = showDDialog<bool>(anchor, std::move(builder));
  const std::optional<bool> answer = co_await std::move(shown);
  // Cancel closes without a value, which leaves the answer empty and counts as a no.
  co_return answer.value_or(false);
}

void LibraryPaperDialogs::openCiteExport(const CiteRequest& request) {
  if (_hooks.openCiteExport) _hooks.openCiteExport(request);
}

void LibraryPaperDialogs::openAsk(const QString& projectId, const AskScope& scope) {
  go(WorkspaceRoute::newThreadAbout(projectId, scope));
}

void LibraryPaperDialogs::openComparison(const QString& projectId, const QList<qint64>& paperIds) {
  go(WorkspaceRoute::compareDraft(projectId, paperIds));
}

void LibraryPaperDialogs::openSimilar(const QString& projectId, qint64 paperId) {
  go(WorkspaceRoute::discoverFromPaper(projectId, paperId));
}

void LibraryPaperDialogs::go(const DesktopRoute& route) const {
  if (_hooks.go) _hooks.go(route);
}

}  // namespace quorvel
