/*
 * Builds the dialog that settles a conflict between a local draft and the stored file, and runs
 * the answer. recoverConflictedDraft loops: it calls askConflictChoice, which opens a
 * ConflictDialog on a modal route and turns the integer the route closes with back into a choice,
 * then starts the matching operation on the session. The dialog keeps no texts of its own; refresh
 * reads them again from the session when one of its signals fires. The context and the session can
 * go away while a coroutine waits, so recoverConflictedDraft holds both in QPointers and tests
 * them again after waiting.
 */
#include "desktop/pages/writing/writing_conflict_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/plain_text.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "services/writing_collab_session.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct ConflictDialogStyle {
  double width = 560;
  int copyHeight = 128;
  int spacing = 14;
  int captionGap = 6;
  double textSize = 14;
  double captionSize = 12;
  double copySize = 12;
  double copyInset = 8;
  int copyWeight = 400;
};
constexpr ConflictDialogStyle kConflictStyle;

const QString kMineCaption = QStringLiteral("Your recovered draft");
const QString kServerCaption = QStringLiteral("Server copy");
const QString kServerNotLoaded = QStringLiteral("Connect to load the server copy.");

// The explanation's three pieces around the path.
struct ExplanationParts {
  QString before;
  QString path;
  QString after;
};

// Keeps the path apart from the words around it, so that refresh can set it in another face while
// conflictExplanation simply joins the three. An editor name that is missing, empty or only spaces
// becomes "Someone"; the name "  Ada " with the path "a.tex" gives "Ada changed ", "a.tex" and "
// outside the shared editor. ...".
ExplanationParts explanationParts(const WritingCollabSession& session, const QString& filePath) {
  const QString name = session.serverEditorName().value_or(QString()).trimmed();
  ExplanationParts parts;
  parts.before = (name.isEmpty() ? QStringLiteral("Someone") : name) + QStringLiteral(" changed ");
  parts.path = filePath;
  parts.after = QStringLiteral(" outside the shared editor. ") +
                (session.storedLocally() ? QStringLiteral("Your draft is kept on this computer.")
                                         : QStringLiteral("Keep this file open until your draft is saved.")) +
                QStringLiteral(
                    " Compare the copies below. Reload discards this draft; Keep mine replaces the "
                    "server copy with your draft.");
  return parts;
}

// A read-only copy in the monospace face: scrollable, selectable by mouse
// and keyboard, named by its caption for assistive technology.
QPlainTextEdit* copyBox(const QString& caption, QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setReadOnly(true);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->setFixedHeight(kConflictStyle.copyHeight);
  box->setAccessibleName(caption);
  // Tab moves on to the next control; without this the box would take the key and hold keyboard
  // users inside it.
  box->setTabChangesFocus(true);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->document()->setDocumentMargin(kConflictStyle.copyInset);
  return box;
}

// The widget must be a box made by copyBox, since the cast is unchecked. Font and colour are set
// again on each call, because the same box can turn from placeholder to real copy and the theme's
// tokens may differ by then.
void setCopy(QWidget* widget, const QString& text, bool placeholder) {
  auto* box = static_cast<QPlainTextEdit*>(widget);
  // Set only when it changed, so a refresh keeps the reader's place.
  if (box->toPlainText() != text) box->setPlainText(text);
  const QuorvelType type = QuorvelType::of(box);
  const QuorvelTextStyle style = type.mono(
      kConflictStyle.copySize, {.colour = placeholder ? type.tokens().inkTertiary : type.tokens().ink,
                                .height = 1.5,
                                .weight = kConflictStyle.copyWeight});
  box->setFont(style.font());
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, style.colour);
  box->setPalette(palette);
}

}  // namespace

// Joins the same parts the dialog shows, unescaped, so the result is plain text and must be
// escaped before it goes into rich text.
QString conflictExplanation(const WritingCollabSession& session, const QString& filePath) {
  const ExplanationParts parts = explanationParts(session, filePath);
  return parts.before + parts.path + parts.after;
}

