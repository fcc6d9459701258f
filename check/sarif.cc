// The SARIF 2.1.0 log of a run: its rules, one for each kind of finding,
// with the kind's name as its id and its sentence as its help; a result for
// each finding, at its file, line and column; and a notification for each
// file that could not be read.  It is written as the findings come, in
// pieces that stand in order between start and end, never held whole.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/names.h"
#include "check/report.h"
#include "convert/shown.h"
#include "convert/traps.h"

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

// `text` as a JSON string.  JSON holds UTF-8 only: a byte that is no part
// of a UTF-8 character becomes U+FFFD, the replacement character.
std::string json_string(std::string_view text)
{
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t size = whole_character_size(text, at);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20) {
            json += "\\u00";
            json += HEX_DIGITS[byte >> 4U];
            json += HEX_DIGITS[byte & 0x0FU];
        } else if (size == 0) {
            json += "\\uFFFD";
        } else {
            json.append(text, at, size);
        }
        at += size == 0 ? 1 : size;
    }
    return json + '"';
}

bool is_unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The file `path` as a URI reference: relative as given, its folders parted
// by "/", every byte but the unreserved ones percent-encoded.  A path with
// a drive (Windows) becomes a file URI.
std::string uri_of(std::string_view path)
{
    const std::filesystem::path as_path = path_from_bytes(std::string(path));
    const std::string root_name = as_path.root_name().generic_u8string();
    const std::string rest = as_path.relative_path().generic_u8string();
    std::string uri = root_name.empty() ? std::string() : "file:///" + root_name + "/";
    if (root_name.empty() && as_path.has_root_directory()) {
        uri += '/';
    }
    for (const char character : rest) {
        const auto byte = static_cast<unsigned char>(character);
        if (is_unreserved(byte) || byte == '/') {
            uri += character;
        } else {
            uri += '%';
            uri += HEX_DIGITS[byte >> 4U];
            uri += HEX_DIGITS[byte & 0x0FU];
        }
    }
    return uri;
}

std::string location_of(std::string_view path, std::string_view region)
{
    return R"({"physicalLocation":{"artifactLocation":{"uri":)" + json_string(uri_of(path)) + "}" +
           std::string(region) + "}}";
}

std::string level_of(Severity severity)
{
    return json_string(severity_name(severity));
}

}  // namespace

std::string sarif_start()
{
    std::string start =
        R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json","version":"2.1.0",)"
        R"("runs":[{"tool":{"driver":{"name":"weapon-file-check","version":")" WEAPON_VERSION
        R"(","rules":[)";
    for (std::size_t kind = 0; kind < TRAP_KINDS; ++kind) {
        const TrapFacts& facts = facts_of(static_cast<TrapKind>(kind));
        const std::string sentence = json_string(facts.sentence);
        start += kind > 0 ? "," : "";
        start += R"({"id":)";
        start += json_string(facts.name);
        start += R"(,"shortDescription":{"text":)";
        start += sentence;
        start += R"(},"help":{"text":)";
        start += sentence;
        start += R"(},"defaultConfiguration":{"level":)";
        start += level_of(facts.severity);
        start += "}}";
    }
    return start + R"(]}},"columnKind":"unicodeCodePoints","results":[)";
}

std::string sarif_result(const ReportedFinding& finding)
{
    return R"({"ruleId":)" + json_string(finding.facts.name) + R"(,"ruleIndex":)" +
           std::to_string(static_cast<std::size_t>(finding.facts.kind)) + R"(,"level":)" +
           level_of(finding.facts.severity) + R"(,"message":{"text":)" +
           json_string(finding_message(finding)) + R"(},"locations":[)" +
           location_of(finding.path, R"(,"region":{"startLine":)" + std::to_string(finding.line) +
                                         R"(,"startColumn":)" + std::to_string(finding.column) +
                                         "}") +
           "]}";
}

std::string sarif_notification(std::string_view path, std::string_view message)
{
    return R"({"level":"error","message":{"text":)" + json_string(message) + R"(},"locations":[)" +
           location_of(path, "") + "]}";
}

std::string sarif_end(const std::vector<std::string>& notifications)
{
    std::string end = R"(],"invocations":[{"executionSuccessful":)";
    end += notifications.empty() ? "true" : "false";
    end += R"(,"toolExecutionNotifications":[)";
    for (std::size_t index = 0; index < notifications.size(); ++index) {
        end += index > 0 ? "," : "";
        end += notifications[index];
    }
    return end + "]}]}]}\n";
}
