#include "check/lsp.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "check/lsp_document.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using nlohmann::json;

namespace {

// JSON-RPC's and the protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;

// The TextDocumentSyncKind in which every change sends the whole text.
constexpr int FULL_SYNC = 1;

// A header line longer than this is no header of the protocol, and a
// message longer than this no document: what is read of them is dropped.
constexpr std::size_t LONGEST_HEADER_LINE = 1024;
constexpr std::size_t LONGEST_MESSAGE = std::size_t{1} << 30U;
constexpr std::size_t READ_PIECE = std::size_t{64} * 1024;

constexpr std::string_view LENGTH_HEADER = "content-length:";

struct Server {
    bool initialized = false;
    bool shut_down = false;
    PositionEncoding encoding = PositionEncoding::Utf16;
    std::map<std::string, Document> documents;
};

enum class Read { Message, Malformed, End };

// One line of the header, without its line end, cut to its first
// LONGEST_HEADER_LINE bytes; false at the end of the input.
bool read_header_line(std::FILE* in, std::string& line)
{
    line.clear();
    for (;;) {
        const int byte = std::getc(in);
        if (byte == EOF) {
            return false;
        }
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        if (line.size() < LONGEST_HEADER_LINE) {
            line += static_cast<char>(byte);
        }
    }
}

// The length that a Content-Length header line gives, or none when the line
// is another header or its value is no number in bounds.
bool read_length(const std::string& line, std::size_t& length)
{
    if (line.size() < LENGTH_HEADER.size()) {
        return false;
    }
    for (std::size_t at = 0; at < LENGTH_HEADER.size(); ++at) {
        const char byte = line[at];
        const char lower = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        if (lower != LENGTH_HEADER[at]) {
            return false;
        }
    }
    std::size_t at = LENGTH_HEADER.size();
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    std::size_t value = 0;
    const std::size_t digits_at = at;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::size_t>(line[at] - '0');
        if (value > LONGEST_MESSAGE) {
            return false;
        }
    }
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    length = value;
    return at > digits_at && at == line.size();
}

// Reads one message: its header lines up to the empty one, then as many
// bytes as its Content-Length says.  A header without a length it can take
// is Malformed, and the bytes after it are read as the next header: the
// body of such a message is dropped in the same way, up to its end.
Read read_message(std::FILE* in, std::string& body)
{
    std::string line;
    bool has_length = false;
    bool malformed = false;
    std::size_t length = 0;
    for (;;) {
        if (!read_header_line(in, line)) {
            return Read::End;
        }
        if (line.empty()) {
            break;
        }
        std::size_t given = 0;
        if (read_length(line, given)) {
            malformed = malformed || (has_length && given != length);
            has_length = true;
            length = given;
        } else if (line.find(':') == std::string::npos) {
            malformed = true;
        }
    }
    if (malformed || !has_length) {
        return Read::Malformed;
    }
    body.clear();
    while (body.size() < length) {
        const std::size_t had = body.size();
        const std::size_t wanted = std::min(READ_PIECE, length - had);
        body.resize(had + wanted);
        const std::size_t count = std::fread(&body[had], 1, wanted, in);
        body.resize(had + count);
        if (count < wanted) {
            return Read::End;
        }
    }
    return Read::Message;
}

// Writes one message and flushes it, so that the editor sees it at once.
bool send(const json& message)
{
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return std::fwrite(header.data(), 1, header.size(), stdout) == header.size() &&
           std::fwrite(body.data(), 1, body.size(), stdout) == body.size() &&
           std::fflush(stdout) == 0;
}

