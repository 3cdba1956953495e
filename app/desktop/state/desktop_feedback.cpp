/*
 * Turns the current route into the context of a feedback message and runs the dialog that sends
 * it. sendDesktopFeedback collects the page, project, paper and application version, then shows a
 * FeedbackSheet whose host callbacks do the sending, the image reading and the closing. The sheet
 * edits the draft held by DesktopServices, so the text outlives the dialog. services.feedbackOpen
 * keeps a second caller out: it is set before the first await and cleared on the way out while the
 * services still live.
 */
#include "desktop/state/desktop_feedback.h"

#include <QPointer>
#include <QWidget>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_overlays.h"
#include "features/account/feedback_submission.h"
#include "models/feedback_draft.h"
#include "models/library_place.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/feedback_sheet.h"

namespace quorvel {

namespace {

QString routeKindName(const DesktopRoute& route) {
  // The kinds are tested at compile time, so a route kind missing from this list still compiles
  // and gives an empty name.
  return std::visit(
      [](const auto& kind) -> QString {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, LaunchRoute>) return QStringLiteral("LaunchRoute");
        if constexpr (std::is_same_v<Kind, ConnectRoute>) return QStringLiteral("ConnectRoute");
        if constexpr (std::is_same_v<Kind, ProjectsRoute>) return QStringLiteral("ProjectsRoute");
        if constexpr (std::is_same_v<Kind, WorkspaceRoute>) return QStringLiteral("WorkspaceRoute");
        if constexpr (std::is_same_v<Kind, ReaderRoute>) return QStringLiteral("ReaderRoute");
        if constexpr (std::is_same_v<Kind, AccountRoute>) return QStringLiteral("AccountRoute");
        if constexpr (std::is_same_v<Kind, OfflineRoute>) return QStringLiteral("OfflineRoute");
        return QString();
      },
      route);
}

}  // namespace

FeedbackPlace feedbackPlaceOf(const DesktopRoute& route) {
  FeedbackPlace place;
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route)) {
    // A library route without a place gives "Library · ": the separator stays with nothing after
    // it.
    place.page =
        workspaceModeLabel(workspace->mode) + QStringLiteral(" · ") + workspace->place.value_or(QString());
    place.projectId = workspace->projectId;
    if (workspace->mode == WorkspaceMode::library) {
      // Other modes leave paperId empty even when they have a place.
      if (const auto library = workspace->libraryPlace()) place.paperId = library->paperNumber();
    }
    return place;
  }
  place.page = routeKindName(route);
  place.projectId = routeProjectId(route);
  if (const auto* reader = std::get_if<ReaderRoute>(&route)) place.paperId = reader->paperId;
  return place;
}

QCoro::Task<> sendDesktopFeedback(DesktopServices& services, QWidget* window) {
  if (services.feedbackOpen) co_return;
  AppController& app = services.app();
  // Copied now to be compared later: sameAccount has to notice a switch to another user as well as
  // a sign-out.
  const std::optional<QString> userId = app.signedInUserId();
  if (!app.signedIn() || !userId) co_return;
  const OwnerGuard guard(&services);
  // The window may be destroyed during an await, so it is held weakly and tested again before the
  // dialog opens.
  const QPointer<QWidget> shown(window);
  services.feedbackOpen = true;
  try {
    const FeedbackPlace place = feedbackPlaceOf(services.navigator().current());
    FeedbackContext context;
    context.client = feedbackClient();
    context.osVersion = feedbackOsVersion();
    context.page = place.page;
    context.projectId = place.projectId;
    context.paperId = place.paperId;
    if (DesktopPlatform* platform = services.platform()) {
      // An empty outcome ends the coroutine without touching services again. A failure is rethrown
      // into the catch block below and becomes a message.
      const auto version = co_await awaitFor(guard, platform->applicationVersion());
      if (!version) co_return;
      version->rethrowIfFailed();
      context.appVersion = version->value();
    }
    const QPointer<AppController> account(&app);
    const auto sameAccount = [account, userId] {
      return account && account->signedIn() && account->signedInUserId() == userId;
    };
    // Checked after the await: if the window was hidden or the account changed meanwhile, the
    // dialog is skipped without a message and feedbackOpen is still cleared below.
    if (shown && shown->isVisible() && sameAccount()) {
      DesktopServices* locator = &services;
      QCoro::Task<std::optional<bool>> showing = showDDialog<bool>(
          shown,
          [locator, context, sameAccount](ModalRoute& route) -> QWidget* {
            // The callbacks can outlast the dialog or the services, so they reach both through a
            // QPointer.
            const QPointer<ModalRoute> dialog(&route);
            const QPointer<DesktopServices> guarded(locator);
            FeedbackSheetHost host;
            host.stillValid = sameAccount;
            host.isOnline = [guarded] { return guarded && guarded->app().online(); };
            // The draft is read at the moment of sending, while the context is the copy taken when
            // the dialog was requested; moving to another page meanwhile does not alter it.
            host.send = [guarded, context]() -> QCoro::Task<> {
              if (!guarded) co_return;
              const FeedbackDraft& draft = guarded->feedbackDraft();
              co_await submitFeedback(guarded->api(), draft, context);
            };
            host.pickImage = [guarded]() -> QCoro::Task<std::optional<FeedbackImage>> {
              if (!guarded || guarded->platform() == nullptr) co_return std::nullopt;
              const std::optional<QString> path = co_await guarded->platform()->pickImage();
              if (!path) co_return std::nullopt;
              co_return readFeedbackImageFile(*path);
            };
            host.pasteImage = [guarded]() -> QCoro::Task<std::optional<FeedbackImage>> {
              if (!guarded || guarded->platform() == nullptr) co_return std::nullopt;
              const std::optional<QByteArray> png = co_await guarded->platform()->readClipboardImage();
              // A picker without a path ends quietly, but a clipboard without an image throws, so
              // that there is a text telling the user what to do.
              if (!png) throw FeedbackImageError(QStringLiteral("Copy a screenshot, then paste it here."));
              co_return FeedbackImage{*png, QStringLiteral("Pasted screenshot.png")};
            };
            host.onSent = [guarded, dialog] {
              if (dialog) dialog->close(QVariant(true));
              if (guarded) guarded->toasts().show(QStringLiteral("Thanks, your feedback was sent."));
            };
            host.reconnect = [guarded, dialog] {
              if (dialog) dialog->close(QVariant(false));
              if (guarded) startDetached(guarded->app().reconnect());
            };
            host.close = [dialog] {
              if (dialog) dialog->close(QVariant(false));
            };
            host.errorLog = [] { return LocalErrorLog::instance().snapshot(); };
            auto* sheet =
                new FeedbackSheet(&locator->feedbackDraft(), context, &locator->app(), std::move(host));
            // Three quarters of the parent's height: 700 gives 525. Without a parent the result is
            // 0 and no limit is set.
            const int tallest = route.parentWidget() != nullptr ? route.parentWidget()->height() * 3 / 4 : 0;
            auto* frame = new DDialog(QStringLiteral("Send feedback"), sheet, {}, 540);
            if (tallest > 0) frame->setMaximumHeight(tallest);
            return frame;
          },
          false);
      const auto closed = co_await awaitFor(guard, std::move(showing));
      if (!closed) co_return;
      closed->rethrowIfFailed();
    }
  } catch (...) {
    if (guard) {
      AppHost::MessageOptions options;
      options.error = true;
      services.showMessage(
          QStringLiteral("Feedback could not open: ") + apiErrorMessage(std::current_exception()), options);
    }
  }
  if (guard) services.feedbackOpen = false;
}

}  // namespace quorvel
