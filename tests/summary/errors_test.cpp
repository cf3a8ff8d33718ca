// Every fault gets one line on standard error naming the file or argument,
// exit status 1, nothing on standard output and no CSV file (an older one is
// left as it was).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "data/estimates_checksum.h"
#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

using Dir = std::filesystem::path;

// Puts one fault at a time into a scratch folder or the argument list, runs mlfs_summary there and
// compares its complete error text. Each table entry is an ErrorCase; its setup builds the folder
// first, mostly by copying the stored sim run and damaging one file, and the test body then adds
// an older CSV file and starts the program. Because a run stops at one message, an entry also
// fixes which check comes first when several could fail, so a file is damaged only as far as its
// own check needs.
struct ErrorCase {
    const char* name;
    // Runs before the program starts. Null leaves the folder without any run, as no_output_files
    // needs.
    std::function<void(const Dir&)> setup;
    // The test body appends "--csv old.csv" unless "--csv" is already among these.
    std::vector<std::string> args;
    // Given without the leading "mlfs_summary: ", which the test body puts in front, but with its
    // final newline.
    std::string message;  // the whole of standard error
};

// Has the signature of ErrorCase::setup, so entries whose fault lies only in the arguments pass it
// directly.
void sim_run(const Dir& d) { copy_files(stored_sim, output_files(stored_sim), d); }

// Replaces line `line` (from 1) of a file.
void replace_line(const Dir& file, int line, const std::string& text) {
    std::string s = read_file(file), out;
    int n = 1;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        std::string l = s.substr(start, end - start);
        // The text comes without a newline, since one is added here. It may hold more or fewer
        // items than the line it replaces, which is how the entries below change the count of
        // numbers in a file.
        out += (n == line ? text : l) + "\n";
        ++n;
        start = end + 1;
    }
    write_file(file, out);
}

// Starts with a space because entries put the file name directly in front of it.
const std::string kEmpty =
    " is empty: the run that created it stopped before its end (a fatal condition leaves the "
    "output files empty; its message is in the run's console output)\n";

