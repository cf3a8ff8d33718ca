#include "program/estimator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "data/observed_outcomes.h"
#include "data/store_readers.h"
#include "matrix/fault.h"
#include "fit/estimate_covariances.h"
#include "cluster/theta.h"
#include "program/imputation_files.h"
#include "program/init_values.h"
#include "program/iteration_log.h"
#include "program/result_writer.h"
#include "fit/run_lines.h"
#include "program/run_stages.h"
#include "program/reml_mode.h"
#include "program/se_files.h"
#include "program/thread_count.h"

namespace mlfs {

namespace {

// The size of a file, 0 when it cannot be had (the reader then says why).
long file_bytes(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace

void start_up(RunState& run) {
    run.threads = thread_count();
    // The seed programs' default (scoring) stays; the general model's runs
    // accelerate by default.
    run.mode = accel_mode(run.fit.dm.general ? FitLoop::squarem : FitLoop::scoring);
    run.fit.reml = reml_requested(run.program, run.reml_allowed);
    if (run.fit.reml) run.mode = reml_loop(run.mode, std::getenv("MLFS_ACCEL") != nullptr);
    run.observed_se = observed_se_requested();
    run.impute = impute_request();
    FitState& fit = run.fit;
    // Nothing in the folder is touched before the run holds it.
    run.lock.take();
    remove_earlier_results(run.names);
    create_empty_output_files(run.names);
    // The imputation files list the rows in input order.
    run.store.keep_input_positions = run.impute.M > 0;
    read_units(run.store, fit.dm, run.names.file_L2.c_str(), run.names.file_L1R.c_str(),
               run.names.file_L1C.c_str(),
               read_thread_count(run.threads, std::min(file_bytes(run.names.file_L1R),
                                                       file_bytes(run.names.file_L1C))));
    // The first model's runs keep the seed programs' stop (the S2 dump).
    if (fit.dm.general)
        check_observed_outcomes(fit.dm, run.store, run.names.file_L2.c_str(),
                                run.names.file_L1R.c_str(), run.names.file_L1C.c_str());
    run.doing = "sorting the units by their missing values";
    build_pattern_lists(fit);
    run.counts = count_units(fit.store);
    run.doing = "reading the initial values";
    allocate_parameters(fit);
    read_init(fit.dm, run.names.file(".init").c_str(), fit.ps.v2, fit.ps.sgRR, fit.ps.sgCC,
              fit.ps.alpha);
    run.doing = "starting the threads";
    const UnitStore& store = fit.store;
    start_loop(fit, loop_thread_count(run.threads, pass_work(store.J, store.NR, store.NC, fit.dm.qR,
                                                             fit.dm.qC, fit.dm.d2)));
    run.doing = "running the passes";
}

bool run_pass(RunState& run, bool fatal) {
    FitState& fit = run.fit;
    const ParameterSet& ps = fit.ps;
    print_iteration(fit.dm, ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.logl, ps.newlogl, ps.Dpar,
                    fit.iter);
    return fit_pass(fit, fatal);
}

namespace {

// The imputations at the final estimates; proper ones need the covariance
// of the estimates from the observed information.
void draw_imputations(RunState& run, const std::vector<double>& observed, const std::string& why) {
    FitState& fit = run.fit;
    const Dims& dm = fit.dm;
    const ParameterSet& ps = fit.ps;
    if (run.impute.method == ImputeMethod::proper && !why.empty()) {
        imputations_not_written(run.names, run.impute,
                                "proper imputations draw the parameters from the observed information, "
                                "but " + why);
        return;
    }
    ImputationPlan plan;
    try {
        plan_imputations(dm, fit.store, fit.pool(), run.impute.method, run.impute.seed,
                         pack_theta(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0], dm.C.nY > 0 ? ps.sgCC[0] : nullptr), observed, plan);
    } catch (const Fault& f) {
        if (f.kind != FaultKind::numeric) throw;
        imputations_not_written(run.names, run.impute, f.message);
        return;
    }
    write_imputations(dm, run.names, fit.store, run.impute, plan, fit.pool());
}

}  // namespace

void close_down(RunState& run) {
    FitState& fit = run.fit;
    ParameterSet& ps = fit.ps;
    const Dims& dm = fit.dm;
    run.doing = "writing the report and the result files";
    OutputFiles files = open_output_files(run.names);
    write_report(dm, ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.S2I, ps.logl, ps.newlogl, ps.Dpar,
                 run.counts, fit.iter, files);
    if (run.mode == FitLoop::squarem) std::fputs(accel_summary(run.loop.accel, fit.iter).c_str(), stdout);
    if (run.mode == FitLoop::newton) {
        // The report ends with the loop's line and the rank line too.
        const std::string rank = rank_line(dm, run.loop.newton);
        const std::string line = newton_summary(run.loop.newton, fit.iter);
        std::fputs(line.c_str(), files.report.get());
        std::fputs(rank.c_str(), files.report.get());
        std::fputs(line.c_str(), stdout);
        std::fputs(rank.c_str(), stdout);
    }
    if (fit.reml) {
        const std::string line = reml_line(ps.newlogl);
        std::fputs(line.c_str(), files.report.get());
        std::fputs(line.c_str(), stdout);
    }
    if (run.impute.M > 0)
        std::fprintf(files.report.get(),
                     "\nImputations: MLFS_IMPUTE=%d, MLFS_IMPUTE_METHOD=%s, MLFS_IMPUTE_SEED=%llu\n",
                     run.impute.M, run.impute.method == ImputeMethod::proper ? "proper" : "fixed",
                     static_cast<unsigned long long>(run.impute.seed));
    // The result files hold the last pass's uhat and residuals.
    std::vector<double> uhat, roR, roC;
    last_pass_moments(fit, uhat, roR, roC);
    ResultFiles results = open_result_files(run.names);
    write_result_files(dm, fit.store, uhat, roR, roC, fit.pool(), results);
    // The ten files go into place together, once all are written; the
    // report last of all the run's files.
    close_run_files(run.names, files, results);
    run.doing = "computing the observed information";
    const bool proper = run.impute.M > 0 && run.impute.method == ImputeMethod::proper;
    std::vector<double> observed, robust;
    std::string why;
    if (run.observed_se || proper) {
        try {
            estimate_covariances(dm, fit.store, ps, observed, robust);
        } catch (const Fault& f) {
            // The run goes on without them, saying why.
            if (f.kind != FaultKind::numeric) throw;
            why = f.message;
        }
    }
    if (run.observed_se) write_se_files(dm, run.names, observed, robust, why);
    if (run.impute.M > 0) {
        run.doing = "drawing the imputations";
        draw_imputations(run, observed, why);
    }
    commit_report(run.names, files);
    fit.release();
    run.store = UnitStore{};
}

namespace {

void run_stages(RunState& run) {
    start_up(run);
    const PassMap pass = [&](bool fatal) { return run_pass(run, fatal); };
    const Say say = [](const std::string& line) { std::fputs(line.c_str(), stdout); };
    FitState& fit = run.fit;
    // A Newton iteration prints its block as a pass does.
    run.loop = run_loop(fit, run.mode, pass, say, [&] {
        const ParameterSet& ps = fit.ps;
        print_iteration(fit.dm, ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.logl, ps.newlogl, ps.Dpar,
                        fit.iter);
    });
    close_down(run);
}

// The run's stages; memory that the system will not give is a fault too.
void run_stages_or_fault(RunState& run) {
    try {
        run_stages(run);
    } catch (const std::bad_alloc&) {
        fail(FaultKind::memory, format_message("\nOut of memory while %s!\n", run.doing));
    }
}

}  // namespace

bool room_to_start(const char* program) {
    // Memory the start must be able to have at once.
    constexpr size_t kStartRoom = 1 << 16;
    if (void* room = std::malloc(kStartRoom)) {
        std::free(room);
        return true;
    }
    std::printf("\nOut of memory while starting %s!\n", program);
    std::fflush(stdout);
    return false;
}

int run_estimator(const Dims& dm, const RunNames& names, const char* program, bool reml_allowed) {
    // A fault ends the run with its message after what the run has printed;
    // by then the files being written have been discarded.
    try {
        RunState run(dm, names);
        run.program = program;
        run.reml_allowed = reml_allowed;
        run_stages_or_fault(run);
    } catch (const Fault& f) {
        std::fputs(f.message.c_str(), stdout);
        std::fflush(stdout);
        return 1;
    }
    // The console is part of the output: a write to it that failed (a full
    // disk, a closed pipe) is a failed run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: the console log of the "
                             "run is incomplete\n",
                     program);
        return 1;
    }
    return 0;
}

}  // namespace mlfs
