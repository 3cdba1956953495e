#pragma once

// The outside addresses paper detail opens: a reference's source and an
// author's ORCID page. Both come from text the service took from papers, so
// only a well-formed http or https address is ever given to the browser, and
// an ORCID id joins the registry's address only after it is checked.

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// `text` as a web address when it is an http or https address with a host.
std::optional<QUrl> webAddress(const QString& text);

// The canonical form "0000-0002-1825-0097" of an ORCID id given bare or as
// an orcid.org address, when its form and check digit are right.
std::optional<QString> validOrcid(const QString& text);
// The registry's page of a valid ORCID id.
std::optional<QUrl> orcidAddress(const QString& text);

}  // namespace quorvel
