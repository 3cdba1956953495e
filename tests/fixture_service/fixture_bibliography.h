#pragma once

// Bibliographies read as the service reads an uploaded one: BibTeX, BibLaTeX
// and RIS through bibutils (which resolves @string macros, splits names and
// turns LaTeX accents into UTF-8), CSL JSON through the JSON library.
//
// Each reference comes out as {"key", "title", "year" (text, empty when
// none), "authors" ([{"full_name", "first_name", "last_name"}]), "venue",
// "doi", "abstract", "file" (the base name of the PDF its file field names),
// "line" (where the entry begins, from 1) and "error" (why the entry cannot
// be read, naming its line; empty when it can)}. A BibTeX entry whose braces
// do not close before the next entry begins is an error, as is a file that
// is not of its format at all (one reference that says so).

#include <nlohmann/json.hpp>

#include <string>

namespace quorvel::test {

// `format`: "bibtex", "biblatex", "ris" or "csljson".
nlohmann::json readBibliography(const std::string& format, const std::string& text);

}  // namespace quorvel::test
