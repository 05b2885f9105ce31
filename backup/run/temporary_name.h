// The names of files the run makes that are not yet, or never, an entry's: a body's file where
// the file system has no unnamed files, and the probe of a folder that may fold case. Each
// holds the list's separator ".######", so that no entry of the list can ever be called so,
// and a run sweeps those of a run that died before it.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// Fresh random names tried before a clash is taken for the folder's fault: eight clashes of
// 32-bit names in a row happen by chance about never.
inline constexpr int kTemporaryNameTries = 8;

// A fresh body file's name: the separator and eight random hexadecimal digits.
std::string NewTemporaryName();
// A probe's name: of the same shape, with capitals that no body file's name has, so that a
// folder that lists it otherwise is seen not to keep the case of names.
std::string ProbeName();
// True for both kinds, left behind or not.
bool IsTemporaryName(std::string_view name);

} // namespace ombrix
