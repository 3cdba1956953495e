// The thread side of the Ask page: the thread menu and its caption, the reads
// menu that changes what the next question reads, posting from the shared
// question field, citation picks, links to threads and the reasons asking is
// not possible.

#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/ask/answer_view.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/pages/ask/new_thread_frame.h"
#include "desktop/pages/ask/scope_pickers.h"
#include "desktop/pages/ask/thread_composer.h"
#include "desktop/pages/ask/thread_view.h"
#include "desktop/state/desktop_services.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_labels.h"
#include "models/wire/ask_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

// The kind goes in unencoded, so callers must pass a plain path word. Project "a/b", kind "ask"
// and id "7" give "/workspace/a%2Fb/ask/7"; a slash inside an id cannot start a new segment.
QString askWebPath(const QString& projectId, const QString& kind, const QString& id) {
  // Ids come from the service: each is one path segment, whatever it holds.
  auto segment = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
  return QStringLiteral("/workspace/") + segment(projectId) + QLatin1Char('/') + kind + QLatin1Char('/') +
         segment(id);
}

// Prefers the record in the controller's thread list. A conversation that is not in that list, or
// a page without a controller, still gets a summary, read from the conversation's own raw record.
ConversationSummary AskPage::summaryOf(const Conversation& conversation) const {
  if (_ask) {
    for (const ConversationSummary& summary : _ask->state().threads) {
      if (summary.id() == conversation.id()) return summary;
    }
  }
  return ConversationSummary::fromJson(conversation.raw());
}

// Upper-cases the joined text as a whole: a short scope of "Library" and 12 credits give "LIBRARY
// · 12 CR".
QString AskPage::threadMenuHeader(const ConversationSummary& summary) const {
  return (summary.scopeShort() + QStringLiteral(" · ") + QString::number(summary.creditsSpent()) +
          QStringLiteral(" CR"))
      .toUpper();
}

// What the menu holds depends on the owner and on deletion: a deleted thread of one's own gets a
// single entry, a live one the full set, and someone else's thread only the export (if permitted)
// and the link. The actions hold copies of the summary, so they act on the thread as it read when
// the menu was built.
QList<DMenuItem> AskPage::threadMenu(const ConversationSummary& summary) {
  // A menu can outlive the controller. The pointer then reads null and the chosen action does
  // nothing.
  const QPointer<AskController> ask(_ask);
  const bool own = summary.isMine();
  const bool deleted = summary.deletedAt().has_value();
  // This concerns the project, not the thread: an archived project hides renaming, changing the
  // scope, duplicating and saving notes, while pinning, archiving and deleting one's own threads
  // stay on offer.
  const bool open = !archived();
  auto entry = [](QString label, Icon icon, QString hint, std::function<void()> action, bool danger = false) {
    DMenuItem item;
    item.label = std::move(label);
    item.icon = icon;
    item.trailing = std::move(hint);
    item.onSelected = std::move(action);
    item.danger = danger;
    return item;
  };
  QList<DMenuItem> items;
  if (own && deleted) {
    items << entry(QStringLiteral("Restore thread"), icons::undo2, {}, [ask, summary] {
      if (ask) startDetached(ask->restoreThread(summary));
    });
    return items;
  }
  const QString id = summary.id();
  if (own) {
    items << entry(QStringLiteral("Open thread"), icons::messageSquare, {}, [ask, id] {
      if (ask) ask->openThread(id);
    });
    if (open) {
      // Renaming only marks the entry and asks for an update. The key has the form of RailItem's
      // key, "thread:" and the id, and must stay in step with it. Since the action touches the
      // page itself, it is wrapped with guardCallback and not held by the controller pointer.
      items << entry(QStringLiteral("Rename…"), icons::pencil, QStringLiteral("F2"),
                     guardCallback(this, [this, id] {
                       _renamingKey = QStringLiteral("thread:") + id;
                       scheduleUpdate();
                     }));
    }
    const bool pinned = summary.pinned();
    items << entry(pinned ? QStringLiteral("Unpin from top") : QStringLiteral("Pin to top"),
                   pinned ? icons::bookmark : icons::pin, QStringLiteral("CTRL P"), [ask, summary] {
                     if (ask) startDetached(ask->togglePinned(summary));
                   });
    items << DMenuItem::rule();
    if (open) {
      items << entry(QStringLiteral("Change what it reads…"), icons::library, {},
                     guardCallback(this, [this, summary] { changeWhatItReads(summary); }));
      items << entry(QStringLiteral("Duplicate as new thread"), icons::copy, QStringLiteral("CTRL D"),
                     [ask, summary] {
                       if (ask) startDetached(ask->duplicateThread(summary));
                     });
      if (summary.questionCount() > 0) {
        items << entry(QStringLiteral("Save answers as notes"), icons::stickyNote, {}, [ask, summary] {
          if (ask) startDetached(ask->saveThreadAsNotes(summary));
        });
      }
    }
  }
  // Outside the check for ownership, so a permitted member can export threads of others too.
  if (canRaw(QStringLiteral("export"))) {
    items << entry(QStringLiteral("Export as Markdown"), icons::download, QStringLiteral("CTRL E"),
                   [ask, summary] {
                     if (ask) startDetached(ask->exportThread(summary));
                   });
  }
  const QString path = askWebPath(_projectId, QStringLiteral("ask"), id);
  items << entry(QStringLiteral("Copy link to thread"), icons::link, QStringLiteral("CTRL L"),
                 guardCallback(this, [this, path] { startDetached(copyLink(path)); }));
  if (own) {
    items << DMenuItem::rule();
    // Read once for both label and action: "Unarchive thread" sends false and "Archive thread"
    // sends true, even if the thread changes while the menu is open.
    const bool isArchived = summary.archivedAt().has_value();
    items << entry(isArchived ? QStringLiteral("Unarchive thread") : QStringLiteral("Archive thread"),
                   icons::folderInput, {}, [ask, summary, isArchived] {
                     if (ask) startDetached(ask->archiveThread(summary, !isArchived));
                   });
    items << entry(
        QStringLiteral("Delete thread"), icons::trash2, QStringLiteral("CTRL DEL"),
        [ask, summary] {
          if (ask) startDetached(ask->deleteThread(summary));
        },
        true);
  }
  return items;
}

