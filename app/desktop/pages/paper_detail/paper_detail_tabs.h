#pragma once

// The nine tabs of the paper detail pane in their order, each with its route
// key (the "tab" value of a library link; none for the summary) and label,
// and the plug-in seam of the tab bodies: what a tab is built from and the
// factory that builds one.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

namespace quorvel {

class AppController;
class LibraryController;
class PaperDetailController;
class ProjectSession;

enum class PaperTab { summary, notes, metadata, original, files, exhibits, references, citations, poster };

inline constexpr std::array<PaperTab, 9> kPaperTabs{
    PaperTab::summary,  PaperTab::notes,      PaperTab::metadata,  PaperTab::original, PaperTab::files,
    PaperTab::exhibits, PaperTab::references, PaperTab::citations, PaperTab::poster};

// "notes", "metadata", "original", "files", "media", "references",
// "citations", "poster"; none for the summary.
std::optional<QString> paperTabKey(PaperTab tab);
QString paperTabLabel(PaperTab tab);
// The tab whose key is the text; the summary for any other text or none.
PaperTab paperTabFromKey(const std::optional<QString>& key);

// What the pane hands a tab body when it builds one. References stay valid
// while the body lives: the pane owns the controller and deletes its bodies
// before it.
struct PaperTabContext {
  AppController& app;
  ProjectSession& session;
  LibraryController& library;
  PaperDetailController& controller;

  // The route's page (original tab) and find text.
  std::optional<int> page;
  QString find;

  // Asked each time a body is built, never stored: "library.edit",
  // "library.add", "library.delete", "credits.spend", "comment", "export",
  // "project.edit".
  std::function<bool(const QString& permission)> can;
  // Asks the library page to show a tab / the original tab at a page / another
  // paper; the pane never changes the route itself.
  std::function<void(PaperTab tab)> showTab;
  std::function<void(int page)> openOriginalAt;
  std::function<void(const QString& paperId)> openPaper;
  // Searches for a paper by title in the Add paper dialog; none: no search.
  std::function<void(const QString& title)> findPaper;
  // Opens the reader at the page (none: its own start page).
  std::function<void(std::optional<int> page)> read;
  // The decrypted PDF of the paper, read once per paper and pane: every call
  // joins the same load. Empty bytes: no PDF here (offline without a copy,
  // or no file).
  std::function<QCoro::Task<QByteArray>()> document;
  // The last document load failed; `retryDocument` forgets it so that the
  // next `document()` starts a new load.
  std::function<bool()> documentFailed;
  std::function<void()> retryDocument;
  // Forgets the pane's last document load without rebuilding the body, so
  // that the next `document` reads the PDF again (the original tab's retry).
  std::function<void()> forgetDocument;
};

// Builds one tab body under `parent`. The pane calls it each time the tab is
// shown; the body redraws itself on the controller's notifications.
using PaperTabFactory = std::function<QWidget*(const PaperTabContext& context, QWidget* parent)>;

}  // namespace quorvel
