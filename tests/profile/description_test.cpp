// Profile description files: every fault in the table stops the configure-time
// check (cmake/check_profiles.cmake, which runs the functions of the real
// configuration) and the run-time parser of mlfs_summary with the same
// message, naming the file, the line and what is wrong. A real configuration
// with -DMLFS_PROFILES stops on a bad description and makes the targets of a
// good one.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "matrix/fault.h"
#include "profile/description.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// A valid description; the cases change a line or add one.
const std::string kValid =
    "name = my\n"
    "nW2 = 2\n"
    "nZR = 1\n"
    "nDR = 2\n"
    "nZC = 0\n"
    "nDC = 1\n"
    "xbetaR_layout = full\n";

// Runs a command through the shell in `dir`, standard error with standard output.
ProgramRun shell(const std::string& command, const fs::path& dir) {
    // The redirection is appended to the command text, so it covers the last command in it. cmake
    // prints its errors on standard error, and has_line must find them in the one output string.
    return run_program("/bin/sh", {"-c", command + " 2>&1"}, dir);
}

// Runs the configure-time check on the descriptions `files` (relative to dir).
ProgramRun cmake_check(const fs::path& dir, const std::string& files) {
    // The single quotes keep a list such as a.profile;b.profile in one argument; unquoted, the
    // shell would end the command at the semicolon. The -D definitions must come before -P,
    // because cmake sets them before it runs the script.
    return shell(std::string("'") + MLFS_CMAKE + "' -DMLFS_PROFILES='" + files + "' -DOUT='" +
                     (dir / "out").string() + "' -P '" + MLFS_CHECK_PROFILES + "'",
                 dir);
}

