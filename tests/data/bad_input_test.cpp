// Broken input through the real program: every case starts from a valid
// data set, breaks one thing, and checks the exact message, exit status 1,
// the seven output files left empty and no result files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "data_set.h"
#include "profile/model_profile.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

const std::string F2 = ModelProfile::file_L2;
const std::string FR = ModelProfile::file_L1R;
const std::string FC = ModelProfile::file_L1C;
const std::string FI = ModelProfile::file_init;

using Edit = std::function<void(DataSet&)>;
using After = std::function<void(const fs::path&)>;
using Records = std::vector<Tokens> DataSet::*;

// The level-2 file for the cases of a broken level-2 covariate; a profile
// without level-2 covariates has them in the kind-C file instead.
const Records kW = nW2 > 0 ? &DataSet::l2 : &DataSet::l1c;
// Chosen by the same condition as kW, so that the expected message names the file that was edited.
const std::string FW = nW2 > 0 ? F2 : FC;

// One case. The edit and the change to the folder may each be empty, and the run then skips that
// step. The last three members have defaults, so most cases list only the first four.
struct BadInput {
    std::string name;
    Edit edit;            // change to the records before they are written
    After after;          // change to the folder after the files are written
    std::string output;   // the program's whole standard output
    // The message comes at the start of the first pass, after its block.
    bool after_first_pass_block = false;
    size_t outputs_created = 7;  // output files created, in their order, before the stop
    bool needs_non_root = false;  // file permissions do not bind root
};

// Replaces one token, with record and position counted from 0: put(&DataSet::l2, 2, 0, "12x")
// changes the ID of the third level-2 record. The arguments are captured by value because the edit
// runs long after this call has returned.
Edit put(Records file, size_t record, size_t position, std::string token) {
    return [=](DataSet& d) { (d.*file)[record].at(position) = token; };
}
// Reaches the last token whatever the number of covariates in the profile, where a fixed position
// would not.
Edit put_last(Records file, size_t record, std::string token) {
    return [=](DataSet& d) { (d.*file)[record].back() = token; };
}
// Applies a before b, for cases that ask which of two faults is reported.
Edit both(Edit a, Edit b) {
    return [=](DataSet& d) { a(d); b(d); };
}
After remove(std::string name) {
    return [=](const fs::path& dir) { fs::remove(dir / name); };
}
// Leaves a directory under the file's name. Removing a name that does not exist is no error, so
// this also serves for output files, which the data set does not contain.
After make_directory(std::string name) {
    return [=](const fs::path& dir) {
        fs::remove(dir / name);
        fs::create_directory(dir / name);
    };
}

// Records are counted from 1 in messages but from 0 in put, so an edit of record 2 is expected as
// record 3.
std::string in_record(long record, const std::string& file) {
    return " in record " + std::to_string(record) + " of " + file;
}
std::string bad_id(const std::string& shown, long record, const std::string& file) {
    return "\nInvalid ID \"" + shown + "\"" + in_record(record, file) +
           ": not a whole number in the 32-bit range!\n";
}
std::string bad_covariate(const std::string& shown, long record, const std::string& file) {
    return "\nInvalid covariate \"" + shown + "\"" + in_record(record, file) + ": not a number!\n";
}
std::string bad_outcome(const std::string& shown, long record, const std::string& file) {
    return "\nInvalid outcome value \"" + shown + "\"" + in_record(record, file) +
           ": neither a number nor a missing mark!\n";
}
std::string not_finite(const std::string& shown, long record, const std::string& file) {
    return "\nNumber \"" + shown + "\"" + in_record(record, file) + " is not finite!\n";
}
std::string cannot_open(const std::string& file) { return "\nCannot open input file " + file + "!\n"; }
// The line printed when the first pivot is zero. Both cases that use it add a second line, which
// tells the matrices apart: v211 or sgCC.
std::string chol_zero_pivot() {
    return "\nRow i = 0 causes singularity with L(i,i)=0.000000, x(i,i)=0.000000 in chol()!\n";
}

