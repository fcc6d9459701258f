/*
 * Makes weapon files from a seeded random generator: a header, then key and value pairs until the
 * size asked for is used up. The form decides just the separators, while the draws and the
 * stopping point depend on the seed and the raw size alone, which is what keeps the two forms of a
 * file in step. The same writer serves a stream on disk and, through a memory stream, a string.
 */
#include "bench/sample_files.h"

#include <cstddef>
#include <cstdlib>
#include <random>

namespace bench {
namespace {

constexpr char HEADER[] = "WeaponData";

// Keys are drawn independently, so one file can hold the same key many times. Adding, removing or
// moving an entry in this or the other tables changes the bytes made from a seed.
const char* const KEYS[] = {
    "printname",       "viewmodel",   "playermodel",   "anim_prefix",        "bucket",
    "bucket_position", "clip_size",   "default_clip",  "primary_ammo",       "secondary_ammo",
    "weight",          "item_flags",  "damage",        "damage_falloff_end", "range_modifier",
    "cycle_time",      "reload_time", "spread_min",    "spread_max",         "spread_moving",
    "recoil_pitch",    "recoil_yaw",  "heat_per_shot", "zoom_fov",           "max_player_speed",
    "sound_fire",      "sound_empty", "sound_reload",  "muzzle_flash",       "tracer_effect",
    "ammo_per_shot",   "bullets",     "penetration",   "armor_ratio",        "crosshair_gap",
    "deploy_time"};

// Display names in several scripts, so that bytes 0x80 to 0xFF occur.
const char* const PRINT_NAMES[] = {"Plasma Lance Mk II",
                                   "Ember Repeater",
                                   "\xC3\x89p\xC3\xA9"
                                   "e d'Orage",
                                   "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC-7",
                                   "Nordlicht-Gewehr \xC3\x9C"
                                   "berladen",
                                   "\xE9\x9B\xB7\xE9\xB8\xA3 12",
                                   "Hailstorm SMG",
                                   "Se\xC3\xB1"
                                   "al de Fuego"};

const char* const MODEL_STEMS[] = {"plasma_lance",     "ember_repeater", "storm_blade",
                                   "thunder_launcher", "aurora_rifle",   "hail_smg",
                                   "signal_flare"};

const char* const AMMO_TYPES[] = {"PlasmaCell", "Rifle762", "Shells12", "Flare", "None"};

// The array's length is deduced from the argument, so a table can grow without a count to update.
template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&choices)[N])
{
    return choices[random() % N];
}

// Draws the key first, then a kind out of 16 that sets the value's shape, whatever the key: 8 in
// 16 are whole numbers, 3 in 16 decimals, and the other five kinds 1 in 16 each.
void make_pair(std::mt19937& random, std::string& key, std::string& value)
{
    key = pick(random, KEYS);
    const unsigned kind = random() % 16;
    if (kind < 8) {
        value = std::to_string(random() % 1000);
    } else if (kind < 11) {
        // The fraction is not padded with zeros: 3 and 7 give "3.7".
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
        // The caller reuses its strings, so the previous pair's value must be cleared to get an
        // empty one.
        value.clear();
    }
}

}  // namespace

bool write_weapon_file(std::FILE* file, Form form, std::uint32_t seed, std::uint64_t raw_bytes)
{
    std::mt19937 random(seed);
    const char* const before_key = form == Form::Raw ? "\\" : "\r\n";
    const char* const before_value = form == Form::Raw ? "\\" : " = ";
    // The array's size counts the terminating null, which is not written; the header counts as 10
    // bytes.
    std::uint64_t raw_size = sizeof HEADER - 1;
    std::fputs(HEADER, file);
    std::string key;
    std::string value;
    for (;;) {
        make_pair(random, key, value);
        // The 2 is for the raw form's two backslashes, and is counted for the text form too, so
        // that both stop at the same pair. Key "weight" with value "250" adds 2 + 6 + 3 = 11.
        raw_size += 2 + key.size() + value.size();
        // A pair that would pass the limit is dropped whole, so the raw form may end a little
        // short of it but can reach it exactly. The header is written even if the limit is
        // smaller.
        if (raw_size > raw_bytes) {
            break;
        }
        std::fputs(before_key, file);
        std::fputs(key.c_str(), file);
        std::fputs(before_value, file);
        std::fputs(value.c_str(), file);
    }
    // The stream's error flag stays set, so one look here covers the writes above. Bytes still
    // buffered can fail later, which the caller learns from fclose.
    return std::ferror(file) == 0;
}

std::string weapon_file(Form form, std::uint32_t seed, std::uint64_t raw_bytes)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&bytes, &size);
    // The stream must be closed before `bytes` and `size` are read, since they are brought up to
    // date by a flush or a close.
    if (file == nullptr || !write_weapon_file(file, form, seed, raw_bytes) ||
        std::fclose(file) != 0) {
        std::perror("cannot make a weapon file in memory");
        std::exit(1);
    }
    std::string result(bytes, size);
    // open_memstream hands its bytes over in memory from malloc.
    std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc)
    return result;
}

}  // namespace bench
