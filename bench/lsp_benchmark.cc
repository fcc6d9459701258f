// Times the checker's language server as an editor meets it: how long from
// sending a document of LINES lines (didOpen, then didChange with the whole
// text again) until its diagnostics arrive, and how long a request for the
// quick fixes of the whole document takes.  Two documents: a clean one, and
// one with a slip on every line, so that each line has a finding and a
// mend.  Prints a Markdown table of the least and the median time of RUNS
// of each.
//
//   weapon-lsp-benchmark CHECKER [LINES [RUNS]]
//
// It runs on Linux only, and is run by hand, never as a test.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "weapon-lsp-benchmark: %s\n", what.c_str());
    std::exit(1);
}

struct Server {
    pid_t process = -1;
    int to_server = -1;
    int from_server = -1;
    std::string unread;
};

Server start(const std::string& checker)
{
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        fail("cannot make pipes");
    }
    Server server;
    server.process = fork();
    if (server.process < 0) {
        fail("cannot start the checker");
    }
    if (server.process == 0) {
        if (dup2(input[0], STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0) {
            _exit(127);
        }
        close(input[1]);
        close(output[0]);
        execl(checker.c_str(), checker.c_str(), "--lsp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    server.to_server = input[1];
    server.from_server = output[0];
    return server;
}

std::string framed(const json& message)
{
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void send_bytes(Server& server, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count = write(server.to_server, bytes.data() + sent, bytes.size() - sent);
        if (count <= 0) {
            fail("cannot write to the checker");
        }
        sent += static_cast<std::size_t>(count);
    }
}

void send(Server& server, const json& message)
{
    send_bytes(server, framed(message));
}

// The next message; `arrived` is when its last byte was read, before the
// benchmark's own parsing of it.
json receive(Server& server, std::chrono::steady_clock::time_point& arrived)
{
    for (;;) {
        const std::size_t header_end = server.unread.find("\r\n\r\n");
        if (header_end != std::string::npos) {
            // Past "Content-Length: ".
            const std::size_t length = std::stoul(server.unread.substr(16, header_end - 16));
            if (server.unread.size() >= header_end + 4 + length) {
                arrived = std::chrono::steady_clock::now();
                json message = json::parse(server.unread.substr(header_end + 4, length));
                server.unread.erase(0, header_end + 4 + length);
                return message;
            }
        }
        char buffer[65536];
        const ssize_t count = read(server.from_server, buffer, sizeof buffer);
        if (count <= 0) {
            fail("the checker ended early");
        }
        server.unread.append(buffer, static_cast<std::size_t>(count));
    }
}

// Waits for the message that answers request `id`, or for the diagnostics
// when `id` is negative; returns it, and in `seconds` how long after
// `start` it arrived.
json await(Server& server, int id, std::chrono::steady_clock::time_point start = {},
           double* seconds = nullptr)
{
    for (;;) {
        std::chrono::steady_clock::time_point arrived;
        json message = receive(server, arrived);
        if (seconds != nullptr) {
            *seconds = std::chrono::duration<double>(arrived - start).count();
        }
        if (id < 0 ? message.value("method", "") == "textDocument/publishDiagnostics"
                   : message.value("id", -1) == id) {
            return message;
        }
    }
}

struct Times {
    std::vector<double> open;
    std::vector<double> change;
    std::vector<double> fixes;
    std::vector<double> line_fixes;
    std::size_t findings = 0;
    std::size_t fix_count = 0;
};

// Sends `message`, built beforehand, and returns how long after the sending
// began the diagnostics, or the answer to request `id`, arrived.
double time_to(Server& server, const std::string& message, int id, json& answer)
{
    const auto start = std::chrono::steady_clock::now();
    send_bytes(server, message);
    double seconds = 0;
    answer = await(server, id, start, &seconds);
    return seconds;
}

std::string code_action(const std::string& uri, std::size_t first_line, std::size_t last_line)
{
    const json range = {{"start", {{"line", first_line}, {"character", 0}}},
                        {"end", {{"line", last_line}, {"character", 0}}}};
    return framed({{"jsonrpc", "2.0"},
                   {"id", 2},
                   {"method", "textDocument/codeAction"},
                   {"params",
                    {{"textDocument", {{"uri", uri}}},
                     {"range", range},
                     {"context", {{"diagnostics", json::array()}}}}}});
}

void time_document(Server& server, const std::string& text, std::size_t lines, std::size_t runs,
                   Times& times)
{
    const std::string uri = "file:///bench/weapon.txt";
    const std::string open =
        framed({{"jsonrpc", "2.0"},
                {"method", "textDocument/didOpen"},
                {"params",
                 {{"textDocument",
                   {{"uri", uri}, {"languageId", "weapon"}, {"version", 1}, {"text", text}}}}}});
    const std::string change = framed({{"jsonrpc", "2.0"},
                                       {"method", "textDocument/didChange"},
                                       {"params",
                                        {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                         {"contentChanges", json::array({{{"text", text}}})}}}});
    // What an editor asks at its cursor, in the middle of the file, and a
    // selection of the whole file.
    const std::size_t middle = lines / 2;
    const std::string line_fixes = code_action(uri, middle, middle);
    const std::string fixes = code_action(uri, 0, lines);
    const std::string close = framed({{"jsonrpc", "2.0"},
                                      {"method", "textDocument/didClose"},
                                      {"params", {{"textDocument", {{"uri", uri}}}}}});
    json answer;
    for (std::size_t run = 0; run < runs; ++run) {
        times.open.push_back(time_to(server, open, -1, answer));
        times.findings = answer["params"]["diagnostics"].size();
        times.change.push_back(time_to(server, change, -1, answer));
        times.line_fixes.push_back(time_to(server, line_fixes, 2, answer));
        times.fixes.push_back(time_to(server, fixes, 2, answer));
        times.fix_count = answer["result"].size();
        time_to(server, close, -1, answer);
    }
}

std::string figures(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms | %.1f ms", seconds.front() * 1000,
                  seconds[seconds.size() / 2] * 1000);
    return text;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): an answer it cannot read ends the run, as it should
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        fail("usage: weapon-lsp-benchmark CHECKER [LINES [RUNS]]");
    }
    const std::size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50000;
    const std::size_t runs = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5;
    if (lines == 0 || runs == 0) {
        fail("LINES and RUNS must be whole numbers above 0");
    }
    std::string clean = "WeaponData";
    std::string slips = "WeaponData";
    for (std::size_t line = 1; line < lines; ++line) {
        const std::string key = "key" + std::to_string(line);
        clean += "\r\n" + key + " = value " + std::to_string(line * 7);
        // Two spaces after the "=": one finding and one mend each.
        slips += "\r\n" + key + " =  value " + std::to_string(line * 7);
    }

    Server server = start(argv[1]);
    send(server, {{"jsonrpc", "2.0"},
                  {"id", 1},
                  {"method", "initialize"},
                  {"params", {{"capabilities", json::object()}}}});
    await(server, 1);
    send(server, {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});

    std::printf("| document | lines | size | findings | quick fixes | step | least | median |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const auto& [name, text] :
         {std::pair{"clean", &clean}, std::pair{"a slip a line", &slips}}) {
        Times times;
        time_document(server, *text, lines, runs, times);
        const std::string row = std::string("| ") + name + " | " + std::to_string(lines) + " | " +
                                std::to_string(text->size() / 1000) + " kB | " +
                                std::to_string(times.findings) + " | " +
                                std::to_string(times.fix_count) + " | ";
        std::printf("%sdidOpen to diagnostics | %s |\n", row.c_str(), figures(times.open).c_str());
        std::printf("%sdidChange to diagnostics | %s |\n", row.c_str(),
                    figures(times.change).c_str());
        std::printf("%scodeAction on one line | %s |\n", row.c_str(),
                    figures(times.line_fixes).c_str());
        std::printf("%scodeAction over the whole file | %s |\n", row.c_str(),
                    figures(times.fixes).c_str());
    }

    send(server, {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}});
    await(server, 3);
    send(server, {{"jsonrpc", "2.0"}, {"method", "exit"}});
    close(server.to_server);
    int status = 0;
    if (waitpid(server.process, &status, 0) != server.process || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fail("the checker did not end cleanly");
    }
    return 0;
}
