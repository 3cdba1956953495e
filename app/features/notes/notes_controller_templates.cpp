// Note templates: loading, writing (online or queued) and making a note for
// a paper from one, filled in by the service or, offline, on this computer.

#include "data/api/endpoint_support.h"
#include "data/api/notes_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/notes/notes_controller.h"
#include "features/notes/template_expansion.h"
#include "services/local_error_log.h"
#include "services/note_outbox.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// A missing description becomes JSON null, while an empty string stays "". The record therefore
// keeps "no description" and "blank description" apart.
Json templateDescription(const std::optional<QString>& description) {
  return description ? Json(description->toStdString()) : Json();
}

}  // namespace

// Builds the record loadTemplates turns back into a NoteTemplate with fromJson, so the keys must
// match what that reads. The project id is the controller's own, not one carried by the template.
Json NotesController::templateRecord(const NoteTemplate& item) const {
  return Json{{"id", item.id.toStdString()},
              {"name", item.name.toStdString()},
              {"description", templateDescription(item.description)},
              {"body_md", item.bodyMd.toStdString()},
              {"built_in", item.builtIn},
              {"project_id", projectId().toStdString()}};
}

// Online, the service's list is written to the outbox cache first and then read back from it, so
// both modes end in the same read. A failure leaves the previous _templates in place.
QCoro::Task<> NotesController::loadTemplates(bool quiet) {
  OwnerGuard guard(this);
  _templatesLoading = true;
  notify();
  // The lambda captures nothing and takes self as a parameter. Parameters are copied into the
  // coroutine frame, but captures would live in the lambda object, which is gone after this
  // statement while the coroutine may still be suspended.
  QCoro::Task<QList<NoteTemplate>> outcomeWork =
      [](NotesController* self) -> QCoro::Task<QList<NoteTemplate>> {
    const OwnerGuard alive(self);
    if (self->online()) {
      QList<Json> records;
      const QList<NoteTemplate> listed = co_await self->_api.notes.templates(self->projectId());
      // The controller can go away while the request is under way, so this check comes before self
      // is used again.
      notesStillThere(alive);
      for (const NoteTemplate& item : listed) records.append(self->templateRecord(item));
      co_await self->outbox().cacheList(self->templateKind(), self->projectId(), records, true);
      notesStillThere(alive);
    }
    QList<NoteTemplate> out;
    const QList<Json> cached = co_await self->outbox().list(self->templateKind(), self->projectId());
    notesStillThere(alive);
    for (const Json& record : cached) out.append(NoteTemplate::fromJson(shareJson(record)));
    co_return out;
  }(this);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  // No outcome at all ends the method without touching a member. A failure is an outcome that is
  // not ok, and it goes on to clear the loading flag below.
  if (!outcome) co_return;
  if (outcome->ok()) {
    _templates = outcome->value();
  } else if (quiet) {
    logControllerError(outcome->error());
  } else {
    showError(outcome->error());
  }
  // Reached after success and after failure, so a failed load does not leave the list marked as
  // loading.
  _templatesLoading = false;
  notify();
}

// Tells whether a template may be written by a direct request: the app is online, the id does not
// begin with "local-", and no write for it waits in the outbox. With one waiting, a direct request
// would overtake the earlier change. The item is a reference, so the caller must keep it alive
// across the await, as the work coroutines here do in their own frames.
QCoro::Task<bool> NotesController::templateWritable(const NoteTemplate& item) {
  if (!online() || item.id.startsWith(QLatin1String("local-"))) co_return false;
  co_return !co_await outbox().pending(templateKind(), item.id);
}

