/*
 * Works out how wide the side, preview and assistant panes are beside the editor.
 * WritingView::panes merges held drag widths, stored preferences and the view's own flags into a
 * PaneState; narrowSidebar may trim it, and paneLayout turns it into widths and visibility. The
 * two maximum functions read that layout to limit a divider. The layout functions are pure; what
 * changes lives in WritingView, whose setters tell listeners.
 */
#include "features/writing/writing_view.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr double kGutters = 13;
constexpr double kPreviewMin = 280;
constexpr double kAssistMin = 300;
// The sum of the two minimums above, 280 + 300, so a change to either has to be made here too.
constexpr double kBothFitRoom = 580;

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A drag width wins and is returned as it is; a stored one counts only when finite and above zero.
// A missing key reads as 0 and so takes the fallback.
double widthOr(const QHash<QString, double>& drags, const PanePreferences& preferences, const QString& key,
               double fallback) {
  if (const auto found = drags.constFind(key); found != drags.constEnd()) return *found;
  const double stored = preferences.widths.value(key, 0);
  return std::isfinite(stored) && stored > 0 ? stored : fallback;
}

}  // namespace

QString assistIntentLabel(AssistIntent intent) {
  return intent == AssistIntent::draft ? QStringLiteral("Draft") : QStringLiteral("Ask");
}

QString assistIntentHint(AssistIntent intent) {
  return intent == AssistIntent::draft ? QStringLiteral("Write cited prose into the document")
                                       : QStringLiteral("Get a cited answer from the library");
}

// The preview and assistant minimums repeat kPreviewMin and kAssistMin, so the two sets have to
// change together.
WritingPaneBounds paneBounds(WritingPane pane) {
  switch (pane) {
    case WritingPane::side:
      return {220, 420};
    case WritingPane::preview:
      return {280, 960};
    case WritingPane::assist:
      return {300, 640};
  }
  return {};
}

