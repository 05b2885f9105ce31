// The bridges between Qt's texts and the bytes outside: the programs' Windows-1252 data, and
// the file system's names and paths. Every path of both programs crosses by these, one way
// each: the file system's bytes are the text's UTF-8 (the local 8-bit encoding, as Qt's
// QFile::encodeName has it).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace shared {

std::string ToWindows1252(const QString& text);
QString FromWindows1252(std::string_view bytes);
bool FitsWindows1252(const QString& text);

// A path or a name as the file system stores it, and back.
QByteArray NativeBytes(const QString& path);
// The same into bytes, in the room it has already: for a name made for every entry of a run.
void NativeBytesInto(const QString& path, QByteArray& bytes);
QString FromNativeBytes(QByteArrayView bytes);
std::filesystem::path ToPath(const QString& path);
QString FromPath(const std::filesystem::path& path);

} // namespace shared
