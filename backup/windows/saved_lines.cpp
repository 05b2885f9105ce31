#include "backup/windows/saved_lines.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace ombrix {

namespace {

constexpr std::uint32_t kBlockSize = 1 << 20;
const QString kLineBreak = QStringLiteral("\r\n");

// The lines of a piece, in order: it split at every CR LF.
template <typename Visit> void ForEachLine(QStringView piece, Visit visit) {
    for (qsizetype from = 0;;) {
        const qsizetype at = piece.indexOf(kLineBreak, from);
        visit(piece.sliced(from, (at < 0 ? piece.size() : at) - from));
        if (at < 0)
            return;
        from = at + kLineBreak.size();
    }
}

} // namespace

SavedLines::SavedLines() {
    replace(QStringView());
}

qsizetype SavedLines::prepend(QStringView piece) {
    // A run's entry is one line: a plain look for CR settles it.
    if (std::find(piece.begin(), piece.end(), u'\r') == piece.end()) {
        store(top_, piece);
        return 1;
    }
    // The piece's first line must end on top: its lines go in from its last.
    std::vector<QStringView> lines;
    ForEachLine(piece, [&](QStringView line) { lines.push_back(line); });
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        store(top_, *line);
    return qsizetype(lines.size());
}

void SavedLines::append(QStringView piece) {
    ForEachLine(piece, [&](QStringView line) { store(bottom_, line); });
}

void SavedLines::replace(QStringView text) {
    top_.clear();
    bottom_.clear();
    blocks_.clear();
    used_ = capacity_ = 0;
    append(text);
}

// Encoded straight into the block, with room for the most bytes the line can take.
void SavedLines::store(std::deque<Line>& lines, QStringView line) {
    if (line.isEmpty()) {
        lines.push_back({0, 0, 0});
        return;
    }
    const auto most = static_cast<std::uint32_t>(utf8_.requiredSpace(line.size()));
    if (capacity_ - used_ < most) {
        // A line never straddles two blocks: a long one has a block of its own.
        capacity_ = std::max(kBlockSize, most);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* const start = blocks_.back().get() + used_;
    char* end = start; // plain ASCII, a run's usual entry, is copied as it is
    for (const QChar c : line) {
        if (c.unicode() >= 0x80) {
            end = utf8_.appendToBuffer(start, line);
            break;
        }
        *end++ = static_cast<char>(c.unicode());
    }
    const auto size = static_cast<std::uint32_t>(end - start);
    lines.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), used_, size});
    used_ += size;
}

const SavedLines::Line& SavedLines::at(qsizetype row) const {
    const auto above = static_cast<qsizetype>(top_.size());
    return row < above ? top_[std::size_t(above - 1 - row)] : bottom_[std::size_t(row - above)];
}

QString SavedLines::line(qsizetype row) const {
    const Line& line = at(row);
    if (line.size == 0)
        return QString();
    return QString::fromUtf8(blocks_[line.block].get() + line.offset, line.size);
}

QString SavedLines::text(qsizetype first, qsizetype last) const {
    if (last < 0)
        last = count() - 1;
    QString text;
    for (qsizetype row = first; row <= last; ++row) {
        if (row > first)
            text += kLineBreak;
        text += line(row);
    }
    return text;
}

} // namespace ombrix