ConflictDialog::ConflictDialog(WritingCollabSession* session, QString filePath, ModalRoute* route,
                               QWidget* parent)
    : QWidget(parent), _session(session), _path(std::move(filePath)), _route(route) {
  setObjectName(QStringLiteral("writing-conflict-dialog"));
  const auto& style = kConflictStyle;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(style.spacing);

  // Rich text for the monospace path alone; every outside piece is escaped.
  QLabel* explanation = plainLabel();
  explanation->setTextFormat(Qt::RichText);
  explanation->setWordWrap(true);
  explanation->setObjectName(QStringLiteral("conflict-explanation"));
  _explanation = explanation;
  column->addWidget(explanation);

  // Takes the member pointer by reference and fills it in, so _mine and _server are both set
  // before refresh casts them. The captures by reference hold because the lambda is called only
  // inside this constructor.
  const auto addCopy = [&](const QString& caption, QWidget*& box) {
    auto* copy = new QVBoxLayout;
    copy->setSpacing(style.captionGap);
    copy->addWidget(new TextLabel(caption, [](const QuorvelType& type) {
      return type.sans(kConflictStyle.captionSize, {.colour = type.tokens().inkSecondary, .weight = 600});
    }));
    box = copyBox(caption, body);
    copy->addWidget(box);
    column->addLayout(copy);
  };
  addCopy(kMineCaption, _mine);
  addCopy(kServerCaption, _server);

  // The three buttons end in choose, which does nothing without a route. A dialog built with the
  // default null route therefore shows its texts but does not react to the buttons.
  _later = new DButton(QStringLiteral("Decide later"), [this] { choose(std::nullopt); });
  _later->setVariant(DButtonVariant::ghost);
  _keepMine = new DButton(QStringLiteral("Keep mine"), [this] { choose(ConflictChoice::keepMine); });
  _keepMine->setVariant(DButtonVariant::secondary);
  _reload = new DButton(QStringLiteral("Reload their version"), [this] { choose(ConflictChoice::reload); });
  _reload->setVariant(DButtonVariant::primary);
  auto* dialog = new DDialog(QStringLiteral("This file changed while you were editing"), body,
                             {_later, _keepMine, _reload}, style.width);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);

  // With a null session nothing is connected and refresh returns at once, leaving the explanation
  // and both copies empty. Passing this as the context object ends the connections when the dialog
  // is destroyed.
  if (_session) {
    connect(_session, &WritingCollabSession::changed, this, [this] { refresh(); });
    // "Mine" is the live text.
    connect(_session, &WritingCollabSession::textChanged, this, [this] { refresh(); });
    // Nothing is left to decide over a session that went.
    connect(_session, &QObject::destroyed, this, [this] { choose(std::nullopt); });
  }
  refresh();
}

// Read from the accessible name because the label's own text is the escaped HTML with the span
// around the path. Both are written together in refresh.
QString ConflictDialog::explanation() const { return _explanation->accessibleName(); }

QString ConflictDialog::mineText() const { return static_cast<QPlainTextEdit*>(_mine)->toPlainText(); }

QString ConflictDialog::serverText() const { return static_cast<QPlainTextEdit*>(_server)->toPlainText(); }

// Safe to call repeatedly: it rebuilds the explanation and both copies from the session's present
// state. Once the session is gone it returns early and the last texts stay in place.
void ConflictDialog::refresh() {
  if (!_session) return;
  const ExplanationParts parts = explanationParts(*_session, _path);
  auto* explanation = static_cast<QLabel*>(_explanation);
  const QuorvelType type = QuorvelType::of(explanation);
  const QuorvelTextStyle text =
      type.sans(kConflictStyle.textSize, {.colour = type.tokens().inkSecondary, .height = 1.55});
  // The monospace path is set one step smaller than the sentence around it, 13 against 14.
  const QuorvelTextStyle mono = type.mono(kConflictStyle.textSize - 1,
                                          {.colour = type.tokens().ink, .weight = kConflictStyle.copyWeight});
  explanation->setFont(text.font());
  QPalette palette = explanation->palette();
  palette.setColor(QPalette::WindowText, text.colour);
  explanation->setPalette(palette);
  const QString family = mono.font().family();
  // The lambda owns copies of the parts and the family name, so it does not depend on this call's
  // locals if it runs again for other tokens. Each part is escaped on its own: an editor called
  // "<b>" appears as "&lt;b&gt;", and the span is the only markup.
  setThemedRichText(explanation, [parts, family](const QuorvelTokens& t) {
    return parts.before.toHtmlEscaped() +
           QStringLiteral("<span style=\"font-family:'%1'; color:%2\">").arg(family, t.ink.name()) +
           parts.path.toHtmlEscaped() + QStringLiteral("</span>") + parts.after.toHtmlEscaped();
  });
  explanation->setAccessibleName(parts.before + parts.path + parts.after);

  setCopy(_mine, _session->text(), false);
  // An empty optional means the copy has not been loaded and shows the placeholder in the fainter
  // colour. A loaded but empty file is a present, empty string, so it shows an empty box instead.
  const std::optional<QString>& server = _session->serverCopy();
  setCopy(_server, server.value_or(kServerNotLoaded), !server);
}