// Builds the menu from what the controller knows at this moment. Until the scope options have
// arrived there is no paper count and no folder row, and the paper row is disabled. Without a
// controller the list is empty.
QList<DMenuItem> AskPage::readsItems() {
  QList<DMenuItem> items;
  if (!_ask) return items;
  const AskState& s = _ask->state();
  // The ticks follow the open conversation's scope, and the pending scope only when no
  // conversation is open. Choosing a row goes through setPendingScope in either case.
  const AskScope scope = s.conversation ? s.conversation->scope() : s.pendingScope;
  // A reference into the controller's state, good only while the menu is being built. The
  // callbacks below therefore capture the controller pointer and a folder id by value, never this.
  const std::optional<ScopeOptions>& options = s.scopeOptions;
  const QPointer<AskController> ask(_ask);
  DMenuItem library;
  library.label = QStringLiteral("Whole library");
  library.icon = icons::library;
  if (options) library.trailing = QString::number(options->papers()) + QStringLiteral(" PAPERS");
  library.checked = scope.kind() == u"library";
  library.onSelected = [ask] {
    if (ask) startDetached(ask->setPendingScope(AskScope()));
  };
  items << library;
  const QList<ScopeFolderOption> folders = options ? options->folders() : QList<ScopeFolderOption>{};
  if (!folders.isEmpty()) {
    items << DMenuItem::rule(QStringLiteral("A folder and its subfolders"));
    for (const ScopeFolderOption& folder : folders) {
      const ScopeFolderOptionWire wire(folder.raw());
      DMenuItem item;
      item.label = wire.path().value_or(folder.name());
      // value_or above covers only a missing path; a path that is present but empty needs this
      // second fallback to the name.
      if (item.label.isEmpty()) item.label = folder.name();
      item.icon = icons::folder;
      item.trailing = QString::number(wire.papers().value_or(0));
      item.checked = scope.kind() == u"folder" && scope.folderId() == folder.id();
      const qint64 id = folder.id();
      item.onSelected = [ask, id] {
        if (ask) startDetached(ask->setPendingScope(AskScope::folder(id, true)));
      };
      items << item;
    }
  }
  items << DMenuItem::rule();
  const QList<ScopePaperOption> papers = options ? options->paperOptions() : QList<ScopePaperOption>{};
  // Stays unset when the scope's paper is not among the options, and the row then reads "One
  // paper…". With several file ids, the first one names the row.
  std::optional<QString> named;
  if (scope.kind() == u"paper" && !scope.fileIds().isEmpty()) {
    for (const ScopePaperOption& paper : papers) {
      if (paper.id() == scope.fileIds().first()) named = paper.title();
    }
  }
  DMenuItem paper;
  paper.label = named.value_or(QStringLiteral("One paper…"));
  paper.icon = scopeGlyphIcon(ScopeGlyph::paper);
  if (!named && options) paper.trailing = QStringLiteral("PICK FROM ") + QString::number(options->papers());
  paper.checked = scope.kind() == u"paper";
  // With no paper to pick, the row is disabled and gets no action at all.
  paper.enabled = !papers.isEmpty();
  if (paper.enabled) paper.onSelected = guardCallback(this, [this] { startDetached(pickThreadPaper()); });
  items << paper;
  DMenuItem note;
  note.label = QStringLiteral("Applies to the next question only");
  // A disabled row serves as a caption under the choices.
  note.enabled = false;
  items << note;
  return items;
}

// Suspends for as long as the picker is open. Without loaded options there is nothing to pick
// from, and it ends at once.
QCoro::Task<> AskPage::pickThreadPaper() {
  OwnerGuard guard(this);
  if (!_ask || !_ask->state().scopeOptions) co_return;
  const AskState& s = _ask->state();
  const AskScope current = s.conversation ? s.conversation->scope() : AskScope();
  const std::optional<AskScope> chosen =
      co_await pickPaperScope(this, s.scopeOptions->paperOptions(), current);
  // The page may be gone by now, so the guard has to be asked before the member _ask is read. No
  // choice leaves the scope as it was.
  if (!guard.alive() || !_ask || !chosen) co_return;
  co_await _ask->setPendingScope(*chosen);
}

