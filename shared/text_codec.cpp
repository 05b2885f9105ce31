#include "shared/text_codec.h"

#include "shared/windows1252.h"

#include <QFile>

namespace shared {

std::string ToWindows1252(const QString& text) {
    return EncodeWindows1252(text.toStdU32String());
}

QString FromWindows1252(std::string_view bytes) {
    return QString::fromStdU32String(DecodeWindows1252(bytes));
}

bool FitsWindows1252(const QString& text) {
    return IsWindows1252(text.toStdU32String());
}

QByteArray NativeBytes(const QString& path) {
    QByteArray bytes;
    NativeBytesInto(path, bytes);
    return bytes;
}

void NativeBytesInto(const QString& path, QByteArray& bytes) {
    // Every local encoding keeps ASCII as it is; a run over saved files makes one such name
    // for every entry, and the general conversion costs several times the plain copy.
    bytes.resize(path.size());
    char* out = bytes.data();
    for (const QChar c : path) {
        if (c.unicode() >= 0x80) {
            bytes = QFile::encodeName(path);
            return;
        }
        *out++ = static_cast<char>(c.unicode());
    }
}

QString FromNativeBytes(QByteArrayView bytes) {
    return QFile::decodeName(bytes.toByteArray());
}

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(NativeBytes(path).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
    return FromNativeBytes(path.native());
}

} // namespace shared
