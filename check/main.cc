#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/console.h"
#include "check/checker.h"

int main(int argc, char** argv)
{
    // A pattern whose matches could not be listed stands as typed, which
    // the checker then reports as a file it cannot read.
    UnlistedPattern unlisted;
    const std::vector<std::string> arguments = arguments_of_run(argc, argv, unlisted);
    prepare_console();
    return run_checker(arguments);
}
