/*
 * Shows the page that connects this computer to an account through the browser, with one card to
 * start from and one to show while the browser approves. What is on screen is derived from
 * AppController: refresh() runs at the end of construction and again on each change notice, and
 * the presence of a hand-off picks the card. The buttons of the start card launch coroutines on
 * the page, which ask about held changes first and then hand the work to the controller. Those
 * coroutines can outlast the page, so they keep a QPointer to it and their own reference to the
 * controller. The small widgets above the page class paint themselves from theme tokens and hold
 * no connection state.
 */
#include "desktop/pages/connect/connect_page.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "data/store/platform_cache_key_store.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/change_notifier.h"
#include "state/app_controller.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

const QStringList ConnectPage::kScopes = {QStringLiteral("read"), QStringLiteral("write"),
                                          QStringLiteral("import"), QStringLiteral("account"),
                                          QStringLiteral("integrations")};

namespace {

// The page's measures, in logical pixels.
struct ConnectPageStyle {
  // Grid lines fall at 0, 32, 64 and so on from the top left corner, both across and down.
  int gridStep = 32;
  double gridAlpha = 0.03;
  // An upper bound: resizeEvent() narrows the column when the window leaves less room between the
  // side margins.
  int columnWidth = 380;
  int columnMarginV = 40;
  int columnMarginH = 24;
  double lockupMark = 36;
  double lockupGap = 9;
  double lockupWordmark = 16;
  int lockupToTitle = 28;
  double titleSize = 26;
  int titleToSubtitle = 8;
  int subtitleToCard = 24;
  int cardPadding = 20;
  int cardGap = 14;
  int cardToSignup = 20;
  double buttonHeight = 38;
  double ringSize = 28;
  double ringStroke = 2;
  Millis ringTurn{900};
  double codeSize = 20;
  double codeSpacingEm = 0.16;
  int codeBoxHeight = 56;
  double linkSize = 13;
  double bannerRadius = 12;
};
// Static storage lets the style lambdas below read these values without a capture, so they stay
// free of any widget's lifetime.
constexpr ConnectPageStyle kStyle;

const QString kStartTitle = QStringLiteral("Connect this computer");
const QString kStartSubtitle = QStringLiteral("Sign in happens in your browser.");
const QString kWaitingTitle = QStringLiteral("Waiting for your browser");
const QString kWaitingSubtitle = QStringLiteral("Approve Quorvel desktop in the tab that just opened.");

QuorvelTextStyle bodyStyle(const QuorvelType& t) {
  return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.5});
}

// Returns the label it was given, so a new label can be aligned and stored in one expression.
TextLabel* centred(TextLabel* label) {
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

// A banner without alarm, for what the user should know before connecting.
class NeutralBanner final : public KitWidget {
 public:
  explicit NeutralBanner(const QString& text, QWidget* parent = nullptr) : KitWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The icon is painted, not laid out, so the left margin keeps its place free: 12 to the icon,
    // 16 for the icon and 10 after it, 38 in all. A change here must be matched in paintEvent().
    row->setContentsMargins(12 + 16 + 10, 10, 12, 10);
    _text = new TextLabel(
        text,
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.45}); },
        this);
    row->addWidget(_text, 1);
  }
  [[nodiscard]] QString text() const { return _text->text(); }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = tokens();
    paintBox(painter, QRectF(rect()), kStyle.bannerRadius, t.fill, t.border);
    // Placed from the top rather than centred, one pixel below the text's top margin, so the icon
    // stays beside the first line when the text wraps.
    paintIcon(painter, QRectF(12, 10 + 1, 16, 16), icons::info, 16, t.inkTertiary);
  }

 private:
  TextLabel* _text;
};