// True means the template was saved by the service or placed in the queue, and the user sees the
// same message for both. False covers an error that was shown and a missing outcome.
QCoro::Task<bool> NotesController::createTemplate(QString name, std::optional<QString> description,
                                                  QString bodyMd) {
  OwnerGuard guard(this);
  QCoro::Task<> outcomeWork = [](NotesController* self, QString title, std::optional<QString> about,
                                 QString text) -> QCoro::Task<> {
    const OwnerGuard alive(self);
    // Checked inside the work rather than before it, so a refusal takes the same road as a failed
    // request: into the outcome and on to showError.
    self->requireWrite();
    if (self->online()) {
      const NoteTemplate made =
          co_await self->_api.notes.createTemplate(self->projectId(), text, about, title);
      notesStillThere(alive);
      co_await self->outbox().cache(self->templateKind(), self->projectId(), self->templateRecord(made));
      notesStillThere(alive);
      co_return;
    }
    Json body{{"name", title.toStdString()},
              {"description", templateDescription(about)},
              {"body_md", text.toStdString()}};
    // Holds what the request body does not: the fields a full template record needs beside the
    // three being sent. The last argument to queue is empty because a new template has no id yet,
    // whereas update and delete pass item.id.
    Json record{{"built_in", false}, {"project_id", self->projectId().toStdString()}};
    const Json stored = co_await self->queue(
        std::move(body), self->templateKind(), QStringLiteral("Note template · ") + title,
        QStringLiteral("POST"), endpoint::apiPath("/projects/", self->projectId(), "/note-templates"),
        std::move(record), std::nullopt);
    notesStillThere(alive);
    QList<NoteTemplate> next = self->_templates;
    next.append(NoteTemplate::fromJson(shareJson(stored)));
    self->_templates = std::move(next);
  }(this, name, description, bodyMd);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return false;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return false;
  }
  _host.showMessage(QStringLiteral("Template saved"));
  // The reload is not quiet, so its failure is shown, but the result stays true because the
  // template itself was saved.
  co_await loadTemplates();
  co_return true;
}

// Takes the edited template by value and copies it again into the work, so a change to the
// caller's list during an await cannot alter it. The description is a plain string here: clearing
// it sends "" and not null.
QCoro::Task<bool> NotesController::updateTemplate(NoteTemplate edited, QString name, QString description,
                                                  QString bodyMd) {
  OwnerGuard guard(this);
  QCoro::Task<> outcomeWork = [](NotesController* self, NoteTemplate item, QString title, QString about,
                                 QString text) -> QCoro::Task<> {
    const OwnerGuard alive(self);
    self->requireWrite();
    if (item.builtIn) throw ApiException(QStringLiteral("Built-in templates cannot be edited."));
    if (co_await self->templateWritable(item)) {
      notesStillThere(alive);
      const NoteTemplate saved = co_await self->_api.notes.updateTemplate(item.id, text, about, title);
      notesStillThere(alive);
      co_await self->outbox().cache(self->templateKind(), self->projectId(), self->templateRecord(saved));
      notesStillThere(alive);
      co_return;
    }
    Json body{
        {"name", title.toStdString()}, {"description", about.toStdString()}, {"body_md", text.toStdString()}};
    // The record handed over still has the old name, description and text. The new values are in
    // the body alone.
    co_await self->queue(std::move(body), self->templateKind(), QStringLiteral("Note template · ") + title,
                         QStringLiteral("PATCH"), endpoint::apiPath("/note-templates/", item.id),
                         self->templateRecord(item), item.id);
    notesStillThere(alive);
  }(this, edited, name, description, bodyMd);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return false;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return false;
  }
  _host.showMessage(QStringLiteral("Template updated"));
  co_await loadTemplates();
  co_return true;
}

