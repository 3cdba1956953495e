#pragma once

// The block editor's host over the live session of a Plain writing file:
// edits, selections and copies go to the session and its shared rich
// document. The session notifies for many changes of its own (save state,
// messages); the host tells the editor only of those it depends on: a
// reopened document (a new generation), a change of `editable`, or a new
// list of collaborators' cursors (compared as the session's list object,
// which it replaces only when a cursor moved, came or left).

#include <QPointer>

#include "desktop/widgets/plain_editor/plain_editor_host.h"

namespace quorvel {

class WritingCollabSession;

class PlainSessionHost final : public PlainEditorHost {
  Q_OBJECT
 public:
  explicit PlainSessionHost(WritingCollabSession* session, QObject* parent = nullptr);
  ~PlainSessionHost() override;

  [[nodiscard]] WritingCollabSession* session() const { return _session; }

  [[nodiscard]] const QList<Json>& blocks() const override;
  [[nodiscard]] PlainActive active() const override;
  [[nodiscard]] bool editable() const override;
  [[nodiscard]] qint64 generation() const override;
  [[nodiscard]] QList<RemoteCursor> cursors() const override;
  std::optional<PlainChangeResult> edit(const Change& change) override;
  std::optional<PlainSelection> select(const PlainSelection& selection) override;
  std::optional<PlainClip> copy(qint64 from, qint64 to) override;
  void reportSelection(const std::optional<PlainSelection>& selection) override;

  // Stops listening to the session; the change hooks stay with the session
  // until the editor unbinds.
  void dispose();

 private:
  struct Seen {
    qint64 cursors = 0;
    bool editable = false;
    qint64 generation = 0;
    bool operator==(const Seen&) const = default;
  };
  [[nodiscard]] Seen observe() const;
  void sessionChanged();

  QPointer<WritingCollabSession> _session;
  Seen _seen;
};

}  // namespace quorvel