// The waiting indicator: a ring in `border` with a quarter arc in `accent`
// that turns once every 900 ms while it is on screen.
class RingSpinner final : public KitWidget {
 public:
  explicit RingSpinner(QWidget* parent = nullptr) : KitWidget(parent) {
    setFixedSize(int(kStyle.ringSize), int(kStyle.ringSize));
    setAccessibleName(QStringLiteral("Waiting for approval"));
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }
  [[nodiscard]] bool turning() const { return _turn.running(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The origin moves to the middle before the rotation; in the other order the ring would swing
    // about the widget's corner.
    painter.translate(width() / 2.0, height() / 2.0);
    // The pulse's value is used as a fraction of a full turn: 0.25 turns the arc by 90 degrees,
    // clockwise on screen.
    painter.rotate(_turn.value() * 360.0);
    // The pen is centred on the ellipse, so half the stroke lies outside it. With size 28 and
    // stroke 2 the inset is 2 and the side 24; the stroke then reaches 13 from the middle, which
    // leaves one pixel of the 14 for the smoothed edge.
    const double inset = 1 + kStyle.ringStroke / 2;
    const double side = kStyle.ringSize - 2 * inset;
    const QRectF ring(-side / 2, -side / 2, side, side);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.border, kStyle.ringStroke));
    painter.drawEllipse(ring);
    // From the upper left (135° counter-clockwise from three o'clock),
    // a quarter turn clockwise over the top.
    painter.setPen(QPen(t.accent, kStyle.ringStroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, with negative spans clockwise, so this runs
    // from 135 to 45 degrees.
    painter.drawArc(ring, 135 * 16, -90 * 16);
  }
  // Tied to visibility, so the pulse stops when refresh() hides the waiting card: hiding a parent
  // sends its visible children a hide event too.
  void showEvent(QShowEvent* event) override {
    KitWidget::showEvent(event);
    _turn.start(this);
  }
  void hideEvent(QHideEvent* event) override {
    _turn.stop();
    KitWidget::hideEvent(event);
  }

 private:
  Pulse _turn{kStyle.ringTurn};
};

// The hand-off's short code in a bordered box, selectable so it can be copied.
class CodeBox final : public KitWidget {
 public:
  explicit CodeBox(QWidget* parent = nullptr) : KitWidget(parent) {
    setFixedHeight(kStyle.codeBoxHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    _label = plainLabel({}, this);
    _label->setAlignment(Qt::AlignCenter);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Read as its own text (the code), described by what it is for.
    _label->setAccessibleDescription(QStringLiteral("The code the browser page should show"));
    row->addWidget(_label, 1);
    // Sets the first font and colours. It must come after _label is assigned, and since this is
    // the constructor, the call resolves to this class's own version.
    themeChanged();
  }
  // The box keeps ownership of the label; ConnectPage holds the pointer as _code and writes the
  // code straight into it.
  [[nodiscard]] QLabel* label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = tokens();
    paintBox(painter, QRectF(rect()), t.radii.control, t.canvas, t.borderStrong);
  }
  // A QLabel doesn't follow the tokens by itself, so its font and palette are built again whenever
  // the theme changes. The box around it needs no such step, as paintEvent() reads the tokens
  // afresh.
  void themeChanged() override {
    const QuorvelTextStyle style = type().mono(
        kStyle.codeSize, {.colour = tokens().ink, .letterSpacing = kStyle.codeSpacingEm, .weight = 600});
    _label->setFont(style.font());
    QPalette palette = _label->palette();
    // Both text roles get the colour, so it holds whichever of them the label draws with.
    palette.setColor(QPalette::WindowText, style.colour);
    palette.setColor(QPalette::Text, style.colour);
    _label->setPalette(palette);
  }

