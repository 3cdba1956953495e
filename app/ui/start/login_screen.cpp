/*
 * Leads through signing in by browser, showing one of three steps: a welcome, a wait with a code
 * to compare, or a failure. No step is stored by the buttons; they start, repeat or cancel the
 * connection on the app controller, whose change signal runs rebuild(). That derives the step from
 * the controller's handoff and message and builds its column anew inside the scroll area. Widgets
 * of an earlier step are gone after that, so pointers to them must not be kept.
 */
#include "ui/start/login_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "state/app_controller.h"
#include "ui/kit/controls.h"
#include "widgets/display.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A rounded inline note in the warning tint, or the danger tint.
class SignInBanner : public KitWidget {
 public:
  // An empty title adds no label, so no blank line or spacing is left above the text.
  SignInBanner(const QString& title, const QString& text, bool danger, QWidget* parent)
      : KitWidget(parent), _danger(danger) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    // The style lambdas capture this local by value and so do not need the banner's pointer.
    const bool isDanger = danger;
    if (!title.isEmpty()) {
      column->addWidget(new TextLabel(
          title,
          [isDanger](const QuorvelType& t) {
            return t.sans(15,
                          {.colour = isDanger ? t.tokens().dangerInk : t.tokens().warningInk, .weight = 600});
          },
          this));
    }
    column->addWidget(new TextLabel(
        text,
        [isDanger](const QuorvelType& t) {
          return t.sans(14,
                        {.colour = isDanger ? t.tokens().dangerInk : t.tokens().warningInk, .height = 1.45});
        },
        this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    painter.setPen(QPen(_danger ? t.dangerBorder : t.warningBorder, 1));
    painter.setBrush(_danger ? t.dangerTint : t.warningTint);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }

 private:
  bool _danger;
};

// The waiting step's card: a spinner line, the code, "WAITING FOR APPROVAL".
class SignInCodeCard : public KitWidget {
 public:
  // The code is fixed for the card's life; a new code comes with a new card when the screen is
  // rebuilt.
  SignInCodeCard(const QString& code, QWidget* parent) : KitWidget(parent), _code(code) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 22, 20, 22);
    column->setSpacing(10);
    // Turning while the browser has not answered yet.
    column->addWidget(new DSpinner(18, 2), 0, Qt::AlignHCenter);
    auto* shown = new TextLabel(
        code,
        [](const QuorvelType& t) {
          return t.mono(28, {.colour = t.tokens().ink, .letterSpacing = 0.16, .weight = 600});
        },
        this);
    shown->setAlignment(Qt::AlignHCenter);
    // The code is announced by the card, character by character.
    shown->setAccessibleName(spokenMatchCode(code));
    column->addWidget(shown);
    auto* waiting = new TextLabel(
        QStringLiteral("WAITING FOR APPROVAL"),
        [](const QuorvelType& t) { return t.mono(11, {.letterSpacing = 0.08}); }, this);
    waiting->setAlignment(Qt::AlignHCenter);
    column->addWidget(waiting);
  }
  // Makes the card itself readable as one piece of text. Its name is the spoken form of the code,
  // the same as the label's, so that both are announced alike.
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return spokenMatchCode(_code); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().border, 1));
    painter.setBrush(tokens().canvas);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  QString _code;
};

// The tick before each of the sign-in page's promises, from the icon font
// (a text tick falls back to a face that draws it as a root sign).
class SignInTick : public KitWidget {
 public:
  explicit SignInTick(QWidget* parent) : KitWidget(parent) {
    setFixedSize(16, 20);
    // A tap on the tick goes to the widget below it, as if the tick were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  [[nodiscard]] QSize sizeHint() const override { return {16, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 16 px icon starts at 2 in a height of 20, which leaves 2 px above and below it.
    paintIcon(painter, QRectF(0, 2, 16, 16), icons::check, 16, tokens().accent);
  }
};

// Size and tint are captured by value and the colours are looked up inside the lambda, so the
// label follows a change of theme.
TextLabel* signInText(const QString& text, double size, QWidget* parent, bool muted = false) {
  return new TextLabel(
      text,
      [size, muted](const QuorvelType& t) {
        return t.sans(size,
                      {.colour = muted ? t.tokens().inkTertiary : t.tokens().inkSecondary, .height = 1.5});
      },
      parent);
}

TextLabel* signInTitle(const QString& text, QWidget* parent) {
  auto* title = new TextLabel(
      text, [](const QuorvelType& t) { return t.serif(28, {.height = 1.2, .weight = 600}); }, parent);
  // Lets assistive technology find the title as a heading and not as ordinary text.
  title->setAccessibleRole(QAccessible::Heading);
  return title;
}

}  // namespace

