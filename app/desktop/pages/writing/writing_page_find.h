#pragma once

// Find and replace on the writing page: the find field the chrome shows in
// its search place while the page claims it, the options, the replace row of
// the find strip over the editor, and their keys (Shift+Enter finds back,
// Ctrl+H opens replace, Ctrl+Enter replaces all, Escape stops finding). The
// search itself is the editor handle's.

#include <QObject>
#include <QPointer>

#include "features/writing/writing_search.h"

class QLineEdit;

namespace quorvel {

class DesktopServices;
class FindStrip;
class WritingEditorHandle;
class WritingPage;

class WritingFind : public QObject {
  Q_OBJECT
 public:
  WritingFind(WritingPage& page, DesktopServices& services, WritingEditorHandle& handle);
  ~WritingFind() override;

  // The strip over the editor area that shows the matches and the replace row.
  void attachStrip(FindStrip* strip);

  // Watched: the chrome holds the field while the page claims it, and a
  // chrome torn down first takes the field with it.
  [[nodiscard]] QLineEdit* field() const;
  [[nodiscard]] FindStrip* strip() const;
  [[nodiscard]] bool replaceOpen() const { return _replaceOpen; }

  void focusFind();
  void findInFile(const QString& text);
  void findNext(bool backward);
  void setFindOptions(WritingSearchOptions options);
  void toggleReplace();
  void openReplace();
  void replaceNext();
  void replaceAll();
  void stopFinding();
  // Shows the handle's find state on the strip.
  void updateStrip();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WritingPage& _page;
  DesktopServices& _services;
  WritingEditorHandle& _handle;
  QPointer<QLineEdit> _field;
  QPointer<FindStrip> _strip;
  WritingSearchOptions _options;
  bool _replaceOpen = false;
};

}  // namespace quorvel
