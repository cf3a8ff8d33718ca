/* Fits the bundled example examples/sim with the mlfs library, from data
 * held in memory: the three data files are read into arrays here, as a
 * program with its own data would hold them, and handed to mlfs as tables.
 * Prints alpha, v2, sgRR and sgCC as the estimator's final-value files hold
 * them, then the log-likelihood and the passes.
 *
 *   cc fit_from_memory.c $(pkg-config --cflags --libs mlfs) -o fit_from_memory
 *   ./fit_from_memory path/to/examples/sim
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <mlfs/mlfs.h>

/* The model of examples/sim, as its profile description states it. */
static const char* const kDescription =
    "name = sim\nnW2 = 1\nnZR = 1\nnDR = 1\nnZC = 1\nnDC = 1\nxbetaR_layout = full\n";

/* A data file as a table: per line an ID, the outcome (any token that is
 * not a number, such as NA, "." or "?", marks it missing) and `ncov`
 * covariates, which go to x (ncov per row). */
typedef struct {
    int n;
    int* id;
    double* y;
    double* x;
} Table;

static int read_table(const char* dir, const char* name, int ncov, Table* t) {
    char path[4096], word[64];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "r");
    if (f == NULL) {
        fprintf(stderr, "cannot open %s\n", path);
        return 0;
    }
    int cap = 1024;
    t->n = 0;
    t->id = malloc(sizeof(int) * (size_t)cap);
    t->y = malloc(sizeof(double) * (size_t)cap);
    t->x = malloc(sizeof(double) * (size_t)cap * (size_t)(ncov > 0 ? ncov : 1));
    int id;
    while (fscanf(f, "%d %63s", &id, word) == 2) {
        if (t->n == cap) {
            cap *= 2;
            t->id = realloc(t->id, sizeof(int) * (size_t)cap);
            t->y = realloc(t->y, sizeof(double) * (size_t)cap);
            t->x = realloc(t->x, sizeof(double) * (size_t)cap * (size_t)(ncov > 0 ? ncov : 1));
        }
        t->id[t->n] = id;
        char* end = NULL;
        const double y = strtod(word, &end);
        t->y[t->n] = end == word || *end != '\0' ? NAN : y;
        for (int j = 0; j < ncov; ++j)
            if (fscanf(f, "%lf", &t->x[(size_t)t->n * (size_t)ncov + (size_t)j]) != 1) {
                fclose(f);
                return 0;
            }
        t->n += 1;
    }
    fclose(f);
    return 1;
}

static int failed(mlfs_error* e) {
    fprintf(stderr, "mlfs: %s\n", mlfs_error_message(e));
    mlfs_error_free(e);
    return 1;
}

static void print_matrix(const double* x, int rows, int cols) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) printf("%15.10f ", x[i * cols + j]);
        printf("\n");
    }
}

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : ".";
    mlfs_error* e = NULL;
    mlfs_shape* shape = NULL;
    if (mlfs_shape_from_text("sim", kDescription, &shape, &e) != MLFS_OK) return failed(e);
    const int d2 = mlfs_shape_size(shape, "d2"), nalpha = mlfs_shape_size(shape, "nalpha");
    /* The orders of sgRR and sgCC: one outcome per record here. */
    const int nYR = mlfs_shape_size(shape, "nYR"), nYC = mlfs_shape_size(shape, "nYC");

    /* The records hold z, then d: one of each here. */
    Table L2, R, C;
    if (!read_table(dir, "simL2.dat", 1, &L2) || !read_table(dir, "simL1R.dat", 2, &R) ||
        !read_table(dir, "simL1C.dat", 2, &C))
        return 1;
    double* zR = malloc(sizeof(double) * (size_t)R.n);
    double* dR = malloc(sizeof(double) * (size_t)R.n);
    double* zC = malloc(sizeof(double) * (size_t)C.n);
    double* dC = malloc(sizeof(double) * (size_t)C.n);
    for (int i = 0; i < R.n; ++i) zR[i] = R.x[2 * i], dR[i] = R.x[2 * i + 1];
    for (int i = 0; i < C.n; ++i) zC[i] = C.x[2 * i], dC[i] = C.x[2 * i + 1];
    /* Each table states the widths of its arrays: y, w, z and d. */
    const mlfs_table units = {L2.n, L2.id, L2.y, L2.x, NULL, NULL, 1, 1, 0, 0};
    const mlfs_table kindR = {R.n, R.id, R.y, NULL, zR, dR, 1, 0, 1, 1};
    const mlfs_table kindC = {C.n, C.id, C.y, NULL, zC, dC, 1, 0, 1, 1};
    mlfs_data* data = NULL;
    if (mlfs_data_from_tables(shape, &units, &kindR, &kindC, &data, &e) != MLFS_OK) return failed(e);

    /* The start values of examples/sim/sim.init: v2 (d2 x d2), alpha, sgRR
     * (nYR x nYR) and sgCC (nYC x nYC), row by row. */
    double* v2 = malloc(sizeof(double) * (size_t)(d2 * d2));
    double* alpha = malloc(sizeof(double) * (size_t)nalpha);
    double* sgRR = malloc(sizeof(double) * (size_t)(nYR * nYR));
    double* sgCC = malloc(sizeof(double) * (size_t)(nYC * nYC > 0 ? nYC * nYC : 1));
    char path[4096];
    snprintf(path, sizeof path, "%s/sim.init", dir);
    FILE* init = fopen(path, "r");
    if (init == NULL) return 1;
    for (int i = 0; i < d2 * d2; ++i)
        if (fscanf(init, "%lf", &v2[i]) != 1) return 1;
    for (int i = 0; i < nalpha; ++i)
        if (fscanf(init, "%lf", &alpha[i]) != 1) return 1;
    for (int i = 0; i < nYR * nYR; ++i)
        if (fscanf(init, "%lf", &sgRR[i]) != 1) return 1;
    for (int i = 0; i < nYC * nYC; ++i)
        if (fscanf(init, "%lf", &sgCC[i]) != 1) return 1;
    fclose(init);

    mlfs_options options = mlfs_default_options();
    mlfs_fit* fit = NULL;
    if (mlfs_fit_new(data, v2, alpha, sgRR, sgCC, &options, &fit, &e) != MLFS_OK) return failed(e);
    if (mlfs_fit_run(fit, NULL, NULL, &e) != MLFS_OK) return failed(e);
    mlfs_fit_estimates(fit, alpha, v2, sgRR, sgCC, NULL);
    printf("alpha\n");
    print_matrix(alpha, nalpha, 1);
    printf("v2\n");
    print_matrix(v2, d2, d2);
    printf("sgRR\n");
    print_matrix(sgRR, nYR, nYR);
    printf("sgCC\n");
    print_matrix(sgCC, nYC, nYC);
    printf("log-likelihood %.6f after %d passes\n", mlfs_fit_loglik(fit), mlfs_fit_passes(fit));

    mlfs_fit_free(fit);
    mlfs_data_free(data);
    mlfs_shape_free(shape);
    free(v2), free(alpha), free(sgRR), free(sgCC), free(zR), free(dR), free(zC), free(dC);
    free(L2.id), free(L2.y), free(L2.x), free(R.id), free(R.y), free(R.x), free(C.id), free(C.y),
        free(C.x);
    return 0;
}
