/*
 * Turns the command line into checked options and builds the help and version texts. The arguments
 * are walked once from left to right, and each value is converted and range-checked as it is met.
 * Conditions that join several options wait until the walk is over, so the order of the options
 * does not matter to them. Any error ends the program, so a caller gets back either a complete set
 * of options or a request for help or version.
 */
#include "simulate/options.h"

#include <charconv>
#include <initializer_list>
#include <string_view>

#include "mlfs_version.h"
#include "profile/model_profile.h"
#include "simulate/fail.h"

using namespace mlfs;

namespace {

// Does not return, so callers need no error path after it and may go on as if their check had
// passed.
[[noreturn]] void bad(const std::string& message) {
    fail(message + "\n(see --help)");
}

// The whole text must be consumed: "0.5x" stops at the x and is refused. The bounds are inclusive;
// `range` only words the message and must be kept in step with lo and hi.
double number(std::string_view name, std::string_view text, double lo, double hi,
              const char* range) {
    double x = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        bad("option " + std::string(name) + ": '" + std::string(text) + "' is not a number");
    // Written as a negated test so that NaN, which from_chars accepts as text, is refused too:
    // every comparison with it is false.
    if (!(x >= lo && x <= hi))
        bad("option " + std::string(name) + ": " + std::string(text) + " is outside " + range);
    return x;
}

// Int is named by the caller and sets what from_chars accepts: a value too large for the type
// comes back as an error, and for an unsigned type a minus sign is no number, so a seed of -1 is
// refused instead of wrapping round. "1e3" stops at the e and is refused as well.
template <class Int>
Int integer(std::string_view name, std::string_view text, Int lo, Int hi) {
    Int x = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || x < lo || x > hi)
        bad("option " + std::string(name) + ": '" + std::string(text) +
            "' is not an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return x;
}

// This build's program: mlfs_simulate_<tag of the profile>.
std::string program_name() { return std::string("mlfs_simulate_") + ModelProfile::tag; }

}  // namespace

// MLFS_VERSION must be a string literal, since it is joined to its neighbours at compile time.
std::string version_text() { return program_name() + " " MLFS_VERSION "\n"; }

std::string help_text() {
    const std::string p = ModelProfile::name;
    const std::string exe = program_name();
    auto n = [](int v) { return std::to_string(v); };
    std::string t;
    // Pieces are appended one by one: GCC 12 warns falsely on "literal" + string.
    auto add = [&t](std::initializer_list<std::string_view> parts) {
        // Copies at once: the views may point into temporary strings, such as those from n(),
        // which live only until the end of the add call.
        for (std::string_view s : parts) t.append(s);
    };
    add({"Usage: ", exe, " --out DIR [options]\n\n"});
    add({"Draws a data set of the two-level model of profile '", p,
         "' with known parameters and writes\n"});
    add({"into DIR the three data files (", ModelProfile::file_L2, ", ", ModelProfile::file_L1R,
         ", ", ModelProfile::file_L1C, "),\n"});
    add({"the initial-value file ", ModelProfile::file_init, " and true_values.txt.\n"});
    add({"The simulator is built once per profile (mlfs_simulate_sim for profile sim,\n"
         "mlfs_simulate_w for L1Cw8Rw1R2A, mlfs_simulate_<name> for any other); each shares\n"
         "the profile and design code of its estimator, here mlfs_", ModelProfile::tag,
         ".\n\n"});
    // The defaults and limits here are typed by hand, so a change to SimOptions or to the bounds
    // in parse_options has to be repeated in this text.
    add({"Options:\n"
         "  --out DIR            output folder, created if needed (required)\n"
         "  --units N            level-2 units (default 500)\n"
         "  --records-R M        mean kind-R records per unit, units without any\n"
         "                       included (default 7, at most 500)\n"
         "  --records-C M        the same for kind C (default 7)\n"
         "  --no-records P       share of units given no record of a kind, drawn for\n"
         "                       each kind apart (default 0.02); the other units get\n"
         "                       Poisson counts with mean M/(1-P)\n"
         "  --missing-2 P        share of missing level-2 outcomes (default 0.15)\n"
         "  --missing-R P        share of missing kind-R outcomes (default 0.15)\n"
         "  --missing-C P        share of missing kind-C outcomes (default 0.15)\n"
         "  --seed S             seed of std::mt19937_64, 0 to 2^64-1 (default 1)\n"
         "  --init neutral|true  initial values: neutral (v2 = identity, alpha = 0,\n"
         "                       sgRR = sgCC = 1) or the true values (default neutral)\n"
         "  --true-values FILE   true values to draw from, in the layout below\n"
         "                       (default: the profile's built-in values)\n"
         "  --help               this text\n"
         "  --version            the program's name and version\n"
         "Options take their value as the next argument or after '='.\n\n"});
    add({"Model: unit j has u_j ~ N(0, v2); its coefficients and level-2 outcome are\n"
         "Xbeta2 * alpha[level-2 block] + u_j; a kind-R record has\n"
         "y = D * alpha[kind-R block] + Z * (kind-R coefficients) + e, e ~ N(0, sgRR),\n"
         "Z = (1, z...), D = (d...); kind C likewise with sgCC. Covariates are N(0, 1),\n"
         "written with six decimals. IDs are distinct positive integers in random order;\n"
         "level-1 records are shuffled across units. Missing outcomes (MCAR) are written\n"
         "as NA, now and then as '.' or '?'. The same options and seed give the same files.\n\n"});
    // The total is computed from the profile: with d2 = 3 and nalpha = 10 it would be 9 + 10 + 2 =
    // 21, the 2 being sgRR and sgCC.
    add({"true_values.txt and the initial-value file hold numbers only: v2 row by row\n"
         "(one row of ", n(d2), " per line), then alpha (", n(nalpha),
         " numbers, one per line, in the order\n"
         "[", n(nDR), " kind-R fixed][", n(nDC), " kind-C fixed][", n(kR), " XbetaR][", n(kC),
         " XbetaC][", n(kY), " level-2 outcome]), then sgRR, then sgCC: ", n(d2 * d2 + nalpha + 2),
         " numbers.\n"});
    return t;
}