// Whether `line` is a whole line of `output`.
bool has_line(const std::string& output, const std::string& line) {
    // The added leading newline lets the first line of the output match too. A match needs a
    // newline on both sides, so looking for "b" in "ab\n" fails, and so does a message that cmake
    // has wrapped or indented.
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// The message of the run-time parser, or "" when it accepts the text.
std::string parser_message(const std::string& file, const std::string& text) {
    // Only Fault is caught; another exception type leaves the helper and fails the calling test.
    try {
        parse_profile_description(file, text);
    } catch (const Fault& e) {
        // This check does not end the function, so a fault of the wrong kind still returns its
        // text and the caller compares that as well.
        EXPECT_EQ(e.kind, FaultKind::description);
        return e.what();
    }
    return "";
}

// One bad description and the exact message expected for it. The message starts with ":8: " when
// the fault belongs to a line, or with ": " when it belongs to the whole file, as for a missing
// key.
struct FaultCase {
    // Serves only as the label PrintTo shows; the instantiation passes no name generator, so
    // GoogleTest numbers the cases.
    const char* name;
    std::string text;
    std::string message;  // after "my.profile"
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state; each case makes its own scratch folder, so no file carries over from
// one case to the next.
class DescriptionFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DescriptionFault, BothParsersStopWithTheMessage) {
    // The same text goes first to the run-time parser, as a string, and then to the cmake check,
    // as a file. A message changed in one of the two parsers only therefore fails here.
    const FaultCase& c = GetParam();
    const std::string want = "my.profile" + c.message;
    EXPECT_EQ(parser_message("my.profile", c.text), want);

    ScratchDir dir;
    write_file(dir.path() / "my.profile", c.text);
    // The path stays relative to the scratch folder, so that the message begins with plain
    // "my.profile", as it does from the run-time parser.
    ProgramRun r = cmake_check(dir.path(), "my.profile");
    EXPECT_NE(r.exit_status, 0);
    // cmake may print other text around the message, so a whole matching line is enough here,
    // while the run-time parser's message is compared in full.
    EXPECT_TRUE(has_line(r.output, want)) << r.output;
}

// Compared literally, order included: a key added to the parsers, or moved in their list, has to
// be changed here too.
const std::string kKeys =
    "(the keys are name, nW2, nZR, nDR, nZC, nDC, xbetaR_layout, file_L2, file_L1R, file_L1C, "
    "xbetaR, xbetaC, xbetaY, nY2, nYR, nYC)";
// The range "w1 to w2" holds for nW2 = 2, the value in kValid. A case with another nW2 has to
// spell out its own ending, as design_without_covariates does.
const std::string kTerms = "(1 for the constant, w1 to w2 for a level-2 covariate)";

// kValid with line `line` (from 1) replaced by `text` ("" drops it).
std::string with_line(int line, const std::string& text) {
    // The text is rebuilt line by line. Dropping a line moves the later ones up by one, while
    // replacing it keeps their numbers, which the expected messages depend on. A number outside 1
    // to 7 gives kValid back unchanged.
    std::string out;
    size_t start = 0;
    for (int n = 1; start < kValid.size(); ++n) {
        size_t end = kValid.find('\n', start);
        std::string l = kValid.substr(start, end - start);
        if (n != line) out += l + "\n";
        else if (!text.empty()) out += text + "\n";
        // kValid has to end in a newline. Otherwise find would return npos on the last line, npos
        // + 1 wraps to 0, and the loop would start again without end.
        start = end + 1;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionFault,
    ::testing::Values(
        FaultCase{"unknown_key", kValid + "nW3 = 1\n", ":8: unknown key 'nW3' " + kKeys},
        FaultCase{"key_in_other_case", with_line(2, "nw2 = 2"), ":2: unknown key 'nw2' " + kKeys},
        FaultCase{"missing_key", with_line(6, ""), ": missing key 'nDC'"},
        FaultCase{"missing_layout", with_line(7, ""), ": missing key 'xbetaR_layout'"},
        FaultCase{"empty_file", "# nothing but a comment\n\n", ": missing key 'name'"},
        FaultCase{"key_twice", kValid + "\n# again\nnZR = 1\n",
                  ":10: key 'nZR' is given twice (first on line 3)"},
        FaultCase{"line_without_equals", with_line(2, "nW2 2"),
                  ":2: expected 'key = value', not 'nW2 2'"},
        FaultCase{"line_without_key", with_line(2, " = 2"), ":2: expected 'key = value', not '= 2'"},
        FaultCase{"key_without_value", with_line(4, "nDR =   # two"), ":4: key 'nDR' has no value"},
        FaultCase{"count_in_words", with_line(2, "nW2 = two"),
                  ":2: nW2 must be a whole number from 0 to 20, not 'two'"},
        FaultCase{"count_negative", with_line(3, "nZR = -1"),
                  ":3: nZR must be a whole number from 0 to 8, not '-1'"},
        FaultCase{"count_with_fraction", with_line(4, "nDR = 1.5"),
                  ":4: nDR must be a whole number from 0 to 50, not '1.5'"},
        FaultCase{"count_with_sign", with_line(4, "nDR = +2"),
                  ":4: nDR must be a whole number from 0 to 50, not '+2'"},
        FaultCase{"count_below_range", kValid + "nYR = 0\n",
                  ":8: nYR must be a whole number from 1 to 4, not '0'"},
        FaultCase{"outcomes_above_range", kValid + "nY2 = 5\n",
                  ":8: nY2 must be a whole number from 0 to 4, not '5'"},
        // One kind of record, several outcomes, no level-2 outcome.
        FaultCase{"one_kind_with_kind_C_covariates", kValid + "nYC = 0\n",
                  ":6: nDC must be 0 when nYC = 0 (there are no kind-C records)"},
        FaultCase{"one_kind_with_a_kind_C_file",
                  "name = my\nnW2 = 2\nnZR = 1\nnDR = 1\nnZC = 0\nnDC = 0\nnYC = 0\n"
                  "xbetaR_layout = full\nfile_L1C = c.dat\n",
                  ":9: file_L1C cannot be given when nYC = 0 (there are no kind-C records)"},
        FaultCase{"outcome_design_without_outcome", kValid + "nY2 = 0\nxbetaY = 1\n",
                  ":9: xbetaY cannot be given when nY2 = 0 (there is no level-2 outcome)"},
        FaultCase{"design_of_two_outcomes_per_record",
                  with_line(7, "xbetaR = 1 | 1") + "nYR = 2\n",
                  ":7: xbetaR gives 2 groups of terms for the 4 kind-R coefficients (the "
                  "intercept, then one per z-covariate, for each outcome in turn): give one "
                  "group per coefficient, separated by '|'"},
        FaultCase{"count_above_range", with_line(2, "nW2 = 21"),
                  ":2: nW2 must be a whole number from 0 to 20, not '21'"},
        FaultCase{"count_of_many_digits", with_line(5, "nZC = 00000000000000000000001000"),
                  ":5: nZC must be a whole number from 0 to 8, not '00000000000000000000001000'"},
        FaultCase{"count_of_two_words", with_line(5, "nZC = 1 2"),
                  ":5: nZC must be a whole number from 0 to 8, not '1 2'"},
        FaultCase{"unknown_layout", with_line(7, "xbetaR_layout = kronecker"),
                  ":7: xbetaR_layout must be full or first_five_and_constant, not 'kronecker'"},
        FaultCase{"layout_with_two_z_of_kind_R",
                  "name = my\nnW2 = 7\nnZR = 2\nnDR = 1\nnZC = 1\nnDC = 1\n"
                  "xbetaR_layout = first_five_and_constant\n",
                  ":7: xbetaR_layout first_five_and_constant needs nZR = 1, nW2 >= 4 and nYR = 1 "
                  "(here nZR = 2, nW2 = 7, nYR = 1)"},
        FaultCase{"layout_with_three_level2_covariates",
                  "xbetaR_layout = first_five_and_constant\nname = my\nnW2 = 3\nnZR = 1\n"
                  "nDR = 1\nnZC = 1\nnDC = 1\n",
                  ":1: xbetaR_layout first_five_and_constant needs nZR = 1, nW2 >= 4 and nYR = 1 "
                  "(here nZR = 1, nW2 = 3, nYR = 1)"},
        FaultCase{"name_with_a_minus", with_line(1, "name = my-profile"),
                  ":1: name 'my-profile' is not a plain identifier (a letter or '_', then "
                  "letters, digits or '_')"},
        FaultCase{"name_from_a_digit", with_line(1, "name = 3level"),
                  ":1: name '3level' is not a plain identifier (a letter or '_', then letters, "
                  "digits or '_')"},
        FaultCase{"file_in_a_folder", kValid + "file_L2 = data/L2.dat\n",
                  ":8: file_L2 'data/L2.dat' is not a plain file name (letters, digits, '.', "
                  "'_' or '-', no folder)"},
        FaultCase{"file_with_a_blank", kValid + "file_L1C = my C.dat\n",
                  ":8: file_L1C 'my C.dat' is not a plain file name (letters, digits, '.', "
                  "'_' or '-', no folder)"},
        FaultCase{"two_data_files_alike", kValid + "file_L2 = all.dat\nfile_L1C = all.dat\n",
                  ":9: file_L1C 'all.dat' is also the file of file_L2"},
        FaultCase{"data_file_alike_a_default", kValid + "file_L2 = myL1R.dat\n",
                  ":8: file_L1R 'myL1R.dat' is also the file of file_L2"},
        FaultCase{"data_file_alike_the_report", kValid + "file_L1R = my.out\n",
                  ":8: file_L1R 'my.out' is also the name of the report file"},
        FaultCase{"data_file_alike_the_start", kValid + "file_L2 = my.init\n",
                  ":8: file_L2 'my.init' is also the name of the initial-value file"},
        FaultCase{"data_file_alike_a_result_file", "file_L1C = l1Cres.out\n" + kValid,
                  ":1: file_L1C 'l1Cres.out' is also the name of a unit result file"},
        // Names that a run removes at start-up (regression: a data file under
        // one of them was deleted by the run that was to read it).
        FaultCase{"data_file_alike_a_covariance_file", kValid + "file_L2 = my.vcov_observed\n",
                  ":8: file_L2 'my.vcov_observed' is also the name of a covariance file"},
        FaultCase{"data_file_alike_an_imputation_file", kValid + "file_L1R = my.imp_L2\n",
                  ":8: file_L1R 'my.imp_L2' is also the name of an imputation file"},
        FaultCase{"data_file_alike_a_temporary_result_file", kValid + "file_L2 = l2res.out.tmp\n",
                  ":8: file_L2 'l2res.out.tmp' is also the name of the temporary file of a unit "
                  "result file"},
        FaultCase{"data_file_alike_the_temporary_report", kValid + "file_L1C = my.out.tmp\n",
                  ":8: file_L1C 'my.out.tmp' is also the name of the temporary file of the report "
                  "file"},
        // Text longer than 200 bytes is cut (regression: a line of 20 MB was
        // echoed whole).
        FaultCase{"long_line", kValid + std::string(300, 'x') + "\n",
                  ":8: expected 'key = value', not '" + std::string(200, 'x') +
                      "... (300 characters)'"},
        FaultCase{"long_file_name", kValid + "file_L2 = " + std::string(250, 'f') + "/\n",
                  ":8: file_L2 '" + std::string(200, 'f') +
                      "... (251 characters)' is not a plain file name (letters, digits, '.', '_' "
                      "or '-', no folder)"},
        // The level-2 designs of the coefficients and of the level-2 outcome.
        FaultCase{"design_and_layout", kValid + "xbetaR = 1 w1 | 1\n",
                  ":8: give either xbetaR_layout or xbetaR, not both"},
        FaultCase{"design_with_a_group_too_many", with_line(7, "xbetaR = 1 | 1 | w2"),
                  ":7: xbetaR gives 3 groups of terms for the 2 kind-R coefficients (the "
                  "intercept, then one per z-covariate): give one group per coefficient, "
                  "separated by '|'"},
        FaultCase{"design_of_the_outcome_in_two_groups", kValid + "xbetaY = 1 | w1\n",
                  ":8: xbetaY gives 2 groups of terms for the 1 level-2 outcome: give one group "
                  "per outcome, separated by '|'"},
        FaultCase{"design_with_an_unknown_term", with_line(7, "xbetaR = 1 x1 | 1"),
                  ":7: xbetaR: 'x1' is not a term " + kTerms},
        FaultCase{"design_with_a_covariate_out_of_range", kValid + "xbetaC = 1 w3\n",
                  ":8: xbetaC: 'w3' is not a term " + kTerms},
        FaultCase{"design_with_a_leading_zero", kValid + "xbetaY = 1 w01\n",
                  ":8: xbetaY: 'w01' is not a term " + kTerms},
        FaultCase{"design_with_a_semicolon", with_line(7, "xbetaR = 1;w1 | 1"),
                  ":7: xbetaR: '1;w1' is not a term " + kTerms},
        FaultCase{"design_without_covariates",
                  "name = my\nnW2 = 0\nnZR = 0\nnDR = 1\nnZC = 0\nnDC = 1\nxbetaR = w1\n",
                  ":7: xbetaR: 'w1' is not a term (1 for the constant, there are no level-2 "
                  "covariates)"},
        FaultCase{"design_with_a_term_twice", with_line(7, "xbetaR = 1 w2 w2 | 1"),
                  ":7: xbetaR: the term 'w2' is given twice in group 1"},
        FaultCase{"design_with_an_empty_group", with_line(7, "xbetaR = 1 w1 |"),
                  ":7: xbetaR: group 2 has no term (give 1 for a constant mean, or 0 for a mean "
                  "of 0)"},
        FaultCase{"design_with_0_beside_a_term", with_line(7, "xbetaR = 1 w1 | 0 w2"),
                  ":7: xbetaR: group 2 gives 0 (a mean of 0) with other terms: give 0 alone"}));

// The description's text in a message is bounded and printable, however long
// the line and whatever bytes it holds (regression: a line of 20 MB was
// echoed whole, binary bytes included); text of ordinary length, UTF-8 and
// tabs included, is shown as it is.
TEST(Description, EchoedTextIsCutAndEscaped) {
    // The longest stretch of a value that a message shows is 200 bytes. The table has values on
    // both sides of it: 200 bytes appear whole, 201 are cut.
    const std::string head = std::string(200, 'x');
    const struct {
        const char* what;
        // The explicit length 11 in the binary case keeps the final zero byte: "nW2 = 1" is 7
        // bytes and four more follow. Without a length, the string constructor would stop at that
        // zero.
        std::string text;
        // The count in brackets is the full length in bytes: 20 << 20 is 20971520, and 296 letters
        // plus ".out" make 300. For 199 letters and a two-byte character, a cut at 200 would split
        // the character, so only the 199 letters are shown.
        std::string message;  // after "my.profile"
    } cases[] = {
        {"a line of 20 MB", kValid + std::string(20 << 20, 'x') + "\n",
         ":8: expected 'key = value', not '" + head + "... (20971520 characters)'"},
        {"a key of 201 bytes", kValid + std::string(201, 'k') + " = 1\n",
         ":8: unknown key '" + std::string(200, 'k') + "... (201 characters)' " + kKeys},
        {"a value of 200 bytes", with_line(2, "nW2 = " + std::string(200, '9')),
         ":2: nW2 must be a whole number from 0 to 20, not '" + std::string(200, '9') + "'"},
        {"binary bytes", with_line(2, std::string("nW2 = 1\x01\x7f\xff\0", 11)),
         ":2: nW2 must be a whole number from 0 to 20, not '1\\x01\\x7F\\xFF\\x00'"},
        {"UTF-8 and a tab", with_line(1, "name = caf\xc3\xa9\tbar"),
         ":1: name 'caf\xc3\xa9\tbar' is not a plain identifier (a letter or '_', then letters, "
         "digits or '_')"},
        {"a cut that would split a character", with_line(1, "name = " + std::string(199, 'a') + "\xc3\xa9"),
         ":1: name '" + std::string(199, 'a') +
             "... (201 characters)' is not a plain identifier (a letter or '_', then letters, "
             "digits or '_')"},
        {"a file name of 300 bytes", kValid + "file_L2 = " + std::string(296, 'f') + ".out\nfile_L1R = " +
                                         std::string(296, 'f') + ".out\n",
         ":9: file_L1R '" + std::string(200, 'f') + "... (300 characters)' is also the file of file_L2"},
    };
    for (const auto& c : cases) {
        // Adds the label to a failure message; the loop runs inside one test, which otherwise
        // would not say which row failed.
        SCOPED_TRACE(c.what);
        // Only the run-time parser is called here; the cmake check is not run on these texts.
        EXPECT_EQ(parser_message("my.profile", c.text), "my.profile" + c.message);
    }
}

// What mlfs --profile, mlfs_summary --profile and mlfs_shape_read read: a
// FIFO, a device or a folder is refused without a read that would wait or
// never end (regression: a FIFO blocked the reader).
TEST(Description, ReadingRefusesWhatIsNotARegularFile) {
    ScratchDir dir;
    const fs::path fifo = dir.path() / "fifo.profile", folder = dir.path() / "folder.profile";
    // The test stops if the FIFO cannot be made, since the first case below would then meet a
    // missing file instead of a FIFO.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // Opening a FIFO for reading waits until a writer comes, and /dev/zero never reaches an end of
    // file. A reader that tried either would hang this test rather than fail it, so the kind has
    // to be found out before the read.
    const struct {
        std::string file;
        const char* kind;
    } cases[] = {{fifo.string(), "a FIFO"}, {folder.string(), "a folder"}, {"/dev/zero", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            read_profile_description(c.file);
            // Reached only when the read returns normally, which is itself the failure; without
            // this line a file that was accepted would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const Fault& e) {
            // The message names the path as it was passed in and has no line number, because no
            // line was read.
            EXPECT_EQ(std::string(e.what()), c.file + ": cannot read the profile description: it is " +
                                                 c.kind + ", not a regular file");
        }
    }
}

// Faults that only a build can have: the name against the other profiles of
// the same configuration and against the project's own targets.
struct ClashCase {
    const char* name;
    // The position in the vector decides the file name, so the message has to name the file by
    // that letter.
    std::vector<std::string> texts;  // a.profile, b.profile, ...
    // The complete line, file name included, unlike FaultCase::message, because the fault can lie
    // in any of the files.
    std::string message;
};

// Gives GoogleTest the case's label to print in place of the bytes of the struct.
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class DescriptionClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(DescriptionClash, ConfigureTimeCheckStopsWithTheMessage) {
    const ClashCase& c = GetParam();
    ScratchDir dir;
    std::string files;
    for (size_t i = 0; i < c.texts.size(); ++i) {
        // Index 0 gives a.profile and index 1 gives b.profile, so the single letter is enough for
        // up to 26 files.
        std::string f = std::string(1, char('a' + i)) + ".profile";
        write_file(dir.path() / f, c.texts[i]);
        // The semicolon is cmake's list separator, so MLFS_PROFILES arrives as one list with the
        // files in this order.
        files += (i > 0 ? ";" : "") + f;
        // The run-time parser sees one file at a time and has to accept each. This shows that the
        // error expected below comes from the configuration as a whole and not from a fault in one
        // text.
        EXPECT_EQ(parser_message(f, c.texts[i]), "") << "each file is valid on its own";
    }
    ProgramRun r = cmake_check(dir.path(), files);
    EXPECT_NE(r.exit_status, 0);
    // The name of the test says which of the two parsers is meant: the run-time parser has no part
    // in this message.
    EXPECT_TRUE(has_line(r.output, c.message)) << r.output;
}

// The messages print the path of a shipped profile in normal form, so parts such as "." or "x/.."
// are folded away before the comparison.
const std::string kSource = fs::path(MLFS_SOURCE_DIR).lexically_normal().string();
// The common ending of the messages for names the project keeps for itself. Three cases use it: an
// exact name, summary, and the prefixes simulate_ and test_.
const std::string kReserved =
    "is taken by this project's own programs and libraries (summary, matrix and the names "
    "beginning with core_, simulate_, summary_, test_ or bench_)";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionClash,
    ::testing::Values(
        ClashCase{"two_profiles_of_one_name",
                  {kValid, "# another\n" + with_line(2, "nW2 = 3")},
                  "b.profile:2: name 'my' clashes with the profile described in a.profile"},
        ClashCase{"name_of_a_shipped_profile",
                  {with_line(1, "name = sim")},
                  "a.profile:1: name 'sim' clashes with the profile described in " + kSource +
                      "/profiles/sim.profile"},
        ClashCase{"name_of_the_program_mlfs_w",
                  {with_line(1, "name = w")},
                  "a.profile:1: name 'w' clashes with the profile described in " + kSource +
                      "/profiles/L1Cw8Rw1R2A.profile"},
        ClashCase{"name_of_the_summary", {with_line(1, "name = summary")},
                  "a.profile:1: name 'summary' " + kReserved},
        ClashCase{"name_of_a_simulator", {with_line(1, "name = simulate_sim")},
                  "a.profile:1: name 'simulate_sim' " + kReserved},
        ClashCase{"name_of_the_test_profiles", {with_line(1, "name = test_ri")},
                  "a.profile:1: name 'test_ri' " + kReserved},
        // A mean of 0 is for shapes read at run time, not for a program
        // built for the first model.
        ClashCase{"mean_of_0_in_a_built_program", {with_line(7, "xbetaR = 1 w1 | 0")},
                  "a.profile:7: xbetaR: group 2 is 0 (a mean of 0), which a program built for a "
                  "profile does not take: run this shape through mlfs --profile"}));

// Comments anywhere, blanks around keys and values, CRLF line ends, leading
// zeros, keys in any order and the default file names.
TEST(Description, LayoutOfAValidFile) {
    // The last line has no line end at all, and the layout key comes before the counts it depends
    // on, so its conditions can be judged only once the whole text has been read.
    const std::string text =
        "# my profile\r\n"
        "\r\n"
        "  xbetaR_layout=first_five_and_constant   # row 0: 1, w1..w4\r\n"
        "nDC = 08\r\n"
        "name\t=\tmy_2\r\n"
        "nW2 = 4\r\n"
        "nZR = 1\r\n"
        "nDR = 1\r\n"
        "nZC = 0\r\n"
        "file_L1R = R-records.v1.txt";
    ProfileDescription d = parse_profile_description("my.profile", text);
    EXPECT_EQ(d.name, "my_2");
    EXPECT_EQ(d.nW2, 4);
    EXPECT_EQ(d.nZR, 1);
    EXPECT_EQ(d.nDR, 1);
    EXPECT_EQ(d.nZC, 0);
    // The leading zero does not make the number octal, in which 08 would be invalid.
    EXPECT_EQ(d.nDC, 8);
    // Index 0 is the constant and index j is wj. The intercept takes 1 and w1 to w4, and the slope
    // of the one z-covariate takes the constant alone.
    EXPECT_EQ(d.xbetaR, (Level2Design{{0, 1, 2, 3, 4}, {0}}));
    // No xbetaC was given, so the one kind-C coefficient gets the constant and all nW2 = 4
    // covariates.
    EXPECT_EQ(d.xbetaC, (Level2Design{{0, 1, 2, 3, 4}}));
    // The default is the profile's name followed directly by "L2.dat", with no separator: my_2
    // becomes my_2L2.dat.
    EXPECT_EQ(d.file_L2, "my_2L2.dat");
    EXPECT_EQ(d.file_L1R, "R-records.v1.txt");
    EXPECT_EQ(d.file_L1C, "my_2L1C.dat");

    ScratchDir dir;
    write_file(dir.path() / "my.profile", text);
    ProgramRun r = cmake_check(dir.path(), "my.profile");
    // Stops here on failure, because the generated files read below would not exist.
    ASSERT_EQ(r.exit_status, 0) << r.output;
    std::string header = read_file(dir.path() / "out" / "include" / "profile" / "profile_my_2.h");
    // Each pair of xbetaR is a coefficient and the index of its covariate, one pair per column of
    // the design: five columns for coefficient 0, then one for coefficient 1. The text leaves out
    // nY2, nYR and nYC, so the header has to show their default of 1.
    for (const char* line :
         {"struct Profile_my_2 {", "name = \"my_2\";", "nW2 = 4;", "nZR = 1, nZC = 0;",
          "nDR = 1, nDC = 8;", "nY2 = 1, nYR = 1, nYC = 1;",
          "xbetaR[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}};", "file_L2 = \"my_2L2.dat\";", "file_L1R = \"R-records.v1.txt\";",
          "file_L1C = \"my_2L1C.dat\";", "file_init = \"my_2.init\";", "file_itr = \"my_2.itr\";"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // This header lies in a folder named after the profile and gives the profile's type the common
    // name ModelProfile, so code can use that name whichever profile it is built for.
    EXPECT_NE(read_file(dir.path() / "out" / "my_2" / "profile" / "selected_profile.h")
                  .find("using ModelProfile = Profile_my_2;"),
              std::string::npos);
}

// The design keys: each coefficient's terms in the order given, the columns
// of the generated header in that order, the keys in any order and with
// blanks anywhere around the terms; a group 0 is a row without columns (a
// mean of 0), in a shape of the general model as the configure-time check
// reads it.
TEST(Description, DesignKeysGiveEachCoefficientItsTerms) {
    // xbetaY names w2 before nW2 has been given, so a term can be checked against its range only
    // after the whole text has been read.
    const std::string text =
        "xbetaY = w2\n"
        "name = my\nnW2 = 3\nnZR = 2\nnDR = 1\nnZC = 1\nnDC = 1\n"
        "xbetaR =1 w1 w3|1|  w2 1 \n"
        "xbetaC = 1 | w3\n";
    ProfileDescription d = parse_profile_description("my.profile", text);
    // One inner list per coefficient, here the intercept and two slopes because nZR = 2. The last
    // group was written "w2 1" and stays {2, 0}: sorting it would change which column belongs to
    // which term.
    EXPECT_EQ(d.xbetaR, (Level2Design{{0, 1, 3}, {0}, {2, 0}}));
    EXPECT_EQ(d.xbetaC, (Level2Design{{0}, {3}}));
    EXPECT_EQ(d.xbetaY, (Level2Design{{2}}));

    ScratchDir dir;
    write_file(dir.path() / "my.profile", text);
    ProgramRun r = cmake_check(dir.path(), "my.profile");
    ASSERT_EQ(r.exit_status, 0) << r.output;
    std::string header = read_file(dir.path() / "out" / "include" / "profile" / "profile_my.h");
    // The groups are laid end to end as pairs of coefficient and covariate: {0, 1, 3}, {0} and {2,
    // 0} give 3 + 1 + 2 = 6 columns for xbetaR.
    for (const char* line :
         {"xbetaR[][2] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {2, 2}, {2, 0}};",
          "xbetaC[][2] = {{0, 0}, {1, 3}};", "xbetaY[][2] = {{0, 2}};"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // Two outcomes with one z-covariate make 2 * (1 + 1) = 4 coefficients, hence four groups. As
    // nYC = 0 rules out kind-C covariates, nDC has to be 0 here.
    const std::string zero = "name = my0\nnW2 = 1\nnZR = 1\nnDR = 0\nnYC = 0\nnZC = 0\nnDC = 0\n"
                             "nY2 = 0\nnYR = 2\nxbetaR = 1 | 0 | 1 w1 |  0 \n";
    // A group written as 0 becomes an empty list, which differs from {0}, the constant term.
    EXPECT_EQ(parse_profile_description("my0.profile", zero).xbetaR,
              (Level2Design{{0}, {}, {0, 1}, {}}));
    write_file(dir.path() / "my0.profile", zero);
    r = cmake_check(dir.path(), "my0.profile");
    ASSERT_EQ(r.exit_status, 0) << r.output;
    // Coefficients 1 and 3 have no pair, and the others keep their own numbers: the second filled
    // group is still coefficient 2, not 1.
    EXPECT_NE(read_file(dir.path() / "out" / "include" / "profile" / "profile_my0.h")
                  .find("xbetaR[][2] = {{0, 0}, {2, 0}, {2, 1}};"),
              std::string::npos);
}

TEST(Description, ShippedDescriptionsHaveTheShippedDimensions) {
    // Read from the source tree, so an edit to a shipped description that changes one of the
    // compared values has to be matched here.
    ProfileDescription sim =
        read_profile_description(std::string(MLFS_SOURCE_DIR) + "/profiles/sim.profile");
    ProfileDescription w =
        read_profile_description(std::string(MLFS_SOURCE_DIR) + "/profiles/L1Cw8Rw1R2A.profile");
    EXPECT_EQ(sim.name, "sim");
    EXPECT_EQ(w.name, "L1Cw8Rw1R2A");
    // Compared as one list, so that a failure shows all five dimensions together.
    EXPECT_EQ((std::vector<int>{sim.nW2, sim.nZR, sim.nDR, sim.nZC, sim.nDC}),
              (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ((std::vector<int>{w.nW2, w.nZR, w.nDR, w.nZC, w.nDC}),
              (std::vector<int>{7, 1, 5, 3, 8}));
    EXPECT_EQ(sim.xbetaR, (Level2Design{{0, 1}, {0, 1}}));
    EXPECT_EQ(w.xbetaR, (Level2Design{{0, 1, 2, 3, 4}, {0}}));
    // The arguments are rows and columns: 4 is the intercept plus nZC = 3, and 8 is the constant
    // plus nW2 = 7.
    EXPECT_EQ(w.xbetaC, full_design(4, 8));
    EXPECT_EQ(sim.file_L2 + " " + sim.file_L1R + " " + sim.file_L1C,
              "simL2.dat simL1R.dat simL1C.dat");
    // These names do not follow the default pattern, which would give L1Cw8Rw1R2AL2.dat for the
    // first, so the description has to set them itself.
    EXPECT_EQ(w.file_L2 + " " + w.file_L1R + " " + w.file_L1C, "L2wA.dat L1Rw1.dat L1Cw8.dat");
}

// The real configuration: a relative path in MLFS_PROFILES is taken from the
// folder cmake runs in; a bad description stops it with the message, a good
// one gets its program and simulator and is kept in the cache by its
// absolute path.
TEST(Description, ConfigurationWithUserProfiles) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "mine");
    write_file(dir.path() / "mine" / "good.profile", kValid);
    // One above the largest nDR allowed, 50, so that this line is the only fault in the file.
    write_file(dir.path() / "mine" / "bad.profile", with_line(4, "nDR = 51"));
    // Ends in "-B " so that each call adds its own build folder first. Separate folders keep the
    // cached MLFS_PROFILES of one configuration from reaching the next.
    const std::string configure = std::string("'") + MLFS_CMAKE + "' -S '" + MLFS_SOURCE_DIR +
                                  "' -DMLFS_BUILD_TESTS=OFF -B ";

    // The good file comes first, so the check has to go on past a valid description to reach the
    // faulty one.
    ProgramRun bad = shell(configure + "build-bad -DMLFS_PROFILES='mine/good.profile;mine/bad.profile'",
                           dir.path());
    EXPECT_NE(bad.exit_status, 0);
    // The message is expected with the absolute path, although the command gave a relative one.
    const std::string where = (dir.path() / "mine" / "bad.profile").string();
    EXPECT_TRUE(has_line(bad.output, where + ":4: nDR must be a whole number from 0 to 50, not '51'"))
        << bad.output;

    ProgramRun good = shell(configure + "build-good -DMLFS_PROFILES=mine/good.profile", dir.path());
    ASSERT_EQ(good.exit_status, 0) << good.output;
    // The newline at the end makes this the whole cache value. A relative path kept there would be
    // looked up from a different place when cmake is next run in another folder.
    EXPECT_NE(read_file(dir.path() / "build-good" / "CMakeCache.txt")
                  .find("MLFS_PROFILES:STRING=" + (dir.path() / "mine" / "good.profile").string() +
                        "\n"),
              std::string::npos);
    // The help target lists the targets without building them. The "... " before each name is the
    // form the Makefile generators print.
    ProgramRun targets =
        shell(std::string("'") + MLFS_CMAKE + "' --build build-good --target help", dir.path());
    ASSERT_EQ(targets.exit_status, 0) << targets.output;
    // The shipped programs must still be there, since user profiles are added to them. The prefix
    // and the newline make each match a whole name, so mlfs_my is not found inside a longer one.
    for (const char* t : {"mlfs_my", "mlfs_simulate_my", "mlfs_core_my", "mlfs_sim", "mlfs_w"})
        EXPECT_NE(targets.output.find(std::string("... ") + t + "\n"), std::string::npos) << t;

    // A profile of the general model (two outcomes per record, one kind):
    // its program is the core for shapes read at run time with the
    // description compiled in; there is no core of its own and no simulator.
    write_file(dir.path() / "mine" / "two.profile",
               "name = two\nnW2 = 1\nnZR = 1\nnDR = 1\nnZC = 0\nnDC = 0\nnYR = 2\nnYC = 0\n"
               "xbetaR_layout = full\n");
    ProgramRun general =
        shell(configure + "build-two -DMLFS_PROFILES=mine/two.profile", dir.path());
    ASSERT_EQ(general.exit_status, 0) << general.output;
    ProgramRun general_targets =
        shell(std::string("'") + MLFS_CMAKE + "' --build build-two --target help", dir.path());
    EXPECT_NE(general_targets.output.find("... mlfs_two\n"), std::string::npos);
    // Equality with npos means the target is absent; the check for mlfs_two above shows that the
    // list was printed at all.
    EXPECT_EQ(general_targets.output.find("... mlfs_simulate_two\n"), std::string::npos);
    EXPECT_EQ(general_targets.output.find("... mlfs_core_two\n"), std::string::npos);
    // Finding a count from the description in the generated source shows that the text itself was
    // compiled in.
    EXPECT_NE(read_file(dir.path() / "build-two" / "profiles" / "two" / "general_main.cpp")
                  .find("nYR = 2"),
              std::string::npos);
}

}  // namespace
