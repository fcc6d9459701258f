// The checker as a language server, run as an editor runs it: framed
// JSON-RPC messages on its standard input, and what it answers, its exit
// status, and that it writes nothing to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

using nlohmann::json;

namespace {

const std::string URI = "file:///mods/weapon.txt";

std::string framed(const json& message)
{
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json request(int id, const std::string& method, json params = json::object())
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string& method, json params = json::object())
{
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json initialize(json position_encodings = json::array({"utf-16"}))
{
    return request(1, "initialize",
                   {{"capabilities", {{"general", {{"positionEncodings", position_encodings}}}}}});
}

json did_open(const std::string& uri, const std::string& text)
{
    return notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "weapon"}, {"version", 1}, {"text", text}}}});
}

const std::string SHUT_DOWN =
    framed(request(99, "shutdown")) + framed(notification("exit", nullptr));

struct Session {
    std::vector<json> messages;  // what the server wrote, in order
    int exit_status = -1;
};

class LanguageServerTest : public EndToEndTest {
protected:
    // Runs the server on `input`, from a file, as its standard input, and
    // reads the framed messages it writes; each must be whole and JSON.
    Session serve(const std::string& input) const
    {
        write_file("input", input);
        const int input_fd = open(file("input").c_str(), O_RDONLY);
        EXPECT_GE(input_fd, 0);
        RunOptions options;
        options.standard_input = input_fd;
        options.seconds_allowed = 60;
        const ProgramRun run = run_program(built_tool(), {"--lsp"}, files().u8string(), options);
        EXPECT_EQ(close(input_fd), 0);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        Session session{{}, run.exit_status};
        const std::string header = "Content-Length: ";
        for (std::size_t at = 0; at < run.output.size();) {
            EXPECT_EQ(run.output.compare(at, header.size(), header), 0) << run.output.substr(at);
            const std::size_t header_end = run.output.find("\r\n\r\n", at);
            if (header_end == std::string::npos) {
                ADD_FAILURE() << "a header without its end: " << run.output.substr(at);
                break;
            }
            const std::size_t length = std::stoul(run.output.substr(at + header.size()));
            EXPECT_LE(header_end + 4 + length, run.output.size());
            session.messages.push_back(json::parse(run.output.substr(header_end + 4, length)));
            at = header_end + 4 + length;
        }
        return session;
    }

    // The diagnostics that the server publishes for one document in a
    // session that opens it, then shuts down.
    json diagnostics_on_opening(const std::string& uri, const std::string& text,
                                json position_encodings = json::array({"utf-16"})) const
    {
        const Session session = serve(framed(initialize(std::move(position_encodings))) +
                                      framed(did_open(uri, text)) + SHUT_DOWN);
        EXPECT_EQ(session.exit_status, 0);
        EXPECT_EQ(session.messages.size(), 3U);
        const json& published = session.messages.at(1);
        EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
        EXPECT_EQ(published["params"]["uri"], uri);
        return published["params"]["diagnostics"];
    }
};

json position(std::size_t line, std::size_t character)
{
    return {{"line", line}, {"character", character}};
}

TEST_F(LanguageServerTest, PublishesEachFindingWithItsRangeSeverityKindAndSentence)
{
    const json diagnostics =
        diagnostics_on_opening(URI, "WeaponData\r\nclip_size=30\r\nnotes = fires\\hot\r\nmodel");
    ASSERT_EQ(diagnostics.size(), 2U) << diagnostics;
    EXPECT_EQ(diagnostics[0],
              json({{"range", {{"start", position(1, 0)}, {"end", position(1, 12)}}},
                    {"severity", 2},
                    {"code", "no_pair_separator"},
                    {"source", "weapon-file-check"},
                    {"message",
                     "no \" = \" between key and value, so the line becomes one field and every "
                     "later field slips one place; write \"key = value\""}}));
    EXPECT_EQ(diagnostics[1]["code"], "line_break_in_value");
    // A note is information.
    EXPECT_EQ(diagnostics[1]["severity"], 3);
    EXPECT_EQ(diagnostics[1]["range"]["start"], position(2, 13));
}

