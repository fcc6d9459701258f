// Times the weapon file tool beside the plainest programs that move the same
// bytes: `dd` for the two large files, `cp` for one typical file, and a loop
// that copies and flushes each of many small files.  The runs alternate
// between the tool and its yardsticks, each writes a fresh target, and every
// run of the tool is checked, so that a broken tool cannot post good figures.

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t MB = 1000 * 1000;
constexpr std::uint64_t NO_LIMIT = UINT64_MAX;
constexpr std::size_t WRITE_CHUNK = 8 << 20;
constexpr std::uint32_t SEED = 20240611;
constexpr char HEADER[] = "WeaponData";

struct Options {
    int runs = 5;
    bool large = false;
    bool keep = false;
    std::uint64_t line_bytes = 200 * MB;
    std::uint64_t large_text_bytes = 2048ull << 20;
    int file_count = 10000;
    std::string tool = TOOL_PATH;
    std::string parent = SCRATCH_PARENT;
};

// The scratch folder, removed when the benchmark stops early, unless asked
// to keep it.
std::string scratch_to_remove;

void remove_scratch()
{
    if (!scratch_to_remove.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_to_remove, ignored);
        scratch_to_remove.clear();
    }
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "weapon-benchmark: %s\n", what.c_str());
    remove_scratch();
    std::exit(1);
}

[[noreturn]] void fail_with_errno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

// ---------------------------------------------------------------- inputs

const char* const KEYS[] = {
    "printname",      "viewmodel",         "playermodel",     "anim_prefix",
    "bucket",         "bucket_position",   "clip_size",       "default_clip",
    "primary_ammo",   "secondary_ammo",    "weight",          "item_flags",
    "damage",         "damage_falloff_end", "range_modifier", "cycle_time",
    "reload_time",    "spread_min",        "spread_max",      "spread_moving",
    "recoil_pitch",   "recoil_yaw",        "heat_per_shot",   "zoom_fov",
    "max_player_speed", "sound_fire",      "sound_empty",     "sound_reload",
    "muzzle_flash",   "tracer_effect",     "ammo_per_shot",   "bullets",
    "penetration",    "armor_ratio",       "crosshair_gap",   "deploy_time"};

// Display names in several scripts, so that bytes 0x80 to 0xFF occur.
const char* const PRINT_NAMES[] = {
    "Plasma Lance Mk II", "Ember Repeater",  "\xC3\x89p\xC3\xA9" "e d'Orage",
    "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC-7", "Nordlicht-Gewehr \xC3\x9C" "berladen",
    "\xE9\x9B\xB7\xE9\xB8\xA3 12", "Hailstorm SMG", "Se\xC3\xB1" "al de Fuego"};

const char* const MODEL_STEMS[] = {"plasma_lance", "ember_repeater", "storm_blade",
                                   "thunder_launcher", "aurora_rifle", "hail_smg",
                                   "signal_flare"};

const char* const AMMO_TYPES[] = {"PlasmaCell", "Rifle762", "Shells12", "Flare", "None"};

template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&choices)[N])
{
    return choices[random() % N];
}

// One key and a plausible value for it; neither holds a backslash, a line
// break, an equals sign or the end-of-input byte, so both forms carry the
// pair through unchanged.
void make_pair(std::mt19937& random, std::string& key, std::string& value)
{
    key = pick(random, KEYS);
    const unsigned kind = random() % 16;
    if (kind < 8) {
        value = std::to_string(random() % 1000);
    } else if (kind < 11) {
        value = std::to_string(random() % 10) + "." + std::to_string(random() % 1000);
    } else if (kind == 11) {
        value = pick(random, PRINT_NAMES);
    } else if (kind == 12) {
        value = std::string("models/weapons/v_") + pick(random, MODEL_STEMS) + ".mdl";
    } else if (kind == 13) {
        value = std::string("weapons/") + pick(random, MODEL_STEMS) + "/fire" +
                std::to_string(random() % 4) + ".wav";
    } else if (kind == 14) {
        value = pick(random, AMMO_TYPES);
    } else {
        value.clear();
    }
}

bool write_whole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

void write_all(int fd, const std::string& bytes, const std::string& path)
{
    if (!write_whole(fd, bytes)) {
        fail_with_errno("cannot write " + path);
    }
}

enum class Form { Raw, Text };

