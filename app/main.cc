#include <string>
#include <vector>

#include "app/driver.h"
#include "app/platform.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    prepare_console();
    return run_tool(arguments);
}
