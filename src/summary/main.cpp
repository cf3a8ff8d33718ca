// mlfs_summary: the labelled table of a finished run of mlfs_sim, mlfs_w or
// the program of any other profile, read from the output files in the
// current folder.
//
//   mlfs_summary [sim | L1Cw8Rw1R2A | --profile FILE] [--csv FILE]
//   mlfs_summary --version | --help
//
// Without a profile it takes the shipped one whose output files are present;
// --profile reads the description file of any profile.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mlfs_version.h"
#include "profile/description.h"
#include "profile/profile_sim.h"
#include "profile/profile_w.h"
#include "summary/boundary_check.h"
#include "summary/parameter_rows.h"
#include "summary/run_layout.h"
#include "summary/run_values.h"
#include "summary/se_choice.h"
#include "summary/summary_csv.h"
#include "summary/summary_error.h"
#include "summary/summary_text.h"

using namespace mlfs;

namespace {

// Printed by --help only. The message for an unknown argument in parse_options carries its own
// shorter form, so a new option has to be added in both places.
constexpr const char* usage =
    "usage: mlfs_summary [sim | L1Cw8Rw1R2A | --profile FILE] [--csv FILE]\n"
    "                    [--se opg|observed|robust]\n"
    "Run in the folder of a finished run of mlfs_sim (profile sim), mlfs_w\n"
    "(profile L1Cw8Rw1R2A) or the program of another profile. Without a profile,\n"
    "the shipped one whose output files are present is taken; --profile FILE\n"
    "reads the description file of any profile. --csv FILE also writes the\n"
    "table as CSV. --se chooses the standard errors: opg (S2I), observed\n"
    "(<profile>.vcov_observed) or robust (<profile>.vcov_robust), the last two\n"
    "written by a run with MLFS_SE=observed; without it, observed when its file\n"
    "is here, else opg. --version prints the program's name and version.\n";

// What the command line asked for. An empty optional means the option was not given, which lets
// parse_options notice a repeat and choose_layout fall back on the files present.
struct Options {
    std::optional<std::string> profile;
    std::optional<std::string> description;
    std::optional<std::string> csv;
    std::optional<SeKind> se;
    bool help = false;
    bool version = false;
};

// Reads the arguments in one walk and throws at the first that does not fit. The whole line is
// checked before run acts on help or version, so --help followed by an unknown word is still an
// error.
Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--csv") {
            if (o.csv) throw SummaryError("--csv is given twice");
            if (i + 1 >= argc || std::string(argv[i + 1]).empty())
                throw SummaryError("--csv needs a file name");
            // The step of i passes over the value, so that the loop does not read it again as an
            // argument of its own.
            o.csv = argv[++i];
        } else if (a == "--se") {
            if (o.se) throw SummaryError("--se is given twice");
            // A following word that begins with "--" counts as a missing value: "--se --csv t.csv"
            // gets this message and does not reach parse_se_kind.
            if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0)
                throw SummaryError("--se needs one of opg, observed, robust");
            o.se = parse_se_kind(argv[++i]);
        } else if (a == "--profile") {
            if (o.description) throw SummaryError("--profile is given twice");
            if (i + 1 >= argc || std::string(argv[i + 1]).empty())
                throw SummaryError("--profile needs the name of a profile description file");
            o.description = argv[++i];
        } else if (a == ProfileSim::name || a == ProfileW::name) {
            // A profile name given a second time is refused even when it is the same name.
            if (o.profile)
                throw SummaryError("more than one profile given: " + *o.profile + " and " + a);
            o.profile = a;
        } else {
            throw SummaryError("unknown argument '" + a + "'; usage: mlfs_summary [" +
                               std::string(ProfileSim::name) + " | " + ProfileW::name +
                               " | --profile FILE] [--csv FILE] [--se opg|observed|robust]");
        }
    }
    // Tested after the loop, so that the two are refused in whichever order they come.
    if (o.profile && o.description)
        throw SummaryError("give either a profile name (" + *o.profile +
                           ") or --profile FILE, not both");
    return o;
}

// Both the search for output files and the message about what was looked for use this list, so the
// two agree.
std::vector<std::string> files_of(const RunLayout& L) {
    return {L.file_out, L.file_alp, L.file_sgRR, L.file_sgCC, L.file_v2, L.file_S2I, L.file_itr};
}

// One file is enough, so a folder with only part of a run's files still counts as holding that
// profile. An error from the file system is thrown and ends in main's second handler.
bool any_present(const RunLayout& L) {
    for (const std::string& f : files_of(L))
        if (std::filesystem::exists(f)) return true;
    return false;
}

std::string list(const RunLayout& L) {
    std::string s;
    for (const std::string& f : files_of(L)) s += (s.empty() ? "" : ", ") + f;
    return s;
}

// A description file decides first, then a profile name, and only without either are the files in
// the folder looked at. Files of both shipped profiles, or of neither, throw rather than let the
// program guess.
RunLayout choose_layout(const std::optional<std::string>& profile,
                        const std::optional<std::string>& description) {
    if (description) return layout_of(read_profile_description(*description));
    RunLayout sim = layout_of<ProfileSim>();
    RunLayout w = layout_of<ProfileW>();
    // parse_options lets only the two shipped names through, so a name that is not sim's must be
    // w's.
    if (profile) return *profile == sim.profile ? sim : w;
    bool has_sim = any_present(sim), has_w = any_present(w);
    if (has_sim && has_w)
        throw SummaryError("output files of both profiles are here; name one: mlfs_summary " +
                           sim.profile + " or mlfs_summary " + w.profile);
    if (has_sim) return sim;
    if (has_w) return w;
    throw SummaryError("no output files of a run in this folder (looked for " + list(sim) +
                       " and for " + list(w) +
                       "); run mlfs_sim or mlfs_w here first, or name the description of "
                       "another profile with --profile FILE");
}

// Each step feeds the next: the layout says which files to read, the values and the chosen
// standard errors give the rows and checks, and these give the text. Errors travel as exceptions
// to main.
int run(int argc, char** argv) {
    Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (o.version) {
        std::fputs("mlfs_summary " MLFS_VERSION "\n", stdout);
        return 0;
    }
    RunLayout L = choose_layout(o.profile, o.description);
    RunValues v = read_run(L);
    // Must come before the tables and checks below: check_boundary reads its covariance from v.se.
    v.se = choose_se(L, v.S2I, v.header.J, o.se);
    std::vector<ParamRow> rows = parameter_rows(L, v);
    V2Scale s = v2_scale(L, v);
    BoundaryCheck b = check_boundary(L, v);
    // The text is formed before the CSV file is written and printed after it, so a fault in
    // forming it leaves no new CSV, and a CSV that cannot be written leaves standard output
    // without a table.
    std::string text = format_summary(L, v, rows, s, b);
    if (o.csv) write_file_atomically(*o.csv, format_csv(rows));
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The status is held back until standard output has been flushed, so an incomplete table
        // does not end with status 0.
        const int status = run(argc, argv);
        // A write that failed (a full disk, a closed pipe) sets the stream's
        // error flag; fflush alone only sees what was still buffered.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
            throw SummaryError("cannot write standard output: its text is incomplete");
        return status;
    } catch (const SummaryError& e) {
        std::fprintf(stderr, "mlfs_summary: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        // Takes the standard library's own exceptions, such as those of std::filesystem or a
        // failed allocation, so that they too end with a message and status 1.
        std::fprintf(stderr, "mlfs_summary: %s\n", e.what());
        return 1;
    }
}
