// worldgen: writes the sample world's generated height-map terrain under a resource root.
//
//   worldgen <resources> [--seed N] [--res-path P] [--blocks X Z] [--layers N] [--mask-side N]
//
// Prints the number of files written; exit status 1 with one line on a bad argument or a failed
// write.
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "OrvaneEngine/authoring/WorldGen.h"

namespace {

// Turns the command line into a TerrainFiles spec and hands it to WriteTerrainFiles. Options are
// read from left to right, with Number holding each numeric value to its own range, so a repeated
// option keeps its last value. Bad arguments and exceptions from the writer reach the same catch
// in main, which prints one line and returns 1.
int64_t Number(const std::string& text, int64_t lo, int64_t hi, const std::string& what) {
    size_t used = 0;
    int64_t v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoll stops at the first character it can't use, so "12abc" is refused because used is 2 and
    // the length is 5.
    if (used != text.size() || v < lo || v > hi)
        throw std::invalid_argument(what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::invalid_argument("usage: worldgen <resources> [--seed N] [--res-path P] [--blocks X Z] [--layers N] [--mask-side N]");
        OrvaneEngine::WorldGen::TerrainFiles spec;
        spec.resources = argv[1];
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            // Advancing i here makes the loop skip the value: with "--seed" at 2, the value is
            // argv[3] and the loop goes on at 4.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--seed") spec.seed = static_cast<uint64_t>(Number(next(), 0, INT64_MAX, "--seed"));
            else if (a == "--res-path") spec.resPath = next();
            else if (a == "--blocks") {
                spec.blocksX = static_cast<int32_t>(Number(next(), 1, 256, "--blocks"));
                spec.blocksZ = static_cast<int32_t>(Number(next(), 1, 256, "--blocks"));
            } else if (a == "--layers") spec.layers = static_cast<int32_t>(Number(next(), 1, 63, "--layers"));
            else if (a == "--mask-side") spec.maskSide = static_cast<int32_t>(Number(next(), 4, 1024, "--mask-side"));
            else throw std::invalid_argument("unknown argument " + a);
        }
        // Checked after the loop, so a default path is tested too. The empty test comes first
        // because front() needs a character.
        if (spec.resPath.empty() || spec.resPath.find("..") != std::string::npos || spec.resPath.front() == '/')
            throw std::invalid_argument("--res-path must be a relative resource path");
        const auto written = OrvaneEngine::WorldGen::WriteTerrainFiles(spec);
        std::cout << "worldgen: " << written.size() << " files under " << (spec.resources / spec.resPath).string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "worldgen: " << e.what() << "\n";
        return 1;
    }
}