 private:
  QLabel* _label;
};

// The sign-up link: accent and medium weight, underlined in the stronger
// accent while the pointer is over it.
class SignupLink final : public KitWidget {
 public:
  SignupLink(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr)
      : KitWidget(parent), _label(label), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // The link is reached with Tab; a click activates it without giving it the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingShape(4, 3, 0.22);
  }
  // Rounded up so that a fractional text width isn't cut: 150.2 asks for 151. The fixed size
  // policy makes this the link's actual size in a layout, and hovering changes only the colour and
  // underline, so the link doesn't shift its neighbours.
  [[nodiscard]] QSize sizeHint() const override {
    const auto s = style();
    return {int(std::ceil(textWidth(_label, s))), int(std::ceil(s.lineHeight()))};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QuorvelTextStyle s = style();
    QFont font = s.font();
    font.setUnderline(isHovered());
    painter.setFont(font);
    painter.setPen(s.colour);
    painter.drawText(rect(), Qt::AlignCenter, _label);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the link, so a user who pressed by mistake can drag off it
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      activate();
      return;
    }
    // Other keys go on to the base class, so that Tab and shortcuts keep working while the link
    // has the focus.
    KitWidget::keyPressEvent(event);
  }
  // Colour and underline are read from isHovered() at paint time, so a repaint is all that a
  // change of state needs.
  void interactionChanged() override { update(); }

 private:
  // Hides QWidget::style() within this class: a call here gives the text style for the current
  // hover state, not a QStyle.
  [[nodiscard]] QuorvelTextStyle style() const {
    const auto& t = tokens();
    return type().sans(kStyle.linkSize, {.colour = isHovered() ? t.accentHover : t.accent, .weight = 500});
  }
  void activate() {
    if (!_onTap) return;
    // The callback may destroy this link and the member with it, so a local copy keeps the
    // function alive while it runs. Nothing after the call may touch the link.
    const auto onTap = _onTap;
    onTap();
  }
  QString _label;
  std::function<void()> _onTap;
};

// The check mark before a line of the start card.
class CheckMark final : public KitWidget {
 public:
  explicit CheckMark(QWidget* parent) : KitWidget(parent) { setFixedSize(16, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Starting 3 down centres the 14 pixel mark in the widget's 20: (20 - 14) / 2. That height is
    // close to one text line of checkLine(), 13 × 1.5 = 19.5.
    paintIcon(painter, QRectF(0, 3, 14, 14), icons::check, 14, tokens().success);
  }
};

QWidget* checkLine(const QString& text, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Aligned to the top so the mark stays with the first line when the text wraps.
  row->addWidget(new CheckMark(line), 0, Qt::AlignTop);
  row->addWidget(new TextLabel(
                     text, [](const QuorvelType& t) { return t.sans(13, {.height = 1.5}); }, line),
                 1);
  return line;
}

}  // namespace

// Holds at most one banner; a new text replaces the banner, none hides it.
class ConnectPage::BannerSlot final : public QWidget {
 public:
  enum class Kind { neutral, danger };
  BannerSlot(Kind kind, QWidget* parent) : QWidget(parent), _kind(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A hidden widget takes neither room nor spacing in its layout, so an empty slot leaves no gap
    // in the card.
    setVisible(false);
  }
  // No text and an empty text count as the same thing: both remove the banner and hide the slot.
  void setText(const std::optional<QString>& text) {
    const QString wanted = text.value_or(QString());
    // refresh() passes the text on each change notice, so an unchanged text must leave the banner
    // alone instead of building it again.
    if (wanted == _text) return;
    _text = wanted;
    // Deleting the widget also takes it out of the layout. The pointer is cleared next because an
    // empty text creates no successor.
    delete _banner;
    _banner = nullptr;
    if (!wanted.isEmpty()) {
      // The two banner classes are unrelated pointer types, so both branches are cast to QWidget*
      // to give the conditional one type.
      _banner = _kind == Kind::danger
                    ? static_cast<QWidget*>(new DBanner(wanted, true, icons::circleAlert, nullptr, this))
                    : static_cast<QWidget*>(new NeutralBanner(wanted, this));
      layout()->addWidget(_banner);
    }
    setVisible(!wanted.isEmpty());
  }
  [[nodiscard]] QString text() const { return _text; }

 private:
  Kind _kind;
  QString _text;
  QWidget* _banner = nullptr;
};

