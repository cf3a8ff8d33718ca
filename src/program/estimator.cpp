#include "program/estimator.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "cluster/pass_constants.h"
#include "data/pattern_lists.h"
#include "data/store_readers.h"
#include "fit/param_change.h"
#include "matrix/fault.h"
#include "program/init_values.h"
#include "program/iteration_log.h"
#include "program/result_writer.h"
#include "program/run_stages.h"
#include "program/se_files.h"
#include "program/thread_count.h"
#include "update/pass_sums.h"
#include "update/update_par.h"

void start_up(RunState& run) {
    run.threads = thread_count();
    run.mode = accel_mode();
    run.observed_se = observed_se_requested();
    ParameterSet& ps = run.ps;
    ps.newlogl = 10000.0;
    ps.Dpar = 10000.0;
    ps.logl = 0.0;
    // Nothing in the folder is touched before the run holds it.
    run.lock.take();
    remove_earlier_results(run.names);
    create_empty_output_files(run.names);
    read_units(run.store, run.dm, run.names.file_L2.c_str(), run.names.file_L1R.c_str(),
               run.names.file_L1C.c_str(), run.threads);
    run.doing = "sorting the units by their missing values";
    build_svlists(run.store, run.lists.L2, run.lists.R, run.lists.C);
    run.counts = count_units(run.store);
    run.doing = "reading the initial values";
    alloc_params(ps, run.dm);
    read_init(run.dm, run.names.file(".init").c_str(), ps.v2, ps.sgRR, ps.sgCC, ps.alpha);
    run.doing = "starting the threads";
    run.loop = std::make_unique<UnitLoop>(
        run.dm, run.store, loop_thread_count(run.threads, static_cast<int>(run.store.units.size())));
    run.doing = "running the passes";
}

bool rising(const RunState& run) { return run.ps.newlogl - run.ps.logl > 1e-6; }

bool run_pass(RunState& run, bool fatal) {
    ParameterSet& ps = run.ps;
    const PatternLists& lists = run.lists;
    const Dims& dm = run.dm;
    print_iteration(dm, ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.logl, ps.newlogl, ps.Dpar, run.iter);
    run.iter += 1;
    update_par(dm, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(lists.L2, ps.v222[0], 1);
    update_sv(lists.R, ps.oldsgRR[0], 1);
    update_sv(lists.C, ps.oldsgCC[0], 1);
    // The constants and the sums are large for the shapes read at run time:
    // they live on the heap.
    auto pc = std::make_unique<PassConstants>();
    form_pass_constants(dm, ps, lists.L2, lists.R, lists.C, *pc);
    auto sums = std::make_unique<AlphaSums>();
    // Every unit's steps, with their terms added to the sums as each block
    // of units is finished.
    if (!run.loop->run(*pc, lists.L2, *sums, ps, fatal)) return false;
    // An undefined log-likelihood would end the loop as if converged.
    if (!std::isfinite(ps.newlogl)) {
        if (!fatal) return false;
        fail(format_message("\nLog-likelihood of pass %d is not a finite number (%f)!\n", run.iter,
                    ps.newlogl));
    }
    if (!finish_estimates(dm, *sums, ps, run.store, fatal)) return false;
    ps.Dpar = param_change(dm, ps.sgRR, ps.oldsgRR, ps.sgCC, ps.oldsgCC, ps.v2, ps.oldv2, ps.alpha,
                           ps.oldalpha);
    // The first pass compares with the start value 10000; make it go on.
    if (run.iter == 1) ps.logl = ps.newlogl - 1.0;
    return true;
}

void close_down(RunState& run) {
    ParameterSet& ps = run.ps;
    run.doing = "writing the report and the result files";
    const Dims& dm = run.dm;
    OutputFiles files = open_output_files(run.names);
    write_report(dm, ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.S2I, ps.logl, ps.newlogl, ps.Dpar,
                 run.counts, run.iter, files);
    if (run.mode == AccelMode::squarem) std::fputs(accel_summary(run.accel, run.iter).c_str(), stdout);
    // The result files hold the last pass's uhat and residuals: its unit
    // steps are repeated with its working values, which are still in place.
    auto pc = std::make_unique<PassConstants>();
    form_pass_constants(dm, ps, run.lists.L2, run.lists.R, run.lists.C, *pc);
    std::vector<double> uhat, roR, roC;
    run.loop->moments(*pc, ps, run.lists.L2, uhat, roR, roC);
    ResultFiles results = open_result_files();
    write_result_files(dm, run.store, uhat, roR, roC, run.loop->pool(), results);
    // The ten files go into place together, once all are written.
    close_run_files(run.names, files, results);
    run.doing = "computing the observed information";
    if (run.observed_se) write_se_files(dm, run.names, run.store, ps);
    free_params(ps);
    run.loop.reset();
    release_sv_list(run.lists.L2);
    release_sv_list(run.lists.R);
    release_sv_list(run.lists.C);
    run.lists = PatternLists{};
    run.store = UnitStore{};
}

namespace {

void run_stages(RunState& run) {
    start_up(run);
    if (run.mode == AccelMode::squarem)
        run.accel = run_accelerated(
            run.dm, run.ps, [&](bool fatal) { return run_pass(run, fatal); },
            [](const std::string& line) { std::fputs(line.c_str(), stdout); });
    else
        while (rising(run)) run_pass(run);
    close_down(run);
}

// The run's stages; memory or threads that the system will not give are
// faults too.
void run_stages_or_fault(RunState& run) {
    try {
        run_stages(run);
    } catch (const std::bad_alloc&) {
        fail(format_message("\nOut of memory while %s!\n", run.doing));
    } catch (const ThreadStartFailure& e) {
        fail(format_message("\nCannot start %d threads!\n", e.threads));
    }
}

}  // namespace

RunState::~RunState() {
    if (ps.v2 != nullptr) free_params(ps);
    release_sv_list(lists.L2);
    release_sv_list(lists.R);
    release_sv_list(lists.C);
}

int run_estimator(const Dims& dm, const RunNames& names, const char* program) {
    // A fault ends the run with its message after what the run has printed;
    // by then the files being written have been discarded.
    try {
        RunState run(dm, names);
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