// Opens the reads menu directly if the thread is already on screen. Otherwise it notes the
// thread's id and opens the thread first.
void AskPage::changeWhatItReads(const ConversationSummary& summary) {
  if (!_ask) return;
  const AskState& s = _ask->state();
  const WorkspaceRoute r = route();
  // The conversation, the route and the finished load must all agree; during a switch the state
  // can still hold one thread while the route names another.
  if (s.conversation && s.conversation->id() == summary.id() && r.item == summary.id() &&
      !s.conversationLoading) {
    // Waits for the next turn of the event loop, so that the menu entry which led here has
    // finished its handler. With the page as context, the timer is dropped if the page is
    // destroyed, and the conditions are checked again because either can change before it fires.
    QTimer::singleShot(0, this, [this] {
      if (shown() && _threadView) _threadView->openReadsMenu();
    });
    return;
  }
  // Set before openThread, so that whatever runs during that call already finds the id.
  _readsThread = summary.id();
  _ask->openThread(summary.id());
}

// The path is taken by value so that it lives in the coroutine's frame. The link is copied even if
// the page is no longer shown; just the message depends on that.
QCoro::Task<> AskPage::copyLink(QString path) {
  OwnerGuard guard(this);
  _services.copyText(_services.app().config().webUri(path).toString());
  if (!guard.alive() || !shown()) co_return;
  _services.showMessage(QStringLiteral("Link copied — anyone on the project can open it"));
}

QCoro::Task<> AskPage::send() {
  OwnerGuard guard(this);
  if (!_ask) co_return;
  const QString text = _composer->toPlainText();
  // Trimming serves this test only: "   " is not sent, while " why? " is sent with its spaces.
  if (text.trimmed().isEmpty()) co_return;
  // The controller takes the question out of the item's draft as it posts
  // it and gives it back there when the post fails; the composer follows.
  const QPointer<AskController> ask(_ask);
  // A QCoro task runs up to its first suspension when it is called, so the draft is already taken
  // when syncComposer runs on the next line. Awaiting the call directly would leave the question
  // in the field until the post had ended.
  auto sending = ask->send(text);
  syncComposer();
  co_await std::move(sending);
  if (!guard.alive() || !shown() || !ask) co_return;
  // The second pass shows the draft again if the post failed and the controller gave the text
  // back.
  syncComposer();
  if (_threadView && _main->currentWidget() == _threadView) {
    _threadView->composer()->focusField();
  } else if (_newQuestion && _main->currentWidget() == static_cast<QWidget*>(_newQuestion)) {
    scheduleUpdate();
  }
}

void AskPage::pick(const Answer& answer, qint64 marker) {
  _showSources = true;
  scheduleUpdate();
  if (_ask) startDetached(_ask->selectMarker(marker, answer));
}

// The first reason that applies wins, and none means asking is possible. While the options are not
// loaded the number of papers is unknown and does not block.
std::optional<QString> AskPage::questionBlocked() const {
  if (archived()) {
    return QStringLiteral(
        "This project is archived. Your threads can be read and exported, but not continued.");
  }
  if (_ask && _ask->state().scopeOptions && _ask->state().scopeOptions->papers() == 0)
    return QStringLiteral("Add a paper to this project before asking.");
  return std::nullopt;
}

// Permission is tested before the balance, so someone who may not spend is not told about missing
// credits. With a cost of 5, a balance of 2 and no payer name the text is "Needs 5 credits; the
// owner has 2."
std::optional<QString> AskPage::regenerateBlocked() const {
  if (!_ask) return std::nullopt;
  const std::optional<AskQuote>& quote = _ask->state().quote;
  if (!quote) return QStringLiteral("Checking the question cost…");
  if (!quote->canSpend()) {
    return quote->reason().value_or(
        QStringLiteral("Only members allowed to spend the owner’s credits can ask."));
  }
  if (quote->canAfford()) return std::nullopt;
  return QStringLiteral("Needs ") + QString::number(quote->credits()) + QStringLiteral(" credits; ") +
         quote->payerName().value_or(QStringLiteral("the owner")) + QStringLiteral(" has ") +
         QString::number(quote->balance()) + QStringLiteral(".");
}

// Inserting depends on the writing permission alone, whoever owns the thread; saving a note and
// asking again need one's own conversation in a project that is not archived. The blocking reason
// is filled in regardless of canAskAgain.
AnswerPolicy AskPage::answerPolicy() const {
  AnswerPolicy policy;
  const bool own =
      _ask && _ask->state().conversation && ConversationFacts::isMine(*_ask->state().conversation);
  policy.canInsert = can(QStringLiteral("writing.edit"));
  policy.canSaveNote = own && !archived();
  policy.canAskAgain = own && !archived();
  policy.askAgainBlocked = regenerateBlocked();
  return policy;
}

}  // namespace quorvel