struct WeaponFileSizes {
    std::uint64_t raw;
    std::uint64_t text;
};

// Writes a weapon file of random pairs in the given form: the header, then
// pairs until the raw form would reach `raw_budget` bytes or the text form
// `text_budget`.  Both forms of the same seed and budgets hold the same
// fields, so each is exactly what the tool makes of the other; the sizes of
// both forms are returned.
WeaponFileSizes write_weapon_file(const std::string& path, Form form, std::uint32_t seed,
                                  std::uint64_t raw_budget, std::uint64_t text_budget)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fail_with_errno("cannot create " + path);
    }
    std::mt19937 random(seed);
    std::string buffer = HEADER;
    WeaponFileSizes sizes{buffer.size(), buffer.size()};
    std::string key;
    std::string value;
    while (sizes.raw < raw_budget && sizes.text < text_budget) {
        make_pair(random, key, value);
        if (form == Form::Raw) {
            buffer += '\\';
            buffer += key;
            buffer += '\\';
        } else {
            buffer += "\r\n";
            buffer += key;
            buffer += " = ";
        }
        buffer += value;
        sizes.raw += 2 + key.size() + value.size();
        sizes.text += 5 + key.size() + value.size();
        if (buffer.size() >= WRITE_CHUNK) {
            write_all(fd, buffer, path);
            buffer.clear();
        }
    }
    write_all(fd, buffer, path);
    if (close(fd) != 0) {
        fail_with_errno("cannot close " + path);
    }
    return sizes;
}

// ---------------------------------------------------------------- files

std::string join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

void make_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0) {
        fail_with_errno("cannot create the folder " + path);
    }
}

void change_folder(const std::string& path)
{
    if (chdir(path.c_str()) != 0) {
        fail_with_errno("cannot enter " + path);
    }
}

void remove_if_there(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        fail_with_errno("cannot remove " + path);
    }
}

// A hard link gives the source back in no time, with its bytes still in
// the page cache.
void restore_source(const std::string& generated, const std::string& source)
{
    remove_if_there(source);
    if (link(generated.c_str(), source.c_str()) != 0) {
        fail_with_errno("cannot link " + generated + " to " + source);
    }
}

bool exists(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        fail_with_errno("cannot look at " + path);
    }
    return false;
}

std::uint64_t size_of(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fail_with_errno("cannot look at " + path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// What every run of the tool must leave: the target at its expected size,
// and no source.
void check_converted(const std::string& source, const std::string& target,
                     std::uint64_t expected_size)
{
    if (exists(source)) {
        fail("the tool left its source " + source);
    }
    if (!exists(target)) {
        fail("the tool wrote no " + target);
    }
    if (size_of(target) != expected_size) {
        fail("the tool wrote " + std::to_string(size_of(target)) + " bytes to " + target +
             ", not " + std::to_string(expected_size));
    }
}

void check_same_bytes(const std::string& first, const std::string& second)
{
    const int first_fd = open(first.c_str(), O_RDONLY);
    const int second_fd = open(second.c_str(), O_RDONLY);
    if (first_fd < 0 || second_fd < 0) {
        fail_with_errno("cannot open " + first + " and " + second);
    }
    std::vector<char> first_chunk(1 << 20);
    std::vector<char> second_chunk(1 << 20);
    for (;;) {
        const ssize_t first_count = read(first_fd, first_chunk.data(), first_chunk.size());
        if (first_count < 0) {
            fail_with_errno("cannot read " + first);
        }
        ssize_t second_count = 0;
        while (second_count < first_count) {
            const ssize_t count = read(second_fd, second_chunk.data() + second_count,
                                       static_cast<std::size_t>(first_count - second_count));
            if (count < 0) {
                fail_with_errno("cannot read " + second);
            }
            if (count == 0) {
                break;
            }
            second_count += count;
        }
        if (second_count != first_count ||
            std::memcmp(first_chunk.data(), second_chunk.data(),
                        static_cast<std::size_t>(first_count)) != 0) {
            fail(first + " and " + second + " differ");
        }
        if (first_count == 0) {
            break;
        }
    }
    close(first_fd);
    close(second_fd);
}

// ---------------------------------------------------------------- timing

struct Sample {
    double wall_seconds;
    double cpu_seconds;
    double peak_rss_mib;
};

double seconds_between(const timespec& start, const timespec& end)
{
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

double seconds_of(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

Sample wait_for(pid_t child, const timespec& start, const std::string& name)
{
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fail_with_errno("cannot wait for " + name);
        }
    }
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(name + " failed");
    }
    return {seconds_between(start, end), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Notes the time and forks a child, whose time and resources wait_for
// then measures from that moment.
pid_t fork_timed(timespec& start)
{
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        fail_with_errno("cannot fork");
    }
    return child;
}

// Runs a program with standard input and output on /dev/null; standard
// error stays ours, except for the yardsticks, whose statistics are not
// wanted.  A forked child starts with the resident memory of this process
// that it shares, and its peak resident size counts it; so the child is
// forked, not spawned in this process's memory, and what it shares is kept
// small (see own_resident_mib).
Sample time_program(const std::vector<std::string>& arguments, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    timespec start;
    const pid_t child = fork_timed(start);
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
            (quiet && dup2(null_fd, STDERR_FILENO) < 0)) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return wait_for(child, start, arguments[0]);
}

// This process's resident memory that is not backed by a file: what a
// forked child starts with and may report as its peak.
double own_resident_mib()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long value = 0;
        if (std::sscanf(line, "RssAnon: %ld", &value) == 1) {
            kib = static_cast<double>(value);
        }
    }
    std::fclose(status);
    return kib / 1024;
}

