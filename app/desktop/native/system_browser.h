#pragma once

// Opens web pages in the user's default browser. Only http and https
// addresses are handed to the system: anything else (file:, custom schemes
// that start programs) is refused, whatever asked for it
// (isBrowserAddress, beside ApprovalBrowser).

#include <QUrl>

#include <functional>

#include "services/auth_service.h"

namespace quorvel {

class SystemBrowser final : public ApprovalBrowser {
 public:
  // Hands the address to the system; tests record it instead.
  using Opener = std::function<bool(const QUrl& address)>;

  SystemBrowser();
  explicit SystemBrowser(Opener opener) : _opener(std::move(opener)) {}

  // False for an address that is not http or https, or that the system could
  // not open.
  bool open(const QUrl& address) override;

 private:
  Opener _opener;
};

}  // namespace quorvel
