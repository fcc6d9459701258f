#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/console.h"
#include "check/checker.h"
#include "check/lsp.h"

int main(int argc, char** argv)
{
    // A pattern whose matches could not be listed stands as typed, which
    // the checker then reports as a file it cannot read.
    UnlistedPattern unlisted;
    const std::vector<std::string> arguments = arguments_of_run(argc, argv, unlisted);
    // An editor starts the checker as its language server.
    if (arguments.size() == 1 && arguments.front() == "--lsp") {
        return run_language_server();
    }
    prepare_console();
    return run_checker(arguments);
}
