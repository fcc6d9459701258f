#include <string>
#include <vector>

#include "app/platform.h"
#include "check/checker.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    prepare_console();
    return run_checker(arguments);
}