// Builds both cards once and keeps them; later changes only alter texts, visibility and actions.
// The connection and the first refresh() come last because refresh() touches widgets from both
// cards.
ConnectPage::ConnectPage(AppController& app, QWidget* parent)
    : KitWidget(parent),
      _app(app),
      _openAddress([](const QUrl& address) { QDesktopServices::openUrl(address); }) {
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The content grows to fill the viewport, which gives the stretches above and below the column
  // something to share. In a window too low for the column they shrink to nothing and the page
  // scrolls.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setAccessibleName(QStringLiteral("Connect this computer"));

  // Created without a parent; setWidget() below hands its ownership to the scroll area.
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* centre = new QVBoxLayout(content);
  centre->setContentsMargins(kStyle.columnMarginH, kStyle.columnMarginV, kStyle.columnMarginH,
                             kStyle.columnMarginV);
  centre->addStretch(1);

  auto* columnBox = new QWidget(content);
  _column = columnBox;
  _column->setFixedWidth(kStyle.columnWidth);
  auto* column = new QVBoxLayout(columnBox);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new QuorvelLockup(kStyle.lockupMark, kStyle.lockupGap, kStyle.lockupWordmark, columnBox),
                    0, Qt::AlignHCenter);
  column->addSpacing(kStyle.lockupToTitle);
  // Title and subtitle start empty and get their texts from refresh(), as they differ between the
  // two states.
  _title = centred(new TextLabel(
      QString(),
      [](const QuorvelType& t) { return t.serif(kStyle.titleSize, {.height = 1.2, .weight = 500}); },
      columnBox));
  _title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(_title);
  column->addSpacing(kStyle.titleToSubtitle);
  _subtitle = centred(new TextLabel(
      QString(), [](const QuorvelType& t) { return t.bodySecondary(); }, columnBox));
  column->addWidget(_subtitle);
  column->addSpacing(kStyle.subtitleToCard);

  const QMargins padding(kStyle.cardPadding, kStyle.cardPadding, kStyle.cardPadding, kStyle.cardPadding);
  auto* startBody = new QWidget;
  buildStart(startBody);
  _start = new DCard(startBody, padding, false, columnBox);
  column->addWidget(_start);
  auto* waitingBody = new QWidget;
  buildWaiting(waitingBody);
  _waiting = new DCard(waitingBody, padding, false, columnBox);
  // Both cards stand in the same column, and refresh() shows exactly one of them, so the sign-up
  // line follows whichever is visible.
  column->addWidget(_waiting);

  column->addSpacing(kStyle.cardToSignup);
  auto* signup = new QWidget(columnBox);
  auto* signupRow = new QHBoxLayout(signup);
  signupRow->setContentsMargins(0, 0, 0, 0);
  signupRow->setSpacing(0);
  signupRow->addStretch(1);
  // The row has no spacing, so the space at the end of this text is what parts it from the link.
  auto* noAccount = new TextLabel(
      QStringLiteral("No account? "),
      [](const QuorvelType& t) { return t.sans(kStyle.linkSize, {.colour = t.tokens().inkTertiary}); },
      signup);
  noAccount->setOptions({.alignment = Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  signupRow->addWidget(noAccount, 0, Qt::AlignVCenter);
  _link = new SignupLink(QStringLiteral("Create one in the browser"),
                         guardCallback(this, [this] { openSignup(); }), signup);
  signupRow->addWidget(_link, 0, Qt::AlignVCenter);
  signupRow->addStretch(1);
  column->addWidget(signup);

  // Centred between stretches rather than by alignment, so wrapped texts
  // are measured at the column's own width.
  auto* across = new QHBoxLayout;
  across->addStretch(1);
  across->addWidget(columnBox);
  across->addStretch(1);
  centre->addLayout(across);
  centre->addStretch(1);
  _scroll->setWidget(content);
  // The scroll area fills its content by default; the page paints its grid.
  content->setAutoFillBackground(false);

  // With the page as the receiver, Qt drops the connection when the page is destroyed, so a
  // controller that lives on doesn't call into it.
  connect(&_app, &ChangeNotifier::changed, this, [this] { refresh(); });
  refresh();
}

ConnectPage::~ConnectPage() = default;

void ConnectPage::buildStart(QWidget* card) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kStyle.cardGap);
  column->addWidget(new TextLabel(
      QStringLiteral("Your browser opens to approve this computer. It gets its own key, kept in the ") +
          PlatformCacheKeyStore::displayName() +
          QStringLiteral(", which you can revoke from This computer at any time."),
      bodyStyle, card));
  _notice = new BannerSlot(BannerSlot::Kind::neutral, card);
  column->addWidget(_notice);
  _startError = new BannerSlot(BannerSlot::Kind::danger, card);
  column->addWidget(_startError);

  auto* lines = new QWidget(card);
  auto* linesColumn = new QVBoxLayout(lines);
  linesColumn->setContentsMargins(0, 0, 0, 0);
  linesColumn->setSpacing(6);
  for (const QString& text : {QStringLiteral("Full workspace access, same as the web"),
                              QStringLiteral("Spends credits only when you start a task"),
                              QStringLiteral("Never stores your password or card")})
    linesColumn->addWidget(checkLine(text, lines));
  column->addWidget(lines);

  column->addWidget(new TextLabel(
      QStringLiteral("Device access expires. Approve again in your browser to reconnect."),
      [](const QuorvelType& t) { return t.small(); }, card));

  // Created without an action: refresh() sets and clears it as the controller's state changes. The
  // discard button below works the same way.
  _continue = new DButton(QStringLiteral("Continue in browser"), {}, card);
  _continue->setVariant(DButtonVariant::primary);
  _continue->setTrailingIcon(icons::arrowUpRight);
  _continue->setHeight(kStyle.buttonHeight);
  _continue->setExpand(true);
  column->addWidget(_continue);

  _discard = new DButton(QStringLiteral("Discard held changes"), {}, card);
  _discard->setVariant(DButtonVariant::dangerSecondary);
  _discard->setHeight(kStyle.buttonHeight);
  _discard->setExpand(true);
  column->addWidget(_discard);
}

