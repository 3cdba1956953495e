#pragma once

// The parts every integration dialog (the Zotero import, the sends to Zotero
// and Notion) is built from: the frame with its subtitle, scrolling body and
// footer; the note, loading, offline and reconnect lines; the check row; the
// hand-off to the web application's connections page; the view of a running
// send; and the two helpers that open web addresses. Only BrowserHandoff
// keeps state of its own (whether it opened the browser).

#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/integrations.h"

class QScrollArea;
class QHBoxLayout;

namespace quorvel {

class DesktopServices;
class TextLabel;

class IntegrationDialog : public DDialog {
  Q_OBJECT
 public:
  IntegrationDialog(const QString& title, double width, QWidget* parent = nullptr);

  // At most two lines, cut with an ellipsis.
  void setSubtitle(const QString& subtitle);
  // Takes the body, deleting the one it replaces.
  void setBody(QWidget* body);
  // The footer's buttons, left to right; the ones they replace are deleted.
  void setActions(const QList<QWidget*>& actions);
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] QWidget* bodyContent() const;
  // The window height less 240, held to 160..560.
  static int bodyHeightLimit(int windowHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fitBody();

  TextLabel* _subtitle;
  QScrollArea* _scroll;
  QWidget* _footer;
  QPointer<QWidget> _watchedWindow;
};

// Lets the surface under a scroll area show through it in either theme.
void clearScrollBackground(QScrollArea* scroll);

QWidget* integrationNote(const QString& text, bool error = false, QWidget* parent = nullptr);
QWidget* integrationLoading(const QString& text, QWidget* parent = nullptr);
QWidget* integrationOfflineBanner(const QString& text, QWidget* parent = nullptr);
// "Reconnect this computer to <action>." with a "Reconnect" button.
QWidget* integrationReconnectBanner(const QString& action, Action onReconnect, QWidget* parent = nullptr);
DButton* integrationPrimaryButton(bool busy, const QString& label, Action onPressed);
DButton* integrationFooterButton(const QString& label, Action onPressed);

// A checkbox with its label and a detail under it; the whole row toggles.
// Without onChanged it is disabled: drawn at 60 % and deaf to input.
class IntegrationCheckRow : public KitWidget {
  Q_OBJECT
 public:
  IntegrationCheckRow(const QString& label, const QString& detail, bool value,
                      std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  [[nodiscard]] bool value() const { return _value; }
  [[nodiscard]] bool actionable() const { return bool(_onChanged); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void toggle();
  QString _label;
  bool _value;
  std::function<void(bool)> _onChanged;
};

// Opens the web application's connections page. With `open` the browser is
// asked through it (tests), else through the services.
using BrowserOpener = std::function<bool(const QUrl& address)>;
QCoro::Task<bool> openConnectionsInBrowser(QPointer<DesktopServices> services, BrowserOpener open = {});
// Opens an https link of a run; anything else is ignored.
QCoro::Task<> openRunLink(QPointer<DesktopServices> services, QString link, BrowserOpener open = {});

// A message and a button that opens the connections page; once the browser
// opened, a note says to come back.
class BrowserHandoff : public QWidget {
  Q_OBJECT
 public:
  BrowserHandoff(const QString& message, const QString& buttonLabel, QWidget* parent = nullptr);
  [[nodiscard]] bool opened() const { return _opened; }
  [[nodiscard]] DButton* button() const { return _button; }
  static const QString waitingNote;

 private:
  QCoro::Task<> openBrowser();
  bool _opened = false;
  DButton* _button;
  QPointer<QWidget> _note;
};

QWidget* browserHandoffLink(QWidget* parent = nullptr);

// What a send's view shows, from its inputs: a pure function so that every
// form words the same.
QString sendRunHeadline(const std::optional<SendRun>& run);
QString sendRunStatusLine(const std::optional<SendRun>& run, const QString& target);
// The right side of a settled paper's row: a link, else its error, else
// "Sent" for a sent paper and "Failed" for a failed one.
QString sendRunRowOutcome(const SendRunItem& item);

// The progress of one send; a status region that is announced when it
// changes.
class SendRunView : public KitWidget {
  Q_OBJECT
 public:
  SendRunView(const std::optional<SendRun>& run, const QString& target, const std::optional<QString>& error,
              bool offline, std::function<void(const QString& link)> onOpen, QWidget* parent = nullptr);
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _summary; }

 private:
  QString _summary;
};

}  // namespace quorvel
