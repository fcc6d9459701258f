#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/console.h"
#include "check/checker.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = arguments_of_run(argc, argv);
    prepare_console();
    return run_checker(arguments);
}
