#pragma once

// One member of a project's presence roster, as the presence heartbeat
// answers it: a value the views show without reaching the endpoint.

#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class PresenceMemberWire;

// One member of a project's presence roster: the member's object kept whole,
// read on demand, and the signed-in user's id the heartbeat was sent with.
class PresenceMember {
 public:
  PresenceMember(JsonPtr raw, std::optional<QString> signedInUserId);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString userId() const;
  // The member's name, trimmed; absent when missing or blank.
  [[nodiscard]] std::optional<QString> name() const;
  // False whenever the heartbeat was sent without a signed-in user id.
  [[nodiscard]] bool isYou() const;
  [[nodiscard]] bool idle() const;
  [[nodiscard]] bool editing() const;
  [[nodiscard]] bool hasAvatar() const;
  [[nodiscard]] std::optional<qint64> idleForSeconds() const;
  [[nodiscard]] std::optional<QString> locationLabel() const;
  [[nodiscard]] std::optional<QString> detail() const;
  // One of the project's known views ("library" ... "reader"); any other value
  // counts as absent.
  [[nodiscard]] std::optional<QString> view() const;
  // The line shown for where the member is: "label · detail", either one alone,
  // else the view, else "In the project".
  [[nodiscard]] QString location() const;
  // The same line for a reader rather than a roster: the view, when it is all
  // there is, in words ("In Ask", "In the reader") rather than its name.
  [[nodiscard]] QString whereInWords() const;

 private:
  [[nodiscard]] PresenceMemberWire wire() const;

  JsonPtr _raw;
  std::optional<QString> _signedInUserId;
};

}  // namespace quorvel
