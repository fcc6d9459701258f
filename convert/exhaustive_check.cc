// Checks the line reader and both conversions against the model on every
// byte string up to a length (the first argument, 6 if none) made of the
// bytes that matter to the forms, at every small buffer size and at the
// tool's own, the trap report and the checker's findings of each string read as either
// form, and the findings of the text file the tool writes from it.  The shorter inputs are also
// read with a read that fails after each possible number of bytes, and, with a small buffer, read
// after runs of 'a' that put the first refill at each of their places.
//
// For each buffer size, and for the trap report, it prints how many inputs
// it checked, or the first input that broke something; the exit status is
// 1 if any did.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/model_checks.h"

namespace {

constexpr std::string_view ALPHABET("a\\= \r\n\x1A\xFF", 8);
constexpr std::size_t DEFAULT_MAX_LENGTH = 6;
constexpr std::size_t FAILING_READ_MAX_LENGTH = 4;
constexpr std::size_t SHIFTED_MAX_LENGTH = 4;
constexpr std::size_t LARGEST_SMALL_BUFFER = 8;

// Steps `bytes` to the next string in counting order, the first byte of the
// alphabet as zero and the last byte of the string as the lowest digit;
// after the last string of a length comes the first one a byte longer.
void step(std::string& bytes)
{
    for (std::size_t at = bytes.size(); at-- > 0;) {
        const std::size_t digit = ALPHABET.find(bytes[at]) + 1;
        if (digit < ALPHABET.size()) {
            bytes[at] = ALPHABET[digit];
            return;
        }
        bytes[at] = ALPHABET[0];
    }
    bytes.insert(bytes.begin(), ALPHABET[0]);
}

std::string check_input(const std::string& bytes, std::size_t buffer_size)
{
    std::string broken;
    for (std::size_t hand_back = 0; hand_back <= LineSource::MAX_HAND_BACK && broken.empty();
         ++hand_back) {
        broken = test::check_line_reader(bytes, buffer_size, hand_back);
    }
    if (broken.empty()) {
        broken = test::check_conversions(bytes, buffer_size);
    }
    for (std::size_t fail_after = 0;
         bytes.size() <= FAILING_READ_MAX_LENGTH && fail_after <= bytes.size() && broken.empty();
         ++fail_after) {
        broken = test::check_line_reader(bytes, buffer_size, LineSource::MAX_HAND_BACK, fail_after);
        if (broken.empty()) {
            broken = test::check_conversions(bytes, buffer_size, fail_after);
        }
        if (!broken.empty()) {
            broken += ", with a read that fails after " + std::to_string(fail_after) + " bytes";
        }
    }
    return broken;
}

// Checks every input at `buffer_size`, counting them in `checked`.  Returns
// what the first input that broke something broke, and leaves it in `bytes`.
std::string check_every_input(std::size_t buffer_size, std::size_t max_length, std::size_t& checked,
                              std::string& bytes)
{
    for (bytes.clear(); bytes.size() <= max_length; step(bytes)) {
        ++checked;
        std::string broken = check_input(bytes, buffer_size);
        if (!broken.empty()) {
            return broken;
        }
    }
    if (buffer_size > LARGEST_SMALL_BUFFER) {
        return {};
    }
    for (std::string tail; tail.size() <= SHIFTED_MAX_LENGTH; step(tail)) {
        for (std::size_t run = buffer_size - SHIFTED_MAX_LENGTH; run <= buffer_size; ++run) {
            bytes.assign(run, 'a');
            bytes += tail;
            ++checked;
            std::string broken = check_input(bytes, buffer_size);
            if (!broken.empty()) {
                return broken;
            }
        }
    }
    return {};
}

// Checks the trap report of every input, counting them in `checked`, as
// check_every_input() does.
std::string check_every_trap_report(std::size_t max_length, std::size_t& checked,
                                    std::string& bytes)
{
    for (bytes.clear(); bytes.size() <= max_length; step(bytes)) {
        ++checked;
        std::string broken = test::check_traps(bytes);
        if (broken.empty()) {
            broken = test::check_findings(bytes);
        }
        if (broken.empty()) {
            broken = test::check_own_text(bytes);
        }
        if (!broken.empty()) {
            return broken;
        }
    }
    return {};
}

std::string written_out(std::string_view bytes)
{
    std::string text = "\"";
    for (const char byte : bytes) {
        switch (byte) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\x1A':
                text += "\\x1A";
                break;
            case '\xFF':
                text += "\\xFF";
                break;
            default:
                text += byte;
        }
    }
    return text + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t max_length =
        argc > 1 ? std::strtoul(argv[1], nullptr, 10) : DEFAULT_MAX_LENGTH;
    std::vector<std::size_t> buffer_sizes;
    for (std::size_t size = LineSource::MIN_BUFFER_SIZE; size <= LARGEST_SMALL_BUFFER; ++size) {
        buffer_sizes.push_back(size);
    }
    buffer_sizes.push_back(IO_BUFFER_SIZE);

    bool all_hold = true;
    for (const std::size_t buffer_size : buffer_sizes) {
        std::size_t checked = 0;
        std::string bytes;
        const std::string broken = check_every_input(buffer_size, max_length, checked, bytes);
        if (broken.empty()) {
            std::printf("buffer of %zu bytes: all %zu inputs agree with the model\n", buffer_size,
                        checked);
        } else {
            all_hold = false;
            std::printf("buffer of %zu bytes: input %zu, %s: %s\n", buffer_size, checked,
                        written_out(bytes).c_str(), broken.c_str());
        }
        std::fflush(stdout);
    }

    std::size_t checked = 0;
    std::string bytes;
    const std::string broken = check_every_trap_report(max_length, checked, bytes);
    if (broken.empty()) {
        std::printf("trap report: all %zu inputs agree with the model\n", checked);
    } else {
        all_hold = false;
        std::printf("trap report: input %zu, %s: %s\n", checked, written_out(bytes).c_str(),
                    broken.c_str());
    }
    return all_hold ? EXIT_SUCCESS : EXIT_FAILURE;
}
