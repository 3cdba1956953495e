/*
 * Runs tables of accepted and refused texts through the address checks, with each text added to
 * the failure message by SCOPED_TRACE.
 */
#include "features/paper/paper_links.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PaperLinks, OnlyHttpAndHttpsAddressesWithAHostOpen) {
  const struct {
    const char* text;
    bool opens;
  } cases[] = {
      {"https://doi.org/10.1000/182", true},
      {" http://example.org/paper.pdf ", true},
      {"HTTPS://arxiv.org/abs/1706.03762", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/a", false},
      {"https://", false},
      {"example.org/paper", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(webAddress(QString::fromLatin1(c.text)).has_value(), c.opens);
  }
}

// An id followed by a path or a query fails because the pattern is anchored at both ends. The id
// ending in 0098 has the right form, but its digits call for a check digit of 7. The lower-case x
// is accepted and comes back as X.
TEST(PaperLinks, AnOrcidIdJoinsTheAddressOnlyWhenItsFormAndCheckDigitAreRight) {
  const struct {
    const char* text;
    const char* id;  // nullptr: refused
  } cases[] = {
      {"0000-0002-1825-0097", "0000-0002-1825-0097"},
      {"https://orcid.org/0000-0002-1694-233x", "0000-0002-1694-233X"},
      {"orcid.org/0000-0001-5109-3700", "0000-0001-5109-3700"},
      {"0000-0002-1825-0098", nullptr},  // wrong check digit
      {"0000-0002-1825-009", nullptr},
      {"0000-0002-1825-0097/../../evil", nullptr},
      {"0000-0002-1825-0097?next=https://evil.example", nullptr},
      {"https://evil.example/0000-0002-1825-0097", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto id = validOrcid(QString::fromLatin1(c.text));
    if (c.id == nullptr) {
      EXPECT_FALSE(id);
      EXPECT_FALSE(orcidAddress(QString::fromLatin1(c.text)));
    } else {
      EXPECT_EQ(id, QString::fromLatin1(c.id));
      EXPECT_EQ(orcidAddress(QString::fromLatin1(c.text)), QUrl(QStringLiteral("https://orcid.org/") + *id));
    }
  }
}

}  // namespace
}  // namespace quorvel
