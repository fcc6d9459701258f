// The program in a console window, as when files are dropped on its icon:
// the names it echoes must show in any script, and the console, which
// outlives the program, must get its own code page back however the
// program ends.  A console window under Wine needs a display;
// tools/test-windows.sh runs these tests under a virtual one.
#include <windows.h>

#include <chrono>
#include <cwctype>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program_windows.h"

namespace {

// A code page that shows UTF-8 bytes as something else, as many consoles
// in Western Europe have.
constexpr UINT CONSOLE_CODE_PAGE = 850;

std::string utf8_from_wide(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int narrow_size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(narrow_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, narrow.data(), narrow_size, nullptr,
                        nullptr);
    return narrow;
}

// Everything the console window shows, as the characters on the screen.
std::string screen_text()
{
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring characters;
    if (GetConsoleScreenBufferInfo(screen, &info) != 0) {
        characters.resize(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y);
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, characters.data(),
                                    static_cast<DWORD>(characters.size()), COORD{0, 0}, &read);
        characters.resize(read);
    }
    CloseHandle(screen);
    return utf8_from_wide(characters);
}

// Blanks the whole screen, so that what a program shows next is all there is.
void clear_screen()
{
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen, &info) != 0) {
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y,
                                    COORD{0, 0}, &written);
    }
    CloseHandle(screen);
}