QString PanePatch::toString() const {
  QStringList parts;
  if (sideOpen) parts << QStringLiteral("sideOpen: ") + boolText(*sideOpen);
  if (sideW) parts << QStringLiteral("sideW: ") + QString::number(*sideW);
  if (previewOpen) parts << QStringLiteral("previewOpen: ") + boolText(*previewOpen);
  if (previewForced) parts << QStringLiteral("previewForced: ") + boolText(*previewForced);
  if (assistOpen) parts << QStringLiteral("assistOpen: ") + boolText(*assistOpen);
  if (previewFull) parts << QStringLiteral("previewFull: ") + boolText(*previewFull);
  return QStringLiteral("PanePatch(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

size_t qHash(const PanePatch& patch, size_t seed) {
  // Absent, false and true count as 0, 1 and 2, since a patch that clears a flag differs from one
  // that leaves it alone.
  const auto flag = [](const std::optional<bool>& value) { return value ? (*value ? 2 : 1) : 0; };
  size_t h = seed;
  for (int part : {flag(patch.sideOpen), flag(patch.previewOpen), flag(patch.previewForced),
                   flag(patch.assistOpen), flag(patch.previewFull)})
    h = h * 31 + size_t(part);
  return ::qHash(patch.sideW ? *patch.sideW : -1.0, h);
}

PaneState PaneState::apply(const PanePatch& patch) const {
  PaneState next = *this;
  next.sideOpen = patch.sideOpen.value_or(sideOpen);
  next.sideW = patch.sideW.value_or(sideW);
  next.previewOpen = patch.previewOpen.value_or(previewOpen);
  next.previewForced = patch.previewForced.value_or(previewForced);
  next.assistOpen = patch.assistOpen.value_or(assistOpen);
  next.previewFull = patch.previewFull.value_or(previewFull);
  return next;
}

PaneLayout paneLayout(const PaneState& state, bool plain, double width) {
  PaneLayout layout;
  layout.sideW = state.sideOpen ? state.sideW : kFoldedRailWidth;
  const bool previewWanted = state.previewOpen && !plain;
  // What the assistant and preview may share once the editor has its minimum: 1440 - 13 - 272 -
  // 360 = 795. A narrow window makes it negative, so the widths below need their floors.
  const double room = width - kGutters - layout.sideW - kEditorMinWidth;
  double assist = 0;
  // The assistant gives way first, leaving 280 for a wanted preview, but stays at 300 or more. At
  // width 1280 room is 635, so 380 becomes 355.
  if (state.assistOpen)
    assist = std::max(kAssistMin, std::min(state.assistW, previewWanted ? room - kPreviewMin : room));
  const double preview = std::max(kPreviewMin, std::min(state.previewW, room - assist));
  layout.bothFit = room >= kBothFitRoom;
  // Forcing can show a preview that does not fit, at the editor's cost: with the assistant closed
  // and room 200, the preview takes 280 and the editor is left with 280.
  const bool shown = state.previewOpen && (state.previewFull || room - assist >= kPreviewMin ||
                                           (state.previewForced && (!state.assistOpen || layout.bothFit)));
  layout.previewShown = shown && !plain;
  layout.previewHidden = !shown && !plain;
  layout.assistW = assist;
  layout.previewW = preview;
  layout.editorW = width - kGutters - layout.sideW - assist - (layout.previewShown ? preview : 0);
  // An open assistant is hidden only by a full preview that is on screen, so previewFull has no
  // effect on it in a plain writing.
  layout.assistShown = state.assistOpen && (!layout.previewShown || !state.previewFull);
  layout.editorWide = layout.editorW >= 760;
  layout.editorMedium = layout.editorW >= 480;
  return layout;
}

PaneState narrowSidebar(PaneState state, double width) {
  if (width >= 1280 || !state.sideOpen) return state;
  // The floor of 180 keeps the next clamp valid, as std::clamp needs a low bound no greater than
  // the high one: at width 500, 150 becomes 180.
  const double limit = std::clamp(0.3 * width, 180.0, 420.0);
  state.sideW = std::clamp(state.sideW, 180.0, limit);
  return state;
}

double paneMaximum(WritingPane pane, double width, const PaneLayout& layout) {
  const WritingPaneBounds bounds = paneBounds(pane);
  // Zero when the editor is at or under its minimum, so it gives nothing up. An editor of 735
  // spares 375, letting a 520 preview reach 895.
  const double spare = std::max(0.0, layout.editorW - kEditorMinWidth);
  return std::max(bounds.min, std::min(bounds.max, width + spare));
}

double sidebarMaximum(double width, const PaneLayout& layout) {
  const WritingPaneBounds bounds = paneBounds(WritingPane::side);
  const double spare = std::max(0.0, layout.editorW - kEditorMinWidth);
  return std::clamp(width + spare, bounds.min, bounds.max);
}

WritingView::WritingView(QObject* parent)
    : ChangeNotifier(parent), _composer(std::make_unique<QTextDocument>()) {}

WritingView::~WritingView() = default;

PaneState WritingView::panes(const PanePreferences& preferences) const {
  PaneState state;
  state.sideOpen = preferences.sideOpen;
  state.sideW = widthOr(_widths, preferences, panekeys::sidebar, 272);
  state.previewOpen = preferences.previewOpen;
  state.previewForced = _previewForced;
  state.assistOpen = _assistOpen;
  state.previewFull = _previewFull;
  state.previewW = widthOr(_widths, preferences, panekeys::preview, 520);
  state.assistW = widthOr(_widths, preferences, panekeys::assistant, 380);
  return state;
}

void WritingView::drag(const QString& key, double width) {
  _widths.insert(key, width);
  notify();
}

// Once the entry is gone panes() falls back on the stored width, so a caller that needs the drag
// width reads dragWidth first.
void WritingView::keep(const QString& key) {
  _widths.remove(key);
  notify();
}

std::optional<double> WritingView::dragWidth(const QString& key) const {
  if (const auto found = _widths.constFind(key); found != _widths.constEnd()) return *found;
  return std::nullopt;
}

// Ignores sideOpen, sideW and previewOpen, and tells listeners even when nothing changed.
void WritingView::apply(const PanePatch& patch) {
  _assistOpen = patch.assistOpen.value_or(_assistOpen);
  _previewForced = patch.previewForced.value_or(_previewForced);
  _previewFull = patch.previewFull.value_or(_previewFull);
  notify();
}

void WritingView::setTab(WritingSideTab tab) {
  _tab = tab;
  notify();
}

void WritingView::setIntent(AssistIntent intent) {
  if (_intent == intent) return;
  _intent = intent;
  notify();
}

void WritingView::setSuggestionsOn(bool on) {
  if (_suggestionsOn == on) return;
  _suggestionsOn = on;
  notify();
}

void WritingView::setOpenSuggestion(std::optional<QString> id) {
  if (_openSuggestion == id) return;
  _openSuggestion = std::move(id);
  notify();
}

void WritingView::setLive(bool on) {
  if (_live == on) return;
  _live = on;
  notify();
}

void WritingView::setDraftOptions(bool on) {
  if (_draftOptions == on) return;
  _draftOptions = on;
  notify();
}

void WritingView::forgetWriting() {
  // Clearing in place keeps the same document, so references from composer() stay valid. The
  // suggestion is reset directly because setOpenSuggestion could tell listeners a second time.
  _composer->clear();
  _openSuggestion.reset();
  notify();
}

}  // namespace quorvel

#include "moc_writing_view.cpp"
