/*
 * Shows a page for a place that the tablet hands over to the browser: its icon, title and
 * description, a button that opens it and the address below. The switches turn the place into its
 * texts, its icon and the value used to build the address. The constructor and each change of the
 * navigator run rebuild(), which replaces the whole body, because the address depends on the
 * current project. When there is no address the page stays, but its button has no action and a
 * hint takes the address's place.
 */
#include "ui/shell/mobile_screens.h"

#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_shell/tablet_format.h"
#include "models/project.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a place is added. The same holds for the three functions below; the line after each switch only
// serves values outside the enum.
QString screensWebPlaceTitle(WebPlace place) {
  switch (place) {
    case WebPlace::graph:
      return QStringLiteral("Graph");
    case WebPlace::compare:
      return QStringLiteral("Compare");
    case WebPlace::projectSettings:
      return QStringLiteral("Project settings");
    case WebPlace::profile:
      return QStringLiteral("Profile");
    case WebPlace::settings:
      return QStringLiteral("Settings");
  }
  return {};
}

QString screensWebPlaceDescription(WebPlace place) {
  switch (place) {
    case WebPlace::graph:
      return QStringLiteral("Your library as a citation-similarity graph.");
    case WebPlace::compare:
      return QStringLiteral("Saved comparisons as grounded tables.");
    case WebPlace::projectSettings:
      return QStringLiteral("The brief, processing, credit ceiling and citation style.");
    case WebPlace::profile:
      return QStringLiteral("Your name, affiliation, identifiers and sessions.");
    case WebPlace::settings:
      return QStringLiteral("Your account preferences.");
  }
  return {};
}

Icon screensWebPlaceIcon(WebPlace place) {
  switch (place) {
    case WebPlace::graph:
      return icons::activity;
    case WebPlace::compare:
      return icons::gitCompare;
    case WebPlace::projectSettings:
      return icons::settings2;
    case WebPlace::profile:
      return icons::user;
    case WebPlace::settings:
      return icons::settings;
  }
  return icons::globe;
}

WebHandoffPlace screensHandoffPlace(WebPlace place) {
  switch (place) {
    case WebPlace::graph:
      return WebHandoffPlace::graph;
    case WebPlace::compare:
      return WebHandoffPlace::compare;
    case WebPlace::projectSettings:
      return WebHandoffPlace::projectSettings;
    case WebPlace::profile:
      return WebHandoffPlace::profile;
    case WebPlace::settings:
      return WebHandoffPlace::settings;
  }
  return WebHandoffPlace::profile;
}

}  // namespace

WebHandoffScreen::WebHandoffScreen(MobileServices& services, WebPlace place, QWidget* parent)
    : KitWidget(parent), _services(services), _place(place) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The project may have changed, and the address and the button's action were fixed when the body
  // was built.
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &WebHandoffScreen::rebuild);
  rebuild();
}

void WebHandoffScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

void WebHandoffScreen::rebuild() {
  if (_body != nullptr) {
    layout()->removeWidget(_body);
    // The change that leads here may come from the old body's own back link, so it is deleted
    // later, not in the middle of its click. Until then it is hidden, so that it does not show
    // beside the new one.
    _body->hide();
    _body->deleteLater();
  }
  // Made without a parent; it gets one when the layout takes it at the end.
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(0, 0, 0, 0);
  MobileNavigator* navigator = &_services.navigator();
  auto* back =
      new TBackLink(QStringLiteral("More"), [navigator] { navigator->showPanel(MobilePanel::more); });
  back->setFixedHeight(48);
  outer->addWidget(back, 0, Qt::AlignLeft);
  auto* centre = new QHBoxLayout;
  outer->addLayout(centre, 1);
  auto* column = new QWidget;
  column->setMaximumWidth(460);
  // The column takes four of six parts up to 460: with 600 to share it gets 400, with 1024 it
  // stops at 460 and the two stretches divide the rest evenly.
  centre->addStretch(1);
  centre->addWidget(column, 4);
  centre->addStretch(1);
  auto* lines = new QVBoxLayout(column);
  lines->setContentsMargins(32, 16, 32, 48);
  lines->setSpacing(12);
  lines->addStretch(1);
  lines->addWidget(new TIconTile(screensWebPlaceIcon(_place), 52));
  auto* title = new TextLabel(screensWebPlaceTitle(_place), [](const QuorvelType& t) {
    return t.serif(28, {.letterSpacing = -0.42, .weight = 600});
  });
  title->setAccessibleRole(QAccessible::Heading);
  lines->addWidget(title);
  lines->addWidget(new TextLabel(screensWebPlaceDescription(_place), [](const QuorvelType& t) {
    return t.sans(16, {.colour = t.tokens().inkSecondary});
  }));
  lines->addWidget(new TextLabel(
      QStringLiteral(
          "On tablets this screen opens in your browser for now, where it is the same screen as on the web."),
      [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkTertiary, .height = 1.5}); }));
  const std::optional<QUrl> address =
      webHandoffUri(_services.core().config(), screensHandoffPlace(_place), navigator->projectId());
  TButtonOptions options;
  options.icon = icons::externalLink;
  options.expand = true;
  options.height = 48;
  MobileServices* services = &_services;
  // Without an address the button gets an empty function. With one, the lambda keeps its own copy
  // of the address, so it does not rely on this call's variables.
  lines->addWidget(new TButton(
      QStringLiteral("Open in browser"),
      address ? std::function<void()>([services, address] { screensOpenInBrowser(*services, address); })
              : std::function<void()>(),
      options));
  auto* under =
      new TextLabel(address ? addressWithoutScheme(*address) : QStringLiteral("Open a project first."),
                    [hasAddress = address.has_value()](const QuorvelType& t) {
                      return hasAddress ? t.mono(12) : t.sans(13, {.colour = t.tokens().inkTertiary});
                    });
  under->setAlignment(Qt::AlignHCenter);
  lines->addWidget(under);
  lines->addStretch(1);
  _body = body;
  layout()->addWidget(_body);
}

// Reads the current body and not the whole screen, because a replaced body can still be a child
// here until its deletion is carried out.
QStringList WebHandoffScreen::shownTexts() const {
  QStringList texts;
  if (_body == nullptr) return texts;
  for (const TextLabel* label : _body->findChildren<TextLabel*>()) texts.append(label->text());
  return texts;
}

}  // namespace quorvel