// GoogleTest finds this by its name and argument types and prints the entry's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SummaryErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SummaryErrorTest, MessageStatusAndNothingWritten) {
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    if (c.setup) c.setup(dir.path());
    // Written after the setup and with known content, so the comparison at the end shows whether a
    // failing run touched an existing CSV file.
    write_file(dir.path() / "old.csv", "kept\n");
    std::vector<std::string> args = c.args;
    bool names_csv = false;
    // An entry with its own "--csv" is left alone: csv_without_file needs it as the very last
    // argument, and appending a second one would change the fault.
    for (const auto& a : args) names_csv = names_csv || a == "--csv";
    // Appended at the end, so in se_without_choice the program sees "--se --csv old.csv" and must
    // not take "--csv" as the choice for "--se".
    if (!names_csv) args.insert(args.end(), {"--csv", "old.csv"});
    SummaryRun r = run_summary(dir.path(), args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    // Equality, not a search: a second line or an extra warning on standard error fails the test
    // too.
    EXPECT_EQ(r.err, "mlfs_summary: " + c.message);
    EXPECT_EQ(read_file(dir.path() / "old.csv"), "kept\n");
    // A leftover under the temporary name would also count as something written.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "old.csv.partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryErrorTest,
    ::testing::Values(
        ErrorCase{"no_output_files", nullptr, {},
                  "no output files of a run in this folder (looked for sim.out, sim.alp, "
                  "sim.sgRR, sim.sgCC, sim.v2, sim.S2I, sim.itr and for L1Cw8Rw1R2A.out, "
                  "L1Cw8Rw1R2A.alp, L1Cw8Rw1R2A.sgRR, L1Cw8Rw1R2A.sgCC, L1Cw8Rw1R2A.v2, "
                  "L1Cw8Rw1R2A.S2I, L1Cw8Rw1R2A.itr); run mlfs_sim or mlfs_w here first, or name "
                  "the description of another profile with --profile FILE\n"},
        ErrorCase{"both_profiles",
                  [](const Dir& d) {
                      sim_run(d);
                      // An empty report is enough here. The presence of the name makes the choice
                      // ambiguous, and that message must come before the one about empty files.
                      write_file(d / "L1Cw8Rw1R2A.out", "");
                  },
                  {},
                  "output files of both profiles are here; name one: mlfs_summary sim or "
                  "mlfs_summary L1Cw8Rw1R2A\n"},
        // The estimator itself stops at the start (v2 of zeros) and leaves its
        // seven files empty.
        ErrorCase{"run_that_stopped",
                  [](const Dir& d) {
                      copy_files(stored_sim, input_files(stored_sim), d);
                      // Has to be in place before the estimator starts, since the stop at its
                      // beginning depends on this file.
                      write_file(d / "sim.init", "0\n");
                      // ASSERT_EQ needs a function returning void and leaves only this lambda. If
                      // it fails, the test body still goes on, but the test is marked as failed.
                      ASSERT_EQ(run_program(MLFS_SIM, {}, d).exit_status, 1);
                  },
                  {},
                  "sim.out" + kEmpty},
        ErrorCase{"empty_S2I",
                  [](const Dir& d) {
                      sim_run(d);
                      // Only this file is emptied, so the check has to look beyond the report,
                      // which is whole here.
                      write_file(d / "sim.S2I", "");
                  },
                  {},
                  "sim.S2I" + kEmpty},
        ErrorCase{"missing_S2I",
                  [](const Dir& d) {
                      sim_run(d);
                      std::filesystem::remove(d / "sim.S2I");
                  },
                  {},
                  "cannot open sim.S2I\n"},
        ErrorCase{"short_v2",
                  [](const Dir& d) {
                      sim_run(d);
                      // Four full rows of 5 and this one of 4 give 4 * 5 + 4 = 24 numbers. The
                      // check is on the total, not on the length of a row.
                      replace_line(d / "sim.v2", 5, "1 2 3 4");
                  },
                  {},
                  "sim.v2 holds 24 numbers, but a run writes 25 there (5 rows of 5): the file is "
                  "truncated or from another profile\n"},
        ErrorCase{"S2I_of_the_other_profile",
                  [](const Dir& d) {
                      sim_run(d);
                      // overwrite_existing is needed because sim_run has already put a sim.S2I
                      // here, and copy_file would otherwise throw. The other profile has 89
                      // parameters, so its matrix holds 89 * 89 = 7921 numbers against 29 * 29 =
                      // 841.
                      std::filesystem::copy_file(fixture_dir(stored_w) / "L1Cw8Rw1R2A.S2I", d / "sim.S2I",
                                                 std::filesystem::copy_options::overwrite_existing);
                  },
                  {},
                  "sim.S2I holds 7921 numbers, but a run writes 841 there (29 rows of 29): the file "
                  "is truncated or from another profile\n"},
        ErrorCase{"long_alpha",
                  [](const Dir& d) {
                      sim_run(d);
                      // The last of 12 lines now holds two valid numbers, so each item can be read
                      // and only the total of 13 is wrong.
                      replace_line(d / "sim.alp", 12, "1.5 0.25");
                  },
                  {},
                  "sim.alp holds 13 numbers, but a run writes 12 there (12 rows of 1): the file is "
                  "truncated or from another profile\n"},
        ErrorCase{"word_in_alpha",
                  [](const Dir& d) {
                      sim_run(d);
                      // The file has one number on a line, so item and line are both 3.
                      replace_line(d / "sim.alp", 3, "abc");
                  },
                  {},
                  "sim.alp: item 3 (line 3) is \"abc\", not a number\n"},
        ErrorCase{"binary_bytes_in_alpha",
                  [](const Dir& d) {
                      sim_run(d);
                      // The explicit length 4 keeps the zero byte, at which a plain C string would
                      // end. With the 30 digits the item has 34 bytes; the message shows the first
                      // 20, the 4 odd ones as given (three of them escaped) and 16 digits, then
                      // "...".
                      replace_line(d / "sim.alp", 3, std::string("1\x01\xff\0", 4) +
                                                          std::string(30, '2'));
                  },
                  {},
                  "sim.alp: item 3 (line 3) is \"1\\x01\\xFF\\x00" + std::string(16, '2') +
                      "...\", not a number\n"},
        ErrorCase{"nan_in_sgCC",
                  [](const Dir& d) {
                      sim_run(d);
                      // The C library's strtod reads "-nan" as a value, so a reader that only asks
                      // whether the text converts would let it through. The blanks around it are
                      // not part of the quoted item.
                      write_file(d / "sim.sgCC", "           -nan \n");
                  },
                  {},
                  "sim.sgCC: item 1 (line 1) is \"-nan\", not a number\n"},
        ErrorCase{"pass_count_of_another_run",
                  [](const Dir& d) {
                      sim_run(d);
                      // A valid pass count on its own; only the comparison with the 25 in the
                      // report shows the fault.
                      write_file(d / "sim.itr", "7\n");
                  },
                  {},
                  "sim.itr gives 7 passes but sim.out reports 25: the files come from different "
                  "runs\n"},
        ErrorCase{"pass_count_not_a_number",
                  [](const Dir& d) {
                      sim_run(d);
                      // A number, but not a whole one, so the message says "not a number of
                      // passes" where the other files get "not a number".
                      write_file(d / "sim.itr", "2.5\n");
                  },
                  {},
                  "sim.itr: item 1 (line 1) is \"2.5\", not a number of passes\n"},
        ErrorCase{"report_without_counts",
                  [](const Dir& d) {
                      sim_run(d);
                      // Starts as the real line does and breaks off after NC, so matching the
                      // beginning alone is not enough.
                      replace_line(d / "sim.out", 2, "Iter. #25: NR=601, NC=580");
                  },
                  {},
                  "sim.out, line 2: expected \"Iter. #...: NR=..., NC=..., J=..., n1Rval=..., "
                  "...\"; this is not the report of a finished run\n"},
        ErrorCase{"report_without_loglik",
                  [](const Dir& d) {
                      sim_run(d);
                      // The label is right, but its value is no number and the other fields are
                      // gone.
                      replace_line(d / "sim.out", 5, "newlogl: abc");
                  },
                  {},
                  "sim.out, line 5: expected \"newlogl: ..., logl: ..., newlogl-logl: ..., Dpar: "
                  "...\"; this is not the report of a finished run\n"},
        ErrorCase{"named_profile_absent", sim_run, {"L1Cw8Rw1R2A"}, "cannot open L1Cw8Rw1R2A.out\n"},
        ErrorCase{"unknown_argument", sim_run, {"--cvs", "x.csv"},
                  "unknown argument '--cvs'; usage: mlfs_summary "
                  "[sim | L1Cw8Rw1R2A | --profile FILE] [--csv FILE] [--se opg|observed|robust]\n"},
        ErrorCase{"profile_w_by_short_name", sim_run, {"w"},
                  "unknown argument 'w'; usage: mlfs_summary "
                  "[sim | L1Cw8Rw1R2A | --profile FILE] [--csv FILE] [--se opg|observed|robust]\n"},
        ErrorCase{"csv_without_file", sim_run, {"--csv"}, "--csv needs a file name\n"},
        ErrorCase{"se_unknown", sim_run, {"--se", "sandwich"},
                  "--se takes opg, observed or robust, not 'sandwich'\n"},
        ErrorCase{"se_without_choice", sim_run, {"--se"}, "--se needs one of opg, observed, robust\n"},
        ErrorCase{"se_twice", sim_run, {"--se", "opg", "--se", "opg"}, "--se is given twice\n"},
        ErrorCase{"se_file_absent", sim_run, {"--se", "observed"},
                  "--se needs sim.vcov_observed, which is not here; run the estimator with "
                  "MLFS_SE=observed to write it\n"},
        ErrorCase{"se_file_truncated",
                  [](const Dir& d) {
                      sim_run(d);
                      // The file of these estimates, cut short.
                      const std::string stem = (d / "sim").string();
                      // The first line carries the hash of the four estimate files copied above,
                      // in the order .alp, .sgRR, .sgCC, .v2, so the file belongs to this run and
                      // the count is the fault left to find: 3 numbers against 29 * 29 = 841.
                      write_file(d / "sim.vcov_observed",
                                 estimates_line(*hash_of_files({stem + ".alp", stem + ".sgRR",
                                                                stem + ".sgCC", stem + ".v2"})) +
                                     "1 2 3\n");
                  },
                  {},
                  "sim.vcov_observed holds 3 numbers, but a run writes 841 there (29 rows of "
                  "29): the file is truncated or from another profile\n"},
        ErrorCase{"profile_description_absent", sim_run, {"--profile", "my.profile"},
                  "my.profile: cannot read the profile description\n"},
        ErrorCase{"profile_description_is_a_folder",
                  [](const Dir& d) { std::filesystem::create_directory(d / "my.profile"); },
                  {"--profile", "my.profile"},
                  "my.profile: cannot read the profile description: it is a folder, not a "
                  "regular file\n"},
        ErrorCase{"profile_description_is_a_fifo",
                  [](const Dir& d) { ASSERT_EQ(::mkfifo((d / "my.profile").c_str(), 0600), 0); },
                  {"--profile", "my.profile"},
                  "my.profile: cannot read the profile description: it is a FIFO, not a regular "
                  "file\n"},
        ErrorCase{"profile_description_is_a_device", [](const Dir&) {}, {"--profile", "/dev/zero"},
                  "/dev/zero: cannot read the profile description: it is a device, not a regular "
                  "file\n"},
        ErrorCase{"profile_description_with_a_fault",
                  [](const Dir& d) { write_file(d / "my.profile", "name = my\nnW3 = 2\n"); },
                  {"--profile", "my.profile"},
                  "my.profile:2: unknown key 'nW3' (the keys are name, nW2, nZR, nDR, nZC, nDC, "
                  "xbetaR_layout, file_L2, file_L1R, file_L1C, xbetaR, xbetaC, xbetaY, nY2, nYR, "
                  "nYC)\n"},
        ErrorCase{"profile_description_without_a_run",
                  [](const Dir& d) {
                      sim_run(d);
                      // A valid description whose name differs from the run in the folder. The
                      // name decides which files are opened, so the sim files must not be taken in
                      // their place.
                      write_file(d / "my.profile",
                                 "name = my\nnW2 = 0\nnZR = 0\nnDR = 1\nnZC = 0\nnDC = 1\n"
                                 "xbetaR_layout = full\n");
                  },
                  {"--profile", "my.profile"}, "cannot open my.out\n"},
        ErrorCase{"profile_description_without_file", sim_run, {"--csv", "old.csv", "--profile"},
                  "--profile needs the name of a profile description file\n"},
        ErrorCase{"profile_description_twice", sim_run,
                  {"--profile", "a.profile", "--profile", "b.profile"},
                  "--profile is given twice\n"},
        ErrorCase{"profile_name_and_description", sim_run, {"sim", "--profile", "a.profile"},
                  "give either a profile name (sim) or --profile FILE, not both\n"},
        ErrorCase{"two_profiles", sim_run, {"sim", "L1Cw8Rw1R2A"},
                  "more than one profile given: sim and L1Cw8Rw1R2A\n"},
        ErrorCase{"csv_in_missing_folder", sim_run, {"--csv", "no/such/t.csv"},
                  "cannot create the CSV file no/such/t.csv\n"},
        // The unit result files are written with the report and put into
        // place with it: missing, cut or of another size, the run is not whole.
        ErrorCase{"result_file_missing",
                  [](const Dir& d) {
                      sim_run(d);
                      std::filesystem::remove(d / "l1Cres.out");
                  },
                  {},
                  "l1Cres.out is missing: the run that wrote sim.out did not finish writing its "
                  "files; run it again\n"},
        ErrorCase{"result_file_cut_in_a_line",
                  [](const Dir& d) {
                      sim_run(d);
                      std::string t = read_file(d / "l2res.out");
                      write_file(d / "l2res.out", t.substr(0, t.size() - 30));
                  },
                  {},
                  "l2res.out is cut short in line 120: the run that wrote sim.out did not finish "
                  "writing its files; run it again\n"},
        ErrorCase{"result_file_cut_after_a_line",
                  [](const Dir& d) {
                      sim_run(d);
                      std::string t = read_file(d / "l2res.out");
                      // The + 1 keeps the newline of the first line. The second line ends properly
                      // as well, so its 2 fields instead of 7 are the only sign of the cut.
                      write_file(d / "l2res.out", t.substr(0, t.find('\n') + 1) + "7 1.5\n");
                  },
                  {},
                  "l2res.out line 2 holds 2 fields, not 7: the run that wrote sim.out did not "
                  "finish writing its files; run it again\n"},
        ErrorCase{"result_file_of_another_run",
                  [](const Dir& d) {
                      sim_run(d);
                      std::string t = read_file(d / "l1Rres.out");
                      // Repeats the first line at the end. The added line is well formed, so only
                      // the total, 508 + 1 = 509, disagrees with the report.
                      write_file(d / "l1Rres.out", t + t.substr(0, t.find('\n') + 1));
                  },
                  {},
                  "l1Rres.out holds 509 lines, but sim.out reports 508 observed kind-R records: "
                  "the files come from different runs\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