SimOptions parse_options(int argc, char** argv) {
    SimOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The walk goes on after this, so a bad argument later on the line is still an error.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (arg.substr(0, 2) != "--") bad("unexpected argument '" + std::string(arg) + "'");
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        // Splits at the first '=' only, so "--out=a=b" names the folder "a=b".
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // Called only inside the branch of a known option, and at most once there: without '='
        // each call moves i on, which keeps the main loop from reading the value as an option. The
        // next argument is taken whatever it looks like, even if it starts with "--".
        auto take = [&]() {
            if (!has_value) {
                if (i + 1 >= argc) bad("option " + std::string(name) + " needs a value");
                value = argv[++i];
            }
            return value;
        };
        if (name == "--out") {
            o.out = std::string(take());
            if (o.out.empty()) bad("option --out: empty folder name");
        } else if (name == "--units") {
            o.units = integer<long>(name, take(), 1, 100000000);
        } else if (name == "--records-R") {
            o.records_R = number(name, take(), 0.0, 500.0, "[0, 500]");
        } else if (name == "--records-C") {
            o.records_C = number(name, take(), 0.0, 500.0, "[0, 500]");
        } else if (name == "--no-records") {
            o.no_records = number(name, take(), 0.0, 1.0, "[0, 1]");
        } else if (name == "--missing-2") {
            o.missing_2 = number(name, take(), 0.0, 1.0, "[0, 1]");
        } else if (name == "--missing-R") {
            o.missing_R = number(name, take(), 0.0, 1.0, "[0, 1]");
        } else if (name == "--missing-C") {
            o.missing_C = number(name, take(), 0.0, 1.0, "[0, 1]");
        } else if (name == "--seed") {
            o.seed = integer<std::uint64_t>(name, take(), 0, UINT64_MAX);
        } else if (name == "--init") {
            std::string_view v = take();
            if (v == "neutral") o.init_true = false;
            else if (v == "true") o.init_true = true;
            else bad("option --init: '" + std::string(v) + "' is neither neutral nor true");
        } else if (name == "--true-values") {
            o.true_values = std::string(take());
        } else {
            bad("unknown option '" + std::string(name) + "'");
        }
    }
    // Comes before the checks below so that --help and --version work without --out.
    if (o.help || o.version) return o;
    if (o.out.empty()) bad("option --out DIR is required");
    // A share of 1 is accepted only when both means are 0; otherwise M/(1-P) would divide by zero.
    if (o.no_records >= 1.0 && (o.records_R > 0.0 || o.records_C > 0.0))
        bad("option --no-records: 1 leaves no unit to hold the records");
    // The limit applies to the mean that record_count hands to the Poisson draw, not just to M:
    // with P = 0.5, M = 200 gives 400 and passes, while M = 400 gives 800 and is refused.
    if (o.no_records < 1.0 && (o.records_R / (1.0 - o.no_records) > 500.0 ||
                               o.records_C / (1.0 - o.no_records) > 500.0))
        bad("option --no-records: the mean count of the other units would exceed 500");
    return o;
}
