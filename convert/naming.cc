#include "convert/naming.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view TEXT_FORM_SUFFIX = ".txt";

// The dot before a leftover's name, which hides it from listings, and the
// one before its mark.
constexpr char LEFTOVER_DOT = '.';

// A UTF-8 character is a leading byte and at most three that continue it.
constexpr std::size_t LONGEST_CONTINUATION = 3;

bool continues_a_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// How many bytes of `name` to keep in at most `room` bytes, more than one
// character takes: all of it if it fits, else as many as fit without
// splitting a UTF-8 character.  Bytes that are not UTF-8 there (a run of
// continuing bytes with no leading one) are cut where the room ends, so
// that the kept part never shrinks to nothing.
std::size_t bytes_to_keep(const std::string& name, std::size_t room)
{
    if (name.size() <= room) {
        return name.size();
    }
    for (std::size_t back = 0; back <= LONGEST_CONTINUATION; ++back) {
        if (!continues_a_character(name[room - back])) {
            return room - back;
        }
    }
    return room;
}

}  // namespace

TargetChoice target_path_for(const std::string& source_path)
{
    const std::size_t suffix_size = TEXT_FORM_SUFFIX.size();
    if (source_path.size() >= suffix_size &&
        source_path.compare(source_path.size() - suffix_size, suffix_size, TEXT_FORM_SUFFIX) == 0) {
        return {source_path.substr(0, source_path.size() - suffix_size), Direction::TextToRaw};
    }
    return {source_path + std::string(TEXT_FORM_SUFFIX), Direction::RawToText};
}

std::vector<std::string> sources_for_target(const std::string& target_path)
{
    std::vector<std::string> sources{target_path + std::string(TEXT_FORM_SUFFIX)};
    const TargetChoice other_form = target_path_for(target_path);
    if (other_form.direction == Direction::TextToRaw &&
        target_path_for(other_form.path).path == target_path) {
        sources.push_back(other_form.path);
    }
    return sources;
}

bool is_leftover_name(std::string_view name)
{
    constexpr std::size_t SHORTEST = 2 + LEFTOVER_MARK_LENGTH;  // "." + "." + mark
    if (name.size() < SHORTEST || name.front() != LEFTOVER_DOT ||
        name[name.size() - LEFTOVER_MARK_LENGTH - 1] != LEFTOVER_DOT) {
        return false;
    }
    const std::string_view mark = name.substr(name.size() - LEFTOVER_MARK_LENGTH);
    return mark.find_first_not_of(LEFTOVER_MARK_CHARACTERS) == std::string_view::npos;
}

std::string temporary_name(const std::string& name, std::uint64_t number)
{
    const std::size_t first_kept = std::min(name.find_first_not_of(LEFTOVER_DOT), name.size());
    const std::string undotted = name.substr(first_kept);
    const std::size_t kept = bytes_to_keep(undotted, LONGEST_NAME - LEFTOVER_MARK_LENGTH - 2);
    std::string result = LEFTOVER_DOT + undotted.substr(0, kept) + LEFTOVER_DOT;
    constexpr std::uint64_t BASE = LEFTOVER_MARK_CHARACTERS.size();
    for (std::size_t place = 0; place < LEFTOVER_MARK_LENGTH; ++place) {
        result += LEFTOVER_MARK_CHARACTERS[number % BASE];
        number /= BASE;
    }
    return result;
}
