/*
 * Runs a table of addresses through isSafeHref and compares each answer with the expected one.
 */
#include "models/safe_href.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SafeHref, AcceptsOnlyWebMailAndInDocumentAddresses) {
  struct Case {
    const char* address;
    bool safe;
  };
  const Case cases[] = {
      {"  HTTPS://Example.ORG/a?b=c  ", true},
      {"http://x", true},
      {"MailTo:someone@example.org", true},
      {"#section-2", true},
      {"#", true},
      {"", false},
      {"   ", false},
      {"https://exa mple.org", false},
      {"https://example.org/\tx", false},
      {"https://example.org/\x7f", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"../relative/path", false},
      {"//example.org/no-scheme", false},
      {"httpx://example.org", false},
  };
  for (const Case& c : cases) {
    // Streaming the address makes a failure name its row.
    EXPECT_EQ(isSafeHref(QString::fromUtf8(c.address)), c.safe) << c.address;
  }
}

}  // namespace
}  // namespace quorvel