QCoro::Task<> NotesController::deleteTemplate(NoteTemplate removed) {
  OwnerGuard guard(this);
  QCoro::Task<> outcomeWork = [](NotesController* self, NoteTemplate item) -> QCoro::Task<> {
    const OwnerGuard alive(self);
    self->requireWrite();
    if (item.builtIn) throw ApiException(QStringLiteral("Built-in templates cannot be deleted."));
    if (co_await self->templateWritable(item)) {
      notesStillThere(alive);
      co_await self->_api.notes.deleteTemplate(item.id);
      notesStillThere(alive);
      // The cached record goes only after the service has accepted the delete. If the request
      // throws, this line is not reached and the template stays listed.
      co_await self->_app.store().removeRecord(self->templateKind(), item.id);
      notesStillThere(alive);
      co_return;
    }
    co_await self->queue(Json::object(), self->templateKind(),
                         QStringLiteral("Delete note template · ") + item.name, QStringLiteral("DELETE"),
                         endpoint::apiPath("/note-templates/", item.id), self->templateRecord(item), item.id);
    notesStillThere(alive);
  }(this, removed);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return;
  }
  // Drops the template from the list in memory without a reload, for a direct delete and a queued
  // one alike. A failed delete has returned above and leaves the list untouched.
  QList<NoteTemplate> next;
  for (const NoteTemplate& item : _templates) {
    if (item.id != removed.id) next.append(item);
  }
  _templates = std::move(next);
  notify();
}

// A template that can be written directly is filled in by the service. Otherwise the paper and its
// summary are read from the local store and the text is expanded here. Both roads hand the note to
// added, and a failure yields an empty result after the error is shown.
QCoro::Task<std::optional<ProjectNote>> NotesController::useTemplate(NoteTemplate chosen,
                                                                     std::optional<qint64> folderId,
                                                                     qint64 paperId) {
  OwnerGuard guard(this);
  QCoro::Task<ProjectNote> outcomeWork = [](NotesController* self, NoteTemplate item,
                                            std::optional<qint64> folder,
                                            qint64 paper) -> QCoro::Task<ProjectNote> {
    const OwnerGuard alive(self);
    self->requireWrite();
    if (co_await self->templateWritable(item)) {
      notesStillThere(alive);
      ProjectNote made = co_await self->_api.notes.instantiateTemplate(self->projectId(), item.id, paper);
      notesStillThere(alive);
      // The call that makes the note takes no folder, so a second request moves it when needed. If
      // folder 4 was asked for and the note already came back in folder 4, nothing more is sent.
      if (folder && made.folderId() != folder) {
        NoteChanges move;
        move.folderId = folder;
        // The note exists by now, so a failed move must not fail the whole work. capture turns the
        // error into a value, and the user gets the note plus a hint on where to find it.
        Outcome<ProjectNote> moved =
            co_await capture(self->_api.notes.update(made.id(), made.version(), move));
        notesStillThere(alive);
        if (moved) {
          made = moved.value();
        } else {
          logControllerError(moved.error());
          self->_host.showMessage(
              QStringLiteral("The note is at the library root. Move it from the folder menu at its top."),
              AppHost::MessageOptions{{}, true, {}});
        }
      }
      co_await self->cacheNote(made);
      notesStillThere(alive);
      co_return made;
    }
    const JsonPtr paperRecord =
        co_await self->_app.store().record(QStringLiteral("paper"), QString::number(paper));
    notesStillThere(alive);
    const Paper kept = Paper::fromJson(paperRecord);
    // A paper that is not stored, a record that is not an object and a paper of another project
    // get the same refusal.
    if (!paperRecord || !paperRecord->is_object() || kept.projectId() != self->projectId())
      throw ApiException(QStringLiteral("Keep this paper on this computer before using a template offline."));
    const JsonPtr summaryRecord =
        co_await self->_app.store().record(QStringLiteral("summary"), QString::number(paper));
    notesStillThere(alive);
    std::optional<SummaryData> summary;
    // A missing summary is no error: the expansion gets an empty optional and writes its
    // placeholder into the summary sections.
    if (summaryRecord && summaryRecord->is_object()) summary = SummaryData::fromJson(summaryRecord);
    const QString title = kept.title() + QStringLiteral(" — ") + item.name;
    co_return co_await self->createOffline(expandNoteTemplate(item.bodyMd, kept, summary), paper, folder,
                                           title);
  }(this, chosen, folderId, paperId);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return std::nullopt;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return std::nullopt;
  }
  added(outcome->value());
  co_return outcome->value();
}

}  // namespace quorvel
