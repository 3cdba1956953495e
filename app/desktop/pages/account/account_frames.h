#pragma once

// The frame and the small parts shared by the account and this-computer
// pages. NativeAccountChrome holds the two pages of this computer ("This
// computer" and "Offline and sync"): the bar, a fixed aside that names and
// switches them, and a scrolling column of cards beside it. The rest are the
// rows, tiles, chips and notes the account sections are made of, and the card
// that sends one setting to the web.

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "data/app_config.h"
#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "widgets/text_label.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DesktopServices;
class TextLabel;

// The text styles of the account pages: IBM Plex Sans (line height 1.45)
// and Plex Mono, in a colour of the theme.
StyleFn accountSans(double size, ColourRole colour, int weight = QFont::Normal);
StyleFn accountMono(double size, ColourRole colour, int weight = 500);

enum class NativeAccountSection { computer, offline };
QString nativeAccountSectionTitle(NativeAccountSection section);
QString nativeAccountSectionDescription(NativeAccountSection section);

// What a tap on an aside row does: nothing on its own page; else the
// computer tab or the offline page for the navigator's last project.
void openNativeAccountSection(DesktopServices& services, NativeAccountSection current,
                              NativeAccountSection chosen);

class NativeAccountChrome : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxContent = 1000;
  static constexpr int kAsideWidth = 212;
  static constexpr int kAsideGap = 32;
  static constexpr int kInsetH = 24;
  static constexpr int kInsetTop = 32;
  static constexpr int kInsetBottom = 48;
  static constexpr int kCardsMin = 420;
  static constexpr int kCardsMax = 720;

  // `body` is the cards column; the frame takes it. A body that scrolls by
  // itself fills the height beside the aside instead of scrolling with it.
  NativeAccountChrome(DesktopServices& services, NativeAccountSection section, QWidget* body,
                      QWidget* parent = nullptr, bool bodyScrolls = false);

  [[nodiscard]] QWidget* aside() const { return _aside; }
  [[nodiscard]] QScrollArea* scroll() const { return _scroll; }
  [[nodiscard]] QWidget* body() const { return _body; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QWidget* _bar = nullptr;
  QWidget* _aside = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  QWidget* _body = nullptr;
  bool _bodyScrolls = false;
};

// A 34 by 34 rounded tile with an icon in the secondary ink.
class AccountIconTile : public KitWidget {
  Q_OBJECT
 public:
  explicit AccountIconTile(const Icon& icon, QWidget* parent = nullptr);
  void setIcon(const Icon& icon);
  [[nodiscard]] Icon icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
};

// A 34 by 34 tile; emphasised in the success tone.
class SettingsIconTile : public KitWidget {
  Q_OBJECT
 public:
  SettingsIconTile(const Icon& icon, bool emphasised, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  bool _emphasised;
};

// A one-pixel rule in the divider colour.
class AccountRule : public KitWidget {
  Q_OBJECT
 public:
  explicit AccountRule(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Small monospace capitals on one line.
TextLabel* accountMonoNote(const QString& text);
// `content` inside a box with those margins (a label draws from its own edge,
// so a card row's inset has to come from around it).
QWidget* accountPadded(QWidget* content, QMargins margins);

enum class SettingsChipTone { success, neutral };

// A small rounded chip with monospace capitals.
class SettingsStateChip : public KitWidget {
  Q_OBJECT
 public:
  SettingsStateChip(const QString& text, SettingsChipTone tone, QWidget* parent = nullptr);
  void setState(const QString& text, SettingsChipTone tone);
  [[nodiscard]] QString text() const { return _text; }
  [[nodiscard]] SettingsChipTone tone() const { return _tone; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  SettingsChipTone _tone;
};

// A row: optional leading part, the title (with an optional badge) over the
// description, and an optional trailing control.
class SettingsRow : public KitWidget {
  Q_OBJECT
 public:
  struct Parts {
    QString title;
    QString description;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
    QWidget* badge = nullptr;
    QMargins padding = QMargins(20, 14, 20, 14);
    // At most two lines of description, ending in an ellipsis.
    bool twoLines = false;
  };
  explicit SettingsRow(Parts parts, QWidget* parent = nullptr);
  [[nodiscard]] QString title() const { return _title; }
  [[nodiscard]] QString description() const { return _description; }

 private:
  QString _title;
  QString _description;
};

// A section card that sends one setting to the web: its text and an "Open
// in browser" button for "/settings" with the card's query.
QWidget* browserSectionCard(DesktopServices& services, const QString& title, const QString& text,
                            const WebQuery& query);

// Runs a change of an account page; a failure shows its message as an error
// toast while `view` is still shown, and goes no further.
QCoro::Task<> runGuarded(DesktopServices& services, QPointer<QWidget> view, QCoro::Task<> action);

}  // namespace quorvel
