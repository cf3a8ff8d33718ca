// The three per-unit result files of a normal run: line format, order, and
// the observed values they repeat from the input files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data_set.h"
#include "profile/model_profile.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

std::string fixed(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%15.10f ", x);
    return buf;
}

struct Line {
    int id = 0;
    std::vector<std::string> fields;  // each number as written, with its blank
};

// Splits a result file into lines of "%d " and `count` numbers each written
// as "%15.10f "; a line that does not have exactly that form fails the test.
std::vector<Line> parse(const std::string& text, int count) {
    std::vector<Line> lines;
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        SCOPED_TRACE("line " + std::to_string(lines.size() + 1) + ": " + line);
        Line parsed;
        char* p = nullptr;
        parsed.id = static_cast<int>(std::strtol(line.c_str(), &p, 10));
        EXPECT_EQ(line.substr(0, static_cast<size_t>(p - line.c_str()) + 1),
                  std::to_string(parsed.id) + " ");
        const char* field = p + 1;
        for (int k = 0; k < count; ++k) {
            char* after = nullptr;
            double x = std::strtod(field, &after);
            EXPECT_TRUE(std::isfinite(x));
            const std::string written(field, static_cast<size_t>(after + 1 - field));  // with its blank
            EXPECT_EQ(written, fixed(x));
            parsed.fields.push_back(written);
            field = after + 1;
        }
        EXPECT_EQ(field, line.c_str() + line.size()) << "more than " << count << " numbers";
        lines.push_back(parsed);
    }
    return lines;
}

// (ID, observed outcome as it should be written) of the level-1 lines, in
// the order of the result file: the units in sorted order, within a unit its
// observed records in the reverse of file order.
std::vector<std::pair<int, std::string>> expected_l1_lines(const std::vector<int>& unit_order,
                                                           const std::vector<Tokens>& records) {
    std::map<int, std::vector<std::string>> by_unit;
    for (const auto& rec : records)
        if (!is_missing_mark(rec[1])) by_unit[std::stoi(rec[0])].push_back(rec[1]);
    std::vector<std::pair<int, std::string>> out;
    for (int id : unit_order) {
        const auto& ys = by_unit[id];
        for (auto y = ys.rbegin(); y != ys.rend(); ++y) out.emplace_back(id, fixed(std::stod(*y)));
    }
    return out;
}

void expect_l1_file(const std::string& text, const std::vector<int>& unit_order,
                    const std::vector<Tokens>& records) {
    const auto lines = parse(text, 2);
    const auto expected = expected_l1_lines(unit_order, records);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].id, expected[i].first) << "line " << i + 1;
        EXPECT_EQ(lines[i].fields[0], expected[i].second) << "line " << i + 1;
    }
}

TEST(ResultFiles, LinesFollowTheSortedListsAndRepeatTheObservedValues) {
    const DataSet data = make_data_set();
    ScratchDir dir;
    write_data_set(data, dir.path());
    const ProgramRun run = run_estimator_in(dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.output.substr(run.output.size() > 1500 ? run.output.size() - 1500 : 0);

    // Units with an observed level-2 value first, then the others, each group
    // in file order.
    std::vector<int> order;
    std::vector<std::string> first_number;
    for (int missing = 0; missing < 2; ++missing)
        for (const auto& rec : data.l2)
            if (is_missing_mark(rec[1]) == (missing == 1)) {
                order.push_back(std::stoi(rec[0]));
                // A missing value is written as stored, -1e-38.
                first_number.push_back(missing ? "  -0.0000000000 " : fixed(std::stod(rec[1])));
            }
    ASSERT_NE(first_number.back(), first_number.front());  // both kinds of unit are there

    const auto l2 = parse(read_file(dir.path() / "l2res.out"), 1 + d2);
    ASSERT_EQ(l2.size(), order.size());
    for (size_t i = 0; i < l2.size(); ++i) {
        EXPECT_EQ(l2[i].id, order[i]) << "line " << i + 1;
        EXPECT_EQ(l2[i].fields[0], first_number[i]) << "line " << i + 1;
    }

    // Unit 106 has no level-1 records and unit 107 only missing kind-C
    // records: neither has a line in l1Cres.out.
    {
        SCOPED_TRACE("l1Rres.out");
        expect_l1_file(read_file(dir.path() / "l1Rres.out"), order, data.l1r);
    }
    {
        SCOPED_TRACE("l1Cres.out");
        expect_l1_file(read_file(dir.path() / "l1Cres.out"), order, data.l1c);
    }
}

}  // namespace
