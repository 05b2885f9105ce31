/*
 * Finds the program folder's config file and reads the server address from its first text field.
 */
#include "backup/core/server_config.h"

#include "backup/core/text_field.h"
#include "shared/text_codec.h"

namespace ombrix {

using namespace shared;

std::filesystem::path ServerConfigFile(const std::filesystem::path& programFolder) {
    return programFolder / "dat" / "cfg.txt";
}

std::variant<QString, FileFailure> ReadServerAddress(const std::filesystem::path& programFolder) {
    auto field = ReadTextFieldFile(ServerConfigFile(programFolder));
    if (auto* failure = std::get_if<FileFailure>(&field))
        return *failure;
    // A read failure goes back unchanged; only a successful field is decoded as Windows-1252.
    return FromWindows1252(std::get<std::string>(field));
}

} // namespace ombrix
