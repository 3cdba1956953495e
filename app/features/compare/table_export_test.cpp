/*
 * Runs one parameterized check over a table of CSV inputs and the exact bytes expected back. Cases
 * that must change sit beside near matches that must not, such as "-2" and "-2 pages", so a rule
 * that is too wide fails as surely as one that is too narrow.
 */
#include "features/compare/table_export.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct CsvCase {
  // Becomes part of the test's name, so it must be unique within the table.
  const char* name;
  QByteArray in;
  QByteArray out;
};

class NeutralizeCsvTest : public testing::TestWithParam<CsvCase> {};

TEST_P(NeutralizeCsvTest, GuardsFormulaFieldsAndKeepsTheRest) {
  EXPECT_EQ(neutralizeCsvFormulas(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NeutralizeCsvTest,
    testing::Values(CsvCase{"plain", "Paper,Task\r\nA,Typesetting\r\n", "Paper,Task\r\nA,Typesetting\r\n"},
                    CsvCase{"equals", "A,=cmd|' /C calc'!A0\n", "A,'=cmd|' /C calc'!A0\n"},
                    CsvCase{"plus", "+1+1,x\n", "'+1+1,x\n"}, CsvCase{"at", "x,@SUM(A1)\n", "x,'@SUM(A1)\n"},
                    CsvCase{"plain numbers", "-2,+3.5,1e3,-.5\n", "-2,+3.5,1e3,-.5\n"},
                    CsvCase{"minus text", "-x,- 2\n", "'-x,'- 2\n"},
                    CsvCase{"quoted formula", "\"=HYPERLINK(\"\"x\"\")\",b\n",
                            "\"'=HYPERLINK(\"\"x\"\")\",b\n"},
                    CsvCase{"quoted tab and return", "\"\tx\",\"\ry\"\n", "\"'\tx\",\"'\ry\"\n"},
                    CsvCase{"line break inside quotes", "\"first\n=second\",\"=a\nb\"\n",
                            "\"first\n=second\",\"'=a\nb\"\n"},
                    CsvCase{"quoted number", "\"-2\",\"-2 pages\"\n", "\"-2\",\"'-2 pages\"\n"},
                    CsvCase{"empty fields", ",,\n,", ",,\n,"},
                    CsvCase{"no final line break", "a,=b", "a,'=b"}, CsvCase{"empty", "", ""}),
    [](const testing::TestParamInfo<CsvCase>& param) {
      // GoogleTest accepts only letters, digits and underscores in these names, so blanks are
      // replaced: "quoted tab and return" becomes "quoted_tab_and_return". Other punctuation in a
      // name would need the same treatment.
      std::string name = param.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
}  // namespace quorvel
