#pragma once
// Coordinates to geometry text: the general floating-point format with 15
// significant digits, locale-free ("." always, no thousands separators).
// Fixed notation for 1e-4 <= |v| < 1e15 after rounding, else "1.5E-5" style
// scientific; trailing zeros dropped; both zeros are written "0".

#include <string>

namespace curvista {

// The room either function needs at out. The longest text is 22 characters
// ("-1.23456789012345E-308"); the fast path writes whole 16-byte blocks and
// may scribble past its text, never past this.
inline constexpr int MaxCoordinateChars = 32;

// Writes v at out (no terminator) and returns the end. out must have room for
// MaxCoordinateChars characters. Fixed notation takes an exact fast path;
// everything else goes through FormatCoordinateGeneral.
char* FormatCoordinate(double v, char* out);

// The reference conversion, built on std::to_chars; same text as
// FormatCoordinate for every value.
char* FormatCoordinateGeneral(double v, char* out);

std::string FormatCoordinateString(double v);

}  // namespace curvista
