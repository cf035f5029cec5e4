#pragma once
// Text to double without any locale: "." or "," as decimal separator.

#include <string_view>

namespace curvista {

// Reads a whole text as a float: optional sign, digits, optional fraction,
// optional exponent (e/E). Tries the thread's preferred separator first and
// the other one second; a success with the second makes it the thread's
// preference. Throws EGIS_Exception 0070 (the text as name) when neither
// reads the whole text.
double ParseFloatText(std::string_view text);

// The thread's preferred decimal separator ('.' at thread start) and a way
// to set it (tests and callers that know their input).
char ParseFloatPreferredSeparator();
void SetParseFloatPreferredSeparator(char separator);

// Exact fast path with "." as separator: succeeds only for a whole text of
// at most 15 significant digits with a decimal exponent within +-22, where
// one IEEE multiply or divide rounds correctly. Returns false otherwise
// (the caller falls back to std::from_chars).
bool ParseFloatFast(std::string_view text, double& out);

}  // namespace curvista
