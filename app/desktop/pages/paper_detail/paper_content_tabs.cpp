/*
 * Turns a PaperTabContext into the widgets of the content tabs and registers one maker per tab
 * with the pane. A maker fills the tab's inputs from the context: permissions are asked once,
 * while the tab is made, whereas the callbacks run later, during the tab's life. The context is a
 * temporary in the pane's rebuildBody, so those callbacks capture copies of its functions, the
 * long-lived objects it refers to, or a QPointer to the parent widget, and not the context itself.
 */
#include "desktop/pages/paper_detail/paper_content_tabs.h"

#include <QFileDialog>
#include <QPointer>

#include "desktop/pages/paper_detail/paper_citations_tab.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/paper_detail/paper_exhibits_tab.h"
#include "desktop/pages/paper_detail/paper_files_tab.h"
#include "desktop/pages/paper_detail/paper_original_tab.h"
#include "desktop/pages/paper_detail/paper_poster_tab.h"
#include "desktop/pages/paper_detail/paper_references_tab.h"
#include "desktop/pages/paper_detail/paper_translate_button.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_tab_sources.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/math_tex_renderer.h"

namespace quorvel {

namespace {

QWidget* makeOriginalTab(const PaperTabContext& context, QWidget* parent) {
  PaperOriginalTabInput input;
  input.paperId = context.controller.paper().id();
  input.projectId = context.session.projectId();
  input.page = context.page;
  // An empty search text leaves findText unset, so the tab can tell no search from a search.
  if (!context.find.isEmpty()) input.findText = context.find;
  PaperOriginalTabHooks hooks;
  // Empty bytes from the pane mean there is no PDF to show here.
  hooks.loadDocument = [document = context.document]() -> QCoro::Task<std::optional<QByteArray>> {
    const QByteArray bytes = co_await document();
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return bytes;
  };
  hooks.forgetLoad = context.forgetDocument;
  // The hook holds a pointer to the AppController itself. Capturing the context by reference would
  // leave it with a dead object once this maker has returned and the temporary is gone.
  AppController* app = &context.app;
  hooks.online = [app] { return app->online(); };
  hooks.read = [read = context.read](int page) {
    if (read) read(page);
  };
  const PaperTabSources sources = ProjectControllers(context.session).paperTabSources();
  return new PaperOriginalTab(sources.library, sources.clock, std::move(input), std::move(hooks), parent);
}

QWidget* makeCitationsTab(const PaperTabContext& context, QWidget* parent) {
  PaperCitationsTab::Inputs inputs;
  // A context without a can function grants nothing: the && stops before the empty std::function
  // is called, which would throw.
  inputs.canAdd = context.can && context.can(QStringLiteral("library.add"));
  inputs.openPaper = [open = context.openPaper](qint64 id) {
    // The tab works with numeric ids and the pane's callback with text, so id 42 goes out as "42".
    if (open) open(QString::number(id));
  };
  inputs.quotes = &ProjectControllers(context.session).costQuotes();
  return new PaperCitationsTab(context.controller, std::move(inputs), parent);
}

QWidget* makeReferencesTab(const PaperTabContext& context, QWidget* parent) {
  PaperReferencesTab::Inputs inputs;
  inputs.canEdit = context.can && context.can(QStringLiteral("library.edit"));
  inputs.canAdd = context.can && context.can(QStringLiteral("library.add"));
  inputs.openPaper = [open = context.openPaper](qint64 id) {
    if (open) open(QString::number(id));
  };
  // A link may be opened long after the tab was made. The QPointer turns null when the parent
  // widget is deleted, and the callback then does nothing.
  QPointer<QWidget> anchor(parent);
  inputs.openWeb = [anchor](const QUrl& address) {
    if (DesktopServices* services = anchor ? DesktopServices::of(anchor) : nullptr)
      services->openOrOffer(address);
  };
  AppController* app = &context.app;
  inputs.online = [app] { return app->online(); };
  inputs.find = context.findPaper;
  inputs.quotes = &ProjectControllers(context.session).costQuotes();
  // These two are copies of what was set above, so they must come after it; taken earlier,
  // openPaper would still be an empty function.
  inputs.match.canEdit = inputs.canEdit;
  inputs.match.openPaper = inputs.openPaper;
  const PaperTabSources sources = ProjectControllers(context.session).paperTabSources();
  inputs.match.api = &sources.library;
  inputs.match.clock = &sources.clock;
  inputs.match.projectId = context.session.projectId();
  return new PaperReferencesTab(context.controller, std::move(inputs), parent);
}

QWidget* makeFilesTab(const PaperTabContext& context, QWidget* parent) {
  PaperFilesTab::Inputs inputs;
  inputs.canEdit = context.can && context.can(QStringLiteral("library.edit"));
  inputs.canExport = context.can && context.can(QStringLiteral("export"));
  inputs.onRead = [read = context.read] {
    if (read) read(std::nullopt);
  };
  QPointer<QWidget> anchor(parent);
  inputs.pickFiles = [anchor]() -> QCoro::Task<QStringList> {
    DesktopServices* services = anchor ? DesktopServices::of(anchor) : nullptr;
    // Missing services or a missing platform count as nothing picked.
    if (!services || !services->platform()) co_return QStringList();
    // Named first: GCC 12 rejects a brace list inside an awaited call.
    const QStringList anyType;
    auto picking = services->platform()->pickFiles(QStringLiteral("Files"), anyType, true);
    co_return co_await std::move(picking);
  };
  inputs.chooseFolder = [anchor]() -> QCoro::Task<std::optional<QString>> {
    // The dialog gives an empty string when it is cancelled, which becomes nullopt, so the tab
    // need not treat an empty path as a folder. Without the anchor it opens with no parent window.
    const QString folder = QFileDialog::getExistingDirectory(anchor ? anchor->window() : nullptr);
    if (folder.isEmpty()) co_return std::nullopt;
    co_return folder;
  };
  inputs.toast = [anchor](const QString& text) {
    if (DesktopServices* services = anchor ? DesktopServices::of(anchor) : nullptr)
      services->showMessage(text, {});
  };
  inputs.confirm = [anchor](QString title, QString message, QString confirm) -> QCoro::Task<bool> {
    // With the widget gone there is nobody to ask, so the question counts as refused.
    if (!anchor) co_return false;
    co_return co_await confirmDialog(anchor, std::move(title), std::move(message), std::move(confirm), true);
  };
  inputs.clock = &ProjectControllers(context.session).paperTabSources().clock;
  // The controller is captured by reference and must outlive the files tab. The pane's destructor
  // keeps to this by deleting the tab bodies before it disposes of the controller.
  inputs.translateButton = [&detail = context.controller](QWidget* host) -> QWidget* {
    return new PaperTranslateButton(detail, translateInputsFor(detail), host);
  };
  return new PaperFilesTab(context.controller, std::move(inputs), parent);
}

QWidget* makeExhibitsTab(const PaperTabContext& context, QWidget* parent) {
  return new PaperExhibitsTab({.controller = context.controller,
                               .app = context.app,
                               .quotes = ProjectControllers(context.session).costQuotes(),
                               .canSpend = context.can(QStringLiteral("credits.spend")),
                               .openAt = context.openOriginalAt,
                               .tex = installedMathTypesetting()},
                              parent);
}

QWidget* makePosterTab(const PaperTabContext& context, QWidget* parent) {
  return new PaperPosterTab(
      {.controller = context.controller, .canEdit = context.can(QStringLiteral("library.edit"))}, parent);
}

}  // namespace

// May be called after the pane has shown its first body: setTabFactory rebuilds the body when the
// tab concerned is on show, and otherwise just stores the maker for later.
void installPaperContentTabs(PaperDetailPane& pane) {
  pane.setTabFactory(PaperTab::original, makeOriginalTab);
  pane.setTabFactory(PaperTab::citations, makeCitationsTab);
  pane.setTabFactory(PaperTab::references, makeReferencesTab);
  pane.setTabFactory(PaperTab::files, makeFilesTab);
  pane.setTabFactory(PaperTab::exhibits, makeExhibitsTab);
  pane.setTabFactory(PaperTab::poster, makePosterTab);
}

}  // namespace quorvel