// Builds the cases from one valid data set, which also supplies the record counts that some
// messages quote.
std::vector<BadInput> bad_inputs() {
    const DataSet base = make_data_set();
    const size_t n2 = base.l2.size(), nR = base.l1r.size(), nC = base.l1c.size();
    std::string digits;
    // Ten digits a thousand times: a token of 10000 characters, of which the message shows the
    // first 40 and the length.
    for (int i = 0; i < 1000; ++i) digits += "1234567890";
    const std::string big = "1" + std::string(9999, '0');  // 1e9999: overflows a double
    // The head is cut after 40 input bytes, not 40 printed characters: each NUL is shown as four
    // characters, so the expected text is 160 long.
    std::string nul_shown;
    for (int i = 0; i < 40; ++i) nul_shown += "\\x00";
    std::string init_without_sgCC = base.init;
    // Spoils the last 1 of the initial values, which belongs to sgCC. The matrices before it are
    // still read, so the expected message names sgCC and not v211.
    init_without_sgCC.replace(init_without_sgCC.rfind('1'), 1, "x");

    // Several cases fix which fault wins. In duplicate_before_bad_token the repeated 101 stands in
    // record 3 and the bad ID in record 5, so duplicates must be found while records are read. The
    // ID 000102 repeats 102 because IDs are compared as numbers. Three MiB of digits is 3145728
    // characters, past the 1048576 limit, and so counts as a bad outcome and not as an infinite
    // number. The output cases expect 0 files before the report file and 6 before the iteration
    // file.
    return {
        {"missing_level2_file", {}, remove(F2), cannot_open(F2)},
        {"missing_L1R_file", {}, remove(FR), cannot_open(FR)},
        {"unreadable_L1R_file", {},
         [](const fs::path& dir) { ::chmod((dir / FR).c_str(), 0); }, cannot_open(FR), false, 7,
         true},
        {"directory_as_L1C_file", {}, make_directory(FC), "\nCannot read input file " + FC + "!\n"},
        {"empty_level2_file", [](DataSet& d) { d.l2.clear(); }, {},
         "\nNo level-2 units in " + F2 + "!\n"},
        {"white_space_level2_file", {},
         [](const fs::path& dir) { write_file(dir / F2, " \t\r\n\n \v\f\n"); },
         "\nNo level-2 units in " + F2 + "!\n"},
        {"id_with_letters", put(&DataSet::l2, 2, 0, "12x"), {}, bad_id("12x", 3, F2)},
        {"id_beyond_32_bits", put(&DataSet::l1r, 4, 0, "99999999999"), {},
         bad_id("99999999999", 5, FR)},
        {"id_one_beyond_int_max", put(&DataSet::l2, 0, 0, "2147483648"), {},
         bad_id("2147483648", 1, F2)},
        {"id_lone_minus", put(&DataSet::l1c, 0, 0, "-"), {}, bad_id("-", 1, FC)},
        {"id_of_10000_digits", put(&DataSet::l2, 9, 0, digits), {},
         bad_id(digits.substr(0, 40) + "... (10000 characters)", 10, F2)},
        // A file run over by NUL bytes (as a full disk can leave it) is one
        // endless token: its head is shown and the rest never held in memory.
        {"id_of_3_MiB_of_nul_bytes", put(&DataSet::l2, 4, 0, std::string(3 << 20, '\0')), {},
         bad_id(nul_shown + "... (more than 1048576 characters)", 5, F2)},
        {"outcome_of_3_MiB_of_digits", put(&DataSet::l1r, 6, 1, std::string(3 << 20, '7')), {},
         bad_outcome(std::string(40, '7') + "... (more than 1048576 characters)", 7, FR)},
        {"covariate_with_letters", put(kW, 1, 2, "1.5x"), {}, bad_covariate("1.5x", 2, FW)},
        {"covariate_NA", put(&DataSet::l1r, 2, 2, "NA"), {}, bad_covariate("NA", 3, FR)},
        {"covariate_lone_minus", put_last(&DataSet::l1c, 3, "-"), {}, bad_covariate("-", 4, FC)},
        {"covariate_inf", put_last(kW, 8, "inf"), {}, not_finite("inf", 9, FW)},
        {"covariate_nan", put_last(&DataSet::l1r, 7, "nan"), {}, not_finite("nan", 8, FR)},
        {"covariate_of_10000_digits", put(&DataSet::l1c, 5, 2, big), {},
         not_finite(big.substr(0, 40) + "... (10000 characters)", 6, FC)},
        {"covariate_not_text", put(&DataSet::l1c, 6, 2, "\xff\xfe"), {},
         bad_covariate("\\xFF\\xFE", 7, FC)},
        {"covariate_with_nul_byte", put(&DataSet::l1r, 1, 2, std::string("2\0" "5", 3)), {},
         bad_covariate("2\\x005", 2, FR)},
        {"covariate_with_quote_and_backslash", put(kW, 4, 2, "1\"\\"), {},
         bad_covariate("1\\x22\\x5C", 5, FW)},
        {"outcome_with_letters", put(&DataSet::l2, 5, 1, "1.5x"), {}, bad_outcome("1.5x", 6, F2)},
        {"outcome_sign_then_letter", put(&DataSet::l1r, 6, 1, "-x"), {}, bad_outcome("-x", 7, FR)},
        {"outcome_1e999", put(&DataSet::l1c, 7, 1, "1e999"), {}, not_finite("1e999", 8, FC)},
        {"outcome_minus_inf", put(&DataSet::l2, 3, 1, "-inf"), {}, not_finite("-inf", 4, F2)},
        {"level2_ends_after_id", [](DataSet& d) { d.l2.back().resize(1); }, {},
         "\nFile " + F2 + " ends inside record " + std::to_string(n2) + "!\n"},
        {"L1C_ends_after_outcome", [](DataSet& d) { d.l1c.back().resize(2); }, {},
         "\nFile " + FC + " ends inside record " + std::to_string(nC) + "!\n"},
        {"duplicate_before_bad_token",
         both(put(&DataSet::l2, 2, 0, "101"), put(&DataSet::l2, 4, 0, "bad")), {},
         "Double Entries of Level-2 ID 101!\n"},
        {"duplicate_with_leading_zeros", put(&DataSet::l2, 3, 0, "000102"), {},
         "Double Entries of Level-2 ID 102!\n"},
        {"unknown_L1R_id", put(&DataSet::l1r, 3, 0, "999"), {},
         "\nL2 ID 999 IN L1R Input Does Not Exist in L2 List!\n"},
        {"unknown_L1C_id_int_min", put(&DataSet::l1c, 10, 0, "-2147483648"), {},
         "\nL2 ID -2147483648 IN L1C Input Does Not Exist in L2 List!\n"},
        {"L1R_error_before_missing_L1C", put(&DataSet::l1r, 0, 0, "x"), remove(FC),
         bad_id("x", 1, FR)},
        // The two level-1 files may be read at the same time; the kind-R
        // file's fault still comes first, however late in its file.
        {"late_L1R_error_before_early_L1C_error",
         both(put_last(&DataSet::l1r, nR - 1, "1.5x"), put(&DataSet::l1c, 0, 0, "x")), {},
         bad_covariate("1.5x", static_cast<long>(nR), FR)},
        {"directory_as_report_file", {}, make_directory(ModelProfile::file_out),
         "\nCannot create output file " + std::string(ModelProfile::file_out) + "!\n", false, 0},
        {"directory_as_iteration_file", {}, make_directory(ModelProfile::file_itr),
         "\nCannot create output file " + std::string(ModelProfile::file_itr) + "!\n", false, 6},
        {"missing_init_file", {}, remove(FI), "\nCannot open initial-value file " + FI + "!\n"},
        {"directory_as_init_file", {}, make_directory(FI),
         "\nCannot read initial-value file " + FI + "!\n"},
        {"init_not_numbers", [](DataSet& d) { d.init = "abc\n"; }, {},
         chol_zero_pivot() + "\nMatrix, v211 in update_par(), Not Positive Definite!!!\n", true},
        {"init_without_sgCC", [=](DataSet& d) { d.init = init_without_sgCC; }, {},
         chol_zero_pivot() + "\nMatrix, sgCC in update_par(), Not Positive Definite!!!\n", true},
    };
}

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputRun : public testing::TestWithParam<BadInput> {};

