// The conversion core without the disk: raw_to_text and text_to_raw over a
// typical weapon file and a long one-line file held in memory, each beside
// a plain copy of the same bytes through the same kind of streams, so that
// a change to the conversions shows its cost alone.  Each input is
// converted once and checked before it is timed: a broken conversion posts
// an error, not a figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/sample_files.h"
#include "convert/convert.h"

namespace {

// A stream over bytes in memory.  Unlike the tool's files it keeps its own
// buffer: glibc's memory streams are many times slower without one, and
// reads and writes of a whole buffer pass it by anyway.  A stream opened
// for reading leaves the bytes as they are.
std::FILE* memory_stream(const std::string& bytes, const char* mode)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): see above
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), mode);
}

using Conversion = ConversionResult (*)(LineSource&, TargetWriter&);

bool convert(Conversion conversion, std::FILE* source_file, std::FILE* target_file)
{
    LineSource source(source_file);
    TargetWriter target(target_file);
    return conversion(source, target) == ConversionResult::Finished && target.flush();
}

bool copy(std::FILE* source_file, std::FILE* target_file)
{
    const std::unique_ptr<char[]> buffer(new char[IO_BUFFER_SIZE]);
    std::size_t count = 0;
    while ((count = std::fread(buffer.get(), 1, IO_BUFFER_SIZE, source_file)) > 0) {
        if (std::fwrite(buffer.get(), 1, count, target_file) != count) {
            return false;
        }
    }
    return std::ferror(source_file) == 0;
}

// Moves `input` into `target` by converting it or, without a conversion,
// by copying, and checks that exactly `size` bytes came out.  A stream in
// memory ends what was written with a null byte, so `target` holds one
// byte more.
bool run_once(Conversion conversion, const std::string& input, std::string& target,
              std::size_t size)
{
    std::FILE* source_file = memory_stream(input, "rb");
    std::FILE* target_file = memory_stream(target, "wb");
    bool moved = source_file != nullptr && target_file != nullptr &&
                 (conversion != nullptr ? convert(conversion, source_file, target_file)
                                        : copy(source_file, target_file));
    moved = moved && std::ftell(target_file) == static_cast<long>(size);
    // A stream that was only read holds nothing that its close could lose.
    if (source_file != nullptr) {
        std::fclose(source_file);
    }
    if (target_file != nullptr) {
        moved = std::fclose(target_file) == 0 && moved;
    }
    return moved;
}

void measure(benchmark::State& state, Conversion conversion, const std::string& input,
             const std::string& expected)
{
    std::string target(expected.size() + 1, '\0');
    if (!run_once(conversion, input, target, expected.size()) ||
        target.compare(0, expected.size(), expected) != 0) {
        state.SkipWithError("the target is not what was expected");
        return;
    }
    for (auto _ : state) {
        if (!run_once(conversion, input, target, expected.size())) {
            state.SkipWithError("a read or a write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.SetLabel(std::to_string(input.size()) + " bytes");
}

void register_input(const std::string& name, const std::string& from, const std::string& to,
                    Conversion conversion)
{
    benchmark::RegisterBenchmark((name + ", converted").c_str(), measure, conversion,
                                 std::cref(from), std::cref(to));
    benchmark::RegisterBenchmark((name + ", copied").c_str(), measure, nullptr, std::cref(from),
                                 std::cref(from));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const std::uint32_t typical_seed = bench::SEED + 1;
    const std::uint64_t typical_bytes = 7 * bench::KIB;
    const std::uint64_t line_bytes = 16 * bench::MB;
    const std::string typical_raw =
        bench::weapon_file(bench::Form::Raw, typical_seed, typical_bytes);
    const std::string typical_text =
        bench::weapon_file(bench::Form::Text, typical_seed, typical_bytes);
    const std::string line_raw = bench::weapon_file(bench::Form::Raw, bench::SEED, line_bytes);
    const std::string line_text = bench::weapon_file(bench::Form::Text, bench::SEED, line_bytes);

    register_input("typical raw -> text", typical_raw, typical_text, raw_to_text);
    register_input("typical text -> raw", typical_text, typical_raw, text_to_raw);
    register_input("one-line raw -> text", line_raw, line_text, raw_to_text);
    register_input("its text -> raw", line_text, line_raw, text_to_raw);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
