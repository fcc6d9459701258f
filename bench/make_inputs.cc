// Writes the inputs of bench/run.sh into an existing folder:
//   one_line      a raw file that is one single line of LINE_MB MB,
//   one_line.txt  its text form,
//   small/        COUNT typical raw files of 3 to 10 KiB, weapon_00000 on,
//   small-text/   their text forms, as the tool must write them.
// The forms of each file come from the same seed, so each is what the tool
// must make of the other.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/sample_files.h"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::perror(("weapon-bench-inputs: " + what).c_str());
    std::exit(1);
}

void write_file(const std::string& path, bench::Form form, std::uint32_t seed,
                std::uint64_t raw_bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fail("cannot create " + path);
    }
    const bool written = bench::write_weapon_file(file, form, seed, raw_bytes);
    if (std::fclose(file) != 0 || !written) {
        fail("cannot write " + path);
    }
}

void make_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0) {
        fail("cannot create the folder " + path);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::atol(argv[2]) < 1 || std::atol(argv[3]) < 1) {
        std::fprintf(stderr, "usage: weapon-bench-inputs FOLDER LINE_MB COUNT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint64_t line_bytes = static_cast<std::uint64_t>(std::atol(argv[2])) * bench::MB;
    const long count = std::atol(argv[3]);

    write_file(folder + "/one_line", bench::Form::Raw, bench::SEED, line_bytes);
    write_file(folder + "/one_line.txt", bench::Form::Text, bench::SEED, line_bytes);
    make_folder(folder + "/small");
    make_folder(folder + "/small-text");
    std::mt19937 sizes(bench::SEED);
    for (long index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "weapon_%05ld", index);
        const std::uint32_t seed = bench::SEED + 1 + static_cast<std::uint32_t>(index);
        const std::uint64_t raw_bytes = 3 * bench::KIB + sizes() % (7 * bench::KIB);
        write_file(folder + "/small/" + name, bench::Form::Raw, seed, raw_bytes);
        write_file(folder + "/small-text/" + name + ".txt", bench::Form::Text, seed, raw_bytes);
    }
    return 0;
}
