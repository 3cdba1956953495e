#pragma once

// The host's view of its own command line: the arguments after the program
// name, as UTF-8 texts for the application's entry.

#include <string>
#include <vector>

namespace quorvel {

// Converts a NUL-terminated UTF-16 text to UTF-8. A null or empty input, and one
// holding invalid UTF-16 (a lone surrogate), gives an empty text.
std::string ToUtf8(const wchar_t* utf16);

// Splits a command line with the system's rules and converts every argument
// after the program name; an empty list when splitting fails.
std::vector<std::string> CommandLineArgumentsOf(const wchar_t* commandLine);

// The arguments of this process, without the program name.
std::vector<std::string> CommandLineArguments();

}  // namespace quorvel
