#include <string>
#include <vector>

#include "app/driver.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    return run_tool(arguments);
}
