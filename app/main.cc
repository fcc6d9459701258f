/*
 * Runs the tool on the gathered arguments and returns its result as exit status.
 */
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/console.h"
#include "app/driver.h"

int main(int argc, char** argv)
{
    // Declared here because both arguments_of_run and run_tool take it.
    UnlistedPattern unlisted;
    const std::vector<std::string> arguments = arguments_of_run(argc, argv, unlisted);
    prepare_console();
    return run_tool(arguments, unlisted);
}