bool reply(const json& id, json result)
{
    return send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

bool reply_error(const json& id, int code, std::string_view why)
{
    return send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

// The member `name` of `object`, or null when it is no object or has none:
// a message of the wrong shape is then read as one that lacks the member.
const json& member(const json& object, const char* name)
{
    static const json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

PositionEncoding negotiated_encoding(const json& params)
{
    const json& offered =
        member(member(member(params, "capabilities"), "general"), "positionEncodings");
    if (offered.is_array()) {
        for (const json& encoding : offered) {
            if (encoding == "utf-8") {
                return PositionEncoding::Utf8;
            }
        }
    }
    return PositionEncoding::Utf16;
}

json capabilities(PositionEncoding encoding)
{
    return {{"capabilities",
             {{"positionEncoding", encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", FULL_SYNC}}},
              {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}}},
            {"serverInfo", {{"name", "weapon-file-check"}}}};
}

bool publish(const std::string& uri, const json& version, json diagnostics)
{
    json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    if (version.is_number_integer()) {
        params["version"] = version;
    }
    return send({{"jsonrpc", "2.0"},
                 {"method", "textDocument/publishDiagnostics"},
                 {"params", std::move(params)}});
}

bool publish_findings(const Server& server, const Document& document)
{
    return publish(document.uri, document.version, diagnostics_of(document, server.encoding));
}

// The editor's notes on its documents; one of the wrong shape is dropped,
// as a notification gets no answer to say so.  False when the diagnostics
// cannot be written.
bool take_notification(Server& server, const std::string& method, const json& params)
{
    const json& text_document = member(params, "textDocument");
    const json& uri = member(text_document, "uri");
    if (!uri.is_string()) {
        return true;
    }
    const auto& name = uri.get_ref<const std::string&>();
    if (method == "textDocument/didOpen") {
        const json& text = member(text_document, "text");
        if (!text.is_string()) {
            return true;
        }
        Document& document = server.documents[name];
        document = {name, text.get<std::string>(), direction_of_uri(name),
                    member(text_document, "version")};
        return publish_findings(server, document);
    }
    const auto open = server.documents.find(name);
    if (open == server.documents.end()) {
        return true;
    }
    if (method == "textDocument/didChange") {
        // Each change holds the whole text, so the last one is the document.
        const json& changes = member(params, "contentChanges");
        if (!changes.is_array() || changes.empty() || !member(changes.back(), "text").is_string() ||
            !member(changes.back(), "range").is_null()) {
            return true;
        }
        open->second.text = member(changes.back(), "text").get<std::string>();
        open->second.version = member(text_document, "version");
        return publish_findings(server, open->second);
    }
    if (method == "textDocument/didClose") {
        server.documents.erase(open);
        return publish(name, nullptr, json::array());
    }
    return true;
}

// Answers a request; false when the answer cannot be written.
bool answer_request(Server& server, const json& id, const std::string& method, const json& params)
{
    if (method == "initialize") {
        if (server.initialized) {
            return reply_error(id, INVALID_REQUEST, "the server is initialized already");
        }
        server.initialized = true;
        server.encoding = negotiated_encoding(params);
        return reply(id, capabilities(server.encoding));
    }
    if (!server.initialized) {
        return reply_error(id, SERVER_NOT_INITIALIZED, "the server is not initialized yet");
    }
    if (server.shut_down) {
        return reply_error(id, INVALID_REQUEST, "the server is shut down");
    }
    if (method == "shutdown") {
        server.shut_down = true;
        return reply(id, nullptr);
    }
    if (method == "textDocument/codeAction") {
        const json& uri = member(member(params, "textDocument"), "uri");
        const json& range = member(params, "range");
        if (!uri.is_string() || !range.is_object()) {
            return reply_error(id, INVALID_PARAMS, "a code action needs a document and a range");
        }
        const auto open = server.documents.find(uri.get<std::string>());
        if (open == server.documents.end()) {
            return reply(id, json::array());
        }
        return reply(id, quick_fixes_of(open->second, server.encoding, range));
    }
    return reply_error(id, METHOD_NOT_FOUND, "the server has no method \"" + method + "\"");
}

// An id as JSON-RPC has them: a string or a whole number.
bool is_id(const json& id)
{
    return id.is_string() || id.is_number_integer();
}

// Takes one message; false when an answer cannot be written.  Sets `ended`
// when the editor says "exit".
bool take_message(Server& server, const std::string& body, bool& ended)
{
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        return reply_error(nullptr, PARSE_ERROR, "the message is no JSON");
    }
    const json& method = member(message, "method");
    const bool has_id = message.is_object() && message.contains("id");
    const json& id = member(message, "id");
    if (!method.is_string()) {
        // An answer from the editor to a request: the server sends none.
        if (has_id && (message.contains("result") || message.contains("error"))) {
            return true;
        }
        return reply_error(is_id(id) ? id : json(), INVALID_REQUEST, "the message has no method");
    }
    const auto& name = method.get_ref<const std::string&>();
    const json& params = member(message, "params");
    if (!has_id) {
        if (name == "exit") {
            ended = true;
            return true;
        }
        return !server.initialized || server.shut_down || take_notification(server, name, params);
    }
    if (!is_id(id)) {
        return reply_error(nullptr, INVALID_REQUEST,
                           "the request's id is neither text nor a number");
    }
    return answer_request(server, id, name, params);
}

// The protocol's bytes pass unchanged: Windows would otherwise turn each
// line feed written into CR LF, and take a CR LF read for a line feed.
bool binary_standard_streams()
{
#ifdef _WIN32
    return _setmode(_fileno(stdin), _O_BINARY) != -1 && _setmode(_fileno(stdout), _O_BINARY) != -1;
#else
    return true;
#endif
}

}  // namespace

int run_language_server()
{
    if (!binary_standard_streams()) {
        return 1;
    }
    Server server;
    std::string body;
    for (;;) {
        const Read read = read_message(stdin, body);
        if (read == Read::End) {
            // The editor is gone without saying "exit".
            return server.shut_down ? 0 : 1;
        }
        bool ended = false;
        if (read == Read::Message && !take_message(server, body, ended)) {
            return 1;
        }
        if (ended) {
            return server.shut_down ? 0 : 1;
        }
    }
}
