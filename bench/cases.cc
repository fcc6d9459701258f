#include "bench/cases.h"

#include <unistd.h>

#include <cstddef>

#include "bench/files.h"
#include "bench/inputs.h"
#include "bench/timing.h"

namespace bench {
namespace {

const char ONE_LINE_RAW[] = "inputs/one_line";
const char ONE_LINE_TEXT[] = "inputs/one_line.txt";
const char LARGE_TEXT[] = "inputs/large.txt";

// A file that the tool converts again and again, each time from a fresh
// source, a hard link to the generated input, to a fresh target.
struct FileCase {
    std::string name;       // the input, as the table names it
    std::string generated;  // the generated input
    std::string source;     // the file the tool converts and the yardsticks copy
    std::string target;     // the file the tool must write
    Form target_form;       // the form of the target, which gives its size
    std::string expected;   // a file the target must equal after the first run, or none
};

// The large files, converted in the run folder.  A row gives the name in
// the table, then these:
//   generated       source            target            target_form  expected
const FileCase ONE_LINE_FILES[] = {
    {"one-line raw -> text", ONE_LINE_RAW, "run/weapon", "run/weapon.txt", Form::Text,
     ONE_LINE_TEXT},
    {"text -> raw", ONE_LINE_TEXT, "run/weapon.txt", "run/weapon", Form::Raw, ONE_LINE_RAW}};

// Only with --large: its input is written just before its runs and removed
// just after, and its target is checked for its size alone.
const FileCase LARGE_TEXT_FILE = {"large text -> raw", LARGE_TEXT, "run/large.txt",
                                  "run/large",         Form::Raw,  ""};

// A program timed beside the tool, which copies the source of a case to
// copy_of(that case).
struct Copier {
    std::string name;
    std::vector<std::string> command;
};

std::string copy_of(const FileCase& file)
{
    return file.source + ".copy";
}

// The tool converts the file `runs` times, and each copier copies it as
// many times, in turn.  Before each run the target and the copy go, the
// source comes back and `untimed_copy`, unless empty, runs untimed.  Every
// run of the tool is checked, and the first against the expected bytes.
Measurement measure_file(const std::string& tool, int runs, const FileCase& file,
                         const WeaponFileSizes& sizes, const std::vector<Copier>& copiers,
                         const std::vector<std::string>& untimed_copy)
{
    const std::string copy = copy_of(file);
    Measurement measurement{file.name, size_of(file.generated), {}, {}};
    for (const Copier& copier : copiers) {
        measurement.yardsticks.push_back({copier.name, {}});
    }
    auto prepare = [&] {
        remove_if_there(file.target);
        restore_source(file.generated, file.source);
        if (!untimed_copy.empty()) {
            time_program(untimed_copy, true);
        }
        remove_if_there(copy);
        sync();
    };
    for (int run = 0; run < runs; ++run) {
        prepare();
        measurement.tool.push_back(time_program({tool, file.source}, false));
        check_converted(file.source, file.target, sizes.in(file.target_form));
        if (run == 0 && !file.expected.empty()) {
            check_same_bytes(file.target, file.expected);
        }
        for (std::size_t i = 0; i < copiers.size(); ++i) {
            prepare();
            measurement.yardsticks[i].samples.push_back(time_program(copiers[i].command, true));
        }
    }
    remove_if_there(file.target);
    remove_if_there(copy);
    remove_if_there(file.source);
    return measurement;
}

// One large file: dd copies it without and with a flush to disk.  A
// program that has freed much memory leaves the kernel work that the next
// one to take much memory pays for; an untimed copy before each run takes
// it on, so that no timed run pays for the one before it.
Measurement measure_large_file(const Options& options, const FileCase& file,
                               const WeaponFileSizes& sizes)
{
    const std::vector<std::string> dd = {"dd", "if=" + file.source, "of=" + copy_of(file), "bs=1M"};
    std::vector<std::string> dd_fsync = dd;
    dd_fsync.emplace_back("conv=fsync");
    return measure_file(options.tool, options.runs, file, sizes,
                        {{"dd bs=1M", dd}, {"dd bs=1M conv=fsync", dd_fsync}}, dd);
}

// One typical file, where starting the process weighs most; cp copies it.
Measurement measure_one_file(const Options& options, const SmallFiles& files,
                             const std::string& folder)
{
    const std::size_t typical = 0;
    const std::string source = join(folder, files.names[typical]);
    const FileCase file = {"one raw file", join(files.generated_folder, files.names[typical]),
                           source,         source + ".txt",
                           Form::Text,     ""};
    return measure_file(options.tool, one_file_runs(options), file, files.sizes[typical],
                        {{"cp", {"cp", file.source, copy_of(file)}}}, {});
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
                            files.total_bytes,
                            {},
                            {{"read, write, fsync, delete loop", {}}}};
    std::vector<std::string> command = {options.tool};
    command.insert(command.end(), files.names.begin(), files.names.end());
    make_folder(folder);
    for (int run = 0; run < options.runs; ++run) {
        restore_small_files(files, folder);
        change_folder(folder);
        measurement.tool.push_back(time_program(command, false));
        for (std::size_t i = 0; i < files.names.size(); ++i) {
            check_converted(files.names[i], files.names[i] + ".txt", files.sizes[i].text);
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

}  // namespace

std::vector<Measurement> measure_all(const Options& options, const std::string& scratch)
{
    make_folder("inputs");
    make_folder("run");
    const WeaponFileSizes line =
        write_weapon_file(ONE_LINE_RAW, Form::Raw, SEED, options.line_bytes, NO_LIMIT);
    write_weapon_file(ONE_LINE_TEXT, Form::Text, SEED, options.line_bytes, NO_LIMIT);
    const SmallFiles small_files = write_small_files(options.file_count, "inputs/small");

    std::vector<Measurement> measurements;
    for (const FileCase& file : ONE_LINE_FILES) {
        measurements.push_back(measure_large_file(options, file, line));
    }
    if (options.large) {
        const WeaponFileSizes large =
            write_weapon_file(LARGE_TEXT, Form::Text, SEED, NO_LIMIT, options.large_text_bytes);
        measurements.push_back(measure_large_file(options, LARGE_TEXT_FILE, large));
        remove_if_there(LARGE_TEXT);
    }
    measurements.push_back(measure_many_files(options, small_files, scratch, "run/many"));
    measurements.push_back(measure_one_file(options, small_files, "run"));
    return measurements;
}

int one_file_runs(const Options& options)
{
    return options.runs * 5;
}

}  // namespace bench
