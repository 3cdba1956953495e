#pragma once

// The inputs of the paper-record edits and the rules that turn them into what
// the record shows and what the service is sent. See PaperRecord::applyPatch,
// applyAuthors and applyFunding for the changed copies.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One author as the user edits the list.
struct AuthorInput {
  QString name;
  std::optional<QString> affiliation;
  std::optional<QString> role;

  // {"name", "affiliation", "role"}, absent as null.
  [[nodiscard]] Json toJson() const;
  friend bool operator==(const AuthorInput&, const AuthorInput&) = default;
};

// One funding entry as the user edits the list.
struct FundingInput {
  QString funder;
  std::optional<QString> grant;
  // The stored entry this input edits; absent for a new entry. The entry
  // keeps its id wherever it now stands in the list.
  std::optional<QString> id;

  // {"funder", "grant"}, absent as null.
  [[nodiscard]] Json toJson() const;
  friend bool operator==(const FundingInput&, const FundingInput&) = default;
};

// Drops inputs whose name is blank, collapses whitespace runs in names to one
// space, and trims affiliation and role (blank gives absent).
QList<AuthorInput> cleanAuthors(const QList<AuthorInput>& inputs);

// The keyword list with the typed text added (whitespace collapsed), or absent
// when the text is blank or already listed, ignoring case.
std::optional<QList<QString>> withKeyword(const QList<QString>& keywords, const QString& typed);

// The body of the author-list update: {"authors": [cleaned inputs]}.
Json authorsRequestBody(const QList<AuthorInput>& inputs);
// The body of the funding update: {"funding": [{"funder", "grant"}]}, entries
// with a blank funder left out, funder and grant trimmed, a blank grant as null.
Json fundingRequestBody(const QList<FundingInput>& inputs);

}  // namespace quorvel
