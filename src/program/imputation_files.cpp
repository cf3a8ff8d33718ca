/*
 * Writes the imputed data sets of a fitted model as text tables, one per data file, and a further
 * table of parameters. The store keeps rows in its own order, so FileRows first maps input
 * positions to store positions, and row_texts formats once the parts of a line that repeat between
 * blocks. write_imputations then draws one imputation at a time and joins those texts with the
 * fresh outcomes. The files are put into place after the last imputation; a numeric fault before
 * that abandons them all.
 */
#include "program/imputation_files.h"

#include <charconv>
#include <cstdio>

#include "data/value_reader.h"
#include "impute/outcome_cells.h"
#include "matrix/fault.h"
#include "program/output_files.h"

namespace mlfs {

namespace {

// Seventeen significant digits bring back the same double when read. The longest text, such as
// -1.2345678901234567e-308, takes 24 characters, so the buffer of 32 cannot run out and the
// result's error code goes unchecked.
void put(std::string& line, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    line.push_back(' ');
    line.append(buf, r.ptr);
}

void put(std::string& line, long v) {
    line.push_back(' ');
    line += std::to_string(v);
}

// "y" for one outcome, else y1, y2, ...; the same for the flags.
std::string numbered(const char* stem, int k, int n) {
    std::string s(stem);
    // Any n but 1 gets a number, counted from 1: numbered("y", 0, 1) is y, numbered("y", 1, 2) is
    // y2. Callers pass n = 0 where the number must stay even for a single column, so the first
    // unit covariate is w1.
    if (n != 1) s.append(std::to_string(k + 1));
    return s;
}

// Appends " name" to a header line.
void column(std::string& h, const std::string& name) {
    h.push_back(' ');
    h.append(name);
}

// One data file in input order: its rows' store positions, their units'
// IDs, outcomes per row and which of them are missing.
struct FileRows {
    int nY = 0;
    std::vector<int> at;  // store position of the row at each input position
    std::vector<int> id;  // by store position
    std::vector<unsigned> mask;  // by store position: the observed outcomes
    // In the order of the doubles that the file's Covariates function points to; row_texts reads
    // as many values as there are names.
    std::vector<std::string> covariates;  // names
    long drawn = 0;       // missing cells
};

FileRows unit_rows(const Dims& dm, const UnitStore& store) {
    FileRows f;
    f.nY = dm.nY2;
    const size_t J = store.units.size();
    f.at.assign(J, 0);
    f.id.resize(J);
    f.mask.resize(J);
    for (size_t u = 0; u < J; ++u) {
        // unit_input gives each unit's input position, and this stores the inverse: unit_input =
        // {2, 0, 1} gives at = {1, 2, 0}, so the file's first row is store unit 1.
        f.at[store.unit_input[u]] = static_cast<int>(u);
        f.id[u] = store.units[u].id;
        f.mask[u] = unit_mask(dm, store, u);
        f.drawn += split_outcomes(f.mask[u], f.nY).nm;
    }
    // Starts at 1 because unit_covariates skips the first element of X2; p2 = 3 gives w1 and w2.
    for (int j = 1; j < dm.p2; ++j) f.covariates.push_back(numbered("w", j - 1, 0));
    return f;
}

// Serves both kinds of record: index 0 takes the kind-R arrays, any other the kind-C ones. IDs and
// masks are filled by walking the units, whose ranges must cover every record; one left out would
// keep mask 0, which reads as all missing.
template <class K>
FileRows record_rows(const Dims& dm, const UnitStore& store, const K kind) {
    FileRows f;
    const int t = kind.index;
    f.nY = kind.nY;
    const std::vector<int>& input = t == 0 ? store.recR_input : store.recC_input;
    const size_t N = input.size();
    f.at.assign(N, 0);
    f.id.resize(N);
    f.mask.resize(N);
    for (size_t s = 0; s < N; ++s) f.at[input[s]] = static_cast<int>(s);
    for (const UnitData& unit : store.units) {
        const int first = t == 0 ? unit.firstR : unit.firstC;
        const int n = t == 0 ? unit.n1R : unit.n1C;
        for (int r = 0; r < n; ++r) {
            const size_t s = static_cast<size_t>(first) + r;
            f.id[s] = unit.id;
            f.mask[s] = record_mask(dm, store, t, s, unit, r);
            f.drawn += split_outcomes(f.mask[s], f.nY).nm;
        }
    }
    for (int j = 0; j < kind.nZ; ++j) f.covariates.push_back(numbered("z", j, 0));
    for (int j = 0; j < kind.nD; ++j) f.covariates.push_back(numbered("d", j, 0));
    return f;
}

std::string header(const FileRows& f, bool cells_only) {
    std::string h = ".imp .id id";
    if (cells_only) {
        h.append(" outcome value\n");
        return h;
    }
    // The column order must match write_block: outcomes first, then the flags and covariates of
    // the row's tail.
    for (int k = 0; k < f.nY; ++k) column(h, numbered("y", k, f.nY));
    for (int k = 0; k < f.nY; ++k) column(h, numbered("imputed", k, f.nY));
    for (const std::string& c : f.covariates) column(h, c);
    h.push_back('\n');
    return h;
}

// The covariates of the row at store position s.
using Covariates = const double* (*)(const Dims&, const UnitStore&, int t, size_t s);

const double* unit_covariates(const Dims&, const UnitStore& store, int, size_t s) {
    return store.units[s].X2.data() + 1;
}
// Records lie stride doubles apart, and the covariates begin after the outcomes' part: with a
// stride of 6 and an outcome width of 2, record 3 has its covariates from element 20 on.
const double* record_covariates(const Dims& dm, const UnitStore& store, int t, size_t s) {
    if (t == 0) return store.recR.data() + s * dm.R.stride + outcome_width(dm.R);
    return store.recC.data() + s * dm.C.stride + outcome_width(dm.C);
}

// The parts of a file's rows that every block repeats, formatted once:
// per row in input order its " .id id" and its flags and covariates (with
// the line's end), one after the other in two texts.
struct RowTexts {
    std::string ids, tails;
    std::vector<size_t> ids_at, tails_at;  // n + 1 offsets each
};

RowTexts row_texts(const FileRows& f, const Dims& dm, const UnitStore& store, int t,
                   Covariates covariates, bool cells_only) {
    RowTexts r;
    const size_t n = f.at.size();
    const int nc = static_cast<int>(f.covariates.size());
    r.ids_at.reserve(n + 1);
    r.tails_at.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        const size_t s = static_cast<size_t>(f.at[i]);
        r.ids_at.push_back(r.ids.size());
        r.tails_at.push_back(r.tails.size());
        put(r.ids, static_cast<long>(i + 1));
        put(r.ids, static_cast<long>(f.id[s]));
        if (cells_only) continue;  // the cells' lines take no tail
        // A set bit means observed, so the flag is its opposite: nY = 3 with mask binary 101 gives
        // 0 1 0.
        for (int k = 0; k < f.nY; ++k) r.tails.append((f.mask[s] >> k) & 1u ? " 0" : " 1");
        const double* c = covariates(dm, store, t, s);
        for (int j = 0; j < nc; ++j) put(r.tails, c[j]);
        r.tails.push_back('\n');
    }
    // The closing offset lets write_block take row i as the span from offset i to i + 1, the last
    // row included.
    r.ids_at.push_back(r.ids.size());
    r.tails_at.push_back(r.tails.size());
    return r;
}

// Block m of a file: y holds the outcomes by store position (nY each), null
// for block 0 (the data as read, NA where missing); `observed` the data's
// own. The text goes out in pieces of about a megabyte.
void write_block(ReplacingFile& file, const FileRows& f, const RowTexts& rows, int m,
                 const double* y, const double* observed, bool cells_only) {
    std::FILE* out = file.get();
    const std::string imp = std::to_string(m);
    std::string text;
    auto flush = [&](bool always) {
        // The size is checked after each row, so a piece may pass 1048576 bytes by up to one row's
        // text. The closing call writes whatever is left.
        if (always || text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    };
    for (size_t i = 0; i < f.at.size(); ++i) {
        const size_t s = static_cast<size_t>(f.at[i]);
        const unsigned mask = f.mask[s];
        const double* v = (y != nullptr ? y : observed) + s * f.nY;
        const char* ids = rows.ids.data() + rows.ids_at[i];
        const size_t ids_n = rows.ids_at[i + 1] - rows.ids_at[i];
        if (cells_only) {
            for (int k = 0; k < f.nY; ++k) {
                if ((mask >> k) & 1u) continue;
                text.append(imp);
                text.append(ids, ids_n);
                column(text, numbered("y", k, f.nY));
                put(text, v[k]);
                text.push_back('\n');
            }
        } else {
            text.append(imp);
            text.append(ids, ids_n);
            for (int k = 0; k < f.nY; ++k) {
                // NA can appear in block 0 alone; in later blocks y is given and every cell has a
                // value to print.
                if (y == nullptr && !((mask >> k) & 1u))
                    text.append(" NA");
                else
                    put(text, v[k]);
            }
            text.append(rows.tails.data() + rows.tails_at[i], rows.tails_at[i + 1] - rows.tails_at[i]);
        }
        flush(false);
    }
    flush(true);
}

// The outcomes as read, by store position (nY each).
std::vector<double> unit_outcomes(const Dims& dm, const UnitStore& store) {
    std::vector<double> y;
    for (size_t u = 0; u < store.units.size(); ++u)
        for (int k = 0; k < dm.nY2; ++k) y.push_back(unit_outcome(dm, store, u, k));
    return y;
}
template <class K>
std::vector<double> record_outcomes(const UnitStore& store, const K kind) {
    const std::vector<double>& recs = kind.index == 0 ? store.recR : store.recC;
    std::vector<double> y;
    // Without this, a kind with an empty layout would divide by zero in the loop bound.
    if (kind.stride == 0) return y;
    for (size_t s = 0; s < recs.size() / kind.stride; ++s)
        for (int k = 0; k < kind.nY; ++k) y.push_back(recs[s * kind.stride + k]);
    return y;
}

std::string theta_header(const Dims& dm) {
    std::string h = ".imp";
    for (int i = 0; i < dm.nalpha; ++i) column(h, numbered("alpha", i, 0));
    // Names the upper triangle row by row, diagonal included: v2 with d2 = 2 gives v2_1_1, v2_1_2,
    // v2_2_2. The values of imp.theta are printed beneath in their own order, with nothing here to
    // tie them to the names, so the two orders must change together.
    auto matrix = [&](const char* name, int n) {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                std::string c(name);
                c.push_back('_');
                c.append(std::to_string(i + 1));
                c.push_back('_');
                c.append(std::to_string(j + 1));
                column(h, c);
            }
    };
    matrix("v2", dm.d2);
    matrix("sgRR", dm.R.nY);
    matrix("sgCC", dm.C.nY);
    h.push_back('\n');
    return h;
}

const char* method_name(ImputeMethod m) { return m == ImputeMethod::proper ? "proper" : "fixed"; }

}  // namespace

