/*
 * Boils the timed runs down to medians and prints them to standard output as a Markdown table. A
 * measurement's samples are reduced to medians first, and throughput and ratios are worked out
 * from those, not from single runs. The tool's own cells appear beside its first yardstick;
 * further yardsticks get rows of their own below.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>

#include "bench/files.h"

namespace bench {
namespace {

// Takes its values by copy, so the sort leaves the caller's runs in order. There must be at least
// one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count has no middle value: 1, 2, 3, 10 has middle 2 and gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Medians {
    double wall;
    double cpu;
    double peak_rss_mib;
};

// Each median is taken on its own, so the three may come from different runs.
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
    // The unit changes at one second: 0.25 gives "250.0 ms", 1 gives "1.00 s".
    return seconds < 1 ? format("%.1f ms", seconds * 1000) : format("%.2f s", seconds);
}

std::string format_size(std::uint64_t bytes)
{
    // Units are decimal: 1500 bytes give "1.5 kB".
    return bytes < MB ? format("%.1f kB", static_cast<double>(bytes) / 1000)
                      : format("%.1f MB", static_cast<double>(bytes) / MB);
}

}  // namespace

void print_table(const std::vector<Measurement>& measurements)
{
    std::printf(
        "| input | size | tool wall | tool CPU | tool MB/s | tool peak RSS "
        "| yardstick | its wall | its CPU | wall ratio | CPU ratio |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Measurement& measurement : measurements) {
        const Medians tool = medians_of(measurement.tool);
        const double megabytes_per_second = static_cast<double>(measurement.bytes) / MB / tool.wall;
        bool first = true;
        for (const Yardstick& yardstick : measurement.yardsticks) {
            const Medians its = medians_of(yardstick.samples);
            // Six empty cells stand in for the tool's columns, so that later rows stay aligned
            // with the heading.
            std::string tool_columns = "| | | | | | |";
            if (first) {
                tool_columns = "| " + measurement.input + " | " + format_size(measurement.bytes) +
                               " | " + format_time(tool.wall) + " | " + format_time(tool.cpu) +
                               " | " + format("%.1f", megabytes_per_second) + " | " +
                               format("%.1f MiB", tool.peak_rss_mib) + " |";
            }
            // A ratio above 1 means that the tool took longer than the yardstick.
            std::printf("%s %s | %s | %s | %s | %s |\n", tool_columns.c_str(),
                        yardstick.name.c_str(), format_time(its.wall).c_str(),
                        format_time(its.cpu).c_str(), format("%.2f", tool.wall / its.wall).c_str(),
                        format("%.2f", tool.cpu / its.cpu).c_str());
            first = false;
        }
    }
}

}  // namespace bench