bool read_whole(int fd, std::string& bytes)
{
    char chunk[16384];
    bytes.clear();
    for (;;) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

// The least that any converter in place must do for one file that it
// flushes: read it, create the target, write, flush, close, delete the
// source.
bool copy_flush_and_delete(const std::string& source, const std::string& target,
                           std::string& bytes)
{
    const int source_fd = open(source.c_str(), O_RDONLY);
    if (source_fd < 0) {
        return false;
    }
    const bool read_ok = read_whole(source_fd, bytes);
    if (close(source_fd) != 0 || !read_ok) {
        return false;
    }
    const int target_fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (target_fd < 0) {
        return false;
    }
    const bool written = write_whole(target_fd, bytes) && fsync(target_fd) == 0;
    return close(target_fd) == 0 && written && unlink(source.c_str()) == 0;
}

// The loop runs in a child of its own, so that its time and resources are
// measured the same way as the tool's.
Sample time_copy_loop(const std::vector<std::string>& names)
{
    timespec start;
    const pid_t child = fork_timed(start);
    if (child == 0) {
        std::string bytes;
        for (const std::string& name : names) {
            if (!copy_flush_and_delete(name, name + ".txt", bytes)) {
                _exit(1);
            }
        }
        _exit(0);
    }
    return wait_for(child, start, "the copy loop");
}

// ---------------------------------------------------------------- report

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Medians {
    double wall;
    double cpu;
    double peak_rss_mib;
};

Medians medians_of(const std::vector<Sample>& samples)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> peaks;
    for (const Sample& sample : samples) {
        walls.push_back(sample.wall_seconds);
        cpus.push_back(sample.cpu_seconds);
        peaks.push_back(sample.peak_rss_mib);
    }
    return {median(walls), median(cpus), median(peaks)};
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string format_time(double seconds)
{
    return seconds < 1 ? format("%.1f ms", seconds * 1000) : format("%.2f s", seconds);
}

std::string format_size(std::uint64_t bytes)
{
    return bytes < MB ? format("%.1f kB", static_cast<double>(bytes) / 1000)
                      : format("%.1f MB", static_cast<double>(bytes) / MB);
}

struct Yardstick {
    std::string name;
    std::vector<Sample> samples;
};

struct Measurement {
    std::string input;
    std::uint64_t bytes;
    std::vector<Sample> tool;
    std::vector<Yardstick> yardsticks;
};

void print_table(const std::vector<Measurement>& measurements)
{
    std::printf("| input | size | tool wall | tool CPU | tool MB/s | tool peak RSS "
                "| yardstick | its wall | its CPU | wall ratio | CPU ratio |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Measurement& measurement : measurements) {
        const Medians tool = medians_of(measurement.tool);
        const double megabytes_per_second = static_cast<double>(measurement.bytes) / MB / tool.wall;
        bool first = true;
        for (const Yardstick& yardstick : measurement.yardsticks) {
            const Medians its = medians_of(yardstick.samples);
            std::string tool_columns = "| | | | | | |";
            if (first) {
                tool_columns = "| " + measurement.input + " | " + format_size(measurement.bytes) +
                               " | " + format_time(tool.wall) + " | " + format_time(tool.cpu) +
                               " | " + format("%.1f", megabytes_per_second) +
                               " | " + format("%.1f MiB", tool.peak_rss_mib) + " |";
            }
            std::printf("%s %s | %s | %s | %s | %s |\n", tool_columns.c_str(),
                        yardstick.name.c_str(), format_time(its.wall).c_str(),
                        format_time(its.cpu).c_str(), format("%.2f", tool.wall / its.wall).c_str(),
                        format("%.2f", tool.cpu / its.cpu).c_str());
            first = false;
        }
    }
}

// ---------------------------------------------------------------- cases

// One large file: the tool converts it, dd copies it without and with a
// flush to disk; in turn, each on a fresh target.  The first run of the
// tool is compared byte for byte with what it should have written.
Measurement measure_large_file(const Options& options, const std::string& input,
                               const std::string& generated, const std::string& source,
                               const std::string& target, std::uint64_t target_size,
                               const std::string& expected_target)
{
    const std::string copy = source + ".copy";
    Measurement measurement{input, size_of(generated), {}, {{"dd bs=1M", {}},
                                                            {"dd bs=1M conv=fsync", {}}}};
    const std::vector<std::vector<std::string>> dd_commands = {
        {"dd", "if=" + source, "of=" + copy, "bs=1M"},
        {"dd", "if=" + source, "of=" + copy, "bs=1M", "conv=fsync"}};
    // A program that has freed much memory leaves the kernel work that the
    // next one to take much memory pays for; an untimed copy takes it on, so
    // that no timed run pays for the one before it.
    auto prepare = [&] {
        remove_if_there(target);
        restore_source(generated, source);
        time_program(dd_commands[0], true);
        remove_if_there(copy);
        sync();
    };
    for (int run = 0; run < options.runs; ++run) {
        prepare();
        measurement.tool.push_back(time_program({options.tool, source}, false));
        check_converted(source, target, target_size);
        if (run == 0 && !expected_target.empty()) {
            check_same_bytes(target, expected_target);
        }
        for (std::size_t i = 0; i < dd_commands.size(); ++i) {
            prepare();
            measurement.yardsticks[i].samples.push_back(time_program(dd_commands[i], true));
        }
    }
    remove_if_there(target);
    remove_if_there(copy);
    remove_if_there(source);
    return measurement;
}

struct SmallFiles {
    std::string generated_folder;
    std::vector<std::string> names;
    std::vector<std::uint64_t> text_sizes;
    std::uint64_t total_bytes = 0;
};

SmallFiles write_small_files(const Options& options, const std::string& folder)
{
    SmallFiles files;
    files.generated_folder = folder;
    make_folder(folder);
    std::mt19937 sizes(SEED);
    for (int index = 0; index < options.file_count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "weapon_%05d", index);
        const std::uint64_t budget = 3 * 1024 + sizes() % (7 * 1024);
        const WeaponFileSizes written = write_weapon_file(
            join(folder, name), Form::Raw, SEED + 1 + static_cast<std::uint32_t>(index), budget,
            NO_LIMIT);
        files.names.push_back(name);
        files.text_sizes.push_back(written.text);
        files.total_bytes += written.raw;
    }
    return files;
}