bool ended_within(HANDLE process, std::chrono::seconds limit)
{
    return WaitForSingleObject(process, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0;
}

// Ctrl-C reaches every program in the console, this test program too, and
// may reach it only after the tool has ended; it is never meant for it.
BOOL WINAPI let_ctrl_c_pass(DWORD event)
{
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

// Waits until the console window shows the prompt of a pause.
void wait_for_pause_prompt()
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (screen_text().find("Press any key") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Expects the started program to end by itself, ends it where it does not,
// and closes its handles.
void expect_end(const PROCESS_INFORMATION& process)
{
    const bool ended = ended_within(process.hProcess, std::chrono::seconds(30));
    EXPECT_TRUE(ended);
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Types one key into the console window, as the user would.
bool type_key(wchar_t character)
{
    HANDLE keyboard =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD presses[2] = {};
    // An input record is a union, tagged by its event type.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
    for (int i = 0; i < 2; ++i) {
        presses[i].EventType = KEY_EVENT;
        presses[i].Event.KeyEvent.bKeyDown = i == 0 ? TRUE : FALSE;
        presses[i].Event.KeyEvent.wRepeatCount = 1;
        presses[i].Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(towupper(character));
        presses[i].Event.KeyEvent.uChar.UnicodeChar = character;
    }
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    DWORD written = 0;
    const bool typed = WriteConsoleInputW(keyboard, presses, 2, &written) != 0 && written == 2;
    CloseHandle(keyboard);
    return typed;
}

// The tool's own children, such as the command interpreter that waits for a
// key, may outlive it for a moment, and while one of them works in the
// test's folder the folder cannot be removed.
bool only_this_program_left_in_console_within(std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    DWORD process_ids[2];
    while (GetConsoleProcessList(process_ids, 2) > 1) {
        if (std::chrono::steady_clock::now() >= give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Each test gets a console window of its own, with the code page above.
class ConsoleWindowTest : public EndToEndTest {
protected:
    static void SetUpTestSuite() { SetConsoleCtrlHandler(let_ctrl_c_pass, TRUE); }

    void SetUp() override
    {
        EndToEndTest::SetUp();
        FreeConsole();
        if (AllocConsole() == 0 || GetConsoleOutputCP() == 0) {
            GTEST_SKIP() << "No console window can be made here (Wine needs a display for one).";
        }
        ASSERT_TRUE(SetConsoleOutputCP(CONSOLE_CODE_PAGE));
    }

    void TearDown() override
    {
        EXPECT_TRUE(only_this_program_left_in_console_within(std::chrono::seconds(30)))
            << "A program the tool started is still running.";
        FreeConsole();
        EndToEndTest::TearDown();
    }

    // Starts the tool in the console window.
    PROCESS_INFORMATION start_tool(const std::vector<std::string>& arguments)
    {
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(start_in_console(built_tool(), arguments, files().u8string(), process));
        return process;
    }
};

TEST_F(ConsoleWindowTest, NamesInAnyScriptShowAsTheyAreAndTheCodePageComesBack)
{
    write_file(NAME_IN_TWO_SCRIPTS, "WeaponData\\clip_size\\30");
    const PROCESS_INFORMATION tool = start_tool({NAME_IN_TWO_SCRIPTS});
    ASSERT_TRUE(ended_within(tool.hProcess, std::chrono::seconds(30)));
    CloseHandle(tool.hThread);
    CloseHandle(tool.hProcess);

    const std::string screen = screen_text();
    EXPECT_NE(screen.find(NAME_IN_TWO_SCRIPTS + ".txt"), std::string::npos) << screen;
    EXPECT_EQ(GetConsoleOutputCP(), CONSOLE_CODE_PAGE);
    EXPECT_EQ(names_in_files(), std::set<std::string>{NAME_IN_TWO_SCRIPTS + ".txt"});
}

// However the wait for a key ends, with the key or with Ctrl-C, the console
// gets its code page back.  (Wine refuses to send Ctrl-Break, so that way is
// not tried; a closed window takes its console, and the code page, with it.)
TEST_F(ConsoleWindowTest, EveryWayOutOfThePauseGivesTheCodePageBack)
{
    const struct {
        const char* what;
        bool ctrl_c;  // else a key is typed
    } ways[] = {
        {"a key", false},
        {"Ctrl-C", true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(SetConsoleOutputCP(CONSOLE_CODE_PAGE));
        clear_screen();
        // Without arguments the tool asks for files and waits for a key.
        const PROCESS_INFORMATION tool = start_tool({});
        wait_for_pause_prompt();
        EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8)) << screen_text();
        EXPECT_FALSE(ended_within(tool.hProcess, std::chrono::seconds(0))) << "it did not wait";

        if (way.ctrl_c) {
            ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        } else {
            EXPECT_TRUE(type_key(L'x'));
        }
        expect_end(tool);
        EXPECT_EQ(GetConsoleOutputCP(), CONSOLE_CODE_PAGE);
        // The next way starts only once the command interpreter that
        // waited is gone too.
        EXPECT_TRUE(only_this_program_left_in_console_within(std::chrono::seconds(30)));
    }
}

// Dropped onto from Explorer, the checker has a console window of its own,
// which closes as the checker ends, so it waits for a key there; in a
// window it shares, as with a command prompt, it ends at once.
TEST_F(ConsoleWindowTest, TheCheckerWaitsForAKeyOnlyInAWindowOfItsOwn)
{
    write_file("weapon.txt", "WeaponData\r\nclip_size=8");
    const std::string warning = "weapon.txt:2:1: warning: ";
    PROCESS_INFORMATION shared{};
    ASSERT_TRUE(start_in_console(CHECKER_PATH, {"weapon.txt"}, files().u8string(), shared));
    expect_end(shared);
    EXPECT_NE(screen_text().find(warning), std::string::npos) << screen_text();

    PROCESS_INFORMATION own{};
    ASSERT_TRUE(start_in_console(CHECKER_PATH, {"weapon.txt"}, files().u8string(), own,
                                 CREATE_NEW_CONSOLE));
    EXPECT_FALSE(ended_within(own.hProcess, std::chrono::seconds(3))) << "it did not wait";
    // The test reaches the checker's window, to read it and press a key there.
    FreeConsole();
    ASSERT_TRUE(AttachConsole(own.dwProcessId));
    wait_for_pause_prompt();
    const std::string screen = screen_text();
    EXPECT_NE(screen.find(warning), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 file checked, 1 file with warnings."), std::string::npos) << screen;
    EXPECT_TRUE(type_key(L'x'));
    expect_end(own);
    EXPECT_TRUE(only_this_program_left_in_console_within(std::chrono::seconds(30)));
    FreeConsole();
    ASSERT_NE(AllocConsole(), 0);
}

}  // namespace