// A route that is already closed is left alone, so a late click or the session's destruction after
// an answer cannot replace that answer.
void ConflictDialog::choose(std::optional<ConflictChoice> choice) {
  if (!_route || _route->isClosed()) return;
  if (choice) {
    // The route carries a plain int, so the choice travels as its enum value: reload as 0 and
    // keepMine as 1. askConflictChoice casts it back, which ties both places to the order of the
    // enum.
    _route->closeWith(static_cast<int>(*choice));
  } else {
    _route->close();
  }
}

QCoro::Task<std::optional<ConflictChoice>> askConflictChoice(QWidget* context, WritingCollabSession* session,
                                                             QString filePath) {
  if (!context || !session) co_return std::nullopt;
  // The raw pointer may dangle while the dialog is open. The QPointer turns null instead, both for
  // the builder and for the test after the wait.
  QPointer<WritingCollabSession> guarded(session);
  // Named before the co_await: GCC 12 destroys what a lambda temporary of the
  // awaited call owns twice once it is converted to the builder type.
  const DialogBuilder build = [guarded, filePath](ModalRoute& route) -> QWidget* {
    return new ConflictDialog(guarded.data(), filePath, &route);
  };
  const std::optional<int> answer = co_await showDDialog<int>(context, build);
  // A choice is of no use without its session, so an answer given just before the session went
  // also counts as none.
  if (!answer || !guarded) co_return std::nullopt;
  co_return static_cast<ConflictChoice>(*answer);
}

QCoro::Task<> recoverConflictedDraft(QPointer<QWidget> context, QPointer<WritingCollabSession> session,
                                     QString filePath, std::function<void(const QString&)> onError) {
  // The state is tested before each round, so a session that is no longer in conflict opens no
  // dialog. After a Keep mine that settled the conflict, this test is what ends the loop.
  while (context && session && session->state() == CollabState::conflict) {
    QCoro::Task<std::optional<ConflictChoice>> asking = askConflictChoice(context.data(), session, filePath);
    const std::optional<ConflictChoice> choice = co_await std::move(asking);
    // Deciding later ends the recovery with the session still in conflict and its draft untouched.
    if (!choice || !context || !session) co_return;
    const OwnerGuard guard(session.data());
    // The conditional evaluates one arm, so just the chosen operation is started. The guard above
    // is tied to the session, and an empty result from awaitFor ends the recovery without touching
    // it again.
    QCoro::Task<> running = *choice == ConflictChoice::keepMine ? session->keepMine() : session->reload(true);
    const auto done = co_await awaitFor(guard, std::move(running));
    if (!done || !context) co_return;
    // A failure is reported once and ends the loop rather than asking again. The callback may be
    // empty, in which case the failure passes silently.
    if (!done->ok()) {
      if (onError) onError(apiErrorMessage(done->error()));
      co_return;
    }
    // Reload ends the conflict; Keep mine leaves it only when the stored file
    // was still the copy shown, else the dialog comes back with the newer one.
    if (*choice == ConflictChoice::reload) co_return;
  }
}

}  // namespace quorvel

#include "moc_writing_conflict_dialog.cpp"
