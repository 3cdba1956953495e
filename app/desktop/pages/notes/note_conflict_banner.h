#pragma once

// Shown while the open note changed on another device during an edit: keep
// both versions, or keep the newest and overwrite it with the text here.

#include <QWidget>

#include <functional>

namespace quorvel {

class NoteBox;

class NoteConflictBanner : public QWidget {
 public:
  NoteConflictBanner(std::function<void()> keepBoth, std::function<void()> keepNewest,
                     QWidget* parent = nullptr);

  // The banner itself, inside its inset.
  [[nodiscard]] QWidget* banner() const;

 private:
  NoteBox* _banner = nullptr;
};

// Shown while the open note holds text a stopped program left on this
// computer that has not been sent yet.
class NoteRecoveredBanner : public QWidget {
 public:
  explicit NoteRecoveredBanner(const QString& notice, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* banner() const;

 private:
  NoteBox* _banner = nullptr;
};

}  // namespace quorvel
