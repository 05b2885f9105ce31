/*
 * Keeps one text value in a small file: FirstTextField parses the first field, TextFieldRecord
 * builds its quoted CR LF line, and the file functions pair these with ReadDataFile and
 * ReplaceFile.
 */
#include "backup/core/text_field.h"

#include "shared/file_replace.h"

namespace ombrix {

using namespace shared;

std::optional<std::string> FirstTextField(std::string_view bytes) {
    std::size_t start = bytes.find_first_not_of(" \t");
    // Empty or all-blank bytes give nothing, which ReadTextFieldFile reports as Damaged.
    if (start == std::string_view::npos)
        return std::nullopt;
    if (bytes[start] == '"') {
        const std::size_t end = bytes.find('"', start + 1);
        // For `  "abc"\r\n`, start is 2 and end is 6, so substr(3, 3) gives abc; with no closing
        // quote the rest of the bytes is taken.
        return std::string(bytes.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    }
    // An unquoted field that begins with a comma is the empty string, not nothing.
    const std::size_t end = bytes.find_first_of(",\r\n", start);
    return std::string(
        bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string TextFieldRecord(std::string_view text) {
    std::string record;
    record.reserve(text.size() + 4);
    record += '"';
    record += text;
    record += "\"\r\n";
    return record;
}

std::variant<std::string, FileFailure> ReadTextFieldFile(const std::filesystem::path& file) {
    std::string bytes;
    if (auto failure = ReadDataFile(file, bytes))
        return *failure;
    if (auto field = FirstTextField(bytes))
        return std::move(*field);
    return FileFailure{file, FileFailureCause::Damaged, {}};
}

std::optional<FileFailure> WriteTextFieldFile(const std::filesystem::path& file,
                                              std::string_view text) {
    return ReplaceFile(file, TextFieldRecord(text));
}

} // namespace ombrix
