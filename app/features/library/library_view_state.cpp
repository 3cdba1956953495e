// The saved view of LibraryController: the list's sort, its toggles and the
// tag filter, kept per project on this computer and in the account's
// preferences, and the sort of the selected smart folder. None of it shows an
// error: failures go to the error log or are dropped.

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

std::optional<QString> directionFrom(const Json& value) {
  const auto text = jsonString(value);
  if (text == u"asc" || text == u"desc") return text;
  return std::nullopt;
}

// A saved view whose value has the wrong type: the apply stops there.
std::optional<QString> storedText(const Json& view, const char* key) {
  const Json& value = view.at(key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw std::invalid_argument(std::string("saved view: \"") + key + "\" is not text");
  return QString::fromStdString(value.get<std::string>());
}

}  // namespace

void LibraryController::setShowScores(bool value) {
  _showScores = value;
  notify();
  saveView();
}

void LibraryController::setShowAbstracts(bool value) {
  _showAbstracts = value;
  notify();
  saveView();
}

void LibraryController::setShowTagRail(bool value) {
  _showTagRail = value;
  notify();
  saveView();
}

void LibraryController::setTagsFolded(bool value) {
  _tagsFolded = value;
  notify();
  saveView();
}

void LibraryController::setMetaHideEmpty(bool value) {
  _metaHideEmpty = value;
  notify();
  saveView();
}

Json LibraryController::savedView() const {
  Json tags = Json::array();
  for (const QString& tag : _tagFilter) tags.push_back(tag.toStdString());
  Json view = Json::object();
  view["sort"] = librarySortKey(_sort).toStdString();
  view["direction"] = textOrNull(_direction);
  view["then"] = _then ? Json(librarySortKey(*_then).toStdString()) : Json();
  view["then_direction"] = textOrNull(_thenDirection);
  view["show_scores"] = _showScores;
  view["show_abstracts"] = _showAbstracts;
  view["show_tag_rail"] = _showTagRail;
  view["tags_folded"] = _tagsFolded;
  view["meta_hide_empty"] = _metaHideEmpty;
  view["selected_tags"] = std::move(tags);
  return view;
}

void LibraryController::saveView() {
  if (_disposed) return;
  const Json local = savedView();
  if (!_viewPreferences) {
    const SharedRun<> previous = _viewSaveChain;
    SharedRun<> step;
    _viewSaveChain = step;
    startDetached(saveLocalView(previous, step, QString::fromStdString(local.dump())));
    return;
  }
  // The account keeps the directions in force, so another computer sorts the
  // same way whatever its defaults; the empty-field toggle stays local.
  Json account = local;
  account["direction"] = directionInForce().toStdString();
  account["then_direction"] =
      _thenDirection.value_or(_then ? librarySortDefaultDirection(*_then) : QStringLiteral("asc"))
          .toStdString();
  account.erase("meta_hide_empty");
  startDetached(_viewPreferences->save(local, std::move(account)));
}

QCoro::Task<> LibraryController::saveLocalView(SharedRun<> previous, SharedRun<> step, QString text) {
  const OwnerGuard guard(this);
  co_await capture(previous.result());
  if (guard) {
    const QString key = viewKey();
    auto storing = _app.store().setValue(key, text);
    co_await capture(std::move(storing));
  }
  step.finish();
}

QCoro::Task<> LibraryController::restoreView() {
  const OwnerGuard guard(this);
  _sort = LibrarySort::added;
  _then = LibrarySort::title;
  _direction.reset();
  _thenDirection.reset();
  _metaHideEmpty = false;
  if (!_viewPreferences) {
    _viewPreferences =
        std::make_unique<ProjectViewPreferences>(_api, viewKey(), _app, _projectId, QStringLiteral("views"));
  }
  const auto loaded = co_await _viewPreferences->load();
  if (!guard || _disposed || !loaded) co_return;
  applySavedView(*loaded);
}

void LibraryController::applySavedView(const Json& view) {
  try {
    if (view.contains("sort")) {
      if (const auto key = storedText(view, "sort")) _sort = librarySortByKey(*key).value_or(_sort);
    }
    _direction = directionFrom(view.value("direction", Json()));
    if (view.contains("then")) {
      const auto key = storedText(view, "then");
      _then = key ? librarySortByKey(*key) : std::nullopt;
    }
    _thenDirection = directionFrom(view.value("then_direction", Json()));
    _showScores = view.value("show_scores", Json()) != Json(false);
    _showAbstracts = view.value("show_abstracts", Json()) != Json(false);
    _showTagRail = view.value("show_tag_rail", Json()) != Json(false);
    _tagsFolded = view.value("tags_folded", Json()) == Json(true);
    _metaHideEmpty = view.value("meta_hide_empty", Json()) == Json(true);
    if (view.contains("selected_tags")) {
      const Json& tags = view.at("selected_tags");
      if (!tags.is_array()) throw std::invalid_argument("saved view: \"selected_tags\" is not a list");
      QStringList selected;
      for (const Json& tag : tags) {
        if (tag.is_string() && !tag.get<std::string>().empty())
          selected.append(QString::fromStdString(tag.get<std::string>()));
      }
      _tagFilter = selected;
      _linkedTag.reset();
    }
  } catch (const std::exception&) {
    logControllerError(std::current_exception());
  }
}

QCoro::Task<> LibraryController::saveSmartSort(SmartFolder folder) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  Json sort = sortJson();
  auto request =
      _api.library.updateSmartFolder(project, folder.id, std::nullopt, std::nullopt, std::move(sort));
  auto updated = co_await awaitFor(guard, std::move(request));
  if (!updated) co_return;
  if (!updated->ok()) {
    logControllerError(updated->error());
    co_return;
  }
  auto replacing = replaceSmart(std::move(updated->value()), account);
  auto replaced = co_await awaitFor(guard, std::move(replacing));
  if (replaced && !replaced->ok()) logControllerError(replaced->error());
}

}  // namespace quorvel
