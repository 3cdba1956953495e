#pragma once

// The appearance of the account: theme, density, text size, reading font and
// accent, each applied at once and sent to the account. The chip says
// whether the choice reached the account; the custom accent field follows the
// stored accent except while the user types in it.

#include <QCoroTask>
#include <QList>
#include <QString>

#include "design/kit_widget.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_type.h"

class QVBoxLayout;

namespace quorvel {

class DesktopAccountController;
class DTextField;
class SettingsStateChip;
class TextLabel;

struct AccentPreset {
  QString name;
  QString hex;    // what is saved
  QString shown;  // what the swatch shows
};
QList<AccentPreset> accentPresets();

// A reading font tile's title: the choice's own face, 13 bold.
QuorvelTextStyle readingFontTileTitle(const QuorvelType& type, QuorvelReadingFont face);

// Under a custom accent: whether button text on it can be read. A tinted box
// with a check and the ratio, or a warning that no ink reaches 4.5:1.
class ContrastNotice final : public KitWidget {
  Q_OBJECT
 public:
  explicit ContrastNotice(double ratio, QWidget* parent = nullptr);
  [[nodiscard]] bool readable() const { return _readable; }
  [[nodiscard]] QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _readable;
  TextLabel* _text;
};

// A tile or swatch of an exclusive group: a checkable button that the
// arrow keys move between.
class ChoiceButton : public KitWidget {
  Q_OBJECT
 public:
  ChoiceButton(QString accessibleLabel, bool selected, std::function<void()> onTap,
               QWidget* parent = nullptr);
  [[nodiscard]] bool selected() const { return _selected; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  void doAccessibleAction(const QString& name) override;
  void activate();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool _selected;
  std::function<void()> _onTap;
};

class SettingsAppearanceSection : public KitWidget {
  Q_OBJECT
 public:
  explicit SettingsAppearanceSection(DesktopAccountController& account, QWidget* parent = nullptr);
  // Follows the stored preferences.
  void refresh();

  [[nodiscard]] QString chipText() const;
  [[nodiscard]] DTextField* hexField() const { return _hex; }
  [[nodiscard]] QString themeDescription() const;
  [[nodiscard]] QString contrastNotice() const;
  [[nodiscard]] ContrastNotice* contrastNoticeBox() const { return _contrast; }
  [[nodiscard]] QList<ChoiceButton*> swatches() const { return _swatches; }
  [[nodiscard]] QList<ChoiceButton*> textSizeTiles() const { return _textSizes; }
  [[nodiscard]] QList<ChoiceButton*> readingFontTiles() const { return _fonts; }
  [[nodiscard]] int savesInFlight() const { return _inFlight; }
  // Runs one appearance change while counting it in "Saving".
  QCoro::Task<> save(QCoro::Task<> action);

 private:
  void rebuild();
  void followStoredAccent();
  void hexEdited(const QString& text);

  DesktopAccountController& _account;
  QVBoxLayout* _groups = nullptr;
  QWidget* _card = nullptr;
  DTextField* _hex = nullptr;
  SettingsStateChip* _chip = nullptr;
  TextLabel* _themeDescription = nullptr;
  ContrastNotice* _contrast = nullptr;
  QList<ChoiceButton*> _swatches;
  QList<ChoiceButton*> _textSizes;
  QList<ChoiceButton*> _fonts;
  QString _builtKey;
  int _inFlight = 0;
};

}  // namespace quorvel
