#include "backup/core/answer_text.h"

#include "shared/text_codec.h"

#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace ombrix {

using namespace shared;

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

} // namespace

AnswerCodec CodecOf(QByteArrayView body) {
    // Stateless, so that a sequence cut short at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = utf8.decode(body);
    return utf8.hasError() ? AnswerCodec::Windows1252 : AnswerCodec::Utf8;
}

qsizetype ByteOrderMarkOf(AnswerCodec codec, QByteArrayView body) {
    return codec == AnswerCodec::Utf8 && body.startsWith(kByteOrderMark) ? kByteOrderMark.size()
                                                                         : 0;
}

QString DecodePiece(AnswerCodec codec, QByteArrayView piece) {
    // Both codecs read ASCII as it is; a list's names mostly are, and the plain copy costs a
    // fraction of a decoder's work.
    if (std::all_of(piece.begin(), piece.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(piece);
    if (codec == AnswerCodec::Utf8) {
        // A byte-order mark inside the answer is part of the text: only the answer's own
        // first one is not (ByteOrderMarkOf).
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(piece);
    }
    return FromWindows1252(std::string_view(piece.data(), static_cast<std::size_t>(piece.size())));
}

QString DecodeAnswerText(const QByteArray& body) {
    const AnswerCodec codec = CodecOf(body);
    return DecodePiece(codec, QByteArrayView(body).sliced(ByteOrderMarkOf(codec, body)));
}

} // namespace ombrix
