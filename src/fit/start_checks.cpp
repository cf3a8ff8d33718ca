/*
 * Explains, in terms of the caller's columns, why a model cannot be fitted to the data or from its
 * start values. check_outcomes_observed and check_start look at the observed counts and records of
 * the store and stop through fail at the first problem. first_pass_message instead takes the text
 * of a failure that has already happened and returns an explanation, or an empty string. All but
 * the outcome checks take their wording from ColumnNames, with generic words where a name is
 * absent.
 */
#include "fit/start_checks.h"

#include "matrix/fault.h"

namespace mlfs {

namespace {

// Indexed by a kind's `index`, like names.z.
const char* const kKindName[2] = {"R", "C"};

// A unit, and the units, in the user's terms: "school", "units of school".
std::string unit_word(const ColumnNames& n) { return n.id.empty() ? "level-2 unit" : n.id; }
std::string units_words(const ColumnNames& n) {
    return n.id.empty() ? "level-2 units" : "units of " + n.id;
}

// "what: a, b" for the caller's names of a list of columns, else "what".
std::string listed(const char* what, const std::vector<std::string>& names) {
    std::string out = what;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? ": " : ", ") + names[i];
    return out;
}

// Whether z-covariate j of a kind takes one value among the observed
// records of each unit.
template <class K>
bool constant_within_units(const UnitStore& store, const K kind, int j) {
    // Units are compared only with themselves: z of 3, 3 in one unit and 5, 5 in the next counts
    // as constant, while 3, 3 and 5, 6 does not. The comparison is exact, so the smallest
    // difference within a unit is variation.
    const double* records = kind_records(store, kind);
    for (const UnitData& u : store.units) {
        const int first = first_record(u, kind), n = observed_count(u, kind);
        // A unit with fewer than two observed records cannot show variation. If that holds for
        // every unit, the result is true and the slope is refused.
        if (n < 2) continue;
        // The z-covariates follow the nY outcomes in a record, hence the offset.
        const double z0 = record_at(records, kind, first)[kind.nY + j];
        for (int r = first + 1; r < first + n; ++r)
            if (record_at(records, kind, r)[kind.nY + j] != z0) return false;
    }
    return true;
}

template <class K>
void check_slopes(const UnitStore& store, const K kind, const ColumnNames& names) {
    // A kind without outcomes has no slopes to test.
    if (kind.nY == 0) return;
    const int t = kind.index;
    for (int j = 0; j < kind.nZ; ++j)
        if (constant_within_units(store, kind, j)) {
            // Users count from 1: without a name, j = 0 of the first kind reads "z-covariate 1 of
            // kind R".
            const std::string z =
                name_or(names.z[t], j, format_message("z-covariate %d of kind %s", j + 1, kKindName[t]));
            fail(format_message("\n%s is constant within every %s; its random slope cannot be told "
                                "apart from the intercept. Drop it from the random part (it may stay "
                                "a fixed term).\n",
                                z.c_str(), unit_word(names).c_str()));
        }
}

// Shared wording of the three outcome checks. The arguments are joined to a std::string, so none
// may be null.
void missing_everywhere(const char* what, const char* where, const char* table) {
    fail(std::string("\nOutcome 1 of the ") + what + " in " + table + " is missing in every " +
         where + ": the model cannot be estimated without it!\n");
}

}  // namespace

void check_outcomes_observed(const Dims& dm, const UnitStore& store, const char* L2,
                             const char* R, const char* C) {
    // A model marked general passes through here unchecked.
    if (dm.general) return;
    int n2 = 0, nR = 0, nC = 0;
    for (const UnitData& u : store.units) {
        n2 += u.nval;
        nR += u.n1Rval;
        nC += u.n1Cval;
    }
    // One observed value anywhere in the store is enough for each outcome. The order of the tests
    // decides which message a user sees when several outcomes are missing.
    if (n2 == 0) missing_everywhere("level-2 outcomes", "unit", L2);
    if (nR == 0) missing_everywhere("kind-R outcomes", "record", R);
    if (nC == 0) missing_everywhere("kind-C outcomes", "record", C);
}