// Runs each case once per thread count, each time in a new folder, so that no file from the first
// run can satisfy or spoil the checks of the second.
TEST_P(BadInputRun, StopsWithItsMessageAndWritesNothing) {
    const BadInput& c = GetParam();
    // Root can open a file whose mode is 0, so the expected message would not appear.
    if (c.needs_non_root && ::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // One thread reads the files one after another, several read the two
    // level-1 files at the same time: the same first fault either way.
    for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("MLFS_THREADS=") + threads);
    ScratchDir dir;
    DataSet data = make_data_set();
    // The edit changes the records in memory and must come before they are written. The change to
    // the folder acts on the written files and must come after.
    if (c.edit) c.edit(data);
    write_data_set(data, dir.path());
    if (c.after) c.after(dir.path());

    ProgramRun run = run_estimator_in(dir.path(), {std::string("MLFS_THREADS=") + threads});
    EXPECT_EQ(run.exit_status, 1);
    // Faults in the initial values show only once the first pass has begun, so the output holds
    // that pass's block and is checked at its two ends instead of as a whole.
    if (c.after_first_pass_block) {
        EXPECT_TRUE(run.output.starts_with("\nIter. # 0\n")) << run.output.substr(0, 200);
        // The first heading starts at position 1, after the line break. Searching from 2 passes
        // over it and finds a second heading if another pass was begun.
        EXPECT_EQ(run.output.find("Iter. #", 2), std::string::npos);
        EXPECT_TRUE(run.output.ends_with(c.output)) << run.output;
    } else {
        EXPECT_EQ(run.output, c.output);
    }
    const auto outputs = run_output_files();
    // Only the files created before the stop are checked: a count of 6 leaves out the seventh,
    // which is a directory in that case, and a count of 0 skips the loop.
    for (size_t i = 0; i < c.outputs_created; ++i) {
        const fs::path file = dir.path() / outputs[i];
        // ASSERT, because file_size would throw for a file that is not there.
        ASSERT_TRUE(fs::is_regular_file(file)) << outputs[i];
        EXPECT_EQ(fs::file_size(file), 0u) << outputs[i];
    }
    for (const auto& name : result_files()) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    }
}

// The case names become parts of test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadInputRun, testing::ValuesIn(bad_inputs()),
                         [](const auto& info) { return info.param.name; });

// The counterpart of the cases above: the same data set without a fault must run to its end, so
// their failures come from the one thing each of them breaks.
TEST(ValidInputRun, EndsNormallyAndWritesAllTenFiles) {
    ScratchDir dir;
    write_data_set(make_data_set(), dir.path());
    ProgramRun run = run_estimator_in(dir.path());
    // On failure shows at most the last 2000 characters, where the reason stands: an output of
    // 5000 is cut at 3000, and a shorter one than 2000 is shown whole.
    EXPECT_EQ(run.exit_status, 0) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    auto files = run_output_files();
    for (const auto& name : result_files()) files.push_back(name);
    for (const auto& name : files) {
        const fs::path file = dir.path() / name;
        ASSERT_TRUE(fs::is_regular_file(file)) << name;
        // The reverse of the broken runs, where the same output files must be empty and the result
        // files absent.
        EXPECT_GT(fs::file_size(file), 0u) << name;
    }
}

}  // namespace
