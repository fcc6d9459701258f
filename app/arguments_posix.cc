#include "app/arguments.h"

std::vector<std::string> arguments_of_run(int argc, char** argv, UnlistedPattern& /*unlisted*/)
{
    // The shell has expanded any wildcards already.
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    return arguments;
}