void ConnectPage::buildWaiting(QWidget* card) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kStyle.cardGap);
  _ring = new RingSpinner(card);
  column->addWidget(_ring, 0, Qt::AlignHCenter);
  auto* caption = new MonoLabel(QStringLiteral("The code there should match"), {}, 0.08, card);
  caption->setOptions({.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
  column->addWidget(caption);
  auto* box = new CodeBox(card);
  _code = box->label();
  column->addWidget(box);
  _waitingError = new BannerSlot(BannerSlot::Kind::danger, card);
  column->addWidget(_waitingError);

  auto* buttons = new QWidget(card);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // These actions capture the controller, not the page, so reopening the address can run on after
  // the page is gone. The controller must outlive the page. Unlike the start card's buttons they
  // keep the same action in every state, so they are set once here.
  AppController* app = &_app;
  _cancel = new DButton(
      QStringLiteral("Cancel"), [app] { app->cancelConnect(); }, buttons);
  _cancel->setVariant(DButtonVariant::secondary);
  _reopen = new DButton(
      QStringLiteral("Open the page again"), [app] { startDetached(app->reopenApproval()); }, buttons);
  _reopen->setVariant(DButtonVariant::primary);
  for (DButton* button : {_cancel, _reopen}) {
    button->setHeight(kStyle.buttonHeight);
    button->setExpand(true);
    row->addWidget(button, 1);
  }
  column->addWidget(buttons);
}

// connectComputer() calls this after a connect that ended signed in, and only if the page still
// exists and is visible.
void ConnectPage::setOnSignedIn(std::function<void()> onSignedIn) { _onSignedIn = std::move(onSignedIn); }

// Replaces the system browser as the way openSignup() opens its address. An empty function turns
// the link into a no-op.
void ConnectPage::setOpenAddress(std::function<void(const QUrl&)> open) { _openAddress = std::move(open); }

QString ConnectPage::heldChangesBanner(const AccountRecovery& held) {
  const QString count = AccountSession::changes(held.count);
  // With no confirmed owner the text can't promise to send anything, so it says that the user will
  // be asked. A count of 1 gives "is kept" and "made it"; other counts, zero included, give "are
  // kept" and "made them".
  if (!held.ownerKnown) {
    const bool one = held.count == 1;
    return count + (one ? QStringLiteral(" waiting here is") : QStringLiteral(" waiting here are")) +
           QStringLiteral(" kept: Quorvel couldn't confirm which account made ") +
           (one ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(", so it asks when you connect.");
  }
  // A known owner may still lack a label, so the name is added only when there is one; otherwise
  // the closing sentence leaves it out.
  if (held.ownerLabel) {
    return count + QStringLiteral(" waiting here will be sent when you connect to the same account, ") +
           *held.ownerLabel + QStringLiteral(".");
  }
  return count + QStringLiteral(" waiting here will be sent when you connect to the same account.");
}

QString ConnectPage::heldQuestion(const AccountRecovery& held) {
  const bool one = held.count == 1;
  const QString count = AccountSession::changes(held.count);
  const QString them = one ? QStringLiteral("it") : QStringLiteral("them");
  // Without a known owner only the user can tell whose changes these are, so the question states
  // the condition for sending. Choosing to send is then taken as that confirmation in
  // connectComputer().
  if (!held.ownerKnown) {
    return count + QStringLiteral(" waiting here ") + (one ? QStringLiteral("was") : QStringLiteral("were")) +
           QStringLiteral(" made while Quorvel couldn't confirm which account was signed in. Send ") + them +
           QStringLiteral(" with the account you connect now only if that account made ") + them +
           QStringLiteral(".");
  }
  // Stands in for a missing label, so the sentence still names whom the changes belong to.
  const QString owner = held.ownerLabel.value_or(QStringLiteral("the account signed in before"));
  return count + QStringLiteral(" waiting here ") +
         (one ? QStringLiteral("belongs") : QStringLiteral("belong")) + QStringLiteral(" to ") + owner +
         QStringLiteral(". ") + (one ? QStringLiteral("It is") : QStringLiteral("They are")) +
         QStringLiteral(
             " sent when that account connects; another account is signed straight out again until ") +
         them + QStringLiteral(" ") + (one ? QStringLiteral("is") : QStringLiteral("are")) +
         QStringLiteral(" sent or discarded.");
}

QString ConnectPage::heldSendLabel(const AccountRecovery& held) {
  const QString them = held.count == 1 ? QStringLiteral("it") : QStringLiteral("them");
  // For a known owner, connecting is a step towards sending, since it depends on which account
  // signs in. For an unknown one the button itself grants it: two such changes give "Connect and
  // send them".
  return (held.ownerKnown ? QStringLiteral("Connect to send ") : QStringLiteral("Connect and send ")) + them;
}

// Uses only its arguments, so the dialog can be built without access to the page. The choice
// leaves through the route, not through a member.
QWidget* ConnectPage::buildHeldQuestion(ModalRoute& route, const AccountRecovery& held) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(14);
  auto* text = new TextLabel(heldQuestion(held), [](const QuorvelType& t) {
    return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.55});
  });
  text->setObjectName(QStringLiteral("heldQuestionText"));
  column->addWidget(text);
  QPointer<ModalRoute> guarded(&route);
  // Makes one callback per choice. Each closes the route with the choice as an int, the form
  // showDDialog<int>() returns and connectComputer() casts back. The QPointer turns a press into a
  // no-op once the route is gone.
  auto answer = [guarded](HeldChangesChoice choice) {
    return [guarded, choice] {
      if (guarded) guarded->closeWith(static_cast<int>(choice));
    };
  };
  auto* keep = new DButton(QStringLiteral("Keep them"), answer(HeldChangesChoice::keep));
  keep->setVariant(DButtonVariant::secondary);
  auto* discard = new DButton(QStringLiteral("Discard and connect"), answer(HeldChangesChoice::discard));
  discard->setVariant(DButtonVariant::danger);
  auto* send = new DButton(heldSendLabel(held), answer(HeldChangesChoice::send));
  send->setVariant(DButtonVariant::primary);
  auto* dialog = new DDialog(QStringLiteral("Changes are waiting here"), body, {keep, discard, send}, 460);
  dialog->setObjectName(QStringLiteral("heldChangesDialog"));
  return dialog;
}