// A character counts one byte for each of its UTF-8 bytes where the client
// offers UTF-8, and otherwise one UTF-16 unit, two beyond U+FFFF: the space
// after "name = " and a smiling face and "é" stands at 13 or 10.
TEST_F(LanguageServerTest, CountsCharactersInTheEncodingBothSidesAgreeOn)
{
    const std::string text = "WeaponData\r\nname = \xF0\x9F\x98\x80\xC3\xA9 \r\nclip = 1";
    struct Case {
        json offered;
        std::size_t character;
    };
    const Case cases[] = {
        {json::array({"utf-8", "utf-16"}), 13},
        {json::array({"utf-32", "utf-16"}), 10},
        {json(nullptr), 10},
    };
    for (const Case& each : cases) {
        const json diagnostics = diagnostics_on_opening(URI, text, each.offered);
        ASSERT_EQ(diagnostics.size(), 1U) << diagnostics;
        EXPECT_EQ(diagnostics[0]["code"], "space_at_line_end");
        EXPECT_EQ(diagnostics[0]["range"]["start"], position(1, each.character)) << each.offered;
    }
    const Session session = serve(framed(initialize(json::array({"utf-8"}))) + SHUT_DOWN);
    EXPECT_EQ(session.messages.at(0)["result"]["capabilities"]["positionEncoding"], "utf-8");
}

// The document's name picks its form, as the tool's naming rule does, on
// the name the URI escapes; so does an editor's lone CR end the line.
TEST_F(LanguageServerTest, TakesTheFormFromTheDocumentsName)
{
    struct Case {
        std::string uri;
        std::string text;
        std::string first_code;
        json end;
    };
    const Case cases[] = {
        {"file:///mods/weapon", "WeaponData\r\nclip = 1", "text_form_in_raw_name", position(0, 10)},
        {"file:///mods/weapon%2Etxt?x#y", "WeaponData\\clip\\1", "raw_form_in_text_name",
         position(0, 17)},
        {"untitled:weapon.txt", "WeaponData\rclip\r\n", "lone_carriage_return", position(0, 10)},
    };
    for (const Case& each : cases) {
        const json diagnostics = diagnostics_on_opening(each.uri, each.text);
        ASSERT_FALSE(diagnostics.empty()) << each.uri;
        EXPECT_EQ(diagnostics[0]["code"], each.first_code) << diagnostics;
        EXPECT_EQ(diagnostics[0]["range"]["end"], each.end) << diagnostics;
    }
}

// A change republishes the findings of the whole new text, and closing the
// document clears them.
TEST_F(LanguageServerTest, PublishesAgainOnEachChangeAndClearsOnClose)
{
    const json change = notification("textDocument/didChange",
                                     {{"textDocument", {{"uri", URI}, {"version", 2}}},
                                      {"contentChanges", json::array({{{"text", "WeaponData"}}})}});
    const json close = notification("textDocument/didClose", {{"textDocument", {{"uri", URI}}}});
    const Session session = serve(framed(initialize()) + framed(notification("initialized")) +
                                  framed(did_open(URI, "WeaponData\r\n")) + framed(change) +
                                  framed(did_open("file:///mods/other.txt", "WeaponData\r\n")) +
                                  framed(close) + SHUT_DOWN);
    ASSERT_EQ(session.messages.size(), 6U);
    const std::vector<std::size_t> counts = {1, 0, 1, 0};
    for (std::size_t index = 0; index < counts.size(); ++index) {
        const json& params = session.messages[index + 1]["params"];
        EXPECT_EQ(params["diagnostics"].size(), counts[index]) << params;
    }
    EXPECT_EQ(session.messages[4]["params"]["uri"], URI);
    // The diagnostics carry the version of the text they are of.
    EXPECT_EQ(session.messages[1]["params"]["version"], 1);
    EXPECT_EQ(session.messages[2]["params"]["version"], 2);
}

// `text` with the edits of a WorkspaceEdit's changes to `uri` made, their
// positions counted in bytes on lines that end in line feeds.
std::string with_changes(const std::string& text, const std::string& uri, json edits)
{
    const auto place_of = [&](const json& position) {
        std::size_t place = 0;
        for (std::size_t line = 0; line < position["line"].get<std::size_t>(); ++line) {
            place = text.find('\n', place) + 1;
        }
        return place + position["character"].get<std::size_t>();
    };
    // From the last edit to the first, so that each one's places hold.
    std::sort(edits.begin(), edits.end(), [&](const json& a, const json& b) {
        return place_of(a["range"]["start"]) > place_of(b["range"]["start"]);
    });
    std::string changed = text;
    for (const json& edit : edits) {
        EXPECT_EQ(edit["uri"], uri);
        const std::size_t begin = place_of(edit["range"]["start"]);
        changed.replace(begin, place_of(edit["range"]["end"]) - begin,
                        edit["newText"].get<std::string>());
    }
    return changed;
}