void check_start(const Dims& dm, const UnitStore& store, const ColumnNames& names) {
    // The count first: with few units (one school) a slope's variable may
    // well be constant within each, and more units is the answer.
    int with_data = 0;
    // A unit counts once, however many values it has, and one observed value of any sort suffices;
    // a unit without any adds nothing to the information.
    for (const UnitData& u : store.units)
        if (u.nval > 0 || u.n1Rval > 0 || u.n1Cval > 0) ++with_data;
    // With 12 parameters and 9 units with data, the sum of 9 outer products has rank at most 9 and
    // cannot be inverted, so the model is refused. Exactly 12 units pass. The test is necessary
    // but not sufficient: S2 can still fail in the pass, which first_pass_message then explains.
    if (with_data < static_cast<int>(dm.npar))
        fail(format_message("\nToo few %s: this model has %d parameters, and its scoring passes "
                            "need data in at least as many units (their information matrix sums "
                            "one outer product of scores per unit); %d %s data. Give more units, "
                            "or fewer random coefficients.\n",
                            units_words(names).c_str(), static_cast<int>(dm.npar), with_data,
                            with_data == 1 ? "unit has" : "units have"));
    check_slopes(store, dm.R, names);
    check_slopes(store, dm.C, names);
}

std::string first_pass_message(const std::string& fault, const ColumnNames& names) {
    // The matrices a first pass inverts, by the label of their dump, and
    // what each one's failure means.
    const std::string start = "are not a positive definite covariance matrix. Give start values "
                              "that are (the defaults of the front ends are).\n";
    // Continues a sentence whose subject is the list of fixed terms in the entries below, so it
    // starts with a space and a plural verb.
    const std::string fixed = " are collinear in the records with an observed outcome, or one of "
                              "them is 0 in all of them. Drop a term that is a combination of the "
                              "others.\n";
    // Each label must equal, character for character, the one in the matrix dump, or its
    // explanation is silently lost. Renaming a matrix or function in a dump's label means changing
    // it here too.
    const struct {
        const char* label;
        std::string message;
    } known[] = {
        {"v2 in update_par()", "\nThe start values of v2 " + start},
        {"v211 in update_par()", "\nThe start values of v2 (its rows of the level-1 coefficients) " + start},
        {"sgRR in update_par()", "\nThe start values of sgRR " + start},
        {"sgCC in update_par()", "\nThe start values of sgCC " + start},
        {"DD in estimate_alpR()",
         "\nThe fixed terms of kind R (" + listed("its d-covariates", names.d[0]) + ")" + fixed},
        {"DD in estimate_alpC()",
         "\nThe fixed terms of kind C (" + listed("its d-covariates", names.d[1]) + ")" + fixed},
        {"XX in estimate_alp2()",
         format_message("\nThe terms of the means of the units' coefficients (1 and %s) are "
                        "collinear over the %s, or a covariate is 0 in all of them. Drop a "
                        "level-2 covariate that is constant or a combination of the others.\n",
                        listed("the level-2 covariates w", names.w).c_str(),
                        units_words(names).c_str())},
        {"S2 in estimate_S2I()",
         format_message(
             "\nThe information matrix of the first pass (the sum, over the %s, of the outer "
             "products of their scores) is not positive definite: these data cannot tell some "
             "parameters apart, as when a random slope's variable hardly varies within units, "
             "columns of the model are nearly collinear, or the units are few for the random "
             "part. Simplify the random part (drop a random slope), or give more units.\n",
             units_words(names).c_str())},
    };
    for (const auto& k : known) {
        // Only the end of the fault is compared, so whatever the dump printed before it does not
        // matter. The leading "Matrix, " makes the label match from its start.
        const std::string tail = std::string("\nMatrix, ") + k.label + ", Not Positive Definite!!!\n";
        // The size test must come first: the sizes are unsigned, and for a fault shorter than the
        // tail the difference would wrap around.
        if (fault.size() >= tail.size() &&
            fault.compare(fault.size() - tail.size(), tail.size(), tail) == 0)
            return k.message;
    }
    return "";
}

}  // namespace mlfs