// Gives the run folder a fresh source for each file and no targets.
void restore_small_files(const SmallFiles& files, const std::string& folder)
{
    for (const std::string& name : files.names) {
        remove_if_there(join(folder, name + ".txt"));
        restore_source(join(files.generated_folder, name), join(folder, name));
    }
    sync();
}

// All files in one run of the tool, against the copy loop over the same
// files; the tool runs in the folder, so the names stay short.
Measurement measure_many_files(const Options& options, const SmallFiles& files,
                               const std::string& scratch, const std::string& folder)
{
    Measurement measurement{std::to_string(files.names.size()) + " raw files, one run",
                            files.total_bytes, {}, {{"read, write, fsync, delete loop", {}}}};
    std::vector<std::string> command = {options.tool};
    command.insert(command.end(), files.names.begin(), files.names.end());
    make_folder(folder);
    for (int run = 0; run < options.runs; ++run) {
        restore_small_files(files, folder);
        change_folder(folder);
        measurement.tool.push_back(time_program(command, false));
        for (std::size_t i = 0; i < files.names.size(); ++i) {
            check_converted(files.names[i], files.names[i] + ".txt", files.text_sizes[i]);
        }
        change_folder(scratch);
        restore_small_files(files, folder);
        change_folder(folder);
        measurement.yardsticks[0].samples.push_back(time_copy_loop(files.names));
        change_folder(scratch);
    }
    for (const std::string& name : files.names) {
        remove_if_there(join(folder, name + ".txt"));
    }
    return measurement;
}