// The order matters: write_imputations matches names to rows by position and takes the last as the
// parameters', so .imp_theta must stay at the end and kind C after kind R.
std::vector<std::string> imputation_file_names(const RunNames& names) {
    std::vector<std::string> files = {names.file(".imp_L2"), names.file(".imp_L1R")};
    if (!names.one_kind) files.push_back(names.file(".imp_L1C"));
    files.push_back(names.file(".imp_theta"));
    return files;
}

void imputations_not_written(const RunNames& names, const ImputeRequest& request,
                             const std::string& why) {
    std::string list;
    for (const std::string& f : imputation_file_names(names)) {
        std::remove(f.c_str());
        if (!list.empty()) list.append(", ");
        list.append(f);
    }
    std::printf("\nMLFS_IMPUTE=%d: %s not written: %s.\n", request.M, list.c_str(), why.c_str());
}

void write_imputations(const Dims& dm, const RunNames& names, const UnitStore& store,
                       const ImputeRequest& request, const ImputationPlan& plan, WorkerPool& pool) {
    const std::vector<std::string> file_names = imputation_file_names(names);
    const int nfiles = static_cast<int>(file_names.size());
    const int ndata = nfiles - 1;  // the last is the parameters'
    std::vector<ReplacingFile> files(static_cast<size_t>(nfiles));
    for (int i = 0; i < nfiles; ++i) open_output_file(files[i], file_names[i]);

    // All three entries are built even for one kind of record; ndata is 2 then, so the loops over
    // the data files stop before the third.
    const FileRows rows[3] = {unit_rows(dm, store), record_rows(dm, store, dm.R),
                              record_rows(dm, store, dm.C)};
    const Covariates covariates[3] = {unit_covariates, record_covariates, record_covariates};
    const int kind_of[3] = {0, 0, 1};
    const std::vector<double> as_read[3] = {unit_outcomes(dm, store), record_outcomes(store, dm.R),
                                            record_outcomes(store, dm.C)};
    std::vector<RowTexts> texts;
    for (int i = 0; i < ndata; ++i) {
        texts.push_back(row_texts(rows[i], dm, store, kind_of[i], covariates[i], request.cells_only));
        std::fputs(header(rows[i], request.cells_only).c_str(), files[i].get());
        if (!request.cells_only)
            write_block(files[i], rows[i], texts[i], 0, nullptr, as_read[i].data(), false);
    }
    std::FILE* theta_file = files[ndata].get();
    std::fputs(theta_header(dm).c_str(), theta_file);

    std::printf("\nMLFS_IMPUTE=%d, MLFS_IMPUTE_METHOD=%s, MLFS_IMPUTE_SEED=%llu:\n", request.M,
                method_name(plan.method), static_cast<unsigned long long>(plan.seed));
    Imputation imp;
    for (int m = 1; m <= request.M; ++m) {
        try {
            impute(dm, store, plan, static_cast<uint32_t>(m), pool, imp);
        } catch (const Fault& fault) {
            // A numeric fault costs the imputations and not the run: this returns normally, even
            // when blocks of earlier imputations have already been written to the open files. Any
            // other fault passes to the caller.
            if (fault.kind != FaultKind::numeric) throw;
            for (ReplacingFile& f : files) f.discard();
            imputations_not_written(names, request, fault.message);
            return;
        }
        const std::vector<double>* drawn[3] = {&imp.y2, &imp.yR, &imp.yC};
        for (int i = 0; i < ndata; ++i)
            write_block(files[i], rows[i], texts[i], m, drawn[i]->data(), as_read[i].data(),
                        request.cells_only);
        std::string line = std::to_string(m);
        for (double v : imp.theta) put(line, v);
        line.push_back('\n');
        std::fputs(line.c_str(), theta_file);
        if (names.one_kind)
            std::printf("imputation %4d of %d: %ld level-2 and %ld kind-R outcomes drawn\n", m,
                        request.M, rows[0].drawn, rows[1].drawn);
        else
            std::printf("imputation %4d of %d: %ld level-2, %ld kind-R and %ld kind-C outcomes drawn\n",
                        m, request.M, rows[0].drawn, rows[1].drawn, rows[2].drawn);
    }
    // Each file is finished before the first is committed, so a file that cannot be written out
    // stops the run with none of the set put into place.
    std::vector<ReplacingFile*> all;
    for (ReplacingFile& f : files) all.push_back(&f);
    close_output_files_together(all, file_names);
    std::string list;
    for (const std::string& f : file_names) column(list, f);
    std::printf("imputations written:%s\n", list.c_str());
}

}  // namespace mlfs
