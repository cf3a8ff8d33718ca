// mlfs_simulate: draws a data set of this build's model profile with known
// parameter values, for trying and testing the estimator of the same profile.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "simulate/draw_data.h"
#include "simulate/fail.h"
#include "simulate/options.h"
#include "simulate/random_draws.h"
#include "simulate/true_values.h"

using namespace mlfs;

namespace {

// A write to standard output that failed (a full disk, a closed pipe) sets
// its error flag; the run then fails.
int finished() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        fail("cannot write standard output: its text is incomplete");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const SimOptions o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(help_text().c_str(), stdout);
        return finished();
    }
    if (o.version) {
        std::fputs(version_text().c_str(), stdout);
        return finished();
    }
    const TrueValues truth =
        o.true_values.empty() ? default_true_values() : read_true_values(o.true_values);
    const auto L = check_true_values(truth);

    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec || !std::filesystem::is_directory(o.out))
        fail("cannot create the output folder " + o.out);

    RandomDraws rng(o.seed);
    const DrawCounts c = draw_data(o, truth, L, rng, o.out);
    write_values(o.out + "/" + ModelProfile::file_init, o.init_true ? truth : neutral_values());
    write_values(o.out + "/true_values.txt", truth);

    std::printf("%s: %ld level-2 units (%ld missing), %ld kind-R records (%ld missing), "
                "%ld kind-C records (%ld missing) in %s\n",
                ModelProfile::name, c.units, c.missing_2, c.records_R, c.missing_R, c.records_C,
                c.missing_C, o.out.c_str());
    return finished();
}
