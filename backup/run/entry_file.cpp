#include "backup/run/entry_file.h"

#include "shared/failure.h"

namespace ombrix {

namespace {

constexpr qsizetype kNameMax = shared::kNameMaxBytes;
constexpr qsizetype kPathMax = shared::kPathMaxBytes;

// The bytes of text in UTF-8; a lone surrogate counts as the replacement character it
// becomes (three bytes).
qsizetype Utf8Length(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

} // namespace

bool IsSafeEntryName(const QString& entry) {
    if (entry.isEmpty() || entry.startsWith(u'/') || entry.startsWith(u'\\') ||
        entry.endsWith(u'/'))
        return false;
    // One pass, for every entry of a run: no NUL anywhere; either separator ends a segment, and
    // no segment may be "..", nor the last one ".".
    const QChar* text = entry.constData();
    const qsizetype size = entry.size();
    for (qsizetype from = 0, at = 0;; ++at) {
        const char16_t c = at < size ? text[at].unicode() : u'/';
        if (c == 0)
            return false;
        if (c != u'/' && c != u'\\')
            continue;
        const qsizetype length = at - from;
        const bool dots =
            (length == 1 || length == 2) && text[from] == u'.' && text[at - 1] == u'.';
        if (dots && length == 2)
            return false;
        if (at == size)
            return !dots;
        from = at + 1;
    }
}

bool FitsFileSystems(const QString& entry) {
    // Every character takes 1 to 3 bytes: the text's length alone settles most names.
    if (entry.size() >= kPathMax)
        return false;
    if (entry.size() * 3 <= kNameMax)
        return true;
    if (Utf8Length(entry) >= kPathMax)
        return false;
    const QStringView text(entry);
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype to = text.indexOf(u'/', from);
        if (to < 0)
            to = text.size();
        if (Utf8Length(text.sliced(from, to - from)) > kNameMax)
            return false;
        from = to + 1;
    }
    return true;
}

QString LocalFileOf(const QString& folder, const QString& entry) {
    return folder.endsWith(u'/') ? folder + entry : folder + u'/' + entry;
}

QString ShownText(const QString& text) {
    if (text.size() <= kShownLength)
        return text;
    // Never half a surrogate pair on either side of the ellipsis.
    qsizetype head = kShownLength / 2;
    if (text[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = kShownLength - head - 1;
    if (text[text.size() - tail].isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

std::string BesideName(const std::string& name, int n) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size(); // no extension, or a hidden name that is all extension
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

} // namespace ombrix