LoginScreen::LoginScreen(AppController& app, std::function<bool()> tablet, QString keyStoreName,
                         OpenWeb openWeb, QWidget* parent)
    : KitWidget(parent),
      _app(app),
      _tablet(std::move(tablet)),
      _keyStoreName(std::move(keyStoreName)),
      _openWeb(std::move(openWeb)) {
  // Made before the first rebuild(), which puts its page into this scroll area.
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(_scroll);
  enableTouchScrolling(_scroll);
  // The controller's changes are the only thing that moves the screen from one step to the next.
  connect(&_app, &ChangeNotifier::changed, this, &LoginScreen::rebuild);
  rebuild();
}

void LoginScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
}

void LoginScreen::resizeEvent(QResizeEvent*) {
  // The scroll area is in no layout, so it follows the screen's size here.
  _scroll->setGeometry(rect());
  // Texts and column differ between phone and tablet, so the step is built again only when that
  // answer changes, not on each resize. An empty function counts as a phone.
  if (_tablet && _tablet() != _builtTablet) rebuild();
}

// Asks for the form at the moment of the tap and sends a client name to match. The connection runs
// on its own; its outcome comes back through the controller's change signal.
void LoginScreen::connectNow() {
  const bool tablet = _tablet && _tablet();
  startDetached(_app.connect(mobileSignInScopes(), mobileClientName(tablet)));
}

void LoginScreen::rebuild() {
  _step = signInStep(_app.account().handoff().has_value(), _app.message());
  _builtTablet = _tablet && _tablet();
  QWidget* step = nullptr;
  // Each step needs a case that sets the widget, because it is used below without a test for null.
  switch (_step) {
    case SignInStep::welcome:
      step = buildWelcome();
      break;
    case SignInStep::waiting:
      step = buildWaiting();
      break;
    case SignInStep::error:
      step = buildFailed();
      break;
  }
  // The step's column, centred; at most 460 wide on a tablet.
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(20, 24, 20, 20);
  // On a tablet the two stretches take the spare room and keep the column in the middle. On a
  // phone they are 0 and the column takes the full width.
  row->addStretch(_builtTablet ? 1 : 0);
  if (_builtTablet) step->setMaximumWidth(460);
  row->addWidget(step, _builtTablet ? 0 : 1);
  row->addStretch(_builtTablet ? 1 : 0);
  // The 40 is the row's margins, 20 on each side. Together with the maximum, a screen 800 wide
  // gives exactly 460, one 400 wide gives at least 360, and one under 40 gives 0 instead of a
  // negative width.
  if (_builtTablet) step->setMinimumWidth(std::min(460, std::max(0, width() - 40)));
  // The scroll area deletes the page it held before, and the old step with it, so _content has to
  // be pointed at the new step right after.
  _scroll->setWidget(page);
  // Has to come after setWidget(), which turns the background filling on; left on, it would cover
  // the surface colour painted by the screen.
  page->setAutoFillBackground(false);
  _content = step;
}

QWidget* LoginScreen::buildWelcome() {
  const SignInWelcomeTexts texts = signInWelcomeTexts(_builtTablet, _keyStoreName);
  auto* step = new QWidget;
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // This stretch and the one after the promises share the spare height, so the texts stand in the
  // middle and the buttons at the bottom.
  column->addStretch(1);
  column->addWidget(new QuorvelLockup(36, 9, 16, step), 0, Qt::AlignLeft);
  column->addSpacing(28);
  // A notice left by the account is shown above the title in the warning tint; without one, its
  // spacing is left out too.
  if (const auto& notice = _app.account().connectNotice()) {
    column->addWidget(new SignInBanner(QString(), *notice, false, step));
    column->addSpacing(20);
  }
  column->addWidget(signInTitle(texts.title, step));
  column->addSpacing(12);
  column->addWidget(signInText(texts.body, 16, step));
  column->addSpacing(10);
  column->addWidget(signInText(texts.expiry, 13, step, true));
  column->addSpacing(20);
  for (const QString& line : texts.lines) {
    auto* promise = new QHBoxLayout;
    promise->setSpacing(8);
    promise->addWidget(new SignInTick(step), 0, Qt::AlignTop);
    // The text takes the width the tick leaves, so long promises wrap beside the tick and not
    // under it.
    promise->addWidget(signInText(line, 14, step), 1);
    column->addLayout(promise);
    column->addSpacing(8);
  }
  column->addStretch(1);
  // Becomes null when the screen is destroyed, so a late call of the button's action does nothing.
  QPointer<LoginScreen> self(this);
  auto* go = new StandardButton(
      QStringLiteral("Continue in browser"), StandardButton::Kind::filled,
      [self] {
        if (self) self->connectNow();
      },
      step);
  go->setMinimumButtonHeight(52);
  // The sign-in goes on in the browser: the icon says it leaves the app.
  go->setLeadingIcon(icons::externalLink);
  go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(go);
  column->addSpacing(8);
  const QUrl signup = _app.config().webUri(QStringLiteral("/signup"));
  // The lambda holds copies of the function and the address and so does not touch the screen. The
  // function may be empty, in which case the button does nothing.
  OpenWeb openWeb = _openWeb;
  auto* create = new StandardButton(
      QStringLiteral("Create an account"), StandardButton::Kind::text,
      [openWeb, signup] {
        if (openWeb) openWeb(signup);
      },
      step);
  create->setMinimumButtonHeight(48);
  create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(create);
  return step;
}

