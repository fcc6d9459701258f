// Times the weapon file tool beside the plainest programs that move the same
// bytes: `dd` for the two large files, `cp` for one typical file, and a loop
// that copies and flushes each of many small files.  This file reads the
// options, makes the scratch folder and prints the figures; what is measured
// and how is in cases.h, and bench/README.md tells how to run it and what
// the figures were.

#include <unistd.h>
// After a header of the C library, which says whether it is glibc.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/files.h"
#include "bench/options.h"
#include "bench/report.h"
#include "bench/timing.h"

namespace bench {
namespace {

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: weapon-benchmark [--large] [--runs N] [--keep] [--tool PATH]\n"
                 "                        [--line-mb N] [--files N] [FOLDER]\n"
                 "  --large      also convert a 2 GiB text file\n"
                 "  --runs N     timed runs of each program (default 5, at least 1)\n"
                 "  --keep       keep the scratch folder\n"
                 "  --tool PATH  the tool to measure (default: the one built beside)\n"
                 "  --line-mb N  size of the one-line raw file in MB (default 200)\n"
                 "  --files N    number of small raw files (default 10000)\n"
                 "  FOLDER       where to make the scratch folder (default: the build folder)\n");
    std::exit(2);
}

long number_argument(int argc, char** argv, int& index)
{
    if (index + 1 >= argc) {
        usage();
    }
    char* end = nullptr;
    const long value = std::strtol(argv[++index], &end, 10);
    if (*end != '\0' || value < 1) {
        usage();
    }
    return value;
}

std::string absolute_path(const std::string& path)
{
    char* absolute = realpath(path.c_str(), nullptr);
    if (absolute == nullptr) {
        fail_with_errno("cannot find " + path);
    }
    std::string result = absolute;
    std::free(absolute);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocated it
    return result;
}

Options parse_options(int argc, char** argv)
{
    Options options;
    options.tool = TOOL_PATH;
    options.parent = SCRATCH_PARENT;
    bool folder_given = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--large") {
            options.large = true;
        } else if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "--runs") {
            options.runs = static_cast<int>(number_argument(argc, argv, index));
        } else if (argument == "--line-mb") {
            const long megabytes = number_argument(argc, argv, index);
            options.line_bytes = static_cast<std::uint64_t>(megabytes) * MB;
        } else if (argument == "--files") {
            options.file_count = static_cast<int>(number_argument(argc, argv, index));
        } else if (argument == "--tool" && index + 1 < argc) {
            options.tool = argv[++index];
        } else if (argument.rfind("--", 0) == 0 || folder_given) {
            usage();
        } else {
            options.parent = argument;
            folder_given = true;
        }
    }
    // The benchmark works from other folders, so relative paths would lead
    // astray.
    options.tool = absolute_path(options.tool);
    options.parent = absolute_path(options.parent);
    return options;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // A child starts with this process's memory and may report it as its
    // own peak, so large buffers must go back to the system when freed:
    // without a fixed threshold glibc keeps them in the heap after the first.
    // Any buffer of 64 KiB or more counts as large here.
    constexpr int LARGE_BUFFER_BYTES = 64 << 10;
    mallopt(M_MMAP_THRESHOLD, LARGE_BUFFER_BYTES);
#endif
    const bench::Options options = bench::parse_options(argc, argv);
    const std::string scratch = bench::make_scratch_folder(options.parent, options.keep);
    bench::change_folder(scratch);
    std::printf(
        "weapon-benchmark, %s, %ld cores, median of %d runs (one file: %d runs)\n"
        "tool: %s\nscratch folder: %s\n\n",
        bench::today().c_str(), sysconf(_SC_NPROCESSORS_ONLN), options.runs,
        bench::one_file_runs(options), options.tool.c_str(), scratch.c_str());
    std::fflush(stdout);

    bench::print_table(bench::measure_all(options, scratch));
    std::printf(
        "\n(no peak RSS can read below the benchmark's own %.1f MiB, which a child"
        " starts with)\n",
        bench::own_resident_mib());
    if (options.keep) {
        std::printf("\nkept %s\n", scratch.c_str());
    }
    bench::remove_scratch();
    return 0;
}