QString ConnectPage::discardQuestion(qint64 count) {
  return AccountSession::changes(count) +
         QStringLiteral(
             " waiting on this computer will be lost. This clears the previous account’s offline data so "
             "you can connect another account. Everything already synced stays in that account.");
}

// The hand-off itself is the state; the page keeps no flag of its own that could drift from the
// controller.
bool ConnectPage::waiting() const { return _app.account().handoff().has_value(); }
QString ConnectPage::title() const { return _title->text(); }
QString ConnectPage::subtitle() const { return _subtitle->text(); }
QString ConnectPage::noticeText() const { return _notice->text(); }
// Reads the slot of the visible card, matching refresh(), which gives the message to that card and
// clears the other.
QString ConnectPage::errorText() const { return waiting() ? _waitingError->text() : _startError->text(); }
QString ConnectPage::code() const { return _code->text(); }

// Sets every state-dependent part of the page again from the controller, so it can run any number
// of times and needs no knowledge of what changed.
void ConnectPage::refresh() {
  const bool isWaiting = waiting();
  _title->setText(isWaiting ? kWaitingTitle : kStartTitle);
  _subtitle->setText(isWaiting ? kWaitingSubtitle : kStartSubtitle);
  _start->setVisible(!isWaiting);
  _waiting->setVisible(isWaiting);

  // The sign-in notice already tells about kept changes; the held-changes
  // sentence stands in for it after a restart, when no notice is left.
  std::optional<QString> notice = _app.account().connectNotice();
  if (!notice && _app.account().recovery()) notice = heldChangesBanner(*_app.account().recovery());
  _notice->setText(notice);
  // The controller has one message for both states. Clearing the slot of the hidden card keeps an
  // old error from showing when the cards swap.
  _startError->setText(isWaiting ? std::nullopt : _app.message());
  _waitingError->setText(isWaiting ? _app.message() : std::nullopt);

  const bool held = _app.account().recovery().has_value();
  // A discard that was begun but not finished must be completed first: Continue loses its action,
  // while the discard button stays visible because changes are still held.
  const bool blocked = held && _app.account().recovery()->unfinishedDiscard;
  _continue->setLabel(_app.busy() ? QStringLiteral("Opening your browser…")
                                  : QStringLiteral("Continue in browser"));
  _continue->setBusy(_app.busy());
  // An empty action while busy or blocked keeps a second press from starting another connect.
  _continue->setOnPressed(_app.busy() || blocked
                              ? Action()
                              : Action(guardCallback(this, [this] { startDetached(connectComputer()); })));
  _discard->setVisible(held);
  _discard->setOnPressed(
      _app.busy() ? Action() : Action(guardCallback(this, [this] { startDetached(discardHeldChanges()); })));

  // The hand-off is read only while there is one. Otherwise the code is emptied, so the next wait
  // can't begin with the previous code.
  _code->setText(isWaiting ? _app.account().handoff()->userCode : QString());
}