QWidget* LoginScreen::buildWaiting() {
  auto* step = new QWidget;
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new QuorvelLockup(36, 9, 16, step), 0, Qt::AlignLeft);
  column->addSpacing(10);
  column->addWidget(signInText(
      QStringLiteral("Device access expires. Approve again in your browser to reconnect."), 13, step, true));
  column->addSpacing(24);
  column->addWidget(signInTitle(QStringLiteral("Approve in your browser"), step));
  column->addSpacing(10);
  column->addWidget(
      signInText(QStringLiteral("Check that the code on the sign-in page matches this one."), 16, step));
  column->addSpacing(20);
  // Without a handoff the code is an empty text, and the empty optional is not read.
  const QString code = _app.account().handoff() ? _app.account().handoff()->userCode : QString();
  column->addWidget(new SignInCodeCard(code, step));
  column->addStretch(1);
  // These actions go straight to the controller and hold a plain pointer to it, so it has to
  // outlive the buttons.
  AppController* app = &_app;
  auto* again = new StandardButton(
      QStringLiteral("Open the page again"), StandardButton::Kind::filled,
      [app] { startDetached(app->reopenApproval()); }, step);
  again->setMinimumButtonHeight(52);
  again->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(again);
  column->addSpacing(8);
  auto* cancel = new StandardButton(
      QStringLiteral("Cancel"), StandardButton::Kind::text, [app] { app->cancelConnect(); }, step);
  cancel->setMinimumButtonHeight(48);
  cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(cancel);
  return step;
}

// Built from the controller's message and the API's base address. Trying again takes the same path
// as the first attempt, through connectNow().
QWidget* LoginScreen::buildFailed() {
  const SignInFailureTexts texts = signInFailureTexts(_app.message(), _app.config().apiBaseUrl());
  auto* step = new QWidget;
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new QuorvelLockup(36, 9, 16, step), 0, Qt::AlignLeft);
  column->addSpacing(28);
  column->addWidget(new SignInBanner(texts.title, texts.text, true, step));
  column->addStretch(1);
  QPointer<LoginScreen> self(this);
  auto* retry = new StandardButton(
      QStringLiteral("Try again"), StandardButton::Kind::filled,
      [self] {
        if (self) self->connectNow();
      },
      step);
  retry->setMinimumButtonHeight(52);
  retry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(retry);
  // The spacing belongs to the footer, so without one the button stays at the bottom edge.
  if (!texts.footer.isEmpty()) {
    column->addSpacing(14);
    auto* footer = new TextLabel(
        texts.footer, [](const QuorvelType& t) { return t.mono(11); }, step);
    footer->setAlignment(Qt::AlignHCenter);
    // Keeps a long footer from pushing the button up.
    footer->setMaxLines(2);
    column->addWidget(footer);
  }
  return step;
}

// The texts of the current step, without those painted by hand or on the buttons' own faces unless
// these use a TextLabel. Empty before a step has been built.
QStringList LoginScreen::shownTexts() const {
  QStringList texts;
  if (_content == nullptr) return texts;
  for (const TextLabel* label : _content->findChildren<TextLabel*>()) texts.append(label->text());
  return texts;
}

// The pointers are valid only until the next rebuild(), which deletes the step they belong to.
QList<StandardButton*> LoginScreen::buttons() const {
  if (_content == nullptr) return {};
  return _content->findChildren<StandardButton*>();
}

}  // namespace quorvel

#include "moc_login_screen.cpp"