// Each finding that has one mend is offered it as a quick fix, and the
// fixes of a whole file together make it what the modder meant; a finding
// that only the modder can mend gets none.
TEST_F(LanguageServerTest, OffersEachMendAsAQuickFix)
{
    struct Case {
        std::string uri;
        std::string text;
        std::string fixed;
    };
    const Case cases[] = {
        {URI,
         "WeaponData\r\n  clip = 30\r\n\r\ndamage=42\r\nname = x  \r\nsnd =\r\n# a note\r\n"
         "k  =  v\t\r\n",
         "WeaponData\r\nclip = 30\r\ndamage = 42\r\nname = x\r\nsnd = \r\nk = v"},
        {"file:///mods/weapon", "\xEF\xBB\xBFWeaponData\\clip\\30", "WeaponData\\clip\\30"},
        {URI, "WeaponData\r\npath = C:\\mods\r\nclip = 30",
         "WeaponData\r\npath = C:\\mods\r\nclip = 30"},
    };
    const json everywhere = {{"start", position(0, 0)}, {"end", position(99, 0)}};
    for (const Case& each : cases) {
        const json ask = request(2, "textDocument/codeAction",
                                 {{"textDocument", {{"uri", each.uri}}},
                                  {"range", everywhere},
                                  {"context", {{"diagnostics", json::array()}}}});
        const Session session =
            serve(framed(initialize(json::array({"utf-8"}))) +
                  framed(did_open(each.uri, each.text)) + framed(ask) + SHUT_DOWN);
        ASSERT_EQ(session.messages.size(), 4U);
        const json& diagnostics = session.messages[1]["params"]["diagnostics"];
        json edits = json::array();
        std::size_t mended = 0;
        for (const json& action : session.messages[2]["result"]) {
            EXPECT_EQ(action["kind"], "quickfix");
            EXPECT_FALSE(action["title"].get<std::string>().empty());
            for (const json& diagnostic : action["diagnostics"]) {
                EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), diagnostic),
                          diagnostics.end());
                ++mended;
            }
            ASSERT_EQ(action["edit"]["changes"].size(), 1U);
            for (const auto& [uri, changes] : action["edit"]["changes"].items()) {
                for (json edit : changes) {
                    edit["uri"] = uri;
                    edits.push_back(edit);
                }
            }
        }
        EXPECT_EQ(with_changes(each.text, each.uri, edits), each.fixed) << session.messages[2];
        // Every finding of these files but the backslash has a mend.
        EXPECT_EQ(mended + (each.fixed == each.text ? 1 : 0), diagnostics.size());
    }
}

// What is not the protocol is answered as JSON-RPC says, or dropped where
// no answer can be given, and the server goes on: a header without a length
// it can read, a body that is no JSON, a request before "initialize", one
// it does not know, one after "shutdown".
TEST_F(LanguageServerTest, AnswersWhatIsNotTheProtocolAndGoesOn)
{
    const std::string input =
        "Content-Length: many\r\n\r\n" + framed(request(5, "shutdown")) +
        "Content-Length: 3\r\n\r\n{x]" + "garbage\r\n\r\n" + framed(initialize()) +
        framed(request(6, "weapon/unknown")) + framed(notification("weapon/unknown")) +
        framed(json::array({1, 2})) + framed(request(7, "shutdown")) +
        framed(request(8, "textDocument/codeAction")) + framed(notification("exit"));
    const Session session = serve(input);
    EXPECT_EQ(session.exit_status, 0);
    const auto error_code = [&](std::size_t index) {
        return session.messages.at(index)["error"]["code"];
    };
    ASSERT_EQ(session.messages.size(), 7U);
    EXPECT_EQ(session.messages[0]["id"], 5);
    EXPECT_EQ(error_code(0), -32002);
    EXPECT_EQ(session.messages[1]["id"], nullptr);
    EXPECT_EQ(error_code(1), -32700);
    EXPECT_EQ(session.messages[2]["id"], 1);
    EXPECT_EQ(session.messages[3]["id"], 6);
    EXPECT_EQ(error_code(3), -32601);
    EXPECT_EQ(error_code(4), -32600);
    EXPECT_EQ(session.messages[5], json({{"jsonrpc", "2.0"}, {"id", 7}, {"result", nullptr}}));
    EXPECT_EQ(error_code(6), -32600);
}

// "exit" ends the server with status 0 after "shutdown", 1 without it, and
// so does the end of its input.
TEST_F(LanguageServerTest, ExitsWithZeroOnlyAfterShutdown)
{
    struct Case {
        std::string after_initialize;
        int exit_status;
    };
    const Case cases[] = {
        {SHUT_DOWN, 0},
        {framed(notification("exit")), 1},
        {"", 1},
        {framed(request(2, "shutdown")), 0},
        // A message cut short by the end of the input.
        {"Content-Length: 100\r\n\r\n{}", 1},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(serve(framed(initialize()) + each.after_initialize).exit_status, each.exit_status)
            << each.after_initialize;
    }
}

}  // namespace