// Settles what happens to held changes, then connects. The page may be hidden or destroyed at each
// co_await, so self is checked before the page is used again, and leaving the page during the
// question means that no connect starts.
QCoro::Task<> ConnectPage::connectComputer() {
  QPointer<ConnectPage> self(this);
  // Taken before the first suspension: _app is a member and can't be reached once the page is
  // gone, but the reference in the coroutine's frame can.
  AppController& app = _app;
  const QStringList scopes = kScopes;
  // Changes of unknown owner stay held unless the user explicitly chooses to send them below.
  UnownedHeldWrites unowned = UnownedHeldWrites::stayHeld;
  // Asked before the hand-off: once another account signed in, the only safe
  // road left is to sign it straight out again.
  if (app.account().recovery() && !app.busy() && !app.account().handoff()) {
    // A further press while the question is being prepared or shown ends here, so two dialogs
    // can't open over each other.
    if (_asking) co_return;
    _asking = true;
    // Clears the flag on every way out of this block, including the early co_returns. The block
    // ends before connect(), so the flag covers the question only. The pointer is guarded because
    // the page may be destroyed first.
    struct AskingEnds {
      QPointer<ConnectPage> page;
      ~AskingEnds() {
        if (page) page->_asking = false;
      }
    } askingEnds{self};
    // Brings the recovery record up to date before asking; it may be gone afterwards, in which
    // case the connect goes ahead without a question.
    co_await app.refreshAccountRecovery();
    if (!self || !self->isVisible()) co_return;
    // A copy, because the dialog and the decision after it must rest on the same record even if
    // the controller's changes while the question is open.
    const std::optional<AccountRecovery> held = app.account().recovery();
    if (held && held->count > 0 && !held->unfinishedDiscard) {
      const DialogBuilder build = [held](ModalRoute& route) { return buildHeldQuestion(route, *held); };
      const std::optional<int> answer = co_await showDDialog<int>(self, build);
      // A dialog closed without an answer counts as keeping the changes: nothing is discarded and
      // no connect starts.
      if (!self || !self->isVisible() || !answer) co_return;
      const auto choice = static_cast<HeldChangesChoice>(*answer);
      if (choice == HeldChangesChoice::keep) co_return;
      if (choice == HeldChangesChoice::discard) {
        // The dialog's own button was the confirmation, so this calls the controller directly
        // rather than the page's discardHeldChanges(), which would ask again.
        co_await app.discardHeldChanges();
        // A failed discard leaves its message and the held changes, and no
        // connect starts over them.
        if (!self || !self->isVisible() || app.account().recovery()) co_return;
      } else if (!held->ownerKnown) {
        // Reached only when the user chose to send and the owner is unknown. With a known owner
        // the value stays stayHeld, as nothing needs to be assigned to the account that signs in.
        unowned = UnownedHeldWrites::sendWithThisAccount;
      }
    }
  }
  co_await app.connect(scopes, std::nullopt, unowned);
  // A connect that outlives the page carries on in the controller; only the
  // page's own follow-up is skipped.
  if (!self || !self->isVisible()) co_return;
  // connect() can also return without a sign-in, so its end alone isn't taken as success.
  if (app.signedIn() && self->_onSignedIn) {
    // The callback may replace or destroy the page, so it runs from a copy in the coroutine's
    // frame.
    const auto onSignedIn = self->_onSignedIn;
    onSignedIn();
  }
}

