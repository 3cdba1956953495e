#include "desktop/pages/paper_detail/paper_content_tabs.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/paper_detail/paper_exhibits_tab.h"
#include "desktop/pages/paper_detail/paper_original_tab.h"
#include "desktop/pages/paper_detail/paper_poster_tab.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/math_tex_renderer.h"

namespace quorvel {

void installPaperContentTabs(PaperDetailPane& pane) {
  pane.setTabFactory(PaperTab::original, [](const PaperTabContext& context, QWidget* parent) -> QWidget* {
    PaperOriginalTabInput input;
    input.paperId = context.controller.paper().id();
    input.projectId = context.session.projectId();
    input.page = context.page;
    if (!context.find.isEmpty()) input.findText = context.find;
    PaperOriginalTabHooks hooks;
    // Empty bytes from the pane mean there is no PDF to show here.
    hooks.loadDocument = [document = context.document]() -> QCoro::Task<std::optional<QByteArray>> {
      const QByteArray bytes = co_await document();
      if (bytes.isEmpty()) co_return std::nullopt;
      co_return bytes;
    };
    AppController* app = &context.app;
    hooks.online = [app] { return app->online(); };
    hooks.read = [read = context.read](int page) {
      if (read) read(page);
    };
    return new PaperOriginalTab(context.api.library, context.api.client.clock(), std::move(input),
                                std::move(hooks), parent);
  });
  pane.setTabFactory(PaperTab::exhibits, [](const PaperTabContext& context, QWidget* parent) -> QWidget* {
    return new PaperExhibitsTab({.controller = context.controller,
                                 .app = context.app,
                                 .quotes = CostQuotes::of(context.session, context.api),
                                 .canSpend = context.can(QStringLiteral("credits.spend")),
                                 .openAt = context.openOriginalAt,
                                 .tex = installedMathTypesetting()},
                                parent);
  });
  pane.setTabFactory(PaperTab::poster, [](const PaperTabContext& context, QWidget* parent) -> QWidget* {
    return new PaperPosterTab(
        {.controller = context.controller, .canEdit = context.can(QStringLiteral("library.edit"))}, parent);
  });
}

}  // namespace quorvel
