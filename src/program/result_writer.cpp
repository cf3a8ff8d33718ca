/*
 * Forms the result lines of the units in parallel and writes them from the calling thread. Each
 * round fills a bounded set of text buffers through the pool, one job per piece of units, then
 * writes the buffers in piece order, so the order of the lines does not depend on which thread
 * ends first. Two walks share this scheme, the second filling both buffers of a piece.
 */
#include "program/result_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/result_files.h"
#include "program/output_files.h"

namespace mlfs {

namespace {

// Units whose lines one thread forms at a time, and units per round of
// writing (the round's text is held in memory).
constexpr size_t kPiece = 256;
constexpr size_t kRound = 64 * kPiece;

void put(std::FILE* file, const std::string& text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

void write_result_files(const Dims& dm, const UnitStore& store, const std::vector<double>& uhat,
                        const std::vector<double>& roR, const std::vector<double>& roC,
                        WorkerPool& pool, ResultFiles& files) {
    const size_t J_ = store.units.size();
    std::vector<std::string> a(kRound / kPiece), b(kRound / kPiece);
    auto rounds = [&](auto form, auto write) {
        for (size_t first = 0; first < J_; first += kRound) {
            const size_t end = std::min(J_, first + kRound);
            // Rounded up, so a short last piece counts. With 20000 units the first round takes
            // 16384 in 64 pieces; the second takes 3616 in 15, the last of them with 32 units.
            const int pieces = static_cast<int>((end - first + kPiece - 1) / kPiece);
            auto job = [&](int p) {
                // The buffers serve every round; text left from the round before would be written
                // again.
                a[static_cast<size_t>(p)].clear();
                b[static_cast<size_t>(p)].clear();
                const size_t from = first + static_cast<size_t>(p) * kPiece;
                for (size_t u = from; u < std::min(end, from + kPiece); ++u)
                    form(u, a[static_cast<size_t>(p)], b[static_cast<size_t>(p)]);
            };
            pool.run(pieces, job);
            for (int p = 0; p < pieces; ++p) write(a[static_cast<size_t>(p)], b[static_cast<size_t>(p)]);
        }
    };

    std::FILE* file2 = files.l2res.get();
    rounds([&](size_t u, std::string& out, std::string&) {
               append_l2res_line(dm, store, u, uhat.data() + u * static_cast<size_t>(dm.d2), out);
           },
           [&](const std::string& out, const std::string&) { put(file2, out); });

    std::FILE* fileR = files.l1Rres.get();
    std::FILE* fileC = files.l1Cres.get();
    rounds([&](size_t u, std::string& outR, std::string& outC) {
               append_l1res_lines(dm, store, u, roR, roC, outR, outC);
           },
           [&](const std::string& outR, const std::string& outC) {
               // Empty text makes no fwrite call, so a stream without lines is not touched.
               put(fileR, outR);
               put(fileC, outC);
           });
}

}  // namespace mlfs