// Serves the start card's discard button. It stops while the controller is busy or a hand-off is
// open, so held changes aren't removed from under a running connect.
QCoro::Task<> ConnectPage::discardHeldChanges() {
  QPointer<ConnectPage> self(this);
  AppController& app = _app;
  if (app.busy() || app.account().handoff()) co_return;
  // Refreshed first so that the question names the current count, and so that nothing is asked
  // when no changes are left.
  co_await app.refreshAccountRecovery();
  if (!self || !self->isVisible() || !app.account().recovery()) co_return;
  const QString title = QStringLiteral("Discard held changes?");
  const QString question = discardQuestion(app.account().recovery()->count);
  const QString confirm = QStringLiteral("Discard held changes");
  const bool discard = co_await confirmDialog(self, title, question, confirm, true);
  if (!discard) co_return;
  // From here only the controller is used, so the page may already be gone.
  co_await app.discardHeldChanges();
}

void ConnectPage::openSignup() {
  const QUrl address = _app.config().webUri(QStringLiteral("/signup"));
  // Only web pages go to the browser, whatever the configuration holds.
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return;
  if (_openAddress) _openAddress(address);
}

void ConnectPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  // The canvas goes first because the grid lines are translucent and blend with what lies beneath.
  // Both show through the scroll area, whose viewport and content don't fill their backgrounds.
  painter.fillRect(rect(), t.canvas);
  const QColor line = withAlpha(t.ink, kStyle.gridAlpha);
  // Qt's raster engine blends a translucent fill taller than about a hundred
  // rows in pieces on its thread pool; for a line one pixel wide the hand-offs
  // cost far more than the blending, and the first paint of this page started
  // a dozen threads for it. Drawn in pieces of 64 rows, each line is blended
  // here, to the same pixels.
  constexpr int piece = 64;
  for (int x = 0; x < width(); x += kStyle.gridStep) {
    // The pieces must meet without overlapping, or the shared rows would be blended twice and look
    // darker. At a height of 150 they are 64, 64 and 22 rows, the last one cut by std::min.
    for (int y = 0; y < height(); y += piece) painter.fillRect(x, y, 1, std::min(piece, height() - y), line);
  }
  // These lines are one row high, so they need no splitting. Where they cross the vertical ones
  // the colour is blended twice and comes out slightly stronger.
  for (int y = 0; y < height(); y += kStyle.gridStep) painter.fillRect(0, y, width(), 1, line);
}

void ConnectPage::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // The scroll area is in no layout, so its size has to follow the page's by hand.
  _scroll->setGeometry(rect());
  // At most 380 wide; a fixed width lets wrapped texts measure their height
  // at the width they are drawn at.
  _column->setFixedWidth(std::max(0, std::min(kStyle.columnWidth, width() - 2 * kStyle.columnMarginH)));
}

}  // namespace quorvel

#include "moc_connect_page.cpp"
