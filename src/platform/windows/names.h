// Names as Windows resolves them, where that differs from how they are
// written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Where the name of a path starts: after its last separator, or after the
// colon of a drive ("C:NAME").
std::size_t nameStart(std::string_view path);

// How much of `path` is left once Windows has resolved its end: a last
// component "." stands for the directory before it ("SETUP.TW\." is
// "SETUP.TW"), and the dots and blanks that end the last name are dropped
// ("SETUP.TW. ." is "SETUP.TW"), unless nothing else is left of it.  A path
// with the "\\?\" prefix is taken as written.
std::size_t resolvedLength(std::string_view path);

// The path without its "\\?\" prefix: "C:\DIR" for "\\?\C:\DIR",
// "\\SERVER\SHARE" for "\\?\UNC\SERVER\SHARE"; empty for a volume that has
// no drive letter, reached only with the prefix.
std::wstring dosFormOf(std::wstring_view path);

// The path as it is shown and used: without the "\\?\" prefix where the
// path without it leads to the same file, as it does unless it is too long
// for Win32 or Windows would resolve its end otherwise.
std::wstring plainFormOf(std::wstring_view path);

}  // namespace tw