// One typical file, where starting the process weighs most; it is cheap, so
// it gets more runs.
Measurement measure_one_file(const Options& options, const SmallFiles& files,
                             const std::string& folder)
{
    const std::size_t typical = 0;
    const std::string generated = join(files.generated_folder, files.names[typical]);
    const std::string source = join(folder, files.names[typical]);
    const std::string target = source + ".txt";
    const std::string copy = source + ".copy";
    Measurement measurement{"one raw file", size_of(generated), {}, {{"cp", {}}}};
    auto prepare = [&] {
        remove_if_there(target);
        remove_if_there(copy);
        restore_source(generated, source);
        sync();
    };
    for (int run = 0; run < options.runs * 5; ++run) {
        prepare();
        measurement.tool.push_back(time_program({options.tool, source}, false));
        check_converted(source, target, files.text_sizes[typical]);
        prepare();
        measurement.yardsticks[0].samples.push_back(time_program({"cp", source, copy}, true));
    }
    remove_if_there(target);
    remove_if_there(copy);
    remove_if_there(source);
    return measurement;
}

// ---------------------------------------------------------------- main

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
    const std::string result = absolute;
    std::free(absolute);
    return result;
}

Options parse_options(int argc, char** argv)
{
    Options options;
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

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // A child starts with this process's memory and may report it as its
    // own peak, so large buffers must go back to the system when freed:
    // without a fixed threshold glibc keeps them in the heap after the first.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
    const Options options = parse_options(argc, argv);

    std::string scratch = join(options.parent, "weapon-benchmark-XXXXXX");
    if (mkdtemp(scratch.data()) == nullptr) {
        fail_with_errno("cannot create a scratch folder in " + options.parent);
    }
    if (!options.keep) {
        scratch_to_remove = scratch;
    }
    change_folder(scratch);
    std::printf("weapon-benchmark, %s, %ld cores, median of %d runs (one file: %d runs)\n"
                "tool: %s\nscratch folder: %s\n\n",
                today().c_str(), sysconf(_SC_NPROCESSORS_ONLN), options.runs, options.runs * 5,
                options.tool.c_str(), scratch.c_str());
    std::fflush(stdout);

    make_folder("inputs");
    make_folder("run");
    const WeaponFileSizes line = write_weapon_file("inputs/one_line", Form::Raw, SEED,
                                                   options.line_bytes, NO_LIMIT);
    write_weapon_file("inputs/one_line.txt", Form::Text, SEED, options.line_bytes, NO_LIMIT);
    const SmallFiles small_files = write_small_files(options, "inputs/small");

    std::vector<Measurement> measurements;
    measurements.push_back(measure_large_file(options, "one-line raw -> text",
                                              "inputs/one_line", "run/weapon", "run/weapon.txt",
                                              line.text, "inputs/one_line.txt"));
    measurements.push_back(measure_large_file(options, "text -> raw", "inputs/one_line.txt",
                                              "run/weapon.txt", "run/weapon", line.raw,
                                              "inputs/one_line"));
    if (options.large) {
        const WeaponFileSizes large = write_weapon_file("inputs/large.txt", Form::Text, SEED,
                                                        NO_LIMIT, options.large_text_bytes);
        measurements.push_back(measure_large_file(options, "large text -> raw",
                                                  "inputs/large.txt", "run/large.txt",
                                                  "run/large", large.raw, ""));
        remove_if_there("inputs/large.txt");
    }
    measurements.push_back(measure_many_files(options, small_files, scratch, "run/many"));
    measurements.push_back(measure_one_file(options, small_files, "run"));

    print_table(measurements);
    std::printf("\n(no peak RSS can read below the benchmark's own %.1f MiB, which a child"
                " starts with)\n", own_resident_mib());
    if (options.keep) {
        std::printf("\nkept %s\n", scratch.c_str());
    }
    remove_scratch();
    return 0;
}
