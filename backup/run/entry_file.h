// Where an entry of the file list is saved, and how its name is shown.
#pragma once

#include <QString>

#include <string>

namespace ombrix {

// True when the entry's text names a file inside the destination folder: not absolute, no
// ".." segment, no NUL, and a name after its last separator. An entry may name a file in
// an existing subfolder ("foto/a.jpg").
bool IsSafeEntryName(const QString& entry);

// True when a file system can hold the entry's name as the run stores it (UTF-8): no part
// between separators over 255 bytes, the whole under 4,096 bytes. Decided from the text's
// length alone for short names, so that an absurd one is refused at once.
bool FitsFileSystems(const QString& entry);

// The local file of an entry: the folder, a separator, the entry.
QString LocalFileOf(const QString& folder, const QString& entry);

// The name that stands beside name, in the file system's bytes, for another file of that name:
// "foto (2).jpg", "LEGGIMI (2)", ".profile (2)", the number before the last extension.
std::string BesideName(const std::string& name, int n);
// How many names beside one are tried, at most.
inline constexpr int kBesideNames = 9999;

// The most characters of a name that a window lays out: more than any name that can be
// saved holds.
inline constexpr qsizetype kShownLength = 4096;

// text as the windows show it: whole up to kShownLength characters; beyond, its start, an
// ellipsis and its end, kShownLength characters in all.
QString ShownText(const QString& text);

} // namespace ombrix
