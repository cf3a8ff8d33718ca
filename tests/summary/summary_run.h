// Running mlfs_summary on the stored runs under fixtures/, and reading what
// it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SummaryRun {
    int exit_status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs mlfs_summary with `args` in `dir`.
SummaryRun run_summary(const std::filesystem::path& dir, const std::vector<std::string>& args = {});

// A stored run: "sim" or "w", the folder under fixtures/ and its file stem.
struct StoredRun {
    const char* folder;   // "sim" or "w"
    const char* stem;     // "sim" or "L1Cw8Rw1R2A"
    const char* program;  // the estimator that made it
    int nalpha, d2, npar;
};
extern const StoredRun stored_sim;
extern const StoredRun stored_w;

std::filesystem::path fixture_dir(const StoredRun& run);
// The ten output files of a run of this profile: the seven, report first,
// and the three unit result files.
std::vector<std::string> output_files(const StoredRun& run);
// The four input files of the stored run.
std::vector<std::string> input_files(const StoredRun& run);
// Copies the named files of the stored run into `dir`.
void copy_files(const StoredRun& run, const std::vector<std::string>& names,
                const std::filesystem::path& dir);

// All white-space separated numbers of a file.
std::vector<double> read_all_numbers(const std::filesystem::path& path);
// Writes a rows x cols matrix as the estimator does ("%15.10f " per number).
void write_matrix(const std::filesystem::path& path, const std::vector<double>& a, int rows,
                  int cols);

// Writes an npar x npar covariance as the estimator does with MLFS_SE=observed:
// the line of the estimates in the folder of `path` (the final-value files
// of the profile `stem` there), then "%24.16e" per number.
void write_covariance(const std::filesystem::path& path, const std::string& stem,
                      const std::vector<double>& a, int n);
// The numbers of such a file, after its first line.
std::vector<double> read_covariance(const std::filesystem::path& path);

// A CSV file split into records of fields (RFC 4180 quoting).
std::vector<std::vector<std::string>> parse_csv(const std::string& text);
// A CSV number field: NaN for NA.
double csv_number(const std::string& field);
